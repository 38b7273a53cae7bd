#!/usr/bin/env bash
# Installs what is missing, builds, and recovers the bundled sample account with
# icloud-recover, non-interactively, into out/sample.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh build
rm -rf out/sample
build/bin/icloud-recover --account samples/account --apple-id sample@example.com \
    --password-file samples/account-password.txt --code-file samples/account-code.txt \
    --cookie-dir out/cookies --output out/sample
echo
echo "Report: $PWD/out/sample/index.html"
