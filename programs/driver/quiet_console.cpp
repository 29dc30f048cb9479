// SPDX-License-Identifier: LGPL-3.0-or-later
// The --quiet console: a stream in the place of standard output that sorts
// each line it receives.
#include "driver/quiet_console.h"

#include <cstdio>
#include <cstring>

#ifndef _WIN32
#include <sys/types.h>
#endif

namespace vorlix {

namespace {

// Set once standard output has been replaced and not cleared again, so a second call to
// start_quiet_console does not put another filter on top.
bool active = false;

bool starts_with(const char* line, int32_t length, const char* prefix) {
    const int32_t n = int32_t(strlen(prefix));
    return length >= n && memcmp(line, prefix, size_t(n)) == 0;
}

bool ends_with(const char* line, int32_t length, const char* suffix) {
    const int32_t n = int32_t(strlen(suffix));
    return length >= n && memcmp(line + length - n, suffix, size_t(n)) == 0;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// "... -> 1234": a compressed file's line, or the run's totals.
bool ends_with_coded_size(const char* line, int32_t length) {
    int32_t i = length;
    while (i > 0 && is_digit(line[i - 1])) --i;
    // With "a -> 1234" the scan back over the digits stops at 5, and the first five characters end
    // with " -> ". A line without a final digit leaves i at length and fails.
    return i < length && ends_with(line, i, " -> ");
}

// "Extracting 3 file(s) from NAME -5", and the same with Testing.
bool is_archive_line(const char* line, int32_t length) {
    const char* const verbs[] = {"Extracting ", "Testing "};
    for (const char* verb : verbs) {
        if (!starts_with(line, length, verb)) continue;
        int32_t i = int32_t(strlen(verb));
        const int32_t digits = i;
        while (i < length && is_digit(line[i])) ++i;
        // The number needs at least one digit, and the line must end in a blank, a dash and one
        // digit. The name between them is not examined.
        return i > digits && starts_with(line + i, length - i, " file(s) from ") && length >= 3 &&
               line[length - 3] == ' ' && line[length - 2] == '-' && is_digit(line[length - 1]);
    }
    return false;
}

}  // namespace

// Trailing blanks are cut before the endings are compared, because print_closing_word can pad
// "done" to 12 columns.
bool is_routine_line(const char* line, int32_t length) {
    while (length > 0 && (line[length - 1] == ' ' || line[length - 1] == '\r')) --length;
    // A blank line does not count as routine, so pass_line sends it on.
    if (length == 0) return false;
    const char* const endings[] = {" -> done", " -> ok", " -> identical", " -> not selected", ": archive OK",
                                   ", stored once", " bytes of memory"};
    for (const char* ending : endings)
        if (ends_with(line, length, ending)) return true;
    return starts_with(line, length, "Creating archive ") || starts_with(line, length, "Created directory ") ||
           starts_with(line, length, "Replacing ") || ends_with_coded_size(line, length) ||
           is_archive_line(line, length);
}

bool quiet_console_active() { return active; }

#if defined(__GLIBC__)
namespace {

// The line being received. A line longer than this is passed on in pieces,
// each sorted as a problem.
char pending[1 << 14];
int32_t pending_length = 0;

void pass_line(bool complete) {
    // An unfinished piece is written even if its text looks routine, since the rest of its line
    // could still be a problem.
    if (!is_routine_line(pending, pending_length) || !complete) {
        fwrite(pending, 1, size_t(pending_length), stderr);
        if (complete) fputc('\n', stderr);
    }
    pending_length = 0;
}

ssize_t receive(void*, const char* bytes, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        if (bytes[i] == '\n') {
            pass_line(true);
        } else {
            // The buffer takes 16384 bytes. One more byte without a line feed first empties it,
            // which keeps the index below in range.
            if (pending_length == int32_t(sizeof pending)) pass_line(false);
            pending[pending_length++] = bytes[i];
        }
    }
    // All bytes are reported as taken, dropped ones too; a smaller count would tell stdio that the
    // write had failed.
    return ssize_t(n);
}

// Runs when the stream is closed and passes on a last line that had no line feed.
int finish(void*) {
    if (pending_length > 0) pass_line(false);
    return 0;
}

}  // namespace

bool start_quiet_console() {
    if (active) return true;
    // Text already buffered must leave through the real standard output before the swap.
    fflush(stdout);
    cookie_io_functions_t functions{};
    functions.write = receive;
    functions.close = finish;
    FILE* const filter = fopencookie(nullptr, "w", functions);
    if (!filter) return false;
    // Line buffering hands over each line as it ends, so a problem shows at once and not when the
    // buffer fills.
    setvbuf(filter, nullptr, _IOLBF, BUFSIZ);
    // In glibc stdout is a variable that can be assigned, so later printf and putchar calls write
    // to the filter.
    stdout = filter;
    active = true;
    return true;
}
#else
bool start_quiet_console() { return false; }
#endif

}  // namespace vorlix
