// Word, word-sequence and text-column contexts.
#pragma once
#include <cstdint>

#include "primitives/logistic_mixer.h"

// The model's plain fields, readable by tests through TextWordModel::fields().
struct TextWordFields {
    uint32_t word_hash[5] = {};  // current word, then the four before it, newest first
    uint32_t letter_hash = 0;    // every letter seen, across word boundaries
    int32_t last_newline = -2;   // stream position of the last newline
    int32_t prev_newline = -3;   // position of the newline before it
    uint32_t contexts[20] = {};  // the contexts set at the last byte boundary
};

struct TextWordModel {
    // At a byte boundary, before any map predicts.
    static void set_contexts();
    static void predict(LogisticMixer& m);
    static const TextWordFields& fields();
};
