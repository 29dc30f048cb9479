// Successor contexts: what followed earlier occurrences of the last byte and pair.
#include "models/successor_model.h"

#include "coder/coding_state.h"
#include "driver/compression_level.h"
#include "primitives/hashed_context_map.h"

namespace {

SuccessorFields state;

void set_contexts(HashedContextMap& map) {
    const uint32_t c4 = coding_state.last_bytes;
    const uint32_t c1 = c4 & 0xFF;
    // Record the byte just coded as a successor first, then look up the newest byte and pair.
    uint32_t& after_byte = state.followers1[byte_history.back(2)];
    after_byte = after_byte << 8 | c1;
    uint16_t& after_pair = state.followers2[(c4 >> 8) & 0xFFFF];
    after_pair = uint16_t(after_pair << 8 | c1);
    const uint32_t d = state.followers1[c1] << 8 | c1;
    const uint32_t e = uint32_t(state.followers2[c4 & 0xFFFF]) << 16 | (c4 & 0xFFFF);

    uint32_t* cx = state.contexts;
    cx[0] = d & 0xFFFF;
    cx[1] = d & 0xFFFFFF;
    cx[2] = d;
    cx[3] = d & 0xFF00;
    cx[4] = e & 0xFFFFFF;
    cx[5] = e;
    for (uint32_t h : state.contexts) map.set_context(h);
}

HashedContextMap& map() {
    static HashedContextMap map(int64_t(512 * 1024) << compression_level, 6);
    return map;
}

}  // namespace

void SuccessorModel::set_contexts() { ::set_contexts(map()); }

void SuccessorModel::predict(LogisticMixer& m) { map().predict_into(m); }

const SuccessorFields& SuccessorModel::fields() { return state; }
