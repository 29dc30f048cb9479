// SPDX-License-Identifier: LGPL-3.0-or-later
// Reference transcription: segment detection, the x86 address transform and the segment stream.
#include <algorithm>
#include <cstring>
#include <string>
#include "ref_store.h"

namespace ref {

// Splits a file into plain, JPEG and x86 segments, writes them with headers, and turns the coded
// form back into the original bytes. write_segments calls detect_segment in a loop; the detector
// returns the next kind and leaves the file position at the boundary, which is how the segment's
// length is found. x86 segments pass through encode_exe, which makes relative call and jump
// operands absolute. When decoding, SegmentDecoder reads each header and hands x86 data to
// ExeDecoder, which reverses that change byte by byte.
int detect_segment(FILE* in, int n, int kind) {
  if (n <= 0) return kind;
  const long S = ftell(in);
  int32_t i = 0;
  // Together they hold the last eight bytes, the newest in the low byte of w0; i is that byte's
  // offset from S.
  uint32_t w0 = 0, w1 = 0;
  int32_t soi = 0, sof = 0, sos = 0, run = 0, first = 0, last = 0;
  std::vector<int32_t> target(256, 0), displacement(256, 0);
  for (;;) {
    // 1.
    int c = getc(in);
    // The file ended before n bytes. The position is then at its end, so write_segments still
    // writes what was read before it stops.
    if (c == EOF) return -1;
    // 2.
    w1 = (w1 << 8) | (w0 >> 24);
    w0 = (w0 << 8) | (uint32_t)c;
    const int b_i = (int)(w0 & 0xFF);            // B(i)
    const int b_i1 = (int)((w0 >> 8) & 0xFF);    // B(i-1)
    const int b_i3 = (int)((w0 >> 24) & 0xFF);   // B(i-3)
    const int b_i4 = (int)(w1 & 0xFF);           // B(i-4)
    // 3.
    if (i >= 3 && (w0 & 0xFFFFFFF0u) == 0xFFD8FFE0u) soi = i;
    // 4.
    if (soi != 0 && i - soi <= 65535 && b_i4 == 0xFF && (w0 & 0xFF0000FFu) == 0xC0000008u) sof = i;
    // 5.
    if (soi != 0 && sof != 0 && sof > soi && i - soi <= 65535 && i - sof <= 4095 && (w0 & 0xFFFF) == 0xFFDA) {
      if (kind != kJpeg) {
        // soi is the offset of the fourth byte of the JPEG signature, so the segment starts three
        // bytes earlier. The next call scans the same header again with kind already kJpeg.
        fseek(in, S + soi - 3, SEEK_SET);
        return kJpeg;
      }
      // Arms step 6, which ends the JPEG after a later FF whose next byte is neither 00 nor D0 to
      // D7. Its test sos < i keeps this marker itself from ending the segment.
      sos = i;
    }
    // 6.
    if (kind == kJpeg && sos != 0 && sos < i && b_i1 == 0xFF && b_i != 0x00 && (b_i & 0xF8) != 0xD0) return kPlain;
    // 7.
    if ((w1 & 0xFE) == 0xE8 && (b_i == 0x00 || b_i == 0xFF)) {
      // 7.1
      const int d = b_i3;
      // Low byte of the absolute target. Calls to one target from different places agree here:
      // operand 0x10 at i = 0x120 and operand 0x00 at i = 0x130 both give 0x30.
      const int t = (d + i) & 0xFF;
      // 7.2
      const bool hit = target[t] > displacement[d] && i - target[t] <= 4095 && target[t] > 5;
      // 7.3
      if (hit) {
        // A hit means this absolute byte was seen more recently than the same relative byte, and
        // within 4095 positions, which is typical of code that calls one routine repeatedly.
        run = run + 1;
        last = i;
        first = first == 0 ? target[t] : std::min(first, target[t]);
      } else {
        run = 0;
      }
      // 7.4
      if (kind != kX86 && run >= 4 && first > 5) {
        fseek(in, S + first - 5, SEEK_SET);
        return kX86;
      }
      // 7.5
      target[t] = i;
      displacement[d] = i;
    }
    // 8.
    if (kind == kX86 && i - last > 4096) {
      // The segment is cut back to the last hit. If there was none, last is 0, the length comes
      // out as 0, and write_segments writes no header for it.
      fseek(in, S + last, SEEK_SET);
      return kPlain;
    }
    // 9.
    i = i + 1;
    if (i == n) return kind;
  }
}

static void put_be32(FILE* out, uint32_t v) {
  putc((int)((v >> 24) & 255), out);
  putc((int)((v >> 16) & 255), out);
  putc((int)((v >> 8) & 255), out);
  putc((int)(v & 255), out);
}

void encode_exe(FILE* in, FILE* out, int L, int32_t begin) {
  std::vector<uint8_t> buf(65536);
  // 1.
  put_be32(out, (uint32_t)L);
  put_be32(out, (uint32_t)begin);
  // 2.
  for (int o = 0; o < L; o += 65536) {
    // Blocks are converted separately, so an operand that crosses a 64 KiB border stays as it is;
    // ExeDecoder tests for the same border.
    const int k = std::min(L - o, 65536);
    // 2.1
    if ((int)fread(buf.data(), 1, (size_t)k, in) != k) throw std::string("encode_exe read error");
    // 2.2
    for (int i = k - 1; i >= 4; i--) {
      // Runs from the end of the block to the front, so that the decoder, which goes forwards,
      // undoes the latest rewrite first even where candidates overlap.
      if ((buf[i - 4] == 0xE8 || buf[i - 4] == 0xE9) && (buf[i] == 0x00 || buf[i] == 0xFF)) {
        uint32_t x = (uint32_t)buf[i - 3] + ((uint32_t)buf[i - 2] << 8) + ((uint32_t)buf[i - 1] << 16) +
                     ((uint32_t)buf[i] << 24);
        // Adds the position just after the operand. With begin and o at 0, i = 4 and x = 0x10, a
        // is 0x15; the decoder has then consumed 5 bytes and gets 0x10 back.
        uint32_t a = x + (uint32_t)begin + (uint32_t)o + (uint32_t)i + 1u;
        buf[i - 3] = (uint8_t)(a & 255);
        buf[i - 2] = (uint8_t)((a >> 8) & 255);
        buf[i - 1] = (uint8_t)((a >> 16) & 255);
        // Only bit 24 is kept, spread over the whole byte. The result is again 00 or FF, so the
        // decoder recognises the same operand.
        buf[i] = ((a >> 24) & 1) ? 0xFF : 0x00;
      }
    }
    // 2.3
    fwrite(buf.data(), 1, (size_t)k, out);
  }
}

// Four decode_byte results, most significant first, each used as a signed integer.
static int32_t decode_be32(StoreCoder& coder) {
  // Separate statements fix the order of the reads, which a single expression would leave open.
  int32_t b1 = coder.decode_byte();
  int32_t b2 = coder.decode_byte();
  int32_t b3 = coder.decode_byte();
  int32_t b4 = coder.decode_byte();
  return (b1 << 24) | (b2 << 16) | (b3 << 8) | b4;
}

int ExeDecoder::next_byte(StoreCoder& coder) {
  // 1.
  if (consumed == size && queued == 0) {
    // A new header is read only when the old data is used up and the queue is drained. Empty
    // segments are skipped.
    do {
      consumed = 0;
      size = decode_be32(coder);
      begin = decode_be32(coder);
    } while (size == 0);
  }
  // 2.
  if (consumed < size) {
    // Keeps up to five bytes waiting, the newest in w[0], since an opcode can be judged only once
    // its whole operand is there.
    while (queued < 5 && consumed < size) {
      w[4] = w[3];
      w[3] = w[2];
      w[2] = w[1];
      w[1] = w[0];
      w[0] = (uint8_t)coder.decode_byte();
      queued = queued + 1;
      consumed = consumed + 1;
    }
  }
  // 3.
  if (queued == 5 && (w[4] == 0xE8 || w[4] == 0xE9) && (w[0] == 0x00 || w[0] == 0xFF) &&
      (((uint32_t)(consumed - 1)) >> 16) == (((uint32_t)(consumed - 5)) >> 16)) {
    uint32_t yv = (uint32_t)w[3] + ((uint32_t)w[2] << 8) + ((uint32_t)w[1] << 16) + ((uint32_t)w[0] << 24);
    // consumed equals the encoder's o + i + 1 here, so this subtracts exactly what was added.
    uint32_t a = yv - (uint32_t)consumed - (uint32_t)begin;
    w[3] = (uint8_t)(a & 255);
    w[2] = (uint8_t)((a >> 8) & 255);
    w[1] = (uint8_t)((a >> 16) & 255);
    w[0] = ((a >> 24) & 1) ? 0xFF : 0x00;
  }
  // 4.
  queued = queued - 1;
  // After the decrement, queued is the index of the oldest waiting byte: from 5 it becomes 4 and
  // w[4] goes out.
  return w[queued];
}

int SegmentDecoder::next_byte(StoreCoder& coder) {
  // 1.
  while (remaining == 0) {
    kind = coder.decode_byte();
    int32_t combined = decode_be32(coder);
    if (combined < 0) {
      // A length with its top bit set reads as negative. One byte is then delivered, and the
      // following call reads a new header.
      remaining = 1;
      break;
    }
    remaining = combined;
  }
  // 2.
  remaining = remaining - 1;
  // 3.
  if (kind == 2) return exe.next_byte(coder);
  return coder.decode_byte();
}

void write_segments(FILE* in, FILE* out, int n) {
  // 1.
  long start = ftell(in);
  int kind = kPlain;
  // 2.
  while (n > 0) {
    // 2.1
    int next = detect_segment(in, n, kind);
    long end = ftell(in);
    fseek(in, start, SEEK_SET);
    int L = (int)(end - start);
    // 2.2
    if (L > 0) {
      putc(kind, out);
      put_be32(out, (uint32_t)L);
      if (kind == kX86) {
        // The segment's file offset becomes begin, and it is stored in the output so that the
        // decoder can subtract it.
        encode_exe(in, out, L, (int32_t)(uint32_t)start);
      } else {
        for (int j = 0; j < L; j++) putc(getc(in), out);
      }
    }
    // 2.3
    n = n - L;
    start = end;
    kind = next;
    // 2.4
    if (next == -1) break;
  }
}

}  // namespace ref
