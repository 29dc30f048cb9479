// SPDX-License-Identifier: LGPL-3.0-or-later
// The repeat model: finds the last occurrence of the recent bytes and follows it until a bit disagrees.
#include "models/repeat_model.h"

#include "primitives/logistic.h"
#include "primitives/memory_hints.h"

namespace vorlix {

// Longest repeat while predicting; a length that reaches 65535 at a byte
// boundary is cut back to this.
static constexpr int32_t max_repeat = 65534;

RepeatModel::RepeatModel(const CodingState& coded, int32_t level)
    : coded(coded),
      position_table(0x10000 << level), repeat_probs(0x10000), hash_mask(uint32_t(0x10000 << level) - 1) {}

void RepeatModel::update() {
    const int32_t b = coded.bit_index;
    const int32_t c0 = coded.partial_byte;
    const int32_t pos = coded.byte_count;
    const ByteHistory& h = coded.history;

    if (b == 0) {
        // 7976 = 8 * 997: each older byte is shifted up 3 bits per new byte, so
        // only the last ceil((16 + level) / 3) bytes reach the index.
        rolling_hash = int32_t((uint32_t(rolling_hash) * 7976u + coded.back(1) + 1u) & hash_mask);
        if (repeat_length > 0) {
            ++repeat_ptr;
            ++repeat_length;
        } else {
            // Written below in any case: one fault for a new page, not two.
            touch_for_write(&position_table[rolling_hash]);
            repeat_ptr = position_table[rolling_hash];
            if (repeat_ptr != 0 && pos - repeat_ptr < h.size() && h.at(repeat_ptr - 1) == coded.back(1)) {
                int32_t length = 1;
                while (length + 1 != 65535 && h.at(repeat_ptr - (length + 1)) == h.at(pos - (length + 1)))
                    ++length;
                repeat_length = length;
            }
        }
        position_table[rolling_hash] = pos;
        reported_length = repeat_length;
        repeat_probs.set_context((pos & 255) * 256);
    }

    if (repeat_length > max_repeat) repeat_length = max_repeat;
    expected_sign = 0;
    if (repeat_length != 0) {
        int32_t e = h.at(repeat_ptr);
        if (h.at(repeat_ptr - 1) == coded.back(1) && ((e + 256) >> (8 - b)) == c0)
            expected_sign = ((e >> (7 - b)) & 1) ? 1 : -1;
        else
            repeat_length = 0;
    }
}

int32_t RepeatModel::predict(LogisticMixer& m) {
    update();
    const int32_t length = repeat_length;
    const int32_t sign = expected_sign;
    m.add_input(log2_table[length] * sign * 4);
    m.add_input(sign * (length < 32 ? length : 32) * 64);
    repeat_probs.predict_into(m, coded.partial_byte, coded.last_bit);
    return reported_length;
}

}  // namespace vorlix
