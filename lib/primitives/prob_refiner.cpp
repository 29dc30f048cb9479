// SPDX-License-Identifier: LGPL-3.0-or-later
// Initial contents of the probability refiners.
#include "primitives/prob_refiner.h"

#include "primitives/logistic.h"
#include "primitives/memory_hints.h"

namespace vorlix {

// Every context starts as the identity map: entry j = 16 * logistic((j - 16) * 128).
ProbRefiner::ProbRefiner(int32_t contexts, int64_t input_bytes) : entries_(contexts * 33) {
    // One row per bit, scattered.
    advise_huge_pages(entries_.data(), int64_t(contexts) * 33 * 2, input_bytes, 8 * 4096);
    for (int32_t j = 0; j < 33; ++j) initial_[j] = uint16_t(logistic((j - 16) * 128) * 16);
}

}  // namespace vorlix
