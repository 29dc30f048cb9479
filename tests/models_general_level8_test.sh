#!/usr/bin/env bash
# SPDX-License-Identifier: LGPL-3.0-or-later
# Round trip of a 2 MB file of mixed content through vorlix at level 8, the
# largest model tables of the usual levels.
set -euo pipefail
bin=$(realpath "$1")
src=$2
tmp=$(mktemp -d -t vorlix-general.XXXXXX)
trap 'rm -rf "$tmp"' EXIT
source "$src/tests/general_models_corpus.sh"
mkdir -p "$tmp/in"
make_large_sample "$tmp/in/large.bin" 2000000
roundtrip_files "$bin" 8 "$tmp" large.bin
