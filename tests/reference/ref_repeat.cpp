// SPDX-License-Identifier: LGPL-3.0-or-later
// Reference transcription: the repeat model (longest recent match through a rolling hash).
#include "ref_core.h"

namespace ref {

// Looks for an earlier place where the recent bytes also occurred and predicts that the byte which
// followed it comes again. At a byte boundary the match is extended or looked up through a hash;
// on every bit the expected byte is checked against the bits so far and three mixer inputs are
// added. The returned length is fixed at the boundary, even if the match fails within the byte.
static bool created = false;
static std::vector<int32_t> position_table;
static std::vector<uint16_t> repeat_probs;
// The factor 7976 is 8 * 997, so each step pushes older bytes three bits up and finally out of the
// mask. At level 5 the mask has 21 bits, and the last seven bytes count.
static int rolling_hash = 0;
static int repeat_length = 0;
static int repeat_ptr = 0;
static int reported_length = 0;
static int prob_row = 0;
static int prob_slot = 0;

int repeat_model(Mixer& m) {
  if (!created) {
    position_table.assign((size_t)65536 << level, 0);
    repeat_probs.assign(65536, 32768);
    created = true;
  }
  const uint32_t n_mask = (uint32_t)position_table.size() - 1;
  const int b = bpos;
  if (b == 0) {
    // 1.
    rolling_hash = (int)(((uint32_t)rolling_hash * 7976u + back(1) + 1) & n_mask);
    // 2.
    if (repeat_length > 0) {
      // Extended without comparing the new byte; step 6 does that and drops the match if it
      // differs.
      repeat_ptr = repeat_ptr + 1;
      repeat_length = repeat_length + 1;
    } else {
      // Read before step 3 stores pos in the same entry, or the match would point at itself. A 0
      // means the entry is empty.
      repeat_ptr = position_table[rolling_hash];
      if (repeat_ptr != 0 && pos - repeat_ptr < hist_size() && hist_at(repeat_ptr - 1) == back(1)) {
        int length = 1;
        while (length + 1 != 65535 && hist_at(repeat_ptr - (length + 1)) == hist_at(pos - (length + 1)))
          length++;
        repeat_length = length;
      }
    }
    // 3.
    position_table[rolling_hash] = pos;
    // 4.
    reported_length = repeat_length;
    prob_row = (pos & 255) * 256;
  }
  // 5.
  if (repeat_length > 65534) repeat_length = 65534;
  // 6.
  int sign = 0;
  if (repeat_length != 0) {
    int e = hist_at(repeat_ptr);
    // Both the last whole byte and the bits already coded must agree with the match.
    if (hist_at(repeat_ptr - 1) == back(1) && ((e + 256) >> (8 - b)) == c0) {
      sign = ((e >> (7 - b)) & 1) ? 1 : -1;
    } else {
      repeat_length = 0;
      sign = 0;
    }
  }
  // 7.
  m.add(ilog(repeat_length) * sign * 4);
  m.add(sign * (repeat_length < 32 ? repeat_length : 32) * 64);
  int p = repeat_probs[prob_slot];
  // The entry used on the previous call learns y before prob_slot moves on. Rounding stops the
  // value at 64 and 65473, so it stays within 16 bits.
  p = p + (((y * 65536) - p + 64) >> 7);
  repeat_probs[prob_slot] = (uint16_t)p;
  prob_slot = prob_row + c0;
  m.add(stretch(repeat_probs[prob_slot] >> 4));
  // 8.
  return reported_length;
}

}  // namespace ref
