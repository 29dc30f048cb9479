// The probability of the next bit: orchestrator output refined by a chain of seven refiners.
#pragma once
#include <cstdint>
#include <memory>

#include "primitives/prob_refiner.h"

// The final correction of the mixer's probability in low-order contexts.
// Refiners 1-4 refine the mixer output, 5-7 the output of refiner 1.
struct RefinementChain {
    // Created in this order.
    ProbRefiner r1{256};    // partial byte
    ProbRefiner r2{65536};  // partial byte and last byte
    ProbRefiner r3{65536};  // partial byte and hash of the last two bytes
    ProbRefiner r4{65536};  // partial byte and hash of the last three bytes
    ProbRefiner r5{65536};  // as r2
    ProbRefiner r6{65536};  // as r3
    ProbRefiner r7{65536};  // as r4

    int32_t outputs[7] = {};  // p1..p7 of the last call

    // Trains every refiner with last_bit and returns the average of pr and
    // the seven refined probabilities (0..4095).
    int32_t refine(int32_t pr);
    // Starts loading the rows refine will read for the coming bit.
    void prefetch_rows() const;
};

class BitPredictor {
public:
    BitPredictor();
    ~BitPredictor();
    int32_t p = 2048;  // probability that the next bit is 1, 0..4095
    // Called after the coder stored the coded bit in coding_state.last_bit.
    void update();

private:
    std::unique_ptr<RefinementChain> chain_;  // created on the first update
};
