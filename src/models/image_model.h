// Predicts the pixels of uncompressed BMP and TIFF images found in the stream.
#pragma once
#include <cstdint>

#include "primitives/logistic_mixer.h"

struct ImageModel {
    static int32_t predict(LogisticMixer& m);
};
