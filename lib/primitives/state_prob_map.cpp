// SPDX-License-Identifier: LGPL-3.0-or-later
// Initial probabilities of the state maps, estimated from each state's counts.
#include "primitives/state_prob_map.h"

#include "primitives/bit_history.h"

namespace vorlix {

StateProbMap::StateProbMap() : probs(256) {
    for (int32_t s = 0; s < 256; ++s) {
        int32_t z = state_zeros(uint8_t(s));
        int32_t o = state_ones(uint8_t(s));
        // A count whose partner is zero weighs 64 times as much.
        int32_t a = z == 0 ? o * 64 : o;
        int32_t b = a == 0 ? z * 64 : z;
        probs[s] = uint16_t((a * 65536 + 65536) / (a + b + 2));
    }
}

}  // namespace vorlix
