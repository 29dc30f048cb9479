// SPDX-License-Identifier: LGPL-3.0-or-later
// Gapped, masked and character-class contexts in five hashed context maps.
#include "models/gapped_context_model.h"

#include "models/context_map_step.h"

namespace vorlix {

// Turns the bytes already coded into contexts for five hashed maps and feeds the maps' predictions
// for the coming bit to the mixer. At a byte boundary set_contexts derives the contexts from the
// recent bytes, the repeat length and class_history; predict then steps the maps at each bit.
// Because predict adds the last masked_bytes context itself at bit 0, set_contexts has to run
// first. The context counts given here (14, 16, 9, 8, 9) bound how many set_context calls a map
// gets per byte.
GappedContextModel::GappedContextModel(const CodingState& coded, RandomSequence& random, int32_t level)
    : coded(coded),
      gapped_pairs(int64_t(1) << (20 + level), 14, random, coded.expected_bytes),
      spaced_pairs(int64_t(1) << (20 + level), 16, random, coded.expected_bytes),
      masked_bytes(int64_t(1) << (18 + level), 9, random, coded.expected_bytes),
      repeat_bytes(int64_t(1) << (16 + level), 8, random, coded.expected_bytes),
      class_contexts(int64_t(1) << (18 + level), 9, random, coded.expected_bytes) {}

uint32_t char_class(uint32_t c) {
    if ((c & 1) == 0) return 0;
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) return 1;
    // Odd digits are excluded here and fall through to 4: '1' (0x31) gives 4, while '0' (0x30) has
    // already returned 0 as an even byte.
    if (c >= 0x21 && c <= 0x7E && !(c >= '0' && c <= '9')) return 2;
    if ((c >= 0x09 && c <= 0x0D) || c == 0x20) return 3;
    return 4;
}

void GappedContextModel::set_contexts(int32_t l8_value) {
    const uint32_t l8 = uint32_t(l8_value);
    const uint32_t c4 = coded.last_bytes;
    const CodingState& s = coded;
    auto back = [&s](int32_t k) { return uint32_t(s.back(k)); };

    // G1, first its gapped pairs.
    gapped_pairs.set_context(c4 & 0xFF00FF);
    gapped_pairs.set_context(c4 & 0xFF0000FF);
    // The two bytes fill bits 0 to 15, so the constants from bit 17 up keep these four pairs apart
    // even when their bytes agree: 0x41 and 0x42 give 0x24241 here.
    gapped_pairs.set_context(back(1) | back(5) << 8 | 0x20000);
    gapped_pairs.set_context(back(1) | back(6) << 8 | 0x40000);
    gapped_pairs.set_context(back(3) | back(6) << 8 | 0x60000);
    gapped_pairs.set_context(back(4) | back(8) << 8 | 0x80000);

    // G3; its ninth context, the order count, follows at bit 0.
    masked_bytes.set_context(c4 & 0xF0F0F0);
    // The F0, F8 and E0 masks clear at least three low bits, so the small number added records
    // which mask was used: 0x41424344 becomes 0x40404040 + 1.
    masked_bytes.set_context((c4 & 0xF0F0F0F0) + 1);
    masked_bytes.set_context((c4 & 0xF8F8F8) + 2);
    masked_bytes.set_context((c4 & 0xF8F8F8F8) + 3);
    masked_bytes.set_context((c4 & 0xE0E0E0) + 4);
    masked_bytes.set_context((c4 & 0xE0E0E0E0) + 5);
    masked_bytes.set_context((c4 & 0xF0F0FF) + 6);
    masked_bytes.set_context(l8);

    // G2, first its masked and gapped pairs.
    spaced_pairs.set_context(c4 & 0xFF00FF);
    spaced_pairs.set_context(c4 & 0xFF0000FF);
    spaced_pairs.set_context(c4 & 0xFFFF00);
    spaced_pairs.set_context(c4 & 0xFF00FF00);
    spaced_pairs.set_context(back(1) | back(5) << 8);
    spaced_pairs.set_context(back(1) | back(6) << 8);
    spaced_pairs.set_context(back(3) | back(6) << 8);
    spaced_pairs.set_context(back(4) | back(8) << 8);

    // The pairs of G1 and G2 and the contexts of G4, interleaved.
    for (int32_t i = 1; i <= 8; ++i) {
        gapped_pairs.set_context(back(i) << 8 | back(i + 1));
        spaced_pairs.set_context(back(i) << 8 | back(i + 2));
        repeat_bytes.set_context(back(i) << 8 | l8);
    }

    // G5.
    class_history = class_history << 3 | char_class(back(1));
    // The 32-bit history keeps ten whole classes and two bits of an eleventh. It shifts on each
    // call, so set_contexts must run exactly once per byte.
    const uint32_t h = class_history;
    class_contexts.set_context(h);
    class_contexts.set_context(h << 8 | back(1));
    class_contexts.set_context(h << 16 | back(2) << 8 | back(3));
    class_contexts.set_context(h | (c4 & 0xF0F0F0F0) << 8);
}

void GappedContextModel::predict(LogisticMixer& m, int32_t order_count) {
    if (coded.bit_index == 0) masked_bytes.set_context(uint32_t(order_count));
    predict_map(gapped_pairs, m, coded);
    predict_map(masked_bytes, m, coded);
    predict_map(spaced_pairs, m, coded);
    predict_map(class_contexts, m, coded);
    predict_map(repeat_bytes, m, coded);
}

}  // namespace vorlix
