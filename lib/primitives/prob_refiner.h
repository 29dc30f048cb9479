// SPDX-License-Identifier: LGPL-3.0-or-later
// Per-context correction of a probability by interpolation over 33 logit points.
#pragma once
#include <cstdint>

#include "base/tracked_array.h"
#include "primitives/memory_hints.h"

namespace vorlix {

class ProbRefiner {
public:
    // A coding of `input_bytes` decides the huge-page advice of the entries.
    explicit ProbRefiner(int32_t contexts, int64_t input_bytes = unknown_input_bytes);
    // Trains the two entries of the previous call with `bit`, the bit coded
    // since, then interpolates for logit s (-2047..2047) in context cx.
    int32_t refine(int32_t s, int32_t cx, int32_t bit) {
        // Target just above 65535 so that a run of 1s can reach 65535.
        int32_t g = bit * 65662;
        for (int32_t k = 0; k < 2; ++k) {
            int32_t e = entry(context_ + k, point_ + k);
            entries_[context_ + k] = uint16_t(e + ((g - e) >> 7) - initial_[point_ + k]);
        }
        point_ = (s + 2048) >> 7;
        context_ = cx * 33 + point_;
        int32_t w = s & 127;
        return (entry(context_, point_) * (128 - w) + entry(context_ + 1, point_ + 1) * w) >> 11;
    }

    // Starts loading the two cache lines the 33 entries of context cx may
    // span, before the probability to refine is known.
    void prefetch_row(int32_t cx) const {
        prefetch_line(entries_.data() + cx * 33);
        prefetch_line(entries_.data() + cx * 33 + 32);
    }

private:
    // Entry i at point j (i mod 33) is stored as its change from the point's
    // starting value, modulo 2^16: the table starts as zeros, which fresh
    // pages from the system already are, so a coding pays only for the
    // rows it touches.
    int32_t entry(int32_t i, int32_t j) const { return uint16_t(entries_[i] + initial_[j]); }

    int32_t context_ = 0;
    int32_t point_ = 0;  // context_ mod 33
    uint16_t initial_[33];
    TrackedArray<uint16_t> entries_;
};

}  // namespace vorlix
