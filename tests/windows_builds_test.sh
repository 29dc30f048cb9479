#!/usr/bin/env bash
# SPDX-License-Identifier: LGPL-3.0-or-later
# Cross-builds the full and the minimal 32-bit Windows programs and tests them
# under Wine: their usage texts, directories in the full build and their
# absence in the minimal one, and archives that cross between the POSIX and
# the Windows builds (which must write the same bytes). Skips when the
# mingw-w64 toolchain or Wine is missing.
# Usage: windows_builds_test.sh VORLIX_BINARY SOURCE_DIR
set -euo pipefail
vorlix=$(realpath "$1")
source_dir=$(realpath "$2")

# The status CTest reports as a skip (SKIP_RETURN_CODE).
skip() {
    echo "SKIP: $*"
    exit 77
}

fail() {
    echo "FAIL: $*"
    exit 1
}

# failed_run LOG WHAT: a run that had to succeed did not; shows what it printed.
failed_run() {
    local status=$?
    echo "--- $1:"
    cat "$1" 2>/dev/null || true
    echo "--- $1.err:"
    cat "$1.err" 2>/dev/null || true
    fail "$2 exited with $status"
}

command -v i686-w64-mingw32-g++ >/dev/null ||
    skip "the 32-bit mingw-w64 toolchain (i686-w64-mingw32-g++) is not installed"
command -v wine >/dev/null || skip "Wine is not installed"

# The cross builds and the Wine prefix live beside the native build and are
# reused by later runs.
builds=$(dirname "$vorlix")
export WINEPREFIX="$builds/windows-wine"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

[ "$(wine cmd.exe /c echo ready </dev/null 2>/dev/null | tr -d '\r')" = ready ] ||
    skip "Wine is installed but cannot run Windows programs here"
# The server Wine starts by itself exits the moment its last program does, and
# a program started in that moment loses its connection ("wine client error:
# recvmsg: Connection reset by peer"). So let the prefix settle, then keep one
# server for the whole test.
wineserver -w
wineserver -p
trap 'wineserver -k 2>/dev/null || true; rm -rf "$tmp"' EXIT

for build in full minimal; do
    minimal=OFF
    [ "$build" = minimal ] && minimal=ON
    cmake -S "$source_dir" -B "$builds/windows-$build" -DCMAKE_TOOLCHAIN_FILE="$source_dir/cmake/mingw-i686.cmake" \
        -DVORLIX_WINDOWS_MINIMAL=$minimal >"$tmp/configure-$build.log" 2>&1 ||
        { cat "$tmp/configure-$build.log"; fail "$build build: configure failed"; }
    cmake --build "$builds/windows-$build" -j"$(nproc)" --target vorlix vorlix_windows_check \
        >"$tmp/build-$build.log" 2>&1 || { cat "$tmp/build-$build.log"; fail "$build build: compile failed"; }
done
full_exe="$builds/windows-full/vorlix.exe"
minimal_exe="$builds/windows-minimal/vorlix.exe"

# program BUILD ARGS...: runs one build (posix, full, minimal) in the current
# directory with stdin from /dev/null.
program() {
    local build=$1
    shift
    case $build in
        posix) "$vorlix" "$@" </dev/null ;;
        full) wine "$full_exe" "$@" </dev/null ;;
        minimal) wine "$minimal_exe" "$@" </dev/null ;;
    esac
}

# run BUILD LOG ARGS...: program, with stdout to LOG with CR removed.
# Returns the program's exit status.
run() {
    local build=$1 log=$2 status=0
    shift 2
    program $build "$@" 2>"$log.err" | tr -d '\r' >"$log" || status=$?
    return $status
}

# same_report A B WHAT: two runs printed the same, apart from the time and
# memory line (pointer sizes differ between the builds).
same_report() {
    diff <(grep -v '^Time ' "$1") <(grep -v '^Time ' "$2") >"$tmp/report.diff" ||
        { cat "$tmp/report.diff"; fail "$3: the reports differ"; }
}

# --- Usage texts: the banner's two lines, then the POSIX build's text with
# each build's differences: the full build explains dropping a file on its
# icon, the minimal one has no directories. No pause follows: standard input
# is not a console. ---
"$vorlix" --help | tail -n +3 >"$tmp/usage-posix"
{
    printf '\nTo compress or extract, drop a file or folder on the vorlix icon.\n'
    printf 'The output will be put in the same folder as the input.\n\n'
    sed '1d; s/^To compress:$/Or from a command window: To compress:/' "$tmp/usage-posix"
} >"$tmp/usage-full"
grep -vx 'You may also compress directories.' "$tmp/usage-posix" >"$tmp/usage-minimal"
for build in full minimal; do
    (cd "$tmp" && run $build usage-$build.out) || true
    head -1 "$tmp/usage-$build.out" | grep -q vorlix || fail "$build build: the banner does not name the program"
    tail -n +3 "$tmp/usage-$build.out" | diff - "$tmp/usage-$build" ||
        fail "$build build: wrong usage text"
done
echo "usage texts: ok"

# --- The Windows-only pieces: kernels in their 32-bit forms, replace_file,
# make_directory. ---
for build in full minimal; do
    mkdir "$tmp/check-$build"
    (cd "$tmp/check-$build" && wine "$builds/windows-$build/vorlix_windows_check.exe" . </dev/null |
        tr -d '\r' >../check-$build.log) || { cat "$tmp/check-$build.log"; fail "$build build: platform checks failed"; }
    grep -q '^all checks passed$' "$tmp/check-$build.log" || fail "$build build: platform checks did not finish"
    echo "$build build: $(head -1 "$tmp/check-$build.log"), platform checks passed"
done

# Link checks: the directory functions are imported by the full build only;
# both programs run without runtime libraries beside them and may use more
# than 2 GB of address space (level 8 needs it).
if command -v i686-w64-mingw32-objdump >/dev/null; then
    directory_calls='^\s+[0-9a-f]+\s+[0-9]+\s+(GetFileAttributesA|FindFirstFileA|FindNextFileA|FindClose|CreateDirectoryA)$'
    for build in full minimal; do
        i686-w64-mingw32-objdump -p "$builds/windows-$build/vorlix.exe" >"$tmp/headers-$build"
        grep -q 'large address aware' "$tmp/headers-$build" || fail "$build build: not large address aware"
        if grep 'DLL Name: lib' "$tmp/headers-$build"; then fail "$build build: needs runtime libraries"; fi
    done
    [ "$(grep -cE "$directory_calls" "$tmp/headers-full")" -eq 5 ] ||
        fail "full build: does not import the five directory functions"
    [ "$(grep -cE "$directory_calls" "$tmp/headers-minimal")" -eq 0 ] ||
        fail "minimal build: imports directory functions"
    echo "link checks: ok"
else
    echo "link checks: skipped, i686-w64-mingw32-objdump is not installed"
fi

fixtures="$source_dir/tests/fixtures"

# --- Directories: a tree round trip with the full build, and the same
# archive extracted by the POSIX build. ---
dirs="$tmp/dirs"
mkdir -p "$dirs/tree/sub/deeper" "$dirs/tree/empty dir" "$dirs/posix" "$dirs/full" "$dirs/minimal"
head -c 9000 "$fixtures/golden/license.txt" >"$dirs/tree/a.txt"
cp "$fixtures/golden/true.elf" "$dirs/tree/sub/b.elf"
tail -c 5000 "$fixtures/golden/license.txt" >"$dirs/tree/sub/deeper/c.txt"
printf 'spaces in the name\n' >"$dirs/tree/sub/with space.txt"
: >"$dirs/tree/zero.dat"
(cd "$dirs" && run full full/compress.log -1 full/pack tree) ||
    failed_run "$dirs/full/compress.log" "full build: compressing a directory"
grep -qx 'Creating archive full/pack.vorlix with 5 file(s)...' "$dirs/full/compress.log" ||
    fail "full build: the directory did not give 5 files: $(head -1 "$dirs/full/compress.log")"
for build in full posix; do
    (cd "$dirs/$build" && run $build extract.log ../full/pack.vorlix out/new) ||
        failed_run "$dirs/$build/extract.log" "$build build: extracting the full build's directory archive"
    # Empty directories are not stored.
    diff -r -x 'empty dir' "$dirs/tree" "$dirs/$build/out/new/tree" || fail "$build build: the extracted tree differs"
done
# Both create and announce the same missing directories.
same_report "$dirs/full/extract.log" "$dirs/posix/extract.log" "extracting a directory archive"
[ "$(grep -c '^Created directory ' "$dirs/full/extract.log")" -eq 5 ] ||
    fail "full build: expected 5 created directories"$'\n'"$(cat "$dirs/full/extract.log")"
echo "full build: directory round trip ok"

# The minimal build takes no directories: a directory argument is not found,
# and extraction creates no directory.
cp "$dirs/tree/a.txt" "$dirs/minimal/a.txt"
(cd "$dirs/minimal" && run minimal compress.log -1 pack a.txt ../tree) || true
grep -qx '../tree: not found, skipping...' "$dirs/minimal/compress.log" ||
    fail "minimal build: a directory argument is not reported as not found"$'\n'"$(cat "$dirs/minimal/compress.log")"
grep -qx 'Creating archive pack.vorlix with 1 file(s)...' "$dirs/minimal/compress.log" ||
    fail "minimal build: the file beside the directory was not archived"
(cd "$dirs/minimal" && run minimal only-dir.log -1 pack2 ../tree) || true
diff <(printf '../tree: not found, skipping...\nNothing to compress\n\n') "$dirs/minimal/only-dir.log" ||
    fail "minimal build: a lone directory argument"
(cd "$dirs/minimal" && run minimal extract.log ../full/pack.vorlix out) || true
[ ! -e "$dirs/minimal/out" ] || fail "minimal build: extraction created a directory"
[ "$(grep -c '^Skipping .* -> .*not extracted$' "$dirs/minimal/extract.log")" -eq 5 ] ||
    fail "minimal build: files needing a new directory were not skipped"$'\n'"$(cat "$dirs/minimal/extract.log")"
echo "minimal build: no directory support, as intended"

# --- Archives across platforms: every build writes the same archive for the
# same inputs, and every build extracts the others' archives. ---
inputs=(license.txt true.elf ladybird_q85.jpg storm_gray_128x96.tif empty.dat)
for level in 0 1 5; do
    work="$tmp/level$level"
    for build in posix full minimal; do
        mkdir -p "$work/$build/out"
        cp "$fixtures/golden/license.txt" "$fixtures/golden/true.elf" "$fixtures/images/ladybird_q85.jpg" \
            "$fixtures/images/storm_gray_128x96.tif" "$work/$build/"
        : >"$work/$build/empty.dat"
        start=$(date +%s%N)
        (cd "$work/$build" && run $build compress.log -$level pack "${inputs[@]}") ||
            failed_run "$work/$build/compress.log" "level $level, $build build: compress"
        if [ "$build" = minimal ]; then minimal_ms=$((($(date +%s%N) - start) / 1000000)); fi
    done
    # The clock ticks 1000 times a second here: a wrong scale shows as 0.00
    # or as far more than the run took. (This run takes seconds.)
    if [ "$level" = 5 ]; then
        seconds=$(awk '/^Time /{print $2}' "$work/minimal/compress.log")
        awk -v s="$seconds" -v ms="$minimal_ms" 'BEGIN { exit !(s >= 0.2 && s * 1000 <= ms + 500) }' ||
            fail "level 5: the Windows build reports $seconds sec for a run of $minimal_ms ms"
    fi
    for build in full minimal; do
        cmp "$work/posix/pack.vorlix" "$work/$build/pack.vorlix" ||
            fail "level $level: the $build build's archive differs from the POSIX build's"
        same_report "$work/posix/compress.log" "$work/$build/compress.log" "level $level, $build build compressing"
    done
    # Each build extracts the POSIX archive; the POSIX build extracts theirs.
    for build in posix full minimal; do
        (cd "$work/$build" && run $build extract.log ../posix/pack.vorlix out) ||
            failed_run "$work/$build/extract.log" "level $level, $build build: extracting the POSIX archive"
        for f in "${inputs[@]}"; do
            cmp "$work/$build/$f" "$work/$build/out/$f" || fail "level $level, $build build: $f extracted wrongly"
        done
    done
    same_report "$work/posix/extract.log" "$work/full/extract.log" "level $level, full build extracting"
    same_report "$work/posix/extract.log" "$work/minimal/extract.log" "level $level, minimal build extracting"
    for build in full minimal; do
        mkdir "$work/posix/from-$build"
        (cd "$work/posix" && run posix from-$build.log ../$build/pack.vorlix from-$build) ||
            failed_run "$work/posix/from-$build.log" "level $level: the POSIX build on the $build build's archive"
        for f in "${inputs[@]}"; do
            cmp "$work/posix/$f" "$work/posix/from-$build/$f" || fail "level $level: $f from the $build build's archive"
        done
    done
    echo "level $level: identical archives ($(stat -c %s "$work/posix/pack.vorlix") bytes), extracted by every build"
done

# Comparing with existing files reads them through the Windows C library:
# one identical file, one differing byte, one file longer than stored.
work="$tmp/level1"
for build in posix full minimal; do
    printf '\001' | dd of="$work/$build/out/license.txt" bs=1 seek=20000 conv=notrunc status=none
    printf 'tail' >>"$work/$build/out/true.elf"
    (cd "$work/$build" && run $build compare.log ../posix/pack.vorlix out) || true
done
grep -q '^Comparing out/license.txt 35149 -> .*differ at 20000: file=1 archive=' "$work/full/compare.log" ||
    fail "full build: the differing byte was not reported"$'\n'"$(cat "$work/full/compare.log")"
# No progress number follows a differ line: the next file's line starts clean.
grep -q '^Comparing out/true.elf 35664 -> .*file is longer$' "$work/full/compare.log" ||
    fail "full build: the longer file was not reported on a line of its own"
same_report "$work/posix/compare.log" "$work/full/compare.log" "full build comparing"
same_report "$work/posix/compare.log" "$work/minimal/compare.log" "minimal build comparing"
echo "comparison: same reports as the POSIX build"

# The long options: the same version and the same listing as the POSIX build.
work="$tmp/level5"
for build in posix full minimal; do
    (cd "$work" && run $build version-$build.log --version) || failed_run "$work/version-$build.log" "$build --version"
    (cd "$work" && run $build list-$build.log --list posix/pack.vorlix) ||
        failed_run "$work/list-$build.log" "$build --list"
done
for build in full minimal; do
    cmp "$work/version-posix.log" "$work/version-$build.log" || fail "$build build: another --version"
    cmp "$work/list-posix.log" "$work/list-$build.log" || fail "$build build: another --list"
done
# A test, and the stored bytes on standard output: binary there (no CR added
# to a line feed), every message on standard error.
for build in posix full minimal; do
    (cd "$work" && run $build test-$build.log --test posix/pack.vorlix) || failed_run "$work/test-$build.log" "$build --test"
    (cd "$work" && program $build --stdout posix/pack.vorlix >"$work/stdout-$build.bin" 2>"$work/stdout-$build.err") ||
        failed_run "$work/stdout-$build.err" "$build --stdout"
    tr -d '\r' <"$work/stdout-$build.err" >"$work/stdout-$build.log"
done
(cd "$work/posix" && cat "${inputs[@]}") | cmp - "$work/stdout-posix.bin" ||
    fail "POSIX build: --stdout did not give the stored bytes"
for build in full minimal; do
    same_report "$work/test-posix.log" "$work/test-$build.log" "$build build testing"
    cmp "$work/stdout-posix.bin" "$work/stdout-$build.bin" || fail "$build build: other bytes from --stdout"
    same_report "$work/stdout-posix.log" "$work/stdout-$build.log" "$build build writing to standard output"
done
echo "long options: same version, listing, test and bytes on standard output as the POSIX build"

echo "Windows builds passed"
