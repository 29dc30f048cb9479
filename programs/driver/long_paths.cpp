// SPDX-License-Identifier: LGPL-3.0-or-later
// Long paths walked through directory descriptors.
#include "driver/long_paths.h"

#ifdef _WIN32
namespace vorlix {

FILE* open_for_reading(const char* path) { return fopen(path, "rb"); }

}  // namespace vorlix
#else

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <string>

namespace vorlix {

namespace {

// Opens the directories of `path` in pieces shorter than PATH_MAX until the
// rest is short enough to name at once; returns the last directory's
// descriptor (AT_FDCWD when the path needs no piece) and sets `rest`, or -1
// with errno set. A single component of PATH_MAX bytes or more cannot be
// named at all (ENAMETOOLONG).
int open_pieces(const char* path, const char*& rest) {
    int directory = AT_FDCWD;
    size_t length = strlen(path);
    const char* start = path;
    while (length >= size_t(PATH_MAX)) {
        const char* cut = nullptr;
        for (const char* c = start + PATH_MAX - 2; c > start; --c)
            if (*c == '/') {
                cut = c;
                break;
            }
        if (!cut) {
            if (directory != AT_FDCWD) close(directory);
            errno = ENAMETOOLONG;
            return -1;
        }
        const std::string piece(start, size_t(cut - start));
        const int next = openat(directory, piece.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        const int error = errno;
        if (directory != AT_FDCWD) close(directory);
        if (next < 0) {
            errno = error;
            return -1;
        }
        directory = next;
        length -= size_t(cut + 1 - start);
        start = cut + 1;
    }
    rest = start;
    return directory;
}

}  // namespace

int open_any_length(const char* path, int flags) {
    const int fd = open(path, flags | O_CLOEXEC);
    if (fd >= 0 || errno != ENAMETOOLONG) return fd;
    const char* rest = nullptr;
    const int directory = open_pieces(path, rest);
    if (directory == -1) return -1;
    const int opened = openat(directory, rest, flags | O_CLOEXEC);
    const int error = errno;
    if (directory != AT_FDCWD) close(directory);
    errno = error;
    return opened;
}

FILE* open_for_reading(const char* path) {
    const int fd = open_any_length(path, O_RDONLY);
    if (fd < 0) return nullptr;
    FILE* const stream = fdopen(fd, "rb");
    if (!stream) close(fd);
    return stream;
}

bool stat_any_length(const char* path, struct stat& status) {
    if (stat(path, &status) == 0) return true;
    if (errno != ENAMETOOLONG) return false;
    const char* rest = nullptr;
    const int directory = open_pieces(path, rest);
    if (directory == -1) return false;
    const bool found = fstatat(directory, rest, &status, 0) == 0;
    const int error = errno;
    if (directory != AT_FDCWD) close(directory);
    errno = error;
    return found;
}

}  // namespace vorlix
#endif
