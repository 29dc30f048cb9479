// SPDX-License-Identifier: LGPL-3.0-or-later
// A model's per-bit step of a hashed context map, from the coding state.
#pragma once
#include <cstdint>

#include "models/coding_state.h"
#include "primitives/hashed_context_map.h"
#include "primitives/logistic_mixer.h"

namespace vorlix {

inline int32_t predict_map(HashedContextMap& map, LogisticMixer& m, const CodingState& s) {
    return map.predict_into(m, s.partial_byte, s.bit_index, s.back(1), s.last_bit, s.coming_byte);
}

}  // namespace vorlix
