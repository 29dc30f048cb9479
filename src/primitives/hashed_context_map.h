// Hashed context map: per-context bit histories in 64-byte buckets, six mixer
// inputs per context and bit.
#pragma once
#include <cstdint>
#include <memory>

#include "coder/coding_state.h"
#include "driver/tracked_array.h"
#include "primitives/logistic_mixer.h"
#include "primitives/state_prob_map.h"

class HashedContextMap {
public:
    HashedContextMap(int64_t size_bytes, int32_t contexts);
    ~HashedContextMap();
    HashedContextMap(const HashedContextMap&) = delete;
    HashedContextMap& operator=(const HashedContextMap&) = delete;

    // Gives the next context of the coming byte (only at bit_index 0).
    void set_context(uint32_t h);
    // Updates, selects and adds 6 inputs per set context; returns how many
    // have a non-empty history for the coming bit.
    int32_t predict_into(LogisticMixer& m, int32_t partial_byte, int32_t bit_index, int32_t last_byte,
                         int32_t bit);
    int32_t predict_into(LogisticMixer& m) {
        return predict_into(m, coding_state.partial_byte, coding_state.bit_index, byte_history.back(1),
                            coding_state.last_bit);
    }

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;  // layout is the implementation's own
};
