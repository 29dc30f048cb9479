// SPDX-License-Identifier: LGPL-3.0-or-later
// The checksum list an archive may hold as its first entry: a text file that
// `sha256sum -c` reads in the output directory, one line per stored file.
#pragma once
#include <cstddef>
#include <cstdint>

#include "driver/dynamic_array.h"

namespace vorlix {

// The stored name of the list; no input is stored under it.
extern const char checksum_list_name[];

// Appends the line of one stored file: 64 lowercase hex digits, two spaces,
// the name, LF. A name with a backslash has it doubled and the line starts
// with a backslash, as sha256sum writes such names.
void append_checksum_line(String& text, const uint8_t digest[32], const char* stored_name);

// Reads the list `text` (n bytes) of the entries 1 to count - 1 whose stored
// names are `names`: line k must name entry k + 1. Fills `digests` with 32
// bytes per entry (entry 0, the list, gets zeros). False when the text is not
// exactly such a list.
bool parse_checksum_list(const char* text, size_t n, int32_t count, const Array<const char*>& names,
                         Array<uint8_t>& digests);

}  // namespace vorlix
