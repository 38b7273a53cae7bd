#!/usr/bin/env bash
# Builds the libFuzzer targets (fuzz/) in build-fuzz/ with clang and runs each for a while on
# a fresh copy of its seeds. Usage: scripts/fuzz.sh [seconds-per-target]
# The default shares about 60 seconds among the targets. Exits non-zero when a target finds
# a crash, leak, timeout or out-of-memory; the input that caused it is kept under
# build-fuzz/artifacts/<target>/, the fuzzer's output under build-fuzz/logs/.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build_dir=build-fuzz

targets=()
for source in fuzz/fuzz_*.cpp; do
    targets+=("$(basename "$source" .cpp)")
done
seconds="${1:-$((60 / ${#targets[@]}))}"
if ! [[ "$seconds" =~ ^[1-9][0-9]*$ ]]; then
    echo "usage: $0 [seconds-per-target]" >&2
    exit 2
fi
# A single allocation this large from a small file is a finding, as is a run that takes
# longer than the timeout or a process that outgrows the RSS limit.
malloc_limit_mb=512
rss_limit_mb=2048
timeout_s=10

# clang with the libFuzzer and sanitizer runtimes.
scripts/install-packages.sh clang libclang-rt-14-dev libzip-dev pkg-config libprotobuf-dev \
    protobuf-compiler

mkdir -p "$build_dir/logs"
echo "Building ${targets[*]} in $build_dir (log: $build_dir/logs/build.log)"
if ! { CC=clang CXX=clang++ cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DICLOUD_FUZZ=ON -DICLOUD_BUILD_TESTS=OFF -DICLOUD_BUILD_BENCH=OFF &&
    cmake --build "$build_dir" -j2 --target "${targets[@]}"; } >"$build_dir/logs/build.log" 2>&1; then
    tail -n 30 "$build_dir/logs/build.log" >&2
    echo "fuzz: build failed" >&2
    exit 1
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# Copies into $2 the files of tests/data and samples/ whose names match one of the
# patterns that follow, and the seeds written for the target in fuzz/seeds/$1/.
collect_seeds() {
    local name="$1" dir="$2" n=0 file
    shift 2
    mkdir -p "$dir"
    if [ -d "fuzz/seeds/$name" ]; then
        cp fuzz/seeds/"$name"/* "$dir"/
    fi
    local find_args=()
    for pattern in "$@"; do
        [ ${#find_args[@]} -eq 0 ] || find_args+=(-o)
        find_args+=(-iname "$pattern")
    done
    [ ${#find_args[@]} -gt 0 ] || return 0
    while IFS= read -r -d '' file; do
        n=$((n + 1))
        cp "$file" "$dir/repo-$n-$(basename "$file" | tr -c 'A-Za-z0-9._\n-' '_')"
    done < <(find tests/data samples -type f -size -256k \( "${find_args[@]}" \) -print0 2>/dev/null)
}

# The binary image formats have no seeds in fuzz/seeds (text files only): a few tiny ones.
write_image_seeds() {
    local dir="$1"
    # 1x1 GIF with a two-colour palette and a transparent colour.
    printf 'GIF89a\x01\x00\x01\x00\x80\x00\x00\x00\x00\x00\xff\xff\xff\x21\xf9\x04\x01\x00\x00\x00\x00\x2c\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00\x3b' >"$dir/gen-1x1.gif"
    # 1x1 BMP, 24 bits per pixel.
    printf 'BM\x3a\x00\x00\x00\x00\x00\x00\x00\x36\x00\x00\x00\x28\x00\x00\x00\x01\x00\x00\x00\x01\x00\x00\x00\x01\x00\x18\x00\x00\x00\x00\x00\x04\x00\x00\x00\x13\x0b\x00\x00\x13\x0b\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\xff\x00' >"$dir/gen-1x1.bmp"
    # ICO holding one 1x1 32-bit bitmap with its AND mask.
    printf '\x00\x00\x01\x00\x01\x00\x01\x01\x00\x00\x01\x00\x20\x00\x30\x00\x00\x00\x16\x00\x00\x00\x28\x00\x00\x00\x01\x00\x00\x00\x02\x00\x00\x00\x01\x00\x20\x00\x00\x00\x00\x00\x08\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x80\xff\xff\x00\x00\x00\x00' >"$dir/gen-1x1.ico"
    # 2x1 PNG, RGBA.
    printf '\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x02\x00\x00\x00\x01\x08\x06\x00\x00\x00\xf4\x22\x7f\x8a\x00\x00\x00\x11\x49\x44\x41\x54\x78\xda\x63\xf8\xcf\xc0\xd0\xc0\xc0\xf0\xff\x3f\x00\x0d\x7e\x03\x7e\x97\xf1\x88\x3f\x00\x00\x00\x00\x49\x45\x4e\x44\xae\x42\x60\x82' >"$dir/gen-2x1.png"
    # 3x2 binary PBM and 2x1 binary PGM.
    printf 'P4\n3 2\n\xa0\x40' >"$dir/gen-3x2.pbm"
    printf 'P5\n2 1\n255\n\x00\xff' >"$dir/gen-2x1.pgm"
}

# Two tiny zip archives: a card and a text file under a top folder, deflated; the card stored.
write_zip_seeds() {
    local dir="$1"
    printf '\x50\x4b\x03\x04\x14\x00\x00\x00\x08\x00\xbd\x2e\x8d\x5d\xba\x4f\xe2\x14\x17\x00\x00\x00\x1b\x00\x00\x00\x09\x00\x00\x00\x74\x6f\x70\x2f\x61\x2e\x76\x63\x66\x73\x72\x75\xf7\xf4\xb3\x0a\x73\x76\x0c\x72\xe1\x72\xf3\xb3\x72\xe4\x72\xf5\x73\x81\x72\x01\x50\x4b\x03\x04\x0a\x00\x00\x00\x00\x00\xbd\x2e\x8d\x5d\x83\x16\xdc\x8c\x01\x00\x00\x00\x01\x00\x00\x00\x0d\x00\x00\x00\x74\x6f\x70\x2f\x73\x75\x62\x2f\x62\x2e\x74\x78\x74\x78\x50\x4b\x01\x02\x1e\x03\x14\x00\x00\x00\x08\x00\xbd\x2e\x8d\x5d\xba\x4f\xe2\x14\x17\x00\x00\x00\x1b\x00\x00\x00\x09\x00\x00\x00\x00\x00\x00\x00\x01\x00\x00\x00\xa4\x81\x00\x00\x00\x00\x74\x6f\x70\x2f\x61\x2e\x76\x63\x66\x50\x4b\x01\x02\x1e\x03\x0a\x00\x00\x00\x00\x00\xbd\x2e\x8d\x5d\x83\x16\xdc\x8c\x01\x00\x00\x00\x01\x00\x00\x00\x0d\x00\x00\x00\x00\x00\x00\x00\x01\x00\x00\x00\xa4\x81\x3e\x00\x00\x00\x74\x6f\x70\x2f\x73\x75\x62\x2f\x62\x2e\x74\x78\x74\x50\x4b\x05\x06\x00\x00\x00\x00\x02\x00\x02\x00\x72\x00\x00\x00\x6a\x00\x00\x00\x00\x00' >"$dir/gen-deflated.zip"
    printf '\x50\x4b\x03\x04\x0a\x00\x00\x00\x00\x00\xbd\x2e\x8d\x5d\xba\x4f\xe2\x14\x1b\x00\x00\x00\x1b\x00\x00\x00\x09\x00\x00\x00\x74\x6f\x70\x2f\x61\x2e\x76\x63\x66\x42\x45\x47\x49\x4e\x3a\x56\x43\x41\x52\x44\x0a\x46\x4e\x3a\x41\x0a\x45\x4e\x44\x3a\x56\x43\x41\x52\x44\x0a\x50\x4b\x01\x02\x1e\x03\x0a\x00\x00\x00\x00\x00\xbd\x2e\x8d\x5d\xba\x4f\xe2\x14\x1b\x00\x00\x00\x1b\x00\x00\x00\x09\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\xa4\x81\x00\x00\x00\x00\x74\x6f\x70\x2f\x61\x2e\x76\x63\x66\x50\x4b\x05\x06\x00\x00\x00\x00\x01\x00\x01\x00\x37\x00\x00\x00\x42\x00\x00\x00\x00\x00' >"$dir/gen-stored.zip"
}

# Topotext documents as Apple stores them (binary, so written here): a note with an astral
# character and an attachment run, gzip, zlib, raw deflate and uncompressed, and a Reminders
# versioned document.
write_topotext_seeds() {
    local dir="$1"
    printf '\x08\x00\x12\x34\x10\x00\x1a\x30\x08\x00\x12\x0c\x61\x20\xf0\x9f\x98\x80\x20\xef\xbf\xbc\x20\x62\x2a\x02\x08\x05\x2a\x16\x08\x01\x62\x12\x0a\x03\x41\x54\x54\x12\x0b\x70\x75\x62\x6c\x69\x63\x2e\x6a\x70\x65\x67\x2a\x02\x08\x02' >"$dir/gen-note-plain"
    printf '\x1f\x8b\x08\x00\x00\x00\x00\x00\x02\x03\xe3\x60\x10\x32\x11\x60\x90\x32\xe0\x60\x10\xe2\x49\x54\xf8\x30\x7f\x46\x83\xc2\xfb\xfd\x7b\x14\x92\xb4\x98\x38\x58\xb5\xc4\x38\x18\x93\x84\xb8\x98\x1d\x43\x42\x84\xb8\x0b\x4a\x93\x72\x32\x93\xf5\xb2\x0a\x52\xd3\x81\x72\x4c\x00\x5e\x38\x7a\xaf\x38\x00\x00\x00' >"$dir/gen-note-gzip"
    printf '\x78\xda\xe3\x60\x10\x32\x11\x60\x90\x32\xe0\x60\x10\xe2\x49\x54\xf8\x30\x7f\x46\x83\xc2\xfb\xfd\x7b\x14\x92\xb4\x98\x38\x58\xb5\xc4\x38\x18\x93\x84\xb8\x98\x1d\x43\x42\x84\xb8\x0b\x4a\x93\x72\x32\x93\xf5\xb2\x0a\x52\xd3\x81\x72\x4c\x00\x72\x28\x0d\x95' >"$dir/gen-note-zlib"
    printf '\xe3\x60\x10\x32\x11\x60\x90\x32\xe0\x60\x10\xe2\x49\x54\xf8\x30\x7f\x46\x83\xc2\xfb\xfd\x7b\x14\x92\xb4\x98\x38\x58\xb5\xc4\x38\x18\x93\x84\xb8\x98\x1d\x43\x42\x84\xb8\x0b\x4a\x93\x72\x32\x93\xf5\xb2\x0a\x52\xd3\x81\x72\x4c\x00' >"$dir/gen-note-raw"
    printf '\x1f\x8b\x08\x00\x00\x00\x00\x00\x02\x03\xe3\x60\x10\x32\xe1\x60\x90\x32\xe0\x60\x10\xe2\x49\x54\xf8\x30\x7f\x46\x83\xc2\xfb\xfd\x7b\x14\x92\xb4\x98\x38\x58\xb5\xc4\x38\x18\x93\x84\xb8\x98\x1d\x43\x42\x84\xb8\x0b\x4a\x93\x72\x32\x93\xf5\xb2\x0a\x52\xd3\x81\x72\x4c\x00\x21\x0b\x85\x7d\x38\x00\x00\x00' >"$dir/gen-reminders-gzip"
}

# The sanitizer options and leak suppressions are built into the targets
# (cmake/SanitizerDefaults.cpp).
export QT_QPA_PLATFORM=offscreen

failed=()
for target in "${targets[@]}"; do
    name="${target#fuzz_}"
    corpus="$work/$name/corpus"
    case "$name" in
    image)
        collect_seeds "$name" "$corpus" '*.png' '*.jpg' '*.jpeg' '*.gif' '*.bmp' '*.ico' \
            '*.xpm' '*.xbm' '*.pbm' '*.pgm' '*.ppm'
        write_image_seeds "$corpus"
        ;;
    vcard) collect_seeds "$name" "$corpus" '*.vcf' ;;
    icalendar) collect_seeds "$name" "$corpus" '*.ics' ;;
    csv | export_dates) collect_seeds "$name" "$corpus" '*.csv' ;;
    account_settings) collect_seeds "$name" "$corpus" '*.json' ;;
    zip)
        collect_seeds "$name" "$corpus"
        write_zip_seeds "$corpus"
        ;;
    topotext)
        collect_seeds "$name" "$corpus"
        write_topotext_seeds "$corpus"
        ;;
    *) collect_seeds "$name" "$corpus" ;;
    esac
    artifacts="$root/$build_dir/artifacts/$name"
    mkdir -p "$artifacts"
    log="$build_dir/logs/$name.log"
    rc=0
    # TMPDIR: the image target's scratch file goes where it is cleaned up.
    TMPDIR="$work/$name" "$build_dir/bin/$target" -max_total_time="$seconds" \
        -rss_limit_mb="$rss_limit_mb" -malloc_limit_mb="$malloc_limit_mb" -timeout="$timeout_s" \
        -print_final_stats=1 -artifact_prefix="$artifacts/" "$corpus" >"$log" 2>&1 || rc=$?
    runs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)"
    if [ "$rc" -eq 0 ]; then
        printf '%-24s %10s runs  ok\n' "$target" "${runs:-?}"
        continue
    fi
    failed+=("$target")
    artifact="$(sed -n 's/^.*Test unit written to \(.*\)$/\1/p' "$log" | tail -n 1)"
    printf '%-24s %10s runs  FAILED (exit %s)\n' "$target" "${runs:-?}" "$rc"
    grep -m 3 -E 'ERROR: (AddressSanitizer|LeakSanitizer|libFuzzer)|runtime error|FUZZ_CHECK|SUMMARY' \
        "$log" | sed 's/^/    /' || true
    if grep -qE 'Sanitizer has encountered a fatal error|Tracer caught signal|Sanitizer CHECK failed' \
        "$log"; then
        echo "    the sanitizer runtime itself failed: not a finding in the code under test"
    fi
    echo "    reproducer: ${artifact:-none written} (run: $build_dir/bin/$target <file>)"
    echo "    log: $log"
done

if [ ${#failed[@]} -gt 0 ]; then
    echo "fuzz: findings in ${failed[*]}" >&2
    exit 1
fi
echo "fuzz: no findings in ${#targets[@]} targets, ${seconds}s each"
