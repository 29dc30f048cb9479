// Contexts with gaps, masked bytes and character classes.
#pragma once
#include <cstdint>

#include "primitives/logistic_mixer.h"

struct GappedContextModel {
    // At a byte boundary, before any map predicts: every context of the
    // coming byte but the one from the order count.
    static void set_contexts(int32_t l8);
    // At bit 0, order_count (the order map's count of this bit) gives the
    // last context.
    static void predict(LogisticMixer& m, int32_t order_count);
    // Character classes of the recent bytes, 3 bits each, newest lowest (for tests).
    static uint32_t class_history();
};

// Character class 0..4 of a byte: 0 for every even byte; odd bytes are
// letters (1), other printable non-digits (2), white space (3) or the rest (4).
uint32_t char_class(uint32_t c);
