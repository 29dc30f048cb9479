// SPDX-License-Identifier: LGPL-3.0-or-later
// Bytes coded as eight predicted bits each through the arithmetic coder, or
// stored as they are at level 0. The predictor gives each bit's probability
// and learns the bit; the arithmetic coder only codes it.
#pragma once
#include <cstdint>
#include <cstdio>

#include "base/tracked_array.h"
#include "coder/arithmetic_coder.h"
#include "coder/bit_predictor.h"
#include "coder/byte_reader.h"

namespace vorlix {

class ByteCoder {
public:
    // Codes at `level` (0: store mode) through the predictor, which reads and
    // advances `coded` and whose models draw from `random`. Decompressing at
    // levels 1 to 9 reads the first four coded bytes at once.
    ByteCoder(int32_t level, CoderMode mode, FILE* archive, CodingState& coded, RandomSequence& random);
    void encode_byte(int32_t c);
    int32_t decode_byte();
    // As encode_byte of each of the n bytes.
    void encode_bytes(const uint8_t* bytes, size_t n);
    // As up to n decode_byte calls, stopping before the first that would give
    // end-of-file (which is left to decode_byte): returns how many bytes it
    // decoded into `out`.
    size_t decode_bytes(uint8_t* out, size_t n);
    void flush();
    // Archive bytes written so far.
    int64_t bytes_written() const { return level == 0 ? stored_written : arithmetic.bytes_written; }

    BitPredictor predictor;
    ArithmeticCoder arithmetic;
    int32_t level;
    CoderMode mode;
    FILE* archive;
    ByteReader* verify_source = nullptr;  // compress only: decode_byte reads from here
    // Decompress at level 0: the archive, read in pieces of stored_buffer.
    TrackedArray<uint8_t> stored_buffer;
    ByteReader stored;
    int64_t stored_written = 0;  // compress at level 0

private:
    int32_t code_bit(int32_t bit) {
        if (mode == CoderMode::Decompress)
            bit = arithmetic.decode(predictor.p);
        else
            arithmetic.encode(bit, predictor.p);
        predictor.coded.last_bit = bit;
        predictor.update();
        return bit;
    }
};

}  // namespace vorlix
