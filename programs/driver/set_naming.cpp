// SPDX-License-Identifier: LGPL-3.0-or-later
#include "driver/set_naming.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "driver/command_line.h"

namespace vorlix {

namespace {

// Both markers are written by the naming functions and searched for by the parsing ones; changing
// either would make names in existing archives unrecognised.
const char piece_marker[] = ".vorlix-piece-";
const char set_marker[] = ".vorlix-set-";

// Reads "K-of-M" with 1 <= K <= M < 10^9 and nothing after it; plain
// decimal numbers only (no sign, no leading zero).
bool parse_k_of_m(const char* text, int32_t& k, int32_t& m) {
    // Moves `p` past the digits it reads. Requiring 1 to 9 first refuses an empty text, a sign,
    // zero and leading zeros at once.
    auto number = [](const char*& p, int32_t& out) {
        if (*p < '1' || *p > '9') return false;
        int64_t v = 0;
        int32_t digits = 0;
        while (*p >= '0' && *p <= '9') {
            // Nine digits give at most 999999999, which fits in an int32_t; a tenth is refused.
            if (++digits > 9) return false;
            v = v * 10 + (*p++ - '0');
        }
        out = int32_t(v);
        return true;
    };
    const char* p = text;
    if (!number(p, k) || strncmp(p, "-of-", 4) != 0) return false;
    p += 4;
    if (!number(p, m) || *p != 0) return false;
    return k <= m;
}

}  // namespace

std::string part_file_name(const std::string& archive_name, int32_t part, int32_t parts) {
    std::string base = archive_name;
    // 7 is the length of ".vorlix".
    if (is_archive_name(base.c_str())) base.resize(base.size() - 7);
    char suffix[48];
    snprintf(suffix, sizeof suffix, ".%d-of-%d.vorlix", int(part), int(parts));
    return base + suffix;
}

bool parse_part_file_name(const std::string& name, PartName& parsed) {
    if (!is_archive_name(name.c_str())) return false;
    const std::string stem = name.substr(0, name.size() - 7);
    const size_t dot = stem.rfind('.');
    // Something must stand before the dot, so "dir/.2-of-5.vorlix" is no part's name.
    if (dot == std::string::npos || dot == 0 || stem[dot - 1] == '/') return false;
    if (!parse_k_of_m(stem.c_str() + dot + 1, parsed.part, parsed.parts)) return false;
    // The extension keeps its case: "x.2-of-5.VORLIX" names the archive "x.VORLIX".
    parsed.archive = stem.substr(0, dot) + name.substr(name.size() - 7);
    return true;
}

std::string piece_name(const std::string& stored, int32_t piece, int32_t pieces) {
    char suffix[48];
    snprintf(suffix, sizeof suffix, "%s%d-of-%d", piece_marker, int(piece), int(pieces));
    return stored + suffix;
}

bool parse_piece_name(const std::string& name, PieceName& parsed) {
    // The last marker counts, so a file whose own name contains the marker can still be cut and
    // its name recovered.
    const size_t at = name.rfind(piece_marker);
    if (at == std::string::npos || at == 0 || name[at - 1] == '/') return false;
    if (!parse_k_of_m(name.c_str() + at + strlen(piece_marker), parsed.piece, parsed.pieces)) return false;
    // A cut has at least two pieces; "1-of-1" is taken as an ordinary name.
    if (parsed.pieces < 2) return false;
    parsed.stored = name.substr(0, at);
    return true;
}

std::string set_entry_name(uint64_t id, int32_t part, int32_t parts) {
    char text[80];
    snprintf(text, sizeof text, "%s%016" PRIx64 "-%d-of-%d", set_marker, id, int(part), int(parts));
    return text;
}

bool parse_set_entry_name(const std::string& name, SetEntry& parsed) {
    const size_t n = strlen(set_marker);
    // After the marker come 16 digits and a hyphen, 17 characters. A name that ends there passes
    // this test but is refused by parse_k_of_m, which finds no number.
    if (name.compare(0, n, set_marker) != 0 || name.size() < n + 17 || name[n + 16] != '-') return false;
    uint64_t id = 0;
    for (size_t i = n; i < n + 16; ++i) {
        const char c = name[i];
        // Only lower-case digits are taken, as set_entry_name writes them, so each id has one
        // spelling.
        const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
        if (digit < 0) return false;
        id = id << 4 | uint64_t(digit);
    }
    // Stored before K-of-M is checked, so `parsed` counts only when the result is true.
    parsed.id = id;
    return parse_k_of_m(name.c_str() + n + 17, parsed.part, parsed.parts);
}

}  // namespace vorlix
