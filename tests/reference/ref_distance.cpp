// SPDX-License-Identifier: LGPL-3.0-or-later
// Reference transcription: the marker distance model (distance to last zero, space, line end).
#include <algorithm>

#include "ref_model_parts.h"
#include "ref_models.h"

// Gives the mixer inputs from three contexts, each joining the last byte to the distance from a
// remembered marker position. Positions and contexts change only at a byte boundary, while the map
// mixes on every bit.
void distance_predict(DistanceModel& d, ref::Mixer& m) {
  if (d.map == nullptr) d.map.reset(new ref::ContextMap((128LL << 10) << ref::level, 3));

  if (ref::bpos == 0) {
    const int c = ref::back(1);
    const int pos = ref::pos;
    // 1.
    if (c == 0) d.zero_pos = pos;
    else if (c == 0x20) d.space_pos = pos;
    // 2.
    if (c == 0xFF || c == 0x0D || c == 0x0A) d.line_pos = pos;
    // 3.
    const uint32_t uc = (uint32_t)c;
    // A zero byte just read gives distance 0, one read 3 bytes earlier gives 3, and distances of
    // 255 or more share one value.
    d.map->set(uc << 8 | (uint32_t)std::min(pos - d.zero_pos, 255));
    d.map->set(uc << 8 | (uint32_t)std::min(pos - d.space_pos, 255));
    d.map->set(((uc << 8) + 234567u) | (uint32_t)std::min(pos - d.line_pos, 255));
  }
  d.map->mix(m);
}

void ref_distance_model(ref::Mixer& m) {
  static DistanceModel model;
  distance_predict(model, m);
}
