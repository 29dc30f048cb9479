// Extraction of one stored file, or comparison with a file already on disk.
#pragma once
#include <cstdint>

#include "transform/coding_session.h"

enum class ExtractOutcome {
    Done,            // written completely, or compared identical
    NotDone,         // skipped, not written completely, or different
    ArchiveDamaged,  // the decoder read past the end of a complete archive, or
                     // a file byte decoded as end-of-file
    SizesMismatch,   // the file's data does not start a segment stream: the
                     // sizes in the header do not fit the coded stream
};

// Takes exactly `size` decoded bytes from the coder whatever happens to the
// output, or fewer once the archive turns out truncated or damaged (a file
// being written is then removed).
ExtractOutcome extract_or_compare(const char* path, int32_t name_start, int64_t size, CodingSession& session);

// Creates one directory (mode 0777); true if a new directory was made.
bool make_directory(const char* path);

// False for a stored name that could lead outside the output directory: an
// absolute name, a drive prefix, or a ".." component.
bool stored_name_is_safe(const char* name);
