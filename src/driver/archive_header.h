// The archive header: its writing, the reading of its lines and the parse of
// its entry lines.
#pragma once
#include <cstdint>
#include <cstdio>

#include "base/tracked_array.h"

// Writes "vorlix -L" CR LF, the entry lines and the closing 0x1A.
void write_archive_header(FILE* archive, int32_t level, const TrackedString& list_text);

// Reads one line from the stream's position into a buffer shared by all
// calls; CRs are dropped, LF ends the line. Returns nullptr when the line
// ended at end of file or at 0x1A, even when bytes were read before it.
const char* read_header_line(FILE* stream);

// Compress run: reads the sizes back from the header just written (the
// first line skipped, then the leading number of each of `count` lines).
void read_sizes_back(FILE* archive, int32_t count, TrackedArray<int64_t>& file_sizes);

// Extract run: checks the header, sets compression_level, prints the
// extracting line and parses the entries. `header` receives the header bytes
// (and four zeros); file_names point into it. Leaves the stream at the coded
// stream's start. Returns the number of entries; a bad header (also one cut
// short before its 0x1A) is reported and ends the run. `action` is the
// extracting line's first word ("Listing" for a listing).
int32_t read_archive_header(FILE* archive, const char* archive_name, TrackedString& header,
                            TrackedArray<char*>& file_names, TrackedArray<int64_t>& file_sizes,
                            const char* action = "Extracting");
