// SPDX-License-Identifier: LGPL-3.0-or-later
// Input gathering with the POSIX directory interface, and the parts every
// build shares.
#include "driver/input_gathering.h"

#ifndef _WIN32
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "driver/run_end.h"
#include "driver/printable_name.h"
#include "driver/archive_header.h"
#include "driver/command_line.h"
#include "driver/long_paths.h"
#include "driver/platform.h"

namespace vorlix {

int64_t measure_file_size(const char* path) {
    FILE* f = open_for_reading(path);
    if (!f) return -1;
    const long size = fseek(f, 0, SEEK_END) == 0 ? ftell(f) : -1;
    const int error = errno;
    fclose(f);
    errno = error;
    return size;
}

int32_t add_file_entry(String& list_text, String& name_list, const char* path,
                       int32_t name_offset, int32_t& problems) {
    // CR, LF and 0x1A would break the header (and LF the list of paths); no
    // control character is stored, and extraction refuses every name that
    // holds one. The part of the path before the stored name may hold any
    // other.
    // Nor is a name that extraction refuses as unsafe (on POSIX a file may
    // be called "a\\..\\b" or "C:x").
    if (strpbrk(path, "\r\n\x1a") || vorlix_name_check(path + name_offset) != VORLIX_NAME_OK) {
        printf("%s: name cannot be stored, skipping...\n", printable_name(path).c_str());
        ++problems;
        return 0;
    }
    errno = 0;
    const int64_t size = measure_file_size(path);
    if (size < 0) {
        // A file that vanished since it was listed counts as missing.
        if (errno != ENOENT) print_system_error(path);
        ++problems;
        return 0;
    }
    char size_text[24];
    snprintf(size_text, sizeof size_text, "%ld\t", long(size));
    // Lines and headers past the bounds that extraction accepts are never
    // written (no name the system opens comes near them).
    const int64_t line = int64_t(strlen(size_text)) + int64_t(strlen(path + name_offset)) + 2;
    if (line > VORLIX_MAX_HEADER_LINE) {
        printf("%s: name too long to be stored, skipping...\n", printable_name(path).c_str());
        ++problems;
        return 0;
    }
    if (list_text.length() + line > VORLIX_MAX_HEADER_LENGTH - 12) {
        printf("%s: too many files for one archive\n", printable_name(path).c_str());
        end_run("");
    }
    list_text.append(size_text);
    list_text.append(path + name_offset);
    list_text.append("\r\n");
    name_list.append(path);
    name_list.append("\n");
    return 1;
}

int32_t gather_argument(String& list_text, String& name_list, const char* path, int32_t name_offset,
                        int32_t& problems) {
    // An argument of slashes alone ("/") was made empty: the root directory.
    if (path[0] == 0) {
        printf("/: names the root directory, which has no name to store, skipping...\n");
        ++problems;
        return 0;
    }
    // An argument ending in ".." would give stored names beginning with
    // "../", which extraction refuses: the directory it means is gathered by
    // its real path instead, so that its own name is stored.
    if (strcmp(path + name_offset, "..") != 0) return gather_inputs(list_text, name_list, path, name_offset, problems);
    String real;
    if (!resolve_path(path, real)) {
        if (errno == ENOENT || errno == ENOTDIR) return 0;
        print_system_error(path);
        ++problems;
        return 0;
    }
    const int32_t offset = prepare_input_argument(real);
    if (real[offset] == 0) {
        printf("%s: names the root directory, which has no name to store, skipping...\n", printable_name(path).c_str());
        ++problems;
        return 0;
    }
    return gather_inputs(list_text, name_list, real.c_str(), offset, problems);
}

#ifndef _WIN32
namespace {

// One directory on the way from the argument down to the one being read.
struct DirectoryOnPath {
    dev_t device;
    ino_t inode;
    const char* path;
    const DirectoryOnPath* parent;
};

const DirectoryOnPath* find_on_path(const DirectoryOnPath* on_path, const struct stat& status) {
    for (; on_path; on_path = on_path->parent)
        if (on_path->device == status.st_dev && on_path->inode == status.st_ino) return on_path;
    return nullptr;
}

const char* kind_of(mode_t mode) {
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISSOCK(mode)) return "a socket";
    return "of an unknown kind";
}

int32_t gather_below(String& list_text, String& name_list, const char* path, int32_t name_offset,
                     int32_t& problems, const DirectoryOnPath* on_path) {
    struct stat status;
    if (!stat_any_length(path, status)) {
        // A missing path (or a dangling link) adds nothing silently; any other
        // failure (a link loop, a name too long, no access) is reported.
        if (errno != ENOENT && errno != ENOTDIR) {
            print_system_error(path);
            ++problems;
        }
        return 0;
    }
    // Whether a file or directory can be read is found by opening it.
    if (S_ISREG(status.st_mode)) return add_file_entry(list_text, name_list, path, name_offset, problems);
    if (!S_ISDIR(status.st_mode)) {
        printf("%s: not a regular file (%s), skipping...\n", printable_name(path).c_str(), kind_of(status.st_mode));
        ++problems;
        return 0;
    }
    // A link back to a directory that is being read already would lead round
    // the loop until the path grew too long: each is read once.
    if (const DirectoryOnPath* again = find_on_path(on_path, status)) {
        printf("%s: link back to %s, skipping...\n", printable_name(path).c_str(),
               printable_name(again->path).c_str());
        return 0;
    }
    const DirectoryOnPath here{status.st_dev, status.st_ino, path, on_path};
    const int fd = open_any_length(path, O_RDONLY | O_DIRECTORY);
    DIR* dir = fd >= 0 ? fdopendir(fd) : nullptr;
    if (!dir) {
        if (fd >= 0) close(fd);
        print_system_error(path);
        ++problems;
        return 0;
    }
    int32_t added = 0;
    for (;;) {
        errno = 0;
        const dirent* entry = readdir(dir);
        if (!entry) break;
        if (strcmp(entry->d_name, ".") == 0 || strcmp(entry->d_name, "..") == 0) continue;
        String child(path);
        child.append("/");
        child.append(entry->d_name);
        added += gather_below(list_text, name_list, child.c_str(), name_offset, problems, &here);
    }
    if (errno != 0) {
        print_system_error(path);
        ++problems;
    }
    closedir(dir);
    return added;
}

}  // namespace

int32_t gather_inputs(String& list_text, String& name_list, const char* path,
                      int32_t name_offset, int32_t& problems) {
    return gather_below(list_text, name_list, path, name_offset, problems, nullptr);
}
#endif

}  // namespace vorlix
