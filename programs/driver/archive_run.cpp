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
#include <string>

#include "driver/run_end.h"
#include "driver/printable_name.h"
#include "driver/dynamic_array.h"
#include "driver/archive_header.h"
#include "driver/archive_listing.h"
#include "driver/checksum_compression.h"
#include "driver/command_line.h"
#include "driver/compress_file.h"
#include "driver/compression_level.h"
#include "driver/coding_options.h"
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
#include "driver/set_extraction.h"
#include "driver/set_run.h"
#include "driver/standard_input_entry.h"
#include "driver/start_time.h"
#include "driver/progress.h"
#include "driver/output_directory_check.h"
#include "driver/quiet_console.h"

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
    String name;  // final name + ".tmp" (or ".1.tmp", ...)
    FILE* file = nullptr;
};

// Creates the pending archive exclusively: a file that already has one of
// its names is never opened. Returns false with errno set on failure.
bool create_pending_archive(const String& archive_name, PendingArchive& pending) {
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
    end_run("");
}

// What a compress run makes besides the files its names give.
struct CompressRequest {
    bool to_stdout = false;        // the archive goes to standard output (pending.file), no name of its own
    bool first_names_archive = false;  // argv[0] also names the archive: passed over silently if missing
    StandardInputEntry* standard_input = nullptr;  // --stdin: that entry after the files
    const char* stdin_name = nullptr;
    bool replaces = false;  // set by prepare_compression: an archive of that name exists
    ChecksumList* checksums = nullptr;  // --checksums: the list, made and stored first
};

// Gathers the inputs and creates the pending archive (unless the archive
// goes to standard output), and fills the entries (stored names into
// list_text) and the paths and sizes in header order. Returns the file count.
int32_t prepare_compression(int32_t argc, char** argv, PendingArchive& pending, const String& archive_name,
                            String& list_text, String& name_list, Array<vorlix_entry>& entries,
                            Array<char*>& file_names, Array<int64_t>& file_sizes, RunOutcome& outcome,
                            CompressRequest& request) {
    int32_t count = 0;
    int32_t problems = 0;
    for (int32_t i = 0; i < argc; ++i) {
        String argument(argv[i]);
        const int32_t name_offset = prepare_input_argument(argument);
        const int32_t problems_before = problems;
        const int32_t added = gather_argument(list_text, name_list, argument.c_str(), name_offset, problems);
        count += added;
        // An archive name that names nothing is passed over silently, and an
        // argument whose problem was reported gets no second message.
        if (added == 0 && problems == problems_before && !(i == 0 && request.first_names_archive)) {
            FileState state;
#if defined(_WIN32) && defined(VORLIX_WINDOWS_MINIMAL)
            const bool directory = false;  // this build takes no directories
            (void)state;
#else
            const bool directory = argument.length() > 0 && path_state(argument.c_str(), state) && state.directory;
#endif
            printf(directory ? "%s: the directory holds no file, skipping...\n" : "%s: not found, skipping...\n",
                   printable_name(argument.c_str()).c_str());
            ++problems;
        }
    }
    if (count > 0) count = drop_duplicate_names(list_text, name_list, problems);
    if (request.standard_input) {
        spool_standard_input(request.stdin_name, list_text, name_list, *request.standard_input);
        ++count;
    }
    if (count > 0) count = drop_reserved_names(list_text, name_list, problems);
    if (problems > 0) outcome.exit_status = 1;
    if (count < 1) end_run("Nothing to compress\n");
    if (request.checksums) count = add_checksum_list(list_text, name_list, count, *request.checksums);

    // The entries in header order, from the list's "size TAB name CR LF"
    // lines; the names read from point into name_list.
    entries.resize(count);
    file_names.resize(count);
    file_sizes.resize(count);
    const char* entry_line = list_text.c_str();
    char* line = name_list.c_str();
    for (int32_t i = 0; i < count; ++i) {
        char* tab = nullptr;
        file_sizes[i] = strtoll(entry_line, &tab, 10);
        char* const end = strchr(tab + 1, '\r');
        *end = 0;
        entries[i] = {tab + 1, uint64_t(file_sizes[i])};
        entry_line = end + 2;
        file_names[i] = line;
        line = strchr(line, '\n');
        *line++ = 0;
    }
    if (request.to_stdout) return count;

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
    request.replaces = replaces;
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
        end_run("");
    }
    const int64_t now = measure_file_size(path);
    if (now < 0) fail_with_system_error(path);
    if (now != recorded) {
        printf("%s: size changed from %ld to %ld while compressing\n", printable_name(path).c_str(), long(recorded),
               long(now));
        end_run("");
    }
    if (delivered != recorded) {
        if (delivered < recorded)
            printf("%s: reading ended after %ld of its %ld bytes", printable_name(path).c_str(), long(delivered),
                   long(recorded));
        else
            printf("%s: holds more than its %ld bytes", printable_name(path).c_str(), long(recorded));
        printf("; a file whose size is not its length (as under /proc and /sys) cannot be archived\n");
        end_run("");
    }
    if (changed) {
        printf("%s: contents changed while compressing\n", printable_name(path).c_str());
        end_run("");
    }
}

// A failure of the writer (the archive's writes, memory) ends the run.
[[noreturn]] void fail_with_writer_error(vorlix_writer* writer, const String& archive_name) {
    vorlix_error error;
    const vorlix_result result = vorlix_writer_error(writer, &error);
    note_coding_peak(vorlix_writer_memory_peak(writer));
    if (result == VORLIX_ERROR_IO) {
        errno = error.system_errno;
        fail_with_system_error(archive_name.c_str());
    }
    if (result == VORLIX_ERROR_OUT_OF_MEMORY) end_run("Out of memory");
    printf("%s: %s\n", printable_name(archive_name.c_str()).c_str(), vorlix_result_text(result));
    end_run("");
}

// Writes the header of the entries and codes every file after it.
void compress_all(FILE* archive, const String& archive_name, int32_t count,
                  const Array<vorlix_entry>& entries, const Array<char*>& file_names,
                  const Array<int64_t>& file_sizes, const CompressRequest& request) {
    int64_t total = 0;
    for (int32_t i = 0; i < count; ++i) total += file_sizes[i];
    const vorlix_options options = coding_options();
    vorlix_writer* writer = nullptr;
    const vorlix_result created =
        vorlix_writer_create_file(&writer, compression_level, entries.data(), size_t(count), archive, &options);
    const WriterHandle owned{writer};
    if (created != VORLIX_OK) {
        if (!writer) end_run("Out of memory");
        fail_with_writer_error(writer, archive_name);
    }
    if (request.replaces) printf("Replacing the existing %s\n", printable_name(archive_name.c_str()).c_str());
    if (request.to_stdout)
        printf("Creating archive on standard output with %d file(s)...\n", count);
    else
        printf("Creating archive %s with %d file(s)...\n", printable_name(archive_name.c_str()).c_str(), count);
    start_progress(total);
    for (int32_t i = 0; i < count; ++i) {
        start_file_progress(file_sizes[i]);
        if (request.checksums && i == 0) {
            if (compress_checksum_list(*request.checksums, writer) != VORLIX_OK)
                fail_with_writer_error(writer, archive_name);
            continue;
        }
        if (is_standard_input_path(file_names[i])) {
            const vorlix_result result = compress_standard_input(*request.standard_input, writer);
            if (result == VORLIX_ERROR_INPUT_SIZE) end_run("standard input: spool cut short");
            if (result != VORLIX_OK) fail_with_writer_error(writer, archive_name);
            continue;
        }
        FileCoding coding = compress_file(file_names[i], file_sizes[i], writer);
        if (coding.result != VORLIX_OK && coding.result != VORLIX_ERROR_INPUT_SIZE)
            fail_with_writer_error(writer, archive_name);
        // A file changed since it was hashed would fail its own checksum.
        if (request.checksums && !same_as_hashed(*request.checksums, i, file_names[i])) coding.changed = true;
        check_unchanged(file_names[i], file_sizes[i], coding.delivered, coding.changed);
    }
    uint64_t archive_size = 0;
    if (vorlix_writer_finish(writer, &archive_size) != VORLIX_OK) fail_with_writer_error(writer, archive_name);
    note_coding_peak(vorlix_writer_memory_peak(writer));
    printf("%ld -> %ld\n", long(total), long(archive_size));
}

// Closes the pending archive and gives it its final name.
void finish_pending_archive(PendingArchive& pending, const String& archive_name) {
    FILE* const archive = pending.file;
    pending.file = nullptr;
    if (fclose(archive) != 0) fail_with_system_error(archive_name.c_str());
    if (pending.name.length() == 0) return;  // standard output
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
    Array<const char*> file_names(1);
    Array<int64_t> file_sizes(1);
    const ReaderHandle reader{open_archive_reader(archive, archive_name, action, file_names, file_sizes)};
    const int32_t count = file_names.size();
    Array<uint8_t> selected;
    if (name_count > 0) {
        if (select_entries(archive_name, name_count, names, count, file_names, selected) > 0)
            outcome.exit_status = 1;
        mode.selected = &selected;
    }
    if (!extract_all(reader.reader, archive_name, mode, file_names, file_sizes)) outcome.exit_status = 1;
}

// The closing line of every run that got through.
void print_time_line() {
    // The largest of the run's codings (the program's own arrays and
    // buffers are small beside a coding's tables).
    const int64_t peak = int64_t(coding_peak());
    const double seconds = double(std::clock() - start_time) / CLOCKS_PER_SEC;
    printf("Time %1.2f sec, used %lld bytes of memory\n", seconds, static_cast<long long>(peak));
}

// An extract run chosen by the archive's name says what it leaves unused: a
// level (the archive has its own) and names after the output directory.
void note_ignored_arguments(const RunOptions& options, const char* directory) {
    const char* const shown_directory = directory[0] ? directory : "the current directory";
    const std::string archive = printable_name(options.names[0]);
    fflush(stdout);
    if (options.level >= 0 && options.command == RunCommand::Archive)
        fprintf(stderr, "-%d ignored: %s is an archive, so it is extracted into %s\n", options.level,
                archive.c_str(), printable_name(shown_directory).c_str());
    if (options.name_count > 2 && options.command == RunCommand::Archive)
        fprintf(stderr, "%s and the names after it ignored: to extract only some files, use vorlix -d %s %s %s...\n",
                printable_name(options.names[2]).c_str(), archive.c_str(), printable_name(options.names[1]).c_str(),
                printable_name(options.names[2]).c_str());
}

void run_archive(const RunOptions& options, RunOutcome& outcome) {
    const int32_t argc = options.name_count;
    char** const argv = options.names;
    const bool new_archive = options.stdin_name || options.archive_to_stdout;
    const bool extract_mode = options.command == RunCommand::Extract || (!new_archive && is_archive_name(argv[0]));
    // With --stdin alone, the archive is named after the entry's last component.
    const char* const stdin_leaf = options.stdin_name ? strrchr(options.stdin_name, '/') : nullptr;
    String archive_name(argc > 0                ? argv[0]
                               : options.archive_to_stdout ? "standard output"
                               : stdin_leaf            ? stdin_leaf + 1
                                                       : options.stdin_name);
    if (!extract_mode && !options.archive_to_stdout) {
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
        String directory;
        output_directory(argv[0], argc > 1 ? argv[1] : nullptr, directory);
        note_ignored_arguments(options, directory.c_str());
        check_output_directory(directory.c_str());
        ExtractionMode mode;
        mode.directory = directory.c_str();
        // -d ARCHIVE DIR NAMES...: only the entries stored under those names.
        const int32_t selected = options.command == RunCommand::Extract && argc > 2 ? argc - 2 : 0;
        decode_archive(archive, archive_name.c_str(), "Extracting", mode, selected, argv + 2, outcome);
    } else {
        Array<char*> file_names(1);
        Array<int64_t> file_sizes(1);
        Array<vorlix_entry> entries(1);
        String list_text;  // the header's entry lines
        String name_list;  // the paths the files are read from
        PendingArchive pending;
        StandardInputEntry standard_input;
        CompressRequest request;
        request.to_stdout = options.archive_to_stdout;
        request.first_names_archive = !request.to_stdout && (argc > 1 || options.stdin_name);
        request.stdin_name = options.stdin_name;
        if (options.stdin_name) request.standard_input = &standard_input;
        ChecksumList list;
        if (options.checksums) request.checksums = &list;
        // The list is made from the files' paths; standard input is read once.
        if (options.checksums && options.stdin_name) {
            outcome.exit_status = 2;
            end_run("--checksums cannot be combined with --stdin");
        }
        if (request.to_stdout) {
            // An archive is no sight for a terminal; from here on every
            // message goes to standard error.
            if (output_is_terminal()) {
                outcome.exit_status = 2;
                end_run("-c: standard output is a terminal; send the archive to a file or a pipe");
            }
            pending.file = take_standard_output();
            if (!pending.file) fail_with_system_error("standard output");
        }
        try {
            const int32_t count = prepare_compression(argc, argv, pending, archive_name, list_text, name_list,
                                                      entries, file_names, file_sizes, outcome, request);
            compress_all(pending.file, archive_name, count, entries, file_names, file_sizes, request);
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
        end_run(long_option_usage(form));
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

// Starts the quiet console for a run that codes or decodes, or ends with a
// usage error; --list, --help and --version print what was asked. False
// where the build has no quiet console.
bool quiet_run(const RunOptions& options, const char* error) {
    const RunCommand c = options.command;
    if (!error && (c == RunCommand::List || c == RunCommand::Help || c == RunCommand::Version)) return true;
    return start_quiet_console();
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
#ifdef SIGXFSZ
    // Past a file size limit, writes then fail (and are reported) instead of
    // the signal ending the process with a half-written archive left behind.
    signal(SIGXFSZ, SIG_IGN);
#endif
    try {
        apply_kernel_mask(outcome.exit_status);
        RunOptions options;
        const char* const error = parse_run_options(argc, argv, options);
        if (options.quiet && !quiet_run(options, error)) {
            outcome.exit_status = 2;
            end_run("--quiet is not available in this build");
        }
        if (error) {
            outcome.exit_status = 2;
            end_run(error);
        }
        if (options.option_count > 0) pause_when_done = false;
        if (options.level >= 0) compression_level = options.level;
        if (run_set_command(options, compression_level, outcome.exit_status)) return outcome.exit_status;
        if (options.name_count > 0) {
            const std::string note = part_alone_note(options.names[0]);
            if (!note.empty()) fprintf(options.command == RunCommand::Stdout ? stderr : stdout, "%s\n", note.c_str());
        }
        if (const LongOptionForm* long_option = command_form(options)) {
            run_long_option(*long_option, options.name_count, options.names, outcome);
            return outcome.exit_status;
        }
        if (options.name_count == 0 && !options.stdin_name) {
            print_usage();
            end_run("");
        }
        // The names read from --files-from follow those of the command line.
        std::vector<std::string> inputs;
        std::vector<char*> names;
        RunOptions with_inputs = options;
        if (options.files_from) {
            inputs = input_names(options);
            for (std::string& name : inputs) names.push_back(&name[0]);
            with_inputs.name_count = int32_t(names.size());
            with_inputs.names = names.data();
        }
        run_archive(with_inputs, outcome);
    } catch (const RunEnd& failure) {
        if (failure.message[0]) printf("%s\n", failure.message);
        if (outcome.exit_status == 0) outcome.exit_status = 1;
    } catch (const std::bad_alloc&) {
        printf("Out of memory\n");
        outcome.exit_status = 1;
    }
    if (pause_when_done) pause_at_terminal();
    fflush(stdout);
    return outcome.exit_status;
}

}  // namespace vorlix
