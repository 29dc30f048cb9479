// The JPEG model's call for each coded bit: byte tracking, scan start,
// Huffman decoding of the bit just coded, then the coefficient prediction.
#include "models/jpeg_model.h"

#include "coder/coding_state.h"
#include "models/jpeg_coefficients.h"
#include "models/jpeg_tracking.h"

int32_t JpegModel::predict(LogisticMixer& m) {
    JpegTracking& j = jpeg_tracking();
    const CodingState& cs = coding_state;
    if (cs.bit_index == 0) {
        j.scan_flag = j.jpeg_mode == 2 ? 1 : 0;
        if (j.skip_count > 0 && --j.skip_count > 0) return j.scan_flag;
        if (!track_jpeg_byte(j)) return j.scan_flag;
    } else if (j.jpeg_mode == 0 || j.skip_count > 0) {
        return j.scan_flag;
    }
    if (cs.byte_count == j.data_start && cs.bit_index == 1 && !start_jpeg_scan(j)) return j.scan_flag;
    // The bits of a byte that follows 0xFF (stuffed zero or marker code) are
    // not data; the 0xFF itself is.
    const int32_t previous = byte_history.back(cs.bit_index == 0 ? 2 : 1);
    if (j.mcu_size != 0 && previous != 0xFF && !decode_jpeg_bit(j)) return j.scan_flag;
    if (j.jpeg_mode != 0 && j.data_start != 0) return jpeg_prediction_step(j, m);
    return j.scan_flag;
}
