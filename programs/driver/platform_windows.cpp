// SPDX-License-Identifier: LGPL-3.0-or-later
// Windows forms of the platform services.
#ifdef _WIN32
#include <io.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "driver/platform.h"
#include "driver/windows_api.h"

namespace vorlix {

namespace {

// The errno value of the failures a move meets; EIO for any other.
int errno_of_system_error(uint32_t error) {
    // Several system codes share one errno value: a file held open by another process
    // (ERROR_SHARING_VIOLATION) reads as EACCES, just like a refused access.
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
            return ENOENT;
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
            return EACCES;
        case ERROR_NOT_SAME_DEVICE:
            return EXDEV;
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS:
            return EEXIST;
        case ERROR_DISK_FULL:
            return ENOSPC;
        default:
            return EIO;
    }
}

}  // namespace

// rename() refuses an existing target here, so the move asks for replacement.
bool replace_file(const char* from, const char* to) {
    if (MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING)) return true;
    // MoveFileExA leaves its reason in GetLastError and not in errno, where callers look for it.
    // Copying is not among the flags, so a move to another volume fails and arrives as EXDEV.
    errno = errno_of_system_error(GetLastError());
    return false;
}

int64_t stream_position(FILE* stream) { return _ftelli64(stream); }

int64_t stream_length(FILE* stream) { return _filelengthi64(_fileno(stream)); }

namespace {

// Sets only what the C library reports here. The other fields keep what the caller's FileState
// held, which is 0 for a fresh one, so two fresh states compare equal in them. Times are whole
// seconds.
void take_state(const struct _stat64& status, FileState& state) {
    state.directory = (status.st_mode & _S_IFMT) == _S_IFDIR;
    state.size = int64_t(status.st_size);
    state.modified_seconds = int64_t(status.st_mtime);
}

}  // namespace

bool stream_state(FILE* stream, FileState& state) {
    struct _stat64 status;
    if (_fstat64(_fileno(stream), &status) != 0) return false;
    take_state(status, state);
    return true;
}

bool path_state(const char* path, FileState& state) {
    struct _stat64 status;
    if (_stat64(path, &status) != 0) return false;
    take_state(status, state);
    return true;
}

bool resolve_path(const char* path, String& resolved) {
    // With a null buffer _fullpath allocates the result, which is freed below. It works on the
    // text of the path and the current directory, so a path that does not exist resolves as well.
    char* full = _fullpath(nullptr, path, 0);
    if (!full) return false;
    resolved.append(full);
    free(full);
    return true;
}

// Success without any work, so that a caller need not tell the builds apart.
bool copy_permissions(const char*, FILE*) { return true; }

// Neither path is looked up: equal texts give true even when no such file exists, where the POSIX
// form gives false.
bool same_file(const char* a, const char* b) { return strcmp(a, b) == 0; }

}  // namespace vorlix
#endif
