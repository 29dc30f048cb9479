// Baseline JPEG tracking, Huffman decoding and coefficient prediction.
#pragma once
#include <cstdint>

#include "primitives/logistic_mixer.h"

struct JpegModel {
    static int32_t predict(LogisticMixer& m);
};
