// SPDX-License-Identifier: LGPL-3.0-or-later
// Reference transcription: JPEG stream tracking, table reading and bit-by-bit Huffman decoding.
#include <cstdio>

#include "ref_model_parts.h"
#include "ref_models.h"

// Follows baseline JPEG data in the byte history and decodes its Huffman codes bit by bit, so that
// the coefficient predictor knows what the next bit belongs to. On a bit, jpeg_predict may call
// track_byte to look for markers, scan_start to build the tables when scan data begins, decode_bit
// to take in the bit just coded, and last jpeg_prediction_step. They share one JpegModel, whose
// jpeg_mode is 0 outside a JPEG, 1 after its start and 2 after a scan header. A failed check sets
// the mode to 0.
static int B(int k) { return ref::hist_at(ref::pos - k); }
static int at(int i) { return ref::hist_at(i); }

// Ends JPEG mode; the caller then returns scan_flag.
static bool fail(JpegModel& j) {
  j.jpeg_mode = 0;
  return false;
}

static void start_of_image(JpegModel& j) {
  j.jpeg_mode = 1;
  j.skip_count = 0;
  j.data_start = 0;
  j.sos_pos = 0;
  j.sof_pos = 0;
  j.dht_count = 0;
  j.mcu_size = 0;
  j.mcu_pos = 0;
  j.huff_bits = 0;
  j.huff_code = 0;
  j.symbol_bits = 0;
  // -1 means that no symbol is decoded yet; 0 cannot serve, as it is the end of block symbol.
  j.run_size = -1;
  j.coef_pos = 0;
  for (int& v : j.huff_tables) v = 0;
  for (int& v : j.dc_pred) v = 0;
}

// Byte-level tracking at bit_index 0. Returns -1 to go on, else the call's result.
static int track_byte(JpegModel& j) {
  const int p = ref::pos;
  // 1.
  if (j.jpeg_mode == 0) {
    // The start of image marker must be followed directly by an application marker, FF E0 to FF
    // EF.
    if (B(4) == 0xFF && B(3) == 0xD8 && B(2) == 0xFF && (B(1) >> 4) == 0xE) start_of_image(j);
    else return j.scan_flag;
  }
  // 2.
  if (j.data_start != 0 && B(2) == 0xFF) {
    const int code = B(1);
    // In scan data FF 00 stands for a data byte FF, and FF D0 to FF D7 are restarts. Another
    // marker ends the scan.
    if (!(code == 0x00 || (code >= 0xD0 && code <= 0xD7))) {
      j.jpeg_mode = 0;
      return j.scan_flag;
    }
  }
  if (j.data_start == 0) {
    // Skips application and comment segments, so that marker-like bytes inside them are not
    // tracked. The added 2 resumes tracking 4 bytes past the segment: length 16 gives 18, while 14
    // bytes of the segment remain, so the next marker and its length are then at B(4) to B(1).
    if (B(4) == 0xFF && ((B(3) >= 0xE0 && B(3) <= 0xEF) || B(3) == 0xFE)) j.skip_count = 256 * B(2) + B(1) + 2;
  }
  // 3. Start of scan.
  if (B(5) == 0xFF && B(4) == 0xDA) {
    const int L = 256 * B(3) + B(2);
    const int ns = B(1);
    // A scan header has 6 length bytes plus 2 per component: three components need L = 12, and the
    // data starts 14 bytes after the marker's FF.
    if (L == 2 * ns + 6 && ns >= 1 && ns <= 4) {
      j.sos_pos = p - 5;
      j.jpeg_mode = 2;
      j.data_start = p - 5 + L + 2;
    }
  }
  // 4. Huffman tables.
  if (B(4) == 0xFF && B(3) == 0xC4 && j.dht_count <= 7) {
    // Only the position is kept, because the table has not arrived yet; scan_start reads it. The
    // test for at most 7 keeps the index within the 8 places of dht_pos.
    j.dht_pos[j.dht_count] = p - 4;
    j.dht_count = j.dht_count + 1;
  }
  // 5. Baseline frame.
  if (B(4) == 0xFF && B(3) == 0xC0) j.sof_pos = p - 4;
  // 6. Restart.
  if (B(2) == 0xFF && B(1) >= 0xD0 && B(1) <= 0xD7) {
    // After a restart the decoder begins a fresh MCU on a new code, and DC values are again coded
    // as differences from 0.
    j.mcu_pos = 0;
    j.symbol_bits = 0;
    j.huff_bits = 0;
    j.huff_code = 0;
    j.run_size = -1;
    for (int& v : j.dc_pred) v = 0;
  }
  return -1;
}

// Scan start at p = data_start, bit_index 1. Returns true to go on with the decoding step.
static bool scan_start(JpegModel& j) {
  const int p = ref::pos;
  // 1.
  if (j.dht_count == 0) return fail(j);
  // 2.
  for (int s = 0; s < j.dht_count; s++) {
    const int m = j.dht_pos[s];
    // The length field at m + 2 counts its own two bytes but not the marker, hence the extra 2.
    const int end = m + 2 + 256 * at(m + 2) + at(m + 3);
    int q = m + 4;
    // 2.1
    if (q < end) {
      // 2.1.1
      if (p <= end || end >= m + 2104) return fail(j);
      int tables_read = 0;
      for (;;) {
        // 2.1.2
        const int b = at(q);
        const int cls = b >> 4, id = b & 15;
        if (id > 3 || cls > 1) return fail(j);
        // DC tables take numbers 0 to 3 and AC tables 4 to 7. One segment can carry several
        // tables, which is why this loops.
        const int t = id + 4 * cls;
        // 2.1.3
        for (int i = 0; i < 256; i++) j.huff_values[256 * t + i] = (uint8_t)at(q + 17 + i);
        // 2.1.4
        int code = 0, v = 256 * t;
        for (int L = 1; L <= 16; L++) {
          const int n = at(q + L);
          // The row for length L holds the first code, one past the last code, and the index of
          // the first value. With no codes of length 1, two of length 2 and one of length 3, the
          // code ranges are 0 to 0, 0 to 2 and 4 to 5, ends excluded.
          int* row = &j.huff_tables[3 * (16 * t + (L - 1))];
          row[0] = code;
          row[1] = code + n;
          row[2] = v;
          v = v + n;
          code = 2 * (code + n);
        }
        // 2.1.5
        q = q + 17 + (v - 256 * t);
        // v - 256 * t was the number of codes, so q has just passed the id byte, the 16 counts and
        // the values.
        if (v > 2047) return fail(j);
        tables_read = tables_read + 1;
        // 2.1.6
        if (!(q < end && q + 2100 > end && tables_read < 9)) break;
      }
    }
    // 2.2
    if (q != end) return fail(j);
  }
  // 3.
  j.symbol_bits = 0;
  j.huff_bits = 0;
  j.huff_code = 0;
  j.run_size = -1;
  // 4.
  if (j.sof_pos == 0) return false;
  // 5.
  const int ns = at(j.sos_pos + 4), nf = at(j.sof_pos + 9);
  if (ns > 4 || nf > 4 || ns == 0) return fail(j);
  // 6.
  int blocks = 0, hmax = 0;
  for (int i = 0; i < ns; i++) {
    const int cs = at(j.sos_pos + 5 + 2 * i);
    const int T = at(j.sos_pos + 6 + 2 * i);
    for (int f = 0; f < nf; f++) {
      if (at(j.sof_pos + 10 + 3 * f) != cs) continue;
      // 6.1
      const int hv = at(j.sof_pos + 11 + 3 * f);
      const int H = hv >> 4, V = hv & 15;
      if (H > hmax) hmax = H;
      // A component has H * V blocks in an MCU. Factors 2x2, 1x1 and 1x1 give 4 + 1 + 1 = 6
      // blocks, and hmax = 2 makes the MCU 16 pixels wide.
      const int n = H * V;
      // 6.2
      if (n == 0 || blocks + n > 10) return fail(j);
      // 6.3
      for (int k = blocks; k < blocks + n; k++) {
        j.block_dc_table[k] = T >> 4;
        j.block_ac_table[k] = T & 15;
        if (j.block_dc_table[k] > 3 || j.block_ac_table[k] > 3) return fail(j);
        // Stores the component's place in the scan, not its id, as this later indexes dc_pred.
        j.block_component[k] = i;
      }
      // 6.4
      blocks = blocks + n;
    }
  }
  // 7.
  if (hmax < 1 || hmax > 10) return fail(j);
  // 8.
  const int X = 256 * at(j.sof_pos + 7) + at(j.sof_pos + 8);
  const int Y = 256 * at(j.sof_pos + 5) + at(j.sof_pos + 6);
  std::printf("JPEG %dx%d ", X, Y);
  // 9.
  j.mcu_columns = (X - 1) / (8 * hmax) + 1;
  // 10.
  j.mcu_column = 0;
  // Six blocks give 384 positions. A nonzero size is also what lets jpeg_predict call decode_bit.
  j.mcu_size = 64 * blocks;
  return true;
}

static void put_summary(JpegModel& j, int v) {
  // coef_pos keeps counting and only the index wraps. A complete block adds 64 entries, which lets
  // the predictor step back by whole MCUs.
  j.coef_history[j.coef_pos & 131071] = (uint8_t)v;
  j.coef_pos = j.coef_pos + 1;
}

// Decodes the bit just coded. Returns false when it failed.
static bool decode_bit(JpegModel& j) {
  // 1.
  if (j.huff_bits > 32) return fail(j);
  // 2.
  j.huff_bits = j.huff_bits + 1;
  // The code and the extra bits after it gather in the same number; symbol_bits later marks where
  // the code ended.
  j.huff_code = 2 * j.huff_code + ref::y;
  // 3.
  if (j.run_size < 0) {
    // 3.1
    if (j.huff_bits > 16) return fail(j);
    // 3.2
    if (j.mcu_pos < 0 || j.mcu_pos >= 640) return fail(j);
    // 3.3
    const int ac = (j.mcu_pos & 63) > 0 ? 1 : 0;
    const int t = ac ? j.block_ac_table[j.mcu_pos >> 6] : j.block_dc_table[j.mcu_pos >> 6];
    if (t < 0 || t > 3) return fail(j);
    // 3.4
    const int* row = &j.huff_tables[3 * (16 * (t + 4 * ac) + (j.huff_bits - 1))];
    const uint32_t first = (uint32_t)row[0], end = (uint32_t)row[1], value_index = (uint32_t)row[2];
    if (first > end || value_index > 2047) return fail(j);
    // With the ranges 0 to 2 and 4 to 5 for lengths 2 and 3, bits 10 give 2, which is at the end,
    // so another bit is needed; a following 0 gives 4, which is in range.
    const uint32_t code = (uint32_t)j.huff_code;
    // 3.5
    if (code >= end) return true;
    // 3.6
    if (code < first) return fail(j);
    // 3.7
    const uint32_t k = code - first + value_index;
    if (k > 2047) return fail(j);
    // The low four bits of the symbol say how many extra bits follow; if none, the coefficient
    // completes in this same call.
    j.run_size = j.huff_values[k];
    j.symbol_bits = j.huff_bits;
  }
  // 4.
  if (j.huff_bits != j.symbol_bits + (j.run_size & 15)) return true;
  // 5. The coefficient is complete.
  // 5.1
  j.code_hash = ref::hash((uint32_t)j.huff_code, (uint32_t)j.huff_bits);
  // 5.2
  j.run_size_hist[2] = j.run_size_hist[1];
  j.run_size_hist[1] = j.run_size_hist[0];
  j.run_size_hist[0] = j.run_size;
  if ((j.mcu_pos & 63) == 0) {
    // 5.3 DC coefficient
    const int size = j.run_size;
    if (size > 11) return fail(j);
    j.mcu_pos = j.mcu_pos + 1;
    int v = j.huff_code & ((1 << size) - 1);
    // Values with a leading 0 are negative: for size 3, bits 101 stay 5, while 010 becomes 2 - 8 +
    // 1 = -5.
    if (size > 0 && v < (1 << (size - 1))) v = v - (1 << size) + 1;
    if (j.mcu_pos >= 640) return fail(j);
    const int c = j.block_component[j.mcu_pos >> 6];
    if (c < 0 || c > 3) return fail(j);
    v = v + j.dc_pred[c];
    j.dc_pred[c] = v;
    j.last_dc = v;
    // A DC value must open a new group of 64 summary entries, or the history is out of step with
    // the blocks.
    if ((j.coef_pos & 63) != 0) return fail(j);
    put_summary(j, ((v + 1023) >> 3) & 255);
    j.size_sum[3] = j.size_sum[2];
    j.size_sum[2] = j.size_sum[1];
    j.size_sum[1] = j.size_sum[0];
    j.size_sum[0] = size;
  } else if (j.run_size != 0) {
    // 5.4 AC coefficient
    const int size = j.run_size & 15, run = j.run_size >> 4;
    if (size > 10) return fail(j);
    // The run must not leave the block: position 60 with a run of 4 reaches 64 and fails.
    if (((j.mcu_pos + run) >> 6) != (j.mcu_pos >> 6)) return fail(j);
    j.mcu_pos = j.mcu_pos + run + 1;
    // One entry per skipped zero plus one for the coefficient moves coef_pos by run + 1, as
    // mcu_pos does.
    for (int z = run; z >= 1; z--) put_summary(j, 16 * z + size);
    // The low two bits come from the first extra bits: size 3 with bits 101 gives 48 + 12 + 2 =
    // 62.
    put_summary(j, 16 * size + 12 + (((4 * j.huff_code) >> size) & 3));
    j.size_sum[0] = j.size_sum[0] + size;
  } else {
    // 5.5 End of block
    j.mcu_pos = (j.mcu_pos + 63) & ~63;
    // The position was just rounded up to the next block, such as 5 to 64; the loop below pads the
    // history with zeros to match.
    if (j.mcu_pos < 0 || j.mcu_pos > j.mcu_size || j.mcu_pos > 640) return fail(j);
    while ((j.coef_pos & 63) != 0) put_summary(j, 0);
  }
  // 5.6
  if (j.mcu_pos < 0 || j.mcu_pos > j.mcu_size) return fail(j);
  if (j.mcu_pos == j.mcu_size) {
    j.mcu_pos = 0;
    j.mcu_column = j.mcu_column + 1;
    if (j.mcu_column == j.mcu_columns) j.mcu_column = 0;
  }
  // 5.7
  j.huff_bits = 0;
  j.symbol_bits = 0;
  j.huff_code = 0;
  j.run_size = -1;
  return true;
}

int jpeg_predict(JpegModel& j, ref::Mixer& m) {
  // 1.
  if (j.coef_history.empty()) {
    j.dht_pos.assign(8, 0);
    j.huff_tables.assign(128 * 3, 0);
    j.huff_values.assign(2048, 0);
    j.block_component.assign(10, 0);
    j.dc_pred.assign(4, 0);
    j.coef_history.assign(131072, 0);
  }
  const int p = ref::pos;
  // 2.
  if (ref::bpos == 0) {
    // Sampled before track_byte, so a scan header found at this byte shows in the flag only from
    // the next boundary.
    j.scan_flag = j.jpeg_mode == 2 ? 1 : 0;
    if (j.skip_count > 0) {
      j.skip_count = j.skip_count - 1;
      if (j.skip_count > 0) return j.scan_flag;
    }
    const int r = track_byte(j);
    if (r >= 0) return r;
  }
  // 3.
  if (ref::bpos != 0 && (j.jpeg_mode == 0 || j.skip_count > 0)) return j.scan_flag;
  // 4.
  if (p == j.data_start && ref::bpos == 1) {
    // At bit position 1 the first scan bit is already in ref::y, and decode_bit below takes it in
    // the same call, using the new tables.
    if (!scan_start(j)) return j.scan_flag;
  }
  // 5.
  const int before = ref::bpos == 0 ? B(2) : B(1);
  // Bits of a byte after FF are stuffing or a marker, not code bits. At bit position 0 the bit
  // just coded ended byte B(1), so the byte before it is B(2).
  if (j.mcu_size != 0 && before != 0xFF) {
    if (!decode_bit(j)) return j.scan_flag;
  }
  // 6.
  if (j.jpeg_mode != 0 && j.data_start != 0) return jpeg_prediction_step(j, m);
  return j.scan_flag;
}

int ref_jpeg_model(ref::Mixer& m) {
  static JpegModel model;
  return jpeg_predict(model, m);
}
