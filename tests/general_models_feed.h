// SPDX-License-Identifier: LGPL-3.0-or-later
// Test support for the models: one model in a fresh coding of its own, fed
// bit by bit the way the bit predictor does.
#pragma once
#include <cstdint>
#include <optional>
#include <string_view>
#include <type_traits>
#include <vector>

#include "base/tracked_array.h"
#include "coded_stream.h"
#include "models/gapped_context_model.h"
#include "primitives/hashed_context_map.h"
#include "primitives/logistic_mixer.h"

using namespace vorlix;

// The orchestrator's call of a model on one bit: its contexts at a byte
// boundary, then its prediction; returns what predict returns (0 for none).
struct StandardStep {
    template <class Model>
    int32_t operator()(Model& model, LogisticMixer& m, const CodingState& coded) const {
        if constexpr (requires { model.set_contexts(); })
            if (coded.bit_index == 0) model.set_contexts();
        if constexpr (std::is_void_v<decltype(model.predict(m))>) {
            model.predict(m);
            return 0;
        } else {
            return model.predict(m);
        }
    }
};

// The orchestrator's call of the gapped model, with a fixed repeat length (as
// Log2Table value 37) and order count (5).
struct GappedStep {
    int32_t operator()(GappedContextModel& model, LogisticMixer& m, const CodingState& coded) const {
        if (coded.bit_index == 0) model.set_contexts(37);
        model.predict(m, 5);
        return 0;
    }
};

template <class Model, class Step = StandardStep>
struct ModelFeed : FreshStream {
    int32_t level;
    LogisticMixer mixer{800, 1, 1, 0};
    std::optional<Model> model;           // created at the first bit, as by the orchestrator
    std::vector<int32_t> inputs_per_bit;  // inputs the model added on each bit of the last byte
    std::vector<int32_t> results;         // what each call returned, since the last clear
    std::vector<int32_t> inputs;          // inputs of each call, since the last clear

    explicit ModelFeed(int32_t level = 0, int32_t history_bytes = 1 << 20) : FreshStream(history_bytes), level(level) {}

    Model& create() {
        if (!model) {
            if constexpr (std::is_constructible_v<Model, const CodingState&, RandomSequence&, int32_t>)
                model.emplace(coded, random, level);
            else if constexpr (std::is_constructible_v<Model, const CodingState&, int32_t>)
                model.emplace(coded, level);
            else
                model.emplace(coded);
        }
        return *model;
    }
    Model* operator->() { return &create(); }

    // Codes one bit: the coder's last_bit, the state update, then the model.
    void bit(int32_t b) {
        coded.last_bit = b;
        coded.advance();
        mixer.learn(b);  // no weight set is selected: this only empties the inputs
        Model& m = create();
        results.push_back(Step{}(m, mixer, coded));
        inputs_per_bit.push_back(mixer.input_count());
        inputs.push_back(mixer.input_count());
    }
    void byte(uint8_t c) {
        inputs_per_bit.clear();
        for (int i = 7; i >= 0; --i) bit((c >> i) & 1);
    }
    void bytes(std::string_view s) {
        for (char c : s) byte(uint8_t(c));
    }
    void bytes(const std::vector<uint8_t>& v) {
        for (uint8_t c : v) byte(c);
    }
    void zeros(int32_t n) {
        for (int32_t i = 0; i < n; ++i) byte(0);
    }
    void clear() {
        results.clear();
        inputs.clear();
    }
};

// Bytes counted for a context map of this size and slot count.
inline int64_t context_map_bytes(int64_t size, int32_t contexts) {
    RandomSequence random;
    const int64_t before = current_resources().memory.current_bytes;
    HashedContextMap map(size, contexts, random);
    return current_resources().memory.current_bytes - before;
}

// Bytes counted by the first call of a model (which creates its tables).
template <class Feed>
int64_t first_call_bytes(Feed& feed) {
    int64_t before = current_resources().memory.current_bytes;
    feed.bit(1);
    return current_resources().memory.current_bytes - before;
}
