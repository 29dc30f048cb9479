// SPDX-License-Identifier: LGPL-3.0-or-later
// Reference transcription: the bilevel row model (bit registers of rows 215, 431 and 647 bytes back).
#include "ref_model_parts.h"
#include "ref_models.h"

// Predicts the next bit from the bits just coded and the bits at the same column 215, 431 and 647
// bytes back. The three states used for the last bit are first updated with y; only then are the
// registers shifted, new indexes formed and three predictions added to the mixer.
void bilevel_predict(BilevelModel& b, ref::Mixer& m) {
  if (b.history_states.empty()) {
    b.history_states.assign(66048, 0);
    b.maps.resize(3);
  }
  const int pos = ref::pos;
  const int s = 7 - ref::bpos;

  // 1.
  for (int i = 0; i < 3; i++) b.history_states[b.index[i]] = ref::nex(b.history_states[b.index[i]], ref::y);
  // 2.
  b.r0 = b.r0 * 2 + (uint32_t)ref::y;
  b.r1 = b.r1 * 2 + (uint32_t)((ref::hist_at(pos - 215) >> s) & 1);
  b.r2 = b.r2 * 2 + (uint32_t)((ref::hist_at(pos - 431) >> s) & 1);
  b.r3 = b.r3 * 2 + (uint32_t)((ref::hist_at(pos - 647) >> s) & 1);
  // 3.
  b.index[0] = (int)((b.r0 & 7) | ((b.r1 >> 4) & 0x38) | ((b.r2 >> 3) & 0xC0));
  b.index[1] = (int)(((b.r0 & 1) | ((b.r1 >> 4) & 0x3E) | ((b.r2 >> 2) & 0x40) | ((b.r3 >> 1) & 0x80)) + 256);
  // The contexts get separate ranges, 0 to 255, 256 to 511 and 512 to 66047, which together span
  // the 66048 states.
  b.index[2] = (int)(((b.r0 & 0x3F) ^ (b.r1 & 0x3FFE) ^ ((b.r2 << 2) & 0x7F00) ^ ((b.r3 << 5) & 0xF800)) + 512);
  // 4.
  for (int i = 0; i < 3; i++) {
    const int p = b.maps[i].p(b.history_states[b.index[i]]);
    m.add(ref::stretch(p >> 4));
  }
}

void ref_bilevel_model(ref::Mixer& m) {
  static BilevelModel model;
  bilevel_predict(model, m);
}
