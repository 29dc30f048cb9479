// SPDX-License-Identifier: LGPL-3.0-or-later
// The archive header as the program reads it: its problems reported on the
// console, the level of the run taken from it.
#pragma once
#include <cstdint>
#include <cstdio>

#include "archive/archive_header.h"
#include "base/tracked_array.h"

namespace vorlix {

// Extract run: checks the header, sets compression_level, prints the
// extracting line and parses the entries. `header` receives the header bytes
// (and four zeros); file_names point into it. Leaves the stream at the coded
// stream's start. Returns the number of entries; a bad header (one cut short
// before its 0x1A, a line or a header past the bounds above, a size that is
// not a plain decimal number below 2^63) is reported and ends the run.
// `action` is the extracting line's first word ("Listing" for a listing).
int32_t read_archive_header(FILE* archive, const char* archive_name, TrackedArray<char>& header,
                            TrackedArray<char*>& file_names, TrackedArray<int64_t>& file_sizes,
                            const char* action = "Extracting");

}  // namespace vorlix
