// SPDX-License-Identifier: LGPL-3.0-or-later
// Reference transcription: the interpolating probability refiner.
#include "ref_primitives.h"

namespace ref {

Refiner::Refiner(int contexts) : n(contexts), t((size_t)contexts * 33) {
  for (int j = 0; j < 33; j++) t[j] = (uint16_t)(16 * squash((j - 16) * 128));
  for (int cx = 1; cx < contexts; cx++)
    for (int j = 0; j < 33; j++) t[(size_t)cx * 33 + j] = t[j];
}

int Refiner::p(int s, int cx) {
  // 1. Train both entries of the previous call.
  int g = y * 65662;
  for (int k = 0; k < 2; k++) {
    int e = t[(size_t)context + k];
    e = e + ((g - e) >> 7);
    t[(size_t)context + k] = (uint16_t)e;
  }
  // 2.
  context = cx * 33 + ((s + 2048) >> 7);
  // 3.
  int w = s & 127;
  // 4.
  return (t[(size_t)context] * (128 - w) + t[(size_t)context + 1] * w) >> 11;
}

}  // namespace ref
