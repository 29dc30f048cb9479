// SPDX-License-Identifier: LGPL-3.0-or-later
// Image model: recognises BMP and TIFF headers in the coded bytes and predicts
// pixel bytes from their neighbours.
#include "models/image_model.h"

#include "base/coding_resources.h"
#include "models/context_map_step.h"
#include "primitives/logistic.h"

namespace vorlix {

ImageModel::ImageModel(const CodingState& coded, RandomSequence& random, int32_t level)
    : coded(coded), pixels(int64_t(0x40000) << level, 8, random, coded.expected_bytes) {}

// Little-endian signed 32-bit value of the bytes at positions i..i+3.
int32_t ImageModel::le32_at(int32_t i) const {
    return int32_t(uint32_t(coded.at(i)) | uint32_t(coded.at(i + 1)) << 8 | uint32_t(coded.at(i + 2)) << 16 |
                   uint32_t(coded.at(i + 3)) << 24);
}
int32_t ImageModel::le16_at(int32_t i) const { return coded.at(i) | coded.at(i + 1) << 8; }

// A 54-byte bitmap file header and 40-byte information header just ended.
void ImageModel::bitmap_test(int32_t p) {
    int32_t h = p - 54;  // position of header offset 0
    if (coded.at(h) != 0x42 || coded.at(h + 1) != 0x4D || le32_at(h + 10) != 54 ||
        le32_at(h + 14) != 40 || le32_at(h + 30) != 0)
        return;
    row_bytes = ((le32_at(h + 18) + 3) & ~3) * 3;
    image_end = p;
    int32_t height = le32_at(h + 22);
    if (row_bytes <= 0x2FFFF && height <= 0xFFFF) {
        image_end = p + row_bytes * height;
        send_note("BMP %dx%d ", row_bytes / 3, height);
    }
}

// Little-endian TIFF signature with its first directory at offset 8; the
// directory is read 200 bytes after the signature.
void ImageModel::tiff_test(int32_t p) {
    if (coded.last_bytes == 0x49492A00u) tiff_mark = p;
    if (p - tiff_mark == 4) {
        if (coded.last_bytes != 0x08000000u) tiff_mark = 0;
        return;
    }
    if (tiff_mark == 0 || p - tiff_mark != 200) return;
    int32_t m = tiff_mark;
    int32_t n = le16_at(m + 4);
    int32_t width = 0, height = 0, compression = 0, samples = 0;
    // The last directory entry is never examined.
    for (int32_t i = 0; i < n - 1 && i < 16; ++i) {
        int32_t e = m + 6 + 12 * i;
        if (e >= p - 12) break;
        int32_t type = le16_at(e + 2);
        if ((type != 3 && type != 4) || le32_at(e + 4) != 1) continue;
        int32_t value = le32_at(e + 8);
        switch (le16_at(e)) {
            case 256: width = value; break;
            case 257: height = value; break;
            case 259: compression = value; break;
            case 277: samples = value; break;
        }
    }
    if (width > 0 && height > 0 && width * height > 50 && compression == 1 && (samples == 1 || samples == 3)) {
        image_end = m + samples * width * height;
        row_bytes = samples * width;
    }
    if (p < image_end) {
        send_note("TIFF %dx%dx%d ", width, height, samples);
    } else {
        row_bytes = 0;
        tiff_mark = 0;
    }
}

// Contexts of the coming pixel byte from its neighbours; the same channel of
// the pixel to the left is always 3 bytes back.
void ImageModel::set_contexts(int32_t p) {
    const CodingState& cs = coded;
    // back(k): the byte k positions before the one being coded.
    auto back = [&cs](int32_t k) { return int32_t(cs.back(k)); };
    int32_t r = row_bytes;
    uint32_t ch = uint32_t(p % 3);
    int32_t w = back(3), n = back(r), nw = back(r + 3), ne = back(r - 3);
    int32_t b1 = back(1), b2 = back(2);
    int32_t sum = w + ne + n + nw;
    int32_t mean = sum >> 2;
    int32_t var = log2_table[(((w * w + ne * ne + n * n + nw * nw) - ((sum * sum) >> 2)) >> 2) & 0xFFFF];

    HashedContextMap& cm = pixels;
    cm.set_context(combine_hash(1, w >> 2, n >> 2, ch));
    cm.set_context(combine_hash(2, w >> 2, b1 >> 2, ch));
    cm.set_context(combine_hash(3, w >> 2, b2 >> 2, ch));
    cm.set_context(combine_hash(4, n >> 2, b1 >> 2, ch));
    cm.set_context(combine_hash(5, n >> 2, b2 >> 2, ch));
    cm.set_context(combine_hash(6, (w + n) >> 1, ch));
    cm.set_context(combine_hash(7, (w + n) >> 3, b1 >> 5, b2 >> 5, ch));
    cm.set_context(combine_hash(8, mean, var >> 5, ch));

    average_wn.set_context((((w + n) >> 1) & 255) * 256);
    gradient_nw.set_context((((w + n - nw) >> 1) & 255) * 256);
    left_trend.set_context((((2 * w - back(6)) >> 1) & 255) * 256);
    above_trend.set_context((((2 * n - back(2 * r)) >> 1) & 255) * 256);
    gradient_ne.set_context((((w + n - ne) >> 1) & 255) * 256);
    mean_variance.set_context((((sum >> 3) | ((2 * var) & 0x180)) & 511) * 256);
}

int32_t ImageModel::predict(LogisticMixer& m) {
    const int32_t p = coded.byte_count;
    if (coded.bit_index == 0) {
        bitmap_test(p);
        tiff_test(p);
    }
    if (p > image_end) {
        row_bytes = 0;
        return 0;
    }
    if (coded.bit_index == 0) set_contexts(p);
    const int32_t c0 = coded.partial_byte, bit = coded.last_bit;
    average_wn.predict_into(m, c0, bit);
    gradient_nw.predict_into(m, c0, bit);
    left_trend.predict_into(m, c0, bit);
    above_trend.predict_into(m, c0, bit);
    gradient_ne.predict_into(m, c0, bit);
    mean_variance.predict_into(m, c0, bit);
    predict_map(pixels, m, coded);
    return row_bytes;
}

}  // namespace vorlix
