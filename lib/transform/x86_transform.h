// SPDX-License-Identifier: LGPL-3.0-or-later
// Reversible transform of x86 CALL/JMP displacements into absolute targets.
#pragma once
#include <cstdint>
#include <cstdio>

#include "coder/byte_coder.h"

namespace vorlix {

// Writes the 8-byte x86 header and the L transformed bytes of `in` to `out`.
void encode_exe(FILE* in, FILE* out, int32_t length, int32_t begin);

// The same in memory: the header and the L transformed bytes of `in` go to
// the L + 8 bytes at `out`.
void encode_exe(const uint8_t* in, uint8_t* out, int32_t length, int32_t begin);

// The decoder's position in the x86 segment being decoded.
struct ExeDecoder {
    int32_t size = 0;
    int32_t consumed = 0;
    int32_t begin = 0;
    uint8_t w[5] = {};  // w[0] newest
    int32_t queued = 0;

    // The next untransformed byte of the current x86 segment.
    int32_t next_byte(ByteCoder& coder);

    // Up to n next bytes at once, leaving the decoder as that many next_byte
    // calls would: returns how many it decoded into `out` (0 where next_byte
    // has to go on, at a segment's first byte and its last four, or when the
    // source has no byte left).
    int32_t take(ByteCoder& coder, uint8_t* out, int32_t n);
};

}  // namespace vorlix
