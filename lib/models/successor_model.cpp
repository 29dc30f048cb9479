// SPDX-License-Identifier: LGPL-3.0-or-later
// Successor contexts: what followed earlier occurrences of the last byte and pair.
#include "models/successor_model.h"

#include "models/context_map_step.h"

namespace vorlix {

SuccessorModel::SuccessorModel(const CodingState& coded, RandomSequence& random, int32_t level)
    : coded(coded), map(int64_t(512 * 1024) << level, 6, random, coded.expected_bytes) {}

void SuccessorModel::set_contexts() {
    const uint32_t c4 = coded.last_bytes;
    const uint32_t c1 = c4 & 0xFF;
    // Record the byte just coded as a successor first, then look up the newest byte and pair.
    uint32_t& after_byte = followers1[coded.back(2)];
    after_byte = after_byte << 8 | c1;
    uint16_t& after_pair = followers2[(c4 >> 8) & 0xFFFF];
    after_pair = uint16_t(after_pair << 8 | c1);
    const uint32_t d = followers1[c1] << 8 | c1;
    const uint32_t e = uint32_t(followers2[c4 & 0xFFFF]) << 16 | (c4 & 0xFFFF);

    contexts[0] = d & 0xFFFF;
    contexts[1] = d & 0xFFFFFF;
    contexts[2] = d;
    contexts[3] = d & 0xFF00;
    contexts[4] = e & 0xFFFFFF;
    contexts[5] = e;
    for (uint32_t h : contexts) map.set_context(h);
}

void SuccessorModel::predict(LogisticMixer& m) { predict_map(map, m, coded); }

}  // namespace vorlix
