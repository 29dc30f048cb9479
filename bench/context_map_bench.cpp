// SPDX-License-Identifier: LGPL-3.0-or-later
// Time per coded byte of one hashed context map with nine order-n contexts,
// in a table that fits the caches and in one of the order map's size at
// level 5, whose buckets have to come from memory.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "primitives/hashed_context_map.h"
#include "primitives/logistic_mixer.h"

using namespace vorlix;

namespace {

constexpr int32_t kContexts = 9;

// Letters of a 16-letter alphabet with a skewed distribution: low orders
// recur, high orders are mostly new, as in text.
std::vector<uint8_t> sample_bytes() {
    std::vector<uint8_t> v;
    uint32_t x = 7;
    while (v.size() < (1u << 22)) {
        x = x * 1103515245u + 12345u;
        const uint32_t r = (x >> 16) & 0xFF;
        v.push_back(uint8_t('a' + ((r * r) >> 12)));
    }
    return v;
}

void BM_context_map_byte(benchmark::State& state) {
    static const std::vector<uint8_t> bytes = sample_bytes();
    RandomSequence random;
    HashedContextMap map(state.range(0), kContexts, random);
    LogisticMixer mixer(6 * kContexts, 1, 1, 0);
    uint32_t order_hash[kContexts] = {};
    size_t at = 0;
    int32_t last_byte = 0, bit = 0;
    for (auto _ : state) {
        const uint8_t c = bytes[at++ % bytes.size()];
        for (int32_t j = kContexts - 1; j >= 1; --j) order_hash[j] = order_hash[j - 1] * 257u + uint32_t(last_byte) + 1u;
        for (int32_t j = 0; j < kContexts; ++j) map.set_context(order_hash[j]);
        int32_t partial = 1;
        for (int32_t k = 7; k >= 0; --k) {
            mixer.learn(bit);
            benchmark::DoNotOptimize(map.predict_into(mixer, partial, 7 - k, last_byte, bit));
            bit = (c >> k) & 1;
            partial = partial * 2 + bit;
        }
        last_byte = c;
    }
    state.SetItemsProcessed(state.iterations());
}

}  // namespace

BENCHMARK(BM_context_map_byte)->Arg(1 << 20)->Arg(64 << 20)->ArgName("table_bytes");
BENCHMARK_MAIN();
