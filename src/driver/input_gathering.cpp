// Input gathering with the POSIX directory interface.
#include "driver/input_gathering.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

const unsigned regular_bit = 0x8000;
const unsigned directory_bit = 0x4000;
const unsigned owner_read = 0x100;
const unsigned owner_execute = 0x40;

bool breaks_header(const char* path) { return strpbrk(path, "\r\n\x1a") != nullptr; }

// perror that leaves errno as it was.
void report_system_error(const char* path) {
    const int error = errno;
    fflush(stdout);
    perror(path);
    errno = error;
}

}  // namespace

int64_t measure_file_size(const char* path) {
    FILE* f = fopen(path, "rb");
    if (!f) return -1;
    const long size = fseek(f, 0, SEEK_END) == 0 ? ftell(f) : -1;
    const int error = errno;
    fclose(f);
    errno = error;
    return size;
}

int32_t add_file_entry(TrackedString& list_text, TrackedString& name_list, const char* path,
                       int32_t name_offset, int32_t& problems) {
    if (breaks_header(path)) {
        printf("%s: name cannot be stored, skipping...\n", path);
        ++problems;
        return 0;
    }
    errno = 0;
    const int64_t size = measure_file_size(path);
    if (size < 0) {
        // A file that vanished since it was listed counts as missing.
        if (errno != ENOENT) report_system_error(path);
        ++problems;
        return 0;
    }
    char size_text[24];
    snprintf(size_text, sizeof size_text, "%ld\t", long(size));
    list_text.append(size_text);
    list_text.append(path + name_offset);
    list_text.append("\r\n");
    name_list.append(path);
    name_list.append("\n");
    return 1;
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

int32_t gather_below(TrackedString& list_text, TrackedString& name_list, const char* path, int32_t name_offset,
                     int32_t& problems, const DirectoryOnPath* on_path) {
    struct stat status;
    if (stat(path, &status) != 0) {
        // A missing path (or a dangling link) adds nothing silently; any other
        // failure (a link loop, a name too long, no access) is reported.
        if (errno != ENOENT && errno != ENOTDIR) {
            report_system_error(path);
            ++problems;
        }
        return 0;
    }
    // Bit tests on the owner's permissions, not access checks: a file the
    // owner may read but this user may not fails in add_file_entry.
    const unsigned mode = status.st_mode;
    if ((mode & regular_bit) && (mode & owner_read))
        return add_file_entry(list_text, name_list, path, name_offset, problems);
    if ((mode & directory_bit) && (mode & owner_read) && (mode & owner_execute)) {
        // A link back to a directory that is being read already would lead
        // round the loop until the path grew too long: each is read once.
        if (const DirectoryOnPath* again = find_on_path(on_path, status)) {
            printf("%s: link back to %s, skipping...\n", path, again->path);
            return 0;
        }
        const DirectoryOnPath here{status.st_dev, status.st_ino, path, on_path};
        DIR* dir = opendir(path);
        if (!dir) {
            perror("opendir");
            ++problems;
            return 0;
        }
        int32_t added = 0;
        for (;;) {
            errno = 0;
            const dirent* entry = readdir(dir);
            if (!entry) break;
            if (strcmp(entry->d_name, ".") == 0 || strcmp(entry->d_name, "..") == 0) continue;
            TrackedString child(path);
            child.append("/");
            child.append(entry->d_name);
            added += gather_below(list_text, name_list, child.c_str(), name_offset, problems, &here);
        }
        if (errno != 0) {
            perror("readdir");
            ++problems;
        }
        closedir(dir);
        return added;
    }
    printf("%s is not a readable file or directory\n", path);
    ++problems;
    return 0;
}

}  // namespace

int32_t gather_inputs(TrackedString& list_text, TrackedString& name_list, const char* path,
                      int32_t name_offset, int32_t& problems) {
    return gather_below(list_text, name_list, path, name_offset, problems, nullptr);
}
#endif
