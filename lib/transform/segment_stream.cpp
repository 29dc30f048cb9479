// SPDX-License-Identifier: LGPL-3.0-or-later
// Building a block's segment stream, and decoding segment streams back to
// file bytes.
#include "transform/segment_stream.h"

#include <cstring>

#include "base/segment_kind.h"
#include "transform/big_endian.h"
#include "transform/segment_detection.h"
#include "transform/x86_transform.h"

namespace vorlix {

namespace {

// Copies n bytes; bytes missing at the end of `in` are written as 0xFF, the
// low eight bits of the end-of-file value.
void copy_bytes(FILE* in, FILE* out, int32_t n) {
    uint8_t buf[65536];
    while (n > 0) {
        const size_t want = size_t(n) < sizeof buf ? size_t(n) : sizeof buf;
        const size_t got = fread(buf, 1, want, in);
        if (got < want) memset(buf + got, 0xFF, want - got);
        // A write error (a full disk) stops the copy; the caller checks.
        if (fwrite(buf, 1, want, out) != want) return;
        n -= int32_t(want);
    }
}

// One segment of a block in memory.
struct Segment {
    int32_t kind;
    int32_t start;  // in the block
    int32_t length;
};

void put_header(uint8_t* at, int32_t kind, int32_t length) {
    at[0] = uint8_t(kind);
    put_be32(at + 1, uint32_t(length));
}

// Segment-stream bytes of a segment: the header, the x86 header, the body.
int64_t stream_bytes(const Segment& s) { return 5 + (s.kind == SegmentKind::X86 ? 8 : 0) + int64_t(s.length); }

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
        if (next == -1 || ferror(out)) break;
    }
}

const uint8_t* write_segments(uint8_t* in, int32_t avail, int32_t n, int64_t offset, TrackedArray<uint8_t>& out,
                              int64_t& length) {
    // The cut points first, as the stream form finds them, then the stream,
    // whose length they give.
    TrackedArray<Segment> segments;
    int32_t start = 0;
    int32_t kind = SegmentKind::Plain;
    while (n > 0) {
        const SegmentCut cut = detect_segment(in + start, avail - start, n, kind);
        if (cut.length > 0) segments.push_back({kind, start, cut.length});
        n -= cut.length;
        start += cut.length;
        kind = cut.next;
        if (cut.next == -1) break;
    }
    length = 0;
    for (int32_t k = 0; k < segments.size(); ++k) length += stream_bytes(segments[k]);
    if (segments.size() == 1 && segments[0].kind == SegmentKind::Plain) {
        put_header(in - 5, SegmentKind::Plain, segments[0].length);
        return in - 5;
    }
    if (out.size() < length) out.resize(int32_t(length));
    uint8_t* at = out.data();
    for (int32_t k = 0; k < segments.size(); ++k) {
        const Segment& s = segments[k];
        put_header(at, s.kind, s.length);
        if (s.kind == SegmentKind::X86)
            encode_exe(in + s.start, at + 5, s.length, int32_t(offset + s.start));
        else
            memcpy(at + 5, in + s.start, size_t(s.length));
        at += stream_bytes(s);
    }
    return out.data();
}

int32_t SegmentDecoder::next_byte(ByteCoder& coder) {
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

int32_t SegmentDecoder::decode(ByteCoder& coder, uint8_t* out, int32_t n) {
    int32_t k = 0;
    while (k < n) {
        // The rest of the current segment's body at once where it can be
        // had so; headers, and what take leaves, byte by byte.
        int32_t got = 0;
        if (remaining > 0) {
            const int32_t m = n - k < remaining ? n - k : remaining;
            got = kind == SegmentKind::X86 ? exe.take(coder, out + k, m) : int32_t(coder.decode_bytes(out + k, size_t(m)));
            remaining -= got;
            k += got;
        }
        if (got > 0) continue;
        const int32_t c = next_byte(coder);
        out[k] = uint8_t(c);
        if (c < 0) return k;
        ++k;
    }
    return n;
}

}  // namespace vorlix
