// Bit-row contexts for one-bit images 216 bytes wide.
#pragma once
#include <cstdint>

#include "primitives/logistic_mixer.h"

struct BilevelRowModel {
    static void predict(LogisticMixer& m);
};
