// SPDX-License-Identifier: LGPL-3.0-or-later
// The x86 address transform: exact encoded bytes, and restoration through
// the byte-by-byte decoder.
#include <gtest/gtest.h>

#include <random>

#include "base/failure.h"
#include "transform/coding_session.h"
#include "transform/x86_transform.h"
#include "transform_test_support.h"

using namespace vorlix;

namespace {

// Returns what encode_exe writes: eight header bytes, then the transformed segment at unchanged
// length. Byte k of the segment is therefore at body[8 + k].
Bytes encode(const Bytes& segment, int32_t begin) {
    FILE* in = stream_with(segment);
    FILE* out = tmpfile();
    encode_exe(in, out, int32_t(segment.size()), begin);
    Bytes body = contents(out);
    fclose(in);
    fclose(out);
    return body;
}

// Feeds encoded bodies, back to back, to the decoder through a compressing
// coder's verification stream, asking for exactly each segment's length.
std::vector<Bytes> decode(const Bytes& stream, const std::vector<size_t>& lengths) {
    FILE* archive = tmpfile();
    ByteReader source(stream.data(), stream.size());
    CodingSession session(0, CoderMode::Compress, archive);
    session.coder.verify_source = &source;
    // One decoder serves all the bodies, so bytes or counts left over from one segment would spoil
    // the next.
    ExeDecoder exe;
    std::vector<Bytes> out;
    for (size_t n : lengths) {
        Bytes seg;
        // The cast turns an end-of-file value of -1 into 0xFF, so a body that ends early shows up
        // only when the caller compares the bytes.
        for (size_t k = 0; k < n; ++k) seg.push_back(uint8_t(exe.next_byte(session.coder)));
        out.push_back(seg);
    }
    EXPECT_EQ(source.next(), EOF) << "decoder left bytes of the stream unread";
    fclose(archive);
    return out;
}

// Both fields are big-endian, length first: header(32, 0x1000) is 00 00 00 20 00 00 10 00.
Bytes header(uint32_t length, uint32_t begin) {
    return {uint8_t(length >> 24), uint8_t(length >> 16), uint8_t(length >> 8), uint8_t(length),
            uint8_t(begin >> 24),  uint8_t(begin >> 16),  uint8_t(begin >> 8),  uint8_t(begin)};
}

// The opcode at 16 puts the next instruction at 21, so 0x1015 is added to each displacement: 0x10
// gives 0x1025, stored low byte first. The top byte repeats bit 24 of the sum: 0x00FFFFFF + 0x1015
// = 0x01001014 has it set, hence the stored FF.
TEST(X86Transform, DisplacementsBecomeTargetsAndComeBack) {
    struct Case {
        const char* what;
        Bytes at16;    // bytes 16..20 of a 32-byte segment
        Bytes stored;  // what the transform makes of them
    } cases[] = {
        {"forward call", {0xE8, 0x10, 0x00, 0x00, 0x00}, {0xE8, 0x25, 0x10, 0x00, 0x00}},
        {"backward call", {0xE8, 0xF0, 0xFF, 0xFF, 0xFF}, {0xE8, 0x05, 0x10, 0x00, 0x00}},
        {"displacement 0x00FFFFFF", {0xE8, 0xFF, 0xFF, 0xFF, 0x00}, {0xE8, 0x14, 0x10, 0x00, 0xFF}},
        {"jump", {0xE9, 0x10, 0x00, 0x00, 0x00}, {0xE9, 0x25, 0x10, 0x00, 0x00}},
        {"top byte neither 00 nor FF", {0xE8, 0x10, 0x00, 0x00, 0x12}, {0xE8, 0x10, 0x00, 0x00, 0x12}},
        {"not a call opcode", {0xEA, 0x10, 0x00, 0x00, 0x00}, {0xEA, 0x10, 0x00, 0x00, 0x00}},
    };
    for (const Case& c : cases) {
        // Zeros around the five bytes hold no opcode, so a change anywhere else is an error.
        Bytes segment(32, 0x00), expected(32, 0x00);
        std::copy(c.at16.begin(), c.at16.end(), segment.begin() + 16);
        std::copy(c.stored.begin(), c.stored.end(), expected.begin() + 16);
        Bytes body = encode(segment, 0x1000);
        EXPECT_EQ(body, concat({header(32, 0x1000), expected})) << c.what;
        EXPECT_EQ(decode(body, {32})[0], segment) << c.what;
    }
}

// An operand is transformed only when opcode and operand lie in one 64 KiB
// chunk of the segment; the target counts from the segment's start.
TEST(X86Transform, OperandAcrossChunkBoundaryIsLeftAlone) {
    struct Case {
        size_t opcode_at;
        bool transformed;
    } cases[] = {{65520, true}, {65531, true}, {65532, false}, {65535, false}, {65536, true}, {65600, true}};
    // An opcode at 65531 has its operand end at 65535, the last byte of the first chunk; at 65532
    // it would need byte 65536. An opcode at 65536 lies wholly in the second chunk.
    const uint32_t begin = 0x2000, displacement = 0x30;
    for (const Case& c : cases) {
        Bytes segment(65536 + 200, 0x00);
        segment[c.opcode_at] = 0xE8;
        segment[c.opcode_at + 1] = uint8_t(displacement);
        Bytes expected = segment;
        if (c.transformed) {
            // The position is not reset at the chunk boundary. For the opcode at 65531 the sum is
            // 0x30 + 0x2000 + 0x10000 = 0x12030, stored as 30 20 01. These sums stay below 2^24,
            // so the top byte remains 00.
            uint32_t a = displacement + begin + uint32_t(c.opcode_at) + 5;
            expected[c.opcode_at + 1] = uint8_t(a);
            expected[c.opcode_at + 2] = uint8_t(a >> 8);
            expected[c.opcode_at + 3] = uint8_t(a >> 16);
        }
        Bytes body = encode(segment, int32_t(begin));
        EXPECT_EQ(body, concat({header(uint32_t(segment.size()), begin), expected})) << c.opcode_at;
        EXPECT_EQ(decode(body, {segment.size()})[0], segment) << c.opcode_at;
    }
}

// Even four bytes, E8 00 00 00, lack the operand's top byte, so there is no complete call to
// change. The header is written all the same.
TEST(X86Transform, SegmentsShorterThanFiveBytesPassUnchanged) {
    for (size_t n = 1; n <= 4; ++n) {
        Bytes segment = {0xE8, 0x00, 0x00, 0x00};
        segment.resize(n);
        Bytes body = encode(segment, 0x1000);
        EXPECT_EQ(body, concat({header(uint32_t(n), 0x1000), segment}));
        EXPECT_EQ(decode(body, {n})[0], segment);
    }
}

// Dense, overlapping opcode/operand patterns over several chunks and several
// segments in a row, with begins that wrap around 2^32.
TEST(X86Transform, OverlappingPatternsRoundTripAcrossSegments) {
    // The fixed seed gives the same bytes on every run, so a failure can be repeated.
    std::mt19937 rng(12345);
    const uint8_t alphabet[] = {0xE8, 0xE9, 0x00, 0xFF, 0xE8, 0x00};
    struct Seg {
        size_t length;
        // With begin 0xFFFFFFF0, the address passes 2^32 at byte 16 of the segment. The lengths
        // include 5, the shortest that can hold a call, and 131072, exactly two chunks.
        uint32_t begin;
    } segs[] = {{6, 0}, {200000, 0x1000}, {70000, 0xFFFFFFF0u}, {5, 0x7FFFFFFF}, {131072, 0x80000000u}};
    Bytes stream;
    std::vector<Bytes> originals;
    std::vector<size_t> lengths;
    size_t changed = 0;
    for (const Seg& s : segs) {
        Bytes segment(s.length);
        for (uint8_t& b : segment) b = (rng() % 4 == 0) ? uint8_t(rng()) : alphabet[rng() % 6];
        // Two opcodes in a row: the operand of the first, E8 00 00 00, contains the second opcode,
        // so the decoder must undo the changes in the right order.
        if (s.length == 6) segment = {0xE8, 0xE8, 0x00, 0x00, 0x00, 0x00};
        Bytes body = encode(segment, int32_t(s.begin));
        for (size_t k = 0; k < s.length; ++k) changed += body[8 + k] != segment[k];
        stream.insert(stream.end(), body.begin(), body.end());
        originals.push_back(segment);
        lengths.push_back(s.length);
    }
    // A transform that changed nothing would also pass the round trip, so this check gives the
    // comparison below its meaning.
    ASSERT_GT(changed, 10000u) << "the fixture should exercise the transform";
    std::vector<Bytes> decoded = decode(stream, lengths);
    for (size_t k = 0; k < originals.size(); ++k) EXPECT_EQ(decoded[k], originals[k]) << "segment " << k;
}

// A damaged x86 header of size 0 gives end-of-file for that byte; the
// decoder reads one header per call, never header after header.
TEST(X86Transform, ZeroSizeHeaderGivesEndOfFileAndOneHeaderPerCall) {
    FILE* archive = tmpfile();
    const Bytes stream = concat({header(0, 0), header(0, 7), header(2, 0), {0x90, 0x91}});
    ByteReader source(stream.data(), stream.size());
    CodingSession session(0, CoderMode::Compress, archive);
    session.coder.verify_source = &source;
    ExeDecoder exe;
    // The byte is kept as int32_t so that -1 stays distinct from 0xFF. The third call takes a
    // header and both body bytes, 16 + 8 + 2 = 26, before it returns 0x90; the fourth returns the
    // queued 0x91 and leaves the position alone.
    const struct {
        int32_t byte;
        long position;
    } steps[] = {{-1, 8}, {-1, 16}, {0x90, 26}, {0x91, 26}};
    for (const auto& step : steps) {
        EXPECT_EQ(exe.next_byte(session.coder), step.byte);
        EXPECT_EQ(source.taken(), step.position);
    }
    fclose(archive);
}

TEST(X86Transform, ShortReadIsAnError) {
    FILE* in = stream_with(Bytes(100, 0x90));
    FILE* out = tmpfile();
    try {
        // The stream holds 100 bytes, so asking for 101 falls short by just one.
        encode_exe(in, out, 101, 0);
        // This failure is not fatal, so the test still goes on to close both streams.
        ADD_FAILURE() << "no failure thrown";
    } catch (const RunFailure& f) {
        EXPECT_STREQ(f.message, "encode_exe read error");
    }
    fclose(in);
    fclose(out);
}

}  // namespace
