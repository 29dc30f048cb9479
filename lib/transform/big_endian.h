// SPDX-License-Identifier: LGPL-3.0-or-later
// Writing 32-bit values most significant byte first, as segment headers hold them.
#pragma once
#include <cstdint>
#include <cstdio>

namespace vorlix {

inline void put_be32(FILE* out, uint32_t v) {
    putc(int(v >> 24) & 255, out);
    putc(int(v >> 16) & 255, out);
    putc(int(v >> 8) & 255, out);
    putc(int(v) & 255, out);
}

// The same into memory, at out[0..3].
inline void put_be32(uint8_t* out, uint32_t v) {
    out[0] = uint8_t(v >> 24);
    out[1] = uint8_t(v >> 16);
    out[2] = uint8_t(v >> 8);
    out[3] = uint8_t(v);
}

}  // namespace vorlix
