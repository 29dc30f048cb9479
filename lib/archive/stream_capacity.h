// SPDX-License-Identifier: LGPL-3.0-or-later
// What the rest of a coded stream can still decode to, against what the
// stored sizes claim: a size that a damaged header made huge is refused
// before its bytes are decoded, and decoding stops once the file's remaining
// bytes can no longer fit.
#pragma once
#include <cstdint>

#include "coder/byte_coder.h"

namespace vorlix {

// Where the coded stream lies in the archive.
struct CodedStream {
    int64_t start = 0;  // just past the header's 0x1A
    int64_t end = 0;    // the archive's length
};

// The fewest segment-stream bytes a file of `size` bytes takes: its bytes and
// the 5-byte header of the segment its data starts with.
int64_t least_stream_bytes(int64_t size);

// The most segment-stream bytes that the coded stream can still decode to,
// from where the decoder stands (0 when it has read more than a complete
// archive would).
int64_t stream_bytes_left(const ByteCoder& coder, const CodedStream& stream);

// True when `file_bytes_left` more bytes of the current file cannot come out
// of the rest of the coded stream: the archive is truncated or damaged.
bool exceeds_stream(const ByteCoder& coder, const CodedStream& stream, int64_t file_bytes_left);

}  // namespace vorlix
