// Contexts from the bytes that followed earlier occurrences of the last byte and pair.
#pragma once
#include <cstdint>

#include "primitives/logistic_mixer.h"

struct SuccessorModel {
    static void predict(LogisticMixer& m);
};
