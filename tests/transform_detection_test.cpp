// SPDX-License-Identifier: LGPL-3.0-or-later
// Cutting blocks into Plain, Jpeg and X86 segments.
#include <gtest/gtest.h>

#include "transform/segment_detection.h"
#include "base/segment_kind.h"
#include "transform/segment_stream.h"
#include "transform_test_support.h"

using namespace vorlix;

namespace {

// Holds only what the expected lists state. The x86 header fields are checked in parse, so
// equality can leave them out.
struct Segment {
    int kind;
    uint32_t length;
    bool operator==(const Segment& o) const { return kind == o.kind && length == o.length; }
};

// Lets GoogleTest print mismatching lists as {kind,length} pairs instead of raw bytes.
std::ostream& operator<<(std::ostream& os, const Segment& s) { return os << "{" << s.kind << "," << s.length << "}"; }

// The segments of a stream, checking that every body is complete and that
// x86 bodies carry their length and file offset.
std::vector<Segment> parse(const Bytes& stream, long offset) {
    bool complete = false;
    std::vector<Segment> out;
    for (const SegmentHeader& h : parse_segments(stream, &complete)) {
        // A scan may cut at length zero, as when an image begins on the first byte scanned. Such a
        // cut must not reach the stream as a segment.
        EXPECT_GT(h.length, 0u) << "empty segment written";
        if (h.kind == SegmentKind::X86) {
            EXPECT_EQ(h.x86_length, h.length);
            EXPECT_EQ(h.x86_begin, uint32_t(offset));
        }
        // Only the segment's length is added, not its headers, because x86_begin counts positions
        // in the input. With a start of 3 and a Plain segment of 99 bytes, the x86 segment after
        // it must say 102.
        offset += h.length;
        out.push_back({h.kind, h.length});
    }
    EXPECT_TRUE(complete);
    return out;
}

// Treats everything from start to the end of data as one block. Passing start on to parse makes
// x86_begin checked against the position in the whole input, not within the block.
std::vector<Segment> segments_of(const Bytes& data, long start = 0) {
    FILE* in = stream_with(data);
    FILE* out = tmpfile();
    fseek(in, start, SEEK_SET);
    write_segments(in, out, int32_t(data.size() - start));
    EXPECT_EQ(ftell(in), long(data.size())) << "input not left at the block's end";
    std::vector<Segment> segs = parse(contents(out), start);
    fclose(in);
    fclose(out);
    return segs;
}

// ASCII text holds no 0xE8, 0xE9 or 0xFF, so this filler cannot form a call or an image marker and
// shift the expected cuts.
Bytes text(size_t n) {
    const std::string words = "the quick brown fox jumps over the lazy dog; ";
    Bytes out;
    while (out.size() < n) out.push_back(uint8_t(words[out.size() % words.size()]));
    return out;
}

// A minimal baseline image: start, application marker, quantisation table,
// frame, scan header, entropy-coded bytes with a stuffed zero and restart
// markers, and the end marker.
Bytes jpeg(uint8_t app = 0xE0, uint8_t frame = 0xC0, uint8_t precision = 0x08,
           const Bytes& scan = {0x12, 0x34, 0xFF, 0x00, 0x56, 0xFF, 0xD0, 0x78, 0xFF, 0xD7, 0x9A}) {
    Bytes out = {0xFF, 0xD8, 0xFF, app, 0x00, 0x10, 'J', 'F', 'I', 'F', 0x00, 0x01, 0x01, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00};
    Bytes dqt = {0xFF, 0xDB, 0x00, 0x43, 0x00};
    // The values 1 to 64 never give 0xFF, so the table adds no marker of its own.
    for (int k = 0; k < 64; ++k) dqt.push_back(uint8_t(1 + k));
    // The precision is the fifth byte of this marker segment. A frame byte other than 0xC0 or a
    // precision other than 0x08 keeps the image from being recognised.
    Bytes sof = {0xFF, frame, 0x00, 0x11, precision, 0x00, 0x10, 0x00, 0x10, 0x03,
                 0x01, 0x22, 0x00, 0x02, 0x11, 0x01, 0x03, 0x11, 0x01};
    Bytes sos = {0xFF, 0xDA, 0x00, 0x0C, 0x03, 0x01, 0x00, 0x02, 0x11, 0x03, 0x11, 0x00, 0x3F, 0x00};
    return concat({out, dqt, sof, sos, scan, {0xFF, 0xD9}});
}

// One call instruction repeated every 16 bytes: its displacement is always
// seen more recently than its target.
Bytes repeated_call() {
    Bytes out(2000, 0x00);
    // The low operand byte 0x10 was last seen 16 bytes back, while the target's low byte moves on
    // by 16 per call and recurs only after 256 bytes. So no call counts as a hit.
    for (size_t k = 0; k + 5 < out.size(); k += 16) out[k] = 0xE8, out[k + 1] = 0x10;
    return out;
}

// Five calls to one target from different places, then a long stretch
// without calls. The calls' opcodes are at 100, 120, ..., 180 from `at`.
Bytes calls_to_one_target(size_t at, size_t tail) {
    Bytes out(at + 200 + tail, 0x00);
    const size_t target = 0x3C0;
    for (size_t k = 0; k < 5; ++k) {
        size_t op = at + 100 + 20 * k;
        // A displacement counts from the byte after the five-byte call. The first is 960 - 105 =
        // 855 (0x357) and each later one is 20 less, so the low bytes differ while the target
        // stays the same.
        uint32_t disp = uint32_t(target - (op + 5 - at));
        out[op] = 0xE8;
        for (int b = 0; b < 4; ++b) out[op + 1 + b] = uint8_t(disp >> (8 * b));
    }
    return out;
}

// Without a hit, an x86 segment lasts while the scan index is at most 4096. Scanning 4097 bytes
// ends at index 4096 and keeps the kind; one byte more reaches 4097 and cuts back to the start.
TEST(SegmentDetection, ScannerReturnsKindAndStopsWhereTheSegmentEnds) {
    struct Case {
        const char* what;
        Bytes data;
        long start;
        int32_t n, kind;
        // The kind that follows the cut, or -1 when the input ends before n bytes are scanned.
        int32_t expect_kind;
        long expect_at;
    } cases[] = {
        {"no pattern: one segment to the block end", text(100), 10, 50, SegmentKind::Plain, SegmentKind::Plain, 60},
        {"nothing to scan", text(100), 10, 0, SegmentKind::Jpeg, SegmentKind::Jpeg, 10},
        {"end of input", text(100), 90, 50, SegmentKind::Plain, -1, 100},
        {"image right at the start", concat({jpeg(), text(50)}), 0, 200, SegmentKind::Plain, SegmentKind::Jpeg, 0},
        {"x86 without hits ends at once", Bytes(5000, 0x00), 7, 4993, SegmentKind::X86, SegmentKind::Plain, 7},
        {"x86 ends only after more than 4096 bytes", Bytes(5000, 0x00), 7, 4097, SegmentKind::X86, SegmentKind::X86,
         7 + 4097},
        {"x86 ends after 4097 bytes without hits", Bytes(5000, 0x00), 7, 4098, SegmentKind::X86, SegmentKind::Plain, 7},
        {"code starts five bytes before the first referenced call", calls_to_one_target(3, 0), 3, 200,
         SegmentKind::Plain, SegmentKind::X86, 3 + 99},
    };
    // In the last case the first call only records its target and the next four are hits. Counted
    // from start, the first operand ends at 104, so the cut falls at 104 - 5 = 99.
    for (const Case& c : cases) {
        FILE* in = stream_with(c.data);
        fseek(in, c.start, SEEK_SET);
        EXPECT_EQ(detect_segment(in, c.n, c.kind), c.expect_kind) << c.what;
        EXPECT_EQ(ftell(in), c.expect_at) << c.what;
        fclose(in);
    }
}

TEST(SegmentDetection, BlocksAreCutAtImagesAndCode) {
    // The default image has 20 + 69 + 19 + 14 + 11 + 2 = 135 bytes. With the four-byte scan the
    // total is 128, but the image stops after FF FF: 125 bytes, leaving three to the text behind
    // it.
    const uint32_t image = uint32_t(jpeg().size());
    struct Case {
        const char* what;
        Bytes data;
        long start;
        // For the calls to one routine, the x86 scan starts afresh at 99, so the operands end at
        // 5, 25, 45, 65 and 85. The last hit, 85, becomes the length once more than 4096 bytes
        // follow without another, which the 5000-byte tail provides.
        std::vector<Segment> expected;
    } cases[] = {
        {"text only", text(1000), 0, {{0, 1000}}},
        {"image inside text", concat({text(300), jpeg(), text(200)}), 0, {{0, 300}, {1, image}, {0, 200}}},
        {"image at the block start", concat({jpeg(), text(200)}), 0, {{1, image}, {0, 200}}},
        {"image ends at the first FF FF after the scan",
         concat({text(10), jpeg(0xE0, 0xC0, 0x08, {0x11, 0xFF, 0xFF, 0x22}), text(10)}), 0,
         {{0, 10}, {1, image - 11 + 4 - 3}, {0, 3 + 10}}},
        {"start not followed by an application marker", concat({text(300), jpeg(0xDB), text(200)}), 0,
         {{0, 300 + image + 200}}},
        {"progressive frame", concat({text(300), jpeg(0xE0, 0xC2), text(200)}), 0, {{0, 300 + image + 200}}},
        {"12-bit precision", concat({text(300), jpeg(0xE0, 0xC0, 0x0C), text(200)}), 0, {{0, 300 + image + 200}}},
        // The x86 segment ends at the last hit, inside the last call's operand.
        {"calls to one routine", calls_to_one_target(3, 5000), 3, {{0, 99}, {2, 85}, {0, 200 + 5000 - 99 - 85}}},
        {"the same displacement over and over", repeated_call(), 0, {{0, 2000}}},
        {"image inside code", concat({calls_to_one_target(0, 0), jpeg(), Bytes(100, 0x00)}), 0,
         {{0, 99}, {2, 101}, {1, image}, {0, 100}}},
    };
    for (const Case& c : cases) EXPECT_EQ(segments_of(c.data, c.start), c.expected) << c.what;
}

TEST(SegmentDetection, RealExecutableYieldsX86Segments) {
    std::string path = std::string(VORLIX_SOURCE_DIR) + "/tests/fixtures/golden/true.elf";
    FILE* f = fopen(path.c_str(), "rb");
    // A fatal check, since contents would otherwise be handed a null stream.
    ASSERT_NE(f, nullptr) << path;
    Bytes elf = contents(f);
    fclose(f);
    ASSERT_GT(elf.size(), 4096u);
    std::vector<Segment> segs = segments_of(elf);
    uint64_t x86 = 0, total = 0;
    for (const Segment& s : segs) {
        if (s.kind == SegmentKind::X86) x86 += s.length;
        total += s.length;
    }
    // The lengths must add up to the input, so no byte is dropped or written twice at a cut.
    EXPECT_EQ(total, elf.size());
    EXPECT_GT(x86, elf.size() / 4) << "machine code found in only " << x86 << " bytes";
}

}  // namespace
