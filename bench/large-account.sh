#!/usr/bin/env bash
# The whole-run benchmark: generates a large account (100,000 contacts with 6 properties,
# 50,000 events, 20,000 to-dos, 20,000 notes with 4,000 image attachments, 2,000 photos of
# 4032x3024; photos and attachments are hard links to a few pictures) and runs icloud-recover on
# it, reporting the time of each stage (from the progress lines) and the peak memory. A peer of
# the writing stage is measured after it: the system's own recursive copy of the finished
# output folder, the same files and bytes written with no work of ours.
# Usage: bench/large-account.sh [build-dir] [scale percent]
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir="${1:-build}"
scale="${2:-100}"
scripts/install-packages.sh time
cmake --build "$build_dir" -j2 --target icloud-recover make-large-account >/dev/null

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
echo "generating the account (scale $scale%)"
"$build_dir/bin/make-large-account" "$work/account" "$scale"
echo "machine: $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)"

# Each progress line is stamped as it comes, so the stages' times can be read off.
start=$(date +%s.%N)
set +e
echo x | /usr/bin/time -v "$build_dir/bin/icloud-recover" --account "$work/account" \
    --apple-id bench@example.com --output "$work/out" --password-stdin \
    --cache-dir "$work/cache" --cookie-dir "$work/cookies" 2>&1 |
    while IFS= read -r line; do printf '%s %s\n' "$(date +%s.%N)" "$line"; done >"$work/log.txt"
set -e
end=$(date +%s.%N)
awk -v start="$start" -v end="$end" '
    $2 ~ /^(Fetching|Converting|Downloading|Updating|Writing|Done|Stopped)$/ {
        if ($2 != stage) { if (stage != "") t[stage] += $1 - since; stage = $2; since = $1;
                           if (!(stage in seen)) { order[++n] = stage; seen[stage] = 1 } }
    }
    /Maximum resident set size/ { rss = $NF }
    END {
        if (stage != "") t[stage] += end - since
        total = end - start
        for (i = 1; i <= n; ++i) printf "%-12s %8.1f s  %5.1f%%\n", order[i], t[order[i]], 100 * t[order[i]] / total
        printf "%-12s %8.1f s\n", "total", total
        printf "peak memory: %.0f MB\n", rss / 1024
        printf "%.1f\n", t["Done"] + t["Writing"] > "/dev/stderr"
    }' "$work/log.txt" 2>"$work/writing.txt"
grep -E "^[0-9.]+ (contacts|notes|note attachments|reminders|calendar|photos|photo files) " \
    "$work/log.txt" | cut -d' ' -f2- || true

# The peer: the output copied as it is by the system's cp.
sync
peer_start=$(date +%s.%N)
cp -r "$work/out" "$work/peer"
peer=$(awk -v start="$peer_start" -v end="$(date +%s.%N)" 'BEGIN { print end - start }')
awk -v peer="$peer" -v writing="$(cat "$work/writing.txt")" \
    -v size="$(du -sm "$work/out" | cut -f1)" 'BEGIN {
        printf "peer: cp -r of the output (%d MB) %.1f s; writing stage (Done and Writing) %.1f s = %.2f x peer\n",
               size, peer, writing, writing / peer }'
