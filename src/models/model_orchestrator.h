// Runs every model once per bit and mixes their predictions.
#pragma once
#include <cstdint>

// Probability 0..4095 that the next bit is 1; called once per coded bit after
// the coding state includes the bit just coded.
struct ModelOrchestrator {
    static int32_t predict();
};
