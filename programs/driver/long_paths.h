// SPDX-License-Identifier: LGPL-3.0-or-later
// Paths of any length (POSIX): one the system refuses as too long is reached
// in pieces shorter than PATH_MAX, cut at separators, each opened from the
// directory before it (links followed, as for the whole path).
#pragma once
#include <cstdio>

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace vorlix {

// fopen(path, "rb") for a path of any length (the Windows builds: fopen).
FILE* open_for_reading(const char* path);

#ifndef _WIN32

// open(2) of `path` with `flags` (no O_CREAT), for a path of any length.
// Returns the descriptor, or -1 with errno set.
int open_any_length(const char* path, int flags);

// stat(2) of a path of any length. Returns false, errno set, on failure.
bool stat_any_length(const char* path, struct stat& status);
#endif

}  // namespace vorlix
