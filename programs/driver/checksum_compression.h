// SPDX-License-Identifier: LGPL-3.0-or-later
// A compress run with --checksums: every input read once before coding for
// its SHA-256, and the checksum list stored as the archive's first entry.
#pragma once
#include <cstdint>

#include "driver/dynamic_array.h"
#include "driver/platform.h"
#include "vorlix.h"

namespace vorlix {

// Leaves out every input stored under the checksum list's name, reported and
// counted in `problems` (lines as gathering built them). Returns the number
// of entries kept.
int32_t drop_reserved_names(String& list_text, String& name_list, int32_t& problems);

// The list and the inputs as they were when it was made.
struct ChecksumList {
    String text;
    Array<FileState> states;  // per entry of the archive; entry 0 is the list
};

// Reads each of the `count` inputs (paths in name_list, sizes in list_text)
// once, up to its size, and makes the list; then puts the list's entry first
// in list_text and name_list. An input that cannot be read ends the run.
// Returns the new count.
int32_t add_checksum_list(String& list_text, String& name_list, int32_t count, ChecksumList& list);

// Codes the list (entry 0) as the writer's next entry, with its console
// line: the writer's result.
vorlix_result compress_checksum_list(const ChecksumList& list, vorlix_writer* writer);

// Whether the input at `path` is still the file that was hashed as entry i.
bool same_as_hashed(const ChecksumList& list, int32_t i, const char* path);

}  // namespace vorlix
