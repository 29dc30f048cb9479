// SPDX-License-Identifier: LGPL-3.0-or-later
// JPEG coefficient model: 19 hashed contexts over the decoder state, bit
// histories in a slot table of its own, its own mixer and two refiners.
#include "models/jpeg_coefficients.h"

#include "primitives/bit_history.h"
#include "primitives/logistic.h"

namespace vorlix {

namespace {

// Row and column of each zigzag index in the 8x8 block, walking the
// anti-diagonals alternately up and down.
struct Zigzag {
    uint8_t row[64];
    uint8_t col[64];
    constexpr Zigzag() : row(), col() {
        int32_t i = 0;
        for (int32_t d = 0; d < 15; ++d) {
            for (int32_t k = 0; k <= d; ++k) {
                // Odd diagonals run downwards and even ones upwards: d = 1 gives (0,1) then (1,0),
                // and d = 2 starts at (2,0).
                int32_t r = (d & 1) ? k : d - k;
                int32_t c = d - r;
                // Diagonals beyond the seventh leave the block at both ends; skipping those cells
                // makes i end at exactly 64.
                if (r > 7 || c > 7) continue;
                row[i] = uint8_t(r);
                col[i] = uint8_t(c);
                ++i;
            }
        }
    }
};
constexpr Zigzag zigzag;

uint32_t min_u(uint32_t a, uint32_t b) { return a < b ? a : b; }

}  // namespace

int32_t JpegCoefficientModel::predict(JpegTracking& j, const CodingState& coded, LogisticMixer& m) {
    const int32_t bit = coded.last_bit;
    // The references still point at the states used by the previous step, so these must take in
    // the coded bit before the references move below.
    if (slot_refs[0] != nullptr)
        for (int32_t k = 0; k < context_count; ++k) *slot_refs[k] = next_state(*slot_refs[k], bit);
    mixer.learn(bit);

    // A leading one marks the length, so 10 and 010 differ: three bits 010 give 8 + 2 = 10. The
    // guard avoids a shift by 32 or more, which is undefined.
    const uint32_t hc = (j.huff_bits < 32 ? 1u << j.huff_bits : 0u) + uint32_t(j.huff_code);
    const int32_t zz = j.mcu_pos & 63;
    const uint32_t block = uint32_t(j.mcu_pos >> 6);
    const uint32_t comp = block < 10 ? uint32_t(j.block_component[block]) : 0u;
    const uint32_t f = 64 * comp + uint32_t(zz);

    // A new code restarts the group, so a slot's tree covers bits of one code. The initial 2 makes
    // the first step a look-up, which fills the null references.
    if (++group_phase > 2 || j.huff_bits == 0) group_phase = 0;
    // refiner2 has 65536 contexts, 256 code values for each f, so f may not pass 255.
    if (f > 255) {
        j.jpeg_mode = 0;
        return j.scan_flag;
    }

    if (group_phase == 0) {
        const uint32_t mcu_pos = uint32_t(j.mcu_pos);
        // Position in quarter blocks. The 128 keeps the first block distinct after the further >>
        // 4 below: it gives 8, where blocks 1 to 3 give 0.
        const uint32_t k_block = (mcu_pos >> 4) + (mcu_pos < 64 ? 128 : 0);
        const uint8_t* coef = j.coef_history.data();
        const uint32_t cp = coef[(j.coef_pos - 1) & 131071];
        // The history holds one byte per coefficient, so going back mcu_size bytes reaches the
        // same coefficient in the previous MCU, and mcu_columns times as far the one in the MCU
        // above.
        const uint32_t cm = coef[(j.coef_pos - j.mcu_size) & 131071];
        const uint32_t ca = coef[(j.coef_pos - j.mcu_size * j.mcu_columns) & 131071];
        const uint32_t r0 = uint32_t(j.run_size_hist[0]), r1 = uint32_t(j.run_size_hist[1]),
                       r2 = uint32_t(j.run_size_hist[2]);
        const uint32_t s0 = uint32_t(j.size_sum[0]), s3 = uint32_t(j.size_sum[3]);
        const uint32_t dc = uint32_t(j.last_dc), hcode = j.code_hash, col = uint32_t(j.mcu_column);
        uint32_t* h = context_hashes.data();
        h[0] = combine_hash(1, hc, mcu_pos >> 2, min_u(uint32_t(zz), 3));
        h[1] = combine_hash(2, hc, k_block >> 4, cm);
        h[2] = combine_hash(3, hc, k_block >> 4, ca);
        h[3] = combine_hash(4, hc, log2_table[int32_t(s3 & 0xFFFF)], f);
        h[4] = combine_hash(5, hc, f, col >> 3);
        h[5] = combine_hash(6, hc, f, col >> 1);
        h[6] = combine_hash(7, hc, r0, k_block);
        h[7] = combine_hash(8, hc, r0, r1);
        h[8] = combine_hash(9, hc, r0, r1, r2);
        h[9] = combine_hash(10, hc, s0 >> 4, mcu_pos);
        h[10] = combine_hash(11, hc, k_block, cp);
        h[11] = combine_hash(12, hc, dc);
        h[12] = combine_hash(13, hc, r0, f);
        h[13] = combine_hash(14, hc, r0, r1, f);
        h[14] = combine_hash(15, hc, mcu_pos >> 3, s3 >> 3);
        h[15] = combine_hash(16, hc, hcode);
        h[16] = combine_hash(17, hc, f, hcode);
        h[17] = combine_hash(18, hc, zigzag.col[zz], comp);
        h[18] = combine_hash(19, hc, zigzag.row[zz], comp);
    }

    mixer.add_input(128);
    const int32_t odd = j.huff_code & 1;
    for (int32_t k = 0; k < context_count; ++k) {
        // The + 2 skips the slot's check. The bits 1, 0 then lead from state 0 to 4 to 5, and 0, 1
        // lead to 1 and then 3.
        if (group_phase == 0)
            slot_refs[k] = slots.find(context_hashes[k]) + 2;
        else if (group_phase == 1)
            slot_refs[k] += odd ? 4 : 1;
        else
            slot_refs[k] += odd ? 2 : 1;
        mixer.add_input(logit(maps[k].predict(*slot_refs[k], bit) >> 4));
    }

    mixer.select_weights(0, 1);
    mixer.select_weights(int32_t(f), 64);
    mixer.select_weights(j.mcu_pos, 640);
    const int32_t pr = mixer.mix();
    // The second refiner works on the output of the first. The 10-bit index keeps the length mark
    // for up to nine code bits, the 8-bit one for up to seven.
    const int32_t p1 = refiner1.refine(logit(pr), int32_t(hc & 1023), bit);
    const int32_t p2 = refiner2.refine(logit(p1), int32_t(hc & 255) + 256 * int32_t(f), bit);
    m.add_input(logit(p2));
    return 1;
}

}  // namespace vorlix
