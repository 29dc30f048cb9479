// Instruction-structure contexts for x86 machine code.
#pragma once
#include <cstdint>

#include "primitives/logistic_mixer.h"

struct X86CodeModel {
    // At a byte boundary, before any map predicts.
    static void set_contexts();
    static void predict(LogisticMixer& m);
    // The contexts set at the last byte boundary (for tests).
    static const uint32_t* contexts();
};

// Context for an opcode assumed i + 1 bytes back (i = 0..11): prefix flags
// in bits 0..3, the opcode in bits 4..11, the ModRM mode and r/m bits of the
// byte after it from bit 12, and `extra` (0..255) from bit 20.
uint32_t x86_context(int32_t i, uint32_t extra);
