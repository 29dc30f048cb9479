// Word, word-sequence and text-column contexts.
#pragma once
#include <cstdint>

#include "primitives/logistic_mixer.h"

struct TextWordModel {
    static void predict(LogisticMixer& m);
};
