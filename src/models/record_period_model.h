// Fixed-length record detection and column contexts.
#pragma once
#include <cstdint>

#include "primitives/logistic_mixer.h"

struct RecordPeriodModel {
    static void predict(LogisticMixer& m);
};
