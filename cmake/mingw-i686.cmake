# SPDX-License-Identifier: LGPL-3.0-or-later
# Cross build of the 32-bit Windows programs with Debian's mingw-w64 toolchain:
#   cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake
# The unit tests need GoogleTest built for the target, so they are off by
# default here; the Windows programs are tested under Wine by
# tests/windows_builds_test.sh from the native build.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(VORLIX_MINGW_PREFIX i686-w64-mingw32 CACHE STRING "Prefix of the mingw-w64 tools")
set(CMAKE_C_COMPILER ${VORLIX_MINGW_PREFIX}-gcc)
set(CMAKE_CXX_COMPILER ${VORLIX_MINGW_PREFIX}-g++)
set(CMAKE_RC_COMPILER ${VORLIX_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${VORLIX_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(VORLIX_TESTS OFF CACHE BOOL "Build the tests")
