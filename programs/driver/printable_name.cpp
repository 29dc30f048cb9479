// SPDX-License-Identifier: LGPL-3.0-or-later
// Escaping of control characters in names printed on the console.
#include "driver/printable_name.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>

namespace vorlix {

namespace {

bool is_continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// The length of the well-formed UTF-8 sequence of two to four bytes at `s`,
// or 0 where none starts there.
int32_t sequence_length(const unsigned char* s) {
    const int32_t n = s[0] >= 0xC2 && s[0] <= 0xDF ? 2 : s[0] >= 0xE0 && s[0] <= 0xEF ? 3
                                                      : s[0] >= 0xF0 && s[0] <= 0xF4 ? 4
                                                                                    : 0;
    for (int32_t i = 1; i < n; ++i)
        if (!is_continuation(s[i])) return 0;
    return n;
}

void append_escaped(std::string& shown, unsigned char c) {
    static const char hex[] = "0123456789abcdef";
    shown += "\\x";
    shown += hex[c >> 4];
    shown += hex[c & 15];
}

}  // namespace

void print_system_error(const char* name) {
    const int error = errno;
    fflush(stdout);
    errno = error;
    perror(printable_name(name).c_str());
    errno = error;
}

std::string printable_name(const char* text) {
    std::string shown;
    for (const unsigned char* s = reinterpret_cast<const unsigned char*>(text); *s;) {
        const int32_t n = sequence_length(s);
        if (n == 2 && s[0] == 0xC2 && s[1] <= 0x9F) {  // U+0080 to U+009F
            append_escaped(shown, s[0]);
            append_escaped(shown, s[1]);
        } else if (n > 0) {
            shown.append(reinterpret_cast<const char*>(s), size_t(n));
        } else if (*s < 0x20 || *s == 0x7F || (*s >= 0x80 && *s <= 0x9F)) {
            append_escaped(shown, *s);
        } else if (*s == '\\') {
            shown += "\\\\";
        } else {
            shown += char(*s);
        }
        s += n > 0 ? n : 1;
    }
    return shown;
}

}  // namespace vorlix
