// SPDX-License-Identifier: LGPL-3.0-or-later
// The x86 CALL/JMP address transform and its inverse, byte by byte or on a
// run of bytes in memory.
#include "transform/x86_transform.h"

#include <cstring>

#include "base/failure.h"
#include "base/tracked_array.h"
#include "transform/big_endian.h"
#include "transform/pattern_search.h"

namespace vorlix {

namespace {

constexpr int32_t chunk_size = 65536;

// Stores the low 25 bits of a as a signed value in four little-endian bytes.
void store_25bit(uint8_t& b0, uint8_t& b1, uint8_t& b2, uint8_t& b3, uint32_t a) {
    b0 = uint8_t(a);
    b1 = uint8_t(a >> 8);
    b2 = uint8_t(a >> 16);
    b3 = (a & 0x1000000) ? 0xFF : 0x00;
}

// Transforms the k bytes of one chunk in place; `base` is the segment's begin
// plus the chunk's offset in the segment. The positions go down, so a lower
// one sees the bytes as already changed above it. Elsewhere nothing changes.
void transform_chunk(uint8_t* buf, int32_t k, uint32_t base) {
    pattern_search::each_call_down(buf, 0, k - 4, [&](int32_t q) {
        const int32_t i = q + 4;
        const uint32_t x = buf[i - 3] | uint32_t(buf[i - 2]) << 8 | uint32_t(buf[i - 1]) << 16 | uint32_t(buf[i]) << 24;
        store_25bit(buf[i - 3], buf[i - 2], buf[i - 1], buf[i], x + base + uint32_t(i) + 1);
    });
}

// Undoes the transform of one operand (b0 its low byte), whose instruction
// ends just before the segment position `next`.
void restore_operand(uint8_t& b0, uint8_t& b1, uint8_t& b2, uint8_t& b3, uint32_t next, uint32_t begin) {
    const uint32_t y = b0 | uint32_t(b1) << 8 | uint32_t(b2) << 16 | uint32_t(b3) << 24;
    store_25bit(b0, b1, b2, b3, y - next - begin);
}

// The encoder transformed an operand only where its opcode and its last byte
// lie in one 65536-byte chunk of the segment.
bool in_one_chunk(uint32_t opcode_at, uint32_t last_at) { return (opcode_at >> 16) == (last_at >> 16); }

// Undoes the transform at the positions of a[from, to), going up: a[k] is
// the byte at segment position first + k, a[k - 4] is there for every k >=
// from, and every position below `from` is already done. As the decoder
// goes forward, the bytes of a call may have been changed by the positions
// just below it.
void restore_run(uint8_t* a, int32_t from, int32_t to, uint32_t first, uint32_t begin) {
    pattern_search::each_call_up(a, from - 4, to - 4, [&](int32_t q) {
        const int32_t k = q + 4;
        const uint32_t at = first + uint32_t(k);
        if (in_one_chunk(at - 4, at)) restore_operand(a[k - 3], a[k - 2], a[k - 1], a[k], at + 1, begin);
    });
}

int32_t decode_be32(ByteCoder& coder) {
    uint32_t v = 0;
    for (int k = 0; k < 4; ++k) v = (v << 8) | uint32_t(coder.decode_byte() & 255);
    return int32_t(v);
}

}  // namespace

void encode_exe(FILE* in, FILE* out, int32_t length, int32_t begin) {
    TrackedArray<uint8_t> buffer(chunk_size);
    uint8_t* buf = buffer.data();
    put_be32(out, uint32_t(length));
    put_be32(out, uint32_t(begin));
    // 64-bit offset: a segment near 2^31 bytes must not wrap the loop.
    for (int64_t o = 0; o < length; o += chunk_size) {
        const int32_t k = int32_t(length - o < chunk_size ? length - o : chunk_size);
        if (fread(buf, 1, size_t(k), in) != size_t(k)) fail("encode_exe read error");
        transform_chunk(buf, k, uint32_t(begin) + uint32_t(o));
        fwrite(buf, 1, size_t(k), out);
    }
}

void encode_exe(const uint8_t* in, uint8_t* out, int32_t length, int32_t begin) {
    put_be32(out, uint32_t(length));
    put_be32(out + 4, uint32_t(begin));
    out += 8;
    for (int64_t o = 0; o < length; o += chunk_size) {
        const int32_t k = int32_t(length - o < chunk_size ? length - o : chunk_size);
        memcpy(out + o, in + o, size_t(k));
        transform_chunk(out + o, k, uint32_t(begin) + uint32_t(o));
    }
}

int32_t ExeDecoder::next_byte(ByteCoder& coder) {
    ExeDecoder& s = *this;
    // One header per call: a damaged size of 0 must not make the decoder read
    // header after header for a single byte.
    if (s.consumed == s.size && s.queued == 0) {
        s.consumed = 0;
        s.size = decode_be32(coder);
        s.begin = decode_be32(coder);
    }
    while (s.consumed < s.size && s.queued < 5) {
        s.w[4] = s.w[3];
        s.w[3] = s.w[2];
        s.w[2] = s.w[1];
        s.w[1] = s.w[0];
        s.w[0] = uint8_t(coder.decode_byte());
        ++s.queued;
        ++s.consumed;
    }
    if (s.queued == 5 && pattern_search::is_opcode(s.w[4]) && pattern_search::is_small_top(s.w[0]) &&
        in_one_chunk(uint32_t(s.consumed - 5), uint32_t(s.consumed - 1)))
        restore_operand(s.w[3], s.w[2], s.w[1], s.w[0], uint32_t(s.consumed), uint32_t(s.begin));
    // Only a corrupt (zero or negative) size leaves nothing queued.
    if (s.queued == 0) return -1;
    --s.queued;
    return s.w[s.queued];
}

int32_t ExeDecoder::take(ByteCoder& coder, uint8_t* out, int32_t n) {
    ExeDecoder& s = *this;
    // Inside a segment next_byte holds the four bytes after the one it gave
    // last: the positions consumed - 4 to consumed - 1, the first of them
    // final, the others still open to the next position's check.
    if (s.queued != 4 || s.consumed >= s.size || n < 5) return 0;
    const int32_t first = s.consumed - 4;
    const int32_t want = n < s.size - first ? n : s.size - first;
    for (int32_t k = 0; k < 4; ++k) out[k] = s.w[3 - k];
    const int32_t count = 4 + int32_t(coder.decode_bytes(out + 4, size_t(want - 4)));
    if (count == 4) return 0;
    restore_run(out, 4, count, uint32_t(first), uint32_t(s.begin));
    if (first + count == s.size) {
        s.consumed = s.size;
        s.queued = 0;
        for (int32_t k = 0; k < 5; ++k) s.w[k] = out[count - 1 - k];
        return count;
    }
    // Before it gives the last of them, next_byte reads up to four bytes
    // more, and their checks can still change it and the three before it.
    // Eight bytes are used; the search for calls may load 20 at once.
    uint8_t tail[24];
    memcpy(tail, out + count - 4, 4);
    const int32_t more = s.size - (first + count) < 4 ? s.size - (first + count) : 4;
    for (int32_t k = 0; k < more; ++k) tail[4 + k] = uint8_t(coder.decode_byte());
    restore_run(tail, 4, 4 + more, uint32_t(first + count - 4), uint32_t(s.begin));
    memcpy(out + count - 4, tail, 4);
    s.consumed = first + count + more;
    s.queued = more;
    for (int32_t k = 0; k < 5; ++k) s.w[k] = tail[4 + more - 1 - k];
    return count;
}

}  // namespace vorlix
