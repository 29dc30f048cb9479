// SPDX-License-Identifier: LGPL-3.0-or-later
// Turning a command-line argument into archive entries: one per file, the
// files below a directory found recursively.
#pragma once
#include <cstdint>

#include "driver/dynamic_array.h"

namespace vorlix {

// The size of the file at `path` now (opened "rb", measured by seeking to
// its end), or -1 with errno set when it cannot be opened or measured.
int64_t measure_file_size(const char* path);

// Appends "size TAB stored name CR LF" to list_text (the stored name is
// `path` from name_offset on) and "path LF" to name_list. Returns 1 if the
// file was added, else 0. A file that cannot be opened or measured, whose
// path holds CR, LF or 0x1A (which would break the header), or whose stored
// name holds another control character (below 0x20, or 0x7F: extraction
// refuses every one), or whose entry
// line would pass max_header_line, is not added and counts in `problems`; the
// system error is printed for it unless the file does not exist (errno is
// then ENOENT). A header that would pass max_header_length ends the run.
int32_t add_file_entry(String& list_text, String& name_list, const char* path,
                       int32_t name_offset, int32_t& problems);

// Adds the entries of `path`: the file itself, or every file below the
// directory in the order the system lists them. Returns the number added.
// A missing path adds nothing silently; files and directories that cannot be
// opened, paths that are neither (a FIFO, a device, a socket) and directory
// errors are reported (once) and count in `problems`.
int32_t gather_inputs(String& list_text, String& name_list, const char* path,
                      int32_t name_offset, int32_t& problems);

// gather_inputs for a command-line argument: one whose last component is
// ".." is gathered by its real path, so that the directory's own name is
// stored (the root directory, which has none, is refused).
int32_t gather_argument(String& list_text, String& name_list, const char* path, int32_t name_offset,
                        int32_t& problems);

}  // namespace vorlix
