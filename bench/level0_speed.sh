#!/usr/bin/env bash
# SPDX-License-Identifier: LGPL-3.0-or-later
# Level-0 speed on a real tree (/usr/bin executables and /usr/share/doc):
# compress, extract into a fresh directory and compare, in MB/s, next to
# cat and cp of the same data as the disk-speed reference. Every figure is
# the best of RUNS runs (default 3); with BASELINE set to another vorlix
# build, that build is measured too, on the same tree in the same run, and
# its archive must be the same bytes.
# Usage: [RUNS=3] [BASELINE=path/to/old/vorlix] bench/level0_speed.sh [path/to/vorlix] [scratch directory]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
bin=$(realpath "${1:-$here/build/vorlix}")
runs=${RUNS:-3}
tmp=$(mktemp -d "${2:-${TMPDIR:-/tmp}}/vorlix_speed.XXXXXX")
trap 'rm -rf "$tmp"' EXIT

# The tree: regular files only, so that cp, cat and vorlix see the same bytes.
mkdir -p "$tmp/in/tree"
(cd / && find usr/bin usr/share/doc -type f -print0 | xargs -0 cp --parents -t "$tmp/in/tree")
bytes=$(find "$tmp/in/tree" -type f -printf '%s\n' | awk '{ s += $1 } END { print s }')
files=$(find "$tmp/in/tree" -type f | wc -l)
sync

now() { date +%s.%N; }
# best LABEL PREPARE COMMAND: runs PREPARE (untimed) and then COMMAND (timed)
# `runs` times and prints the shortest time in seconds and as MB/s for the
# tree's bytes.
best() {
    local label=$1 prepare=$2 command=$3 shortest="" t0 t1
    for ((r = 0; r < runs; ++r)); do
        eval "$prepare"
        t0=$(now)
        eval "$command"
        t1=$(now)
        shortest=$(awk -v s="$shortest" -v d="$(awk -v a="$t0" -v b="$t1" 'BEGIN { print b - a }')" \
            'BEGIN { print (s == "" || d < s) ? d : s }')
    done
    printf "%-32s %8.2f s %9.1f MB/s\n" "$label" "$shortest" "$(awk -v n="$bytes" -v s="$shortest" 'BEGIN { print n / 1e6 / s }')"
}

printf "%d files, %.1f MB (level 0), best of %d runs\n" "$files" "$(awk -v n="$bytes" 'BEGIN { print n / 1e6 }')" "$runs"

# Warm the page cache so that every reader below starts alike.
find "$tmp/in/tree" -type f -exec cat {} + >/dev/null

best "cat (read)" ":" 'find "$tmp/in/tree" -type f -exec cat {} + >/dev/null'
best "cp -r + sync (read+write)" 'rm -rf "$tmp/copy"; sync' 'cp -r "$tmp/in/tree" "$tmp/copy" && sync'
rm -rf "$tmp/copy"

# measure NAME BINARY: the three vorlix rows for one build.
measure() {
    local name=$1 b=$2
    best "$name -0 compress + sync" 'rm -f "$tmp/pack.vorlix"; sync' \
        '(cd "$tmp/in" && "$b" -0 "$tmp/pack" tree </dev/null >/dev/null) && sync'
    printf "%-32s %d -> %d bytes\n" "$name archive" "$bytes" "$(stat -c %s "$tmp/pack.vorlix")"
    best "$name extract + sync" 'rm -rf "$tmp/out"; sync' '"$b" "$tmp/pack.vorlix" "$tmp/out" </dev/null >/dev/null && sync'
    best "$name compare" ":" '"$b" "$tmp/pack.vorlix" "$tmp/out" </dev/null >"$tmp/compare.log"'
    identical=$(grep -c '^Comparing .*identical   $' "$tmp/compare.log" || true)
    [ "$identical" -eq "$files" ] || echo "warning: only $identical of $files files compared identical"
    sha256sum <"$tmp/pack.vorlix" | cut -d' ' -f1 >"$tmp/$name.sum"
    rm -rf "$tmp/out"
}

if [ -n "${BASELINE:-}" ]; then
    measure baseline "$(realpath "$BASELINE")"
    measure vorlix "$bin"
    cmp -s "$tmp/baseline.sum" "$tmp/vorlix.sum" && echo "archives: same bytes" || echo "warning: the archives differ"
else
    measure vorlix "$bin"
fi
