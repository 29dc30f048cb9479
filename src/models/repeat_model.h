// Predicts the byte that followed the last occurrence of the recent bytes.
#pragma once
#include <cstdint>

#include "primitives/logistic_mixer.h"

struct RepeatModel {
    static int32_t predict(LogisticMixer& m);
};
