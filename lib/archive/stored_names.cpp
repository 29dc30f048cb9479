// SPDX-License-Identifier: LGPL-3.0-or-later
// The rules for the names an archive stores.
#include "archive/stored_names.h"

namespace vorlix {

namespace {

bool is_separator(char c) { return c == '/' || c == '\\'; }

}  // namespace

bool has_control_characters(const char* text) {
    for (const unsigned char* s = reinterpret_cast<const unsigned char*>(text); *s; ++s)
        if (is_control_byte(*s)) return true;
    return false;
}

bool stored_name_is_safe(const char* name) {
    if (is_separator(name[0])) return false;
    if (name[0] != 0 && name[1] == ':') return false;
    // Every component, including the first and the last.
    for (const char* part = name;;) {
        const char* end = part;
        while (*end && !is_separator(*end)) ++end;
        if (end - part == 2 && part[0] == '.' && part[1] == '.') return false;
        if (!*end) return true;
        part = end + 1;
    }
}

}  // namespace vorlix
