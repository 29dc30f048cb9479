// SPDX-License-Identifier: LGPL-3.0-or-later
// Image model: BMP and TIFF header recognition, image extent, neighbour
// contexts, direct probability maps and robustness on arbitrary headers.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "models/image_model.h"
#include "primitives/direct_prob_map.h"
#include "general_models_feed.h"

using namespace vorlix;

namespace {

using ImageFeed = ModelFeed<ImageModel>;

// The contexts of the six direct maps, A to F.
std::array<int32_t, 6> map_contexts(ImageFeed& f) {
    const ImageModel& m = f.create();
    return {m.average_wn.context,  m.gradient_nw.context, m.left_trend.context,
            m.above_trend.context, m.gradient_ne.context, m.mean_variance.context};
}

// Inputs per modelled bit: six direct maps and six per pixel-map context.
constexpr int32_t image_inputs = 6 + 8 * 6;

// Writes x in little-endian order into bytes that must already exist, since the vector is not
// grown here. The cast to uint32_t makes negative values come out in two's complement: a height of
// -50 becomes CE FF FF FF.
void put32(std::vector<uint8_t>& v, size_t at, int32_t x) {
    for (int i = 0; i < 4; ++i) v[at + i] = uint8_t(uint32_t(x) >> (8 * i));
}

// The defaults describe an uncompressed 24-bit bitmap with a 40-byte information header, so a case
// spells out fields just up to the one it varies: {8, 8, 1078} changes the data offset alone.
struct BmpFields {
    int32_t width;
    int32_t height;
    int32_t data_offset = 54;
    int32_t info_size = 40;
    int32_t compression = 0;
    int32_t bits = 24;
};

// Returns the header without pixel data. Whatever a test feeds next is the first byte after the
// header, the position from which the tests measure image_end.
std::vector<uint8_t> bmp_header(const BmpFields& f) {
    std::vector<uint8_t> h(54, 0);
    h[0] = 'B';
    h[1] = 'M';
    put32(h, 2, 54 + 3 * f.width * f.height);
    put32(h, 10, f.data_offset);
    put32(h, 14, f.info_size);
    put32(h, 18, f.width);
    put32(h, 22, f.height);
    h[26] = 1;
    h[28] = uint8_t(f.bits);
    put32(h, 30, f.compression);
    return h;
}

// tiff_header packs each entry into 12 bytes: two for the tag, two for the type, four for the
// count and four for the value.
struct TiffEntry {
    int32_t tag, type, count, value;
};

// Signature, first-directory offset, entry count and entries; the caller pads.
std::vector<uint8_t> tiff_header(const std::vector<TiffEntry>& entries, const char* signature = "II*",
                                 int32_t ifd_offset = 8, int32_t count = -1) {
    std::vector<uint8_t> h = {uint8_t(signature[0]), uint8_t(signature[1]), uint8_t(signature[2]), 0};
    // Only the signature turns big-endian; the remaining fields stay little-endian. Passing "MM"
    // is enough, because index 2 of that literal is its terminating zero, which this line then
    // replaces.
    if (signature[0] == 'M') h = {'M', 'M', 0, '*'};
    // Six entries give 8 + 2 + 72 = 82 bytes. The vector has to reach its full size before put32
    // writes the directory offset at byte 4.
    h.resize(8 + 2 + 12 * entries.size());
    put32(h, 4, ifd_offset);
    // A count of zero or more replaces the real number of entries, so a header can announce fewer
    // or more entries than it holds.
    int32_t n = count < 0 ? int32_t(entries.size()) : count;
    h[8] = uint8_t(n);
    h[9] = uint8_t(n >> 8);
    for (size_t i = 0; i < entries.size(); ++i) {
        size_t e = 10 + 12 * i;
        h[e] = uint8_t(entries[i].tag);
        h[e + 1] = uint8_t(entries[i].tag >> 8);
        h[e + 2] = uint8_t(entries[i].type);
        put32(h, e + 4, entries[i].count);
        put32(h, e + 8, entries[i].value);
    }
    return h;
}

// The models' notes reach standard output as the program prints them.
void print_note(void*, const Event& event) {
    if (event.kind == EventKind::Note) fputs(event.text, stdout);
}
// The comma expression installs the callback during static initialisation, before a test runs; the
// bool exists just to give that assignment a place at namespace scope.
const bool notes_on_console = (current_resources().events = {print_note, nullptr}, true);

// Needs an earlier CaptureStdout call. The flush moves text still held in the stdio buffer to the
// redirected output before it is read back.
std::string captured() {
    std::fflush(stdout);
    return testing::internal::GetCapturedStdout();
}

// Position 0 is not beyond an image_end of 0, so the direct maps predict although no image was
// seen. The pixel maps stay out, hence 6 inputs instead of 54. From position 1 on the model adds
// nothing.
TEST(ImageModel, FirstByteOfRunPredictsFromContextZeroThenStaysSilent) {
    ImageFeed f;
    f.byte(0x41);
    // Seven calls at position 0 (image_end 0), then the boundary call at 1.
    EXPECT_EQ(f.inputs, (std::vector<int32_t>{6, 6, 6, 6, 6, 6, 6, 0}));
    EXPECT_EQ(f.results, std::vector<int32_t>(8, 0));
    for (int32_t c : map_contexts(f)) EXPECT_EQ(c, 0);
    f.clear();
    f.byte(0x42);
    EXPECT_EQ(f.inputs, std::vector<int32_t>(8, 0));
}

TEST(ImageModel, BitmapHeaderRecognitionAndSizeTest) {
    struct Case {
        const char* name;
        BmpFields fields;
        const char* note;
        // The width is rounded up to a multiple of 4 and then tripled: 637 becomes 640 and gives
        // 1920, while 10 becomes 12 and gives 36.
        int32_t row_bytes;    // after the header's boundary call
        int32_t end_offset;   // image_end - p after the header
        int32_t first_result; // result for the byte right after the header
    } cases[] = {
        {"width rounded up to 4", {637, 480}, "BMP 640x480 ", 1920, 1920 * 480, 1920},
        {"top-down bitmap ends before it starts", {100, -50}, "BMP 100x-50 ", 0, -300 * 50, 0},
        {"row too long: no note, one byte modelled", {0x10000, 2}, "", 0x30000, 0, 0x30000},
        {"height too big: no note, one byte modelled", {10, 0x10000}, "", 36, 0, 36},
        {"largest height accepted", {4, 0xFFFF}, "BMP 4x65535 ", 12, 12 * 0xFFFF, 12},
        {"32-bit pixels keep the 3-byte pitch", {10, 5, 54, 40, 0, 32}, "BMP 12x5 ", 36, 36 * 5, 36},
        {"palette bitmap not recognised", {8, 8, 1078}, "", 0, 0, 0},
        {"compressed bitmap not recognised", {8, 8, 54, 40, 1}, "", 0, 0, 0},
        {"other information header not recognised", {8, 8, 54, 108}, "", 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ImageFeed f;
        f.zeros(10);
        testing::internal::CaptureStdout();
        f.bytes(bmp_header(c.fields));
        EXPECT_EQ(captured(), c.note);
        const ImageModel& v = f.create();
        int32_t p = f.coded.byte_count;
        EXPECT_EQ(v.row_bytes, c.row_bytes);
        // The unrecognised headers have neither a note nor a row length, so image_end is not
        // compared for them. The top-down bitmap also has row length 0, but its note brings it in
        // here: 300 * -50 puts its end 15000 bytes before the current position.
        if (*c.note || c.row_bytes != 0) {
            EXPECT_EQ(v.image_end - p, c.end_offset);
        }
        // Dropping the calls made for the header lets indices 0 to 6 stand for the calls inside
        // the next byte and index 7 for the boundary call that opens the byte after it.
        f.clear();
        f.byte(0x80);
        // The result and the inputs stay the same for the whole byte.
        for (int b = 0; b < 7; ++b) {
            EXPECT_EQ(f.results[b], c.first_result) << b;
            EXPECT_EQ(f.inputs[b], c.first_result != 0 ? image_inputs : 0) << b;
        }
        if (c.end_offset == 0) {
            EXPECT_EQ(f.results[7], 0);  // the next byte is not modelled
        }
    }
}

TEST(ImageModel, ByteAtImageEndIsStillModelled) {
    ImageFeed f;
    f.zeros(3);
    f.bytes(bmp_header({4, 2}));
    int32_t first = f.coded.byte_count;
    // Width 4 gives rows of 12 bytes, and two rows make 24. Since the end is inclusive, offsets 0
    // to 24 are modelled, 25 bytes in all, and offset 25 is the first silent one.
    EXPECT_EQ(f->image_end, first + 24);
    for (int32_t i = 0; i < 30; ++i) {
        f.clear();
        f.byte(uint8_t(i * 40));
        bool modelled = first + i <= first + 24;
        for (int b = 0; b < 7; ++b) EXPECT_EQ(f.results[b], modelled ? 12 : 0) << i;
        for (int b = 0; b < 7; ++b) EXPECT_EQ(f.inputs[b], modelled ? image_inputs : 0) << i;
    }
}

TEST(ImageModel, NeighbourContextsFollowRowLength) {
    ImageFeed f;
    std::vector<uint8_t> stream(7, 0);
    auto header = bmp_header({8, 6});
    stream.insert(stream.end(), header.begin(), header.end());
    size_t data = stream.size();
    // Three full rows and five more bytes put the next position inside a row, with two earlier
    // rows behind it. The mixing formula varies the bytes, so that a context taken from a wrong
    // offset is likely to show.
    for (int i = 0; i < 3 * 24 + 5; ++i) stream.push_back(uint8_t((i * 89 + (i >> 3) * 7) ^ 0x5A));
    f.bytes(stream);
    ASSERT_EQ(f->row_bytes, 24);
    int32_t p = int32_t(stream.size());
    // Counts back from the byte about to be coded: B(1) is the last byte seen, B(3) the same
    // colour one pixel to the left, and B(24) the byte one row above.
    auto B = [&](int32_t k) { return int32_t(stream[size_t(p - k)]); };
    // B(48) is the farthest byte read below. The data starts at 7 + 54 = 61 and p is 138, so it
    // lies at 90, in the pixels and not in the header.
    ASSERT_GE(size_t(p - 48), data);
    int32_t w = B(3), n = B(24), nw = B(27), ne = B(21);
    int32_t s = w + n + nw + ne;
    int32_t sq = w * w + n * n + nw * nw + ne * ne;
    // Four times the variance is the sum of squares minus a quarter of the squared sum. For 255,
    // 255, 0, 0 this is 130050 - 65025 = 65025, and the final shift gives 16256, well inside the
    // index mask.
    int32_t var = log2_table[((sq - ((s * s) >> 2)) >> 2) & 0xFFFF];
    // Multiplying by 256 leaves the low eight bits of the slot free for the partial byte. The
    // masks also wrap negative predictions: w = 10 with B(6) = 40 gives -10, which becomes 246. In
    // the last context s >> 3 is at most 127, so it never overlaps the two variance bits taken by
    // 0x180.
    int32_t want[6] = {
        (((w + n) >> 1) & 255) * 256,      (((w + n - nw) >> 1) & 255) * 256,
        (((2 * w - B(6)) >> 1) & 255) * 256, (((2 * n - B(48)) >> 1) & 255) * 256,
        (((w + n - ne) >> 1) & 255) * 256, (((s >> 3) | ((2 * var) & 0x180)) & 511) * 256,
    };
    const std::array<int32_t, 6> got = map_contexts(f);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(got[i], want[i]) << "map " << i;
}

TEST(ImageModel, TiffDirectoryRules) {
    // The last entry of a directory is not read, as a case below shows, so the trailing 284 entry
    // keeps the 277 entry before it readable.
    std::vector<TiffEntry> rgb = {{256, 3, 1, 7},  {256, 3, 1, 20}, {257, 4, 1, 10},
                                  {259, 3, 1, 1},  {277, 3, 1, 3},  {284, 3, 1, 1}};
    struct Case {
        const char* name;
        std::vector<uint8_t> header;
        const char* note;
        int32_t row_bytes;
        int32_t length;  // image_end - mark
        int32_t inputs = -1;  // per bit at mark + 200; by default as row_bytes says
    } cases[] = {
        {"three samples, later entry overrides", tiff_header(rgb), "TIFF 20x10x3 ", 60, 600},
        {"one sample: row is the width",
         tiff_header({{256, 3, 1, 20}, {257, 3, 1, 15}, {259, 3, 1, 1}, {277, 3, 1, 1}, {284, 3, 1, 1}}),
         "TIFF 20x15x1 ", 20, 300},
        // image_end = mark + 200 = p: no note and row length 0, yet the byte at
        // image_end is still predicted (with the result 0).
        {"image ending where modelling would start",
         tiff_header({{256, 3, 1, 20}, {257, 3, 1, 10}, {259, 3, 1, 1}, {277, 3, 1, 1}, {284, 3, 1, 1}}), "", 0, 0,
         image_inputs},
        {"width as last entry is never read",
         tiff_header({{257, 3, 1, 10}, {259, 3, 1, 1}, {277, 3, 1, 3}, {256, 3, 1, 20}}), "", 0, 0},
        {"entry count 1 reads nothing", tiff_header(rgb, "II*", 8, 1), "", 0, 0},
        {"big-endian signature", tiff_header(rgb, "MM"), "", 0, 0},
        {"first directory not at offset 8", tiff_header(rgb, "II*", 16), "", 0, 0},
        {"rational or multi-count entries ignored",
         tiff_header({{256, 5, 1, 20}, {257, 3, 2, 10}, {259, 3, 1, 1}, {277, 3, 1, 3}, {284, 3, 1, 1}}), "", 0,
         0},
        {"compressed",
         tiff_header({{256, 3, 1, 20}, {257, 3, 1, 10}, {259, 3, 1, 5}, {277, 3, 1, 3}, {284, 3, 1, 1}}), "", 0,
         0},
        {"50 pixels is too small",
         tiff_header({{256, 3, 1, 5}, {257, 3, 1, 10}, {259, 3, 1, 1}, {277, 3, 1, 1}, {284, 3, 1, 1}}), "", 0,
         0},
        {"two samples per pixel",
         tiff_header({{256, 3, 1, 20}, {257, 3, 1, 10}, {259, 3, 1, 1}, {277, 3, 1, 2}, {284, 3, 1, 1}}), "", 0,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ImageFeed f;
        f.zeros(5);
        // The mark lies just after the four signature bytes, and the image length is counted from
        // there, not from the end of the directory.
        int32_t mark = f.coded.byte_count + 4;
        testing::internal::CaptureStdout();
        f.bytes(c.header);
        // Modelling starts 200 bytes after the mark. With six entries the header ends at 5 + 82 =
        // 87 and the mark is 9, so 122 zeros lead up to position 209.
        f.zeros(mark + 200 - f.coded.byte_count);
        EXPECT_EQ(captured(), c.note);
        const ImageModel& v = f.create();
        EXPECT_EQ(v.row_bytes, c.row_bytes);
        if (c.row_bytes != 0) {
            EXPECT_EQ(v.image_end, mark + c.length);
            EXPECT_EQ(v.tiff_mark, mark);
        }
        f.clear();
        f.byte(0x33);
        EXPECT_EQ(f.results[0], c.row_bytes);
        EXPECT_EQ(f.inputs[0], c.inputs >= 0 ? c.inputs : c.row_bytes != 0 ? image_inputs : 0);
    }
}

TEST(ImageModel, TiffNoteWhileEarlierImageRunsShowsValuesRead) {
    ImageFeed f;
    f.zeros(2);
    f.bytes(bmp_header({100, 100}));
    int32_t mark = f.coded.byte_count + 4;
    testing::internal::CaptureStdout();
    // Compression 7 and just 9 * 4 = 36 pixels would not start an image according to the rules
    // tested above. The bitmap still covers 300 * 100 bytes at this point, and in that state the
    // note shows the values as they were read.
    f.bytes(tiff_header({{256, 3, 1, 9}, {257, 3, 1, 4}, {259, 3, 1, 7}, {277, 3, 1, 3}, {284, 3, 1, 1}}));
    f.zeros(mark + 200 - f.coded.byte_count);
    EXPECT_EQ(captured(), "TIFF 9x4x3 ");
    EXPECT_EQ(f->row_bytes, 300);  // the bitmap keeps running
}

// Arbitrary bytes after bitmap and TIFF headers: results and inputs may change
// only at byte boundaries, and the run must not fault.
TEST(ImageModel, ArbitraryHeadersChangeResultsOnlyAtByteBoundaries) {
    // One feed serves all rounds, so each header meets the state that earlier ones left behind.
    // The fixed seed makes a failing round repeatable.
    ImageFeed f;
    std::mt19937 rng(12345);
    std::uniform_int_distribution<int> byte(0, 255);
    f.zeros(2);
    for (int round = 0; round < 60; ++round) {
        std::vector<uint8_t> s;
        if (round % 2 == 0) {
            BmpFields bf{int32_t(rng()) >> (rng() % 32), int32_t(rng()) >> (rng() % 32)};
            s = bmp_header(bf);
            // Offsets 18 to 29 hold the width, the height, the byte at 26 and the pixel depth,
            // while the signature and the compression field stay as written.
            for (int i = 0; i < 3; ++i) s[18 + size_t(byte(rng)) % 12] = uint8_t(byte(rng));
        } else {
            // The announced count runs from 0 to 19 although five entries are written, so the
            // directory can extend into the arbitrary bytes appended below.
            s = tiff_header({{256, 4, 1, int32_t(rng())}, {257, 4, 1, int32_t(rng() % 70000)},
                             {259, 3, 1, 1}, {277, 3, 1, int32_t(rng() % 4)}, {284, 3, 1, 1}},
                            "II*", 8, int32_t(rng() % 20));
        }
        for (int i = 0; i < 300; ++i) s.push_back(uint8_t(byte(rng)));
        for (uint8_t c : s) {
            f.clear();
            f.byte(c);
            for (int b = 1; b < 7; ++b) {
                EXPECT_EQ(f.results[b], f.results[0]);
                EXPECT_EQ(f.inputs[b], f.inputs[0]);
            }
            // The lone six inputs of position 0 cannot occur here, because the two zeros fed first
            // have moved past it.
            EXPECT_TRUE(f.inputs[0] == 0 || f.inputs[0] == image_inputs);
            // One broken byte would repeat its failure for thousands of later ones, so the test
            // stops at the first.
            if (testing::Test::HasFailure()) return;
        }
    }
}

TEST(DirectProbMap, TrainsEntryOfPreviousPredictionAndStaysWithin16Bits) {
    LogisticMixer m(8, 1, 1, 0);
    DirectProbMap map(512);
    const int32_t partial_byte = 5;
    // predict_into first trains the slot chosen by the previous call with this bit and then moves
    // to context + partial_byte. The bit of one step therefore never reaches the slot that the
    // same step selects.
    auto step = [&](int32_t bit, int32_t context) {
        m.learn(bit);
        map.set_context(context);
        map.predict_into(m, partial_byte, bit);
    };
    step(0, 256);  // trains entry 0 with 0, then uses 261
    EXPECT_EQ(map.table[0], 32768 - 256);
    EXPECT_EQ(map.slot, 261);
    step(1, 0);  // a later call trains 261, whatever its context
    EXPECT_EQ(map.table[261], 32768 + 256);
    EXPECT_EQ(map.slot, 5);
    // The rounded rate-1/128 step settles 63 units inside either end.
    for (int i = 0; i < 3000; ++i) step(1, 0);
    // With a step of (target - p + 64) >> 7, a distance of 63 below 65536 gives 127 >> 7 = 0, and
    // at 64 the downward step is 0 as well. These are the two resting values expected here.
    EXPECT_EQ(map.table[5], 65473);
    for (int i = 0; i < 3000; ++i) step(0, 0);
    EXPECT_EQ(map.table[5], 64);
}

TEST(ImageModel, CountsItsTablesAtFirstCall) {
    int64_t map_bytes = context_map_bytes(0x40000, 8);
    ImageFeed f;
    // Read after the feed exists but before its first bit, so the difference holds just what the
    // first model call counts.
    int64_t before = current_resources().memory.current_bytes;
    f.bit(0);
    // Five maps need 256 contexts times 256 partial bytes, 65536 entries of two bytes. The sixth
    // has a 9-bit context and so twice as many.
    EXPECT_EQ(current_resources().memory.current_bytes - before, 5 * 65536 * 2 + 131072 * 2 + map_bytes);
}

}  // namespace
