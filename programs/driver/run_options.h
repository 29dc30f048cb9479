// SPDX-License-Identifier: LGPL-3.0-or-later
// The options of one run, read from the front of the command line.
#pragma once
#include <cstdint>

namespace vorlix {

// What the run does. Archive chooses by the first name: an archive name
// (is_archive_name) is extracted, anything else names the archive to create.
enum class RunCommand : int32_t { Archive, Extract, List, Test, Stdout, Help, Version };

// Options come before the names, in any order; the first argument that is
// not an option, or every one after "--", begins the names. A lone "-" and
// a dash word that is no option ("--HELP", "-10") are names. Values not
// given stay as below.
struct RunOptions {
    RunCommand command = RunCommand::Archive;
    const char* command_word = nullptr;  // as written ("-d", "--list"); null for Archive
    int32_t level = -1;                  // -0 .. -9; -1: not given
    bool quiet = false;                  // --quiet
    bool archive_to_stdout = false;      // -c, --to-stdout: the new archive goes to standard output
    const char* stdin_name = nullptr;    // --stdin NAME: standard input is stored under NAME
    int32_t jobs = -1;                   // -j N, -jN, --jobs N, --jobs=N (N >= 0); -1: not given
    int32_t part = 0;                    // --part K/N: K (1 <= K <= N); 0: not given
    int32_t part_count = 0;              // and N
    const char* files_from = nullptr;    // --files-from FILE ("-": standard input)
    bool null_names = false;             // --null: names in that file end with a zero byte
    bool checksums = false;              // --checksums: the new archive lists its files' SHA-256 first
    int32_t option_count = 0;            // arguments taken as options, their values and "--"
    int32_t name_count = 0;
    char** names = nullptr;              // the arguments after the options
};

// Fills `options` from argv[1..argc-1]. Returns null, or the message of a
// usage error (exit status 2): an unknown two-character option, a missing or
// malformed value, two options that cannot go together.
const char* parse_run_options(int32_t argc, char** argv, RunOptions& options);

}  // namespace vorlix
