// SPDX-License-Identifier: LGPL-3.0-or-later
// The output directory's check: the nearest existing directory on its path
// must be a directory the run can write in.
#include "driver/output_directory_check.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include "driver/run_end.h"
#include "driver/printable_name.h"

namespace vorlix {

namespace {

bool is_separator(char c) {
#ifdef _WIN32
    return c == '/' || c == '\\';
#else
    return c == '/';
#endif
}

// 0 when the directory `path` can get new entries, else the reason.
int writable_directory(const std::string& path) {
    struct stat status;
    if (stat(path.c_str(), &status) != 0) return errno;
    if (!S_ISDIR(status.st_mode)) return ENOTDIR;
#ifdef _WIN32
    return _access(path.c_str(), 2) == 0 ? 0 : errno;
#else
    return access(path.c_str(), W_OK | X_OK) == 0 ? 0 : errno;
#endif
}

}  // namespace

void check_output_directory(const char* directory) {
    std::string path(directory);
    while (path.size() > 1 && is_separator(path.back())) path.pop_back();
    if (path.empty()) return;
    struct stat status;
    if (stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) return;
    int error = errno;
    if (error == 0 || error == EEXIST) error = ENOTDIR;  // there, but not a directory
    if (error == ENOENT) {
        // The nearest ancestor that exists decides.
        std::string ancestor = path;
        for (;;) {
            while (!ancestor.empty() && !is_separator(ancestor.back())) ancestor.pop_back();
            while (ancestor.size() > 1 && is_separator(ancestor.back())) ancestor.pop_back();
            const std::string at = ancestor.empty() ? "." : ancestor;
            error = writable_directory(at);
            if (error != ENOENT || ancestor.empty() || ancestor == "/") break;
        }
        if (error == 0) return;
    }
    fflush(stdout);
    fprintf(stderr, "%s: cannot create the output directory: %s\n", printable_name(path.c_str()).c_str(),
            strerror(error));
    end_run("");
}

}  // namespace vorlix
