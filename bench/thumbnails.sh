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

# The machine's load varies while the two run one after the other: each runs twice,
# alternating, and the better run of each counts.
run_vips() {
    rm -rf "$work/vips" && mkdir -p "$work/vips"
    local start end
    start=$(date +%s.%N)
    find "$photos" -name '*.JPG' -print0 |
        xargs -0 -P "$cores" -n 4 vipsthumbnail --size 100x100 -o "$work/vips/%s.jpg"
    end=$(date +%s.%N)
    echo "80 / ($end - $start)" | bc -l
}
mkdir -p "$work/jpeg-only/iCloud Photos/Photos"
ln "$photos"/*.JPG "$work/jpeg-only/iCloud Photos/Photos/"
best_vips=0
best_ours=0
for round in 1 2; do
    echo "== round $round: vipsthumbnail --size 100x100 on the 80 JPEGs, $cores processes"
    rate=$(run_vips)
    printf 'vipsthumbnail: %.1f photos/s\n' "$rate"
    best_vips=$(echo "if ($rate > $best_vips) $rate else $best_vips" | bc -l)
    echo "== round $round: our download pass on the same 80 JPEGs"
    "$build_dir/bin/bench_thumbnails" "$work/jpeg-only" "$work/cache-jpeg" | tee "$work/jpeg.txt"
    rate=$(sed -n 's/^cold: .*s, \([0-9.]*\) photos\/s/\1/p' "$work/jpeg.txt")
    best_ours=$(echo "if ($rate > $best_ours) $rate else $best_ours" | bc -l)
done
printf 'best cold JPEG rate %.1f / best vipsthumbnail rate %.1f = %.2f (target at least 1.25)\n' \
    "$best_ours" "$best_vips" "$(echo "$best_ours / $best_vips" | bc -l)"
echo "machine load after: $(cut -d' ' -f1-3 /proc/loadavg)"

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
