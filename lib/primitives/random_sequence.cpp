// SPDX-License-Identifier: LGPL-3.0-or-later
// Seeding of the lagged-XOR random sequence.
#include "primitives/random_sequence.h"

namespace vorlix {

RandomSequence::RandomSequence() : values(64) {
    values[0] = 123456789u;
    values[1] = 987654321u;
    for (int k = 2; k < 64; ++k) values[k] = values[k - 1] * 11u + ((values[k - 2] * 23u) >> 4);
}

}  // namespace vorlix
