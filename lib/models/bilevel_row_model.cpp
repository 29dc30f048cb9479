// SPDX-License-Identifier: LGPL-3.0-or-later
// Three bit-history contexts from the bits just coded and the bits at the same
// position one, two and three rows of 216 bytes up.
#include "models/bilevel_row_model.h"

#include "primitives/bit_history.h"
#include "primitives/logistic.h"

namespace vorlix {

void BilevelRowModel::predict(LogisticMixer& m) {
    int32_t* idx = index;
    uint32_t* r = row_bits;
    const int32_t bit = coded.last_bit;
    for (int32_t i = 0; i < 3; ++i) history_states[idx[i]] = next_state(history_states[idx[i]], bit);

    const int32_t pos = coded.byte_count;
    const int32_t s = 7 - coded.bit_index;
    r[0] = r[0] * 2 + uint32_t(bit);
    r[1] = r[1] * 2 + ((coded.at(pos - 215) >> s) & 1u);
    r[2] = r[2] * 2 + ((coded.at(pos - 431) >> s) & 1u);
    r[3] = r[3] * 2 + ((coded.at(pos - 647) >> s) & 1u);

    idx[0] = int32_t((r[0] & 7) | ((r[1] >> 4) & 0x38) | ((r[2] >> 3) & 0xC0));
    idx[1] = int32_t(((r[0] & 1) | ((r[1] >> 4) & 0x3E) | ((r[2] >> 2) & 0x40) | ((r[3] >> 1) & 0x80)) + 256);
    idx[2] = int32_t(((r[0] & 0x3F) ^ (r[1] & 0x3FFE) ^ ((r[2] << 2) & 0x7F00) ^ ((r[3] << 5) & 0xF800)) + 512);

    for (int32_t i = 0; i < 3; ++i) m.add_input(logit(maps[i].predict(history_states[idx[i]], bit) >> 4));
}

}  // namespace vorlix
