// SPDX-License-Identifier: LGPL-3.0-or-later
// Standard input as one archive entry (--stdin NAME): spooled to a temporary
// file first, since the header holds every entry's size before the coded
// stream begins.
#pragma once
#include <cstdint>
#include <cstdio>

#include "driver/dynamic_array.h"
#include "vorlix.h"

namespace vorlix {

struct StandardInputEntry {
    const char* stored_name = nullptr;
    FILE* spool = nullptr;  // a temporary file without a name: nothing is left behind on any way out
    int64_t size = 0;

    StandardInputEntry() = default;
    StandardInputEntry(const StandardInputEntry&) = delete;
    StandardInputEntry& operator=(const StandardInputEntry&) = delete;
    ~StandardInputEntry();
};

// Copies standard input to a temporary file in TMPDIR (else /tmp) that is
// removed as soon as it is made, and appends the entry "size TAB name CR LF"
// to list_text and an empty line, which no input path can be, to name_list.
// A name that cannot be stored, one that list_text already holds, standard
// input at a terminal, and a failure to read standard input or to write the
// temporary file (a full disk is reported as such) end the run.
void spool_standard_input(const char* stored_name, String& list_text, String& name_list,
                          StandardInputEntry& entry);

// The name_list line that stands for the entry.
inline bool is_standard_input_path(const char* path) { return path[0] == 0; }

// Codes the spooled bytes as the writer's next entry with the entry's console
// line, as compress_file codes a file: the writer's result
// (VORLIX_ERROR_INPUT_SIZE when the spool did not give `size` bytes).
vorlix_result compress_standard_input(StandardInputEntry& entry, vorlix_writer* writer);

}  // namespace vorlix
