// SPDX-License-Identifier: LGPL-3.0-or-later
// POSIX forms of the platform services.
#ifndef _WIN32
#include <sys/stat.h>

#include <climits>
#include <cstdio>
#include <cstdlib>

#include "driver/platform.h"

namespace vorlix {

// rename puts the new file in place of an existing target in one step, but only within one file
// system; across two it fails with EXDEV.
bool replace_file(const char* from, const char* to) { return std::rename(from, to) == 0; }

int64_t stream_position(FILE* stream) { return ftello(stream); }

// The size comes from the descriptor, so bytes still in the stream's buffer are not counted until
// they are flushed. For a pipe or a device the result is -1 although fstat succeeded, and errno is
// then not set.
int64_t stream_length(FILE* stream) {
    struct stat status;
    return fstat(fileno(stream), &status) == 0 && S_ISREG(status.st_mode) ? int64_t(status.st_size) : -1;
}

bool resolve_path(const char* path, String& resolved) {
    // Given a null buffer, realpath allocates the result itself, hence the free below. It fails
    // with ENOENT when the path does not exist.
    char* real = realpath(path, nullptr);
    if (!real) return false;
    // Appended, not assigned: the caller passes an empty string.
    resolved.append(real);
    free(real);
    return true;
}

namespace {

void take_state(const struct stat& status, FileState& state) {
    state.device = uint64_t(status.st_dev);
    state.inode = uint64_t(status.st_ino);
    state.directory = S_ISDIR(status.st_mode);
    state.size = int64_t(status.st_size);
    state.modified_seconds = int64_t(status.st_mtim.tv_sec);
    state.modified_nanoseconds = int64_t(status.st_mtim.tv_nsec);
    state.changed_seconds = int64_t(status.st_ctim.tv_sec);
    state.changed_nanoseconds = int64_t(status.st_ctim.tv_nsec);
}

}  // namespace

bool stream_state(FILE* stream, FileState& state) {
    struct stat status;
    if (fstat(fileno(stream), &status) != 0) return false;
    take_state(status, state);
    return true;
}

bool path_state(const char* path, FileState& state) {
    struct stat status;
    if (stat(path, &status) != 0) return false;
    take_state(status, state);
    return true;
}

bool copy_permissions(const char* path, FILE* stream) {
    struct stat status;
    // The mask drops the file type bits and keeps the permission, set-ID and sticky bits: 0100644
    // becomes 0644. Unlike a mode given at creation, fchmod is not reduced by the umask.
    return stat(path, &status) == 0 && fchmod(fileno(stream), status.st_mode & 07777) == 0;
}

bool same_file(const char* a, const char* b) {
    struct stat sa, sb;
    // Inode numbers are unique only within one device, so both must match. If either path cannot
    // be read the answer is false, even for two equal texts.
    return stat(a, &sa) == 0 && stat(b, &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

}  // namespace vorlix
#endif
