#!/usr/bin/env bash
# The iCloud Photos benchmark: builds what it runs, then bench/icloud_photos_bench.py (see its
# --help): a synthetic library of N photos served by the iCloud stand-in, listed and
# downloaded by curl (the floor) and by icloud-recover, with the ratios and the peak memory.
# Usage: bench/icloud-photos.sh [build-dir] [options of icloud_photos_bench.py]
#   e.g. bench/icloud-photos.sh build --items 5000 --files 200
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir="build"
if [ $# -gt 0 ] && [ "${1#-}" = "$1" ]; then
    build_dir="$1"
    shift
fi
cmake --build "$build_dir" -j2 --target icloud-recover make-bench-photos >/dev/null
PYTHONDONTWRITEBYTECODE=1 exec python3 bench/icloud_photos_bench.py --build-dir "$build_dir" "$@"
