// SPDX-License-Identifier: LGPL-3.0-or-later
// The archive header as the program reads it.
#include "driver/archive_header.h"

#include "base/failure.h"
#include "driver/printable_name.h"
#include "driver/compression_level.h"

namespace vorlix {

namespace {

// Reports what was wrong with the header, if anything, and ends the run.
void report(const HeaderScan& scan, const char* archive_name) {
    const std::string name = printable_name(archive_name);
    switch (scan.status) {
        case HeaderStatus::Ok:
            return;
        case HeaderStatus::NotArchive:
            printf("%s: not a %s file\n", name.c_str(), "vorlix");
            break;
        case HeaderStatus::Corrupted:
            printf("%s: header corrupted at %lld\n", name.c_str(), static_cast<long long>(scan.offset));
            break;
        case HeaderStatus::Truncated:
            printf("%s: archive truncated in its header\n", name.c_str());
            break;
    }
    fail("");
}

}  // namespace

int32_t read_archive_header(FILE* archive, const char* archive_name, TrackedArray<char>& header,
                            TrackedArray<char*>& file_names, TrackedArray<int64_t>& file_sizes,
                            const char* action) {
    const HeaderScan scan = scan_archive_header(archive, header);
    if (scan.status == HeaderStatus::NotArchive) report(scan, archive_name);
    compression_level = scan.level;
    report(scan, archive_name);
    printf("%s %d file(s) from %s -%d\n", action, scan.count, printable_name(archive_name).c_str(), scan.level);
    report(parse_archive_entries(scan, header, file_names, file_sizes), archive_name);
    return scan.count;
}

}  // namespace vorlix
