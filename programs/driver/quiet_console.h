// SPDX-License-Identifier: LGPL-3.0-or-later
// The console of a --quiet run: the lines a run prints when all goes well
// are dropped, and every other line (a problem, a note that something was
// left out) goes to standard error, so that standard output stays empty.
#pragma once
#include <cstdint>

namespace vorlix {

// Puts the filter in the place of standard output. Returns false where the
// build cannot (the Windows builds), leaving standard output as it is.
bool start_quiet_console();

// Whether start_quiet_console succeeded.
bool quiet_console_active();

// True for a line (without its line feed) that a run prints when all goes
// well: the archive's creation and totals, each file's line that ends in its
// coded size or "done", "ok", "identical" or "not selected", the extracting
// line, created directories, "archive OK", the time line and the notes that
// leave nothing undone.
bool is_routine_line(const char* line, int32_t length);

}  // namespace vorlix
