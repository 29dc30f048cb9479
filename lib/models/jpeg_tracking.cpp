// SPDX-License-Identifier: LGPL-3.0-or-later
// JPEG stream tracking: start of image, segments, scan start with its Huffman
// tables and MCU layout, and bit-by-bit Huffman decoding of the scan data.
#include "models/jpeg_tracking.h"

#include "base/coding_resources.h"

namespace vorlix {

namespace {

// Ends JPEG mode; the call then returns scan_flag.
bool fail_jpeg(JpegTracking& j) {
    j.jpeg_mode = 0;
    return false;
}

// run_size is set to -1 because 0 is a real symbol, the end of a block.
void reset_decoder(JpegTracking& j) {
    j.symbol_bits = 0;
    j.huff_bits = 0;
    j.huff_code = 0;
    j.run_size = -1;
}

// Clearing mcu_size holds the bit decoder off until start_jpeg_scan has laid out the new scan, and
// coef_pos = 0 puts the history back on a block boundary.
void start_image(JpegTracking& j) {
    j.jpeg_mode = 1;
    j.skip_count = 0;
    j.data_start = 0;
    j.sos_pos = 0;
    j.sof_pos = 0;
    j.dht_count = 0;
    j.mcu_size = 0;
    j.mcu_pos = 0;
    j.coef_pos = 0;
    reset_decoder(j);
    for (int32_t i = 0; i < 128; ++i) j.huff_tables[i] = HuffRow{0, 0, 0};
    for (int32_t i = 0; i < 4; ++i) j.dc_pred[i] = 0;
}

// coef_pos counts on while the index wraps at 131072. Since that is a multiple of 64, the low six
// bits of coef_pos still give the zigzag index.
void write_summary(JpegTracking& j, int32_t byte) {
    j.coef_history[j.coef_pos & 131071] = uint8_t(byte);
    ++j.coef_pos;
}

// Reads the table segments recorded in dht_pos; false on any inconsistency.
bool build_huffman_tables(JpegTracking& j, const CodingState& cs) {
    int32_t p = cs.byte_count;
    for (int32_t s = 0; s < j.dht_count; ++s) {
        int32_t m = j.dht_pos[s];
        // The segment length counts its own two bytes but not the marker: a length of 0x01A2 (418)
        // puts the end at m + 420.
        int32_t end = m + 2 + 256 * cs.at(m + 2) + cs.at(m + 3);
        int32_t q = m + 4;
        if (q < end) {
            // The whole segment must already be coded, since the tables are read back from the
            // stream.
            if (p <= end || end >= m + 2104) return false;
            int32_t tables_read = 0;
            do {
                int32_t b = cs.at(q);
                int32_t cls = b >> 4, id = b & 15;
                if (id > 3 || cls > 1) return false;
                // DC tables take rows 0 to 3 and AC tables 4 to 7, the numbering decode_jpeg_bit
                // relies on.
                int32_t t = id + 4 * cls;
                for (int32_t i = 0; i < 256; ++i) j.huff_values[256 * t + i] = uint8_t(cs.at(q + 17 + i));
                int32_t code = 0, v = 256 * t, counted = 0;
                // Codes of one length are consecutive, and the next length starts at twice the
                // end. With counts 0, 1, 5 the ranges are empty, then 0 to 1, then 2 to 7 (ends
                // exclusive), which gives 00 and 010 to 110.
                for (int32_t len = 1; len <= 16; ++len) {
                    int32_t n = cs.at(q + len);
                    j.huff_tables[16 * t + len - 1] = HuffRow{code, code + n, v};
                    v += n;
                    counted += n;
                    code = 2 * (code + n);
                }
                // One class and id byte, sixteen counts, then the symbols.
                q += 17 + counted;
                if (v > 2047) return false;
                ++tables_read;
            } while (q < end && q + 2100 > end && tables_read < 9);
        }
        if (q != end) return false;
    }
    return true;
}

}  // namespace

bool track_jpeg_byte(JpegTracking& j, const CodingState& cs) {
    int32_t p = cs.byte_count;
    if (j.jpeg_mode == 0) {
        // A start of image directly followed by an application segment marker (0xE0 to 0xEF) is
        // what starts tracking.
        if (cs.back(4) != 0xFF || cs.back(3) != 0xD8 || cs.back(2) != 0xFF || (cs.back(1) >> 4) != 0xE) return false;
        start_image(j);
    }
    if (j.data_start != 0) {
        // Within scan data 0xFF may be followed only by a stuffed zero or a restart marker, 0xD0
        // to 0xD7; another byte ends JPEG mode.
        if (cs.back(2) == 0xFF && cs.back(1) != 0x00 && (cs.back(1) & 0xF8) != 0xD0) return fail_jpeg(j);
    } else if (cs.back(4) == 0xFF && ((cs.back(3) >> 4) == 0xE || cs.back(3) == 0xFE)) {
        // Tracking resumes once the next segment's marker and length have been coded. A length of
        // 16 leaves 14 payload bytes, plus those 4, which makes 18 boundaries.
        j.skip_count = 256 * cs.back(2) + cs.back(1) + 2;
    }
    if (cs.back(5) == 0xFF && cs.back(4) == 0xDA) {
        // The length has to fit the component count, 12 for three components, which weeds out
        // chance matches of the marker bytes.
        int32_t len = 256 * cs.back(3) + cs.back(2), ns = cs.back(1);
        if (len == 2 * ns + 6 && ns >= 1 && ns <= 4) {
            j.sos_pos = p - 5;
            j.jpeg_mode = 2;
            j.data_start = p - 5 + len + 2;
        }
    }
    if (cs.back(4) == 0xFF && cs.back(3) == 0xC4 && j.dht_count <= 7) j.dht_pos[j.dht_count++] = p - 4;
    if (cs.back(4) == 0xFF && cs.back(3) == 0xC0) j.sof_pos = p - 4;
    // A restart marker begins a fresh MCU with DC predictions at zero, so a partly read code is
    // dropped too.
    if (cs.back(2) == 0xFF && (cs.back(1) & 0xF8) == 0xD0) {
        j.mcu_pos = 0;
        reset_decoder(j);
        for (int32_t i = 0; i < 4; ++i) j.dc_pred[i] = 0;
    }
    return true;
}

bool start_jpeg_scan(JpegTracking& j, const CodingState& cs) {
    if (j.dht_count == 0 || !build_huffman_tables(j, cs)) return fail_jpeg(j);
    reset_decoder(j);
    if (j.sof_pos == 0) return false;  // not baseline: the decoder stays idle

    int32_t ns = cs.at(j.sos_pos + 4), nf = cs.at(j.sof_pos + 9);
    if (ns > 4 || nf > 4 || ns == 0) return fail_jpeg(j);
    int32_t blocks = 0, hmax = 0;
    for (int32_t i = 0; i < ns; ++i) {
        int32_t selector = cs.at(j.sos_pos + 5 + 2 * i), tables = cs.at(j.sos_pos + 6 + 2 * i);
        for (int32_t c = 0; c < nf; ++c) {
            if (cs.at(j.sof_pos + 10 + 3 * c) != selector) continue;
            int32_t hv = cs.at(j.sof_pos + 11 + 3 * c);
            // Sampling factors give the blocks per MCU: 2x2, 1x1 and 1x1 make 4 + 1 + 1 = 6 blocks
            // and an mcu_size of 384. The limit of 10 is the size of the block arrays.
            int32_t h = hv >> 4, v = hv & 15;
            if (h > hmax) hmax = h;
            int32_t n = h * v;
            if (n == 0 || blocks + n > 10) return fail_jpeg(j);
            for (int32_t k = blocks; k < blocks + n; ++k) {
                j.block_dc_table[k] = tables >> 4;
                j.block_ac_table[k] = tables & 15;
                if (j.block_dc_table[k] > 3 || j.block_ac_table[k] > 3) return fail_jpeg(j);
                j.block_component[k] = i;
            }
            blocks += n;
        }
    }
    if (hmax < 1 || hmax > 10) return fail_jpeg(j);

    int32_t x = 256 * cs.at(j.sof_pos + 7) + cs.at(j.sof_pos + 8);
    int32_t y = 256 * cs.at(j.sof_pos + 5) + cs.at(j.sof_pos + 6);
    send_note("JPEG %dx%d ", x, y);
    // Rounds up to whole MCUs: a width of 1000 with hmax 2 gives 999 / 16 + 1 = 63.
    j.mcu_columns = (x - 1) / (8 * hmax) + 1;
    j.mcu_column = 0;
    j.mcu_size = 64 * blocks;
    return true;
}

// Collects a Huffman symbol and then its extra bits in the same huff_code. A true result can mean
// that more bits are needed; only a completed coefficient or end of block reaches the updates
// below.
bool decode_jpeg_bit(JpegTracking& j, int32_t bit) {
    if (j.huff_bits > 32) return fail_jpeg(j);
    ++j.huff_bits;
    j.huff_code = 2 * j.huff_code + bit;
    uint32_t code = uint32_t(j.huff_code);

    if (j.run_size < 0) {
        if (j.huff_bits > 16) return fail_jpeg(j);
        if (j.mcu_pos < 0 || j.mcu_pos >= 640) return fail_jpeg(j);
        int32_t ac = (j.mcu_pos & 63) > 0 ? 1 : 0;
        int32_t block = j.mcu_pos >> 6;
        int32_t t = ac ? j.block_ac_table[block] : j.block_dc_table[block];
        if (t < 0 || t > 3) return fail_jpeg(j);
        const HuffRow& row = j.huff_tables[16 * (t + 4 * ac) + j.huff_bits - 1];
        if (uint32_t(row.first) > uint32_t(row.end) || uint32_t(row.value_index) > 2047) return fail_jpeg(j);
        // With a range of 2 to 7 for three bits, the code 7 needs a fourth bit, while 4 selects
        // the symbol at value_index + 2.
        if (code >= uint32_t(row.end)) return true;  // the code is longer
        if (code < uint32_t(row.first)) return fail_jpeg(j);
        uint32_t k = code - uint32_t(row.first) + uint32_t(row.value_index);
        if (k > 2047) return fail_jpeg(j);
        j.run_size = j.huff_values[k];
        j.symbol_bits = j.huff_bits;
    }
    // The low four bits of the symbol count the extra bits; with none due, the symbol completes at
    // once.
    if (j.huff_bits != j.symbol_bits + (j.run_size & 15)) return true;  // extra bits still due

    j.code_hash = combine_hash(code, uint32_t(j.huff_bits));
    j.run_size_hist[2] = j.run_size_hist[1];
    j.run_size_hist[1] = j.run_size_hist[0];
    j.run_size_hist[0] = j.run_size;
    if ((j.mcu_pos & 63) == 0) {
        // DC coefficient: the extra bits are the difference to the prediction.
        int32_t size = j.run_size;
        if (size > 11) return fail_jpeg(j);
        ++j.mcu_pos;
        int32_t v = j.huff_code & ((1 << size) - 1);
        // A leading zero in the extra bits marks a negative difference: 010 with size 3 is 2 - 8 +
        // 1 = -5.
        if (size > 0 && v < (1 << (size - 1))) v = v - (1 << size) + 1;
        if (j.mcu_pos >= 640) return fail_jpeg(j);
        int32_t c = j.block_component[j.mcu_pos >> 6];
        if (c < 0 || c > 3) return fail_jpeg(j);
        v += j.dc_pred[c];
        j.dc_pred[c] = v;
        j.last_dc = v;
        if ((j.coef_pos & 63) != 0) return fail_jpeg(j);
        // Scales DC values from -1023 to 1024 onto 0 to 255, so that 0 becomes 127.
        write_summary(j, ((v + 1023) >> 3) & 255);
        j.size_sum[3] = j.size_sum[2];
        j.size_sum[2] = j.size_sum[1];
        j.size_sum[1] = j.size_sum[0];
        j.size_sum[0] = size;
    } else if (j.run_size != 0) {
        // AC coefficient after a run of zeros.
        int32_t size = j.run_size & 15, run = j.run_size >> 4;
        if (size > 10) return fail_jpeg(j);
        // A run may not carry the coefficient into the next block.
        if ((j.mcu_pos + run) >> 6 != j.mcu_pos >> 6) return fail_jpeg(j);
        j.mcu_pos += run + 1;
        // Each skipped zero records its distance to the coming coefficient and that one's size;
        // the coefficient itself records its size and its top two extra bits. Run 2, size 3 and
        // extra bits 101 write 35, 19 and 62.
        for (int32_t r = run; r >= 1; --r) write_summary(j, 16 * r + size);
        write_summary(j, 16 * size + 12 + ((int32_t(4u * code) >> size) & 3));
        j.size_sum[0] += size;
    } else {
        // End of block.
        j.mcu_pos = (j.mcu_pos + 63) & ~63;
        // The position was rounded up to the next block start, 70 to 128 for example. The zeros
        // written next bring coef_pos to a multiple of 64 as well, which the DC branch checks.
        if (j.mcu_pos < 0 || j.mcu_pos > j.mcu_size || j.mcu_pos > 640) return fail_jpeg(j);
        while ((j.coef_pos & 63) != 0) write_summary(j, 0);
    }
    if (j.mcu_pos < 0 || j.mcu_pos > j.mcu_size) return fail_jpeg(j);
    // A finished MCU returns to its first block and moves one column on, wrapping at the end of
    // the row.
    if (j.mcu_pos == j.mcu_size) {
        j.mcu_pos = 0;
        if (++j.mcu_column == j.mcu_columns) j.mcu_column = 0;
    }
    reset_decoder(j);
    return true;
}

}  // namespace vorlix
