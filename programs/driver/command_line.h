// SPDX-License-Identifier: LGPL-3.0-or-later
// The command line's pieces: usage text, long options, the archive-name
// test, input arguments and the output directory of an extract run.
#pragma once
#include <cstdint>

#include "driver/dynamic_array.h"

namespace vorlix {

void print_usage();

// "vorlix" and the version of the build.
void print_version();

// The options written as whole words. They are recognised only as the first
// argument and only as these exact words; any other argument that begins
// with a dash is a name.
enum class LongOption : int32_t { Help, Version, List, Test, Stdout };

struct LongOptionForm {
    LongOption option;
    const char* word;      // "--list"
    const char* operands;  // what follows it in the usage text and its usage error, "" for nothing
    int32_t min_operands;
    int32_t max_operands;  // -1: any number
    const char* purpose;   // the usage text's note
};

// The form whose word `argument` is exactly, or nullptr.
const LongOptionForm* find_long_option(const char* argument);

// Whether `count` operands suit the form.
bool operands_fit(const LongOptionForm& form, int32_t count);

// "Usage: vorlix --list archive.vorlix" and a line feed, for wrong operands.
const char* long_option_usage(const LongOptionForm& form);

// The message for an unknown two-character option, listing every option.
const char* invalid_option_message();

// True for a name longer than 7 characters ending in ".vorlix", the letters
// compared without regard to ASCII case.
bool is_archive_name(const char* name);

// Removes trailing '/' (a lone "/" becomes empty), on Windows after turning
// '\' into '/'. Returns the number of leading characters not stored in the
// archive: those up to the last '/', or on Windows a drive prefix such as
// "C:". On POSIX a backslash or a colon is part of a name.
int32_t prepare_input_argument(String& argument);

// The directory that extracted names are joined to: `given` when not null,
// else the directory part of the archive name; '/' appended unless empty or
// a drive prefix.
void output_directory(const char* archive_argument, const char* given, String& directory);

}  // namespace vorlix
