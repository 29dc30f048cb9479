// SPDX-License-Identifier: LGPL-3.0-or-later
// Record length detection from recurring byte intervals, and contexts from the
// bytes one and two records back and from byte and pair distances.
#include "models/record_period_model.h"

#include "models/context_map_step.h"
#include "primitives/logistic.h"

namespace vorlix {

RecordPeriodModel::RecordPeriodModel(const CodingState& coded, RandomSequence& random, int32_t level)
    : coded(coded),
      byte_intervals(32 * 1024, 3, random, coded.expected_bytes),
      recent_bytes(16 * 1024, 3, random, coded.expected_bytes),
      interval_pairs(64 * 1024, 3, random, coded.expected_bytes),
      record_columns(int64_t(64 * 1024) << level, 3, random, coded.expected_bytes) {}

// Counts an interval r seen as a record length candidate.
void RecordPeriodModel::confirm(int32_t r) {
    // Two candidates compete. An interval matching neither replaces the one with the lower count,
    // or a on a tie: from a = {3, 0} and b = {4, 0}, r = 8 gives a = {8, 1}, then r = 12 gives b =
    // {12, 1}.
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

void RecordPeriodModel::adopt_confirmed_length() {
    // A switch takes 16 confirmations, and clearing both counts makes the next one earn 16 again.
    // confirm only receives intervals above 1, so record_length stays at least 2 and the modulo in
    // set_contexts never divides by zero.
    if (a.count > 15 && record_length != a.length) {
        record_length = a.length;
        a.count = b.count = 0;
    }
    if (b.count > 15 && record_length != b.length) {
        record_length = b.length;
        a.count = b.count = 0;
    }
}

namespace {

// Log2Table bucket of an unsigned distance, wide enough for any 32-bit value.
uint32_t distance_bucket(uint32_t d) {
    // Shifting keeps the index within 16 bits, and the offset marks the range: 0x12345 reads entry
    // 0x123 and adds 128.
    if (d > 0xFFFFFF) return log2_table[int32_t(d >> 16)] + 256u;
    if (d > 0xFFFF) return log2_table[int32_t((d >> 8) & 0xFFFF)] + 128u;
    return log2_table[int32_t(d)];
}

}  // namespace

void RecordPeriodModel::set_contexts() {
    const int32_t pos = coded.byte_count;
    const uint32_t c = coded.back(1);
    const uint32_t w = coded.last_bytes & 0xFFFF;
    int32_t* p = last_positions[c];
    // For a byte value not seen before, p[0] is 0 and r is the whole pos; p[0] - p[1] is then 0,
    // so the spacing test fails.
    const int32_t r = pos - p[0];

    // Five occurrences at equal spacing, seven for short periods.
    if (r > 1 && r == p[0] - p[1] && r == p[1] - p[2] && r == p[2] - p[3] &&
        (r > 15 || (coded.at(pos - 5 * r - 1) == c && coded.at(pos - 6 * r - 1) == c)))
        confirm(r);
    // Runs before record_length is read, so a switch already shapes this byte's contexts.
    adopt_confirmed_length();

    const uint32_t m = distance_bucket(uint32_t(pos - pair_position[w]));
    const int32_t len = record_length;
    const uint32_t R = uint32_t(len);
    const uint32_t k = uint32_t(pos % len);
    const uint32_t r_quarter = r <= 255 ? uint32_t(r / 4) : 63u;
    const uint32_t r_capped = r < 255 ? uint32_t(r) : 255u;
    const CodingState& s = coded;
    auto back = [&s](int32_t n) { return uint32_t(s.back(n)); };

    uint32_t* cx = contexts;
    cx[0] = c << 8 | r_quarter;
    cx[1] = w << 9 | m >> 2;
    // back(len) lies in the same column as the coming byte: with len = 4 and pos = 10 it is byte
    // 6, and both 10 % 4 and 6 % 4 give 2.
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
    for (int32_t i = 0; i < 3; ++i) byte_intervals.set_context(cx[i]);
    for (int32_t i = 3; i < 6; ++i) recent_bytes.set_context(cx[i]);
    for (int32_t i = 6; i < 9; ++i) interval_pairs.set_context(cx[i]);
    for (int32_t i = 9; i < 12; ++i) record_columns.set_context(cx[i]);

    // Oldest first, so no position is overwritten before it has moved down. Storing pos before r
    // and m are taken would make both distances 0.
    p[3] = p[2];
    p[2] = p[1];
    p[1] = p[0];
    p[0] = pos;
    pair_position[w] = pos;
}

void RecordPeriodModel::predict(LogisticMixer& m) {
    predict_map(byte_intervals, m, coded);
    predict_map(recent_bytes, m, coded);
    predict_map(interval_pairs, m, coded);
    predict_map(record_columns, m, coded);
}

}  // namespace vorlix
