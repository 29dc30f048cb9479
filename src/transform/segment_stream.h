// The segment stream: per-file compression in verified blocks, and decoding
// back to file bytes.
#pragma once
#include <cstdint>
#include <cstdio>

#include "coder/arithmetic_coder.h"
#include "transform/x86_transform.h"

struct CodingSession;

// Prints n right-aligned in 12 columns and moves the cursor back, when n is a
// positive multiple of 4096.
void show_progress(int64_t n);

// Cuts the next n bytes of `in` into segments and writes them to `out`.
void write_segments(FILE* in, FILE* out, int32_t n);

// Codes `size` bytes of the file at `path` through the session's coder,
// block by block. Returns how many bytes the file delivered: `size` when it
// held exactly that many, fewer when its content ended early (the file then
// stops there, its line ends in "not archived" and the archive is
// incomplete), size + 1 when it held more.
int64_t compress_file(const char* path, int64_t size, CodingSession& session);

// The decoder's position in the decoded segment stream.
struct SegmentDecoder {
    int32_t remaining = 0;
    int32_t kind = 0;
    ExeDecoder exe;

    // The next file byte, or -1 once the source is exhausted.
    int32_t next_byte(ArithmeticCoder& coder);
    // True when the next byte starts a new segment (its header is read first).
    bool at_segment_boundary() const { return remaining == 0; }
};
