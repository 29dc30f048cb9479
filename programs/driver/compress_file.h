// SPDX-License-Identifier: LGPL-3.0-or-later
// One input file through the writer, with its console line.
#pragma once
#include <cstdint>

#include "vorlix.h"

namespace vorlix {

// What coding one file gave.
struct FileCoding {
    int64_t delivered = 0;  // the bytes the file gave (its size + 1 for more)
    bool changed = false;   // it changed while it was read
    vorlix_result result = VORLIX_OK;  // the writer's, VORLIX_ERROR_INPUT_SIZE for a short or long file
};

// Opens the file at `path` and codes its `size` bytes as the writer's next
// entry, its line showing the path, the size and the coded size, or "not
// archived" where the content was not `size` bytes or the file changed while
// it was read (its size, modification or change time are not what they were
// before, or its path now leads to another file). A file that cannot be
// opened is reported and ends the run, and so is one that became a
// directory since it was measured. A failing temporary stream is reported
// with the file's name.
FileCoding compress_file(const char* path, int64_t size, vorlix_writer* writer);

}  // namespace vorlix
