// SPDX-License-Identifier: LGPL-3.0-or-later
// JPEG model: start of image, segment skipping, Huffman tables, scan start
// checks, bit-by-bit decoding with stuffing and restarts, end of scan, the
// grouping of code bits, real photos and damaged streams.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "models/jpeg_coefficients.h"
#include "models/jpeg_model.h"
#include "models/jpeg_tracking.h"
#include "general_models_feed.h"

using namespace vorlix;

namespace {

using JpegFeed = ModelFeed<JpegModel>;

// The position of the coming bit in its group of up to three bits; 2 before
// the first prediction step.
int32_t group_phase(JpegFeed& f) { return f->coefficients ? f->coefficients->group_phase : 2; }

// The symbols are listed in code order, and their number must equal the sum of counts, because
// code() walks both in step.
struct HuffTable {
    int32_t class_id;             // class << 4 | identifier
    std::array<int32_t, 16> counts;  // codes per length 1..16
    std::vector<uint8_t> symbols;

    // Canonical code of a symbol: (code, length).
    std::pair<uint32_t, int32_t> code(uint8_t symbol) const {
        // Codes of one length are consecutive, and going to the next length doubles the running
        // value. For ac0, two codes of length 2 leave c at 2, which becomes 4, so length 3 starts
        // at 100; three codes later c is 7 and doubles to 14, the code 1110.
        uint32_t c = 0;
        size_t k = 0;
        for (int32_t len = 1; len <= 16; ++len) {
            for (int32_t i = 0; i < counts[size_t(len - 1)]; ++i, ++k, ++c)
                if (symbols[k] == symbol) return {c, len};
            c <<= 1;
        }
        ADD_FAILURE() << "no code for symbol " << int(symbol);
        // Length 0 makes bits() write nothing, so the stream stays well formed after the failure
        // has been recorded.
        return {0, 0};
    }
};

// DC: 00 -> size 0, 01 -> size 3, 10 -> size 5.
const HuffTable dc0 = {0x00, {0, 3}, {0x00, 0x03, 0x05}};
// AC: 00 end of block, 01 -> 0x01, 100 -> 0xF0, 101 -> 0xD1, 110 -> 0x12, 1110 -> 0x0A.
const HuffTable ac0 = {0x10, {0, 2, 3, 1}, {0x00, 0x01, 0xF0, 0xD1, 0x12, 0x0A}};

// The sampling byte holds the horizontal factor in its high half and the vertical one in its low
// half; 0x22 therefore contributes four blocks to an MCU.
struct Component {
    int32_t id, sampling, quant;
};

// Builds JPEG streams: headers as segments, scan data as bits with stuffing.
struct JpegStream {
    std::vector<uint8_t> bytes;
    // Bits not yet written out, most significant first. Between calls of bits() fewer than eight
    // are pending.
    uint32_t acc = 0;
    int32_t bit_count = 0;

    void raw(std::initializer_list<int> v) {
        for (int b : v) bytes.push_back(uint8_t(b));
    }
    // The length field counts its own two bytes but not the marker: 14 payload bytes give 16. A
    // length_delta falsifies the field while the payload stays whole, which shifts the place where
    // a reader expects the next segment.
    void segment(int32_t marker, const std::vector<uint8_t>& payload, int32_t length_delta = 0) {
        int32_t len = int32_t(payload.size()) + 2 + length_delta;
        raw({0xFF, marker, (len >> 8) & 255, len & 255});
        bytes.insert(bytes.end(), payload.begin(), payload.end());
    }
    void soi_app0() {
        raw({0xFF, 0xD8});
        segment(0xE0, {'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0});
    }
    void sof(int32_t marker, int32_t x, int32_t y, const std::vector<Component>& comps) {
        // The frame header stores the height before the width, the reverse of the parameter order.
        // The leading 8 is the sample precision.
        std::vector<uint8_t> p = {8, uint8_t(y >> 8), uint8_t(y), uint8_t(x >> 8), uint8_t(x), uint8_t(comps.size())};
        for (const Component& c : comps) p.insert(p.end(), {uint8_t(c.id), uint8_t(c.sampling), uint8_t(c.quant)});
        segment(marker, p);
    }
    void dht(const std::vector<HuffTable>& tables, int32_t length_delta = 0) {
        std::vector<uint8_t> p;
        for (const HuffTable& t : tables) {
            p.push_back(uint8_t(t.class_id));
            for (int32_t n : t.counts) p.push_back(uint8_t(n));
            p.insert(p.end(), t.symbols.begin(), t.symbols.end());
        }
        segment(0xC4, p, length_delta);
    }
    void sos(const std::vector<std::pair<int32_t, int32_t>>& comps) {
        std::vector<uint8_t> p = {uint8_t(comps.size())};
        for (auto [id, tables] : comps) p.insert(p.end(), {uint8_t(id), uint8_t(tables)});
        // The closing bytes select coefficients 0 to 63 with no successive approximation, as a
        // baseline scan requires.
        p.insert(p.end(), {0, 63, 0});
        segment(0xDA, p);
    }
    // The usual header of the constructed scans: one component, one block per MCU.
    void header(int32_t x, int32_t y) {
        soi_app0();
        sof(0xC0, x, y, {{1, 0x11, 0}});
        dht({dc0, ac0});
        sos({{1, 0x00}});
    }
    void bits(uint32_t v, int32_t n) {
        for (int32_t i = n - 1; i >= 0; --i) {
            acc = acc << 1 | ((v >> i) & 1);
            if (++bit_count == 8) {
                bytes.push_back(uint8_t(acc));
                // A data byte of 0xFF gets a zero after it, so that a reader does not take it for
                // the start of a marker.
                if (uint8_t(acc) == 0xFF) bytes.push_back(0);
                acc = 0;
                bit_count = 0;
            }
        }
    }
    // The extra bits follow their code directly. With the default of none, the second call writes
    // nothing.
    void code(const HuffTable& t, uint8_t symbol, uint32_t extra = 0, int32_t extra_bits = 0) {
        auto [c, len] = t.code(symbol);
        bits(c, len);
        bits(extra, extra_bits);
    }
    void marker(int32_t code) {
        while (bit_count != 0) bits(1, 1);
        // raw() bypasses the bit accumulator, so the loop above must first pad the open byte with
        // ones. The padding goes through bits() and is stuffed if it completes an 0xFF; the marker
        // itself must not be.
        raw({0xFF, code});
    }
};

// The models' notes reach standard output as the program prints them.
void print_note(void*, const Event& event) {
    if (event.kind == EventKind::Note) fputs(event.text, stdout);
}
// Runs during static initialisation, so the callback is in place before a test captures the
// output.
const bool notes_on_console = (current_resources().events = {print_note, nullptr}, true);

std::string captured() {
    std::fflush(stdout);
    return testing::internal::GetCapturedStdout();
}

// A file that cannot be opened yields an empty vector instead of an error. The size assertions in
// the baseline and damaged photo tests turn that into a failure.
std::vector<uint8_t> fixture(const char* name) {
    std::ifstream in(std::string(VORLIX_SOURCE_DIR) + "/tests/fixtures/images/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Index of the call made after bit b (1..8) of the byte at position i; the
// call after bit 8 is the boundary call of the next byte.
size_t call_index(int32_t i, int32_t b) { return size_t(8 * i + b - 1); }

// The fourth byte must lie in 0xE0 to 0xEF: both ends are accepted, and 0xF0, one past the end, is
// not. Recognition alone does not start prediction, so the last result is still 0.
TEST(JpegTracking, StartOfImageNeedsApplicationMarker) {
    struct Case {
        std::vector<uint8_t> start;
        int32_t mode;
    } cases[] = {
        {{0xFF, 0xD8, 0xFF, 0xE0}, 1}, {{0xFF, 0xD8, 0xFF, 0xE1}, 1}, {{0xFF, 0xD8, 0xFF, 0xEF}, 1},
        {{0xFF, 0xD8, 0xFF, 0xDB}, 0}, {{0xFF, 0xD8, 0xFF, 0xF0}, 0}, {{0xFF, 0xD9, 0xFF, 0xE0}, 0},
    };
    for (const Case& c : cases) {
        JpegFeed f;
        f.zeros(3);
        f.bytes(c.start);
        EXPECT_EQ(f->tracking.jpeg_mode, c.mode) << int(c.start[3]);
        EXPECT_EQ(f.results.back(), 0);
    }
}

TEST(JpegTracking, StartOfImageInsideHeaderIsNotRecognised) {
    JpegFeed f;
    JpegStream s;
    s.soi_app0();
    s.dht({dc0});
    s.soi_app0();
    f.bytes(s.bytes);
    EXPECT_EQ(f->tracking.jpeg_mode, 1);
    EXPECT_EQ(f->tracking.dht_count, 1);  // a new image would have cleared it
}

TEST(JpegTracking, ApplicationAndCommentSegmentsAreSkipped) {
    for (int32_t len : {0, 1, 16, 0x1234}) {
        JpegFeed f;
        f.bytes({0xFF, 0xD8, 0xFF, 0xE3, uint8_t(len >> 8), uint8_t(len)});
        // The count starts at the marker, so its two bytes come on top of the length field. Even a
        // length of 0 leaves two bytes to skip.
        EXPECT_EQ(f->tracking.skip_count, len + 2) << len;
    }
    // Marker-like bytes inside skipped segments are not seen; the table
    // segment right after them is.
    JpegFeed f;
    JpegStream s;
    s.soi_app0();
    // The payload imitates a table segment and a frame header. If it were parsed, dht_count would
    // grow and sof_pos would no longer be 0.
    s.segment(0xE1, {'E', 'x', 0xFF, 0xC4, 0x00, 0x20, 0xFF, 0xC0, 0, 8});
    s.segment(0xFE, {0xFF, 0xC4, 0x01, 0x00, 0xFF, 0xDA, 0x00, 0x08, 0x01});
    int32_t dht_at = int32_t(s.bytes.size());
    s.dht({dc0});
    f.bytes(s.bytes);
    f.zeros(4);
    EXPECT_EQ(f->tracking.dht_count, 1);
    EXPECT_EQ(f->tracking.dht_pos[0], dht_at);
    EXPECT_EQ(f->tracking.sof_pos, 0);
    EXPECT_EQ(f->tracking.jpeg_mode, 1);
}

TEST(JpegTracking, HuffmanRowsBuiltFromTableSegments) {
    // One code of length 1 and one of length 16 are the two extremes. After code 0 the running
    // value is 1, and fifteen doublings take it to 0x8000.
    const HuffTable ac1 = {0x11, {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, {0x00, 0x0F}};
    JpegStream s;
    s.soi_app0();
    s.sof(0xC0, 8, 8, {{1, 0x11, 0}});
    s.dht({dc0, ac0});
    s.dht({ac1});
    s.sos({{1, 0x01}});
    JpegFeed f;
    f.bytes(s.bytes);
    f.byte(0x00);
    const JpegTracking& j = f->tracking;
    ASSERT_EQ(j.jpeg_mode, 2);
    // This counts segments and not tables: the first segment carries both dc0 and ac0.
    EXPECT_EQ(j.dht_count, 2);
    // Tables are numbered 4 * class + identifier, so ac0 is table 4 and ac1 is table 5, and the
    // symbols of each begin at 256 times that number. The end is exclusive, and an unused length
    // has first equal to end. After the three 2-bit codes of dc0 the next value 3 doubles to 6,
    // and at length 16 it has reached 0xC000.
    struct Row {
        int32_t table, length, first, end, value_index;
    } rows[] = {
        {0, 1, 0, 0, 0},          {0, 2, 0, 3, 0},          {0, 3, 6, 6, 3},         {0, 16, 0xC000, 0xC000, 3},
        {4, 2, 0, 2, 1024},       {4, 3, 4, 7, 1026},       {4, 4, 14, 15, 1029},    {4, 5, 30, 30, 1030},
        {5, 1, 0, 1, 1280},       {5, 2, 2, 2, 1281},       {5, 16, 0x8000, 0x8001, 1281},
    };
    for (const Row& r : rows) {
        const HuffRow& h = j.huff_tables[16 * r.table + r.length - 1];
        EXPECT_EQ(h.first, r.first) << r.table << "/" << r.length;
        EXPECT_EQ(h.end, r.end) << r.table << "/" << r.length;
        EXPECT_EQ(h.value_index, r.value_index) << r.table << "/" << r.length;
    }
    for (size_t i = 0; i < ac0.symbols.size(); ++i) EXPECT_EQ(j.huff_values[1024 + i], ac0.symbols[i]);
    EXPECT_EQ(j.huff_values[1281], 0x0F);
}

TEST(JpegTracking, ScanStartChecks) {
    struct Case {
        const char* name;
        JpegStream stream;
        const char* note;  // empty when the scan start fails
        // Each block takes 64 coefficients, so a component sampled 2x2 gives 256, and two further
        // ones sampled 1x1 raise it to 384.
        int32_t mcu_size;
        // Each block of the MCU is listed with the index of its component in scan order. When the
        // scan names component 3 before component 1, the single block of component 3 comes first,
        // as index 0.
        std::vector<int32_t> block_component;
        // The width is divided by the MCU width and rounded up: 100 pixels in MCUs of 16 give 7
        // columns.
        int32_t mcu_columns;
    };
    auto make = [](auto&& edit) {
        JpegStream s;
        s.soi_app0();
        edit(s);
        return s;
    };
    const HuffTable dc_class2 = {0x20, dc0.counts, dc0.symbols};
    const HuffTable dc_id4 = {0x04, dc0.counts, dc0.symbols};
    HuffTable too_many = {0x13, {}, std::vector<uint8_t>(256, 1)};
    too_many.counts[14] = 1;
    too_many.counts[15] = 255;
    Case cases[] = {
        {"one component 2x2 is four blocks", make([](JpegStream& s) {
             s.sof(0xC0, 100, 40, {{1, 0x22, 0}});
             s.dht({dc0, ac0});
             s.sos({{1, 0x00}});
         }), "JPEG 100x40 ", 256, {0, 0, 0, 0}, 7},
        {"three components, blocks in scan order", make([](JpegStream& s) {
             s.sof(0xC0, 320, 200, {{1, 0x22, 0}, {2, 0x11, 1}, {3, 0x11, 1}});
             s.dht({dc0, ac0});
             s.sos({{1, 0x00}, {2, 0x00}, {3, 0x00}});
         }), "JPEG 320x200 ", 384, {0, 0, 0, 0, 1, 2}, 20},
        {"scan order differs from frame order", make([](JpegStream& s) {
             s.sof(0xC0, 64, 64, {{1, 0x22, 0}, {2, 0x11, 1}, {3, 0x11, 1}});
             s.dht({dc0, ac0});
             s.sos({{3, 0x00}, {1, 0x00}});
         }), "JPEG 64x64 ", 320, {0, 1, 1, 1, 1}, 4},
        {"width 0 gives one column", make([](JpegStream& s) {
             s.sof(0xC0, 0, 8, {{1, 0x11, 0}});
             s.dht({dc0, ac0});
             s.sos({{1, 0x00}});
         }), "JPEG 0x8 ", 64, {0}, 1},
        {"no table segment", make([](JpegStream& s) {
             s.sof(0xC0, 8, 8, {{1, 0x11, 0}});
             s.sos({{1, 0x00}});
         }), "", 0, {}, 0},
        {"table class 2", make([&](JpegStream& s) {
             s.sof(0xC0, 8, 8, {{1, 0x11, 0}});
             s.dht({dc_class2});
             s.sos({{1, 0x00}});
         }), "", 0, {}, 0},
        {"table identifier 4", make([&](JpegStream& s) {
             s.sof(0xC0, 8, 8, {{1, 0x11, 0}});
             s.dht({dc_id4});
             s.sos({{1, 0x00}});
         }), "", 0, {}, 0},
        {"segment length one too long", make([](JpegStream& s) {
             s.sof(0xC0, 8, 8, {{1, 0x11, 0}});
             s.dht({dc0, ac0}, 1);
             s.raw({0});
             s.sos({{1, 0x00}});
         }), "", 0, {}, 0},
        {"segment length one too short", make([](JpegStream& s) {
             s.sof(0xC0, 8, 8, {{1, 0x11, 0}});
             s.dht({dc0, ac0}, -1);
             s.sos({{1, 0x00}});
         }), "", 0, {}, 0},
        {"segment not complete at the scan", make([](JpegStream& s) {
             s.sof(0xC0, 8, 8, {{1, 0x11, 0}});
             s.dht({dc0, ac0}, 600);
             s.sos({{1, 0x00}});
         }), "", 0, {}, 0},
        {"symbols beyond the value table", make([&](JpegStream& s) {
             s.sof(0xC0, 8, 8, {{1, 0x11, 0}});
             s.dht({too_many});
             s.sos({{1, 0x00}});
         }), "", 0, {}, 0},
        {"five frame components", make([](JpegStream& s) {
             s.sof(0xC0, 8, 8, {{1, 0x11, 0}, {2, 0x11, 0}, {3, 0x11, 0}, {4, 0x11, 0}, {5, 0x11, 0}});
             s.dht({dc0, ac0});
             s.sos({{1, 0x00}});
         }), "", 0, {}, 0},
        {"scan component missing from the frame", make([](JpegStream& s) {
             s.sof(0xC0, 8, 8, {{1, 0x11, 0}});
             s.dht({dc0, ac0});
             s.sos({{9, 0x00}});
         }), "", 0, {}, 0},
        {"zero sampling factor", make([](JpegStream& s) {
             s.sof(0xC0, 8, 8, {{1, 0x01, 0}});
             s.dht({dc0, ac0});
             s.sos({{1, 0x00}});
         }), "", 0, {}, 0},
        {"more than ten blocks", make([](JpegStream& s) {
             s.sof(0xC0, 8, 8, {{1, 0x22, 0}, {2, 0x22, 0}, {3, 0x22, 0}});
             s.dht({dc0, ac0});
             s.sos({{1, 0x00}, {2, 0x00}, {3, 0x00}});
         }), "", 0, {}, 0},
        {"scan table identifier 4", make([](JpegStream& s) {
             s.sof(0xC0, 8, 8, {{1, 0x11, 0}});
             s.dht({dc0, ac0});
             s.sos({{1, 0x40}});
         }), "", 0, {}, 0},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        JpegFeed f;
        f.zeros(2);
        testing::internal::CaptureStdout();
        f.bytes(c.stream.bytes);
        // Clearing here leaves sixteen calls, eight for each of the two data bytes fed next.
        f.clear();
        f.bytes({0x12, 0x34});
        EXPECT_EQ(captured(), c.note);
        const JpegTracking& j = f->tracking;
        if (*c.note == 0) {
            EXPECT_EQ(j.jpeg_mode, 0);
            // Bits 2..8 of the first data byte already get no prediction.
            for (int32_t b = 0; b < 7; ++b) EXPECT_EQ(f.inputs[size_t(b)], 0) << b;
            return;
        }
        EXPECT_EQ(j.jpeg_mode, 2);
        EXPECT_EQ(j.mcu_size, c.mcu_size);
        EXPECT_EQ(j.mcu_columns, c.mcu_columns);
        for (size_t k = 0; k < c.block_component.size(); ++k) EXPECT_EQ(j.block_component[int32_t(k)], c.block_component[k]);
        for (int32_t in : f.inputs) EXPECT_EQ(in, 1);
    }
}

TEST(JpegTracking, ScanHeaderWithWrongLengthIsNotFollowed) {
    JpegStream s;
    s.soi_app0();
    s.sof(0xC0, 8, 8, {{1, 0x11, 0}});
    s.dht({dc0, ac0});
    // The length should be 6 plus 2 per component, so 8 here. With 9 the model stays in the header
    // state, mode 1, and adds neither results nor inputs for the bytes that follow.
    s.segment(0xDA, {1, 1, 0x00, 0, 63, 0, 0});  // length 9 for one component
    JpegFeed f;
    f.bytes(s.bytes);
    f.clear();
    f.zeros(4);
    EXPECT_EQ(f->tracking.jpeg_mode, 1);
    EXPECT_EQ(f.results, std::vector<int32_t>(32, 0));
    EXPECT_EQ(f.inputs, std::vector<int32_t>(32, 0));
}

// Two and a bit MCUs of one 8x8 block each, covering every kind of summary byte.
JpegStream constructed_scan() {
    // A width of 24 makes three MCU columns. The third MCU gets a DC code and no more, which
    // leaves the decoder in the middle of a block when the end marker arrives.
    JpegStream s;
    s.header(24, 8);
    // A value whose first extra bit is 1 is taken as it stands, so 101 is +5.
    s.code(dc0, 0x03, 0b101, 3);  // DC +5
    for (int i = 0; i < 3; ++i) s.code(ac0, 0xF0);  // 48 zeros
    // The three runs of 16 cover zigzag positions 1 to 48, and 13 more zeros reach 61.
    s.code(ac0, 0xD1, 1, 1);  // 13 zeros, then +1 at zigzag 62
    s.code(ac0, 0x00);        // one position left
    // A leading 0 marks a negative value, found by subtracting 2^size - 1: 00011 is 3 - 31 = -28.
    // In the same way 01 in the next code is 1 - 3 = -2.
    s.code(dc0, 0x05, 0b00011, 5);  // DC -28
    s.code(ac0, 0x12, 0b01, 2);     // one zero, then -2
    s.code(ac0, 0x00);
    s.code(dc0, 0x00);  // DC +0 of the third MCU
    s.marker(0xD9);
    return s;
}

TEST(JpegDecoding, ConstructedScanGivesSummaryBytesAndHistories) {
    JpegStream s = constructed_scan();
    JpegFeed f;
    testing::internal::CaptureStdout();
    f.bytes(s.bytes);
    EXPECT_EQ(captured(), "JPEG 24x8 ");
    const JpegTracking& j = f->tracking;
    // A DC coefficient is stored as (value + 1023) >> 3, here 1028 >> 3 = 128. The value is the
    // running sum of differences and not the difference itself.
    std::vector<int32_t> want = {128};
    // A zero inside a run stores 16 times the number of zeros still to come, plus the size of the
    // coefficient that ends the run. The coefficient itself stores 16 * size + 12 plus its first
    // two extra bits. The code for 16 zeros has size 0, which leaves 12 at its last position.
    for (int z = 0; z < 3; ++z) {
        for (int r = 15; r >= 1; --r) want.push_back(16 * r);
        want.push_back(12);
    }
    for (int r = 13; r >= 1; --r) want.push_back(16 * r + 1);
    want.push_back(16 + 12 + 2);  // size 1, extra bit 1
    want.push_back(0);
    want.push_back(125);  // (5 - 28 + 1023) >> 3
    want.push_back(16 + 2);
    want.push_back(32 + 12 + 1);  // size 2, extra bits 01
    // The end-of-block code fills the rest of the block with zeros, so the next DC value falls on
    // index 128.
    want.resize(128, 0);
    // The third difference is 0, so the sum stays at 5 - 28 = -23 and gives (1000 >> 3) = 125
    // again.
    want.push_back(125);
    ASSERT_EQ(j.coef_pos, int32_t(want.size()));
    for (size_t i = 0; i < want.size(); ++i) EXPECT_EQ(j.coef_history[int32_t(i)], want[i]) << i;
    EXPECT_EQ(j.last_dc, -23);
    EXPECT_EQ(j.dc_pred[0], -23);
    EXPECT_EQ(j.mcu_columns, 3);
    EXPECT_EQ(j.mcu_column, 2);
    // Just the DC coefficient of the third block is decoded, so the position inside the MCU is 1.
    EXPECT_EQ(j.mcu_pos, 1);
    // Index 0 belongs to the block in progress and higher indices to earlier blocks. Each entry
    // adds up the sizes of the coefficients in its block, DC included.
    EXPECT_EQ(j.size_sum[0], 0);
    EXPECT_EQ(j.size_sum[1], 5 + 2);
    EXPECT_EQ(j.size_sum[2], 3 + 1);
    // The latest code comes first: the DC code of size 0, the end of block before it, then 0x12.
    EXPECT_EQ(j.run_size_hist[0], 0x00);
    EXPECT_EQ(j.run_size_hist[1], 0x00);
    EXPECT_EQ(j.run_size_hist[2], 0x12);
    EXPECT_EQ(j.code_hash, combine_hash(0, 2));
    EXPECT_EQ(j.jpeg_mode, 0);
}

TEST(JpegDecoding, StuffedZeroIsSkippedAndRestartResetsPrediction) {
    JpegStream s;
    s.header(24, 8);
    int32_t data_start = int32_t(s.bytes.size());
    s.code(dc0, 0x00);
    // The DC code and this code take six bits and two of the ones fill the first byte, so the
    // other eight make up the whole second byte.
    s.code(ac0, 0x0A, 0x3FF, 10);  // ten one bits make a data byte 0xFF
    s.code(ac0, 0x00);
    s.code(dc0, 0x03, 0b101, 3);  // DC +5
    s.code(ac0, 0x00);
    s.marker(0xD0);
    s.code(dc0, 0x03, 0b110, 3);  // DC +6, predicted from 0 after the restart
    s.code(ac0, 0x00);
    s.marker(0xD9);
    ASSERT_EQ(s.bytes[size_t(data_start + 1)], 0xFF);
    ASSERT_EQ(s.bytes[size_t(data_start + 2)], 0x00);
    JpegFeed f;
    f.bytes(s.bytes);
    const JpegTracking& j = f->tracking;
    EXPECT_EQ(j.coef_pos, 192);
    EXPECT_EQ(j.coef_history[0], 127);
    EXPECT_EQ(j.coef_history[1], 16 * 10 + 12 + 3);
    EXPECT_EQ(j.coef_history[2], 0);
    EXPECT_EQ(j.coef_history[64], (5 + 1023) >> 3);
    // Without the reset the sum would be 5 + 6 = 11, and the stored value (1034 >> 3) = 129
    // instead of 128.
    EXPECT_EQ(j.coef_history[128], (6 + 1023) >> 3);
    EXPECT_EQ(j.last_dc, 6);
    // Three MCUs fill the single row of a 24-pixel image, so the column has wrapped back to 0.
    EXPECT_EQ(j.mcu_column, 0);
    // Every bit of the scan, marker codes included, was predicted.
    int32_t eoi = int32_t(s.bytes.size()) - 2;
    // Bit 0 in call_index means the boundary call that opens the byte, which predicts its first
    // bit. The loop ends with the call after bit 7 of the marker code, the one that predicts the
    // last bit of the scan.
    for (size_t k = call_index(data_start, 0); k < call_index(eoi + 1, 8); ++k) {
        EXPECT_EQ(f.results[k], 1) << k;
        EXPECT_EQ(f.inputs[k], 1) << k;
    }
}

TEST(JpegDecoding, MarkerAfterScanEndsModeAfterOneMoreByte) {
    JpegStream s = constructed_scan();
    JpegFeed f;
    f.bytes(s.bytes);
    ASSERT_EQ(s.bytes.back(), 0xD9);
    int32_t d9 = int32_t(s.bytes.size()) - 1;
    f.zeros(2);
    // The slice starts with the call after the first bit of 0xD9 and covers 24 calls, up to the
    // end of the two zeros.
    std::vector<int32_t> results(f.results.begin() + long(call_index(d9, 1)), f.results.end());
    std::vector<int32_t> inputs(f.inputs.begin() + long(call_index(d9, 1)), f.inputs.end());
    std::vector<int32_t> want_results(24, 0), want_inputs(24, 0);
    // Seven calls finish the marker code and eight cover the byte after it. During that extra byte
    // the result is still 1, but no input is added any more.
    for (int k = 0; k < 15; ++k) want_results[size_t(k)] = 1;
    for (int k = 0; k < 7; ++k) want_inputs[size_t(k)] = 1;
    EXPECT_EQ(results, want_results);
    EXPECT_EQ(inputs, want_inputs);
}

TEST(JpegCoefficients, GroupPhaseRestartsWithEachCode) {
    JpegStream header;
    header.header(24, 8);
    size_t data_start = header.bytes.size();
    JpegStream s = constructed_scan();  // starts with a 2-bit code and 3 extra bits
    JpegFeed f;
    f.bytes(std::vector<uint8_t>(s.bytes.begin(), s.bytes.begin() + long(data_start)));
    ASSERT_EQ(f->tracking.data_start, int32_t(data_start));
    std::vector<int32_t> phases = {group_phase(f)};
    // Feeds the five bits 01 101 one at a time: the code for size 3 and its three extra bits.
    for (int b = 7; b >= 3; --b) {
        f.bit((s.bytes[data_start] >> b) & 1);
        phases.push_back(group_phase(f));
    }
    EXPECT_EQ(f->tracking.huff_bits, 0);  // the DC coefficient is complete
    // The phase counts on from the code into its extra bits and wraps after three. The fifth bit
    // would bring it to 2, but the coefficient is complete there, so it restarts at 0.
    EXPECT_EQ(phases, (std::vector<int32_t>{0, 1, 2, 0, 1, 0}));
}

TEST(JpegModel, ProgressiveFrameIsPredictedWithIdleDecoder) {
    JpegStream s;
    s.soi_app0();
    // Marker 0xC2 announces a progressive frame. The scan still turns prediction on, but mcu_size
    // stays 0, so no codes are followed and no note appears.
    s.sof(0xC2, 8, 8, {{1, 0x11, 0}});
    s.dht({dc0, ac0});
    s.sos({{1, 0x00}});
    int32_t data_start = int32_t(s.bytes.size());
    s.raw({0x12, 0x34, 0xFF, 0x00, 0x56});
    s.marker(0xC4);
    JpegFeed f;
    testing::internal::CaptureStdout();
    f.bytes(s.bytes);
    f.zeros(2);
    EXPECT_EQ(captured(), "");
    const JpegTracking& j = f->tracking;
    EXPECT_EQ(j.mcu_size, 0);
    EXPECT_EQ(j.huff_bits, 0);
    EXPECT_EQ(j.mcu_pos, 0);
    EXPECT_EQ(j.jpeg_mode, 0);
    // The marker code 0xC4 is the seventh scan byte, at offset 6, and its bits are predicted as
    // well. Offset 7 is the byte during which the mode runs out, so the zero check starts with the
    // one after it.
    for (size_t k = call_index(data_start, 0); k < call_index(data_start + 6, 8); ++k) EXPECT_EQ(f.results[k], 1);
    for (size_t k = call_index(data_start + 8, 0); k < f.results.size(); ++k) EXPECT_EQ(f.results[k], 0);
}

// Frame geometry of a real file, read from its markers.
struct Geometry {
    int32_t width = 0, height = 0, blocks = 0, mcus = 0;
    int32_t data_start = 0, eoi = 0;
};

Geometry geometry(const std::vector<uint8_t>& b) {
    Geometry g;
    int32_t hmax = 1, vmax = 1;
    // Starts behind the two-byte start marker and hops from segment to segment by their length
    // fields until the scan header.
    size_t i = 2;
    while (i + 4 <= b.size() && b[i] == 0xFF) {
        int32_t marker = b[i + 1];
        int32_t len = b[i + 2] << 8 | b[i + 3];
        if (marker == 0xC0) {
            g.height = b[i + 5] << 8 | b[i + 6];
            g.width = b[i + 7] << 8 | b[i + 8];
            // Each component takes three bytes from offset 10 on, its sampling byte at offset 11.
            // The products add up to the blocks in one MCU.
            for (int32_t c = 0; c < b[i + 9]; ++c) {
                int32_t hv = b[i + 11 + 3 * size_t(c)];
                hmax = std::max(hmax, hv >> 4);
                vmax = std::max(vmax, hv & 15);
                g.blocks += (hv >> 4) * (hv & 15);
            }
        }
        if (marker == 0xDA) {
            // Entropy-coded data begins right after the scan header; 2 stands for the marker,
            // which the length leaves out.
            g.data_start = int32_t(i) + 2 + len;
            break;
        }
        i += 2 + size_t(len);
    }
    // If the file does not end with the end marker, eoi stays 0 and the baseline test fails its
    // check against data_start.
    if (b[b.size() - 2] == 0xFF && b.back() == 0xD9) g.eoi = int32_t(b.size()) - 2;
    // Both divisions round up, since partly covered MCUs are coded in full: 100 pixels with hmax 2
    // give 115 / 16 = 7 columns.
    g.mcus = ((g.width + 8 * hmax - 1) / (8 * hmax)) * ((g.height + 8 * vmax - 1) / (8 * vmax));
    return g;
}

TEST(JpegModel, RealBaselinePhotosAreFollowedToTheirLastBlock) {
    for (const char* name : {"ladybird_q85.jpg", "garden_640x400_q90.jpg", "garden_exif_crop.jpg", "garden_444_restart.jpg",
                             "storm_gray.jpg"}) {
        SCOPED_TRACE(name);
        std::vector<uint8_t> file = fixture(name);
        ASSERT_GT(file.size(), 1000u);
        Geometry g = geometry(file);
        ASSERT_GT(g.mcus, 0);
        ASSERT_GT(g.eoi, g.data_start);
        JpegFeed f;
        f.zeros(5);  // the photo does not start at position 0
        testing::internal::CaptureStdout();
        f.bytes(file);
        f.zeros(2);
        EXPECT_EQ(captured(), "JPEG " + std::to_string(g.width) + "x" + std::to_string(g.height) + " ");
        const JpegTracking& j = f->tracking;
        // Every coefficient of every block has been stored. The zero positions checked next mean
        // that decoding stopped exactly at the end of an MCU and of an MCU row.
        EXPECT_EQ(j.coef_pos, g.mcus * g.blocks * 64);
        EXPECT_EQ(j.mcu_pos, 0);
        EXPECT_EQ(j.mcu_column, 0);
        EXPECT_EQ(j.mcu_size, g.blocks * 64);
        EXPECT_EQ(j.jpeg_mode, 0);
        // Mismatches are counted and reported once, as a photo has far too many bits for a message
        // each. The 5 added to both bounds makes up for the zeros fed before the file.
        int32_t bad = 0;
        for (size_t k = call_index(g.data_start + 5, 0); k < call_index(g.eoi + 5 + 1, 8); ++k)
            bad += f.results[k] != 1 || f.inputs[k] != 1;
        EXPECT_EQ(bad, 0) << "bits of the scan left unpredicted";
    }
}

TEST(JpegModel, RealProgressivePhotoIsPredictedUntilItsFirstScanEnds) {
    std::vector<uint8_t> file = fixture("yellowflower_progressive.jpg");
    Geometry g = geometry(file);
    ASSERT_GT(g.data_start, 0);
    // Stuffed zeros and the restart codes 0xD0 to 0xD7, which the mask 0xF8 folds together, belong
    // to the scan and do not end the search.
    int32_t end = g.data_start;  // position of the first marker code after the scan data
    while (!(file[size_t(end) - 1] == 0xFF && file[size_t(end)] != 0 && (file[size_t(end)] & 0xF8) != 0xD0)) ++end;
    JpegFeed f;
    testing::internal::CaptureStdout();
    f.bytes(file);
    EXPECT_EQ(captured(), "");
    for (size_t k = call_index(g.data_start, 0); k < call_index(end + 1, 8); ++k) ASSERT_EQ(f.results[k], 1) << k;
    // The byte after the marker code still gets the result 1. From the call that completes it the
    // results stay 0 to the end of the file, so later scans do not bring prediction back.
    for (size_t k = call_index(end + 1, 8); k < f.results.size(); ++k) ASSERT_EQ(f.results[k], 0) << k;
    EXPECT_EQ(f->tracking.mcu_size, 0);
}

// Damaged headers and scans: every call returns the same result for the
// whole byte (the orchestrator switches paths only at byte boundaries), adds
// at most one input, and the decoder position stays inside the MCU.
void expect_byte_stable(JpegFeed& f, const std::vector<uint8_t>& stream) {
    for (uint8_t c : stream) {
        f.clear();
        f.byte(c);
        // The eighth call is left out because it already belongs to the next byte, where the
        // result may change.
        for (int b = 1; b < 7; ++b) ASSERT_EQ(f.results[size_t(b)], f.results[0]);
        for (int32_t in : f.inputs) ASSERT_LE(in, 1);
        ASSERT_GE(f->tracking.mcu_pos, 0);
        // An MCU has at most ten blocks of 64 coefficients, hence 640.
        ASSERT_LT(f->tracking.mcu_pos, 640);
    }
}

TEST(JpegModel, DamagedPhotosKeepResultsStableWithinBytes) {
    std::vector<uint8_t> photo = fixture("ladybird_q85.jpg");
    ASSERT_GT(photo.size(), 3000u);
    photo.resize(3000);  // the scan is cut short too
    std::mt19937 rng(2024);
    for (int round = 0; round < 30; ++round) {
        std::vector<uint8_t> s = photo;
        int32_t changes = 1 + int32_t(rng() % 6);
        // The first four bytes are spared, so the start of the image is still recognised and the
        // damage reaches the parts behind it.
        for (int32_t k = 0; k < changes; ++k) s[4 + rng() % 1200] = uint8_t(rng());
        JpegFeed f;
        f.zeros(3);
        expect_byte_stable(f, s);
    }
}

// Headers of plausible shape with arbitrary fields and tables.
void random_headers(JpegStream& s, std::mt19937& rng) {
    // Naming a value more than once raises its share: 0xC0 stands twice among four frame markers
    // and is drawn half the time.
    auto pick = [&](std::initializer_list<int> v) { return *(v.begin() + rng() % v.size()); };
    if (rng() % 4 != 0) {
        std::vector<Component> comps(1 + rng() % 5);
        for (Component& c : comps)
            c = {int32_t(1 + rng() % 4), pick({0x11, 0x22, 0x21, 0x12, 0x00, 0x44, int(rng() % 256)}), 0};
        s.sof(pick({0xC0, 0xC0, 0xC1, 0xC2}), int32_t(rng() % 2000), int32_t(rng() % 2000), comps);
    }
    for (int d = int(rng() % 4); d > 0; --d) {
        std::vector<HuffTable> tables(1 + rng() % 3);
        for (HuffTable& t : tables) {
            t.class_id = pick({0x00, 0x01, 0x10, 0x11, 0x13, int(rng() % 256)});
            t.counts = {};
            // About two thirds of the lengths get no codes and most others fewer than five. Now
            // and then a count may be as high as 255.
            for (int32_t& n : t.counts) n = rng() % 3 == 0 ? int32_t(rng() % (rng() % 8 == 0 ? 256 : 5)) : 0;
            int32_t total = 0;
            for (int32_t n : t.counts) total += n;
            // The symbols match the counts, so a segment is consistent in itself unless the length
            // change of -4 to 4 below, tried once in eight, breaks it.
            t.symbols.resize(size_t(total));
            for (uint8_t& v : t.symbols) v = uint8_t(rng() % 4 == 0 ? rng() : pick({0x00, 0x01, 0x11, 0xF0, 0x05}));
        }
        s.dht(tables, rng() % 8 == 0 ? int32_t(rng() % 9) - 4 : 0);
    }
    std::vector<std::pair<int32_t, int32_t>> scan(1 + rng() % 4);
    for (auto& [id, t] : scan) {
        // Scan identifiers go up to 5 but frame identifiers just to 4, so some scans name a
        // component that the frame cannot contain.
        id = int32_t(1 + rng() % 5);
        t = pick({0x00, 0x01, 0x10, 0x11, int(rng() % 256)});
    }
    s.sos(scan);
}

// A start of image, valid or arbitrary headers, then arbitrary scan data with
// stuffing, restarts and an end of image.
JpegStream random_jpeg(std::mt19937& rng) {
    JpegStream s;
    s.soi_app0();
    // Half of the streams have well-formed headers. Purely arbitrary ones would rarely get as far
    // as decoding a scan.
    if (rng() % 2 == 0) {
        static const int32_t samplings[] = {0x11, 0x22, 0x21};
        s.sof(0xC0, int32_t(rng() % 300), int32_t(rng() % 300), {{1, samplings[rng() % 3], 0}, {2, 0x11, 0}});
        s.dht({dc0, ac0});
        s.sos({{1, 0x00}, {2, 0x00}});
    } else {
        random_headers(s, rng);
    }
    for (int i = int(rng() % 600); i > 0; --i) {
        uint8_t c = uint8_t(rng());
        s.raw({c});
        // Each 0xFF is followed by a stuffed zero or, one time in five, by a restart marker, so no
        // other marker ends the scan early.
        if (c == 0xFF) s.raw({rng() % 5 == 0 ? int(0xD0 + rng() % 8) : 0});
    }
    s.raw({0xFF, 0xD9});
    return s;
}

TEST(JpegModel, ArbitraryHeadersAndScansKeepResultsStableWithinBytes) {
    std::mt19937 rng(77);
    // The feed is shared by all rounds, so each stream starts with whatever state the previous one
    // left.
    JpegFeed f;
    f.zeros(3);
    int32_t scans = 0;
    // An ASSERT inside expect_byte_stable leaves just that function, so the loop has to look for a
    // fatal failure itself.
    for (int round = 0; round < 250 && !testing::Test::HasFatalFailure(); ++round) {
        expect_byte_stable(f, random_jpeg(rng).bytes);
        scans += f->tracking.mcu_size != 0;
    }
    EXPECT_GT(scans, 10);  // the generator does reach decoded scans
}

TEST(JpegModel, TablesCountedAtFirstCallAndSlotTableScalesWithLevel) {
    JpegFeed f;
    int64_t before = current_resources().memory.current_bytes;
    f.bit(0);
    // The 128 rows of 12 bytes are 16 code lengths for 8 tables, and the 2048 bytes are 256
    // symbols for each of them.
    EXPECT_EQ(current_resources().memory.current_bytes - before, 8 * 4 + 128 * 12 + 2048 + 10 * 4 + 4 * 4 + 131072);
    int64_t step_bytes[2];
    for (int32_t level : {0, 1}) {
        JpegStream s;
        s.header(8, 8);
        // The six bytes removed are the whole payload of the scan header, so the stream stops
        // right behind the length field and the next byte is the component count.
        s.bytes.erase(s.bytes.end() - 6, s.bytes.end());  // up to the scan header's length
        JpegFeed f(level);
        f.bytes(s.bytes);
        // Taken just before the byte that starts the scan, so the difference covers what entering
        // mode 2 allocates and not the tables of the first call.
        int64_t before = current_resources().memory.current_bytes;
        f.byte(1);  // the component count completes the scan header
        EXPECT_EQ(f->tracking.jpeg_mode, 2);
        step_bytes[level] = current_resources().memory.current_bytes - before;
    }
    // Comparing two levels cancels the allocations that do not depend on the level and leaves the
    // growth of the slot table.
    EXPECT_EQ(step_bytes[1] - step_bytes[0], 65536 * 9);
}

}  // namespace
