// The probability of the next bit: orchestrator output refined by a chain of
// seven refiners.
#pragma once
#include <cstdint>
#include <memory>

struct BitPredictorParts;

class BitPredictor {
public:
    BitPredictor();
    ~BitPredictor();
    int32_t p = 2048;  // probability that the next bit is 1, 0..4095
    // Called after the coder stored the coded bit in coding_state.last_bit.
    void update();

private:
    std::unique_ptr<BitPredictorParts> parts_;  // created on the first update
};
