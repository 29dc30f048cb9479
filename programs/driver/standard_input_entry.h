// SPDX-License-Identifier: LGPL-3.0-or-later
// Standard input as one archive entry (--stdin NAME): spooled to a temporary
// file first, since the header holds every entry's size before the coded
// stream begins.
#pragma once
#include <cstdint>
#include <cstdio>

#include "base/tracked_array.h"
#include "transform/coding_session.h"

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
void spool_standard_input(const char* stored_name, TrackedString& list_text, TrackedString& name_list,
                          StandardInputEntry& entry);

// The name_list line that stands for the entry.
inline bool is_standard_input_path(const char* path) { return path[0] == 0; }

// Codes the spooled bytes with the entry's console line, as compress_file
// codes a file; false when the spool did not give `size` bytes.
bool compress_standard_input(StandardInputEntry& entry, CodingSession& session);

}  // namespace vorlix
