// SPDX-License-Identifier: LGPL-3.0-or-later
// Reference transcription: the successor model (bytes that followed each byte and byte pair).
#include "ref_model_parts.h"
#include "ref_models.h"

// Predicts the next byte from what followed the same byte or byte pair earlier. At each byte
// boundary the newest byte is first filed under its predecessors, then six contexts are built from
// the updated histories; mixing happens on every call.
void successor_predict(SuccessorModel& s, ref::Mixer& m) {
  if (s.map == nullptr) s.map.reset(new ref::ContextMap((512LL << 10) << ref::level, 6));

  if (ref::bpos == 0) {
    const uint32_t c4 = ref::c4;
    const uint32_t c1 = c4 & 0xFF;
    const uint32_t b2 = (c4 >> 8) & 0xFF;
    // 1.
    s.followers1[b2] = (s.followers1[b2] << 8) | c1;
    // 2.
    const uint32_t pair_before = (c4 >> 8) & 0xFFFF;
    // After "abc", c is filed under "ab"; the cast keeps the last two followers.
    s.followers2[pair_before] = (uint16_t)((s.followers2[pair_before] << 8) | c1);
    // 3.
    const uint32_t d = (s.followers1[c1] << 8) | c1;
    // 4.
    const uint32_t e = ((uint32_t)s.followers2[c4 & 0xFFFF] << 16) | (c4 & 0xFFFF);
    // 5.
    s.map->set(d & 0xFFFF);
    s.map->set(d & 0xFFFFFF);
    s.map->set(d);
    s.map->set(d & 0xFF00);
    s.map->set(e & 0xFFFFFF);
    s.map->set(e);
  }
  s.map->mix(m);
}

void ref_successor_model(ref::Mixer& m) {
  static SuccessorModel model;
  successor_predict(model, m);
}
