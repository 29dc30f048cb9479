// SPDX-License-Identifier: LGPL-3.0-or-later
// Self-check of the reference core against the worked values of its definitions.
#include <cstdio>
#include <cstring>
#include "ref_core.h"

int ref_store_self_test();

namespace {

int failures = 0;

void check(bool ok, const char* what, long long got, long long want) {
  if (!ok) {
    printf("FAIL %s: got %lld, want %lld\n", what, got, want);
    failures++;
  }
}
void check_eq(const char* what, long long got, long long want) { check(got == want, what, got, want); }

// Fresh coding state with a small history, as at the start of a run.
void reset_state(int lvl) {
  ref::level = lvl;
  ref::y = 0;
  ref::c0 = 1;
  ref::c4 = 0;
  ref::bpos = 0;
  ref::pos = 0;
  ref::hist_resize(0x80000 << lvl);
}

void tables() {
  struct { int x, want; } logistic_cases[] = {
      {-2047, 1}, {0, 2047}, {2047, 4094}, {2048, 4095}, {-2048, 0}, {128, 2549}, {-1, 2043},
      {100000, 4095}, {-100000, 0}};
  for (auto& c : logistic_cases) check_eq("logistic", ref::squash(c.x), c.want);
  struct { int p, want; } logit_cases[] = {
      {0, -2047}, {1, -2047}, {2, -1984}, {2047, 0}, {2048, 1}, {4094, 1984}, {4095, 2047}};
  for (auto& c : logit_cases) check_eq("logit", ref::stretch(c.p), c.want);
  struct { int n, want; } log2_cases[] = {{0, 0},    {1, 0},     {2, 16},    {3, 25},   {4, 32},
                                          {16, 64},  {256, 128}, {1000, 159}, {4096, 192}, {65535, 255}};
  for (auto& c : log2_cases) check_eq("Log2Table", ref::ilog(c.n), c.want);

  // logistic is non-decreasing; logit inverts it from below.
  for (int x = -2047; x <= 2047; x++) {
    if (x > -2047 && ref::squash(x) < ref::squash(x - 1)) check_eq("logistic monotone at", x, -1);
    int back = ref::stretch(ref::squash(x));
    if (back > x) check_eq("logit(logistic(x)) <= x at", x, back);
    if (x > -2047 && ref::squash(x) > ref::squash(x - 1) && back != x) check_eq("logit(logistic(x)) = x at", x, back);
  }
}

void random_sequence() {
  // Must run before anything else draws from the sequence.
  check_eq("random 1", ref::rnd(), 2423102128u);
  check_eq("random 2", ref::rnd(), 4176306563u);
  check_eq("random 3", ref::rnd(), 2472776840u);
}

void combine_hash() {
  struct { uint32_t a, b; } cases[] = {{0, 0}, {1, 2}, {0xFFFFFFFF, 0x12345678}, {0x41, 0x42}};
  for (auto& c : cases) {
    uint32_t h = c.a * 200002979u + c.b * 30005491u + (uint32_t)-230011545;
    uint32_t want = h ^ (h >> 9) ^ (c.a >> 2) ^ (c.b >> 3) ^ 0x0BFFFFFFu;
    check_eq("combine_hash of two values", ref::hash(c.a, c.b), want);
  }
  check_eq("absent arguments are 0xFFFFFFFF", ref::hash(5, 6),
           ref::hash(5, 6, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF));
  check(ref::hash(5, 6, 7) != ref::hash(5, 6), "third argument changes the hash", 0, 1);
}

void state_machine() {
  check_eq("next(0,0)", ref::nex(0, 0), 1);
  check_eq("next(0,1)", ref::nex(0, 1), 2);
  check_eq("next(249,0)", ref::nex(249, 0), 249);
  check_eq("next(252,1)", ref::nex(252, 1), 252);
  check_eq("zeros(16)", ref::n0(16), 3);
  check_eq("ones(16)", ref::n1(16), 1);
  // Exactly states 145, 146 and 253..255 are unreachable from state 0 (catches table typos).
  bool seen[256] = {false};
  int stack[256], top = 0;
  stack[top++] = 0;
  seen[0] = true;
  while (top > 0) {
    int s = stack[--top];
    for (int bit = 0; bit < 2; bit++) {
      int t = ref::nex((uint8_t)s, bit);
      if (!seen[t]) seen[t] = true, stack[top++] = t;
    }
  }
  for (int s = 0; s < 256; s++) {
    bool unreachable = s == 145 || s == 146 || s >= 253;
    if (seen[s] == unreachable) check_eq("reachability of state", s, -1);
    int z = ref::n0((uint8_t)s), o = ref::n1((uint8_t)s);
    int larger = z > o ? z : o, smaller = z > o ? o : z;
    if (larger > 20 && smaller > 1) check_eq("large count with a smaller count above 1 in state", s, -1);
  }
  // Groups of four from 201 to 252 have the shapes (n,0), (n-1,1), (1,n-1), (0,n).
  for (int g = 201; g <= 249; g += 4) {
    int n = ref::n0((uint8_t)g);
    check(ref::n1((uint8_t)g) == 0 && ref::n0((uint8_t)(g + 1)) == n - 1 && ref::n1((uint8_t)(g + 1)) == 1 &&
              ref::n0((uint8_t)(g + 2)) == 1 && ref::n1((uint8_t)(g + 2)) == n - 1 &&
              ref::n0((uint8_t)(g + 3)) == 0 && ref::n1((uint8_t)(g + 3)) == n,
          "group shape at state", g, n);
  }

  ref::StateMap sm;
  check_eq("state map initial 0", sm.t[0], 32768);
  check_eq("state map initial 1", sm.t[1], 992);
  check_eq("state map initial 2", sm.t[2], 64543);
  check_eq("state map initial 4", sm.t[4], 32768);
  int lo = 65535, hi = 0;
  for (int s = 0; s < 256; s++) {
    if (sm.t[s] < lo) lo = sm.t[s];
    if (sm.t[s] > hi) hi = sm.t[s];
  }
  check_eq("state map smallest initial value", lo, 24);
  check_eq("state map largest initial value", hi, 65511);
  ref::y = 1;
  sm.p(0);
  check_eq("state map trains the previous entry with the last bit", sm.t[0], 32896);
  for (int k = 0; k < 5000; k++) sm.p(0);
  check_eq("state map trained with ones settles at 65409", sm.t[0], 65409);
  ref::y = 0;
  for (int k = 0; k < 5000; k++) sm.p(0);
  check_eq("state map trained with zeros settles at 128", sm.t[0], 128);
}

void damped_transition_draws() {
  // Fresh sequence: one draw per transition above 203, none otherwise.
  ref::startup();
  check_eq("no damping below 204", ref::nex_random(200, 0), 120);
  // 2423102128 << 31 = 0: the move to 204 is taken.
  check_eq("move to 204 with the first value", ref::nex_random(200, 1), 204);
  // 4176306563 << 30 != 0: the move to 205 falls back to 201.
  check_eq("move to 205 damped by the second value", ref::nex_random(201, 0), 201);
  check_eq("exactly two values drawn", ref::rnd(), 2472776840u);
}

void refiner() {
  ref::y = 0;
  ref::Refiner r(4);
  check_eq("refiner entry 0", r.t[0], 0);
  check_eq("refiner entry 16", r.t[16], 16 * 2047);
  check_eq("refiner entry 32", r.t[32], 65520);
  check_eq("refiner copies context 0", r.t[3 * 33 + 20], r.t[20]);
  check_eq("fresh refiner at s = 0", r.p(0, 2), 2047);
  // s = 2047 uses entries 31 and 32 with w = 127; s = -2047 entries 0 and 1 with w = 1.
  check_eq("refiner at s = 2047", r.p(2047, 1), (r.t[33 + 31] * 1 + r.t[33 + 32] * 127) >> 11);
  check_eq("refiner at s = -2047", r.p(-2047, 3), (r.t[99 + 0] * 127 + r.t[99 + 1] * 1) >> 11);
  ref::y = 1;
  int p = 0;
  for (int k = 0; k < 3000; k++) p = r.p(1000, 1);
  check_eq("refiner trained with ones", p, 4095);
  ref::y = 0;
  for (int k = 0; k < 3000; k++) p = r.p(1000, 1);
  check_eq("refiner trained with zeros", p, 0);
}

void mixer() {
  int16_t t[8], w[8];
  for (int i = 0; i < 8; i++) t[i] = 256, w[i] = 128;
  check_eq("dot_product of 256s and 128s", ref::dot_product(t, w, 8), 1024);
  // Each pair is shifted before the sum: (1*1 + 1*1) >> 8 = 0 per pair.
  for (int i = 0; i < 8; i++) t[i] = 1, w[i] = 1;
  check_eq("dot_product shifts each pair", ref::dot_product(t, w, 8), 0);
  for (int i = 0; i < 8; i++) t[i] = -1, w[i] = 1;
  check_eq("dot_product shift rounds down", ref::dot_product(t, w, 8), -4);

  for (int i = 0; i < 8; i++) t[i] = (int16_t)(i * 1000 - 3000), w[i] = (int16_t)(i * 10);
  int16_t before[8];
  memcpy(before, w, sizeof w);
  ref::train(t, w, 8, 0);
  check(memcmp(before, w, sizeof w) == 0, "train with err 0 changes nothing", 0, 0);
  for (int i = 0; i < 8; i++) t[i] = 0;
  ref::train(t, w, 8, 28672);
  check(memcmp(before, w, sizeof w) == 0, "train with zero inputs changes nothing", 0, 0);
  for (int i = 0; i < 8; i++) t[i] = 2047, w[i] = 32767;
  ref::train(t, w, 8, 28672);
  check_eq("train saturates upwards", w[0], 32767);
  for (int i = 0; i < 8; i++) w[i] = 0;
  ref::train(t, w, 8, 28672);
  // a = 4094, b = (4094 * 28672) >> 16 = 1791, (1791 + 1) >> 1 = 896.
  check_eq("train step", w[3], 896);
  ref::train(t, w, 8, 0x10000 + 100);  // only the low 16 bits of err count
  check_eq("train uses the low 16 bits of err", w[3], 896 + ((((4094 * 100) >> 16) + 1) >> 1));

  ref::y = 0;
  ref::Mixer m(12, 4, 2, 0);
  check_eq("12 inputs give 16 slots", m.input_capacity, 16);
  check(m.final_layer != nullptr && m.final_layer->input_capacity == 8, "second layer present", 0, 1);
  m.update();
  for (int i = 0; i < 12; i++) m.add(500 + i);
  m.set(1, 2);
  m.set(0, 2);
  check_eq("fresh mixer with initial weight 0", m.p(), 2047);
  check_eq("padded inputs", m.input_count, 16);
  check_eq("padding is zero", m.inputs[13], 0);
  check_eq("first-layer output", m.outputs[0], 2047);
  check_eq("selected sets", m.selected_sets[1], 2);

  // A first layer passes an input through unchanged with weight 8192 (sum / 2^13).
  ref::Mixer two(1, 2, 2, 8192);
  two.add(700);
  two.set(0, 1);
  two.set(0, 1);
  two.p();
  check_eq("first layer with weight 8192", two.outputs[0], ref::squash(700));
  check_eq("second selection picks the next block", two.outputs[1], ref::squash(700));
  // A single-selection mixer divides by 2^16: weight 32767 about halves the input.
  ref::Mixer single(1, 1, 1, 32767);
  single.add(700);
  single.set(0, 1);
  check_eq("single layer with weight 32767", single.p(), ref::squash(((700 * 32767) >> 8) >> 8));
  // Learning moves the selected set towards the bit.
  ref::y = 1;
  single.update();
  check(single.weights[0] > 8192, "learning with a 1 raises the weight of a positive input", single.weights[0], 8193);
  check_eq("learning clears the inputs", single.input_count, 0);
}

void context_map_run_input() {
  // A context followed three times by 0x41 gives the run input -(Log2Table[7] * 8) = -352.
  reset_state(1);
  ref::ContextMap cm(1 << 16, 1);
  ref::Mixer m(8, 1, 1, 0);
  // Run input at each byte boundary: count 0, 2, 4, 6, 8, 10 (bit 7 of 0x41 is 0); then a
  // different byte 0x80 makes the count odd (1) with a shift of 2 instead of 3.
  const int bytes[6] = {0x41, 0x41, 0x41, 0x41, 0x41, 0x80};
  const int want[7] = {0, -(25 << 3), -(ref::ilog(5) << 3), -352, -(ref::ilog(9) << 3), -(ref::ilog(11) << 3),
                       ref::ilog(2) << 2};
  for (int byte = 0; byte < 7; byte++) {
    for (int b = 7; b >= 0; b--) {
      if (ref::bpos == 0) cm.set(12345);
      m.update();
      cm.mix(m);
      if (ref::bpos == 0) check_eq("run input at byte boundary", m.inputs[0], want[byte]);
      // Bit 6 of 0x41 is 1; the first bit of 0x80 disagrees with the run byte 0x41.
      if (ref::bpos == 1)
        check_eq("run input follows the bits of the run byte", m.inputs[0],
                 byte == 0 || bytes[byte] != 0x41 ? 0 : -want[byte]);
      m.p();
      if (byte == 6) break;
      ref::y = (bytes[byte] >> b) & 1;
      ref::state_update();
    }
  }
  m.update();
  // After bit_index 7 no context remains: a call without set_context adds nothing.
  for (int b = 0; b < 7; b++) {
    ref::y = 0;
    ref::state_update();
    m.update();
    cm.mix(m);
  }
  ref::y = 0;
  ref::state_update();
  m.update();
  check_eq("released contexts give no count", cm.mix(m), 0);
  check_eq("released contexts add no input", m.input_count, 0);
}

void context_map_eviction() {
  reset_state(1);
  ref::ContextMap cm(64 * 4, 1);
  auto slot_of = [](long long offset) { return (int)((offset - 64 - 15) / 7); };
  // A fresh bucket (recency 0: slot 0 counts as most recent) fills slot 1 first, then 0, 2..6.
  // Fresh slots (state 0) are the least experienced, so earlier fills are kept.
  const int fill_slot[7] = {1, 0, 2, 3, 4, 5, 6};
  for (int j = 0; j < 7; j++) {
    long long s = cm.find_slot(1, (uint16_t)(100 + j));
    check_eq("fill order of a fresh bucket", slot_of(s), fill_slot[j]);
    cm.t[s] = 50;
  }
  // Experience per slot; the two most recent (5, then 6) are the least experienced.
  const int experience[7] = {9, 3, 8, 7, 4, 1, 2};
  for (int j = 0; j < 7; j++) cm.t[64 + 15 + 7 * j] = (uint8_t)experience[j];
  cm.find_slot(1, 105);  // check 105 sits in slot 5
  cm.find_slot(1, 106);  // check 106 sits in slot 6
  check_eq("recency byte after two hits", cm.t[64 + 14], 0x56);
  check_eq("hit on the most recent slot keeps the recency byte", slot_of(cm.find_slot(1, 106)), 6);
  check_eq("recency byte unchanged", cm.t[64 + 14], 0x56);
  long long s = cm.find_slot(1, 999);
  check_eq("evicts the least experienced of the other five", slot_of(s), 1);
  check_eq("evicted slot is cleared", cm.t[s], 0);
  check_eq("new check stored", cm.t[64 + 2] | (cm.t[64 + 3] << 8), 999);
  check_eq("recency after eviction", cm.t[64 + 14], 0xF1);
  // Now only slot 1 is protected: the next miss takes slot 5 (experience 1).
  cm.t[s] = 60;
  check_eq("second eviction", slot_of(cm.find_slot(1, 1000)), 5);
}

void run_table() {
  reset_state(1);
  ref::ByteRunTable rt;
  const uint32_t x = 0x00030000;  // bucket 0, check 3
  const int counts[8] = {5, 9, 4, 7, 3, 8, 2, 6};
  for (int i = 0; i < 8; i++) rt.slots[i] = ref::RunSlot{(uint16_t)(50 + i), (uint8_t)counts[i], (uint8_t)i};
  rt.lookup(x);
  check_eq("evicts slot 6 when its count is smaller", rt.slots[7].run_count, 6);
  check_eq("new slot at the front", rt.slots[0].check, 3);
  check_eq("others shift up", rt.slots[1].check, 50);
  check_eq("current slot is slot 0", rt.current, 0);
  const int counts2[8] = {5, 9, 4, 7, 3, 8, 6, 2};
  for (int i = 0; i < 8; i++) rt.slots[i] = ref::RunSlot{(uint16_t)(50 + i), (uint8_t)counts2[i], (uint8_t)i};
  rt.lookup(x);
  check_eq("evicts slot 7 otherwise", rt.slots[7].run_count, 6);
  for (int i = 0; i < 8; i++) rt.slots[i] = ref::RunSlot{(uint16_t)(50 + i), 4, (uint8_t)i};
  rt.lookup(x);
  check_eq("evicts slot 7 on equal counts", rt.slots[7].check, 56);
  for (int i = 0; i < 8; i++) rt.slots[i] = ref::RunSlot{(uint16_t)(50 + i), (uint8_t)counts2[i], (uint8_t)i};
  rt.lookup(x);
  // A hit moves to the front (a free slot in front of it would take the check instead).
  rt.slots[0].run_count = 1;
  rt.lookup(0x00350000);  // check 0x35 = 53 sits at slot 4 now
  check_eq("hit moves to front", rt.slots[0].check, 53);
  check_eq("hit keeps its count", rt.slots[0].run_count, 7);
  // Run counts stop at 255; a new byte resets to 1.
  rt.slots[0] = ref::RunSlot{53, 0, 0};
  for (int i = 0; i < 300; i++) rt.update();  // back(1) is 0 in a fresh history
  check_eq("run count saturates", rt.slots[0].run_count, 255);
  check_eq("run byte", rt.slots[0].run_byte, 0);
  for (int b = 7; b >= 0; b--) {
    ref::y = (0x07 >> b) & 1;
    ref::state_update();
  }
  rt.update();
  check_eq("a new byte resets the count", rt.slots[0].run_count, 1);
  check_eq("a new byte becomes the run byte", rt.slots[0].run_byte, 7);
  // Run input: +-8 * Log2Table[count + 1] while the byte agrees with the bits so far.
  rt.slots[0].run_count = 3;  // run byte 7 = 00000111
  check_eq("run input at a boundary", rt.input(), -8 * ref::ilog(4));
  ref::y = 1;
  ref::state_update();  // first bit 1 disagrees with 0x07
  check_eq("run input after a disagreeing bit", rt.input(), 0);
}

void coder_split() {
  reset_state(1);
  ref::Encoder e;
  e.predictor.model = false;
  e.low = 0x00FFFFFF;
  e.high = 0x01000000;
  e.predictor.p = 3000;
  e.code_bit(1);
  check(e.out.size() == 4 && e.out[0] == 0x00 && e.out[1] == 0xFF && e.out[2] == 0xFF && e.out[3] == 0xFF,
        "coding a 1 in a tight interval writes 00 FF FF FF", (long long)e.out.size(), 4);
  check(e.low == 0 && e.high == 0xFFFFFFFF, "interval restored after a 1", e.low, 0);
  ref::Encoder f;
  f.predictor.model = false;
  f.low = 0x00FFFFFF;
  f.high = 0x01000000;
  f.predictor.p = 10;
  f.code_bit(0);
  check(f.out.size() == 4 && f.out[0] == 0x01 && f.out[1] == 0 && f.out[2] == 0 && f.out[3] == 0,
        "coding a 0 in a tight interval writes 01 00 00 00", (long long)f.out.size(), 4);
  check(f.low == 0 && f.high == 0xFFFFFFFF, "interval restored after a 0", f.low, 0);
  // p = 2047 and 2048 split alike; p = 0 still leaves the 1 a share.
  ref::Encoder g, h;
  g.predictor.model = h.predictor.model = false;
  g.predictor.p = 2047;
  h.predictor.p = 2048;
  g.code_bit(1);
  h.code_bit(1);
  check_eq("p 2047 and 2048 split alike", g.high, h.high);
  ref::Encoder z;
  z.predictor.model = false;
  z.predictor.p = 0;
  z.code_bit(1);
  // mid = 0xFFFFF * 1 + (0xFFF * 1 >> 12) = 0x000FFFFF; one settled byte 00.
  check(z.out.size() == 1 && z.out[0] == 0 && z.high == 0x0FFFFFFF && z.low == 0,
        "p = 0 gives the 1 a share of 1/4096", z.high, 0x0FFFFFFF);
  ref::Encoder q;
  q.predictor.model = false;
  q.predictor.p = 4095;
  q.code_bit(0);
  // mid = 0xFFFFF * 4095 + (0xFFF * 4095 >> 12) = 0xFFEFFFFF; low = 0xFFF00000, one byte FF settles.
  check(q.out.size() == 1 && q.out[0] == 0xFF && q.low == 0xF0000000u && q.high == 0xFFFFFFFFu,
        "p = 4095 keeps a share for the 0", q.low, 0xF0000000u);
  q.flush();
  check(q.out.size() == 2 && q.out[1] == 0xF0, "flush writes the top byte of low", q.out.back(), 0xF0);
}

void byte_state() {
  reset_state(1);
  const uint8_t bytes[5] = {0x41, 0x42, 0x43, 0x44, 0x45};
  for (uint8_t c : bytes)
    for (int b = 7; b >= 0; b--) {
      ref::y = (c >> b) & 1;
      ref::state_update();
    }
  check_eq("last four bytes", ref::c4, 0x42434445);
  check_eq("byte count", ref::pos, 5);
  check_eq("partial byte at a boundary", ref::c0, 1);
  check_eq("bit index at a boundary", ref::bpos, 0);
  check_eq("back(1)", ref::back(1), 0x45);
  check_eq("back beyond the start", ref::back(6), 0);
}

void code_byte_state(int c) {
  for (int b = 7; b >= 0; b--) {
    ref::y = (c >> b) & 1;
    ref::state_update();
  }
}

void segment_tracking() {
  reset_state(1);
  ref::SegmentTracker st;
  // Plain segment of 3 bytes, then an X86 segment of 0x01000002 bytes.
  const int stream[] = {0, 0, 0, 0, 3, 'a', 'b', 'c', 2, 1, 0, 0, 2};
  const int kind_after[] = {0, 0, 0, 0, 0, 0, 0, 0, 2, 2, 2, 2, 2};
  const int remaining_after[] = {-1, -2, -3, -4, 3, 2, 1, 0, -1, -2, -3, -4, 0x01000002 + 8};
  for (int i = 0; i < 13; i++) {
    code_byte_state(stream[i]);
    st.on_byte();
    check_eq("segment kind after byte", st.kind, kind_after[i]);
    check_eq("segment remaining after byte", st.remaining, remaining_after[i]);
  }
}

void bit_position_contexts() {
  // At b = 1: 256 + 0x80 for a first bit 1 + 0x40 for back(3) >= 128 + back(1) >> 5 + 8 * (back(2) >> 5).
  const int b3s[] = {0x00, 0x7F, 0x80, 0xFF};
  for (int first = 0; first < 2; first++)
    for (int b3 : b3s) {
      reset_state(1);
      code_byte_state(0x11);
      code_byte_state(b3);
      code_byte_state(0xC5);  // back(2)
      code_byte_state(0x67);  // back(1)
      ref::y = first;
      ref::state_update();
      int want = 256 + (first ? 0x80 : 0) + (b3 >= 128 ? 0x40 : 0) + (0x67 >> 5) + 8 * (0xC5 >> 5);
      check_eq("bit-position context at b = 1", ref::bit_position_context(1), want);
    }
  // At b >= 2 bit 6 carries the second coded bit; b = 5..7 share the offset 1280.
  reset_state(1);
  code_byte_state(0x67);
  ref::y = 0;
  ref::state_update();
  ref::y = 1;
  ref::state_update();
  check_eq("bit-position context at b = 2", ref::bit_position_context(2), 0x40 + (0x67 >> 5) + 512);
  for (int k = 0; k < 3; k++) ref::state_update();
  check_eq("bit-position context at b = 5", ref::bit_position_context(5), 0x40 + (0x67 >> 5) + 1280);
  // At b = 0: back(1) & 0xF0, top two bits of back(2), top bits of back(4) and back(3).
  reset_state(1);
  code_byte_state(0x80);  // back(4)
  code_byte_state(0x80);  // back(3)
  code_byte_state(0xC0);  // back(2)
  code_byte_state(0x5A);  // back(1)
  check_eq("bit-position context at b = 0", ref::bit_position_context(0), 0x50 + 12 + 2 + 1);
}

void repeat_period_three() {
  // In a stream of period 3 the first repeat found spans everything before it.
  reset_state(1);
  ref::Mixer m(8, 1, 1, 0);
  const char* text = "abc";
  int found_at = -1, found_length = 0, last = 0;
  bool grows = true;
  for (int i = 0; i < 60; i++) {
    int c = text[i % 3];
    for (int b = 7; b >= 0; b--) {
      m.update();
      int len = ref::repeat_model(m);
      if (ref::bpos == 0 && ref::pos > 0) {
        if (found_at < 0 && len > 0) found_at = ref::pos, found_length = len;
        else if (found_at >= 0 && len != last + 1) grows = false;
        last = len;
      }
      m.p();
      ref::y = (c >> b) & 1;
      ref::state_update();
    }
  }
  check(found_at > 3, "a repeat is found", found_at, 4);
  check_eq("first repeat length is the agreeing span", found_length, found_at - 3);
  check(grows, "repeat length grows by one per byte", 0, 1);
}

}  // namespace

int ref_self_test() {
  random_sequence();
  tables();
  combine_hash();
  state_machine();
  damped_transition_draws();
  refiner();
  mixer();
  context_map_run_input();
  context_map_eviction();
  run_table();
  byte_state();
  coder_split();
  segment_tracking();
  bit_position_contexts();
  repeat_period_three();
  int model_failures = ref_models_self_test();
  int store_failures = ref_store_self_test();
  printf("core self-test: %d failed; models self-test: %d failed; store self-test: %d failed\n", failures,
         model_failures, store_failures);
  return failures + model_failures + store_failures;
}
