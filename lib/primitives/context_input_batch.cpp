// SPDX-License-Identifier: LGPL-3.0-or-later
// One bit's context inputs of several maps: the state maps in one pass, the
// kernel once per run of adjacent inputs.
#include "primitives/context_input_batch.h"

#include "primitives/bit_history.h"
#include "primitives/logistic.h"

namespace vorlix {

ContextInputBatch::ContextInputBatch(int32_t contexts)
    : kernels_(&current_kernel_form()),
      tables_{logit_table.table.data(), bit_history_table[0], one_sided_states.data()},
      capacity_(contexts),
      run_(new uint32_t[size_t(contexts) + 16]()),
      states_(new int32_t[size_t(contexts) + 16]()),
      probs_(new uint16_t[size_t(contexts) + 16]()),
      parts_(new Part[size_t(contexts)]()),
      runs_(new Run[size_t(contexts)]()) {}

void ContextInputBatch::finish(int32_t partial_byte, int32_t bit_index, int32_t bit) {
    // Each state map reads only its own table: their loads overlap.
    const int32_t* state = states_.get();
    uint16_t* prob = probs_.get();
    for (int32_t p = 0; p < part_count_; ++p) {
        StateProbMap* const maps = parts_[p].maps;
        const int32_t n = parts_[p].n;
        for (int32_t i = 0; i < n; ++i) prob[i] = maps[i].predict(state[i], bit);
        state += n;
        prob += n;
    }
    for (int32_t r = 0; r < run_count_; ++r) {
        const Run& run = runs_[r];
        kernels_->context_inputs(run_.get() + run.first, states_.get() + run.first, probs_.get() + run.first, run.n,
                                 partial_byte, bit_index, &tables_, run.out);
    }
    used_ = part_count_ = run_count_ = 0;
}

}  // namespace vorlix
