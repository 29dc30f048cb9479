// SPDX-License-Identifier: LGPL-3.0-or-later
// The arithmetic coder: interval split, settled bytes, flush, the four-byte
// preload, store mode and the verification stream.
#include <gtest/gtest.h>

#include <random>

#include "check_report.h"
#include "transform/coding_session.h"
#include "transform_test_support.h"

using namespace vorlix;

namespace {

// An empty fixture that only groups the tests. Those that need a coder build their own
// CodingSession over their own archive, so no state passes from one to another.
class Coder : public ::testing::Test {};

// Fixed cases pin exact split points, then random intervals check the bounds. The expected mid is
// low + (range >> 12) * p' + (((range & 0xFFF) * p') >> 12), where p' is p + 1 below 2048 and p
// otherwise. For the full range at p = 4095 that is 0xFFEFF001 + 0xFFE = 0xFFEFFFFF.
TEST_F(Coder, SplitKeepsBothBitsAShareAtEveryProbability) {
    struct Case {
        uint32_t low, high;
        int32_t p;
        uint32_t mid;
    } cases[] = {
        {0, 0xFFFFFFFFu, 0, 0x000FFFFFu},     // p' = 1
        {0, 0xFFFFFFFFu, 2047, 0x7FFFFFFFu},  // p' = 2048
        {0, 0xFFFFFFFFu, 2048, 0x7FFFFFFFu},
        {0, 0xFFFFFFFFu, 4095, 0xFFEFFFFFu},
        {0x00FFFFFFu, 0x01000000u, 0, 0x00FFFFFFu},
        {0x00FFFFFFu, 0x01000000u, 4095, 0x00FFFFFFu},
        {0x12345678u, 0x13000000u, 1000, 0x12345678u + (0xCBA988u >> 12) * 1001 + ((0x988u * 1001) >> 12)},
    };
    for (const Case& c : cases) EXPECT_EQ(split_point(c.low, c.high, c.p), c.mid) << c.low << " " << c.p;

    std::mt19937 rng(1);
    for (int k = 0; k < 100000; ++k) {
        // Odd rounds draw ranges of widely varying size, with | 1 ruling out zero; even rounds
        // stay within 1 to 64, where rounding matters most.
        uint32_t low = rng(), range = (k % 2) ? (rng() >> (rng() % 32)) | 1 : rng() % 64 + 1;
        // Moves low down so that low + range cannot wrap around and leave high below low.
        if (low > 0xFFFFFFFFu - range) low = 0xFFFFFFFFu - range;
        uint32_t high = low + range;
        for (int32_t p : {0, 1, 2047, 2048, 4094, 4095}) {
            uint32_t mid = split_point(low, high, p);
            ASSERT_GE(mid, low);
            // mid must stay strictly below high, because one bit value keeps low..mid and the
            // other mid + 1..high. With a range of 1, mid has to equal low.
            ASSERT_LT(mid, high) << low << "+" << range << " p=" << p;
        }
    }
}

// When low and high differ in their top byte by one unit, whatever bit is
// coded settles all four bytes at once.
TEST_F(Coder, NarrowIntervalAcrossATopByteWritesFourBytes) {
    struct Case {
        int32_t byte;  // its top bit is the bit coded first
        Bytes written;
    } cases[] = {{0x80, {0x00, 0xFF, 0xFF, 0xFF}}, {0x00, {0x01, 0x00, 0x00, 0x00}}};
    for (const Case& c : cases) {
        expect_report([&](std::string& report) {
            FILE* archive = tmpfile();
            CodingSession session(1, CoderMode::Compress, archive);
            ByteCoder& coder = session.coder;
            // The split point here is 0x00FFFFFF for any probability. A 1 bit lowers high to it,
            // leaving only 00 FF FF FF; a 0 bit raises low to 0x01000000, leaving only 01 00 00
            // 00.
            coder.arithmetic.low = 0x00FFFFFFu;
            coder.arithmetic.high = 0x01000000u;
            coder.encode_byte(c.byte);
            Bytes out = contents(archive);
            // The other seven bits may settle further bytes, so only the first four are compared.
            out.resize(4);
            report = format("byte %02x: wrote %02x %02x %02x %02x\n", c.byte, out[0], out[1], out[2], out[3]);
            return out == c.written;
        });
    }
}

TEST_F(Coder, RandomBytesRoundTripWithOneFlushByte) {
    ScratchDir dir;
    const std::string path = dir.path + "/coded";
    // The fixed seed makes each call return the same bytes, so the encoding and decoding halves
    // agree on the data.
    auto data = [] {
        std::mt19937 rng(77);
        Bytes b(20000);
        for (uint8_t& x : b) x = uint8_t(rng());
        return b;
    };
    expect_report([&](std::string& report) {
        FILE* archive = fopen(path.c_str(), "wb+");
        CodingSession session(1, CoderMode::Compress, archive);
        ByteCoder& coder = session.coder;
        for (uint8_t b : data()) coder.encode_byte(b);
        // Taken before the flush, so that the difference counts the flush alone and not bytes
        // settled earlier.
        long settled = ftell(archive);
        coder.flush();
        long end = ftell(archive);
        fclose(archive);
        report = format("flush wrote %ld bytes\n", end - settled);
        return end == settled + 1;
    });
    // Reads the file that the first half wrote and closed, so the order of the two halves matters.
    expect_report([&](std::string& report) {
        FILE* archive = fopen(path.c_str(), "rb");
        CodingSession session(1, CoderMode::Decompress, archive);
        ByteCoder& coder = session.coder;
        const Bytes expected = data();
        // The size is tested first, so nothing is decoded or indexed past the expected data. The
        // count stops at the first mismatch and shows where decoding went astray.
        size_t same = 0;
        while (same < expected.size() && coder.decode_byte() == expected[same]) ++same;
        fclose(archive);
        report = format("decoded %zu of %zu bytes correctly\n", same, expected.size());
        return same == expected.size();
    });
}

// Decoding starts with four bytes of the archive; bytes past its end count
// as 255. At level 0 nothing is read ahead.
TEST_F(Coder, DecoderPreloadsFourBytesPaddedWith255) {
    struct Case {
        int32_t level;
        Bytes archive;
        uint32_t code_value;
        int32_t first_read;  // the next byte of the archive after construction
    } cases[] = {
        {1, {0x12, 0x34, 0x56, 0x78, 0x9A}, 0x12345678u, 0x9A},
        {1, {0x12, 0x34}, 0x1234FFFFu, EOF},
        {1, {}, 0xFFFFFFFFu, EOF},
        {0, {0x12, 0x34}, 0, 0x12},
    };
    for (const Case& c : cases) {
        FILE* archive = stream_with(c.archive);
        CodingSession session(c.level, CoderMode::Decompress, archive);
        const ByteCoder& coder = session.coder;
        EXPECT_EQ(coder.arithmetic.code_value, c.code_value);
        // Shows how far construction read: after four preloaded bytes the fifth, 0x9A, comes next,
        // while at level 0 the first byte is still unread.
        EXPECT_EQ(getc(archive), c.first_read);
        fclose(archive);
    }
}

TEST_F(Coder, StoreModeWritesAndReadsBytesAsTheyAre) {
    FILE* archive = tmpfile();
    {
        CodingSession session(0, CoderMode::Compress, archive);
        ByteCoder& coder = session.coder;
        // Only the low eight bits are stored: 0x142 becomes 0x42 and -1 becomes 0xFF.
        for (int32_t c : {0x41, 0x142, -1, 0}) coder.encode_byte(c);
        coder.flush();
    }
    EXPECT_EQ(contents(archive), (Bytes{0x41, 0x42, 0xFF, 0x00}));
    rewind(archive);
    CodingSession decoding(0, CoderMode::Decompress, archive);
    ByteCoder& decoder = decoding.coder;
    std::vector<int32_t> read;
    // One read more than the four stored bytes. The stored 0xFF must come back as 255, distinct
    // from the EOF of the fifth read.
    for (int k = 0; k < 5; ++k) read.push_back(decoder.decode_byte());
    EXPECT_EQ(read, (std::vector<int32_t>{0x41, 0x42, 0xFF, 0x00, EOF}));
    fclose(archive);
}

TEST_F(Coder, CompressingDecodeReadsTheVerificationStreamAtEveryLevel) {
    for (int32_t level : {0, 1}) {
        FILE* archive = tmpfile();
        const Bytes stream = {0x07, 0xE8};
        ByteReader source(stream.data(), stream.size());
        CodingSession session(level, CoderMode::Compress, archive);
        ByteCoder& coder = session.coder;
        // With a source set, decode_byte in a compressing session takes its bytes from there and
        // returns EOF once they run out.
        coder.verify_source = &source;
        EXPECT_EQ(coder.decode_byte(), 0x07);
        EXPECT_EQ(coder.decode_byte(), 0xE8);
        EXPECT_EQ(coder.decode_byte(), EOF);
        // Verification reads must leave the interval, the prediction, the coding state and the
        // archive position untouched, even at level 1, where coding a byte would change them.
        EXPECT_EQ(coder.arithmetic.low, 0u);
        EXPECT_EQ(coder.arithmetic.high, 0xFFFFFFFFu);
        EXPECT_EQ(coder.predictor.p, 2048);
        EXPECT_EQ(session.coded.byte_count, 0);
        EXPECT_EQ(session.coded.partial_byte, 1);
        EXPECT_EQ(session.coded.bit_index, 0);
        EXPECT_EQ(ftell(archive), 0);
        fclose(archive);
    }
}

}  // namespace
