// SPDX-License-Identifier: LGPL-3.0-or-later
// Bit predictor: coding-state update, the orchestrator and the refinement chain.
#include "coder/bit_predictor.h"

#include "primitives/logistic.h"

namespace vorlix {

// Turns the models' prediction into the final probability of the next bit. Each update first
// advances the coding state, then derives three table contexts from it, prefetches their rows,
// runs the models and passes their output through two stages of refiners. The same contexts serve
// prefetch and refinement, so the state must not change between them.
RefinementChain::Contexts RefinementChain::contexts_of(const CodingState& coded) {
    const uint32_t c0 = uint32_t(coded.partial_byte);
    const uint32_t c1 = coded.back(1), c2 = coded.back(2), c3 = coded.back(3);
    // With c0 below 256, order1 peaks at 255 + 256 * 255 = 65535, and the xor touches only the low
    // eight bits of a masked hash, so all three index 65536 rows.
    return {int32_t(c0 + 256 * c1), int32_t((combine_hash(c1, c2) & 0xFFFF) ^ c0),
            int32_t((combine_hash(c1, c2, c3) & 0xFFFF) ^ c0)};
}

RefinementChain::RefinementChain(int64_t input_bytes)
    : by_partial_byte(256, input_bytes),
      by_order1(65536, input_bytes),
      by_order2(65536, input_bytes),
      by_order3(65536, input_bytes),
      second_order1(65536, input_bytes),
      second_order2(65536, input_bytes),
      second_order3(65536, input_bytes) {}

void RefinementChain::prefetch_rows(const Contexts& x) const {
    by_order1.prefetch_row(x.order1);
    by_order2.prefetch_row(x.order2);
    by_order3.prefetch_row(x.order3);
    second_order1.prefetch_row(x.order1);
    second_order2.prefetch_row(x.order2);
    second_order3.prefetch_row(x.order3);
}

int32_t RefinementChain::refine(int32_t pr, const CodingState& coded, const Contexts& x) {
    const int32_t c0 = coded.partial_byte;
    const int32_t bit = coded.last_bit;
    const auto [order1, order2, order3] = x;

    const int32_t s = logit(pr);
    const int32_t p1 = by_partial_byte.refine(s, c0, bit);
    const int32_t p2 = by_order1.refine(s, order1, bit);
    const int32_t p3 = by_order2.refine(s, order2, bit);
    const int32_t p4 = by_order3.refine(s, order3, bit);
    // The second stage starts from p1, not pr, so by_partial_byte must run first.
    const int32_t s1 = logit(p1);
    const int32_t p5 = second_order1.refine(s1, order1, bit);
    const int32_t p6 = second_order2.refine(s1, order2, bit);
    const int32_t p7 = second_order3.refine(s1, order3, bit);

    outputs[0] = p1, outputs[1] = p2, outputs[2] = p3, outputs[3] = p4;
    outputs[4] = p5, outputs[5] = p6, outputs[6] = p7;
    // Adding 2 before the shift rounds to nearest: 2000, 2010, 2020 and 2031 give 8063 >> 2 =
    // 2015.
    const int32_t a = (pr + p2 + p3 + p4 + 2) >> 2;
    const int32_t b = (p1 + p5 + p6 + p7 + 2) >> 2;
    return (a + b + 1) >> 1;
}

BitPredictor::BitPredictor(CodingState& coded, RandomSequence& random, int32_t level)
    : coded(coded), random_(random), level_(level) {}

BitPredictor::~BitPredictor() = default;

void BitPredictor::update() {
    coded.advance();
    // The refiners exist before any model object.
    if (!chain_) {
        // Built on the first update, so the tables are sized from expected_bytes as it stands
        // then, not at construction.
        chain_ = std::make_unique<RefinementChain>(coded.expected_bytes);
        orchestrator_ = std::make_unique<ModelOrchestrator>(coded, random_, level_);
    }
    // The models read the coding state and leave it as it is.
    const RefinementChain::Contexts x = RefinementChain::contexts_of(coded);
    // Requested before predict() so the rows can load while the models run.
    chain_->prefetch_rows(x);
    p = chain_->refine(orchestrator_->predict(), coded, x);
}

}  // namespace vorlix
