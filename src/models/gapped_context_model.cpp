// Gapped, masked and character-class contexts in five hashed context maps.
#include "models/gapped_context_model.h"

#include "coder/coding_state.h"
#include "driver/compression_level.h"
#include "primitives/hashed_context_map.h"

namespace {

// Works in two stages: set_contexts loads the five maps at a byte boundary, and predict lets them
// add their inputs to the mixer for each bit. One context of g3 is left for predict to set at bit
// 0, because the order count exists only once the order map has predicted. The maps share one
// static object, and class_history_bits carries the class history from byte to byte, so
// set_contexts must run exactly once per byte.
struct GappedMaps {
    // Created in this order; sizes scale with the level.
    HashedContextMap g1{int64_t(1) << (20 + compression_level), 14};
    HashedContextMap g2{int64_t(1) << (20 + compression_level), 16};
    HashedContextMap g3{int64_t(1) << (18 + compression_level), 9};
    HashedContextMap g4{int64_t(1) << (16 + compression_level), 8};
    HashedContextMap g5{int64_t(1) << (18 + compression_level), 9};  // 4 slots used
};

// The maps are built on the first call and take their sizes from compression_level then, so the
// level has to be settled before.
GappedMaps& maps() {
    static GappedMaps g;
    return g;
}

uint32_t class_history_bits = 0;

void set_contexts(GappedMaps& g, uint32_t l8) {
    const uint32_t c4 = coding_state.last_bytes;
    auto back = [](int32_t k) { return uint32_t(byte_history.back(k)); };

    g.g1.set_context(c4 & 0xFF00FF);
    g.g1.set_context(c4 & 0xFF0000FF);
    // Two bytes fill bits 0 to 15; the constants from bit 17 up give each of these four pairs its
    // own number range.
    g.g1.set_context(back(1) | back(5) << 8 | 0x20000);
    g.g1.set_context(back(1) | back(6) << 8 | 0x40000);
    g.g1.set_context(back(3) | back(6) << 8 | 0x60000);
    g.g1.set_context(back(4) | back(8) << 8 | 0x80000);

    g.g3.set_context(c4 & 0xF0F0F0);
    // The masks clear at least the low three bits, so adding 1 to 5 causes no carry.
    g.g3.set_context((c4 & 0xF0F0F0F0) + 1);
    g.g3.set_context((c4 & 0xF8F8F8) + 2);
    g.g3.set_context((c4 & 0xF8F8F8F8) + 3);
    g.g3.set_context((c4 & 0xE0E0E0) + 4);
    g.g3.set_context((c4 & 0xE0E0E0E0) + 5);
    g.g3.set_context((c4 & 0xF0F0FF) + 6);
    g.g3.set_context(l8);
    // The ninth context of g3, the order count, follows at bit 0.

    g.g2.set_context(c4 & 0xFF00FF);
    g.g2.set_context(c4 & 0xFF0000FF);
    g.g2.set_context(c4 & 0xFFFF00);
    g.g2.set_context(c4 & 0xFF00FF00);
    g.g2.set_context(back(1) | back(5) << 8);
    g.g2.set_context(back(1) | back(6) << 8);
    g.g2.set_context(back(3) | back(6) << 8);
    g.g2.set_context(back(4) | back(8) << 8);

    // Reaches back ten bytes and fills the remaining slots: 6 + 8 = 14 in g1, 8 + 8 = 16 in g2,
    // and 8 in g4.
    for (int32_t i = 1; i <= 8; ++i) {
        g.g1.set_context(back(i) << 8 | back(i + 1));
        g.g2.set_context(back(i) << 8 | back(i + 2));
        g.g4.set_context(back(i) << 8 | l8);
    }

    class_history_bits = class_history_bits << 3 | char_class(back(1));
    const uint32_t h = class_history_bits;
    g.g5.set_context(h);
    g.g5.set_context(h << 8 | back(1));
    // The shift keeps only the newest 16 bits of the history, making room for two whole bytes.
    g.g5.set_context(h << 16 | back(2) << 8 | back(3));
    g.g5.set_context(h | (c4 & 0xF0F0F0F0) << 8);
}

}  // namespace

// The even test comes first, so 'a' (0x61) gives 1 but 'b' (0x62) gives 0. Odd digits pass the
// letter and printable tests and end at 4.
uint32_t char_class(uint32_t c) {
    if ((c & 1) == 0) return 0;
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) return 1;
    if (c >= 0x21 && c <= 0x7E && !(c >= '0' && c <= '9')) return 2;
    if ((c >= 0x09 && c <= 0x0D) || c == 0x20) return 3;
    return 4;
}

void GappedContextModel::set_contexts(int32_t l8) { ::set_contexts(maps(), uint32_t(l8)); }

void GappedContextModel::predict(LogisticMixer& m, int32_t order_count) {
    GappedMaps& g = maps();
    if (coding_state.bit_index == 0) g.g3.set_context(uint32_t(order_count));
    g.g1.predict_into(m);
    g.g3.predict_into(m);
    g.g2.predict_into(m);
    g.g5.predict_into(m);
    g.g4.predict_into(m);
}

uint32_t GappedContextModel::class_history() { return class_history_bits; }
