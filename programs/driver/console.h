// SPDX-License-Identifier: LGPL-3.0-or-later
// The console streams: whether they are an interactive terminal (the pause
// waits for ENTER only on one, and the progress display draws only on one),
// and standard output handed over to a run that writes data there.
#pragma once
#include <cstdio>

namespace vorlix {

// Opens /dev/null on each of the standard descriptors 0-2 that is closed, so
// that no archive or output file the run opens can take its number (and get
// console lines, or be read as standard input). Nothing on Windows.
void open_closed_standard_descriptors();

// Standard input is a terminal (on Windows, a console).
bool input_is_terminal();

// Standard output is a terminal (on Windows, a console).
bool output_is_terminal();

// For a run whose data go to standard output: returns a new binary stream on
// what standard output was, and points descriptor 1 at standard error, so
// that every console message (printf on stdout) goes to standard error from
// now on. Returns nullptr with errno set when either step fails; descriptor 1
// is then unchanged.
FILE* take_standard_output();

}  // namespace vorlix
