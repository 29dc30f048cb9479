// Instruction-structure contexts for x86 machine code.
#pragma once
#include <cstdint>

#include "primitives/logistic_mixer.h"

struct X86CodeModel {
    static void predict(LogisticMixer& m);
};
