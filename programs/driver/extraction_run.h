// SPDX-License-Identifier: LGPL-3.0-or-later
// The extract run over all stored files, and its report of a damaged archive.
#pragma once
#include <cstdint>
#include <cstdio>

#include "driver/dynamic_array.h"
#include "vorlix.h"

namespace vorlix {

// What an extract run does with the stored files.
enum class ExtractionKind {
    Files,   // extracts or compares them below the output directory
    Test,    // decodes them and keeps nothing
    Stdout,  // writes their bytes to a data stream
};

struct ExtractionMode {
    ExtractionKind kind = ExtractionKind::Files;
    // Files: the output directory as output_directory gives it; the stored
    // names are joined to it. Empty for the other kinds, whose lines show
    // the stored names.
    const char* directory = "";
    FILE* data = nullptr;  // Stdout: where the bytes go
    // Stdout and Files: nonzero for each entry to write, or null for all of
    // them. The others are decoded and dropped, to the archive's end.
    const Array<uint8_t>* selected = nullptr;
};

// Decodes the stored files of `reader` (whose header gave the names and
// sizes) in header order as `mode` says. Returns whether
// every file was written (or decoded) completely or compared identical. A
// truncated or damaged archive is reported with the first file it affects and
// ends the run; every file this run wrote from that one on is removed, and
// every one it compared or decoded is reported as not verified. The checks
// of the archive's end are made when the last entry has been decoded; a test
// that found nothing ends with "NAME: archive OK".
bool extract_all(vorlix_reader* reader, const char* archive_name, const ExtractionMode& mode,
                 const Array<const char*>& file_names, const Array<int64_t>& file_sizes);

}  // namespace vorlix
