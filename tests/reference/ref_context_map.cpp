// SPDX-License-Identifier: LGPL-3.0-or-later
// Reference transcription: the hashed context map with its 64-byte buckets of bit-history slots.
#include "ref_primitives.h"

namespace ref {

// Bucket layout: bytes 0..13 seven 16-bit check values, byte 14 the recency byte,
// bytes 15..63 seven slots of 7 bytes.
static const int kRecency = 14;
static long long slot_offset(long long bucket_base, int j) { return bucket_base + 15 + 7 * j; }

static uint16_t get_check(const std::vector<uint8_t>& t, long long base, int j) {
  return (uint16_t)(t[base + 2 * j] | (t[base + 2 * j + 1] << 8));
}
static void put_check(std::vector<uint8_t>& t, long long base, int j, uint16_t k) {
  t[base + 2 * j] = (uint8_t)(k & 255);
  t[base + 2 * j + 1] = (uint8_t)(k >> 8);
}

// Until their first look-up the contexts share slot 0 of bucket 0 at byte 15, with its run record
// at 15 + 3 = 18. mix masks with bucket_count - 1, which reaches every bucket only if that count
// is a power of two.
ContextMap::ContextMap(long long bytes, int contexts)
    : context_count(contexts),
      bucket_count((uint32_t)(bytes / 64)),
      t((size_t)(bytes / 64) * 64, 0),
      history_slot(contexts, 15),
      slot_start(contexts, 15),
      context_hash(contexts, 0),
      run_info(contexts, 18),
      state_maps(contexts),
      contexts_set(0) {}

// The context number enters the hash twice to separate equal h values of different contexts. At
// most context_count calls may come before mix finishes a byte.
void ContextMap::set(uint32_t h) {
  int i = contexts_set;
  contexts_set += 1;
  uint32_t v = h * 987654323u + (uint32_t)i;
  uint32_t rotated = (v >> 16) | (v << 16);
  context_hash[i] = (uint32_t)i + rotated * 123456791u;
}

long long ContextMap::find_slot(uint32_t b, uint16_t k) {
  long long base = (long long)b * 64;
  // 1.
  int r = t[base + kRecency];
  // The low four bits name the slot used last and the high four the one before it; a miss replaces
  // neither.
  int m = r & 15;
  int s = r >> 4;
  // 2.
  if (m < 7 && get_check(t, base, m) == k) return slot_offset(base, m);
  // 3.
  int lowest = 65535;
  int candidate = -1;
  for (int j = 0; j < 7; j++) {
    if (get_check(t, base, j) == k) {
      t[base + kRecency] = (uint8_t)(((r << 4) & 0xFF) | j);  // 3.1
      return slot_offset(base, j);
    }
    // At least five slots remain after skipping m and s, and a slot's first byte is below 65535,
    // so a miss always finds a candidate.
    if (j != m && j != s && t[slot_offset(base, j)] < lowest) {  // 3.2
      lowest = t[slot_offset(base, j)];
      candidate = j;
    }
  }
  // 4.
  t[base + kRecency] = (uint8_t)(candidate | 0xF0);
  put_check(t, base, candidate, k);
  for (int q = 0; q < 7; q++) t[slot_offset(base, candidate) + q] = 0;
  return slot_offset(base, candidate);
}

int ContextMap::mix(Mixer& mixer) {
  const int bit_index = bpos, partial = c0, last_byte = back(1), bit = y;
  const uint32_t mask = bucket_count - 1;
  int count = 0;
  for (int i = 0; i < contexts_set; i++) {
    const uint16_t k = (uint16_t)(context_hash[i] >> 16);
    // 1. Update.
    if (history_slot[i] >= 0) t[history_slot[i]] = nex_random(t[history_slot[i]], bit);
    // 2. Select the bit history for the coming bit.
    if (bit_index >= 2 && t[run_info[i]] == 0) {  // 2.1
      // The run count is 0, so no byte has been recorded after this context; the slots are left
      // alone and state 0 is used.
      history_slot[i] = -1;
    } else if (bit_index == 1 || bit_index == 3 || bit_index == 6) {  // 2.2
      // A slot holds a small tree: one state, then two chosen by the last bit, then four chosen by
      // the last two bits.
      history_slot[i] = slot_start[i] + 1 + (partial & 1);
    } else if (bit_index == 4 || bit_index == 7) {  // 2.3
      history_slot[i] = slot_start[i] + 3 + (partial & 3);
    } else {  // 2.4
      long long slot = find_slot((context_hash[i] + (uint32_t)partial) & mask, k);
      slot_start[i] = slot;
      history_slot[i] = slot;
      if (bit_index == 0) {
        // 2.4.1 Pre-fill.
        if (t[slot + 3] == 2) {
          // A count of 2 means one byte seen once. Its bits are written into the slots for bits 2
          // to 4 and 5 to 7: for 0x41, c is 321 and the partial values are 5 and 40.
          int c = t[slot + 4] + 256;
          long long a = find_slot((context_hash[i] + (uint32_t)(c >> 6)) & mask, k);
          int bit5 = (c >> 5) & 1, bit4 = (c >> 4) & 1, bit3 = (c >> 3) & 1;
          t[a + 0] = (uint8_t)(bit5 + 1);
          t[a + 1 + bit5] = (uint8_t)(bit4 + 1);
          t[a + 3 + 2 * bit5 + bit4] = (uint8_t)(bit3 + 1);
          long long b = find_slot((context_hash[i] + (uint32_t)(c >> 3)) & mask, k);
          int bit2 = (c >> 2) & 1, bit1 = (c >> 1) & 1, bit0 = c & 1;
          t[b + 0] = (uint8_t)(bit2 + 1);
          t[b + 1 + bit2] = (uint8_t)(bit1 + 1);
          t[b + 3 + 2 * bit2 + bit1] = (uint8_t)(bit0 + 1);
          t[slot + 6] = 0;
        }
        // 2.4.2 Run update of the previous context.
        long long ri = run_info[i];
        // run_info still points at the previous byte's context, which last_byte followed. Counts
        // stay even while one value repeats and turn odd after a change: 2, 4, 6, then 1, 3. They
        // stop at 254 or 255.
        if (t[ri] == 0) {
          t[ri] = 2;
          t[ri + 1] = (uint8_t)last_byte;
        } else if (t[ri + 1] == last_byte) {
          if (t[ri] <= 253) t[ri] = (uint8_t)(t[ri] + 2);
        } else {
          t[ri] = 1;
          t[ri + 1] = (uint8_t)last_byte;
        }
        // 2.4.3
        run_info[i] = slot + 3;
      }
    }
    // 3. Run input.
    {
      int n = t[run_info[i]];
      int v = t[run_info[i] + 1];
      // Both sides carry a leading 1, so the recorded byte votes only while it agrees with the
      // bits known so far.
      if (((v + 256) >> (8 - bit_index)) == partial) {
        int b = (v >> (7 - bit_index)) & 1;
        // At the same ilog value, an even count, meaning no change of byte, weighs twice as much
        // as an odd one.
        mixer.add((2 * b - 1) * (ilog(n + 1) << ((n % 2 == 0) ? 3 : 2)));
      } else {
        mixer.add(0);
      }
    }
    // 4. State inputs.
    int s = history_slot[i] >= 0 ? t[history_slot[i]] : 0;
    int p = state_maps[i].p(s);
    int q = p >> 4;
    int h = q >> 4;
    int st = stretch(q) >> 2;
    int z = n0((uint8_t)s) == 0 ? 1 : 0;
    int o = n1((uint8_t)s) == 0 ? 1 : 0;
    mixer.add(st);
    mixer.add(2 * h - 255);
    // The stretched prediction passes only when exactly one of the two counts is 0; otherwise z -
    // o is 0.
    mixer.add(st * (z - o));
    mixer.add((z == 1 ? h : 0) - (o == 1 ? 255 - h : 0));
    mixer.add((o == 1 ? h : 0) - (z == 1 ? 255 - h : 0));
    // 5.
    if (s != 0) count++;
  }
  // After the last bit of a byte the contexts must be set again, starting from number 0.
  if (bit_index == 7) contexts_set = 0;
  return count;
}

}  // namespace ref
