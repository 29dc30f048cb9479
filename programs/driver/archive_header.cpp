// SPDX-License-Identifier: LGPL-3.0-or-later
// The archive header as the program reads it.
#include "driver/archive_header.h"

#include <cerrno>

#include "driver/run_end.h"
#include "driver/coding_options.h"
#include "driver/compression_level.h"
#include "driver/printable_name.h"

namespace vorlix {

namespace {

// Reports what was wrong with the header and ends the run.
[[noreturn]] void report(vorlix_reader* reader, const char* archive_name) {
    const std::string name = printable_name(archive_name);
    // The error is copied into this local before the reader is freed, so the offset and errno read
    // below outlive it; the free has to come first because no path through the switch returns to
    // the caller.
    vorlix_error error;
    const vorlix_result result = vorlix_reader_error(reader, &error);
    vorlix_reader_free(reader);
    switch (result) {
        case VORLIX_ERROR_NOT_ARCHIVE:
            printf("%s: not a %s file\n", name.c_str(), "vorlix");
            break;
        case VORLIX_ERROR_HEADER_CORRUPTED:
            printf("%s: header corrupted at %lld\n", name.c_str(), static_cast<long long>(error.offset));
            break;
        case VORLIX_ERROR_HEADER_TRUNCATED:
            printf("%s: archive truncated in its header\n", name.c_str());
            break;
        case VORLIX_ERROR_IO:
            // Set again from the saved value, since calls made after the failed read may have
            // changed errno.
            errno = error.system_errno;
            print_system_error(archive_name);
            break;
        case VORLIX_ERROR_OUT_OF_MEMORY:
            // Needs no break: end_run leaves by throwing RunEnd, which run_vorlix catches.
            end_run("Out of memory");
        default:
            printf("%s: %s\n", name.c_str(), vorlix_result_text(result));
            break;
    }
    // The message is empty because the problem is already printed; run_vorlix then adds no line
    // and turns an exit status of 0 into 1.
    end_run("");
}

}  // namespace

vorlix_reader* open_archive_reader(FILE* archive, const char* archive_name, const char* action,
                                   Array<const char*>& file_names, Array<int64_t>& file_sizes) {
    vorlix_reader* reader = nullptr;
    const vorlix_options options = coding_options();
    const vorlix_result result = vorlix_reader_create_file(&reader, archive, &options);
    // A failed creation can still leave a reader, which holds the error for report(), so result is
    // checked only further down.
    if (!reader) end_run("Out of memory");
    // The first line was read: the level and the count are known even where
    // an entry's line is corrupted.
    const long declared = vorlix_reader_declared_count(reader);
    if (declared >= 0) {
        compression_level = vorlix_reader_level(reader);
        printf("%s %ld file(s) from %s -%d\n", action, declared, printable_name(archive_name).c_str(),
               compression_level);
    }
    if (result != VORLIX_OK) report(reader, archive_name);
    const int32_t count = int32_t(vorlix_reader_count(reader));
    // list_archive and decode_archive pass one-element arrays and take the entry count from
    // file_names.size(), so both must end exactly count long.
    file_names.resize(count);
    file_sizes.resize(count);
    for (int32_t i = 0; i < count; ++i) {
        const vorlix_entry* entry = vorlix_reader_entry(reader, size_t(i));
        file_names[i] = entry->name;
        // Sizes stay below 2^63, so the cast never turns one negative.
        file_sizes[i] = int64_t(entry->size);
    }
    return reader;
}

}  // namespace vorlix
