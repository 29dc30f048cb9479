// SPDX-License-Identifier: LGPL-3.0-or-later
// Reference transcription: coding state, byte history, combine hash, logistic/logit/log2 tables, random sequence.
#include "ref_primitives.h"

namespace ref {

// Keeps the per-bit coding state that the models share, and the lookup tables behind squash,
// stretch, ilog and rnd. startup fills the tables and empties the history, so hist_resize has to
// follow it, with a power of two, before a byte is read or stored. After that, each coded bit is
// put in y and state_update folds it in.
int level = 5;
int y = 0;
int c0 = 1;
uint32_t c4 = 0;
int bpos = 0;
int pos = 0;

static std::vector<uint8_t> history;

// The mask makes positions wrap. After five bytes, back(6) reads position -1, the last cell of the
// buffer, which is still 0.
uint8_t hist_at(int i) { return history[(uint32_t)i & (uint32_t)(history.size() - 1)]; }
uint8_t back(int k) { return hist_at(pos - k); }
int hist_size() { return (int)history.size(); }
void hist_resize(int bytes) { history.assign((size_t)bytes, 0); }

void state_update() {
  // 1.
  c0 = 2 * c0 + y;
  // 2.
  if (c0 >= 256) {
    // c0 gathers bits below a leading 1, so it reaches 256 after exactly eight; for 0x41 it is
    // 321, and 321 - 256 = 65.
    int byte = c0 - 256;
    history[(uint32_t)pos & (uint32_t)(history.size() - 1)] = (uint8_t)byte;  // 2.1
    pos = pos + 1;                                                            // 2.2
    c4 = (c4 << 8) + (uint32_t)byte;                                          // 2.3
    c0 = 1;                                                                   // 2.4
  }
  // 3.
  bpos = (bpos + 1) & 7;
}

uint32_t hash(uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t e) {
  // 1.
  uint32_t h = a * 200002979u + b * 30005491u + c * 50004239u + d * 70004807u + e * 110002499u;
  // 2.
  return h ^ (h >> 9) ^ (a >> 2) ^ (b >> 3) ^ (c >> 4) ^ (d >> 5) ^ (e >> 6);
}

// Curve values at 33 points 128 apart, from x = -2048 to 2048; squash interpolates between
// neighbours.
static const int kAnchors[33] = {1,    2,    3,    6,    10,   16,   27,   45,   73,   120,  194,
                                 310,  488,  747,  1101, 1546, 2047, 2549, 2994, 3348, 3607, 3785,
                                 3901, 3975, 4022, 4050, 4068, 4079, 4085, 4089, 4092, 4093, 4094};

int squash(int x) {
  // 1.
  if (x > 2047) return 4095;
  if (x < -2047) return 0;
  // 2.
  int w = x & 127;
  // The shift rounds down, which pairs with the mask for negative x too: x = -1 gives i = 15 and w
  // = 127, and (1546 * 1 + 2047 * 127 + 64) >> 7 = 2043.
  int i = (x >> 7) + 16;
  // 3.
  return (kAnchors[i] * (128 - w) + kAnchors[i + 1] * w + 64) >> 7;
}

static std::vector<int16_t> logit_table;
static std::vector<uint8_t> log2_table;
static std::vector<uint32_t> random_values;
static int random_position = 0;

int stretch(int p) { return logit_table[p]; }
int ilog(int n) { return log2_table[n]; }

uint32_t rnd() {
  // The 64 values form a ring, and the mask also wraps negative indexes: at position 1 the sources
  // are entries 41 and 10.
  random_position = random_position + 1;
  random_values[random_position & 63] =
      random_values[(random_position - 24) & 63] ^ random_values[(random_position - 55) & 63];
  return random_values[random_position & 63];
}

void startup() {
  // Random sequence: seed.
  random_values.assign(64, 0);
  random_values[0] = 123456789u;
  random_values[1] = 987654321u;
  for (int k = 2; k < 64; k++)
    random_values[k] = random_values[k - 1] * 11u + ((random_values[k - 2] * 23u) >> 4);
  random_position = 0;

  // Byte history starts empty.
  history.clear();

  // Log2Table.
  log2_table.assign(65536, 0);
  // acc holds the logarithm with 24 fraction bits, 16 units per doubling. For n = 2 it becomes
  // 14155776 + 258180334 = 272336110, whose top byte is 16.
  uint32_t acc = 14155776u;
  for (int n = 2; n < 65536; n++) {
    acc += 774541002u / (uint32_t)(2 * n - 1);
    log2_table[n] = (uint8_t)(acc >> 24);
  }

  // logit table.
  logit_table.assign(4096, 0);
  int next = 0;
  for (int x = -2047; x <= 2047; x++) {
    int v = squash(x);
    // Inverts squash: entry i gets the smallest x whose squash(x) is at least i. When v repeats,
    // next is already past it and the earlier x stays.
    for (int i = next; i <= v; i++) logit_table[i] = (int16_t)x;
    next = v + 1;
  }
  // squash(2047) is 4094, so the loop never gets to this last entry.
  logit_table[4095] = 2047;
}

}  // namespace ref
