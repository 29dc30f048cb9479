#!/usr/bin/env bash
# SPDX-License-Identifier: LGPL-3.0-or-later
# Installs vorlix with cmake --install and from its Debian package into
# temporary roots, checks the manual page (installed compressed), the
# copyright file and the changelog, and round-trips a real directory tree
# with each installed binary. (tests/package_lintian_test.sh checks the
# package with lintian.)
set -euo pipefail
bin=$1
build=$(cd "$(dirname "$bin")" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

roundtrip() {
    local vorlix=$1 name=$2
    local work="$tmp/$name"
    mkdir -p "$work/in" "$work/out"
    cp -r /usr/share/doc/cmake "$work/in/tree" 2>/dev/null || cp -r /usr/share/doc/bash "$work/in/tree"
    (cd "$work/in" && "$vorlix" -2 "$work/pack" tree </dev/null >"$work/compress.log")
    "$vorlix" "$work/pack.vorlix" "$work/out" </dev/null >"$work/extract.log"
    diff -r "$work/in/tree" "$work/out/tree"
    # A second run only compares.
    "$vorlix" "$work/pack.vorlix" "$work/out" </dev/null >"$work/compare.log"
    if grep -E -- '-> ' "$work/compare.log" | grep -v 'identical$' | grep -q .; then
        echo "compare run of $name did not find every file identical"
        cat "$work/compare.log"
        exit 1
    fi
}

cmake --install "$build" --prefix "$tmp/prefix" >/dev/null
test -x "$tmp/prefix/bin/vorlix"
page="$tmp/prefix/share/man/man1/vorlix.1.gz"
test -f "$page"
warnings=$(gzip -dc "$page" | groff -man -ww -z 2>&1)
if [ -n "$warnings" ]; then
    echo "groff warnings for the manual page:"
    echo "$warnings"
    exit 1
fi
MANWIDTH=80 man -l "$page" 2>/dev/null | grep -q 'EXIT STATUS'
roundtrip "$tmp/prefix/bin/vorlix" prefix

(cd "$build" && cpack -G DEB -B "$tmp/pkg" >/dev/null)
deb=$(ls "$tmp"/pkg/*.deb)
[ "$(dpkg-deb -f "$deb" Section)" = utils ]
[ "$(dpkg-deb -f "$deb" Package)" = vorlix ]
dpkg -x "$deb" "$tmp/root"
docs="$tmp/root/usr/share/doc/vorlix"
gzip -t "$tmp/root/usr/share/man/man1/vorlix.1.gz"
grep -q '^Copyright: ' "$docs/copyright"
# The changelog's latest entry is this version.
version=$(dpkg-deb -f "$deb" Version)
[ "$(gzip -dc "$docs/changelog.gz" | head -1)" = "vorlix ($version) unstable; urgency=medium" ] ||
    { echo "the changelog does not start with version $version"; exit 1; }
roundtrip "$tmp/root/usr/bin/vorlix" deb
echo "package test passed"
