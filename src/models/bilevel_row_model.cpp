// Three bit-history contexts from the bits just coded and the bits at the same
// position one, two and three rows of 216 bytes up.
#include "models/bilevel_row_model.h"

#include "base/tracked_array.h"
#include "coder/coding_state.h"
#include "primitives/bit_history.h"
#include "primitives/logistic.h"
#include "primitives/state_prob_map.h"

namespace {

// Predicts the next bit from three contexts, each selecting a bit-history state that a probability
// map turns into a mixer input. The tables and the row fields are single static objects, shared by
// all users of the model. Each predict call first trains the states chosen by the call before, so
// it has to run once per coded bit, in order.
struct BilevelTables {
    // Context 0 uses entries 0..255, context 1 256..511, context 2 512..66047.
    TrackedArray<uint8_t> history_states{66048};
    StateProbMap maps[3];
};

BilevelTables& tables() {
    static BilevelTables t;
    return t;
}

BilevelRowFields state;

}  // namespace

void BilevelRowModel::predict(LogisticMixer& m) {
    BilevelTables& t = tables();
    int32_t* idx = state.index;
    uint32_t* r = state.row_bits;
    const int32_t bit = coding_state.last_bit;
    // Must precede the new indices: idx still names the states used for the bit now known.
    for (int32_t i = 0; i < 3; ++i) t.history_states[idx[i]] = next_state(t.history_states[idx[i]], bit);

    const int32_t pos = coding_state.byte_count;
    const int32_t s = 7 - coding_state.bit_index;
    r[0] = r[0] * 2 + uint32_t(bit);
    // An offset of 215, one short of a row, reads a byte ahead. Bit 8 of r[1] is therefore the bit
    // exactly 216 bytes back, with later bits below it.
    r[1] = r[1] * 2 + ((byte_history.at(pos - 215) >> s) & 1u);
    r[2] = r[2] * 2 + ((byte_history.at(pos - 431) >> s) & 1u);
    r[3] = r[3] * 2 + ((byte_history.at(pos - 647) >> s) & 1u);

    // Three bits of r[0], bits 7 to 9 of r[1] and bits 9 and 10 of r[2] fill the eight index bits
    // without overlap.
    idx[0] = int32_t((r[0] & 7) | ((r[1] >> 4) & 0x38) | ((r[2] >> 3) & 0xC0));
    idx[1] = int32_t(((r[0] & 1) | ((r[1] >> 4) & 0x3E) | ((r[2] >> 2) & 0x40) | ((r[3] >> 1) & 0x80)) + 256);
    idx[2] = int32_t(((r[0] & 0x3F) ^ (r[1] & 0x3FFE) ^ ((r[2] << 2) & 0x7F00) ^ ((r[3] << 5) & 0xF800)) + 512);

    for (int32_t i = 0; i < 3; ++i) m.add_input(logit(t.maps[i].predict(t.history_states[idx[i]]) >> 4));
}

const BilevelRowFields& BilevelRowModel::fields() { return state; }

uint8_t BilevelRowModel::history_state(int32_t i) { return tables().history_states[i]; }
