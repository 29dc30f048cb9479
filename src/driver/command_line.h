// The command line's pieces: usage text, the archive-name test, input
// arguments and the output directory of an extract run.
#pragma once
#include <cstdint>

#include "base/tracked_array.h"

void print_usage();

// True for a name longer than 7 characters ending in ".vorlix", the letters
// compared without regard to ASCII case.
bool is_archive_name(const char* name);

// Turns '\' into '/' and removes trailing '/' (a lone "/" becomes empty).
// Returns the number of leading characters not stored in the archive: those
// up to the last '/', or a drive prefix such as "C:".
int32_t prepare_input_argument(TrackedString& argument);

// The directory that extracted names are joined to: `given` when not null,
// else the directory part of the archive name; '/' appended unless empty or
// a drive prefix.
void output_directory(const char* archive_argument, const char* given, TrackedString& directory);
