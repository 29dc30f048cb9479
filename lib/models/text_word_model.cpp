// SPDX-License-Identifier: LGPL-3.0-or-later
// Word, word-sequence and text-column contexts in one hashed context map.
#include "models/text_word_model.h"

#include "models/context_map_step.h"

namespace vorlix {

namespace {

// After folding A..Z to a..z, a letter is a..z or any byte from 128 on.
bool is_letter(uint32_t c) { return (c >= 'a' && c <= 'z') || c >= 128; }

}  // namespace

TextWordModel::TextWordModel(const CodingState& coded, RandomSequence& random, int32_t level)
    : coded(coded), map(int64_t(1) << (20 + level), 21, random, coded.expected_bytes) {}

void TextWordModel::set_contexts() {
    const int32_t pos = coded.byte_count;
    const uint32_t c1 = coded.back(1);
    uint32_t c = c1;
    if (c >= 'A' && c <= 'Z') c += 32;
    uint32_t* w = word_hash;
    if (is_letter(c)) {
        // 8416 is 32 * 263, so a letter is shifted up five bits by each newer one and leaves the
        // 32 bits after seven: w[0] depends on at most the last seven letters.
        w[0] = w[0] * 8416u + c;
        letter_hash = letter_hash * 15952u + c;
    } else if (w[0] != 0) {
        // A word has just ended: every word moves down one place, rescaled.
        w[4] = w[3] * 19u;
        // The different factors give one word another value at each distance, so the sums below
        // depend on word order.
        w[3] = w[2] * 17u;
        w[2] = w[1] * 13u;
        w[1] = w[0] * 11u;
        // Zero also makes further non-letters skip this branch, so a run of separators moves the
        // words only once.
        w[0] = 0;
    }
    if (c == 10) {
        prev_newline = last_newline;
        last_newline = pos - 1;
    }
    int32_t col = pos - last_newline;
    if (col > 255) col = 255;
    // With newlines at 10 and 20 and pos 24, col is 4 and above is byte 14, the same column one
    // line up.
    const uint32_t above = coded.at(prev_newline + col);
    // After a separator w[0] is 0 and l is just c1, so l + w[1] then pairs the separator with the
    // word before it.
    const uint32_t l = w[0] * 271u + c1;
    const uint32_t col32 = uint32_t(col);
    const CodingState& s = coded;
    auto back = [&s](int32_t k) { return uint32_t(s.back(k)); };

    uint32_t* cx = contexts;
    cx[0] = l;
    cx[1] = w[0];
    cx[2] = l + w[1];
    cx[3] = w[0] + 31u * w[1];
    cx[4] = l + w[1] + 29u * w[2];
    // 15952 is 16 * 997, so these 24 bits depend on the last six letters and the 20 bits of the
    // next context on the last five.
    cx[5] = letter_hash & 0xFFFFFF;
    cx[6] = letter_hash & 0xFFFFF;
    cx[7] = l + w[2];
    cx[8] = l + w[3];
    cx[9] = l + w[4];
    cx[10] = back(4) | back(2) << 8;
    cx[11] = back(3) | back(4) << 8;
    cx[12] = back(1) | back(3) << 8 | back(5) << 16;
    cx[13] = back(2) | back(4) << 8 | back(6) << 16;
    cx[14] = l + w[1] + w[3];
    cx[15] = l + w[2] + w[3];
    // col is at most 255, so the three fields do not overlap.
    cx[16] = col32 << 16 | c1 << 8 | above;
    cx[17] = c1 << 8 | above;
    cx[18] = col32 << 8 | c1;
    cx[19] = col32;
    for (uint32_t h : contexts) map.set_context(h);
}

void TextWordModel::predict(LogisticMixer& m) { predict_map(map, m, coded); }

}  // namespace vorlix
