// Reversible transform of x86 CALL/JMP displacements into absolute targets.
#pragma once
#include <cstdint>
#include <cstdio>

#include "coder/arithmetic_coder.h"

// Writes the 8-byte x86 header and the L transformed bytes of `in` to `out`.
void encode_exe(FILE* in, FILE* out, int32_t length, int32_t begin);

// The decoder's position in the x86 segment being decoded.
struct ExeDecoder {
    int32_t size = 0;
    int32_t consumed = 0;
    int32_t begin = 0;
    uint8_t w[5] = {};  // w[0] newest
    int32_t queued = 0;

    // The next untransformed byte of the current x86 segment.
    int32_t next_byte(ArithmeticCoder& coder);
};
