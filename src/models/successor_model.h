// Contexts from the bytes that followed earlier occurrences of the last byte and pair.
#pragma once
#include <cstdint>

#include "primitives/logistic_mixer.h"

// The model's plain fields, readable by tests through SuccessorModel::fields().
struct SuccessorFields {
    uint32_t followers1[256] = {};    // last four bytes after each byte value, newest lowest
    uint16_t followers2[65536] = {};  // last two bytes after each pair (older byte high)
    uint32_t contexts[6] = {};        // the contexts set at the last byte boundary
};

struct SuccessorModel {
    // At a byte boundary, before any map predicts.
    static void set_contexts();
    static void predict(LogisticMixer& m);
    static const SuccessorFields& fields();
};
