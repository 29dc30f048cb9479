// SPDX-License-Identifier: LGPL-3.0-or-later
#include "driver/set_run.h"

#include <cstdio>

#include "driver/run_end.h"
#include "driver/command_line.h"
#include "driver/console.h"
#include "driver/printable_name.h"
#include "driver/set_compression.h"
#include "driver/set_extraction.h"
#include "driver/set_name_list.h"

namespace vorlix {

// Decides whether a run concerns a set of parts and, if so, fills a request from the options and
// hands it to read_set or compress_set. The checks that decline a run come before a request is
// built, so the caller can go on with it as a single archive. When compressing, input_names
// supplies the inputs: the command line's names first, then those of the list file, where a failed
// read ends the run.
std::vector<std::string> input_names(const RunOptions& options) {
    std::vector<std::string> names;
    for (int32_t i = 0; i < options.name_count; ++i) names.push_back(options.names[i]);
    if (options.files_from && !read_name_list(options.files_from, options.null_names, names)) {
        print_system_error(options.files_from);
        end_run("");
    }
    return names;
}

bool run_set_command(const RunOptions& options, int32_t level, int32_t& status) {
    const bool jobs_given = options.jobs >= 0;
    if (!jobs_given && options.part == 0) return false;
    if (options.name_count == 0) return false;
    const char* first = options.names[0];
    // The archive command also reads when its first name is an archive's; it then takes the
    // default case below, as an extraction.
    const bool reads = options.command == RunCommand::Extract || options.command == RunCommand::List ||
                       options.command == RunCommand::Test || options.command == RunCommand::Stdout ||
                       (options.command == RunCommand::Archive && is_archive_name(first));
    if (reads) {
        if (!jobs_given) return false;
        SetReadRequest request;
        request.part_name = first;
        request.jobs = options.jobs;
        switch (options.command) {
            case RunCommand::List:
                request.action = SetAction::List;
                break;
            case RunCommand::Test:
                request.action = SetAction::Test;
                break;
            case RunCommand::Stdout:
                request.action = SetAction::Stdout;
                for (int32_t i = 1; i < options.name_count; ++i) request.names.push_back(options.names[i]);
                break;
            default:
                request.action = SetAction::Extract;
                if (options.name_count > 1) request.directory = options.names[1];
                break;
        }
        return read_set(request, status);
    }
    if (options.command != RunCommand::Archive) return false;
    // -j 1 alone makes the single archive of today.
    if (options.part == 0 && options.jobs == 1) return false;
    SetRequest request;
    request.archive_name = first;
    // Trailing slashes go, so that "dir/" gives "dir.vorlix" and not "dir/.vorlix". A name of "/"
    // alone is kept, since the length stops at 1.
    int32_t length = int32_t(request.archive_name.size());
    while (length > 1 && request.archive_name[size_t(length) - 1] == '/') --length;
    request.archive_name.resize(size_t(length));
    request.archive_name += ".vorlix";
    // The archive's name is an input too, as in a single run.
    request.inputs = input_names(options);
    request.level = level;
    // With --part the set is planned for that option's own count and the job count is ignored: 2/4
    // plans for four and asks for part 2.
    request.jobs = options.part > 0 ? options.part_count : options.jobs;
    request.only_part = options.part;
    status = compress_set(request);
    return true;
}

}  // namespace vorlix
