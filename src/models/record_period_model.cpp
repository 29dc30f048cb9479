// Record length detection from recurring byte intervals, and contexts from the
// bytes one and two records back and from byte and pair distances.
#include "models/record_period_model.h"

#include "coder/coding_state.h"
#include "driver/compression_level.h"
#include "primitives/hashed_context_map.h"
#include "primitives/logistic.h"

namespace {

struct RecordMaps {
    HashedContextMap r1{32 * 1024, 3};
    HashedContextMap r2{16 * 1024, 3};
    HashedContextMap r3{64 * 1024, 3};
    HashedContextMap r4{int64_t(64 * 1024) << compression_level, 3};
};

RecordMaps& maps() {
    static RecordMaps maps;
    return maps;
}

RecordPeriodFields state;
int32_t last_positions[256][4];  // positions after the last four occurrences of each byte
int32_t pair_position[65536];    // position after the last occurrence of each byte pair

// Counts an interval r seen as a record length candidate.
void confirm(int32_t r) {
    RecordCandidate& a = state.a;
    RecordCandidate& b = state.b;
    if (r == a.length) {
        ++a.count;
    } else if (r == b.length) {
        ++b.count;
    } else if (a.count > b.count) {
        b = {r, 1};
    } else {
        a = {r, 1};
    }
}

void adopt_confirmed_length() {
    RecordCandidate& a = state.a;
    RecordCandidate& b = state.b;
    if (a.count > 15 && state.record_length != a.length) {
        state.record_length = a.length;
        a.count = b.count = 0;
    }
    if (b.count > 15 && state.record_length != b.length) {
        state.record_length = b.length;
        a.count = b.count = 0;
    }
}

// Log2Table bucket of an unsigned distance, wide enough for any 32-bit value.
uint32_t distance_bucket(uint32_t d) {
    // The shifts keep the table index within 65535, and each 8 bits shifted out are made up for by
    // 128 buckets.
    if (d > 0xFFFFFF) return log2_table[int32_t(d >> 16)] + 256u;
    if (d > 0xFFFF) return log2_table[int32_t((d >> 8) & 0xFFFF)] + 128u;
    return log2_table[int32_t(d)];
}

void set_contexts(RecordMaps& maps) {
    const int32_t pos = coding_state.byte_count;
    const uint32_t c = byte_history.back(1);
    const uint32_t w = coding_state.last_bytes & 0xFFFF;
    int32_t* p = last_positions[c];
    const int32_t r = pos - p[0];

    // Five occurrences at equal spacing, seven for short periods.
    if (r > 1 && r == p[0] - p[1] && r == p[1] - p[2] && r == p[2] - p[3] &&
        (r > 15 || (byte_history.at(pos - 5 * r - 1) == c && byte_history.at(pos - 6 * r - 1) == c)))
        confirm(r);
    adopt_confirmed_length();

    const uint32_t m = distance_bucket(uint32_t(pos - pair_position[w]));
    const int32_t len = state.record_length;
    const uint32_t R = uint32_t(len);
    const uint32_t k = uint32_t(pos % len);
    const uint32_t r_quarter = r <= 255 ? uint32_t(r / 4) : 63u;
    const uint32_t r_capped = r < 255 ? uint32_t(r) : 255u;
    auto back = [](int32_t n) { return uint32_t(byte_history.back(n)); };

    uint32_t* cx = state.contexts;
    cx[0] = c << 8 | r_quarter;
    cx[1] = w << 9 | m >> 2;
    cx[2] = back(2 * len) << 18 | back(len) << 10 | R;
    cx[3] = w;
    cx[4] = back(2) << 14;
    cx[5] = c;
    cx[6] = c << 8 | r_capped;
    cx[7] = back(1) << 17 | back(2) << 9 | m >> 2;
    cx[8] = back(1) << 8 | back(len);
    cx[9] = R | back(len) << 10 | k << 18;
    cx[10] = R | back(1) << 10 | k << 18;
    cx[11] = k | R << 12;
    for (int32_t i = 0; i < 3; ++i) maps.r1.set_context(cx[i]);
    for (int32_t i = 3; i < 6; ++i) maps.r2.set_context(cx[i]);
    for (int32_t i = 6; i < 9; ++i) maps.r3.set_context(cx[i]);
    for (int32_t i = 9; i < 12; ++i) maps.r4.set_context(cx[i]);

    p[3] = p[2];
    p[2] = p[1];
    p[1] = p[0];
    p[0] = pos;
    pair_position[w] = pos;
}

}  // namespace

void RecordPeriodModel::set_contexts() { ::set_contexts(maps()); }

void RecordPeriodModel::predict(LogisticMixer& m) {
    RecordMaps& r = maps();
    r.r1.predict_into(m);
    r.r2.predict_into(m);
    r.r3.predict_into(m);
    r.r4.predict_into(m);
}

const RecordPeriodFields& RecordPeriodModel::fields() { return state; }
