#!/usr/bin/env bash
# Regenerates the bundled sample account (samples/account) with the make-sample-account
# tool. The password and verification code come from the documented files beside it and
# end up in account.json only as hashes. Usage: scripts/make-sample-account.sh [build-dir]
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir="${1:-build}"
cmake --build "$build_dir" --target make-sample-account -j2
"$build_dir/bin/make-sample-account" \
    --password-file samples/account-password.txt \
    --code-file samples/account-code.txt \
    samples/account
du -sh samples/account
