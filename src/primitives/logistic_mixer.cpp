// The mixer's layers: weighted sums of the inputs through the kernels, and
// training of the selected weight sets.
#include "primitives/logistic_mixer.h"

#include "coder/coding_state.h"
#include "kernels/kernels.h"
#include "primitives/logistic.h"
#include "primitives/memory_hints.h"

// Mixes the inputs into one 12-bit probability: each selected weight set gives an output, and a
// one-set final layer combines them when there are several selections. Inputs and selections must
// be in place before mix, and learn must follow once the bit is known, before new inputs arrive.
LogisticMixer::LogisticMixer(int32_t inputs, int32_t weight_sets, int32_t selections, int32_t initial_weight)
    : input_capacity_((inputs + 7) & ~7),
      weight_set_count_(weight_sets),
      output_count_(selections),
      inputs_(input_capacity_),
      weights_(input_capacity_ * weight_sets),
      selected_sets_(selections),
      outputs_(selections) {
    for (int32_t i = 0; i < output_count_; ++i) outputs_[i] = 2048;
    const int64_t weight_count = int64_t(input_capacity_) * weight_set_count_;
    // Must precede the loop below, whose writes touch the pages; each weight takes 2 bytes.
    advise_huge_pages(weights_.data(), weight_count * 2);
    for (int64_t i = 0; i < weight_count; ++i) weights_[i] = int16_t(initial_weight);
    // The final layer has one selection, so it creates no further layer.
    if (selections > 1) final_layer_ = std::make_unique<LogisticMixer>(selections, 1, 1, 32767);
}

// The second layer goes first.
LogisticMixer::~LogisticMixer() { final_layer_.reset(); }

int32_t LogisticMixer::mix() {
    while (input_count_ & 7) add_input(0);
    if (!final_layer_) {
        outputs_[0] = logistic(dot_product(inputs_.data(), weights_.data(), input_count_) >> 8);
        return outputs_[0];
    }
    // Trains the final layer on its previous inputs and output, then empties it for the loop
    // below.
    final_layer_->learn();
    for (int32_t i = 0; i < selected_count_; ++i) {
        const int16_t* w = weights_.data() + int64_t(selected_sets_[i]) * input_capacity_;
        outputs_[i] = logistic(dot_product(inputs_.data(), w, input_count_) >> 5);
        final_layer_->add_input(logit(outputs_[i]));
    }
    final_layer_->select_weights(0, 1);
    return final_layer_->mix();
}

void LogisticMixer::learn() {
    for (int32_t i = 0; i < selected_count_; ++i) {
        // For bit 1 and output 3072 the error is 1024 * 7 = 7168; for bit 0 it is -21504.
        int32_t err = ((coding_state.last_bit << 12) - outputs_[i]) * 7;
        int16_t* w = weights_.data() + int64_t(selected_sets_[i]) * input_capacity_;
        train(inputs_.data(), w, input_count_, err);
    }
    // Cleared only here, because training needs the counts that mix used.
    selected_count_ = 0;
    set_base_ = 0;
    input_count_ = 0;
}
