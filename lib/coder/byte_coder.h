// 32-bit binary arithmetic coder with a store mode at level 0.
#pragma once
#include <cstdint>
#include <cstdio>

#include "base/tracked_array.h"
#include "coder/bit_predictor.h"
#include "coder/byte_reader.h"

namespace vorlix {

// The split point of [low, high] for a 12-bit probability p of a 1; the 1
// takes [low, mid], the 0 (mid, high]. p below 2048 is raised by one so that
// p = 0 still leaves the 1 a share; mid < high for every p up to 4095.
inline uint32_t split_point(uint32_t low, uint32_t high, int32_t p) {
    const uint32_t q = uint32_t(p < 2048 ? p + 1 : p);
    const uint32_t range = high - low;
    return low + (range >> 12) * q + (((range & 0xFFF) * q) >> 12);
}

// Decoding a complete archive to its last bit reads exactly this many bytes
// past its end: the decoder preloads 4 bytes and then reads one per settled
// byte, while the encoder wrote the settled bytes and 1 flush byte.
constexpr uint32_t complete_archive_overrun = 4 - 1;

class ArithmeticCoder {
public:
    // Codes at `level` (0: store mode) through the predictor, which reads and
    // advances `coded` and whose models draw from `random`.
    ArithmeticCoder(int32_t level, int32_t coder_mode, FILE* archive, CodingState& coded, RandomSequence& random);
    void encode_byte(int32_t c);
    int32_t decode_byte();
    // As encode_byte of each of the n bytes.
    void encode_bytes(const uint8_t* bytes, size_t n);
    // As up to n decode_byte calls, stopping before the first that would give
    // end-of-file (which is left to decode_byte): returns how many bytes it
    // decoded into `out`.
    size_t decode_bytes(uint8_t* out, size_t n);
    void flush();

    BitPredictor predictor;
    int32_t level;
    int32_t coder_mode;  // 0 compress, 1 decompress
    FILE* archive;
    uint32_t low = 0;
    uint32_t high = 0xFFFFFFFFu;
    uint32_t code_value = 0;
    ByteReader* verify_source = nullptr;  // compress only: decode_byte reads from here
    // Decompress at level 0: the archive, read in pieces of stored_buffer.
    TrackedArray<uint8_t> stored_buffer;
    ByteReader stored;
    // Decompress at levels 1 to 9: reads that found the end of the archive
    // (each gave 255). Past complete_archive_overrun the archive is known to
    // be truncated or damaged, and decode_byte returns the end-of-file value.
    uint32_t bytes_past_end = 0;
    // Decompress at levels 1 to 9: archive bytes read so far.
    int64_t bytes_read = 0;

private:
    int32_t code_bit(int32_t bit);
};

}  // namespace vorlix
