// SPDX-License-Identifier: LGPL-3.0-or-later
// Predicts the pixels of uncompressed BMP and TIFF images found in the stream.
#pragma once
#include <cstdint>

#include "models/coding_state.h"
#include "primitives/direct_prob_map.h"
#include "primitives/hashed_context_map.h"
#include "primitives/logistic_mixer.h"

namespace vorlix {

struct ImageModel {
    // Inputs of a modelled bit: one per direct map, six per pixel-map context.
    static constexpr int32_t input_count = 6 + 6 * 8;

    const CodingState& coded;
    int32_t image_end = 0;  // last stream position modelled as image
    int32_t row_bytes = 0;  // 0 while no image is modelled
    int32_t tiff_mark = 0;  // position right after a pending TIFF signature
    // Created in this order. The direct maps predict the pixel byte from
    // one neighbour estimate each (w left, n above, nw and ne diagonal).
    DirectProbMap average_wn{65536};       // A: (w + n) / 2
    DirectProbMap gradient_nw{65536};      // B: (w + n - nw) / 2
    DirectProbMap left_trend{65536};       // C: (2w - the pixel left of w) / 2
    DirectProbMap above_trend{65536};      // D: (2n - the pixel above n) / 2
    DirectProbMap gradient_ne{65536};      // E: (w + n - ne) / 2
    DirectProbMap mean_variance{131072};   // F: mean of w, n, nw, ne and their variance
    HashedContextMap pixels;

    ImageModel(const CodingState& coded, RandomSequence& random, int32_t level);

    // Returns the pixel-row length while an image is modelled, else 0.
    int32_t predict(LogisticMixer& m);

private:
    void bitmap_test(int32_t p);
    void tiff_test(int32_t p);
    void set_contexts(int32_t p);
    int32_t le32_at(int32_t i) const;
    int32_t le16_at(int32_t i) const;
};

}  // namespace vorlix
