#!/usr/bin/env bash
# Pictures of every page of the window host, driven through a whole recovery of the bundled
# sample account under a virtual X server: once at 1280x800 and once at 200% scale (the same
# window with every pixel doubled, as on a high-DPI screen).
# Usage: scripts/desktop-screenshots.sh [build-dir] [output-folder]
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir="${1:-build}"
out="${2:-$build_dir/screenshots}"
scripts/install-packages.sh xvfb xauth adwaita-icon-theme
cmake --build "$build_dir" -j2 --target desktop-screenshots
rm -rf "$out"
for scale in 1 2; do
    folder="$out/scale-$scale"
    mkdir -p "$folder"
    QT_SCALE_FACTOR=$scale xvfb-run -a -s "-screen 0 2800x1800x24" \
        "$build_dir/bin/desktop-screenshots" samples/account samples/account-password.txt \
        samples/account-code.txt "$folder"
done
echo "Screenshots in $out"
