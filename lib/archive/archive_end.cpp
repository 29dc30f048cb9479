// SPDX-License-Identifier: LGPL-3.0-or-later
// Detection of truncated and damaged archives from where decoding ends.
#include "archive/archive_end.h"

namespace vorlix {

// At levels 1 to 9 a complete archive is read exactly
// complete_archive_overrun bytes past its end once every stored byte is
// decoded, never more; the decoder then returns end-of-file values.
bool read_past_archive_end(const ByteCoder& coder) {
    // Level 0 stores the segment stream as it is: a complete archive is never
    // read past its last byte.
    if (coder.level == 0) return coder.stored.met_end;
    return coder.arithmetic.bytes_past_end > complete_archive_overrun;
}

bool reached_archive_end(const ByteCoder& coder) {
    if (coder.level == 0) return coder.stored.met_end;
    return coder.arithmetic.bytes_past_end > 0;
}

bool archive_ended_exactly(const ByteCoder& coder) {
    if (coder.level == 0) return !coder.stored.met_end && coder.stored.at_end();
    // The encoder's flush wrote the top byte of its final low; the decoder,
    // in the same state, then holds that byte and the three 255s read past
    // the end.
    return coder.arithmetic.bytes_past_end == complete_archive_overrun &&
           coder.arithmetic.code_value == ((coder.arithmetic.low & 0xFF000000u) | 0x00FFFFFFu);
}

}  // namespace vorlix
