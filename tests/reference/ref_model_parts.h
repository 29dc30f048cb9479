// SPDX-License-Identifier: LGPL-3.0-or-later
// State of the higher reference models and their per-bit entry points, shared with their self-checks.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "ref_primitives.h"

// Word model: word hashes, letter hash and line positions.
struct WordModel {
  std::unique_ptr<ref::ContextMap> map;
  uint32_t word_hash[5] = {0, 0, 0, 0, 0};
  uint32_t letter_hash = 0;
  int last_newline = -2;
  int prev_newline = -3;
};
void word_predict(WordModel& w, ref::Mixer& m);

// Gapped context model: five maps and the character class history.
struct GapModel {
  std::unique_ptr<ref::ContextMap> g1;
  std::unique_ptr<ref::ContextMap> g2;
  std::unique_ptr<ref::ContextMap> g3;
  std::unique_ptr<ref::ContextMap> g4;
  std::unique_ptr<ref::ContextMap> g5;
  uint32_t class_history = 0;
};
int char_class(int c);
void gap_predict(GapModel& g, ref::Mixer& m, int l8, int order_count);

// Record model: recurrence positions, record length and its two candidates.
struct RecordModel {
  std::unique_ptr<ref::ContextMap> r1;
  std::unique_ptr<ref::ContextMap> r2;
  std::unique_ptr<ref::ContextMap> r3;
  std::unique_ptr<ref::ContextMap> r4;
  int last_positions[256][4] = {};      // per byte value: last, second-last, third-last, fourth-last
  std::vector<int> pair_position = std::vector<int>(65536, 0);
  int record_length = 2;
  int a_length = 3, a_count = 0;        // candidate A
  int b_length = 4, b_count = 0;        // candidate B
};
void record_predict(RecordModel& r, ref::Mixer& m);

// x86 code model: one map, no other state.
struct X86Model {
  std::unique_ptr<ref::ContextMap> map;
};
uint32_t x86_context(int i, int extra);
void x86_predict(X86Model& x, ref::Mixer& m);

// Successor model: the bytes that followed each byte and each byte pair.
struct SuccessorModel {
  std::unique_ptr<ref::ContextMap> map;
  std::vector<uint32_t> followers1 = std::vector<uint32_t>(256, 0);
  std::vector<uint16_t> followers2 = std::vector<uint16_t>(65536, 0);
};
void successor_predict(SuccessorModel& s, ref::Mixer& m);

// Distance model: positions after the last zero byte, space and line end.
struct DistanceModel {
  std::unique_ptr<ref::ContextMap> map;
  int zero_pos = 0;
  int space_pos = 0;
  int line_pos = 0;
};
void distance_predict(DistanceModel& d, ref::Mixer& m);

// Bilevel row model: bit registers of this row and the three rows above.
struct BilevelModel {
  std::vector<uint8_t> history_states;  // 66048 bit-history states once created
  std::vector<ref::StateMap> maps;      // three, one per context
  int index[3] = {0, 0, 0};
  uint32_t r0 = 0, r1 = 0, r2 = 0, r3 = 0;
};
void bilevel_predict(BilevelModel& b, ref::Mixer& m);

// Probability table addressed by a byte-aligned context and the partial byte.
struct DirectProbMap {
  explicit DirectProbMap(int n);
  void set_context(int v);
  void predict_into(ref::Mixer& m);
  std::vector<uint16_t> table;
  int context = 0;
  int slot = 0;
};

// Image model: current image geometry, pending TIFF signature and the pixel maps.
struct ImageModel {
  int image_end = 0;
  int row_bytes = 0;
  int tiff_mark = 0;
  std::unique_ptr<DirectProbMap> a;
  std::unique_ptr<DirectProbMap> b;
  std::unique_ptr<DirectProbMap> c;
  std::unique_ptr<DirectProbMap> d;
  std::unique_ptr<DirectProbMap> e;
  std::unique_ptr<DirectProbMap> f;
  std::unique_ptr<ref::ContextMap> pixels;
};
int image_predict(ImageModel& im, ref::Mixer& m);

// Bucketed table of 9-byte slots (check + seven bit histories) of the JPEG model.
struct JpegSlotTable {
  explicit JpegSlotTable(uint32_t slots);
  long long lookup(uint32_t h);   // offset of the first state byte of the front slot
  uint32_t u = 0;                 // number of slots
  std::vector<uint8_t> t;         // u * 9 bytes
};

// zigzag index -> natural index 8 * row + column (row = vertical frequency)
extern const int kZigzagNatural[64];

// JPEG model: stream tracking, Huffman decoding and the coefficient predictor.
struct JpegModel {
  int jpeg_mode = 0;
  int scan_flag = 0;
  int skip_count = 0;
  int data_start = 0;
  int sos_pos = 0;
  int sof_pos = 0;
  int dht_count = 0;
  int mcu_size = 0;
  int mcu_pos = 0;
  int huff_bits = 0;
  int huff_code = 0;
  int symbol_bits = 0;
  int run_size = -1;
  int coef_pos = 0;
  int mcu_columns = 0;
  int mcu_column = 0;
  int last_dc = 0;
  uint32_t code_hash = 0;
  int size_sum[4] = {0, 0, 0, 0};
  int run_size_hist[3] = {0, 0, 0};

  std::vector<int> dht_pos;          // 8
  std::vector<int> huff_tables;      // 128 rows of {first, end, value_index}
  std::vector<uint8_t> huff_values;  // 2048
  int block_dc_table[10] = {};
  int block_ac_table[10] = {};
  std::vector<int> block_component;  // 10
  std::vector<int> dc_pred;          // 4
  std::vector<uint8_t> coef_history; // 131072

  // prediction objects, created on the first prediction step
  std::unique_ptr<JpegSlotTable> slots;
  std::vector<uint32_t> context_hashes;   // 19
  std::vector<long long> slot_refs;       // 19, -1 = empty
  std::vector<ref::StateMap> maps;        // 19
  std::unique_ptr<ref::Mixer> mixer;
  std::unique_ptr<ref::Refiner> refiner1;
  std::unique_ptr<ref::Refiner> refiner2;
  int group_phase = 2;
};
int jpeg_predict(JpegModel& j, ref::Mixer& m);
// Coefficient predictor: adds one input to m and returns 1, or ends JPEG mode and returns scan_flag.
int jpeg_prediction_step(JpegModel& j, ref::Mixer& m);
