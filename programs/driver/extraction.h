// SPDX-License-Identifier: LGPL-3.0-or-later
// Extraction of one stored file, or comparison with a file already on disk;
// or its decoding for a test or for standard output.
#pragma once
#include <cstdint>
#include <cstdio>

#include "driver/extraction_output.h"
#include "vorlix.h"

namespace vorlix {

// What became of one stored file.
enum class FileOutcome {
    Done,            // written, decoded completely, or compared identical
    NotDone,         // skipped, not written completely, or different
    ArchiveDamaged,  // the archive is truncated or damaged from this file on
    SizesMismatch,   // the sizes in the header do not fit the coded stream
};

// What sees a file's decoded bytes as they come, and judges them after the
// last: a file it finds wrong counts as damaged.
struct EntryWatch {
    void (*see)(void* user, const uint8_t* bytes, size_t n);
    bool (*judge)(void* user);
    void* user;
};

struct ExtractResult {
    FileOutcome outcome = FileOutcome::NotDone;
    bool written = false;  // Done by writing a new file (else by comparing)
    FileIdentity identity;  // written: the new file
};

// Takes exactly `size` decoded bytes from the reader whatever happens to the
// output, or fewer once the archive turns out truncated or damaged (a file
// being written is then removed); a file whose bytes cannot fit in the rest
// of the coded stream is not decoded at all. `last` holds the directory of
// the file before, open.
ExtractResult extract_or_compare(LastDirectory& last, const char* path, int32_t name_start, int64_t size,
                                 vorlix_reader* reader, const EntryWatch* watch = nullptr);

// What decode_entry does with an entry's bytes, and how its line starts.
enum class EntryUse {
    Test,   // drops them: "Testing NAME SIZE -> ok"
    Write,  // writes them to the data stream: "Writing NAME SIZE -> done"
    Pass,   // drops those of an entry not asked for: "Skipping NAME SIZE -> not selected"
};

// Takes exactly `size` decoded bytes, or fewer once the archive turns out
// truncated or damaged, with the same checks as extract_or_compare, for the
// entry stored as `name`. Its bytes reach `data` (Write) in pieces that
// passed a damage check, so that no byte decoded once damage has shown is
// written. A write error on `data` is reported as one on standard output and
// ends the run.
FileOutcome decode_entry(const char* name, int64_t size, vorlix_reader* reader, EntryUse use, FILE* data,
                         const EntryWatch* watch = nullptr);

// Creates one directory (mode 0777); true if a new directory was made.
bool make_directory(const char* path);


}  // namespace vorlix
