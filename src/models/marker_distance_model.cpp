// The last byte combined with its distance (capped at 255) to three marker bytes.
#include "models/marker_distance_model.h"

#include "coder/coding_state.h"
#include "driver/compression_level.h"
#include "primitives/hashed_context_map.h"

namespace {

// Remembers where each kind of marker byte last ended and turns those positions into three
// contexts of one hashed map. set_contexts does this once per byte, before predict asks the map
// for each bit.
MarkerDistanceFields state;

// Capping at 255 keeps the distance in the low 8 bits, below the byte value. Until a marker is
// seen, its position is 0 and the distance counts from the stream start.
uint32_t capped_distance(int32_t pos, int32_t marker_pos) {
    const int32_t d = pos - marker_pos;
    return d < 255 ? uint32_t(d) : 255u;
}

void set_contexts(HashedContextMap& map) {
    const int32_t pos = coding_state.byte_count;
    const uint32_t c = byte_history.back(1);
    if (c == 0)
        state.zero_position = pos;
    else if (c == 0x20)
        state.space_position = pos;
    if (c == 0xFF || c == 0x0D || c == 0x0A) state.line_end_position = pos;

    uint32_t* cx = state.contexts;
    // Positions are updated first, so a marker just coded has distance 0. Byte 0x41 three bytes
    // after a zero gives 0x4103.
    cx[0] = c << 8 | capped_distance(pos, state.zero_position);
    cx[1] = c << 8 | capped_distance(pos, state.space_position);
    // The constant is added before the distance is merged in with OR.
    cx[2] = ((c << 8) + 234567u) | capped_distance(pos, state.line_end_position);
    for (uint32_t h : state.contexts) map.set_context(h);
}

HashedContextMap& map() {
    static HashedContextMap map(int64_t(128 * 1024) << compression_level, 3);
    return map;
}

}  // namespace

void MarkerDistanceModel::set_contexts() { ::set_contexts(map()); }

void MarkerDistanceModel::predict(LogisticMixer& m) { map().predict_into(m); }

const MarkerDistanceFields& MarkerDistanceModel::fields() { return state; }
