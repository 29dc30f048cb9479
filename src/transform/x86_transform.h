// Reversible transform of x86 CALL/JMP displacements into absolute targets.
#pragma once
#include <cstdint>
#include <cstdio>

#include "coder/arithmetic_coder.h"

// Writes the 8-byte x86 header and the L transformed bytes of `in` to `out`.
void encode_exe(FILE* in, FILE* out, int32_t length, int32_t begin);

struct ExeDecoder {
    // The next untransformed byte of the current x86 segment.
    static int32_t next_byte(ArithmeticCoder& coder);
};
