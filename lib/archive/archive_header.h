// SPDX-License-Identifier: LGPL-3.0-or-later
// The archive header: its writing, the reading of its lines and the parse of
// its entry lines, with what was wrong as a status.
#pragma once
#include "vorlix.h"
#include <cstdint>
#include <cstdio>

#include "base/tracked_array.h"

namespace vorlix {

// Bounds that no real archive reaches. A stored name is the tail of a path
// the system opened (under 4096 bytes on POSIX, 260 on Windows) and a size
// has at most 19 digits, so an entry line stays far below 64 KiB; a header
// of 1 GiB lists millions of files. Beyond them an archive is corrupted,
// and 64-bit offsets and 32-bit buffer sizes stay well inside their ranges.
constexpr int64_t max_header_line = VORLIX_MAX_HEADER_LINE;
constexpr int64_t max_header_length = VORLIX_MAX_HEADER_LENGTH;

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
void write_archive_header(FILE* archive, int32_t level, const char* list_text);

// Reads one line from the stream's position into `buffer`; CRs are dropped,
// LF ends the line. Returns nullptr when the line ended at end of file or at
// 0x1A, even when bytes were read before it, or when it is longer than
// max_header_line; `line`, if given, says which. Every byte read is also
// appended to `raw`, when given.
const char* read_header_line(FILE* stream, TrackedString& buffer, HeaderLine* line = nullptr,
                             TrackedArray<char>* raw = nullptr);

// Compress run: reads the sizes back from the header just written (the
// first line skipped, then the leading number of each of `count` lines).
void read_sizes_back(FILE* archive, int32_t count, TrackedArray<int64_t>& file_sizes);

enum class HeaderStatus {
    Ok,
    NotArchive,  // the first line is not "vorlix -..."
    Corrupted,   // at `offset`: a line or the header past its bound, a line cut short, a bad size
    Truncated,   // the archive ended inside its header
};

// What the reading of a header found.
struct HeaderScan {
    HeaderStatus status = HeaderStatus::Ok;
    int64_t offset = 0;  // Corrupted: where
    int32_t level = 5;   // the digit after "vorlix -", 5 where there is none
    int32_t count = 0;   // entry lines
    int64_t length = 0;  // header bytes, the 0x1A included
};

// Reads the header from the stream's position (the archive's start) to its
// 0x1A, keeping its bytes (and four zeros after them) in `header`, and
// leaves the stream at the coded stream's start. The level and the count
// are known before the entries are parsed (parse_archive_entries), so that a
// caller can report them first.
HeaderScan scan_archive_header(FILE* archive, TrackedArray<char>& header);

// Parses the `scan.count` entries of a header that scan_archive_header read:
// the names point into `header`. A size that is not a plain decimal number
// below 2^63, or a line cut short, makes the header Corrupted.
HeaderScan parse_archive_entries(const HeaderScan& scan, TrackedArray<char>& header,
                                 TrackedArray<char*>& file_names, TrackedArray<int64_t>& file_sizes);

}  // namespace vorlix
