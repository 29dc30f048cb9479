// SPDX-License-Identifier: LGPL-3.0-or-later
// The console byte counter shown while files are compressed and extracted,
// with the run's percentage and time left on a terminal.
#include "driver/progress.h"

#include <chrono>
#include <cinttypes>
#include <cstdio>

#ifndef _WIN32
#include <unistd.h>
#endif

namespace vorlix {

namespace {

using Clock = std::chrono::steady_clock;

// At most four redraws a second: a counter that changes faster cannot be
// read, and each redraw is a write to the terminal.
constexpr Clock::duration redraw_interval = std::chrono::milliseconds(250);
// The rate needs a second of data before an estimate means anything.
constexpr Clock::duration estimate_after = std::chrono::seconds(1);

struct RunProgress {
    ProgressDisplay display = ProgressDisplay::Counter;
    int64_t total = 0;
    int64_t done_before = 0;  // bytes of the files before the current one
    int64_t file_size = 0;
    Clock::time_point start;
    Clock::time_point last_draw;
    int32_t drawn_width = 0;  // columns drawn from the field's start, 0 if none
};

RunProgress progress;

// Where the bytes done are reported, and when they were last.
int32_t report_descriptor = -1;
Clock::time_point last_report;

void report(int64_t n) {
#ifndef _WIN32
    const Clock::time_point now = Clock::now();
    if (now - last_report < redraw_interval) return;
    last_report = now;
    int64_t done = progress.done_before + (n < progress.file_size ? n : progress.file_size);
    char text[32];
    const int length = snprintf(text, sizeof text, "%" PRId64 "\n", done);
    // A full pipe drops the report: the next one says more.
    if (write(report_descriptor, text, size_t(length)) < 0) return;
#else
    (void)n;
#endif
}

void backspaces(int32_t n) {
    for (int32_t i = 0; i < n; ++i) putchar('\b');
}

// "  42%" and, once known, " 1:23 left" (or " 1:02:03 left").
int32_t format_run_state(char* text, size_t capacity, int64_t n, Clock::time_point now) {
    int64_t done = progress.done_before + (n < progress.file_size ? n : progress.file_size);
    if (done > progress.total) done = progress.total;
    const int32_t percent = progress.total > 0 ? int32_t(done * 100 / progress.total) : 100;
    int32_t length = snprintf(text, capacity, "  %3d%%", percent);
    const Clock::duration elapsed = now - progress.start;
    if (done > 0 && elapsed >= estimate_after) {
        const double seconds = std::chrono::duration<double>(elapsed).count();
        const int64_t left = int64_t(seconds * double(progress.total - done) / double(done) + 0.5);
        length += snprintf(text + length, capacity - size_t(length), " %s left", duration_text(left).c_str());
    }
    return length;
}

void draw_terminal(int64_t n) {
    const Clock::time_point now = Clock::now();
    if (now - progress.last_draw < redraw_interval) return;
    progress.last_draw = now;
    char state[48];
    const int32_t state_length = format_run_state(state, sizeof state, n, now);
    int32_t width = 12 + state_length;
    printf("%12" PRId64 "%s", n, state);
    // A shorter text than the last one leaves none of the last one behind.
    for (; width < progress.drawn_width; ++width) putchar(' ');
    backspaces(width);
    progress.drawn_width = width;
    fflush(stdout);
}

}  // namespace

void show_progress(int64_t n) {
    if (n <= 0 || n % 4096 != 0) return;
    if (report_descriptor >= 0) report(n);
    switch (progress.display) {
        case ProgressDisplay::Counter:
            printf("%12" PRId64 "\b\b\b\b\b\b\b\b\b\b\b\b", n);
            fflush(stdout);
            break;
        case ProgressDisplay::Hidden:
            break;
        case ProgressDisplay::Terminal:
            draw_terminal(n);
            break;
    }
}

void report_progress_to(int32_t descriptor) { report_descriptor = descriptor; }

std::string duration_text(int64_t seconds) {
    char text[32];
    if (seconds < 3600)
        snprintf(text, sizeof text, "%d:%02d", int32_t(seconds / 60), int32_t(seconds % 60));
    else
        snprintf(text, sizeof text, "%" PRId64 ":%02d:%02d", seconds / 3600, int32_t(seconds / 60 % 60),
                 int32_t(seconds % 60));
    return text;
}

void start_run_progress(ProgressDisplay display, int64_t total) {
    progress = RunProgress{};
    progress.display = display;
    progress.total = total;
    progress.start = Clock::now();
    // The first redraw comes one interval into the run.
    progress.last_draw = progress.start;
}

void start_file_progress(int64_t size) {
    progress.done_before += progress.file_size;
    progress.file_size = size;
}

void print_closing_word(const char* word) {
    if (progress.display == ProgressDisplay::Hidden)
        printf("%s\n", word);
    else
        printf("%-12s\n", word);
}

void end_progress_field() {
    if (progress.drawn_width == 0) return;
    for (int32_t i = 0; i < progress.drawn_width; ++i) putchar(' ');
    backspaces(progress.drawn_width);
    progress.drawn_width = 0;
}

}  // namespace vorlix
