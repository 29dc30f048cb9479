// SPDX-License-Identifier: LGPL-3.0-or-later
// The JPEG model's call for each coded bit: byte tracking, scan start,
// Huffman decoding of the bit just coded, then the coefficient prediction.
#include "models/jpeg_model.h"

namespace vorlix {

int32_t JpegModel::predict(LogisticMixer& m) {
    JpegTracking& j = tracking;
    const CodingState& cs = coded;
    if (cs.bit_index == 0) {
        j.scan_flag = j.jpeg_mode == 2 ? 1 : 0;
        if (j.skip_count > 0 && --j.skip_count > 0) return j.scan_flag;
        if (!track_jpeg_byte(j, cs)) return j.scan_flag;
    } else if (j.jpeg_mode == 0 || j.skip_count > 0) {
        return j.scan_flag;
    }
    if (cs.byte_count == j.data_start && cs.bit_index == 1 && !start_jpeg_scan(j, cs)) return j.scan_flag;
    // The bits of a byte that follows 0xFF (stuffed zero or marker code) are
    // not data; the 0xFF itself is.
    const int32_t previous = cs.back(cs.bit_index == 0 ? 2 : 1);
    if (j.mcu_size != 0 && previous != 0xFF && !decode_jpeg_bit(j, cs.last_bit)) return j.scan_flag;
    if (j.jpeg_mode != 0 && j.data_start != 0) {
        if (!coefficients) coefficients = std::make_unique<JpegCoefficientModel>(level, cs.expected_bytes);
        return coefficients->predict(j, cs, m);
    }
    return j.scan_flag;
}

}  // namespace vorlix
