// SPDX-License-Identifier: LGPL-3.0-or-later
// Gated two-layer mixer of logit-domain predictions in 16-bit fixed point.
#pragma once
#include <cassert>
#include <cstdint>
#include <memory>

#include "base/tracked_array.h"
#include "primitives/memory_hints.h"

namespace vorlix {

struct KernelForm;

class LogisticMixer {
public:
    // Weight sets selected per bit at most (the main mixer selects seven).
    static constexpr int32_t max_selections = 8;
    // The largest input magnitude any model gives: the repeat model's length
    // input, 32 * 64; every other input is a stretched probability
    // (-2047..2047) or smaller.
    static constexpr int32_t max_input = 2048;
    // The largest error magnitude that moves no weight, for inputs within
    // max_input; learn() trains no set whose error is within it.
    static constexpr int32_t max_still_error = 15;

    // A coding of `input_bytes` decides the huge-page advice of the weights.
    // The mixer runs the kernel form of the resources current when it is made.
    LogisticMixer(int32_t inputs, int32_t weight_sets, int32_t selections, int32_t initial_weight,
                  int64_t input_bytes = unknown_input_bytes);
    ~LogisticMixer();
    LogisticMixer(const LogisticMixer&) = delete;
    LogisticMixer& operator=(const LogisticMixer&) = delete;

    // Debug builds check that a bit's inputs fit the input slots.
    void add_input(int32_t x) {
        assert(input_count_ < input_capacity_);
        assert(x >= -max_input && x <= max_input);
        inputs_[input_count_++] = int16_t(x);
    }
    // The next n input slots, to be filled by the caller in order.
    int16_t* append_inputs(int32_t n) {
        assert(input_count_ + n <= input_capacity_);
        int16_t* p = inputs_.data() + input_count_;
        input_count_ += n;
        return p;
    }
    void select_weights(int32_t cx, int32_t range) {
        selected_sets_[selected_count_++] = set_base_ + cx;
        set_base_ += range;
    }
    // Probability 0..4095 that the next bit is 1; trains the second layer
    // first with the bit given to the last learn.
    int32_t mix();
    // Trains the selected sets with `bit`, the bit coded since the last mix,
    // and clears the bit's state.
    void learn(int32_t bit);
    int32_t input_count() const { return input_count_; }
    int32_t input(int32_t i) const { return inputs_[i]; }
    const int16_t* weight_set(int32_t k) const { return weights_.data() + int64_t(k) * input_capacity_; }
    const LogisticMixer* final_layer() const { return final_layer_.get(); }

private:
    void selected_rows(int16_t** rows);  // the rows of the selected sets, in order

    const KernelForm* kernels_;
    int32_t input_capacity_;
    int32_t weight_set_count_;
    int32_t output_count_;
    TrackedArray<int16_t, 16> inputs_;
    TrackedArray<int16_t, 16> weights_;
    TrackedArray<int32_t> selected_sets_;
    int32_t selected_count_ = 0;
    int32_t set_base_ = 0;
    int32_t input_count_ = 0;
    int32_t learned_bit_ = 0;  // the bit of the last learn, for the second layer
    TrackedArray<int32_t> outputs_;
    std::unique_ptr<LogisticMixer> final_layer_;
};

}  // namespace vorlix
