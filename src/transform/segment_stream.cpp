// Building a block's segment stream, and decoding segment streams back to
// file bytes.
#include "transform/segment_stream.h"

#include <cstring>

#include "transform/big_endian.h"
#include "transform/segment_detection.h"
#include "base/segment_kind.h"
#include "transform/x86_transform.h"

namespace {

// Copies n bytes; bytes missing at the end of `in` are written as 0xFF, the
// low eight bits of the end-of-file value.
void copy_bytes(FILE* in, FILE* out, int32_t n) {
    uint8_t buf[65536];
    while (n > 0) {
        const size_t want = size_t(n) < sizeof buf ? size_t(n) : sizeof buf;
        const size_t got = fread(buf, 1, want, in);
        if (got < want) memset(buf + got, 0xFF, want - got);
        fwrite(buf, 1, want, out);
        n -= int32_t(want);
    }
}

}  // namespace

void write_segments(FILE* in, FILE* out, int32_t n) {
    long start = ftell(in);
    int32_t kind = SegmentKind::Plain;
    while (n > 0) {
        const int32_t next = detect_segment(in, n, kind);
        const long end = ftell(in);
        fseek(in, start, SEEK_SET);
        const int32_t length = int32_t(end - start);
        if (length > 0) {
            putc(kind, out);
            put_be32(out, uint32_t(length));
            if (kind == SegmentKind::X86)
                encode_exe(in, out, length, int32_t(start));
            else
                copy_bytes(in, out, length);
        }
        n -= length;
        start = end;
        kind = next;
        if (next == -1) break;
    }
}

int32_t SegmentDecoder::next_byte(ArithmeticCoder& coder) {
    SegmentDecoder& s = *this;
    if (s.remaining == 0) {
        s.kind = coder.decode_byte();
        int32_t length = 0;
        for (int k = 0; k < 4; ++k) length = (length << 8) | coder.decode_byte();
        // No segment is ever written empty, so a length of 0 is damage: give
        // end-of-file for this byte and read a header again on the next call,
        // so that one file byte never costs more than one header.
        if (length == 0) return -1;
        // An end-of-file value makes the length negative: return one more
        // end-of-file value and look for a header again.
        s.remaining = length < 0 ? 1 : length;
    }
    --s.remaining;
    if (s.kind == SegmentKind::X86) return exe.next_byte(coder);
    return coder.decode_byte();
}
