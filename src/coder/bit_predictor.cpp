// Bit predictor: coding-state update, the orchestrator and the refinement chain.
#include "coder/bit_predictor.h"

#include "coder/coding_state.h"
#include "models/model_orchestrator.h"
#include "primitives/logistic.h"

namespace {

// Contexts of the coming bit: partial byte with the last one, two and three bytes.
struct RefinerContexts {
    // Each stays below 65536, the context count of r2 to r7: order1 is exact, while order2 and
    // order3 are hashes cut to 16 bits.
    int32_t order1, order2, order3;
};

RefinerContexts refiner_contexts() {
    const uint32_t c0 = uint32_t(coding_state.partial_byte);
    const uint32_t c1 = byte_history.back(1), c2 = byte_history.back(2), c3 = byte_history.back(3);
    // Partial byte 5 after last byte 65 gives order1 = 5 + 256 * 65 = 16645. c0 is below 256, so
    // the XOR changes only the low 8 bits of a hash, and the contexts within one byte share a
    // group of 256.
    return {int32_t(c0 + 256 * c1), int32_t((combine_hash(c1, c2) & 0xFFFF) ^ c0),
            int32_t((combine_hash(c1, c2, c3) & 0xFFFF) ^ c0)};
}

}  // namespace

void RefinementChain::prefetch_rows() const {
    const RefinerContexts x = refiner_contexts();
    r2.prefetch_row(x.order1);
    r3.prefetch_row(x.order2);
    r4.prefetch_row(x.order3);
    r5.prefetch_row(x.order1);
    r6.prefetch_row(x.order2);
    r7.prefetch_row(x.order3);
}

int32_t RefinementChain::refine(int32_t pr) {
    const int32_t c0 = coding_state.partial_byte;
    const auto [order1, order2, order3] = refiner_contexts();

    const int32_t s = logit(pr);
    const int32_t p1 = r1.refine(s, c0);
    const int32_t p2 = r2.refine(s, order1);
    const int32_t p3 = r3.refine(s, order2);
    const int32_t p4 = r4.refine(s, order3);
    // The second stage starts from p1, so r1 has to run before r5 to r7.
    const int32_t s1 = logit(p1);
    const int32_t p5 = r5.refine(s1, order1);
    const int32_t p6 = r6.refine(s1, order2);
    const int32_t p7 = r7.refine(s1, order3);

    outputs[0] = p1, outputs[1] = p2, outputs[2] = p3, outputs[3] = p4;
    outputs[4] = p5, outputs[5] = p6, outputs[6] = p7;
    // Each of the eight values weighs one eighth, and the added 2 and 1 round to nearest: a = 2000
    // and b = 2003 give 2002.
    const int32_t a = (pr + p2 + p3 + p4 + 2) >> 2;
    const int32_t b = (p1 + p5 + p6 + p7 + 2) >> 2;
    return (a + b + 1) >> 1;
}

BitPredictor::BitPredictor() = default;
BitPredictor::~BitPredictor() = default;

void BitPredictor::update() {
    // Comes first, because the prefetch, the models and the refiners must all see the contexts of
    // the coming bit.
    advance_coding_state();
    // The refiners exist before any model object.
    if (!chain_) chain_ = std::make_unique<RefinementChain>();
    // Started before the models run, so that the rows can load while predict works.
    chain_->prefetch_rows();
    p = chain_->refine(ModelOrchestrator::predict());
}
