#!/usr/bin/env bash
# Screenshots of every view of a report at desktop and phone width, with headless Chromium.
# Usage: bench/report-screenshots.sh <output folder with index.html> <folder for the pictures>
set -euo pipefail
report="$(cd "$1" && pwd)/index.html"
shots="$2"
mkdir -p "$shots"
for size in desktop:1280,900 phone:390,844; do
    for view in overview photos contacts notes attachments calendar reminders; do
        chromium --headless=new --no-sandbox --disable-gpu --hide-scrollbars \
            --disable-background-networking --disable-component-update --no-pings \
            --host-resolver-rules="MAP * ~NOTFOUND" \
            --window-size="${size#*:}" --virtual-time-budget=5000 \
            --screenshot="$shots/$view-${size%%:*}.png" "file://$report#$view" >/dev/null 2>&1
    done
done
ls "$shots"
