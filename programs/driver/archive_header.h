// The archive header: its writing, the reading of its lines and the parse of
// its entry lines.
#pragma once
#include <cstdint>
#include <cstdio>

#include "base/tracked_array.h"

namespace vorlix {

// Bounds that no real archive reaches. A stored name is the tail of a path
// the system opened (under 4096 bytes on POSIX, 260 on Windows) and a size
// has at most 19 digits, so an entry line stays far below 64 KiB; a header
// of 1 GiB lists millions of files. Beyond them an archive is corrupted,
// and 64-bit offsets and 32-bit buffer sizes stay well inside their ranges.
constexpr int64_t max_header_line = int64_t(1) << 16;
constexpr int64_t max_header_length = int64_t(1) << 30;

// How read_header_line stopped.
enum class HeaderLineEnd {
    LineFeed,     // a line (the text is returned)
    EndOfHeader,  // the 0x1A
    EndOfFile,
    TooLong,      // max_header_line bytes read (CRs included) without a line end; the rest is unread
};

struct HeaderLine {
    HeaderLineEnd end = HeaderLineEnd::EndOfFile;
    int64_t bytes_read = 0;      // from the stream, the ending LF or 0x1A and all CRs included
    const char* text = nullptr;  // the bytes stored, whatever the end
};

// Writes "vorlix -L" CR LF, the entry lines and the closing 0x1A.
void write_archive_header(FILE* archive, int32_t level, const TrackedString& list_text);

// Reads one line from the stream's position into a buffer shared by all
// calls; CRs are dropped, LF ends the line. Returns nullptr when the line
// ended at end of file or at 0x1A, even when bytes were read before it, or
// when it is longer than max_header_line; `line`, if given, says which.
const char* read_header_line(FILE* stream, HeaderLine* line = nullptr);

// Compress run: reads the sizes back from the header just written (the
// first line skipped, then the leading number of each of `count` lines).
void read_sizes_back(FILE* archive, int32_t count, TrackedArray<int64_t>& file_sizes);

// Extract run: checks the header, sets compression_level, prints the
// extracting line and parses the entries. `header` receives the header bytes
// (and four zeros); file_names point into it. Leaves the stream at the coded
// stream's start. Returns the number of entries; a bad header (one cut short
// before its 0x1A, a line or a header past the bounds above, a size that is
// not a plain decimal number below 2^63) is reported and ends the run.
// `action` is the extracting line's first word ("Listing" for a listing).
int32_t read_archive_header(FILE* archive, const char* archive_name, TrackedString& header,
                            TrackedArray<char*>& file_names, TrackedArray<int64_t>& file_sizes,
                            const char* action = "Extracting");

}  // namespace vorlix
