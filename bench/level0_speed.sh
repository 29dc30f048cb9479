#!/usr/bin/env bash
# Level-0 speed on a real tree (/usr/bin executables and /usr/share/doc):
# compress, extract into a fresh directory and compare, in MB/s, next to
# cat and cp of the same data as the disk-speed reference.
# Usage: bench/level0_speed.sh [path/to/vorlix] [scratch directory]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
bin=$(realpath "${1:-$here/build/vorlix}")
tmp=$(mktemp -d "${2:-${TMPDIR:-/tmp}}/vorlix_speed.XXXXXX")
trap 'rm -rf "$tmp"' EXIT

# The tree: regular files only, so that cp, cat and vorlix see the same bytes.
mkdir -p "$tmp/in/tree"
(cd / && find usr/bin usr/share/doc -type f -print0 | xargs -0 cp --parents -t "$tmp/in/tree")
bytes=$(find "$tmp/in/tree" -type f -printf '%s\n' | awk '{ s += $1 } END { print s }')
files=$(find "$tmp/in/tree" -type f | wc -l)
sync

now() { date +%s.%N; }
# seconds START END, and MB/s for the tree's bytes
seconds() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", b - a }'; }
rate() { awk -v n="$bytes" -v a="$1" -v b="$2" 'BEGIN { printf "%.1f", n / 1e6 / (b - a) }'; }
row() { printf "%-28s %8s s %9s MB/s\n" "$1" "$(seconds "$2" "$3")" "$(rate "$2" "$3")"; }

printf "%d files, %.1f MB (level 0)\n" "$files" "$(awk -v n="$bytes" 'BEGIN { print n / 1e6 }')"

# Warm the page cache so that every reader below starts alike.
find "$tmp/in/tree" -type f -exec cat {} + >/dev/null

t0=$(now)
find "$tmp/in/tree" -type f -exec cat {} + >/dev/null
t1=$(now)
row "cat (read)" "$t0" "$t1"

t0=$(now)
cp -r "$tmp/in/tree" "$tmp/copy" && sync
t1=$(now)
row "cp -r + sync (read+write)" "$t0" "$t1"
rm -rf "$tmp/copy"

t0=$(now)
(cd "$tmp/in" && "$bin" -0 "$tmp/pack" tree </dev/null >/dev/null) && sync
t1=$(now)
row "vorlix -0 compress + sync" "$t0" "$t1"
printf "%-28s %d -> %d bytes\n" "archive" "$bytes" "$(stat -c %s "$tmp/pack.vorlix")"

t0=$(now)
"$bin" "$tmp/pack.vorlix" "$tmp/out" </dev/null >/dev/null && sync
t1=$(now)
row "vorlix extract + sync" "$t0" "$t1"

t0=$(now)
"$bin" "$tmp/pack.vorlix" "$tmp/out" </dev/null >"$tmp/compare.log"
t1=$(now)
row "vorlix compare" "$t0" "$t1"

identical=$(grep -c '^Comparing .*identical   $' "$tmp/compare.log" || true)
[ "$identical" -eq "$files" ] || echo "warning: only $identical of $files files compared identical"
