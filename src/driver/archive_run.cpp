// The run flow: options, mode and archive name, the file list, the coder
// over all files in header order, and the closing report.
#include "driver/archive_run.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <new>

#include "coder/arithmetic_coder.h"
#include "coder/coding_state.h"
#include "driver/archive_header.h"
#include "driver/command_line.h"
#include "driver/compression_level.h"
#include "driver/extraction.h"
#include "driver/failure.h"
#include "driver/input_gathering.h"
#include "driver/start_time.h"
#include "driver/tracked_array.h"
#include "transform/segment_stream.h"

namespace {

const char invalid_option[] = "Valid options are -0 through -9 or -d\n";

// What a run leaves behind for the exit status.
struct RunOutcome {
    int32_t exit_status = 0;
};

// Gathers the inputs, creates the archive and writes its header, and fills
// the names and sizes in header order. Returns the file count.
int32_t prepare_compression(int32_t argc, char** argv, FILE*& archive, const TrackedString& archive_name,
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

    archive = fopen(archive_name.c_str(), "wb+");
    if (!archive) {
        perror(archive_name.c_str());
        fail("");
    }
    write_archive_header(archive, compression_level, list_text);
    if (fflush(archive) != 0 || ferror(archive)) {
        perror(archive_name.c_str());
        fail("");
    }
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

void compress_all(FILE* archive, const TrackedString& archive_name, int32_t count,
                  const TrackedArray<char*>& file_names, const TrackedArray<int64_t>& file_sizes,
                  int64_t total) {
    ArithmeticCoder coder(0, archive);
    for (int32_t i = 0; i < count; ++i) compress_file(file_names[i], file_sizes[i], coder);
    coder.flush();
    if (fflush(archive) != 0 || ferror(archive)) {
        perror(archive_name.c_str());
        fail("");
    }
    printf("%ld -> %ld\n", long(total), ftell(archive));
}

// Returns whether every file was written completely or compared identical.
bool extract_all(FILE* archive, int32_t argc, char** argv, int32_t count, const TrackedArray<char*>& file_names,
                 const TrackedArray<int64_t>& file_sizes) {
    TrackedString directory;
    output_directory(argv[0], argc > 1 ? argv[1] : nullptr, directory);
    ArithmeticCoder coder(1, archive);
    bool all_done = true;
    for (int32_t i = 0; i < count; ++i) {
        TrackedString path(directory.c_str());
        path.append(file_names[i]);
        all_done &= extract_or_compare(path.c_str(), directory.length(), file_sizes[i], coder);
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
    FILE* archive = nullptr;
    int32_t count = 0;
    if (extract_mode) {
        archive = fopen(archive_name.c_str(), "rb+");
        if (!archive) {
            perror(archive_name.c_str());
            fail("");
        }
        count = read_archive_header(archive, archive_name.c_str(), header, file_names, file_sizes);
    } else {
        count = prepare_compression(argc, argv, archive, archive_name, name_list, file_names, file_sizes,
                                    outcome);
    }

    byte_history.resize(int32_t(1) << (19 + compression_level));
    int64_t total = 0;
    for (int32_t i = 0; i < count; ++i) total += file_sizes[i];

    if (extract_mode) {
        if (!extract_all(archive, argc, argv, count, file_names, file_sizes)) outcome.exit_status = 1;
        fclose(archive);
    } else {
        compress_all(archive, archive_name, count, file_names, file_sizes, total);
        if (fclose(archive) != 0) {
            perror(archive_name.c_str());
            fail("");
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
