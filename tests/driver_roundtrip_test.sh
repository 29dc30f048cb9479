#!/usr/bin/env bash
# SPDX-License-Identifier: LGPL-3.0-or-later
# Round trip of real directory trees from this machine: compress, extract
# into a fresh directory, diff -r, then a compare run over the result.
# Usage: driver_roundtrip_test.sh VORLIX_BINARY SOURCE_DIR
set -euo pipefail
vorlix=$(realpath "$1")
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

fail() {
    echo "FAIL: $*"
    exit 1
}

# Copies the regular files listed on stdin into $1, keeping their paths,
# until about $2 bytes are taken.
take_files() {
    local dest=$1 budget=$2 total=0 f size
    while IFS= read -r f; do
        size=$(stat -c %s "$f")
        [ $((total + size)) -le "$budget" ] || continue
        mkdir -p "$dest/$(dirname "$f")"
        cp "$f" "$dest/$f"
        total=$((total + size))
    done
}

# roundtrip LEVEL TREE_PARENT TREE_NAME: archive TREE_NAME at LEVEL, extract,
# compare the trees, then check that a second run only compares.
roundtrip() {
    local level=$1 parent=$2 name=$3
    local work="$tmp/work$level"
    mkdir -p "$work/out"
    local count
    count=$(find "$parent/$name" -type f | wc -l)
    [ "$count" -gt 0 ] || fail "no input files for level $level"

    (cd "$parent" && "$vorlix" "-$level" "$work/pack" "$name" </dev/null >"$work/compress.log") ||
        fail "level $level: compress exited with $?"
    grep -q "^Creating archive $work/pack.vorlix with $count file(s)...\$" "$work/compress.log" ||
        fail "level $level: wrong file count: $(head -1 "$work/compress.log")"
    head -c 11 "$work/pack.vorlix" | cmp -s - <(printf 'vorlix -%d\r\n' "$level") ||
        fail "level $level: archive does not start with its magic line"

    "$vorlix" "$work/pack.vorlix" "$work/out" </dev/null >"$work/extract.log" ||
        fail "level $level: extract exited with $?"
    diff -r "$parent/$name" "$work/out/$name" || fail "level $level: extracted tree differs"
    [ "$(grep -c '^Extracting .* -> .*done$' "$work/extract.log")" -eq "$count" ] ||
        fail "level $level: not every file reported done"

    "$vorlix" "$work/pack.vorlix" "$work/out" </dev/null >"$work/compare.log" ||
        fail "level $level: compare run exited with $?"
    local lines
    lines=$(grep -E '^(Comparing|Extracting|Skipping) .* -> ' "$work/compare.log" || true)
    [ "$(printf '%s\n' "$lines" | grep -c '^Comparing .*identical$')" -eq "$count" ] ||
        fail "level $level: compare run did not find every file identical"$'\n'"$lines"
    [ "$(printf '%s\n' "$lines" | wc -l)" -eq "$count" ] || fail "level $level: compare run did more than compare"
    diff -r "$parent/$name" "$work/out/$name" || fail "level $level: compare run changed the tree"
    echo "level $level: $count files, $(du -sb "$parent/$name" | cut -f1) bytes -> $(stat -c %s "$work/pack.vorlix")"
}

# Level 0: a few MB of executables and documentation.
big="$tmp/big/tree"
mkdir -p "$big"
(cd / && find usr/bin -maxdepth 1 -type f -size +20k | sort | awk "NR <= 40") | (cd / && take_files "$big/bin" 3000000)
(cd / && find usr/share/doc -type f | sort | awk "NR <= 400") | (cd / && take_files "$big/doc" 2000000)
roundtrip 0 "$tmp/big" tree

# Levels 1 and 9: a small tree (the model memory of level 9 makes every run
# cost seconds) with an executable, text and awkward names.
small="$tmp/small/tree"
mkdir -p "$small/sub dir"
(cd / && find usr/bin -maxdepth 1 -type f -size +8k -size -24k | sort | awk "NR <= 1") | (cd / && take_files "$small" 24000)
(cd / && find usr/share/doc -type f -name copyright | sort | awk "NR <= 8") | (cd / && take_files "$small" 8000)
# (A name with a TAB or another control character is never stored.)
printf 'odd name\n' >"$small/sub dir/"$'caf\xc3\xa9 & \'quoted\' [1].txt'
: >"$small/sub dir/empty file"
roundtrip 1 "$tmp/small" tree
roundtrip 9 "$tmp/small" tree
echo "round trips passed"
