// SPDX-License-Identifier: LGPL-3.0-or-later
// Reference transcription: the coded path above the primitives (predictor, orchestrator, repeat model, coder).
#pragma once
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>
#include "ref_primitives.h"

namespace ref {

// Repeat model: adds three inputs, returns the length reported at the last byte boundary.
int repeat_model(Mixer& m);

// Byte run table of the orchestrator (orders 7, 10 and 12).
struct RunSlot {
  uint16_t check;
  uint8_t run_count;
  uint8_t run_byte;
};
struct ByteRunTable {
  ByteRunTable();
  void update();               // with back(1), on the current slot
  void lookup(uint32_t x);
  int input() const;           // run input for the current bit
  std::vector<RunSlot> slots;  // 16384 << level slots
  uint32_t current = 0;        // index of the current slot
};

// Follows the segment headers inside the coded bytes; called at each byte boundary.
struct SegmentTracker {
  int remaining = 0;  // header bytes count down as 0, -1, -2, -3, -4
  int kind = 0;
  void on_byte();
};

// Seventh weight-set selection of the general path.
int bit_position_context(int b);

// Model orchestrator: returns the main mixer's probability for the next bit.
int orchestrator_predict();

// Bit predictor: the orchestrator followed by the seven-refiner chain.
struct BitPredictor {
  int p = 2048;
  bool model = true;           // false: keep p fixed (coder checks only)
  std::vector<std::unique_ptr<Refiner>> refiners;
  void update();
};

// Arithmetic coder, compress side.
struct Encoder {
  BitPredictor predictor;
  uint32_t low = 0;
  uint32_t high = 0xFFFFFFFF;
  std::vector<uint8_t> out;
  std::vector<uint16_t>* probs = nullptr;  // p before every bit, if wanted
  void code_bit(int bit);
  void encode_byte(int c);
  void flush();
};

// Sets the level, sizes the byte history and creates the run's coder, as a run does after its header.
std::unique_ptr<Encoder> begin_coding(int lvl);

}  // namespace ref

// The oracle's self tests: of the coder and the primitives, and of the
// models (0 where they all pass).
int ref_self_test();
int ref_models_self_test();
