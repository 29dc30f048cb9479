#!/usr/bin/env bash
# SPDX-License-Identifier: LGPL-3.0-or-later
# The parts of a set made by separate processes, each with --part K/N (here
# by GNU parallel, as the README's recipes do, and by xargs -P), are the
# parts that -j N makes byte for byte, and read back as the whole set.
# Usage: driver_sets_parallel_test.sh VORLIX_BINARY SOURCE_DIR
set -euo pipefail
vorlix=$(realpath "$1")
command -v parallel > /dev/null || { echo "SKIP: GNU parallel is not installed"; exit 77; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() {
    echo "FAIL: $*"
    exit 1
}
cd "$tmp"
mkdir -p tree/docs tree/src
# Words of a small vocabulary, each file its own mix.
for i in 1 2 3 4 5 6; do
    awk -v seed="$i" 'BEGIN { srand(seed); split("set part piece coded thread block name order memory", w);
        for (n = 0; n < 120000; n++) printf "%s%s", w[int(rand() * 9) + 1], (n % 12 == 11) ? "\n" : " " }' \
        > "tree/docs/file$i.txt"
done
cp tree/docs/file1.txt tree/src/copy.txt
find tree -type f | LC_ALL=C sort > list

"$vorlix" -1 -j 3 --files-from list whole > whole.log || fail "-j 3: $(cat whole.log)"
parts=$(ls whole.*-of-*.vorlix | wc -l)
[ "$parts" -ge 2 ] || fail "expected several parts, got $parts"

# Every part by its own process, N being the -j of the plan.
parallel -j 3 "$vorlix" -1 --part {}/3 --files-from list apart ::: 1 2 3 > parallel.log \
    || fail "parallel: $(cat parallel.log)"
seq 1 3 | xargs -P 3 -I K "$vorlix" -1 --part K/3 --files-from list bypipe > xargs.log \
    || fail "xargs: $(cat xargs.log)"
for k in $(seq 1 "$parts"); do
    cmp -s "whole.$k-of-$parts.vorlix" "apart.$k-of-$parts.vorlix" || fail "part $k of parallel differs"
    cmp -s "whole.$k-of-$parts.vorlix" "bypipe.$k-of-$parts.vorlix" || fail "part $k of xargs differs"
done
[ "$(ls apart.*.vorlix | wc -l)" = "$parts" ] || fail "parallel made other parts: $(ls apart.*)"

# The set made apart reads back whole.
"$vorlix" -j 0 -d "apart.$parts-of-$parts.vorlix" out > out.log || fail "extract: $(cat out.log)"
for f in tree/docs/file1.txt tree/docs/file6.txt tree/src/copy.txt; do
    cmp -s "$f" "out/${f##*/}" || fail "$f not extracted"
done
echo "PASS"
