// SPDX-License-Identifier: LGPL-3.0-or-later
// One input file through the coding, with its console line.
#include "driver/compress_file.h"

#include <cstdio>
#include <string>

#include "base/failure.h"
#include "driver/printable_name.h"
#include "driver/console_events.h"
#include "driver/long_paths.h"
#include "driver/platform.h"
#include "driver/progress.h"
#include "transform/file_compression.h"

namespace vorlix {

namespace {

FILE* open_temporary(void*) { return tmpfile(); }

// `user` is null or points to the path of the file being coded. Standard
// output is not flushed first: its line is not complete.
void report_temporary_failure(void* user) {
    const char* const* coded = static_cast<const char* const*>(user);
    const std::string prefix = coded ? printable_name(*coded) + ": tmpfile" : std::string("tmpfile");
    perror(prefix.c_str());
}

bool same_state(const FileState& a, const FileState& b) {
    return a.device == b.device && a.inode == b.inode && a.directory == b.directory && a.size == b.size &&
           a.modified_seconds == b.modified_seconds && a.modified_nanoseconds == b.modified_nanoseconds &&
           a.changed_seconds == b.changed_seconds && a.changed_nanoseconds == b.changed_nanoseconds;
}

}  // namespace

SpillStreams temporary_files() { return {open_temporary, report_temporary_failure, nullptr}; }

int64_t compress_file(const char* path, int64_t size, CodingSession& session, bool* changed) {
    // The program's way of coding a file: events on the console, blocks
    // checked through temporary files.
    current_resources().events = console_events();
    if (!session.spill.open) session.spill = temporary_files();
    FILE* input = open_for_reading(path);
    if (!input) {
        print_system_error(path);
        fail("");
    }
    FileState before;
    if (!stream_state(input, before)) {
        print_system_error(path);
        fclose(input);
        fail("");
    }
    if (before.directory) {
        printf("%s: became a directory while compressing\n", printable_name(path).c_str());
        fclose(input);
        fail("");
    }
    const int64_t archive_start = session.coder.bytes_written();
    printf("%s %ld -> ", printable_name(path).c_str(), long(size));
    // A failing temporary stream is reported with the file being coded.
    const bool ours = session.spill.open == open_temporary;
    const char* coded = path;
    if (ours) session.spill.user = &coded;
    const int64_t delivered = compress_entry(input, size, session);
    if (ours) session.spill.user = nullptr;
    // The stream's file as it is now, and the file its path leads to.
    FileState after, at_path;
    const bool same = stream_state(input, after) && same_state(before, after) && path_state(path, at_path) &&
                      at_path.device == before.device && at_path.inode == before.inode;
    if (changed) *changed = !same;
    fclose(input);
    end_progress_field();
    if (delivered != size || !same)
        printf("not archived\n");
    else
        print_closing_word(std::to_string(session.coder.bytes_written() - archive_start).c_str());
    return delivered;
}

}  // namespace vorlix
