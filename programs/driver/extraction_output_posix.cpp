// SPDX-License-Identifier: LGPL-3.0-or-later
// Output files of the POSIX build, reached from the output directory one
// component at a time (openat, mkdirat) without following symbolic links.
#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "driver/printable_name.h"
#include "driver/dynamic_array.h"
#include "driver/extraction.h"
#include "driver/extraction_output.h"
#include "driver/interrupt_cleanup.h"

namespace vorlix {

namespace {

void announce_directory(const String& path, int32_t end) {
    String made(path.c_str());
    made[end] = 0;
    printf("Created directory %s\n", printable_name(made.c_str()).c_str());
}

void report_error(const char* path, int error) {
    errno = error;
    print_system_error(path);
}

bool is_link_at(int directory, const char* name) {
    struct stat status;
    return fstatat(directory, name, &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(status.st_mode);
}

// The output directory itself, following links (the user chose it); with
// `create`, its missing components are made as make_directory makes them.
int open_output_directory(String& path, int32_t name_start, bool create) {
    const char saved = path[name_start];
    path[name_start] = 0;
    const char* const directory = name_start == 0 ? "." : path.c_str();
    int fd = open(directory, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT && create) {
        for (int32_t i = 0; i < name_start; ++i) {
            if (path[i] != '/') continue;
            path[i] = 0;
            const bool made = make_directory(path.c_str());
            path[i] = '/';
            if (made) announce_directory(path, i);
        }
        fd = open(directory, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    }
    const int error = errno;
    path[name_start] = saved;
    errno = error;
    return fd;
}

enum class Walk { Reached, Link, Failed };

// Opens the directory that holds the stored file, from the open output
// directory `root` down, never following a link; with `create`, missing
// directories are made and announced. `path` is a copy the walk cuts at its
// separators. On success `fd` is the open directory (a descriptor of its own,
// also where it is the output directory) and `name` the index of the file's
// name.
Walk walk_to_parent(int root, String& path, int32_t name_start, bool create, int& fd, int32_t& name,
                    int32_t& link_end, int& error) {
    fd = fcntl(root, F_DUPFD_CLOEXEC, 0);
    if (fd < 0) {
        error = errno;
        return Walk::Failed;
    }
    int32_t start = name_start;
    for (;;) {
        int32_t end = start;
        while (path[end] != 0 && path[end] != '/') ++end;
        if (path[end] == 0) break;
        if (end == start) {  // "a//b"
            start = end + 1;
            continue;
        }
        path[end] = 0;
        const char* const component = path.c_str() + start;
        int next = openat(fd, component, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0 && errno == ENOENT && create) {
            if (mkdirat(fd, component, 0777) == 0) {
                path[end] = '/';
                announce_directory(path, end);
                path[end] = 0;
            } else if (errno != EEXIST) {
                error = errno;
                path[end] = '/';
                close(fd);
                return Walk::Failed;
            }
            next = openat(fd, component, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        }
        if (next < 0) {
            error = errno;
            const bool link = is_link_at(fd, component);
            path[end] = '/';
            close(fd);
            if (!link) return Walk::Failed;
            link_end = end;
            return Walk::Link;
        }
        path[end] = '/';
        close(fd);
        fd = next;
        start = end + 1;
    }
    name = start;
    return Walk::Reached;
}

}  // namespace

LastDirectory::~LastDirectory() {
    if (fd >= 0) close(fd);
    if (root >= 0) close(root);
}

namespace {

// Where the stored file's name begins: past the last separator of the stored
// name, or at its start.
int32_t leaf_start(const char* path, int32_t name_start) {
    int32_t leaf = name_start;
    for (int32_t i = name_start; path[i]; ++i)
        if (path[i] == '/') leaf = i + 1;
    return leaf;
}

// The open directory that holds the file at `path`: the last one when the
// path leads to it again, else walked to (and kept) as walk_to_parent walks.
Walk reach_parent(LastDirectory& last, const char* path, int32_t name_start, int32_t& link_end, int& error) {
    const int32_t leaf = leaf_start(path, name_start);
    if (last.fd >= 0 && last.path.length() == leaf && memcmp(last.path.c_str(), path, size_t(leaf)) == 0)
        return Walk::Reached;
    if (last.fd >= 0) close(last.fd);
    last.fd = -1;
    String walked(path);
    if (last.root < 0) {
        last.root = open_output_directory(walked, name_start, true);
        if (last.root < 0) {
            error = errno;
            return Walk::Failed;
        }
    }
    int fd = -1;
    int32_t name = 0;
    const Walk walk = walk_to_parent(last.root, walked, name_start, true, fd, name, link_end, error);
    if (walk != Walk::Reached) return walk;
    walked[leaf] = 0;
    last.path.assign(walked.c_str());
    last.fd = fd;
    return Walk::Reached;
}

}  // namespace

OutputFile open_output_file(LastDirectory& last, const char* path, int32_t name_start) {
    OutputFile output;
    int error = 0;
    const Walk walk = reach_parent(last, path, name_start, output.link_end, error);
    if (walk == Walk::Link) {
        output.state = OutputState::Link;
        return output;
    }
    if (walk == Walk::Failed) {
        report_error(path, error);
        return output;
    }
    const int fd = last.fd;
    const int32_t name = leaf_start(path, name_start);
    const char* const leaf = path + name;
    struct stat status;
    if (leaf[0] == 0) {
        output.state = OutputState::NotRegular;  // a name ending in '/' names a directory
    } else if (fstatat(fd, leaf, &status, AT_SYMLINK_NOFOLLOW) == 0) {
        if (S_ISLNK(status.st_mode)) {
            output.state = OutputState::Link;
            output.link_end = int32_t(strlen(path));
        } else if (!S_ISREG(status.st_mode)) {
            output.state = OutputState::NotRegular;
        } else {
            // Non-blocking, so that a FIFO put there since cannot stop the run.
            const int file = openat(fd, leaf, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
            if (file >= 0 && (output.file = fdopen(file, "rb"))) {
                output.state = OutputState::Existing;
            } else {
                if (file >= 0) close(file);
                report_error(path, errno);
            }
        }
    } else if (errno != ENOENT) {
        report_error(path, errno);
    } else {
        // O_EXCL: a name that appeared since (a file or a link) is never
        // opened. An interrupt removes the new file from the moment it exists.
        hold_interrupts();
        const int file = openat(fd, leaf, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (file >= 0) remove_on_interrupt_at(fd, leaf);
        release_interrupts();
        if (file >= 0 && fstat(file, &status) == 0 && (output.file = fdopen(file, "wb"))) {
            output.state = OutputState::Created;
            output.identity = {uint64_t(status.st_dev), uint64_t(status.st_ino)};
            output.directory = fd;
            output.name = leaf;
            return output;
        }
        const int error = errno;
        if (file >= 0) {
            close(file);
            unlinkat(fd, leaf, 0);
            keep_on_interrupt();
        }
        report_error(path, error);
    }
    return output;
}

void note_written(OutputFile& output) {
    struct stat status;
    if (fstat(fileno(output.file), &status) != 0) return;
    output.identity.changed_seconds = int64_t(status.st_ctim.tv_sec);
    output.identity.changed_nanoseconds = int64_t(status.st_ctim.tv_nsec);
}

void remove_created_output(const OutputFile& output, const char*) { unlinkat(output.directory, output.name, 0); }

Removal remove_extracted_file(LastDirectory& last, const char* path, int32_t name_start,
                              const FileIdentity& created) {
    if (last.root < 0) return Removal::Moved;
    String walked(path);
    int fd = -1;
    int32_t name = 0, link_end = 0;
    int error = 0;
    const Walk walk = walk_to_parent(last.root, walked, name_start, false, fd, name, link_end, error);
    if (walk == Walk::Link || (walk == Walk::Failed && (error == ENOENT || error == ENOTDIR))) return Removal::Moved;
    if (walk == Walk::Failed) return Removal::NotRemoved;
    struct stat status;
    Removal removal = Removal::Moved;
    if (fstatat(fd, path + name, &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(status.st_mode) &&
        uint64_t(status.st_dev) == created.device && uint64_t(status.st_ino) == created.inode &&
        int64_t(status.st_ctim.tv_sec) == created.changed_seconds &&
        int64_t(status.st_ctim.tv_nsec) == created.changed_nanoseconds)
        removal = unlinkat(fd, path + name, 0) == 0 ? Removal::Removed : Removal::NotRemoved;
    close(fd);
    return removal;
}

}  // namespace vorlix
#endif
