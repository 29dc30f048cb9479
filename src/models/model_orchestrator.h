// Runs every model once per bit, models the low orders itself and drives the main mixer.
#pragma once
#include <cstdint>

#include "models/byte_run_table.h"
#include "models/segment_tracker.h"
#include "primitives/hashed_context_map.h"
#include "primitives/logistic_mixer.h"

struct ModelOrchestrator {
    // Created together, in this order, on the first call of predict.
    HashedContextMap order_map;  // orders 0-6, 8 and 14
    ByteRunTable run_a;          // order 7
    ByteRunTable run_b;          // order 10
    ByteRunTable run_c;          // order 12
    LogisticMixer mixer;

    uint32_t order_hash[16] = {};  // entry j: hash of the last j bytes; entry 0 stays 0
    SegmentTracker segments;
    int32_t image_phase = 0;  // 0..23, advanced per bit on the image path
    int32_t order_count = 0;  // contexts of order_map with a history, last general-path bit

    explicit ModelOrchestrator(int32_t level);

    // Probability 0..4095 that the next bit is 1; called once per coded bit
    // after the coding state includes the bit just coded.
    static int32_t predict();
    // The process-wide orchestrator, created on first use (normally the first predict).
    static const ModelOrchestrator& instance();
};

// Weight-set selection of the general path from the number of known order
// contexts, the last two bytes and the segment kind (0..255).
inline int32_t order_count_selection(int32_t order_count, int32_t c1, int32_t c2, int32_t segment_kind) {
    int32_t known = order_count > 2 ? order_count - 2 : 0;
    return known + 8 * (c1 >> 5) + (c1 == c2 ? 64 : 0) + (segment_kind == 2 ? 128 : 0);
}

// Weight-set selection from the bit position and the top bits of the current
// and the last bytes (0..1535). c0 is the partial byte, b the bit index,
// last_bytes the last four whole bytes.
inline int32_t bit_position_selection(int32_t b, int32_t c0, int32_t c1, int32_t c2, int32_t c3,
                                      uint32_t last_bytes) {
    if (b == 0) return (c1 & 0xF0) + 4 * (c2 >> 6) + 2 * int32_t(last_bytes >> 31) + (c3 >> 7);
    int32_t h = c0 << (8 - b);  // coded bits moved up to bit 7
    if (b == 1) h += c3 >> 1;   // bit 6 then carries the top bit of c3
    int32_t k = b <= 4 ? 256 * b : 1280;
    return (h & 0xC0) + (c1 >> 5) + 8 * (c2 >> 5) + k;
}
