// SPDX-License-Identifier: LGPL-3.0-or-later
// Reference transcription: shared coding state, tables and the adaptive primitives.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace ref {

extern int level;            // compression level 1..9
extern int y;                // last coded bit
extern int c0;               // partial byte with its leading 1 (1 at a byte boundary)
extern uint32_t c4;          // last four whole bytes, newest in the low 8 bits
extern int bpos;             // bits of the current byte already coded, 0..7
extern int pos;              // whole bytes coded so far

uint8_t hist_at(int i);      // byte history at stream position i (masked by its size)
uint8_t back(int k);         // hist_at(pos - k)
int hist_size();             // history size in bytes (a power of two)
void hist_resize(int bytes); // sizes the history (all zeros)
void state_update();         // steps 1-3 of the per-bit state update, reading y

uint32_t hash(uint32_t a, uint32_t b, uint32_t c = 0xFFFFFFFF, uint32_t d = 0xFFFFFFFF,
              uint32_t e = 0xFFFFFFFF);
int squash(int x);           // logistic, 0..4095
int stretch(int p);          // logit, -2047..2047
int ilog(int n);             // Log2Table, n in 0..65535
uint32_t rnd();              // the random sequence's next()
void startup();              // random sequence, Log2Table and logit table, in start-up order

uint8_t nex(uint8_t s, int bit);         // plain next state
uint8_t nex_random(uint8_t s, int bit);  // damped next state
int n0(uint8_t s);
int n1(uint8_t s);                       // zeros / ones counts of a state

// 16-bit probability per bit-history state; trains the previous entry first.
struct StateMap {
  StateMap();
  int p(int state);
  int context = 0;
  std::vector<uint16_t> t;   // 256 entries
};

// Interpolating refiner: 33 entries per context over the logit range.
struct Refiner {
  explicit Refiner(int contexts);
  int p(int s, int cx);
  int context = 0;           // index of the lower entry used last
  int n = 0;                 // number of contexts
  std::vector<uint16_t> t;   // n * 33 entries
};

// Gated two-layer logistic mixer.
struct Mixer {
  Mixer(int inputs, int sets, int selections, int initial_weight);
  ~Mixer();
  Mixer(const Mixer&) = delete;
  Mixer& operator=(const Mixer&) = delete;
  void add(int x);
  void set(int cx, int range);
  int p();
  void update();

  int input_capacity = 0;
  int weight_set_count = 0;
  int output_count = 0;
  std::vector<int16_t> inputs;
  std::vector<int16_t> weights;
  std::vector<int> selected_sets;
  int selected_count = 0;
  int set_base = 0;
  int input_count = 0;
  std::vector<int> outputs;
  Mixer* final_layer = nullptr;
};

// The two kernels, in plain scalar code.
int dot_product(const int16_t* t, const int16_t* w, int n);
void train(const int16_t* t, int16_t* w, int n, int err);

// Hashed context map: 64-byte buckets of seven 7-byte slots of bit histories.
struct ContextMap {
  ContextMap(long long bytes, int contexts);
  void set(uint32_t h);
  int mix(Mixer& m);   // returns the count of non-empty histories
  long long find_slot(uint32_t bucket, uint16_t check);  // offset of the slot's byte 0

  int context_count = 0;
  uint32_t bucket_count = 0;
  std::vector<uint8_t> t;                // bucket_count * 64 bytes
  std::vector<long long> history_slot;   // byte offset into t, or -1 for none
  std::vector<long long> slot_start;     // byte offset of slot byte 0
  std::vector<uint32_t> context_hash;
  std::vector<long long> run_info;       // byte offset of the run count (slot byte 3)
  std::vector<StateMap> state_maps;
  int contexts_set = 0;
};

}  // namespace ref
