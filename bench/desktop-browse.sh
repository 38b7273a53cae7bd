#!/usr/bin/env bash
# The browse page's benchmark: 10,000 photos and 100,000 contacts shown in a real window
# (under a virtual X server), the time to the first painted photo grid and contact list, the
# peak memory while the photo grid scrolls from top to bottom, and the GUI thread's longest
# stall meanwhile.
# Usage: bench/desktop-browse.sh [build-dir]
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir="${1:-build}"
cmake --build "$build_dir" -j2 --target bench_desktop_browse >/dev/null
echo "machine: $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)"
xvfb-run -a -s "-screen 0 1600x1000x24" "$build_dir/bin/bench_desktop_browse"
