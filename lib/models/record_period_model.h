// SPDX-License-Identifier: LGPL-3.0-or-later
// Fixed-length record detection and column contexts.
#pragma once
#include <cstdint>

#include "models/coding_state.h"
#include "primitives/hashed_context_map.h"
#include "primitives/logistic_mixer.h"

namespace vorlix {

// A candidate record length and how often it was confirmed.
struct RecordCandidate {
    int32_t length;
    int32_t count;
};

struct RecordPeriodModel {
    static constexpr int32_t input_count = 6 * 12;

    const CodingState& coded;
    // Created in this order.
    HashedContextMap byte_intervals;  // R1: byte and its interval, pair distance, bytes one and two records back
    HashedContextMap recent_bytes;    // R2: last pair, the byte before the last, last byte
    HashedContextMap interval_pairs;  // R3: byte and its interval, last two bytes, byte one record back
    HashedContextMap record_columns;  // R4: record length with column and column bytes

    int32_t record_length = 2;
    RecordCandidate a = {3, 0};
    RecordCandidate b = {4, 0};
    uint32_t contexts[12] = {};            // R1, R2, R3, R4 slots 0..2, as set at the last byte boundary
    int32_t last_positions[256][4] = {};  // positions after the last four occurrences of each byte
    int32_t pair_position[65536] = {};    // position after the last occurrence of each byte pair

    RecordPeriodModel(const CodingState& coded, RandomSequence& random, int32_t level);

    // At a byte boundary, before any map predicts.
    void set_contexts();
    void predict(LogisticMixer& m);

private:
    void confirm(int32_t r);
    void adopt_confirmed_length();
};

}  // namespace vorlix
