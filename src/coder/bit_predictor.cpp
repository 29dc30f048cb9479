#include "coder/bit_predictor.h"

#include "coder/coding_state.h"

// Placeholder until the refinement chain is built: follows the coding state
// and keeps p at 2048.
struct BitPredictorParts {};

BitPredictor::BitPredictor() = default;
BitPredictor::~BitPredictor() = default;

void BitPredictor::update() { advance_coding_state(); }
