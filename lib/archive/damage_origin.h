// SPDX-License-Identifier: LGPL-3.0-or-later
// Where damage found late may have begun. An arithmetic decoder goes wrong
// at a damaged byte but notices only later, so what is taken back starts at
// the first entry decoded after the decoder met the archive's end, or, for
// sizes that do not fit the coded stream, at the last entry with bytes
// before the one where that showed.
#pragma once
#include <cstdint>

#include "archive/archive_end.h"
#include "coder/byte_coder.h"

namespace vorlix {

struct DamageOrigin {
    int32_t first_affected;   // the first entry decoded after the end was met, or -1
    int32_t last_with_bytes = -1;
    int32_t with_bytes_before_affected = -1;  // the last entry with bytes before first_affected

    // Before the first entry (decoding at levels 1 to 9 has read ahead).
    explicit DamageOrigin(const ByteCoder& coder) : first_affected(reached_archive_end(coder) ? 0 : -1) {}

    // After entry i was decoded, before its outcome is judged.
    void decoded(const ByteCoder& coder, int32_t i) {
        if (first_affected < 0 && reached_archive_end(coder)) {
            first_affected = i;
            with_bytes_before_affected = last_with_bytes;
        }
    }
    // After entry i of `size` bytes was judged.
    void judged(int32_t i, int64_t size) {
        if (size > 0) last_with_bytes = i;
    }

    // The first entry a damaged archive spoilt, when entry i showed it.
    int32_t first_damaged(int32_t i) const { return first_affected < 0 ? i : first_affected; }
    // first_damaged widened by one entry with bytes: flipped bits in small
    // archives showed the first wrong byte in the entry before the one that
    // met the end about as often as in that entry itself.
    int32_t first_suspect(int32_t i) const {
        return first_affected < 0 ? earliest(last_with_bytes, i) : earliest(with_bytes_before_affected, first_affected);
    }
    // The same when entry i showed that the sizes do not fit.
    int32_t first_mismatched(int32_t i) const { return earliest(first_affected, earliest(last_with_bytes, i)); }
    // After the last entry: whether coded bytes are left over, and from
    // which entry on that makes the entries suspect.
    bool left_over(const ByteCoder& coder) const { return last_with_bytes >= 0 && !archive_ended_exactly(coder); }
    int32_t first_left_over() const { return earliest(first_affected, last_with_bytes); }

private:
    static int32_t earliest(int32_t a, int32_t b) { return a < 0 ? b : b < 0 ? a : a < b ? a : b; }
};

}  // namespace vorlix
