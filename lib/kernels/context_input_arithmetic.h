// SPDX-License-Identifier: LGPL-3.0-or-later
// The six inputs of one context: the reference arithmetic of the
// context-input kernel, which the scalar form runs context by context (the
// 128-bit form too, having none of its own). The vector forms compute their
// last contexts in vectors as well, not through this.
#pragma once
#include <cstdint>

#include "kernels/kernels.h"

namespace vorlix {

inline void context_inputs_one(uint32_t run, int32_t s, uint32_t prob, int32_t partial_byte, int32_t bit_index,
                               const ContextInputTables& t, int16_t* in) {
    // Run input: the bit the run byte predicts, while it agrees so far.
    const int32_t weight = int32_t(run & 0xFFFF), byte = int32_t(run >> 16);
    int32_t r = 0;
    if (((byte + 256) >> (8 - bit_index)) == partial_byte) r = (byte >> (7 - bit_index)) & 1 ? weight : -weight;
    const int32_t q = int32_t(prob >> 4);
    const int32_t hq = q >> 4;
    const int32_t st = t.logit[q] >> 2;
    const int32_t z = t.history[4 * s + 2] == 0;
    const int32_t o = t.history[4 * s + 3] == 0;
    in[0] = int16_t(r);
    in[1] = int16_t(st);
    in[2] = int16_t(2 * hq - 255);
    in[3] = int16_t(st * (z - o));
    in[4] = int16_t((z ? hq : 0) - (o ? 255 - hq : 0));
    in[5] = int16_t((o ? hq : 0) - (z ? 255 - hq : 0));
}

}  // namespace vorlix
