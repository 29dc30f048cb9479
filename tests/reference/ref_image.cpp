// SPDX-License-Identifier: LGPL-3.0-or-later
// Reference transcription: the BMP/TIFF image model with its direct probability maps.
#include <cstdio>

#include "ref_model_parts.h"
#include "ref_models.h"

// Predicts the bits of uncompressed BMP and TIFF pixel data. At a byte boundary the recent bytes
// are tested for a header, which sets the row length and the position where the image ends. Up to
// that end, neighbouring bytes to the left and above become contexts for six direct tables and one
// context map, which add their inputs to the mixer on every bit. The result is the row length in
// bytes, or 0 outside an image.
DirectProbMap::DirectProbMap(int n) : table((size_t)n, 32768) {}

void DirectProbMap::set_context(int v) { context = v; }

void DirectProbMap::predict_into(ref::Mixer& m) {
  // 1.
  int e = table[slot];
  // Trains the entry used for the previous bit, so it must run before slot moves on. The entry
  // goes about 1/128 of the way to the bit: from 32768, a 1 adds (32768 + 64) >> 7 = 256 and gives
  // 33024.
  e = e + ((65536 * ref::y - e + 64) >> 7);
  table[slot] = (uint16_t)e;
  // 2.
  slot = context + ref::c0;
  // 3.
  m.add(ref::stretch(table[slot] >> 4));
}

// B(k): the byte k positions back from p.
static int B(int p, int k) { return ref::hist_at(p - k); }

// Little-endian 32-bit field at header offset o of a header that began n bytes back.
static int header_field(int p, int n, int o) {
  // Offset o lies n - o bytes back, so n = 54 and o = 10 read the bytes 44, 43, 42 and 41 back.
  // Unsigned arithmetic lets the top byte be 128 or more without signed overflow.
  const uint32_t v = (uint32_t)B(p, n - o) + 256u * (uint32_t)B(p, n - o - 1) +
                     65536u * (uint32_t)B(p, n - o - 2) + 16777216u * (uint32_t)B(p, n - o - 3);
  return (int)v;
}

static int le16_at(int i) { return ref::hist_at(i) + 256 * ref::hist_at(i + 1); }
static int le32_at(int i) {
  const uint32_t v = (uint32_t)ref::hist_at(i) + 256u * ref::hist_at(i + 1) + 65536u * ref::hist_at(i + 2) +
                     16777216u * ref::hist_at(i + 3);
  return (int)v;
}

static void bitmap_test(ImageModel& im, int p) {
  // 1.
  if (B(p, 54) != 0x42 || B(p, 53) != 0x4D) return;
  // The pixel data must start 54 bytes into the file, which is exactly p; the next tests ask for a
  // 40-byte info header and no compression.
  if (header_field(p, 54, 10) != 54) return;
  if (header_field(p, 54, 14) != 40) return;
  if (header_field(p, 54, 30) != 0) return;
  // 2.
  const int width = header_field(p, 54, 18);
  im.row_bytes = ((width + 3) & ~3) * 3;
  im.image_end = p;
  // 3.
  const int height = header_field(p, 54, 22);
  // 4.
  if (im.row_bytes <= 0x2FFFF && height <= 0xFFFF) {
    im.image_end = p + im.row_bytes * height;
    std::printf("BMP %dx%d ", im.row_bytes / 3, height);
  }
}

static void tiff_test(ImageModel& im, int p) {
  // 1.
  if (ref::c4 == 0x49492A00u) im.tiff_mark = p;
  // 2.
  if (p - im.tiff_mark == 4) {
    // The mark is 4 bytes into the TIFF header. The 4 bytes after it must give 8, low byte first,
    // as the directory offset, so that the directory starts at m + 4 below.
    if (ref::c4 != 0x08000000u) im.tiff_mark = 0;
    return;
  }
  // 3.
  if (im.tiff_mark == 0 || p - im.tiff_mark != 200) return;
  // At 200 bytes past the mark, 16 entries of 12 bytes are in the history: the last starts at m +
  // 186 and ends at m + 198.
  const int m = im.tiff_mark;
  // 3.1
  const int n = le16_at(m + 4);
  // 3.2 - 3.4
  int width = 0, height = 0, compression = 0, samples = 0;
  for (int j = 0; j < n - 1 && j < 16; j++) {
    const int e = m + 6 + 12 * j;
    if (!(e < p - 12)) break;
    const int tag = le16_at(e);
    const int type = le16_at(e + 2);
    const int count = le32_at(e + 4);
    const int value = le32_at(e + 8);
    // Types 3 and 4 are 16-bit and 32-bit integers. With a count of 1 the value sits in the entry
    // itself rather than at an offset.
    if ((type == 3 || type == 4) && count == 1) {
      if (tag == 256) width = value;
      else if (tag == 257) height = value;
      else if (tag == 259) compression = value;
      else if (tag == 277) samples = value;
    }
  }
  // 3.5
  if (width > 0 && height > 0 && width * height > 50 && compression == 1 && (samples == 1 || samples == 3)) {
    im.image_end = m + samples * width * height;
    im.row_bytes = samples * width;
  }
  // 3.6
  if (p < im.image_end) {
    std::printf("TIFF %dx%dx%d ", width, height, samples);
  } else {
    im.row_bytes = 0;
    im.tiff_mark = 0;
  }
}

static void byte_contexts(ImageModel& im, int p) {
  const int r = im.row_bytes;
  const uint32_t ch = (uint32_t)(p % 3);
  const int W = B(p, 3), N = B(p, r), NW = B(p, r + 3), NE = B(p, r - 3);
  const int s = W + NE + N + NW;
  const int mean = s >> 2;
  // Mean square less squared mean of the four neighbours: 10, 10, 20 and 20 give (1000 - 900) >> 2
  // = 25, which ilog then compresses.
  const int var = ref::ilog(((W * W + NE * NE + N * N + NW * NW - ((s * s) >> 2)) >> 2) & 0xFFFF);
  const int b1 = B(p, 1), b2 = B(p, 2);

  ref::ContextMap& cm = *im.pixels;
  cm.set(ref::hash(1, W >> 2, N >> 2, ch));
  cm.set(ref::hash(2, W >> 2, b1 >> 2, ch));
  cm.set(ref::hash(3, W >> 2, b2 >> 2, ch));
  cm.set(ref::hash(4, N >> 2, b1 >> 2, ch));
  cm.set(ref::hash(5, N >> 2, b2 >> 2, ch));
  cm.set(ref::hash(6, (W + N) >> 1, ch));
  cm.set(ref::hash(7, (W + N) >> 3, b1 >> 5, b2 >> 5, ch));
  cm.set(ref::hash(8, mean, var >> 5, ch));

  im.a->set_context((((W + N) >> 1) & 255) * 256);
  // Estimates can be negative, and the mask wraps them: W = 10, N = 20 and NW = 40 give -10 >> 1 =
  // -5, used as 251. The factor 256 leaves room for the c0 that predict_into adds.
  im.b->set_context((((W + N - NW) >> 1) & 255) * 256);
  im.c->set_context((((2 * W - B(p, 6)) >> 1) & 255) * 256);
  im.d->set_context((((2 * N - B(p, 2 * r)) >> 1) & 255) * 256);
  im.e->set_context((((W + N - NE) >> 1) & 255) * 256);
  // s >> 3 is at most 127, so the two bits taken from var land above it at bits 7 and 8. These 512
  // contexts are why this table has 131072 entries.
  im.f->set_context((((s >> 3) | ((2 * var) & 0x180)) & 511) * 256);
}

int image_predict(ImageModel& im, ref::Mixer& m) {
  // 1.
  if (im.a == nullptr) {
    im.a.reset(new DirectProbMap(65536));
    im.b.reset(new DirectProbMap(65536));
    im.c.reset(new DirectProbMap(65536));
    im.d.reset(new DirectProbMap(65536));
    im.e.reset(new DirectProbMap(65536));
    im.f.reset(new DirectProbMap(131072));
    im.pixels.reset(new ref::ContextMap(0x40000LL << ref::level, 8));
  }
  const int p = ref::pos;
  if (ref::bpos != 0) {
    // 2.
    if (p > im.image_end) {
      im.row_bytes = 0;
      return 0;
    }
  } else {
    // 3.
    bitmap_test(im, p);
    // 4.
    tiff_test(im, p);
    // 5.
    if (p > im.image_end) {
      im.row_bytes = 0;
      return 0;
    }
    // Needs row_bytes from the header tests above to find the row above, so it must follow them.
    byte_contexts(im, p);
  }
  // 6.
  im.a->predict_into(m);
  im.b->predict_into(m);
  im.c->predict_into(m);
  im.d->predict_into(m);
  im.e->predict_into(m);
  im.f->predict_into(m);
  im.pixels->mix(m);
  // 7.
  return im.row_bytes;
}

int ref_image_model(ref::Mixer& m) {
  static ImageModel model;
  return image_predict(model, m);
}
