#!/usr/bin/env bash
# SPDX-License-Identifier: LGPL-3.0-or-later
# Installs the build with DESTDIR and --prefix into a temporary root and
# checks what a user of the library gets: the header, both libraries (the
# shared one with its SONAME), the pkg-config file and the CMake package
# (without a path of the source or build tree), the Python module. Then
# builds examples/archive_from_buffers.c against the installed tree with
# pkg-config (with the shared library, and once with the static one) and with
# a CMake project that calls find_package(vorlix); each build must write the
# installed program's archive of the same files byte for byte. Last, the
# Python binding's tests run against the installed module.
# Usage: install_test.sh VORLIX_BINARY SOURCE_DIR
set -euo pipefail
src=$(cd "$2" && pwd)
build=$(cd "$(dirname "$1")" && pwd)
cc=${CC:-cc}
for tool in "$cc" pkg-config python3 readelf ldd; do
    if ! command -v "$tool" >/dev/null; then
        echo "SKIP: $tool is not installed"
        exit 77
    fi
done
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

cached() { sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt"; }
bindir=$(cached CMAKE_INSTALL_BINDIR)
libdir=$(cached CMAKE_INSTALL_LIBDIR)
includedir=$(cached CMAKE_INSTALL_INCLUDEDIR)
pythondir=$(cached VORLIX_INSTALL_PYTHONDIR)
# A sanitized build's library needs the sanitizer at every link.
sanitize=()
[ "$(cached VORLIX_SANITIZE)" = ON ] && sanitize=(-fsanitize=address,undefined)

fail() { echo "FAIL: $*"; exit 1; }

DESTDIR="$tmp/root" cmake --install "$build" --prefix /opt/vorlix >"$tmp/install.log"
[ "$(ls "$tmp/root")" = opt ] || fail "files installed outside the prefix: $(ls "$tmp/root")"
prefix=$tmp/root/opt/vorlix
lib=$prefix/$libdir
program=$prefix/$bindir/vorlix
version=$("$program" --version | awk '{ print $2 }')

# --- The installed files ---------------------------------------------------
cmp "$src/lib/vorlix.h" "$prefix/$includedir/vorlix.h"
test -f "$lib/libvorlix.a" || fail "no libvorlix.a"
test -L "$lib/libvorlix.so.0" && test -f "$lib/libvorlix.so.0" || fail "libvorlix.so.0 is not a link to the library"
test -L "$lib/libvorlix.so" || fail "no libvorlix.so link for the linker"
soname=$(readelf -d "$lib/libvorlix.so.0" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')
[ "$soname" = libvorlix.so.0 ] || fail "SONAME is '$soname'"
for f in vorlixConfig.cmake vorlixConfigVersion.cmake vorlixTargets.cmake; do
    test -f "$lib/cmake/vorlix/$f" || fail "no $f"
done
test -f "$prefix/$pythondir/vorlix.py" || fail "no Python module in $pythondir"
if grep -q '@VORLIX_' "$prefix/$pythondir/vorlix.py"; then fail "the installed module keeps a placeholder"; fi
for tree in "$src" "$build"; do
    if grep -rlF "$tree" "$lib/cmake/vorlix" "$lib/pkgconfig/vorlix.pc"; then
        fail "installed package files name $tree"
    fi
done

# --- pkg-config --------------------------------------------------------------
export PKG_CONFIG_PATH=$lib/pkgconfig
[ "$(pkg-config --modversion vorlix)" = "$version" ] || fail "pkg-config version is not $version"
include=$(pkg-config --cflags-only-I vorlix | sed 's/^-I//; s/ *$//')
[ "$(realpath "$include")" = "$(realpath "$prefix/$includedir")" ] || fail "pkg-config include is $include"
pkg-config --static --libs vorlix | grep -- '-lstdc++' >/dev/null || fail "no C++ runtime in the static libraries"

# Three files, one empty, archived by the installed program from their
# directory (it stores the names as given) at `level`, as ../NAME.vorlix.
mkdir "$tmp/in"
head -c 30000 "$src/README.md" >"$tmp/in/a.txt"
head -c 60000 "$program" >"$tmp/in/b.bin"
: >"$tmp/in/c.txt"
program_archive() {
    (cd "$tmp/in" && "$program" "-$1" "../$2" a.txt b.bin c.txt </dev/null >/dev/null)
}
# example_archive EXAMPLE LEVEL NAME: the example's archive of the same files.
example_archive() {
    (cd "$tmp/in" && LD_LIBRARY_PATH=$lib "$1" "../$3.vorlix" "$2" a.txt b.bin c.txt >"$tmp/$3.log") ||
        { cat "$tmp/$3.log"; fail "$1 at level $2"; }
    grep -q 'all read back' "$tmp/$3.log" || fail "$1 did not read its archive back"
}
example=$src/examples/archive_from_buffers.c

# shellcheck disable=SC2046
"$cc" -std=c99 -Wall -Wextra -pedantic -Werror "${sanitize[@]}" "$example" $(pkg-config --cflags --libs vorlix) \
    -o "$tmp/shared_example"
LD_LIBRARY_PATH=$lib ldd "$tmp/shared_example" | grep -F "libvorlix.so.0 => $lib/libvorlix.so.0" >/dev/null ||
    fail "the example does not run the installed library"
for level in 0 2; do
    program_archive "$level" "program$level"
    example_archive "$tmp/shared_example" "$level" "shared$level"
    cmp "$tmp/program$level.vorlix" "$tmp/shared$level.vorlix"
done
# With no file the example stores its built-in texts; the program reads them.
LD_LIBRARY_PATH=$lib "$tmp/shared_example" "$tmp/builtin.vorlix" 1 >/dev/null
"$program" --test "$tmp/builtin.vorlix" </dev/null | grep 'archive OK' >/dev/null || fail "the built-in archive does not test OK"

# The static library, with the libraries it needs from pkg-config --static.
# shellcheck disable=SC2046
"$cc" -std=c99 "${sanitize[@]}" "$example" $(pkg-config --cflags vorlix) \
    -Wl,-Bstatic $(pkg-config --static --libs vorlix) -Wl,-Bdynamic -o "$tmp/static_example"
if readelf -d "$tmp/static_example" | grep 'libvorlix' >/dev/null; then fail "the static example needs libvorlix.so"; fi
program_archive 1 program1
example_archive "$tmp/static_example" 1 static1
cmp "$tmp/program1.vorlix" "$tmp/static1.vorlix"

# --- find_package(vorlix) ----------------------------------------------------
mkdir "$tmp/consumer"
cat >"$tmp/consumer/CMakeLists.txt" <<EOF
cmake_minimum_required(VERSION 3.20)
project(consumer LANGUAGES C)
find_package(vorlix \${WANTED} REQUIRED)
add_executable(shared_example "$example")
target_link_libraries(shared_example PRIVATE vorlix::vorlix)
add_executable(static_example "$example")
target_link_libraries(static_example PRIVATE vorlix::vorlix_static)
EOF
consumer() {
    cmake -S "$tmp/consumer" -B "$tmp/consumer/$1" -DCMAKE_PREFIX_PATH="$prefix" -DWANTED="$2" \
        -DCMAKE_C_FLAGS="${sanitize[*]}" -DCMAKE_EXE_LINKER_FLAGS="${sanitize[*]}" >"$tmp/consumer-$1.log" 2>&1
}
consumer build "${version%.*}" || { cat "$tmp/consumer-build.log"; fail "find_package(vorlix ${version%.*})"; }
[ "$(sed -n 's/^vorlix_DIR:PATH=//p' "$tmp/consumer/build/CMakeCache.txt")" = "$lib/cmake/vorlix" ] ||
    fail "find_package found another vorlix"
cmake --build "$tmp/consumer/build" >"$tmp/consumer-make.log" 2>&1 || { cat "$tmp/consumer-make.log"; fail "consumer build"; }
# The shared one runs without LD_LIBRARY_PATH: CMake gives it the run path.
(cd "$tmp/in" && env -u LD_LIBRARY_PATH "$tmp/consumer/build/shared_example" ../cmake_shared.vorlix 1 a.txt b.bin c.txt >/dev/null)
example_archive "$tmp/consumer/build/static_example" 1 cmake_static
cmp "$tmp/program1.vorlix" "$tmp/cmake_shared.vorlix"
cmp "$tmp/program1.vorlix" "$tmp/cmake_static.vorlix"
if consumer too-new "$((${version%%.*} + 1)).0"; then fail "find_package accepted version $((${version%%.*} + 1)).0"; fi

# --- The Python module -------------------------------------------------------
VORLIX_EXPECTED_LIBRARY=$lib/libvorlix.so.0 bash "$src/tests/python_binding_test.sh" "$program" "$src" \
    "$prefix/$pythondir" >"$tmp/python.log" 2>&1 || { cat "$tmp/python.log"; fail "Python tests"; }
grep -q '^OK' "$tmp/python.log" || { cat "$tmp/python.log"; fail "Python tests"; }
echo "install test passed"
