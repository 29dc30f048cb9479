// SPDX-License-Identifier: LGPL-3.0-or-later
// Input gathering of the Windows builds: find-file directory search, or files only in the minimal build.
#ifdef _WIN32
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "driver/printable_name.h"
#include "driver/input_gathering.h"
#include "driver/windows_api.h"

namespace vorlix {

namespace {

// add_file_entry, except that a path that does not exist adds nothing and is
// no problem of its own: the command line reports arguments that name nothing.
int32_t add_existing_file(String& list_text, String& name_list, const char* path,
                          int32_t name_offset, int32_t& problems) {
    int32_t file_problems = 0;
    errno = 0;
    const int32_t added = add_file_entry(list_text, name_list, path, name_offset, file_problems);
    if (added == 0 && errno == ENOENT) file_problems = 0;
    problems += file_problems;
    return added;
}

}  // namespace

#ifdef VORLIX_WINDOWS_MINIMAL
// This build takes no directories: one adds nothing, with no message of its
// own (the command line reports it as not found).
int32_t gather_inputs(String& list_text, String& name_list, const char* path,
                      int32_t name_offset, int32_t& problems) {
    struct stat status;
    if (stat(path, &status) == 0 && S_ISDIR(status.st_mode)) return 0;
    return add_existing_file(list_text, name_list, path, name_offset, problems);
}
#else
// Depth-first, in the order the system lists the names.
int32_t gather_inputs(String& list_text, String& name_list, const char* path,
                      int32_t name_offset, int32_t& problems) {
    const uint32_t attributes = GetFileAttributesA(path);
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY))
        return add_existing_file(list_text, name_list, path, name_offset, problems);
    String pattern(path);
    pattern.append("/*");
    FindFileData found;
    void* const search = FindFirstFileA(pattern.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        printf("%s: the directory cannot be read, skipping...\n", printable_name(path).c_str());
        ++problems;
        return 0;
    }
    int32_t added = 0;
    do {
        if (strcmp(found.name, ".") == 0 || strcmp(found.name, "..") == 0) continue;
        String child(path);
        child.append("/");
        child.append(found.name);
        added += gather_inputs(list_text, name_list, child.c_str(), name_offset, problems);
    } while (FindNextFileA(search, &found));
    FindClose(search);
    return added;
}
#endif

}  // namespace vorlix
#endif
