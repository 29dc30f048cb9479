// SPDX-License-Identifier: LGPL-3.0-or-later
// The checksum list's text: writing a line, and reading the whole list back
// against the archive's entries.
#include "driver/checksum_list.h"

#include <cstring>

#include "driver/sha256.h"

namespace vorlix {

const char checksum_list_name[] = ".vorlix-sha256";

namespace {

int32_t hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

}  // namespace

void append_checksum_line(String& text, const uint8_t digest[32], const char* stored_name) {
    const bool escaped = strchr(stored_name, '\\') != nullptr;
    char hex[65];
    sha256_hex(digest, hex);
    if (escaped) text.append("\\");
    text.append(hex);
    text.append("  ");
    for (const char* s = stored_name; *s; ++s) {
        const char c[3] = {*s, *s, 0};
        text.append(*s == '\\' ? c : c + 1);
    }
    text.append("\n");
}

bool parse_checksum_list(const char* text, size_t n, int32_t count, const Array<const char*>& names,
                         Array<uint8_t>& digests) {
    digests.resize(count * 32);
    memset(digests.data(), 0, size_t(count) * 32);
    const char* s = text;
    const char* const end = text + n;
    for (int32_t entry = 1; entry < count; ++entry) {
        const bool escaped = s < end && *s == '\\';
        if (escaped) ++s;
        if (end - s < 66) return false;
        for (int32_t i = 0; i < 32; ++i) {
            const int32_t high = hex_value(s[2 * i]), low = hex_value(s[2 * i + 1]);
            if (high < 0 || low < 0) return false;
            digests[entry * 32 + i] = uint8_t(high << 4 | low);
        }
        s += 64;
        if (s[0] != ' ' || s[1] != ' ') return false;
        s += 2;
        // The name, unescaped, must be the entry's stored name.
        const char* name = names[entry];
        for (;; ++name) {
            if (s >= end) return false;
            char c = *s++;
            if (c == '\n') break;
            if (escaped && c == '\\') {
                if (s >= end || *s != '\\') return false;
                ++s;
            }
            if (*name != c) return false;
        }
        if (*name) return false;
    }
    return s == end;
}

}  // namespace vorlix
