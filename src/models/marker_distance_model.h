// Last byte with its distance to the last zero, space and line end.
#pragma once
#include <cstdint>

#include "primitives/logistic_mixer.h"

struct MarkerDistanceModel {
    static void predict(LogisticMixer& m);
};
