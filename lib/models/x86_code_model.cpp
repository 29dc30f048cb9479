// SPDX-License-Identifier: LGPL-3.0-or-later
// Twelve instruction contexts, one per assumed opcode position 1 to 12 bytes back.
#include "models/x86_code_model.h"

#include "models/context_map_step.h"

namespace vorlix {

X86CodeModel::X86CodeModel(const CodingState& coded, RandomSequence& random, int32_t level)
    : coded(coded), map(int64_t(128 * 1024) << level, 12, random, coded.expected_bytes) {}

uint32_t x86_context(const CodingState& coded, int32_t i, uint32_t extra) {
    const uint32_t op = coded.back(i + 1);
    const uint32_t p1 = coded.back(i + 2);
    const uint32_t p2 = coded.back(i + 3);
    // Two-byte opcode, operand-size and address-size prefixes in the two bytes before.
    uint32_t f = 0;
    if (p1 == 0x0F) f += 1;
    if (p1 == 0x66) f += 2;
    if (p1 == 0x67) f += 3;
    if (p2 == 0x0F) f += 4;
    if (p2 == 0x66) f += 8;
    if (p2 == 0x67) f += 12;
    const uint32_t modrm = i > 0 ? (uint32_t(coded.back(i)) & 0xC7) << 12 : 0;
    return f | op << 4 | modrm | extra << 20;
}

void X86CodeModel::set_contexts() {
    // Positions 6 to 12 back also hold the last byte.
    for (int32_t i = 0; i < 12; ++i) {
        contexts[i] = x86_context(coded, i, i > 4 ? coded.back(1) : 0);
        map.set_context(contexts[i]);
    }
}

void X86CodeModel::predict(LogisticMixer& m) { predict_map(map, m, coded); }

}  // namespace vorlix
