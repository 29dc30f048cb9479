// Per-context correction of a probability by interpolation over 33 logit points.
#pragma once
#include <cstdint>

#include "coder/coding_state.h"
#include "driver/tracked_array.h"

class ProbRefiner {
public:
    explicit ProbRefiner(int32_t contexts);
    // Trains the two entries of the previous call with last_bit, then
    // interpolates for logit s (-2047..2047) in context cx.
    int32_t refine(int32_t s, int32_t cx);

private:
    int32_t context_ = 0;
    int32_t contexts_;
    TrackedArray<uint16_t> entries_;
};
