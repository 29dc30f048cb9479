// The x86 CALL/JMP address transform and its byte-by-byte inverse.
#include "transform/x86_transform.h"

#include "base/failure.h"
#include "base/tracked_array.h"
#include "transform/big_endian.h"

namespace {

constexpr int32_t chunk_size = 65536;

bool is_call_or_jump(uint32_t c) { return (c & 0xFE) == 0xE8; }
bool is_small_top_byte(uint32_t c) { return c == 0x00 || c == 0xFF; }

// Stores the low 25 bits of a as a signed value in four little-endian bytes.
void store_25bit(uint8_t& b0, uint8_t& b1, uint8_t& b2, uint8_t& b3, uint32_t a) {
    b0 = uint8_t(a);
    b1 = uint8_t(a >> 8);
    b2 = uint8_t(a >> 16);
    b3 = (a & 0x1000000) ? 0xFF : 0x00;
}

int32_t decode_be32(ArithmeticCoder& coder) {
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
        // Descending, so a lower position sees the bytes already changed above it.
        for (int32_t i = k - 1; i >= 4; --i) {
            if (!is_call_or_jump(buf[i - 4]) || !is_small_top_byte(buf[i])) continue;
            const uint32_t x = buf[i - 3] | uint32_t(buf[i - 2]) << 8 | uint32_t(buf[i - 1]) << 16 |
                               uint32_t(buf[i]) << 24;
            const uint32_t a = x + uint32_t(begin) + uint32_t(o) + uint32_t(i) + 1;
            store_25bit(buf[i - 3], buf[i - 2], buf[i - 1], buf[i], a);
        }
        fwrite(buf, 1, size_t(k), out);
    }
}

int32_t ExeDecoder::next_byte(ArithmeticCoder& coder) {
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
    if (s.queued == 5 && is_call_or_jump(s.w[4]) && is_small_top_byte(s.w[0]) &&
        (uint32_t(s.consumed - 1) >> 16) == (uint32_t(s.consumed - 5) >> 16)) {
        const uint32_t y = s.w[3] | uint32_t(s.w[2]) << 8 | uint32_t(s.w[1]) << 16 | uint32_t(s.w[0]) << 24;
        const uint32_t a = y - uint32_t(s.consumed) - uint32_t(s.begin);
        store_25bit(s.w[3], s.w[2], s.w[1], s.w[0], a);
    }
    // Only a corrupt (zero or negative) size leaves nothing queued.
    if (s.queued == 0) return -1;
    --s.queued;
    return s.w[s.queued];
}
