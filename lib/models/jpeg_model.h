// SPDX-License-Identifier: LGPL-3.0-or-later
// Baseline JPEG tracking, Huffman decoding and coefficient prediction.
#pragma once
#include <cstdint>
#include <memory>

#include "models/coding_state.h"
#include "models/jpeg_coefficients.h"
#include "models/jpeg_tracking.h"
#include "primitives/logistic_mixer.h"

namespace vorlix {

struct JpegModel {
    static constexpr int32_t input_count = 1;

    const CodingState& coded;
    int32_t level;
    JpegTracking tracking;  // created with the model, at its first call
    std::unique_ptr<JpegCoefficientModel> coefficients;  // created at the first scan bit

    JpegModel(const CodingState& coded, int32_t level) : coded(coded), level(level) {}

    // Returns 1 while the JPEG path is to be used (having added one input),
    // else 0.
    int32_t predict(LogisticMixer& m);
};

}  // namespace vorlix
