// SPDX-License-Identifier: LGPL-3.0-or-later
// Prediction of JPEG scan bits from the decoded coefficients.
#pragma once
#include <cstdint>

#include "base/tracked_array.h"
#include "models/coding_state.h"
#include "models/jpeg_tracking.h"
#include "primitives/logistic_mixer.h"
#include "primitives/prob_refiner.h"
#include "primitives/slot_bucket_table.h"
#include "primitives/state_prob_map.h"

namespace vorlix {

// 19 hashed contexts over the decoder state, bit histories in a slot table of
// its own, its own mixer and two refiners. Created at the first scan bit.
struct JpegCoefficientModel {
    static constexpr int32_t context_count = 19;

    // Created in this order. Slots of 9 bytes: a 16-bit check, then states
    // 0..6, a tree of bit histories over up to three bits: state 0 for the
    // first bit, 1 and 4 for the second after a 0 or a 1, 2, 3 and 5, 6 for
    // the third after 00, 01, 10, 11.
    SlotBucketTable<9> slots;
    TrackedArray<uint32_t> context_hashes{context_count};
    TrackedArray<uint8_t*> slot_refs{context_count};  // state bytes in use, null at first
    StateProbMap maps[context_count];
    LogisticMixer mixer;
    ProbRefiner refiner1;  // 1024 contexts
    ProbRefiner refiner2;  // 65536 contexts
    // Position of the coming bit in its group of up to three bits (0 = the
    // bucket look-up bit); 2 before the first step.
    int32_t group_phase = 2;

    // For a coding of `input_bytes` (the huge-page advice of the tables).
    JpegCoefficientModel(int32_t level, int64_t input_bytes)
        : slots(int32_t(65536) << level),
          mixer(32, 800, 4, 0, input_bytes),
          refiner1(1024, input_bytes),
          refiner2(65536, input_bytes) {}

    // One prediction step for the coming bit: adds one input to m and returns
    // 1, or ends JPEG mode and returns scan_flag.
    int32_t predict(JpegTracking& j, const CodingState& coded, LogisticMixer& m);
};

}  // namespace vorlix
