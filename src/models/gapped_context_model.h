// Contexts with gaps, masked bytes and character classes.
#pragma once
#include <cstdint>

#include "primitives/logistic_mixer.h"

struct GappedContextModel {
    static void predict(LogisticMixer& m, int32_t l8, int32_t order_count);
};
