// SPDX-License-Identifier: LGPL-3.0-or-later
// The last byte combined with its distance (capped at 255) to three marker bytes.
#include "models/marker_distance_model.h"

#include "models/context_map_step.h"

namespace vorlix {

namespace {

uint32_t capped_distance(int32_t pos, int32_t marker_pos) {
    const int32_t d = pos - marker_pos;
    return d < 255 ? uint32_t(d) : 255u;
}

}  // namespace

MarkerDistanceModel::MarkerDistanceModel(const CodingState& coded, RandomSequence& random, int32_t level)
    : coded(coded), map(int64_t(128 * 1024) << level, 3, random, coded.expected_bytes) {}

void MarkerDistanceModel::set_contexts() {
    const int32_t pos = coded.byte_count;
    const uint32_t c = coded.back(1);
    if (c == 0)
        zero_position = pos;
    else if (c == 0x20)
        space_position = pos;
    if (c == 0xFF || c == 0x0D || c == 0x0A) line_end_position = pos;

    contexts[0] = c << 8 | capped_distance(pos, zero_position);
    contexts[1] = c << 8 | capped_distance(pos, space_position);
    // The constant is added before the distance is merged in with OR.
    contexts[2] = ((c << 8) + 234567u) | capped_distance(pos, line_end_position);
    for (uint32_t h : contexts) map.set_context(h);
}

void MarkerDistanceModel::predict(LogisticMixer& m) { predict_map(map, m, coded); }

}  // namespace vorlix
