#!/usr/bin/env bash
# The rendition benchmark: makes an account of 80 photos of 4032x3024 (JPEG) and 20 HEIC,
# runs the download pass cold and warm (bench_thumbnails), and in the same run
# vipsthumbnail --size 100x100 on the same JPEGs, as many processes as cores. Then the same
# pass over 2,000 photos (hard links of the 100, so the disk holds only 100) for the memory.
# Usage: bench/thumbnails.sh [build-dir]
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir="${1:-build}"
scripts/install-packages.sh libvips-tools libheif-examples bc
cmake --build "$build_dir" -j2 --target bench_thumbnails make-bench-photos >/dev/null

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
photos="$work/account/iCloud Photos/Photos"
mkdir -p "$photos"
"$build_dir/bin/make-bench-photos" "$photos" 100
for i in $(seq -w 81 100); do
    # With a 320-pixel thumbnail, as a phone writes its HEIC files.
    heif-enc -q 80 -t 320 -o "$photos/IMG_0$i.HEIC" "$photos/IMG_0$i.JPG" >/dev/null
    rm "$photos/IMG_0$i.JPG"
done
cores="$(nproc)"
echo "machine: $cores cores, load $(cut -d' ' -f1-3 /proc/loadavg)"

echo "== our download pass (80 JPEG + 20 HEIC)"
"$build_dir/bin/bench_thumbnails" "$work/account" "$work/cache" | tee "$work/ours.txt"

echo "== vipsthumbnail --size 100x100, $cores processes, the 80 JPEGs"
mkdir -p "$work/vips"
start=$(date +%s.%N)
find "$photos" -name '*.JPG' -print0 |
    xargs -0 -P "$cores" -n 4 vipsthumbnail --size 100x100 -o "$work/vips/%s.jpg"
end=$(date +%s.%N)
vips_rate=$(echo "80 / ($end - $start)" | bc -l)
printf 'vipsthumbnail: %.2f s, %.1f photos/s\n' "$(echo "$end - $start" | bc -l)" "$vips_rate"
ours_jpeg=$(sed -n 's/^cold: .*s, \([0-9.]*\) photos\/s/\1/p' "$work/ours.txt")
printf 'cold rate (JPEG and HEIC mixed) / vipsthumbnail rate (JPEG only): %.2f\n' \
    "$(echo "$ours_jpeg / $vips_rate" | bc -l)"

echo "== our download pass, JPEGs only"
mkdir -p "$work/jpeg-only/iCloud Photos/Photos"
ln "$photos"/*.JPG "$work/jpeg-only/iCloud Photos/Photos/"
"$build_dir/bin/bench_thumbnails" "$work/jpeg-only" "$work/cache-jpeg" | tee "$work/jpeg.txt"
ours_only=$(sed -n 's/^cold: .*s, \([0-9.]*\) photos\/s/\1/p' "$work/jpeg.txt")
printf 'cold JPEG rate / vipsthumbnail rate: %.2f (target at least 1.25)\n' \
    "$(echo "$ours_only / $vips_rate" | bc -l)"

echo "== 2,000 photos (hard links), for the memory"
big="$work/big/iCloud Photos/Photos"
mkdir -p "$big"
n=0
while [ $n -lt 2000 ]; do
    for f in "$photos"/*; do
        [ $n -lt 2000 ] || break
        ext="${f##*.}"
        ln "$f" "$big/P$(printf %05d $n).$ext"
        n=$((n + 1))
    done
done
"$build_dir/bin/bench_thumbnails" "$work/big" "$work/cache-big"
