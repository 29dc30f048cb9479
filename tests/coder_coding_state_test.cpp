// SPDX-License-Identifier: LGPL-3.0-or-later
// The shared coding state after each bit, the circular byte history and the
// context hash.
#include <gtest/gtest.h>

#include "models/coding_state.h"

using namespace vorlix;

namespace {

// Feeds bits into a CodingState by setting last_bit and calling advance(), then checks the partial
// byte, the counters and the byte history they leave. Tests that need whole bytes go through
// code_byte, and each test starts from a fresh state. The hash tests at the end use no state.
class CodingStateTest : public ::testing::Test {
protected:
    CodingState coding_state{0x80000};

    // Sends the highest bit first, because each new bit enters the partial byte from the right.
    void code_byte(int c) {
        for (int i = 7; i >= 0; --i) {
            coding_state.last_bit = (c >> i) & 1;
            coding_state.advance();
        }
    }
};

TEST_F(CodingStateTest, PartialByteAndBitIndexFollowEachBit) {
    const int bits[] = {1, 0, 1};
    // The partial byte starts at 1 and doubles before adding the bit: 1 gives 3, 0 gives 6, 1
    // gives 13.
    const int32_t partial[] = {3, 6, 13};
    for (int k = 0; k < 3; ++k) {
        coding_state.last_bit = bits[k];
        coding_state.advance();
        EXPECT_EQ(coding_state.partial_byte, partial[k]);
        EXPECT_EQ(coding_state.bit_index, k + 1);
        EXPECT_EQ(coding_state.byte_count, 0);
    }
}

TEST_F(CodingStateTest, WholeBytesEnterLastBytesAndHistory) {
    for (int c : {0x41, 0x42, 0x43, 0x44, 0x45}) code_byte(c);
    // Four bytes fit in 32 bits, so the fifth byte pushes 0x41 out.
    EXPECT_EQ(coding_state.last_bytes, 0x42434445u);
    EXPECT_EQ(coding_state.byte_count, 5);
    EXPECT_EQ(coding_state.partial_byte, 1);
    EXPECT_EQ(coding_state.bit_index, 0);
    for (int k = 1; k <= 5; ++k) EXPECT_EQ(coding_state.back(k), 0x46 - k);
    EXPECT_EQ(coding_state.back(6), 0) << "unwritten cells read as 0";
    EXPECT_EQ(coding_state.at(2), 0x43);
}

TEST_F(CodingStateTest, HistoryWrapsAroundItsSize) {
    EXPECT_EQ(coding_state.back(1), 0);
    EXPECT_EQ(coding_state.back(0x80000), 0);
    const int32_t n = 0x80000 + 3;
    for (int32_t k = 0; k < n; ++k) code_byte((k * 7 + k / 256) & 255);
    auto value = [](int32_t k) { return (k * 7 + k / 256) & 255; };
    EXPECT_EQ(coding_state.at(0), value(0x80000)) << "position 524288 overwrites position 0";
    EXPECT_EQ(coding_state.at(n - 1), value(n - 1)) << "indices are taken modulo the size";
    EXPECT_EQ(coding_state.at(3), value(3)) << "position 3 is not overwritten yet";
    // The farthest step back, 0x80000, reaches position 3, the oldest byte still held.
    for (int32_t k : {1, 2, 1000, 0x80000}) EXPECT_EQ(coding_state.back(k), value(n - k)) << k;
}

TEST(CombineHash, KnownValuesAndAbsentArguments) {
    EXPECT_EQ(combine_hash(0, 0), 0xF9CC97BEu);
    EXPECT_EQ(combine_hash(1, 2), 0x0A36D7E9u);
    EXPECT_EQ(combine_hash(0x41, 0x42, 0x43), 0x3DC355ADu);
    EXPECT_EQ(combine_hash(5, 6, 7, 8, 9), 0xB7CCE54Bu);
    EXPECT_EQ(combine_hash(0xDEADBEEFu, 0x12345678u, 7, 0xFFFFFFFFu, 0x80000000u), 0xE20C012Cu);
}

}  // namespace
