// SPDX-License-Identifier: LGPL-3.0-or-later
// The probability of the next bit: orchestrator output refined by a chain of seven refiners.
#pragma once
#include <cstdint>
#include <memory>

#include "models/coding_state.h"
#include "models/model_orchestrator.h"
#include "primitives/prob_refiner.h"
#include "primitives/random_sequence.h"

namespace vorlix {

// The final correction of the mixer's probability in low-order contexts.
// Refiners 1-4 refine the mixer output, 5-7 the output of refiner 1.
struct RefinementChain {
    // Created in this order.
    ProbRefiner by_partial_byte;  // refiner 1: partial byte (256 contexts)
    ProbRefiner by_order1;        // refiner 2: partial byte and last byte (65536, as all below)
    ProbRefiner by_order2;        // refiner 3: partial byte and hash of the last two bytes
    ProbRefiner by_order3;        // refiner 4: partial byte and hash of the last three bytes
    ProbRefiner second_order1;    // refiner 5: as 2, on refiner 1's output
    ProbRefiner second_order2;    // refiner 6: as 3, on refiner 1's output
    ProbRefiner second_order3;    // refiner 7: as 4, on refiner 1's output

    // For a coding of `input_bytes` (the refiners' huge-page advice).
    explicit RefinementChain(int64_t input_bytes = unknown_input_bytes);

    int32_t outputs[7] = {};  // p1..p7 of the last call

    // Contexts of the coming bit: partial byte with the last one, two and three bytes.
    struct Contexts {
        int32_t order1, order2, order3;
    };
    static Contexts contexts_of(const CodingState& coded);
    // Trains every refiner with the last bit and returns the average of pr
    // and the seven refined probabilities (0..4095); x = contexts_of(coded).
    int32_t refine(int32_t pr, const CodingState& coded, const Contexts& x);
    // Starts loading the rows refine will read in contexts x.
    void prefetch_rows(const Contexts& x) const;
};

class BitPredictor {
public:
    // Reads and advances `coded`; the models' context maps draw from `random`.
    BitPredictor(CodingState& coded, RandomSequence& random, int32_t level);
    ~BitPredictor();
    BitPredictor(const BitPredictor&) = delete;
    BitPredictor& operator=(const BitPredictor&) = delete;

    int32_t p = 2048;  // probability that the next bit is 1, 0..4095
    // Called after the coder stored the coded bit in coded.last_bit.
    void update();

    CodingState& coded;
    // Created on the first update, after the refiners; null before it.
    const ModelOrchestrator* orchestrator() const { return orchestrator_.get(); }

private:
    RandomSequence& random_;
    int32_t level_;
    std::unique_ptr<RefinementChain> chain_;
    std::unique_ptr<ModelOrchestrator> orchestrator_;
};

}  // namespace vorlix
