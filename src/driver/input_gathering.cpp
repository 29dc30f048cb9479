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

}  // namespace

int32_t add_file_entry(TrackedString& list_text, TrackedString& name_list, const char* path,
                       int32_t name_offset, int32_t& problems) {
    if (breaks_header(path)) {
        printf("%s: name cannot be stored, skipping...\n", path);
        ++problems;
        return 0;
    }
    FILE* f = fopen(path, "rb");
    if (!f) {
        ++problems;
        return 0;
    }
    fseek(f, 0, SEEK_END);
    const long size = ftell(f);
    if (size < 0) {
        fclose(f);
        ++problems;
        return 0;
    }
    char size_text[24];
    snprintf(size_text, sizeof size_text, "%ld\t", size);
    list_text.append(size_text);
    list_text.append(path + name_offset);
    list_text.append("\r\n");
    name_list.append(path);
    name_list.append("\n");
    fclose(f);
    return 1;
}

int32_t gather_inputs(TrackedString& list_text, TrackedString& name_list, const char* path,
                      int32_t name_offset, int32_t& problems) {
    struct stat status;
    if (stat(path, &status) != 0) return 0;
    // Bit tests on the owner's permissions, not access checks: a file the
    // owner may read but this user may not fails in add_file_entry.
    const unsigned mode = status.st_mode;
    if ((mode & regular_bit) && (mode & owner_read))
        return add_file_entry(list_text, name_list, path, name_offset, problems);
    if ((mode & directory_bit) && (mode & owner_read) && (mode & owner_execute)) {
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
            added += gather_inputs(list_text, name_list, child.c_str(), name_offset, problems);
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
