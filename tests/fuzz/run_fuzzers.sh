#!/usr/bin/env bash
# SPDX-License-Identifier: LGPL-3.0-or-later
# Builds the fuzz targets with clang straight from the core sources (libFuzzer
# with AddressSanitizer and UndefinedBehaviorSanitizer, not through the CMake
# build), makes their seed inputs, and runs each target for a bounded time.
# Findings land in WORK/findings/; each one fixed is kept in
# tests/fixtures/regressions/ and replayed by reliability_regressions_test.
#
# Usage: tests/fuzz/run_fuzzers.sh [SECONDS_PER_TARGET [WORK_DIR [TARGET...]]]
#   SECONDS_PER_TARGET  default 60; the targets run side by side
#   WORK_DIR            default build-fuzz in the repository root; its corpora
#                       are kept, so later runs go on from them
#   TARGET              any of: header extract_level0 extract_level1
#                       extract_level5 segments roundtrip_jpeg roundtrip_image
#                       api_decode (default: all)
#   JOBS (environment)  parallel compiles, default the processor count
set -euo pipefail
src=$(cd "$(dirname "$0")/../.." && pwd)
seconds=${1:-60}
work=$(mkdir -p "${2:-$src/build-fuzz}" && cd "${2:-$src/build-fuzz}" && pwd)
shift $(($# > 2 ? 2 : $#))
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(header extract_level0 extract_level1 extract_level5 segments roundtrip_jpeg
    roundtrip_image api_decode)
cxx=${CXX_FUZZ:-clang++}
jobs=${JOBS:-$(nproc)}
command -v "$cxx" >/dev/null || { echo "run_fuzzers: $cxx not found (apt-get install clang)"; exit 2; }

# The version string the CMake build gives the command line, from the same line.
version=$(sed -n 's/^project(vorlix VERSION \([0-9.]*\).*/\1/p' "$src/CMakeLists.txt")
[ -n "$version" ] || { echo "run_fuzzers: no project version in CMakeLists.txt"; exit 2; }
common=(-std=c++20 -fwrapv -O1 -g -fno-omit-frame-pointer -I"$src/lib" -I"$src/programs" -I"$src/tests"
    -fsanitize=address,undefined -fno-sanitize-recover=undefined -DVORLIX_VERSION="\"$version\"")

# --- Build -----------------------------------------------------------------
mkdir -p "$work/obj" "$work/bin" "$work/findings" "$work/logs"
# Every folder of the library (lib/api included) and the program but its main.
core=$(cd "$src" && ls lib/*/*.cpp programs/driver/*.cpp | grep -v '^programs/driver/main.cpp$')
# Every object is rebuilt when a header changed since the last build.
stamp="$work/obj/.built"
rebuild_all=0
[ -f "$stamp" ] && [ -z "$(find "$src/lib" "$src/programs" -name '*.h' -newer "$stamp")" ] || rebuild_all=1
rm -f "$work/obj/.failed"
objects=()
running=0
for f in $core; do
    o="$work/obj/$(echo "$f" | tr / _).o"
    objects+=("$o")
    [ "$rebuild_all" = 1 ] || [ ! -f "$o" ] || [ "$src/$f" -nt "$o" ] || continue
    # The models, the primitives, the kernels and the bit predictor (the
    # refiners) run for every coded bit: their coverage would only tell the
    # fuzzer which bit patterns came, and instrumenting them (and building
    # them at -O1) makes each decoded byte cost several times more. They keep
    # the sanitizers.
    case $f in
        lib/models/* | lib/primitives/* | lib/kernels/* | lib/coder/bit_predictor.cpp) per_file=(-O2) ;;
        *) per_file=(-fsanitize=fuzzer-no-link) ;;
    esac
    { "$cxx" "${common[@]}" "${per_file[@]}" -DVORLIX_FUZZING -c "$src/$f" -o "$o" ||
        touch "$work/obj/.failed"; } &
    running=$((running + 1))
    if [ "$running" -ge "$jobs" ]; then
        wait -n || true
        running=$((running - 1))
    fi
done
wait
[ ! -f "$work/obj/.failed" ] || { echo "run_fuzzers: compiling the core sources failed"; exit 2; }
touch "$stamp"
rm -f "$work/obj/core.a"
ar rcs "$work/obj/core.a" "${objects[@]}"

link_target() {  # NAME SOURCE [DEFINES...]
    local name=$1 source=$2
    shift 2
    "$cxx" "${common[@]}" -fsanitize=fuzzer -DVORLIX_FUZZING "$@" "$src/tests/fuzz/$source" \
        "$work/obj/core.a" -o "$work/bin/$name"
}
link_target fuzz_header fuzz_header.cpp &
link_target fuzz_extract_level0 fuzz_extract.cpp -DFUZZ_LEVEL=0 &
link_target fuzz_extract_level1 fuzz_extract.cpp -DFUZZ_LEVEL=1 &
link_target fuzz_extract_level5 fuzz_extract.cpp -DFUZZ_LEVEL=5 &
link_target fuzz_segments fuzz_segments.cpp &
link_target fuzz_model_roundtrip fuzz_model_roundtrip.cpp &
link_target fuzz_api_decode fuzz_api_decode.cpp &
# A plain program from the same objects, for making seed archives.
"$cxx" "${common[@]}" -fsanitize=fuzzer-no-link "$src/programs/driver/main.cpp" "$work/obj/core.a" \
    -o "$work/bin/vorlix" &
wait
for b in fuzz_header fuzz_extract_level0 fuzz_extract_level1 fuzz_extract_level5 fuzz_segments fuzz_model_roundtrip \
    fuzz_api_decode vorlix; do
    [ "$work/bin/$b" -nt "$work/obj/core.a" ] || { echo "run_fuzzers: linking $b failed"; exit 2; }
done

# --- Seeds -----------------------------------------------------------------
seeds="$work/seeds"
rm -rf "$seeds"
mkdir -p "$seeds"/{header,extract0,extract1,extract5,segments,jpeg,image,api}
images="$src/tests/fixtures/images"
text=$(head -c 4000 "$src/tests/fixtures/golden/license.txt")
x86_bytes() {  # FIRST COUNT: bytes of an x86 executable, counted from 1
    python3 -c 'import sys; d = open(sys.argv[1], "rb").read(); sys.stdout.buffer.write(d[int(sys.argv[2]) - 1:][:int(sys.argv[3])])' \
        "$src/tests/fixtures/golden/true.elf" "$1" "$2"
}

printf 'vorlix -5\r\n4000\ta.txt\r\n1000\td/b.bin\r\n\x1a' >"$seeds/header/two_files"
printf 'vorlix -0\r\n\x1a' >"$seeds/header/zero_files"
printf 'vorlix -x\r\n12\tsp ace\tand tab\r\n0\tempty\r\n\x1a\x00\x01' >"$seeds/header/odd_names"
printf 'vorlix -3\r\n5\t../up\r\n5\t/abs\r\n5\tC:drive\r\n5\ta\\..\\b\r\n\x1a' >"$seeds/header/unsafe_names"
printf 'vorlix -5\r\n3\ta\n\x1a' >"$seeds/header/lf_only"

# The coded streams of real archives holding the extraction checks' two files
# (fuzz_checks.h: 4000 and 1000 bytes at level 0, 40 and 10 at levels 1 and
# 5), made by the program at each level.
make_stream() {  # LEVEL NAME: a.txt and d/b.bin must be in $tmp
    (cd "$tmp" && "$work/bin/vorlix" "-$1" pack a.txt d/b.bin </dev/null >/dev/null 2>&1)
    python3 -c 'import sys; d=open(sys.argv[1],"rb").read(); open(sys.argv[2],"wb").write(d[d.index(b"\x1a")+1:])' \
        "$tmp/pack.vorlix" "$seeds/extract$1/$2"
    rm -f "$tmp/pack.vorlix"
}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp/d"
for sizes in "0 4000 1000" "1 40 10" "5 40 10"; do
    read -r level first second <<<"$sizes"
    for kind in text x86 jpeg; do
        case $kind in
            text) printf '%s' "${text:0:$first}" >"$tmp/a.txt"
                head -c "$second" "$src/tests/fixtures/golden/license.txt" >"$tmp/d/b.bin" ;;
            x86) x86_bytes 4097 "$first" >"$tmp/a.txt"; x86_bytes 12001 "$second" >"$tmp/d/b.bin" ;;
            jpeg) head -c "$first" "$images/storm_gray.jpg" >"$tmp/a.txt"
                head -c "$second" "$images/ladybird_q85.jpg" >"$tmp/d/b.bin" ;;
        esac
        make_stream "$level" "$kind"
    done
done
# At the coded levels, the text stream cut in half, without its last bytes
# and with bytes left over.
for level in 1 5; do
    python3 -c 'import sys; d = open(sys.argv[1], "rb").read(); p = sys.argv[1][:-len("text")]
open(p + "text_cut_in_half", "wb").write(d[:len(d) // 2])
open(p + "text_last_bytes_cut", "wb").write(d[:-3])
open(p + "text_bytes_left_over", "wb").write(d + d[:8])' "$seeds/extract$level/text"
done

# Seeds of the interface target, from the program's archives at levels 0-2
# of a piece of text, an x86 piece and an empty file: each archive as it is
# (first byte 0x80), and the pieces as entries to write (first byte: the
# level; a layout of one entry, or of four read in every way).
mkdir -p "$tmp/api"
printf '%s' "${text:0:300}" >"$tmp/api/t.txt"
x86_bytes 4097 300 >"$tmp/api/x.bin"
: >"$tmp/api/empty"
for level in 0 1 2; do
    (cd "$tmp/api" && "$work/bin/vorlix" "-$level" pack t.txt x.bin empty </dev/null >/dev/null 2>&1)
    { printf '\x80'; cat "$tmp/api/pack.vorlix"; } >"$seeds/api/archive_level$level"
    rm -f "$tmp/api/pack.vorlix"
    { printf "\\x0$level\\x00"; cat "$tmp/api/t.txt"; } >"$seeds/api/text_level$level"
done
{ printf '\x01\x27\x80\x41\xc2'; cat "$tmp/api/t.txt" "$tmp/api/x.bin"; } >"$seeds/api/four_entries"

# Kept seeds: hostile headers (sizes that are no plain numbers, long lines,
# control characters), coded streams that misplace, cut or overfill the
# two files (level 0; all zero and all 0xFF bytes at level 1), and archives for the interface whose level, sizes or memory
# cap stop the reader early.
for d in header extract0 extract1 api; do cp "$src/tests/fuzz/seeds/$d/"* "$seeds/$d/"; done

printf '%s' "$text" >"$seeds/segments/text"
x86_bytes 1 20000 >"$seeds/segments/x86"
cp "$images/storm_gray.jpg" "$seeds/segments/jpeg"
{ x86_bytes 4097 3000; cat "$images/storm_gray.jpg"; x86_bytes 8193 3000; } >"$seeds/segments/mixed"
cp "$images"/*.jpg "$seeds/jpeg/"
cp "$images"/*.bmp "$images"/*.tif "$seeds/image/"
# Every kept regression input seeds the target that found it (the name before
# the first '-'), so that each run replays them first.
for kept in "$src"/tests/fixtures/regressions/*; do
    [ -f "$kept" ] || continue
    case $(basename "$kept" | cut -d- -f1) in
        header) cp "$kept" "$seeds/header/" ;;
        extract0) cp "$kept" "$seeds/extract0/" ;;
        extract1 | extract1small) cp "$kept" "$seeds/extract1/" ;;
        extract5 | extract5small) cp "$kept" "$seeds/extract5/" ;;
        segments) cp "$kept" "$seeds/segments/" ;;
        roundtrip) cp "$kept" "$seeds/jpeg/"; cp "$kept" "$seeds/image/" ;;
        api) cp "$kept" "$seeds/api/" ;;
    esac
done

# --- Runs ------------------------------------------------------------------
run_target() {  # RUN_NAME BINARY SEEDS MAX_LEN
    local name=$1 binary=$2 seed_dir=$3 max_len=$4
    mkdir -p "$work/corpus/$name"
    "$work/bin/$binary" "$work/corpus/$name" "$seeds/$seed_dir" -max_total_time="$seconds" -max_len="$max_len" \
        -timeout=300 -print_final_stats=1 -artifact_prefix="$work/findings/$name-" >"$work/logs/$name.log" 2>&1 || true
}
# The round trips code each byte twice through the JPEG or image model (about
# 40 us a byte under the sanitizers): their inputs are kept to 1 KiB, which
# still holds each seed's headers and the start of its pixels or scan (the
# seeds are cut there when read), instead of up to 40 KB at 2 per second.
for t in "${targets[@]}"; do
    case $t in
        header) run_target header fuzz_header header 4096 & ;;
        extract_level0) run_target extract_level0 fuzz_extract_level0 extract0 16384 & ;;
        extract_level1) run_target extract_level1 fuzz_extract_level1 extract1 16384 & ;;
        extract_level5) run_target extract_level5 fuzz_extract_level5 extract5 16384 & ;;
        segments) run_target segments fuzz_segments segments 65536 & ;;
        roundtrip_jpeg) run_target roundtrip_jpeg fuzz_model_roundtrip jpeg 1024 & ;;
        roundtrip_image) run_target roundtrip_image fuzz_model_roundtrip image 1024 & ;;
        api_decode) run_target api_decode fuzz_api_decode api 4096 & ;;
        *) echo "run_fuzzers: unknown target $t"; exit 2 ;;
    esac
done
wait

# --- Summary ---------------------------------------------------------------
status=0
for t in "${targets[@]}"; do
    log="$work/logs/$t.log"
    runs=$(grep -o 'stat::number_of_executed_units: [0-9]*' "$log" | tail -1 | grep -o '[0-9]*$' || echo '?')
    findings=$(find "$work/findings" -name "$t-*" ! -name "$t-slow-unit-*" | wc -l)
    slow=$(find "$work/findings" -name "$t-slow-unit-*" | wc -l)
    corpus=$(find "$work/corpus/$t" -type f | wc -l)
    rate=$(grep -o 'stat::average_exec_per_sec: *[0-9]*' "$log" | tail -1 | grep -o '[0-9]*$' || echo '?')
    echo "$t: $runs executions ($rate per second), corpus $corpus, findings $findings, slow inputs (over 10 s) $slow"
    # A target that never got going (no final statistics) is a failure too.
    if [ "$runs" = "?" ] || [ "$runs" -eq 0 ]; then
        status=1
        echo "    $t did not run:"
        tail -5 "$log" | sed 's/^/    /'
    fi
    if [ "$findings" -gt 0 ]; then
        status=1
        grep -m3 -E 'FINDING|ERROR: (Address|Undefined|LibFuzzer)|runtime error' "$log" | sed 's/^/    /' || true
    fi
done
exit $status
