// SPDX-License-Identifier: LGPL-3.0-or-later
// File-system services that differ between the POSIX and Windows builds.
#pragma once
#include <cstdint>
#include <cstdio>

#include "driver/dynamic_array.h"

namespace vorlix {

// Moves the file `from` to the name `to`, replacing a file of that name.
// Returns false (errno set) on failure.
bool replace_file(const char* from, const char* to);

// The position of the stream and the length of the file behind it, 64-bit in
// every build (the 32-bit Windows ftell stops at 2 GiB); -1 on failure, and
// for the length of anything but a regular file.
int64_t stream_position(FILE* stream);
int64_t stream_length(FILE* stream);

// The absolute path that `path` names, with links, "." and ".." resolved
// (separators as the system gives them). Returns false, errno set, on failure.
bool resolve_path(const char* path, String& resolved);

// What tells that a file changed: which file it is, whether it is a
// directory, its size and its modification and change times (the Windows
// builds have no identity or change time: those stay 0).
struct FileState {
    uint64_t device = 0;
    uint64_t inode = 0;
    bool directory = false;
    int64_t size = 0;
    int64_t modified_seconds = 0;
    int64_t modified_nanoseconds = 0;
    int64_t changed_seconds = 0;
    int64_t changed_nanoseconds = 0;
};

// The state of the open stream's file, or of the file at `path` (links
// followed). Return false, errno set, on failure.
bool stream_state(FILE* stream, FileState& state);
bool path_state(const char* path, FileState& state);

// Gives `stream` the permission bits of the file at `path` (POSIX; nothing
// on Windows). Returns false, errno set, on failure.
bool copy_permissions(const char* path, FILE* stream);

// True when both paths name the same file: the same device and inode (POSIX),
// or the same path text (Windows, whose C library gives files no identity).
bool same_file(const char* a, const char* b);

}  // namespace vorlix
