// SPDX-License-Identifier: LGPL-3.0-or-later
// One input file through the writer, with its console line.
#include "driver/compress_file.h"

#include <cstdio>
#include <cstring>

#include "driver/run_end.h"
#include "driver/coding_options.h"
#include "driver/platform.h"
#include "driver/printable_name.h"
#include "driver/progress.h"

namespace vorlix {

namespace {

bool same_state(const FileState& a, const FileState& b) {
    return a.device == b.device && a.inode == b.inode && a.directory == b.directory && a.size == b.size &&
           a.modified_seconds == b.modified_seconds && a.modified_nanoseconds == b.modified_nanoseconds &&
           a.changed_seconds == b.changed_seconds && a.changed_nanoseconds == b.changed_nanoseconds;
}

}  // namespace

FileCoding compress_file(const char* path, int64_t size, vorlix_writer* writer) {
    FILE* input = fopen(path, "rb");
    if (!input) {
        print_system_error(path);
        end_run("");
    }
    FileState before;
    if (!stream_state(input, before)) {
        print_system_error(path);
        fclose(input);
        end_run("");
    }
    if (before.directory) {
        printf("%s: became a directory while compressing\n", printable_name(path).c_str());
        fclose(input);
        end_run("");
    }
    const uint64_t archive_start = vorlix_writer_archive_size(writer);
    printf("%s %ld -> ", printable_name(path).c_str(), long(size));
    FileCoding coding;
    coding.result = vorlix_writer_add_file(writer, input);
    coding.delivered = int64_t(vorlix_writer_entry_input(writer));
    // The stream's file as it is now, and the file its path leads to.
    FileState after, at_path;
    const bool same = stream_state(input, after) && same_state(before, after) && path_state(path, at_path) &&
                      at_path.device == before.device && at_path.inode == before.inode;
    coding.changed = !same;
    fclose(input);
    // A failure of the writer itself ends the run, its line left open.
    if (coding.result != VORLIX_OK && coding.result != VORLIX_ERROR_INPUT_SIZE) {
        vorlix_error error;
        vorlix_writer_error(writer, &error);
        if (coding.result == VORLIX_ERROR_TEMPORARY) {
            fprintf(stderr, "%s: tmpfile: %s\n", printable_name(path).c_str(), strerror(error.system_errno));
            end_run("");
        }
        // The archive's write failed: its line ends before the message.
        if (coding.result == VORLIX_ERROR_IO) {
            end_progress_field();
            printf("not archived\n");
        }
        return coding;
    }
    end_progress_field();
    if (coding.result != VORLIX_OK || !same)
        printf("not archived\n");
    else
        printf("%-12ld\n", long(vorlix_writer_archive_size(writer) - archive_start));
    return coding;
}

}  // namespace vorlix
