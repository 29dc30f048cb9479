// SPDX-License-Identifier: LGPL-3.0-or-later
// The archive header as the program reads it: its problems reported on the
// console, the level of the run taken from it.
#pragma once
#include <cstdint>
#include <cstdio>

#include "driver/dynamic_array.h"
#include "vorlix.h"

namespace vorlix {

// Makes the reader of `archive` from its position (the caller frees it),
// sets compression_level, prints the extracting line ("ACTION N file(s) from
// NAME -L"; `action` is its first word, "Listing" for a listing) and fills
// the names (valid while the reader lives) and sizes of its entries. Returns
// the reader; a bad header (one cut short before its 0x1A, a line or a
// header past the bounds, a size that is not a plain decimal number below
// 2^63) is reported and ends the run.
vorlix_reader* open_archive_reader(FILE* archive, const char* archive_name, const char* action,
                                   Array<const char*>& file_names, Array<int64_t>& file_sizes);

}  // namespace vorlix
