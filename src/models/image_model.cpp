// Image model: recognises BMP and TIFF headers in the coded bytes and predicts
// pixel bytes from their neighbours.
#include "models/image_model.h"

#include <cstdio>

#include "coder/coding_state.h"
#include "driver/compression_level.h"
#include "primitives/direct_prob_map.h"
#include "primitives/hashed_context_map.h"
#include "primitives/logistic.h"

namespace {

struct ImageState {
    int32_t image_end = 0;  // last stream position modelled as image
    int32_t row_bytes = 0;  // 0 while no image is modelled
    int32_t tiff_mark = 0;  // position right after a pending TIFF signature
    // Created in this order.
    DirectProbMap a{65536}, b{65536}, c{65536}, d{65536}, e{65536};
    DirectProbMap f{131072};
    HashedContextMap pixels{int64_t(0x40000) << compression_level, 8};
};

ImageState* created = nullptr;

ImageState& state() {
    static ImageState s;
    created = &s;
    return s;
}

// B(k): the byte k positions before the one being coded.
int32_t back(int32_t k) { return byte_history.back(k); }

// Little-endian signed 32-bit value of the bytes at positions i..i+3.
int32_t le32_at(int32_t i) {
    return int32_t(uint32_t(byte_history.at(i)) | uint32_t(byte_history.at(i + 1)) << 8 |
                   uint32_t(byte_history.at(i + 2)) << 16 | uint32_t(byte_history.at(i + 3)) << 24);
}
int32_t le16_at(int32_t i) { return byte_history.at(i) | byte_history.at(i + 1) << 8; }

// A 54-byte bitmap file header and 40-byte information header just ended.
void bitmap_test(ImageState& s, int32_t p) {
    int32_t h = p - 54;  // position of header offset 0
    if (byte_history.at(h) != 0x42 || byte_history.at(h + 1) != 0x4D || le32_at(h + 10) != 54 ||
        le32_at(h + 14) != 40 || le32_at(h + 30) != 0)
        return;
    s.row_bytes = ((le32_at(h + 18) + 3) & ~3) * 3;
    s.image_end = p;
    int32_t height = le32_at(h + 22);
    if (s.row_bytes <= 0x2FFFF && height <= 0xFFFF) {
        s.image_end = p + s.row_bytes * height;
        std::printf("BMP %dx%d ", s.row_bytes / 3, height);
    }
}

// Little-endian TIFF signature with its first directory at offset 8; the
// directory is read 200 bytes after the signature.
void tiff_test(ImageState& s, int32_t p) {
    if (coding_state.last_bytes == 0x49492A00u) s.tiff_mark = p;
    if (p - s.tiff_mark == 4) {
        if (coding_state.last_bytes != 0x08000000u) s.tiff_mark = 0;
        return;
    }
    if (s.tiff_mark == 0 || p - s.tiff_mark != 200) return;
    int32_t m = s.tiff_mark;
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
        s.image_end = m + samples * width * height;
        s.row_bytes = samples * width;
    }
    if (p < s.image_end) {
        std::printf("TIFF %dx%dx%d ", width, height, samples);
    } else {
        s.row_bytes = 0;
        s.tiff_mark = 0;
    }
}

// Contexts of the coming pixel byte from its neighbours; the same channel of
// the pixel to the left is always 3 bytes back.
void set_contexts(ImageState& s, int32_t p) {
    int32_t r = s.row_bytes;
    uint32_t ch = uint32_t(p % 3);
    int32_t w = back(3), n = back(r), nw = back(r + 3), ne = back(r - 3);
    int32_t b1 = back(1), b2 = back(2);
    int32_t sum = w + ne + n + nw;
    int32_t mean = sum >> 2;
    int32_t var = log2_table[(((w * w + ne * ne + n * n + nw * nw) - ((sum * sum) >> 2)) >> 2) & 0xFFFF];

    HashedContextMap& cm = s.pixels;
    cm.set_context(combine_hash(1, w >> 2, n >> 2, ch));
    cm.set_context(combine_hash(2, w >> 2, b1 >> 2, ch));
    cm.set_context(combine_hash(3, w >> 2, b2 >> 2, ch));
    cm.set_context(combine_hash(4, n >> 2, b1 >> 2, ch));
    cm.set_context(combine_hash(5, n >> 2, b2 >> 2, ch));
    cm.set_context(combine_hash(6, (w + n) >> 1, ch));
    cm.set_context(combine_hash(7, (w + n) >> 3, b1 >> 5, b2 >> 5, ch));
    cm.set_context(combine_hash(8, mean, var >> 5, ch));

    s.a.set_context((((w + n) >> 1) & 255) * 256);
    s.b.set_context((((w + n - nw) >> 1) & 255) * 256);
    s.c.set_context((((2 * w - back(6)) >> 1) & 255) * 256);
    s.d.set_context((((2 * n - back(2 * r)) >> 1) & 255) * 256);
    s.e.set_context((((w + n - ne) >> 1) & 255) * 256);
    s.f.set_context((((sum >> 3) | ((2 * var) & 0x180)) & 511) * 256);
}

}  // namespace

int32_t ImageModel::predict(LogisticMixer& m) {
    ImageState& s = state();
    int32_t p = coding_state.byte_count;
    if (coding_state.bit_index == 0) {
        bitmap_test(s, p);
        tiff_test(s, p);
    }
    if (p > s.image_end) {
        s.row_bytes = 0;
        return 0;
    }
    if (coding_state.bit_index == 0) set_contexts(s, p);
    s.a.predict_into(m);
    s.b.predict_into(m);
    s.c.predict_into(m);
    s.d.predict_into(m);
    s.e.predict_into(m);
    s.f.predict_into(m);
    s.pixels.predict_into(m);
    return s.row_bytes;
}

ImageModelView image_model_view() {
    ImageModelView v{};
    if (!created) return v;
    const ImageState& s = *created;
    v.row_bytes = s.row_bytes;
    v.image_end = s.image_end;
    v.tiff_mark = s.tiff_mark;
    const DirectProbMap* maps[6] = {&s.a, &s.b, &s.c, &s.d, &s.e, &s.f};
    for (int i = 0; i < 6; ++i) v.map_contexts[i] = maps[i]->context;
    return v;
}
