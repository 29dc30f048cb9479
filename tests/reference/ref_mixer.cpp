// SPDX-License-Identifier: LGPL-3.0-or-later
// Reference transcription: the two-layer logistic mixer and its two kernels in scalar code.
#include "ref_primitives.h"

namespace ref {

// Mixes signed inputs into one probability, by a single weight set or by several sets whose
// outputs feed a final one-set mixer. A round is add for the inputs and set for the weight sets,
// then p; once the bit y is known, update trains the selected sets and clears both lists. The
// final layer is trained later, at the start of the next p, before it takes new inputs.
static int saturate16(int v) { return v > 32767 ? 32767 : (v < -32768 ? -32768 : v); }

int dot_product(const int16_t* t, const int16_t* w, int n) {
  // 1.
  n = (n + 7) & ~7;
  // 2., 3.
  uint32_t sum = 0;
  for (int k = 0; 2 * k < n; k++) {
    // Unsigned, because two products of -32768 by -32768 make 2^31, too large for an int.
    uint32_t p = (uint32_t)((int)t[2 * k] * (int)w[2 * k]) + (uint32_t)((int)t[2 * k + 1] * (int)w[2 * k + 1]);
    sum += (uint32_t)((int32_t)p >> 8);
  }
  return (int32_t)sum;
}

void train(const int16_t* t, int16_t* w, int n, int err) {
  n = (n + 7) & ~7;
  int e = (int16_t)(err & 0xFFFF);
  for (int i = 0; i < n; i++) {
    int a = saturate16(t[i] + t[i]);   // 1.
    int b = (a * e) >> 16;             // 2.
    // Halves with rounding: t = 1000 and e = 700 give b = 21, then 11.
    b = saturate16(b + 1) >> 1;        // 3.
    w[i] = (int16_t)saturate16(w[i] + b);  // 4.
  }
}

Mixer::Mixer(int n, int m, int s, int w)
    : input_capacity((n + 7) & ~7),
      weight_set_count(m),
      output_count(s),
      inputs((size_t)((n + 7) & ~7), 0),
      weights((size_t)((n + 7) & ~7) * (size_t)m, (int16_t)w),
      selected_sets((size_t)s, 0),
      outputs((size_t)s, 2048) {
  if (s > 1) final_layer = new Mixer(s, 1, 1, 32767);
}

Mixer::~Mixer() { delete final_layer; }

void Mixer::add(int x) {
  inputs[input_count] = (int16_t)x;
  input_count += 1;
}

void Mixer::set(int cx, int range) {
  selected_sets[selected_count] = set_base + cx;
  selected_count += 1;
  // Sets share one weight array: set(3, 256) then set(5, 10) select 3 and 261.
  set_base += range;
}

int Mixer::p() {
  // 1.
  while (input_count % 8 != 0) add(0);
  // 2.
  if (final_layer == nullptr) {
    outputs[0] = squash(dot_product(inputs.data(), &weights[0], input_count) >> 8);
    return outputs[0];
  }
  // 3.1
  final_layer->update();
  // 3.2
  for (int i = 0; i < selected_count; i++) {
    outputs[i] = squash(dot_product(inputs.data(), &weights[(size_t)selected_sets[i] * input_capacity], input_count) >> 5);
    final_layer->add(stretch(outputs[i]));
  }
  // 3.3
  final_layer->set(0, 1);
  // 3.4
  return final_layer->p();
}

void Mixer::update() {
  // 1.
  for (int i = 0; i < selected_count; i++) {
    int err = ((y * 4096) - outputs[i]) * 7;
    train(inputs.data(), &weights[(size_t)selected_sets[i] * input_capacity], input_count, err);
  }
  // 2.
  selected_count = 0;
  set_base = 0;
  input_count = 0;
}

}  // namespace ref
