// Writing 32-bit values most significant byte first, as segment headers hold them.
#pragma once
#include <cstdint>
#include <cstdio>

inline void put_be32(FILE* out, uint32_t v) {
    putc(int(v >> 24) & 255, out);
    putc(int(v >> 16) & 255, out);
    putc(int(v >> 8) & 255, out);
    putc(int(v) & 255, out);
}
