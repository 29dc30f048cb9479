// SPDX-License-Identifier: LGPL-3.0-or-later
// State of the JPEG stream tracker and Huffman decoder, and its steps.
#pragma once
#include <cstdint>

#include "base/tracked_array.h"
#include "models/coding_state.h"

namespace vorlix {

// Codes of one length in one table: first code, first code beyond them, and
// the index in huff_values of the symbol of the first code.
struct HuffRow {
    int32_t first;
    int32_t end;
    int32_t value_index;
};

struct JpegTracking {
    int32_t jpeg_mode = 0;    // 0 none, 1 in a header, 2 scan header recognised
    int32_t scan_flag = 0;    // jpeg_mode was 2 at the last byte boundary
    int32_t skip_count = 0;   // byte boundaries left in an application or comment segment
    int32_t data_start = 0;   // first entropy-coded byte of the scan, 0 while unknown
    int32_t sos_pos = 0;      // 0xFF of the start-of-scan marker
    int32_t sof_pos = 0;      // 0xFF of the last baseline frame marker
    int32_t dht_count = 0;    // entries used in dht_pos
    int32_t mcu_size = 0;     // 64 x blocks per MCU; 0 until a scan start
    int32_t mcu_pos = 0;      // 64 x block + zigzag index being decoded
    int32_t huff_bits = 0;    // bits of the current code and its extra bits
    int32_t huff_code = 0;    // those bits, first received most significant
    int32_t symbol_bits = 0;  // huff_bits when the symbol was recognised
    int32_t run_size = -1;    // decoded symbol, -1 while none
    int32_t coef_pos = 0;     // summary bytes written to coef_history
    int32_t mcu_columns = 0;  // MCUs per image row
    int32_t mcu_column = 0;   // column of the current MCU
    int32_t last_dc = 0;      // last DC value after prediction
    uint32_t code_hash = 0;   // hash of the last completed coefficient's bits
    int32_t size_sum[4] = {};       // size total of this block and the three before
    int32_t run_size_hist[3] = {};  // symbols of the last three coefficients, newest first
    int32_t block_dc_table[10] = {};
    int32_t block_ac_table[10] = {};

    // Created in this order on the first call of the model.
    TrackedArray<int32_t> dht_pos{8};         // 0xFF of Huffman-table markers
    TrackedArray<HuffRow> huff_tables{128};   // row 16 x table + length - 1
    TrackedArray<uint8_t> huff_values{2048};  // symbols of table t from 256 x t
    TrackedArray<int32_t> block_component{10};
    TrackedArray<int32_t> dc_pred{4};
    TrackedArray<uint8_t> coef_history{131072};  // one summary byte per coefficient
};

// Byte-boundary tracking of markers and segments. Returns false when the call
// is to return scan_flag at once.
bool track_jpeg_byte(JpegTracking& j, const CodingState& coded);

// Builds the Huffman tables and the MCU layout at the first bit of the scan
// data. Returns false when the call is to return scan_flag at once (also on
// failure, which ends JPEG mode).
bool start_jpeg_scan(JpegTracking& j, const CodingState& coded);

// Feeds the bit just coded to the Huffman decoder. Returns false on failure,
// which ends JPEG mode.
bool decode_jpeg_bit(JpegTracking& j, int32_t bit);

}  // namespace vorlix
