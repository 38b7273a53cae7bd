#!/usr/bin/env bash
# The whole-run benchmark: generates a large account (100,000 contacts with 6 properties,
# 50,000 events, 20,000 to-dos, 20,000 notes with 4,000 image attachments, 2,000 photos of
# 4032x3024; photos and attachments are hard links to a few pictures) and runs icloud-recover on
# it twice, with the update stage's thumbnails made by one worker and by the default workers on
# two cores, reporting the time of each stage (from the progress lines), the peak memory, the
# update stage's speed-up (target 1.8) and the end-to-end times. A peer of the writing stage
# is measured after them: the system's own recursive copy of the finished output folder, the
# same files and bytes written with no work of ours.
# With BASELINE=<commit>, that commit is built too, in a git worktree and a build folder of
# its own beside the build folder (kept for the next run; ccache when installed), and runs on
# the same account alternately with this build (ROUNDS times each, default 2); the best
# end-to-end times of each and their ratio are reported (target 1.4).
# Usage: [BASELINE=<commit>] [ROUNDS=n] bench/large-account.sh [build-dir] [scale percent]
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir="${1:-build}"
scale="${2:-100}"
rounds="${ROUNDS:-2}"
scripts/install-packages.sh time
cmake --build "$build_dir" -j2 --target icloud-recover make-large-account >/dev/null
baseline_bin=""
if [ -n "${BASELINE:-}" ]; then
    commit="$(git rev-parse --verify "$BASELINE^{commit}")"
    base_root="$(cd "$build_dir" && pwd)-baseline-${commit:0:12}"
    if [ ! -e "$base_root/src/.git" ]; then
        mkdir -p "$base_root"
        git worktree add --detach "$base_root/src" "$commit" >/dev/null
    fi
    launcher=()
    if command -v ccache >/dev/null; then
        launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
    fi
    echo "building the baseline $commit in $base_root"
    cmake -S "$base_root/src" -B "$base_root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        "${launcher[@]}" >/dev/null
    cmake --build "$base_root/build" -j2 --target icloud-recover >/dev/null
    baseline_bin="$base_root/build/bin"
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
echo "generating the account (scale $scale%)"
"$build_dir/bin/make-large-account" "$work/account" "$scale"
echo "machine: $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)"

# One run of icloud-recover over the account, into its own output, cache and cookie folders;
# each progress line is stamped as it comes, so the stages' times can be read off. Prints
# the stages' times, the total and the peak memory; "<name>.update" and "<name>.total" get
# the update stage's and the whole run's seconds, "<name>.writing" the writing stage's.
# RECOVER_BIN names another build's bin folder (the baseline's).
run_once() {
    local name="$1"
    shift
    local start end
    local bin="${RECOVER_BIN:-$build_dir/bin}"
    rm -rf "$work/out-$name" "$work/cache-$name" "$work/cookies-$name"
    start=$(date +%s.%N)
    set +e
    echo x | env ICLOUD_RECOVER_TIMINGS=1 "$@" /usr/bin/time -v $pin "$bin/icloud-recover" \
        --account "$work/account" --apple-id bench@example.com --output "$work/out-$name" \
        --password-stdin --cache-dir "$work/cache-$name" --cookie-dir "$work/cookies-$name" 2>&1 |
        while IFS= read -r line; do printf '%s %s\n' "$(date +%s.%N)" "$line"; done \
            >"$work/log-$name.txt"
    set -e
    end=$(date +%s.%N)
    awk -v start="$start" -v end="$end" -v out="$work/$name" '
        $2 ~ /^(Fetching|Converting|Downloading|Updating|Writing|Done|Stopped)$/ {
            if ($2 != stage) { if (stage != "") t[stage] += $1 - since; stage = $2; since = $1;
                               if (!(stage in seen)) { order[++n] = stage; seen[stage] = 1 } }
        }
        /Maximum resident set size/ { rss = $NF }
        # The stage as the engine times it (from its signals), where the build tells it: the
        # progress lines come every 100 ms, too coarse for a stage of a few seconds.
        $2 == "timing:" && $3 == "Updating" { engine_update = $4 }
        END {
            if (stage != "") t[stage] += end - since
            total = end - start
            for (i = 1; i <= n; ++i) printf "%-12s %8.1f s  %5.1f%%\n", order[i], t[order[i]], 100 * t[order[i]] / total
            printf "%-12s %8.1f s\n", "total", total
            printf "peak memory: %.0f MB\n", rss / 1024
            printf "%.1f\n", t["Done"] + t["Writing"] > (out ".writing")
            printf "%.3f\n", (engine_update != "" ? engine_update : t["Updating"]) > (out ".update")
            printf "%.3f\n", total > (out ".total")
        }' "$work/log-$name.txt"
    grep -E "^[0-9.]+ (contacts|notes|note attachments|reminders|calendar|photos|photo files) " \
        "$work/log-$name.txt" | cut -d' ' -f2- || true
}

# The update stage's thumbnails and previews are made by a pool of workers: the same run with
# one worker and with the default, on two cores (the first two, when the machine has more).
pin=""
default_env=()
if [ "$(nproc)" -gt 2 ] && command -v taskset >/dev/null; then
    pin="taskset -c 0,1"
    default_env=(ICLOUD_RECOVER_UPDATE_WORKERS=2)
fi
echo "== update stage with 1 worker"
run_once one ICLOUD_RECOVER_UPDATE_WORKERS=1
rm -rf "$work/out-one" "$work/cache-one"
echo "== update stage with the default workers (2 cores)"
run_once default "${default_env[@]}"
awk -v one="$(cat "$work/one.update")" -v def="$(cat "$work/default.update")" \
    -v total_one="$(cat "$work/one.total")" -v total_def="$(cat "$work/default.total")" 'BEGIN {
        printf "update stage (engine timing): 1 worker %.2f s, default %.2f s: %.2f x faster (target 1.8 x)\n",
               one, def, (def > 0 ? one / def : 0)
        printf "end to end: 1 worker %.1f s, default %.1f s\n", total_one, total_def }'

if [ -n "$baseline_bin" ]; then
    # Alternately, so that the machine's load moves both alike; the best of each counts.
    for round in $(seq 1 "$rounds"); do
        echo "== round $round: baseline ${commit:0:12}"
        RECOVER_BIN="$baseline_bin" run_once "base$round"
        rm -rf "$work/out-base$round" "$work/cache-base$round"
        echo "== round $round: this build"
        run_once "cur$round" "${default_env[@]}"
        rm -rf "$work/out-cur$round" "$work/cache-cur$round"
    done
    best() { for f in "$@"; do cat "$f"; done | sort -g | head -n 1; }
    base_best=$(best "$work"/base*.total)
    cur_best=$(best "$work/default.total" "$work"/cur*.total)
    awk -v base="$base_best" -v cur="$cur_best" 'BEGIN {
        printf "end to end: baseline best %.1f s, this build best %.1f s: %.2f x faster (target 1.4 x)\n",
               base, cur, (cur > 0 ? base / cur : 0) }'
fi
echo "machine load: $(cut -d' ' -f1-3 /proc/loadavg)"
cp "$work/default.writing" "$work/writing.txt"
mv "$work/out-default" "$work/out"

# The peer: the output copied as it is by the system's cp.
sync
peer_start=$(date +%s.%N)
cp -r "$work/out" "$work/peer"
peer=$(awk -v start="$peer_start" -v end="$(date +%s.%N)" 'BEGIN { print end - start }')
awk -v peer="$peer" -v writing="$(cat "$work/writing.txt")" \
    -v size="$(du -sm "$work/out" | cut -f1)" 'BEGIN {
        printf "peer: cp -r of the output (%d MB) %.1f s; writing stage (Done and Writing) %.1f s = %.2f x peer\n",
               size, peer, writing, writing / peer }'
