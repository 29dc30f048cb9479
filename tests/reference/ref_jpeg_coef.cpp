// SPDX-License-Identifier: LGPL-3.0-or-later
// Reference transcription: the JPEG coefficient predictor with its slot table, mixer and refiners.
#include <algorithm>
#include <cstring>

#include "ref_model_parts.h"

// Predicts the next JPEG bit from 19 contexts that join the partial Huffman code with the
// decoder's state and earlier coefficients. A step first trains on the bit just coded, then reads
// one state per context, mixes the predictions and passes the result through two refiners into the
// main mixer. Hashing and table lookup happen only when group_phase is 0; for up to two more bits
// the references just move within the slots found.
const int kZigzagNatural[64] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
                                12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
                                35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
                                58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

// u must be a power of two and at least 8, since lookup masks 8 * h with u - 1 to pick a group of
// eight slots. A slot is 2 check bytes and 7 states.
JpegSlotTable::JpegSlotTable(uint32_t slots) : u(slots), t((size_t)slots * 9, 0) {}

// Returns the index of the slot's first state. The slot found or made is moved to the front of its
// group, so slots not used lately drift to the end, where replacement takes place.
long long JpegSlotTable::lookup(uint32_t h) {
  // 1.
  const uint32_t first_slot = (8u * h) & (u - 1);
  const long long base = (long long)first_slot * 9;
  const uint16_t check = (uint16_t)((h ^ (h >> 16)) & 0xFFFF);
  // 2.
  for (int i = 0; i < 8; i++) {
    uint8_t* s = &t[(size_t)(base + 9 * i)];
    // A first state of 0 marks a free slot; writing the check here makes the comparison below
    // succeed.
    if (s[2] == 0) {
      s[0] = (uint8_t)(check & 255);
      s[1] = (uint8_t)(check >> 8);
    }
    if ((uint16_t)(s[0] | (s[1] << 8)) == check) {
      if (i > 0) {
        uint8_t found[9];
        std::memcpy(found, s, 9);
        std::memmove(&t[(size_t)base + 9], &t[(size_t)base], (size_t)(9 * i));
        std::memcpy(&t[(size_t)base], found, 9);
      }
      return base + 2;
    }
  }
  // 3.
  const int dropped = t[(size_t)(base + 9 * 6 + 2)] < t[(size_t)(base + 9 * 7 + 2)] ? 6 : 7;
  // Of slots 6 and 7 the one with the lower first state goes, and 7 on a tie. Dropping 6 moves
  // slots 0 to 5 up by one and leaves 7 in place.
  std::memmove(&t[(size_t)base + 9], &t[(size_t)base], (size_t)(9 * dropped));
  uint8_t* s = &t[(size_t)base];
  s[0] = (uint8_t)(check & 255);
  s[1] = (uint8_t)(check >> 8);
  for (int q = 2; q < 9; q++) s[q] = 0;
  // 4.
  return base + 2;
}

int jpeg_prediction_step(JpegModel& j, ref::Mixer& m) {
  // 1.
  if (j.slots == nullptr) {
    j.slots.reset(new JpegSlotTable(65536u << ref::level));
    j.context_hashes.assign(19, 0);
    j.slot_refs.assign(19, -1);
    j.maps.resize(19);
    j.mixer.reset(new ref::Mixer(32, 800, 4, 0));
    j.refiner1.reset(new ref::Refiner(1024));
    j.refiner2.reset(new ref::Refiner(65536));
  }
  std::vector<uint8_t>& st = j.slots->t;
  // 2.
  for (int k = 0; k < 19; k++) {
    // Must run before slot_refs changes, because the references still point at the states that
    // predicted this bit. -1 marks a reference not yet set.
    if (j.slot_refs[k] >= 0) st[(size_t)j.slot_refs[k]] = ref::nex(st[(size_t)j.slot_refs[k]], ref::y);
  }
  // 3.
  j.mixer->update();
  // 4.
  const uint32_t hc = (uint32_t)((1ull << j.huff_bits) + (uint32_t)j.huff_code);
  const int zz = j.mcu_pos & 63;
  const int comp = j.block_component.at((size_t)(j.mcu_pos >> 6));
  const int F = 64 * comp + zz;
  // 5.
  j.group_phase = j.group_phase + 1;
  // A new code starts a new group. States in a slot form a tree: offset 0 before the first bit, 1
  // or 4 after it, then 1 or 2 further, so bits 1 and 0 reach 4 + 1 = 5.
  if (j.group_phase > 2 || j.huff_bits == 0) j.group_phase = 0;
  // 6.
  if ((uint32_t)F > 255) {
    // With F at most 255, the refiner2 context (hc & 255) + 256 * F stays within its 65536
    // entries.
    j.jpeg_mode = 0;
    return j.scan_flag;
  }
  // 7.
  if (j.group_phase == 0) {
    const int mp = j.mcu_pos;
    const uint32_t K = (uint32_t)(mp < 64 ? (mp >> 4) + 128 : mp >> 4);
    const uint32_t Cp = j.coef_history[(uint32_t)(j.coef_pos - 1) & 131071];
    const uint32_t Cm = j.coef_history[(uint32_t)(j.coef_pos - j.mcu_size) & 131071];
    // The three entries are the latest one, the same position one MCU back, and the same position
    // one MCU row up. The unsigned cast and mask wrap a negative index into the ring.
    const uint32_t Ca = j.coef_history[(uint32_t)(j.coef_pos - j.mcu_size * j.mcu_columns) & 131071];
    const uint32_t R0 = (uint32_t)j.run_size_hist[0], R1 = (uint32_t)j.run_size_hist[1],
                   R2 = (uint32_t)j.run_size_hist[2];
    const int S0 = j.size_sum[0], S3 = j.size_sum[3];
    const uint32_t D = (uint32_t)j.last_dc;
    const uint32_t Hc = j.code_hash;
    const int col = j.mcu_column;
    const uint32_t uF = (uint32_t)F, ucomp = (uint32_t)comp, ump = (uint32_t)mp;
    // Splits the natural position into row and column: zz = 2 maps to 8, which is row 1, column 0.
    const uint32_t zr = (uint32_t)(kZigzagNatural[zz] >> 3), zc = (uint32_t)(kZigzagNatural[zz] & 7);
    uint32_t* h = j.context_hashes.data();
    // hc carries a leading 1 above the code bits, so that code 0 is 2 and code 00 is 4. The first
    // argument numbers the context.
    h[0] = ref::hash(1, hc, ump >> 2, (uint32_t)std::min(zz, 3));
    h[1] = ref::hash(2, hc, K >> 4, Cm);
    h[2] = ref::hash(3, hc, K >> 4, Ca);
    h[3] = ref::hash(4, hc, (uint32_t)ref::ilog(S3 & 0xFFFF), uF);
    h[4] = ref::hash(5, hc, uF, (uint32_t)(col >> 3));
    h[5] = ref::hash(6, hc, uF, (uint32_t)(col >> 1));
    h[6] = ref::hash(7, hc, R0, K);
    h[7] = ref::hash(8, hc, R0, R1);
    h[8] = ref::hash(9, hc, R0, R1, R2);
    h[9] = ref::hash(10, hc, (uint32_t)(S0 >> 4), ump);
    h[10] = ref::hash(11, hc, K, Cp);
    h[11] = ref::hash(12, hc, D);
    h[12] = ref::hash(13, hc, R0, uF);
    h[13] = ref::hash(14, hc, R0, R1, uF);
    h[14] = ref::hash(15, hc, ump >> 3, (uint32_t)(S3 >> 3));
    h[15] = ref::hash(16, hc, Hc);
    h[16] = ref::hash(17, hc, uF, Hc);
    h[17] = ref::hash(18, hc, zc, ucomp);
    h[18] = ref::hash(19, hc, zr, ucomp);
  }
  // 8.
  j.mixer->add(128);
  // 9.
  for (int k = 0; k < 19; k++) {
    // 9.1
    if (j.group_phase == 0) j.slot_refs[k] = j.slots->lookup(j.context_hashes[k]);
    else if (j.group_phase == 1) j.slot_refs[k] += (j.huff_code & 1) == 0 ? 1 : 4;
    else j.slot_refs[k] += (j.huff_code & 1) == 0 ? 1 : 2;
    // 9.2
    const int p = j.maps[k].p(st[(size_t)j.slot_refs[k]]);
    j.mixer->add(ref::stretch(p >> 4));
  }
  // 10.
  j.mixer->set(0, 1);
  j.mixer->set(F, 64);
  j.mixer->set(j.mcu_pos, 640);
  // 11.
  const int pr = j.mixer->p();
  // 12.
  const int p1 = j.refiner1->p(ref::stretch(pr), (int)(hc & 1023));
  // 13.
  const int p2 = j.refiner2->p(ref::stretch(p1), (int)(hc & 255) + 256 * F);
  // 14.
  m.add(ref::stretch(p2));
  return 1;
}
