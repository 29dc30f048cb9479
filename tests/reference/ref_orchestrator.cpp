// SPDX-License-Identifier: LGPL-3.0-or-later
// Reference transcription: the model orchestrator (segment tracking, order-n map, run tables, weight-set selection).
#include "ref_core.h"
#include "ref_models.h"

namespace ref {

// Produces the probability of the next bit from the shared coding state. orchestrator_predict runs
// once per bit: it trains the mixer on the bit just coded, lets the models add their inputs,
// selects weight sets along a JPEG, general or image path, and returns the mixer's result. On the
// general path the order map and run tables are pointed at new contexts only at byte boundaries,
// and the seven calls after that read the slots chosen there. SegmentTracker follows the segment
// headers in the coded stream so that x86 data gets its extra model.
ByteRunTable::ByteRunTable() : slots((size_t)16384 << level, RunSlot{0, 0, 0}) { lookup(0); }

void ByteRunTable::update() {
  // Trains the slot picked by the previous lookup, so update must run before the next lookup moves
  // current. The constructor's lookup(0) makes the first update valid.
  RunSlot& s = slots[current];
  if (s.run_count != 0 && s.run_byte == back(1)) {
    // Stops at 255 because a wrap to 0 would mark the slot as free in lookup.
    if (s.run_count != 255) s.run_count = (uint8_t)(s.run_count + 1);
  } else {
    s.run_count = 1;
    s.run_byte = back(1);
  }
}

void ByteRunTable::lookup(uint32_t x) {
  // 1.
  uint32_t start = (x * 8u) & (uint32_t)(slots.size() - 1);
  // With 32768 slots, x = 0x00030000 gives start 0 and check 3: the high half of x still tells
  // contexts of one bucket apart.
  uint16_t c = (uint16_t)((x ^ (x >> 16)) & 0xFFFF);
  RunSlot* bucket = &slots[start];
  // 2.
  bool hit = false;
  for (int i = 0; i < 8; i++) {
    // A count of 0 marks a free slot. It takes the check and so hits at once, even if a matching
    // slot lies further back.
    if (bucket[i].run_count == 0) bucket[i].check = c;
    if (bucket[i].check == c) {
      RunSlot moved = bucket[i];
      for (int j = i; j > 0; j--) bucket[j] = bucket[j - 1];
      bucket[0] = moved;
      hit = true;
      break;
    }
  }
  // 3.
  if (!hit) {
    // Only the last two slots can be evicted, and a tie takes slot 7. With counts 2 and 6, slot 6
    // goes and slot 7 stays where it is.
    int evict = (bucket[6].run_count < bucket[7].run_count) ? 6 : 7;
    for (int j = evict; j > 0; j--) bucket[j] = bucket[j - 1];
    bucket[0] = RunSlot{c, 0, 0};
  }
  // 4.
  current = start;
}

int ByteRunTable::input() const {
  const RunSlot& s = slots[current];
  // Compares the bits coded so far with the same prefix of the run byte. For run byte 7 after a
  // first bit 1, 263 >> 7 is 2 but c0 is 3, so the run says nothing.
  if (((s.run_byte + 256) >> (8 - bpos)) == c0)
    return (((s.run_byte >> (7 - bpos)) & 1) ? 8 : -8) * ilog(s.run_count + 1);
  return 0;
}

static bool created = false;
static ContextMap* order_map = nullptr;
static ByteRunTable* run_a = nullptr;
static ByteRunTable* run_b = nullptr;
static ByteRunTable* run_c = nullptr;
static Mixer* mixer = nullptr;
// Entry k is built from entry k - 1 of the previous byte, so it covers the last k bytes; entry 0
// stays 0.
static uint32_t order_hash[16] = {0};
static SegmentTracker segment;
static int image_phase = 0;

void SegmentTracker::on_byte() {
  // A header is one kind byte and four length bytes. remaining reaches 0 at the end of a segment
  // and then runs from -1 to -4 through the header, so r == -4 means the last length byte has just
  // arrived.
  int r = remaining;
  remaining = r - 1;
  if (r == 0) {
    kind = back(1);
  } else if (r == -4) {
    remaining = (back(4) << 24) + (back(3) << 16) + (back(2) << 8) + back(1);
    // encode_exe puts eight bytes of its own before the data, and the length field does not count
    // them.
    if (kind == 2) remaining += 8;
  }
}

int bit_position_context(int b) {
  if (b > 0) {
    // The shift pushes the leading 1 of c0 out of the 0xC0 mask, leaving the first two coded bits.
    // At b = 1 only one exists, so the top bit of back(3) fills bit 6.
    int h = c0 << (8 - b);
    if (b == 1) h += back(3) >> 1;
    int k = (b <= 4) ? 256 * b : 1280;
    return (h & 0xC0) + (back(1) >> 5) + 8 * (back(2) >> 5) + k;
  }
  return (back(1) & 0xF0) + 4 * (back(2) >> 6) + 2 * (int)(c4 >> 31) + (back(3) >> 7);
}

int orchestrator_predict() {
  const int b = bpos;
  // 1.
  if (!created) {
    order_map = new ContextMap((long long)1 << (21 + level), 9);
    run_a = new ByteRunTable();
    run_b = new ByteRunTable();
    run_c = new ByteRunTable();
    // The general path makes seven selections whose ranges add up to 3080, which must fit in the
    // 3088 sets.
    mixer = new Mixer(800, 3088, 7, 128);
    created = true;
  }
  Mixer& m = *mixer;
  // 2. Segment tracking.
  if (b == 0) segment.on_byte();
  const int segment_kind = segment.kind;
  // 3.
  m.update();
  // Inputs may be added only after update, which trains on the previous bit's inputs and then
  // clears them.
  m.add(256);
  // 4.
  int j = ref_jpeg_model(m);
  // 5.
  int n = repeat_model(m);
  int l8 = ilog(n & 0xFFFF);
  // 6.
  int w = ref_image_model(m);
  if (j != 0) {
    // 7. JPEG path.
    m.set(1, 8);
    m.set(c0, 256);
    m.set(back(1), 256);
  } else if (w < 1) {
    // 8. General path.
    if (b == 0) {
      // 8.1.1
      for (int k = 15; k >= 1; k--) order_hash[k] = order_hash[k - 1] * 257u + back(1) + 1;
      // 8.1.2
      for (int k = 0; k <= 6; k++) order_map->set(order_hash[k]);
      // 8.1.3
      run_a->update();
      run_a->lookup(order_hash[7]);
      // 8.1.4
      order_map->set(order_hash[8]);
      // 8.1.5
      run_b->update();
      run_b->lookup(order_hash[10]);
      // 8.1.6
      run_c->update();
      run_c->lookup(order_hash[12]);
      // 8.1.7
      order_map->set(order_hash[14]);
    }
    // 8.2
    int order_count = order_map->mix(m);
    // 8.3
    m.add(run_a->input());
    m.add(run_b->input());
    m.add(run_c->input());
    // 8.4
    if (level > 3) {
      ref_gap_model(m, l8, order_count);
      ref_distance_model(m);
      ref_bilevel_model(m);
      ref_record_model(m);
      ref_word_model(m);
      ref_successor_model(m);
      if (segment_kind == 2) ref_x86_model(m);
    }
    // 8.5
    int oc = order_count - 2 > 0 ? order_count - 2 : 0;
    // The offset of 8 keeps clear of sets 1 and 2, which the JPEG and image paths pick in this
    // first block.
    m.set(back(1) + 8, 264);
    m.set(c0, 256);
    // oc is at most 7, as the map has nine contexts, so the fields do not overlap and the largest
    // index is 7 + 56 + 64 + 128 = 255.
    m.set(oc + 8 * (back(1) >> 5) + 64 * (back(1) == back(2) ? 1 : 0) + 128 * (segment_kind == 2 ? 1 : 0), 256);
    m.set(back(2), 256);
    m.set(back(3), 256);
    m.set(l8, 256);
    m.set(bit_position_context(b), 1536);
  } else {
    // 9. Image path.
    image_phase = image_phase + 1;
    if (image_phase == 24) image_phase = 0;
    m.set(2, 8);
    m.set(image_phase, 24);
    // Two bytes add up to at most 510, and 510 >> 4 = 31 stays within the range of 32.
    m.set((back(w) + back(3)) >> 4, 32);
    m.set(c0, 256);
  }
  // 10.
  return m.p();
}

}  // namespace ref
