#!/usr/bin/env bash
# The whole-process benchmark: icloud-recover -c photos on 80 photos of 4032x3024 (JPEG) in an
# account folder that asks for the sample account's password and verification code, timed from
# outside as a user runs it (fresh cache, cookie and output folders each run), against
# vipsthumbnail --size 100x100 on the same JPEGs as 2 processes. The two alternate for N rounds
# so that the machine's load moves both alike; the best and the median of each count, and our
# stages' wall times (ICLOUD_RECOVER_TIMINGS=1) are shown for each run.
# Usage: bench/whole-process.sh [build-dir] [rounds]
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir="${1:-build}"
rounds="${2:-3}"
scripts/install-packages.sh libvips-tools bc
cmake --build "$build_dir" -j2 --target icloud-recover make-bench-photos >/dev/null

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
account="$work/account"
photos="$account/iCloud Photos/Photos"
mkdir -p "$photos"
"$build_dir/bin/make-bench-photos" "$photos" 80
# The sample account's sign-in (its password and code, as hashes): the key derivation a user
# waits for is part of the run.
cp samples/account/account.json "$account/"
processes=2
echo "machine: $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)"

now() { date +%s.%N; }

run_ours() {
    local round="$1" start end status
    rm -rf "$work/out" "$work/cache" "$work/cookies"
    start=$(now)
    set +e
    ICLOUD_RECOVER_TIMINGS=1 "$build_dir/bin/icloud-recover" -q -c photos \
        --account "$account" --apple-id sample@example.com \
        --password-file samples/account-password.txt --code-file samples/account-code.txt \
        --cookie-dir "$work/cookies" --cache-dir "$work/cache" --output "$work/out" \
        2>"$work/ours-$round.err" >/dev/null
    status=$?
    set -e
    end=$(now)
    if [ "$status" -ne 0 ]; then
        echo "icloud-recover ended with status $status:" >&2
        tail -n 20 "$work/ours-$round.err" >&2
        exit 1
    fi
    echo "$end - $start" | bc -l
}

run_vips() {
    local start end
    rm -rf "$work/vips" && mkdir -p "$work/vips"
    start=$(now)
    find "$photos" -name '*.JPG' -print0 |
        xargs -0 -P "$processes" -n 4 vipsthumbnail --size 100x100 -o "$work/vips/%s.jpg"
    end=$(now)
    echo "$end - $start" | bc -l
}

: >"$work/ours.txt"
: >"$work/vips.txt"
for round in $(seq 1 "$rounds"); do
    t=$(run_vips)
    echo "$t" >>"$work/vips.txt"
    printf '== round %d: vipsthumbnail (%d processes) %.2f s\n' "$round" "$processes" "$t"
    t=$(run_ours "$round")
    echo "$t" >>"$work/ours.txt"
    printf '== round %d: icloud-recover -c photos %.2f s; its stages:' "$round" "$t"
    sed -n 's/^timing: \([A-Za-z]*\) \([0-9.]*\) s$/ \1 \2/p' "$work/ours-$round.err" | tr -d '\n'
    echo
done
copies=$(find "$work/out/photos" -type f | wc -l)
echo "photo files in the last output: $copies"

# best and median of a file of times, one a line
stats() { sort -g "$1" | awk '{ t[NR] = $1 } END { m = (NR % 2) ? t[(NR + 1) / 2] : (t[NR / 2] + t[NR / 2 + 1]) / 2; printf "%.3f %.3f\n", t[1], m }'; }
read -r ours_best ours_median < <(stats "$work/ours.txt")
read -r vips_best vips_median < <(stats "$work/vips.txt")
awk -v ob="$ours_best" -v om="$ours_median" -v vb="$vips_best" -v vm="$vips_median" 'BEGIN {
    printf "icloud-recover: best %.2f s, median %.2f s\n", ob, om
    printf "vipsthumbnail:  best %.2f s, median %.2f s\n", vb, vm
    printf "vips / ours: best %.2f, median %.2f (target at least 1.25)\n", vb / ob, vm / om }'
echo "machine load after: $(cut -d' ' -f1-3 /proc/loadavg)"
