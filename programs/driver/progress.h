// SPDX-License-Identifier: LGPL-3.0-or-later
// The console progress display of a run: the counter the byte loops show,
// what the run sets up around it, and what a file's closing word needs first.
#pragma once
#include <cstdint>
#include <string>

namespace vorlix {

enum class ProgressDisplay : int32_t {
    Counter,   // n at every multiple of 4096, "%12d" and twelve backspaces
               // (until a run chooses one of the others)
    Hidden,    // nothing: standard output is a log, not a terminal
    Terminal,  // the counter, the whole run's percentage and an estimate of
               // the time left, redrawn at most four times a second
};

// Shows n bytes of the current file done, when n is a positive multiple of
// 4096: right-aligned in 12 columns, the cursor moved back (and on a
// terminal the run's share and the time left).
void show_progress(int64_t n);

// Also writes the run's bytes done, in decimal and a line feed, to
// `descriptor` (-1: nowhere) at most four times a second: a set's part run
// tells the run that reads the whole set so.
void report_progress_to(int32_t descriptor);

// "1:23" (minutes and seconds), or "1:02:03" from an hour on.
std::string duration_text(int64_t seconds);

// Starts the display for a run of `total` bytes (the sum of the file sizes);
// the estimate counts from now.
void start_run_progress(ProgressDisplay display, int64_t total);

// The next file of the run, of `size` bytes.
void start_file_progress(int64_t size);

// Ends the current file's line with `word` (a closing word or the coded
// size): padded with blanks to the counter's 12 columns where a counter may
// have been drawn, so that it covers the counter, and as it is in a log.
void print_closing_word(const char* word);

// Blanks what the terminal display drew beyond the number field and leaves
// the cursor at the field's start, so that a closing word (12 columns or
// more) overwrites the field cleanly. Nothing when nothing was drawn.
void end_progress_field();

}  // namespace vorlix
