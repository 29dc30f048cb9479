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
#include "base/tracked_array.h"
#include "driver/archive_end.h"
#include "driver/archive_header.h"
#include "driver/command_line.h"
#include "driver/compression_level.h"
#include "driver/extraction.h"
#include "driver/input_gathering.h"
#include "driver/platform.h"
#include "driver/start_time.h"
#include "transform/coding_session.h"

namespace {

const char invalid_option[] = "Valid options are -0 through -9 or -d\n";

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

void set_text(TrackedString& s, const char* text) {
    s.resize(1);
    s[0] = 0;
    s.append(text);
}

// An interrupt (Ctrl-C, a termination request, a closed terminal) while the
// pending archive exists removes it before the signal ends the process as it
// would have. Signals that were ignored when the program started stay so.
const int interrupts[] = {
    SIGINT, SIGTERM,
#ifdef SIGHUP
    SIGHUP,
#endif
};
char interrupted_archive[4096];

extern "C" void remove_pending_archive_and_stop(int signal_number) {
    remove(interrupted_archive);
    signal(signal_number, SIG_DFL);
    raise(signal_number);
}

void remove_pending_archive_on_interrupt(const char* name) {
    if (strlen(name) >= sizeof interrupted_archive) return;
    strcpy(interrupted_archive, name);
    for (int s : interrupts)
        if (signal(s, remove_pending_archive_and_stop) == SIG_IGN) signal(s, SIG_IGN);
}

void keep_archive_on_interrupt() {
    for (int s : interrupts)
        if (signal(s, SIG_DFL) == SIG_IGN) signal(s, SIG_IGN);
}

// Creates the pending archive exclusively: a file that already has one of
// its names is never opened. Returns false with errno set on failure.
bool create_pending_archive(const TrackedString& archive_name, PendingArchive& pending) {
    for (int32_t attempt = 0; attempt < 100; ++attempt) {
        char suffix[16];
        snprintf(suffix, sizeof suffix, attempt == 0 ? ".tmp" : ".%d.tmp", attempt);
        set_text(pending.name, archive_name.c_str());
        pending.name.append(suffix);
        pending.file = fopen(pending.name.c_str(), "wb+x");
        if (pending.file) {
            remove_pending_archive_on_interrupt(pending.name.c_str());
            return true;
        }
        if (errno != EEXIST) return false;
    }
    return false;
}

void discard_pending_archive(PendingArchive& pending) {
    if (pending.file) fclose(pending.file);
    pending.file = nullptr;
    if (pending.name.length() > 0) remove(pending.name.c_str());
    keep_archive_on_interrupt();
}

[[noreturn]] void fail_with_system_error(const char* name) {
    fflush(stdout);
    perror(name);
    fail("");
}

// Gathers the inputs, creates the pending archive and writes its header, and
// fills the names and sizes in header order. Returns the file count.
int32_t prepare_compression(int32_t argc, char** argv, PendingArchive& pending, const TrackedString& archive_name,
                            TrackedString& name_list, TrackedArray<char*>& file_names,
                            TrackedArray<int64_t>& file_sizes, RunOutcome& outcome) {
    TrackedString list_text;
    int32_t count = 0;
    int32_t problems = 0;
    for (int32_t i = 0; i < argc; ++i) {
        TrackedString argument(argv[i]);
        const int32_t name_offset = prepare_input_argument(argument);
        const int32_t added = gather_inputs(list_text, name_list, argument.c_str(), name_offset, problems);
        count += added;
        // An archive name that names nothing is passed over silently.
        if (added == 0 && !(i == 0 && argc > 1)) {
            printf("%s: not found, skipping...\n", argument.c_str());
            ++problems;
        }
    }
    if (problems > 0) outcome.exit_status = 1;
    if (count < 1) fail("Nothing to compress\n");

    // An existing archive that could not be written in place is not replaced
    // either (a read-only archive, a directory of that name).
    if (FILE* existing = fopen(archive_name.c_str(), "rb+"))
        fclose(existing);
    else if (errno != ENOENT)
        fail_with_system_error(archive_name.c_str());
    if (!create_pending_archive(archive_name, pending)) fail_with_system_error(archive_name.c_str());
    FILE* const archive = pending.file;
    write_archive_header(archive, compression_level, list_text);
    if (fflush(archive) != 0 || ferror(archive)) fail_with_system_error(archive_name.c_str());
    printf("Creating archive %s with %d file(s)...\n", archive_name.c_str(), count);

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
// wrong contents (cut short, or padded with 0xFF): the run fails instead.
void check_size_unchanged(const char* path, int64_t recorded) {
    const int64_t now = measure_file_size(path);
    if (now < 0) fail_with_system_error(path);
    if (now != recorded) {
        printf("%s: size changed from %ld to %ld while compressing\n", path, long(recorded), long(now));
        fail("");
    }
}

void compress_all(CodingSession& session, FILE* archive, const TrackedString& archive_name, int32_t count,
                  const TrackedArray<char*>& file_names, const TrackedArray<int64_t>& file_sizes,
                  int64_t total) {
    ArithmeticCoder& coder = session.coder;
    for (int32_t i = 0; i < count; ++i) {
        compress_file(file_names[i], file_sizes[i], session);
        check_size_unchanged(file_names[i], file_sizes[i]);
    }
    coder.flush();
    if (fflush(archive) != 0 || ferror(archive)) fail_with_system_error(archive_name.c_str());
    printf("%ld -> %ld\n", long(total), ftell(archive));
}

// Closes the pending archive and gives it its final name.
void finish_pending_archive(PendingArchive& pending, const TrackedString& archive_name) {
    FILE* const archive = pending.file;
    pending.file = nullptr;
    if (fclose(archive) != 0) fail_with_system_error(archive_name.c_str());
    if (!replace_file(pending.name.c_str(), archive_name.c_str())) fail_with_system_error(archive_name.c_str());
    set_text(pending.name, "");
    keep_archive_on_interrupt();
}

// Extraction reads the archive only: "rb+" as always, or "rb" where the
// archive may not be written (permissions, a read-only file system).
FILE* open_archive_for_extraction(const char* archive_name) {
    FILE* archive = fopen(archive_name, "rb+");
    if (!archive && (errno == EACCES || errno == EPERM || errno == EROFS)) archive = fopen(archive_name, "rb");
    return archive;
}

// Returns whether every file was written completely or compared identical.
// A truncated or damaged archive is reported with the first file it affects
// and ends the run.
bool extract_all(CodingSession& session, const char* archive_name, int32_t argc, char** argv, int32_t count,
                 const TrackedArray<char*>& file_names, const TrackedArray<int64_t>& file_sizes) {
    TrackedString directory;
    output_directory(argv[0], argc > 1 ? argv[1] : nullptr, directory);
    const ArithmeticCoder& coder = session.coder;
    // The first file decoded after the decoder met the end of the archive:
    // the first whose bytes a truncated archive could have changed.
    int32_t first_affected = reached_archive_end(coder) ? 0 : -1;
    bool all_done = true;
    bool decoded_any = false;
    for (int32_t i = 0; i < count; ++i) {
        TrackedString path(directory.c_str());
        path.append(file_names[i]);
        const ExtractOutcome outcome = extract_or_compare(path.c_str(), directory.length(), file_sizes[i], session);
        if (first_affected < 0 && reached_archive_end(coder)) first_affected = i;
        decoded_any |= file_sizes[i] > 0;
        if (outcome == ExtractOutcome::ArchiveDamaged) {
            TrackedString first(directory.c_str());
            first.append(file_names[first_affected < 0 ? i : first_affected]);
            printf("%s: archive truncated or damaged, first file affected: %s\n", archive_name, first.c_str());
            fail("");
        }
        if (outcome == ExtractOutcome::SizesMismatch) {
            printf("%s: damaged archive: stored sizes do not fit the coded stream at %s\n", archive_name,
                   path.c_str());
            fail("");
        }
        all_done &= outcome == ExtractOutcome::Done;
    }
    if (decoded_any && !archive_ended_exactly(coder)) {
        printf("%s: damaged archive: bytes left over after the last file\n", archive_name);
        fail("");
    }
    return all_done;
}

void run_archive(int32_t argc, char** argv, bool option_d, RunOutcome& outcome) {
    const bool extract_mode = is_archive_name(argv[0]) || option_d;
    TrackedString archive_name(argv[0]);
    if (!extract_mode) archive_name.append(".vorlix");

    TrackedArray<char*> file_names(1);
    TrackedArray<int64_t> file_sizes(1);
    TrackedString name_list;  // compress: the paths the files are read from
    TrackedString header;     // extract: the header bytes the names point into
    if (extract_mode) {
        FILE* const archive = open_archive_for_extraction(archive_name.c_str());
        if (!archive) fail_with_system_error(archive_name.c_str());
        const int32_t count = read_archive_header(archive, archive_name.c_str(), header, file_names, file_sizes);
        CodingSession session(compression_level, 1, archive);
        if (!extract_all(session, archive_name.c_str(), argc, argv, count, file_names, file_sizes))
            outcome.exit_status = 1;
        fclose(archive);
    } else {
        PendingArchive pending;
        try {
            const int32_t count = prepare_compression(argc, argv, pending, archive_name, name_list, file_names,
                                                      file_sizes, outcome);
            CodingSession session(compression_level, 0, pending.file);
            int64_t total = 0;
            for (int32_t i = 0; i < count; ++i) total += file_sizes[i];
            compress_all(session, pending.file, archive_name, count, file_names, file_sizes, total);
            finish_pending_archive(pending, archive_name);
        } catch (...) {
            discard_pending_archive(pending);
            throw;
        }
    }

    const int64_t peak = memory_stats.peak_bytes;
    const double seconds = double(std::clock() - start_time) / CLOCKS_PER_SEC;
    printf("Time %1.2f sec, used %lld bytes of memory\n", seconds, static_cast<long long>(peak));
}

}  // namespace

int32_t run_vorlix(int32_t argc, char** argv) {
    int32_t n = argc - 1;
    char** args = argv + 1;
    bool pause_when_done = n <= 1;
    RunOutcome outcome;
#ifdef SIGXFSZ
    // Past a file size limit, writes then fail (and are reported) instead of
    // the signal ending the process with a half-written archive left behind.
    signal(SIGXFSZ, SIG_IGN);
#endif
    try {
        if (n == 0) {
            print_usage();
            fail("");
        }
        bool option_d = false;
        if (strlen(args[0]) == 2 && args[0][0] == '-') {
            const char option = args[0][1];
            if (option >= '0' && option <= '9') {
                compression_level = option - '0';
            } else if (option == 'd') {
                option_d = true;
            } else {
                outcome.exit_status = 2;
                fail(invalid_option);
            }
            ++args;
            --n;
            pause_when_done = false;
            if (n == 0) {
                print_usage();
                fail("");
            }
        }
        run_archive(n, args, option_d, outcome);
    } catch (const RunFailure& failure) {
        if (failure.message[0]) printf("%s\n", failure.message);
        if (outcome.exit_status == 0) outcome.exit_status = 1;
    } catch (const std::bad_alloc&) {
        printf("Out of memory\n");
        outcome.exit_status = 1;
    }
    if (pause_when_done) {
        printf("\nClose this window or press ENTER to continue...\n");
        fflush(stdout);
        getchar();
    }
    return outcome.exit_status;
}
