// SPDX-License-Identifier: LGPL-3.0-or-later
// The bound on what a coded stream can decode to.
#include "archive/stream_capacity.h"

namespace vorlix {

namespace {

// Levels 1 to 9. Let W = high - low + 1 be the number of code values in the
// interval (at most 2^32, at least 1). A decision splits it at
// mid = low + floor((W - 1) p' / 4096) (split_point computes that floor
// exactly) with 1 <= p' <= 4095 (p is 0..4095, raised by one below 2048).
// Either part keeps at most floor((W - 1) 4095 / 4096) + 1 =
// W - ceil((W - 1) / 4096) values (the 1 with p' = 4095; the 0, with p' = 1,
// no more), at most 4096/4097 of W (the worst case is W = 4097). So every
// decision takes at least
// log2(4097/4096) bits off log2 W, and each byte the decoder reads gives 8
// back: from any point where log2 W <= 32, reading k more bytes allows at
// most (32 + 8k) / log2(4097/4096) more decisions, (4 + k) / log2(4097/4096)
// bytes, and 1 / log2(4097/4096) = 2839.48 < 2840. Checked by brute force:
//   max(max(floor((W-1)*q/4096) + 1, W - 1 - floor((W-1)*q/4096)) / W
//       for W in 2..2^17, q in (1, 4095)) = 4096/4097, at W = 4097.
constexpr int64_t bytes_per_coded_byte = 2840;

// Decoding a complete archive of N coded bytes reads N + 3 bytes
// (complete_archive_overrun past its end), so a decoder that has read R
// bytes may still read N + 3 - R: 4 + N + 3 - R in the formula above.
constexpr int64_t unread_allowance = 4 + complete_archive_overrun;

// The x86 decoder holds up to 4 bytes it has read but not yet returned.
constexpr int64_t read_ahead = 4;

}  // namespace

int64_t least_stream_bytes(int64_t size) {
    if (size <= 0) return 0;
    return size > INT64_MAX - 5 ? INT64_MAX : size + 5;
}

int64_t stream_bytes_left(const ByteCoder& coder, const CodedStream& stream) {
    const int64_t length = stream.end - stream.start;
    // Level 0 stores the segment stream as it is: one byte read per byte.
    if (coder.level == 0) return coder.stored.taken() <= length ? length - coder.stored.taken() : 0;
    const int64_t read = coder.arithmetic.bytes_read;
    if (length > INT64_MAX / bytes_per_coded_byte - unread_allowance) return INT64_MAX;
    const int64_t unread = length + unread_allowance - read - int64_t(coder.arithmetic.bytes_past_end);
    return unread > 0 ? unread * bytes_per_coded_byte : 0;
}

bool exceeds_stream(const ByteCoder& coder, const CodedStream& stream, int64_t file_bytes_left) {
    return file_bytes_left > read_ahead && file_bytes_left - read_ahead > stream_bytes_left(coder, stream);
}

}  // namespace vorlix
