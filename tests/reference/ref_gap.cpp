// SPDX-License-Identifier: LGPL-3.0-or-later
// Reference transcription: the gapped context model (skipping pairs, masked bytes, class history).
#include "ref_model_parts.h"
#include "ref_models.h"

// Feeds the mixer from five context maps built on byte pairs, masked recent bytes and a running
// history of byte classes. Contexts are set once per byte, at bit position 0, and all five maps
// then mix on every bit. char_class reduces the last byte to a class from 0 to 4, which
// gap_predict shifts into a history kept in the model between calls.
int char_class(int c) {
  if ((c & 1) == 0) return 0;
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) return 1;
  if (c >= 0x21 && c <= 0x7E && !(c >= '0' && c <= '9')) return 2;
  if ((c >= 0x09 && c <= 0x0D) || c == 0x20) return 3;
  return 4;
}

void gap_predict(GapModel& g, ref::Mixer& m, int l8, int order_count) {
  // The sizes depend on ref::level, so the level must be set before the first call; later changes
  // do not resize the maps.
  if (g.g1 == nullptr) {
    const int L = ref::level;
    g.g1.reset(new ref::ContextMap((1LL << 20) << L, 14));
    g.g2.reset(new ref::ContextMap((1LL << 20) << L, 16));
    g.g3.reset(new ref::ContextMap((256LL << 10) << L, 9));
    g.g4.reset(new ref::ContextMap((64LL << 10) << L, 8));
    g.g5.reset(new ref::ContextMap((256LL << 10) << L, 9));
  }

  if (ref::bpos == 0) {
    const uint32_t c4 = ref::c4;
    uint32_t b[10];
    for (int k = 1; k <= 9; k++) b[k] = ref::back(k);
    const uint32_t L8 = (uint32_t)l8;

    // G1, contexts 1..6
    g.g1->set(c4 & 0xFF00FFu);
    g.g1->set(c4 & 0xFF0000FFu);
    // Bytes fill bits 0 to 15 and the added constants lie above them, so equal pairs from
    // different positions give different values.
    g.g1->set(b[1] | b[5] << 8 | 0x20000u);
    g.g1->set(b[1] | b[6] << 8 | 0x40000u);
    g.g1->set(b[3] | b[6] << 8 | 0x60000u);
    g.g1->set(b[4] | b[8] << 8 | 0x80000u);

    // G3
    g.g3->set(c4 & 0xF0F0F0u);
    // These masks clear at least the low three bits of each kept byte, so the added 1 to 5 fit
    // without a carry and tell the masked forms apart.
    g.g3->set((c4 & 0xF0F0F0F0u) + 1);
    g.g3->set((c4 & 0xF8F8F8u) + 2);
    g.g3->set((c4 & 0xF8F8F8F8u) + 3);
    g.g3->set((c4 & 0xE0E0E0u) + 4);
    g.g3->set((c4 & 0xE0E0E0E0u) + 5);
    g.g3->set((c4 & 0xF0F0FFu) + 6);
    g.g3->set(L8);
    g.g3->set((uint32_t)order_count);

    // G2, contexts 1..8
    g.g2->set(c4 & 0xFF00FFu);
    g.g2->set(c4 & 0xFF0000FFu);
    g.g2->set(c4 & 0xFFFF00u);
    g.g2->set(c4 & 0xFF00FF00u);
    g.g2->set(b[1] | b[5] << 8);
    g.g2->set(b[1] | b[6] << 8);
    g.g2->set(b[3] | b[6] << 8);
    g.g2->set(b[4] | b[8] << 8);

    // G1 7..14, G2 9..16, G4 1..8, interleaved
    for (int i = 1; i <= 8; i++) {
      // For i = 1 this pairs bytes 1 and 2, the next line bytes 1 and 3. At i = 8 the latter needs
      // byte 10, which b does not hold, hence the call to back.
      g.g1->set(b[i] << 8 | b[i + 1]);
      g.g2->set(b[i] << 8 | ref::back(i + 2));
      g.g4->set(b[i] << 8 | L8);
    }

    // G5
    g.class_history = (g.class_history << 3) | (uint32_t)char_class(b[1]);
    // The history already includes the newest byte here. Three bits hold a class up to 4, so class
    // 1 followed by class 3 ends in 1 * 8 + 3 = 11.
    g.g5->set(g.class_history);
    g.g5->set(g.class_history << 8 | b[1]);
    g.g5->set(g.class_history << 16 | b[2] << 8 | b[3]);
    g.g5->set(g.class_history | (c4 & 0xF0F0F0F0u) << 8);
  }

  g.g1->mix(m);
  g.g3->mix(m);
  g.g2->mix(m);
  g.g5->mix(m);
  g.g4->mix(m);
}

void ref_gap_model(ref::Mixer& m, int l8, int order_count) {
  static GapModel model;
  gap_predict(model, m, l8, order_count);
}
