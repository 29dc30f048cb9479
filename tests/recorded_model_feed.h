// Test support for the image and JPEG models: codes bytes bit by bit and
// records, for every bit, what the model returned and how many inputs it added.
#pragma once
#include <cstdint>
#include <vector>

#include "general_models_feed.h"

template <int32_t (*Predict)(LogisticMixer&)>
struct RecordedFeed {
    struct Call {
        std::vector<int32_t>* results;
        void operator()(LogisticMixer& m) const { results->push_back(Predict(m)); }
    };

    std::vector<int32_t> results;  // per bit, since the last clear()
    std::vector<int32_t> inputs;   // per bit, since the last clear()
    ModelFeed<Call> feed;

    explicit RecordedFeed(int32_t level = 0) : feed(Call{&results}, level) {}

    void clear() {
        results.clear();
        inputs.clear();
    }
    // Codes c; its eight calls come after its eight bits, so the last one is
    // the call at the next byte boundary.
    void byte(uint8_t c) {
        feed.byte(c);
        inputs.insert(inputs.end(), feed.inputs_per_bit.begin(), feed.inputs_per_bit.end());
    }
    void bytes(const std::vector<uint8_t>& v) {
        for (uint8_t c : v) byte(c);
    }
    void zeros(int32_t n) {
        for (int32_t i = 0; i < n; ++i) byte(0);
    }
};
