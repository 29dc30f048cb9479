// Test support for the general models: scenarios in a fresh process, and a
// feeder that codes bytes bit by bit the way the bit predictor does.
#pragma once
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string_view>
#include <vector>

#include "base/tracked_array.h"
#include "coder/coding_state.h"
#include "driver/compression_level.h"
#include "primitives/hashed_context_map.h"
#include "primitives/logistic_mixer.h"

// Model state is process-wide and created on the first call, so every scenario
// runs in a forked child that starts from the state of a fresh run. The test
// process itself never calls a model.
template <class Body>
void in_fresh_process(Body body) {
    std::fflush(stdout);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        body();
        std::fflush(stdout);
        _exit(testing::Test::HasFailure() ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the scenario failed, see above";
}

// Drives one model with a mixer, one coded bit at a time.
template <class Model>
struct ModelFeed {
    Model model;
    LogisticMixer mixer{800, 1, 1, 0};
    std::vector<int32_t> inputs_per_bit;  // inputs the model added on each bit of the last byte

    explicit ModelFeed(Model m, int32_t level = 0, int32_t history_bytes = 1 << 20) : model(m) {
        compression_level = level;
        if (byte_history.size() == 0) byte_history.resize(history_bytes);
    }

    // Codes one bit: the coder's last_bit, the state update, then the model.
    void bit(int32_t b) {
        coding_state.last_bit = b;
        advance_coding_state();
        mixer.learn();  // no weight set is selected: this only empties the inputs
        model(mixer);
        inputs_per_bit.push_back(mixer.input_count());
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
};

// Bytes counted for a context map of this size and slot count.
inline int64_t context_map_bytes(int64_t size, int32_t contexts) {
    int64_t before = memory_stats.current_bytes;
    HashedContextMap map(size, contexts);
    return memory_stats.current_bytes - before;
}

// Bytes counted by the first call of a model (which creates its tables).
template <class Model>
int64_t first_call_bytes(ModelFeed<Model>& feed) {
    int64_t before = memory_stats.current_bytes;
    feed.bit(1);
    return memory_stats.current_bytes - before;
}
