// SPDX-License-Identifier: LGPL-3.0-or-later
// Reference transcription: the bit predictor with its refinement chain and the arithmetic coder (compress side).
#include "ref_core.h"

namespace ref {

// Codes bits with an arithmetic coder whose split point follows an adaptive prediction. code_bit
// splits the interval with the current p, stores the bit in y and calls update, which advances the
// state, asks for a new prediction and averages it with its refined forms; the result serves the
// next bit. begin_coding sets the level and history size before it creates the Encoder.
void BitPredictor::update() {
  if (!model) return;
  // 1.
  if (refiners.empty()) {
    refiners.push_back(std::make_unique<Refiner>(256));
    for (int k = 2; k <= 7; k++) refiners.push_back(std::make_unique<Refiner>(65536));
  }
  // 2.
  state_update();
  // 3.
  int pr = orchestrator_predict();
  // 4.
  const int c1 = back(1), c2 = back(2), c3 = back(3);
  const int cx2 = c0 + 256 * c1;
  const int cx3 = (int)(hash((uint32_t)c1, (uint32_t)c2) & 0xFFFF) ^ c0;
  const int cx4 = (int)(hash((uint32_t)c1, (uint32_t)c2, (uint32_t)c3) & 0xFFFF) ^ c0;
  int s = stretch(pr);
  int p1 = refiners[0]->p(s, c0);  // 4.1
  int p2 = refiners[1]->p(s, cx2);  // 4.2
  int p3 = refiners[2]->p(s, cx3);
  int p4 = refiners[3]->p(s, cx4);
  int s1 = stretch(p1);  // 4.3
  int p5 = refiners[4]->p(s1, cx2);
  int p6 = refiners[5]->p(s1, cx3);
  int p7 = refiners[6]->p(s1, cx4);
  // 5.
  int a = (pr + p2 + p3 + p4 + 2) >> 2;
  int b = (p1 + p5 + p6 + p7 + 2) >> 2;
  p = (a + b + 1) >> 1;
}

void Encoder::code_bit(int bit) {
  if (probs) probs->push_back((uint16_t)predictor.p);
  // 1.
  uint32_t pp = (uint32_t)(predictor.p < 2048 ? predictor.p + 1 : predictor.p);
  // 2.
  uint32_t range = high - low;
  // The product is split because range * pp can need 44 bits. With pp from 1 to 4095, mid is at
  // least low and stays below high, so both halves hold at least one value.
  uint32_t mid = low + (range >> 12) * pp + (((range & 0xFFF) * pp) >> 12);
  // 3.
  y = bit;
  // 4.
  if (bit) high = mid;
  else low = mid + 1;
  // 5.
  predictor.update();
  // 6.
  while (((low ^ high) & 0xFF000000u) == 0) {
    out.push_back((uint8_t)(high >> 24));
    // Shifting zeros into low and ones into high keeps low <= high.
    low = low << 8;
    high = (high << 8) + 255;
  }
}

void Encoder::encode_byte(int c) {
  for (int i = 7; i >= 0; i--) code_bit((c >> i) & 1);
}

void Encoder::flush() { out.push_back((uint8_t)(low >> 24)); }

std::unique_ptr<Encoder> begin_coding(int lvl) {
  level = lvl;
  hist_resize(0x80000 << lvl);
  return std::make_unique<Encoder>();
}

}  // namespace ref
