// SPDX-License-Identifier: LGPL-3.0-or-later
// The mixer's layers: weighted sums of the inputs through the kernels, and
// training of the selected weight sets.
#include "primitives/logistic_mixer.h"

#include "base/failure.h"
#include "kernels/kernel_forms.h"
#include "primitives/logistic.h"
#include "primitives/memory_hints.h"

namespace vorlix {

LogisticMixer::LogisticMixer(int32_t inputs, int32_t weight_sets, int32_t selections, int32_t initial_weight,
                             int64_t input_bytes)
    : kernels_(&current_kernel_form()),
      input_capacity_((inputs + 7) & ~7),
      weight_set_count_(weight_sets),
      output_count_(selections),
      inputs_(input_capacity_),
      weights_(input_capacity_ * weight_sets),
      selected_sets_(selections),
      outputs_(selections) {
    if (selections > max_selections) fail("mixer: too many weight-set selections");
    for (int32_t i = 0; i < output_count_; ++i) outputs_[i] = 2048;
    const int64_t weight_count = int64_t(input_capacity_) * weight_set_count_;
    // Every bit reads and trains the selected rows, scattered.
    advise_huge_pages(weights_.data(), weight_count * 2, input_bytes, int64_t(selections) * 8 * 4096);
    weights_[0] = int16_t(initial_weight);
    weights_.repeat_prefix(1);
    if (selections > 1) final_layer_ = std::make_unique<LogisticMixer>(selections, 1, 1, 32767);
}

void LogisticMixer::selected_rows(int16_t** rows) {
    for (int32_t i = 0; i < selected_count_; ++i)
        rows[i] = weights_.data() + int64_t(selected_sets_[i]) * input_capacity_;
}

// The second layer goes first.
LogisticMixer::~LogisticMixer() { final_layer_.reset(); }

int32_t LogisticMixer::mix() {
    while (input_count_ & 7) add_input(0);
#ifndef NDEBUG
    // The inputs written through append_inputs too: learn() relies on the bound.
    for (int32_t i = 0; i < input_count_; ++i) assert(inputs_[i] >= -max_input && inputs_[i] <= max_input);
#endif
    if (!final_layer_) {
        outputs_[0] = logistic(kernels_->dot_product(inputs_.data(), weights_.data(), input_count_) >> 8);
        return outputs_[0];
    }
    final_layer_->learn(learned_bit_);
    // All selected sets in one pass over the inputs.
    int16_t* rows[max_selections];
    int32_t sums[max_selections];
    selected_rows(rows);
    kernels_->dot_product_sets(inputs_.data(), rows, selected_count_, input_count_, sums);
    for (int32_t i = 0; i < selected_count_; ++i) {
        outputs_[i] = logistic(sums[i] >> 5);
        final_layer_->add_input(logit(outputs_[i]));
    }
    final_layer_->select_weights(0, 1);
    return final_layer_->mix();
}

// Training moves weight i by ((a * e) >> 16 + 1) >> 1, with a = sat(2 t[i])
// and e the error (the kernel takes its low 16 bits, which hold it: outputs
// are 0..4095, so |e| <= 7 * 4096). The shift rounds down, so the step is 0
// exactly where (a * e) >> 16 is -1 or 0, that is -65536 <= a * e <= 65535;
// a zero step leaves the weight as it was, saturated or not. Inputs are
// within max_input = 2048, so |a| <= 4096, and |e| <= 15 gives
// |a * e| <= 61440: no weight of the set moves. At |e| = 16 one can (a = 4096,
// e = 16: a * e = 65536, a step of 1), so 15 is the largest such bound.
// Errors are multiples of 7: sets with an output within 2 of the bit are
// left out.
void LogisticMixer::learn(int32_t bit) {
    int16_t* rows[max_selections];
    int32_t errs[max_selections];
    selected_rows(rows);
    bool any_still = false;
    for (int32_t i = 0; i < selected_count_; ++i) {
        errs[i] = ((bit << 12) - outputs_[i]) * 7;
        any_still |= errs[i] >= -max_still_error && errs[i] <= max_still_error;
    }
    learned_bit_ = bit;
    int32_t trained = selected_count_;
    if (any_still) {
        // Rarely: the sets past the bound moved to the front, in order.
        trained = 0;
        for (int32_t i = 0; i < selected_count_; ++i) {
            if (errs[i] >= -max_still_error && errs[i] <= max_still_error) continue;
            rows[trained] = rows[i];
            errs[trained++] = errs[i];
        }
    }
    if (trained > 0) kernels_->train_sets(inputs_.data(), rows, trained, input_count_, errs);
    selected_count_ = 0;
    set_base_ = 0;
    input_count_ = 0;
}

}  // namespace vorlix
