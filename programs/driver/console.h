// The console streams: whether they are an interactive terminal (the pause
// waits for ENTER only on one, and the progress display draws only on one),
// and standard output handed over to a run that writes data there.
#pragma once
#include <cstdio>

namespace vorlix {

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
