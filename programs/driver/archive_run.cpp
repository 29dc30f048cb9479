// SPDX-License-Identifier: LGPL-3.0-or-later
// The run flow: options, mode and archive name, the file list, the coder
// over all files in header order, and the closing report.
#include "driver/archive_run.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <new>

#include "base/failure.h"
#include "driver/printable_name.h"
#include "base/tracked_array.h"
#include "archive/archive_end.h"
#include "driver/archive_header.h"
#include "driver/archive_listing.h"
#include "driver/checksum_compression.h"
#include "driver/command_line.h"
#include "driver/compress_file.h"
#include "driver/compression_level.h"
#include "driver/console_events.h"
#include "driver/console.h"
#include "driver/duplicate_names.h"
#include "driver/entry_selection.h"
#include "driver/extraction_run.h"
#include "driver/input_gathering.h"
#include "driver/interrupt_cleanup.h"
#include "driver/kernel_mask.h"
#include "driver/platform.h"
#include "driver/run_options.h"
#include "driver/run_progress.h"
#include "driver/start_time.h"
#include "driver/progress.h"
#include "transform/coding_session.h"

namespace vorlix {

namespace {

// What a run leaves behind for the exit status.
struct RunOutcome {
    int32_t exit_status = 0;
};

// The archive a compress run writes: a new file beside the final name, moved
// into place only when the whole run has succeeded, and removed otherwise, so
// that an earlier archive of that name is never lost and no half archive
// carries the name.
struct PendingArchive {
    TrackedString name;  // final name + ".tmp" (or ".1.tmp", ...)
    FILE* file = nullptr;
};

// Creates the pending archive exclusively: a file that already has one of
// its names is never opened. Returns false with errno set on failure.
bool create_pending_archive(const TrackedString& archive_name, PendingArchive& pending) {
    for (int32_t attempt = 0; attempt < 100; ++attempt) {
        char suffix[16];
        snprintf(suffix, sizeof suffix, attempt == 0 ? ".tmp" : ".%d.tmp", attempt);
        pending.name.assign(archive_name.c_str());
        pending.name.append(suffix);
        // An interrupt while the pending archive exists removes it.
        hold_interrupts();
        pending.file = fopen(pending.name.c_str(), "wb+x");
        const int error = errno;
        if (pending.file) remove_on_interrupt(pending.name.c_str());
        release_interrupts();
        if (pending.file) return true;
        if (error != EEXIST) {
            errno = error;
            return false;
        }
    }
    return false;
}

void discard_pending_archive(PendingArchive& pending) {
    if (pending.file) fclose(pending.file);
    pending.file = nullptr;
    if (pending.name.length() > 0) remove(pending.name.c_str());
    keep_on_interrupt();
}

[[noreturn]] void fail_with_system_error(const char* name) {
    print_system_error(name);
    fail("");
}

// Gathers the inputs, creates the pending archive and writes its header, and
// fills the names and sizes in header order. Returns the file count.
int32_t prepare_compression(int32_t argc, char** argv, PendingArchive& pending, const TrackedString& archive_name,
                            TrackedString& name_list, TrackedArray<char*>& file_names,
                            TrackedArray<int64_t>& file_sizes, RunOutcome& outcome, ChecksumList* checksums) {
    TrackedString list_text;
    int32_t count = 0;
    int32_t problems = 0;
    for (int32_t i = 0; i < argc; ++i) {
        TrackedString argument(argv[i]);
        const int32_t name_offset = prepare_input_argument(argument);
        const int32_t problems_before = problems;
        const int32_t added = gather_argument(list_text, name_list, argument.c_str(), name_offset, problems);
        count += added;
        // An archive name that names nothing is passed over silently, and an
        // argument whose problem was reported gets no second message.
        if (added == 0 && problems == problems_before && !(i == 0 && argc > 1)) {
            printf("%s: not found, skipping...\n", printable_name(argument.c_str()).c_str());
            ++problems;
        }
    }
    if (count > 0) count = drop_duplicate_names(list_text, name_list, problems);
    if (count > 0) count = drop_reserved_names(list_text, name_list, count, problems);
    if (problems > 0) outcome.exit_status = 1;
    if (count < 1) fail("Nothing to compress\n");
    if (checksums) count = add_checksum_list(list_text, name_list, count, *checksums);

    // An existing archive that could not be written in place is not replaced
    // either (a read-only archive, a directory of that name).
    bool replaces = false;
    if (FILE* existing = fopen(archive_name.c_str(), "rb+")) {
        fclose(existing);
        replaces = true;
    } else if (errno != ENOENT) {
        fail_with_system_error(archive_name.c_str());
    }
    if (!create_pending_archive(archive_name, pending)) fail_with_system_error(archive_name.c_str());
    // The archive that replaces another keeps its permissions: a private
    // archive must not become readable by everyone.
    if (replaces && !copy_permissions(archive_name.c_str(), pending.file)) fail_with_system_error(archive_name.c_str());
    FILE* const archive = pending.file;
    write_archive_header(archive, compression_level, list_text.c_str());
    if (fflush(archive) != 0 || ferror(archive)) fail_with_system_error(archive_name.c_str());
    printf("Creating archive %s with %d file(s)...\n", printable_name(archive_name.c_str()).c_str(), count);

    file_names.resize(count);
    file_sizes.resize(count);
    read_sizes_back(archive, count, file_sizes);
    char* line = name_list.c_str();
    for (int32_t i = 0; i < count; ++i) {
        file_names[i] = line;
        line = strchr(line, '\n');
        *line++ = 0;
    }
    fseek(archive, 0, SEEK_END);
    return count;
}

// A file that changed size since it was measured would be stored with the
// wrong contents (cut short, or padded with 0xFF): the run fails instead. So
// does one whose reading gave other than its size (pseudo-files, as under
// /proc, whose size does not tell their length), one that became a
// directory, and one that `changed` while it was read (written in place,
// replaced).
void check_unchanged(const char* path, int64_t recorded, int64_t delivered, bool changed) {
    FileState state;
    if (path_state(path, state) && state.directory) {
        printf("%s: became a directory while compressing\n", printable_name(path).c_str());
        fail("");
    }
    const int64_t now = measure_file_size(path);
    if (now < 0) fail_with_system_error(path);
    if (now != recorded) {
        printf("%s: size changed from %ld to %ld while compressing\n", printable_name(path).c_str(), long(recorded),
               long(now));
        fail("");
    }
    if (delivered != recorded) {
        if (delivered < recorded)
            printf("%s: reading ended after %ld of its %ld bytes", printable_name(path).c_str(), long(delivered),
                   long(recorded));
        else
            printf("%s: holds more than its %ld bytes", printable_name(path).c_str(), long(recorded));
        printf("; a file whose size is not its length (as under /proc and /sys) cannot be archived\n");
        fail("");
    }
    if (changed) {
        printf("%s: contents changed while compressing\n", printable_name(path).c_str());
        fail("");
    }
}

void compress_all(CodingSession& session, FILE* archive, const TrackedString& archive_name, int32_t count,
                  const TrackedArray<char*>& file_names, const TrackedArray<int64_t>& file_sizes,
                  int64_t total, const ChecksumList* checksums) {
    ByteCoder& coder = session.coder;
    start_progress(total);
    for (int32_t i = 0; i < count; ++i) {
        start_file_progress(file_sizes[i]);
        if (checksums && i == 0) {
            compress_checksum_list(*checksums, session);
            continue;
        }
        bool changed = false;
        const int64_t delivered = compress_file(file_names[i], file_sizes[i], session, &changed);
        // A file changed since it was hashed would fail its own checksum.
        if (checksums && !same_as_hashed(*checksums, i, file_names[i])) changed = true;
        check_unchanged(file_names[i], file_sizes[i], delivered, changed);
    }
    coder.flush();
    if (fflush(archive) != 0 || ferror(archive)) fail_with_system_error(archive_name.c_str());
    printf("%ld -> %ld\n", long(total), ftell(archive));
}

// A failed write into the archive while a file is coded: the file's line
// ends, and the archive is named as the user named it.
void report_archive_failure(void* user) {
    end_progress_field();
    printf("not archived\n");
    print_system_error(static_cast<TrackedString*>(user)->c_str());
}

// Closes the pending archive and gives it its final name.
void finish_pending_archive(PendingArchive& pending, const TrackedString& archive_name) {
    FILE* const archive = pending.file;
    pending.file = nullptr;
    if (fclose(archive) != 0) fail_with_system_error(archive_name.c_str());
    if (!replace_file(pending.name.c_str(), archive_name.c_str())) fail_with_system_error(archive_name.c_str());
    pending.name.assign("");
    keep_on_interrupt();
}

// An archive being read, closed however the run ends (a damaged archive
// ends it by an exception): a run inside a longer process, as under the
// fuzzer, must not keep the stream and its descriptor.
struct ReadArchive {
    FILE* file;
    explicit ReadArchive(FILE* file) : file(file) {}
    ~ReadArchive() { fclose(file); }
    ReadArchive(const ReadArchive&) = delete;
    ReadArchive& operator=(const ReadArchive&) = delete;
};

// Extraction reads the archive only, so it is opened only for reading: open
// for update, an archive could be changed by a write meant for another
// stream, and a pipe held open for writing by the run itself never ends.
FILE* open_archive_for_extraction(const char* archive_name) { return fopen(archive_name, "rb"); }

// Reads the header (its first line starts with `action`) and decodes the
// entries as `mode` says; with names, only the entries stored under them are
// selected, and a name that none has makes the run fail.
void decode_archive(FILE* archive, const char* archive_name, const char* action, ExtractionMode mode,
                    int32_t name_count, char** names, RunOutcome& outcome) {
    TrackedArray<char*> file_names(1);
    TrackedArray<int64_t> file_sizes(1);
    TrackedArray<char> header;  // the header bytes the names point into
    const int32_t count = read_archive_header(archive, archive_name, header, file_names, file_sizes, action);
    TrackedArray<uint8_t> selected;
    if (name_count > 0) {
        if (select_entries(archive_name, name_count, names, count, file_names, selected) > 0)
            outcome.exit_status = 1;
        mode.selected = &selected;
    }
    if (!extract_all(archive, archive_name, mode, count, file_names, file_sizes)) outcome.exit_status = 1;
}

// The closing line of every run that got through.
void print_time_line() {
    const int64_t peak = current_resources().memory.peak_bytes;
    const double seconds = double(std::clock() - start_time) / CLOCKS_PER_SEC;
    printf("Time %1.2f sec, used %lld bytes of memory\n", seconds, static_cast<long long>(peak));
}

void run_archive(int32_t argc, char** argv, bool option_d, bool checksums, RunOutcome& outcome) {
    const bool extract_mode = is_archive_name(argv[0]) || option_d;
    TrackedString archive_name(argv[0]);
    if (!extract_mode) {
        // "dir/" (as completion writes it) names the archive dir.vorlix beside
        // the directory, not a hidden ".vorlix" inside it; "/" stays "/".
        int32_t length = archive_name.length();
        while (length > 1 && archive_name.c_str()[length - 1] == '/') --length;
        archive_name.truncate(length);
        archive_name.append(".vorlix");
    }

    if (extract_mode) {
        FILE* const archive = open_archive_for_extraction(archive_name.c_str());
        if (!archive) fail_with_system_error(archive_name.c_str());
        const ReadArchive closed_at_end(archive);
        TrackedString directory;
        output_directory(argv[0], argc > 1 ? argv[1] : nullptr, directory);
        ExtractionMode mode;
        mode.directory = directory.c_str();
        decode_archive(archive, archive_name.c_str(), "Extracting", mode, 0, nullptr, outcome);
    } else {
        TrackedArray<char*> file_names(1);
        TrackedArray<int64_t> file_sizes(1);
        TrackedString name_list;  // the paths the files are read from
        PendingArchive pending;
        ChecksumList list;
        try {
            const int32_t count = prepare_compression(argc, argv, pending, archive_name, name_list, file_names,
                                                      file_sizes, outcome, checksums ? &list : nullptr);
            int64_t total = 0;
            for (int32_t i = 0; i < count; ++i) total += file_sizes[i];
            CodingSession session(compression_level, CoderMode::Compress, pending.file, total);
            // A full disk stops the run where it shows, not after the last file.
            session.archive_failure = {report_archive_failure, &archive_name};
            compress_all(session, pending.file, archive_name, count, file_names, file_sizes, total,
                         checksums ? &list : nullptr);
            finish_pending_archive(pending, archive_name);
        } catch (...) {
            discard_pending_archive(pending);
            throw;
        }
    }
    print_time_line();
}

// The archive of a test or a run to standard output, read only and exactly
// as named.
FILE* open_named_archive(const char* name) {
    FILE* const archive = fopen(name, "rb");
    if (!archive) fail_with_system_error(name);
    return archive;
}

// The commands given as long options. None of them pauses.
void run_long_option(const LongOptionForm& form, int32_t n, char** operands, RunOutcome& outcome) {
    if (!operands_fit(form, n)) {
        outcome.exit_status = 2;
        fail(long_option_usage(form));
    }
    switch (form.option) {
        case LongOption::Help:
            print_usage();
            break;
        case LongOption::Version:
            print_version();
            break;
        case LongOption::List: {
            FILE* const archive = open_named_archive(operands[0]);
            const ReadArchive closed_at_end(archive);
            list_archive(archive, operands[0]);
            break;
        }
        case LongOption::Test: {
            FILE* const archive = open_named_archive(operands[0]);
            const ReadArchive closed_at_end(archive);
            ExtractionMode mode;
            mode.kind = ExtractionKind::Test;
            decode_archive(archive, operands[0], "Testing", mode, 0, nullptr, outcome);
            print_time_line();
            break;
        }
        case LongOption::Stdout: {
            // From here on every message goes to standard error.
            ExtractionMode mode;
            mode.kind = ExtractionKind::Stdout;
            mode.data = take_standard_output();
            if (!mode.data) fail_with_system_error("standard output");
            FILE* const archive = open_named_archive(operands[0]);
            const ReadArchive closed_at_end(archive);
            decode_archive(archive, operands[0], "Extracting", mode, n - 1, operands + 1, outcome);
            if (fclose(mode.data) != 0) fail_with_system_error("standard output");
            print_time_line();
            break;
        }
    }
}

// The form of a command given as a word (or -h), or null.
const LongOptionForm* command_form(const RunOptions& options) {
    if (options.command == RunCommand::Archive || options.command == RunCommand::Extract) return nullptr;
    return find_long_option(options.command == RunCommand::Help ? "--help" : options.command_word);
}

// A single character from standard input once the run is over, so that a
// window opened for the run stays until ENTER. Only a terminal is asked: a
// pipe or a file belongs to the script that started the run, and a pipe that
// stays open would hold the run forever.
void pause_at_terminal() {
    if (!input_is_terminal()) return;
    printf("\nClose this window or press ENTER to continue...\n");
    fflush(stdout);
    getchar();
}

}  // namespace

int32_t run_vorlix(int32_t argc, char** argv) {
    open_closed_standard_descriptors();
    bool pause_when_done = argc <= 2;
    RunOutcome outcome;
    // Each console line is written as soon as it ends, also into a pipe or a
    // log, so that a long run can be followed there (and the lines keep their
    // order with the error messages of standard error).
    setvbuf(stdout, nullptr, _IOLBF, BUFSIZ);
    current_resources().events = console_events();
#ifdef SIGXFSZ
    // Past a file size limit, writes then fail (and are reported) instead of
    // the signal ending the process with a half-written archive left behind.
    signal(SIGXFSZ, SIG_IGN);
#endif
    try {
        apply_kernel_mask(outcome.exit_status);
        RunOptions options;
        if (const char* error = parse_run_options(argc, argv, options)) {
            outcome.exit_status = 2;
            fail(error);
        }
        if (options.option_count > 0) pause_when_done = false;
        if (const LongOptionForm* long_option = command_form(options)) {
            run_long_option(*long_option, options.name_count, options.names, outcome);
            return outcome.exit_status;
        }
        if (options.level >= 0) compression_level = options.level;
        if (options.name_count == 0) {
            print_usage();
            fail("");
        }
        run_archive(options.name_count, options.names, options.command == RunCommand::Extract, options.checksums,
                    outcome);
    } catch (const RunFailure& failure) {
        if (failure.message[0]) printf("%s\n", failure.message);
        if (outcome.exit_status == 0) outcome.exit_status = 1;
    } catch (const std::bad_alloc&) {
        printf("Out of memory\n");
        outcome.exit_status = 1;
    }
    if (pause_when_done) pause_at_terminal();
    return outcome.exit_status;
}

}  // namespace vorlix
