// SPDX-License-Identifier: LGPL-3.0-or-later
// Instruction-structure contexts for x86 machine code.
#pragma once
#include <cstdint>

#include "models/coding_state.h"
#include "primitives/hashed_context_map.h"
#include "primitives/logistic_mixer.h"

namespace vorlix {

struct X86CodeModel {
    static constexpr int32_t input_count = 6 * 12;

    const CodingState& coded;
    HashedContextMap map;
    uint32_t contexts[12] = {};  // the contexts set at the last byte boundary

    X86CodeModel(const CodingState& coded, RandomSequence& random, int32_t level);

    // At a byte boundary, before any map predicts.
    void set_contexts();
    void predict(LogisticMixer& m);
};

// Context for an opcode assumed i + 1 bytes back (i = 0..11): prefix flags
// in bits 0..3, the opcode in bits 4..11, the ModRM mode and r/m bits of the
// byte after it from bit 12, and `extra` (0..255) from bit 20.
uint32_t x86_context(const CodingState& coded, int32_t i, uint32_t extra);

}  // namespace vorlix
