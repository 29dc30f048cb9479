// Turning a command-line argument into archive entries: one per file, the
// files below a directory found recursively.
#pragma once
#include <cstdint>

#include "base/tracked_array.h"

// The size of the file at `path` now (opened "rb", measured by seeking to
// its end), or -1 with errno set when it cannot be opened or measured.
int64_t measure_file_size(const char* path);

// Appends "size TAB stored name CR LF" to list_text (the stored name is
// `path` from name_offset on) and "path LF" to name_list. Returns 1 if the
// file was added, else 0. A file that cannot be opened or measured, or whose
// path holds CR, LF or 0x1A (which would break the header), is not added and
// counts in `problems`; the system error is printed for it unless the file
// does not exist (errno is then ENOENT).
int32_t add_file_entry(TrackedString& list_text, TrackedString& name_list, const char* path,
                       int32_t name_offset, int32_t& problems);

// Adds the entries of `path`: the file itself, or every file below the
// directory in the order the system lists them. Returns the number added.
// A missing path adds nothing silently; unreadable and special paths and
// directory errors are reported and count in `problems`.
int32_t gather_inputs(TrackedString& list_text, TrackedString& name_list, const char* path,
                      int32_t name_offset, int32_t& problems);
