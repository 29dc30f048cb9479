// The shared coding state after each bit, the circular byte history and the
// context hash.
#include <gtest/gtest.h>

#include <cstring>

#include "coder/coding_state.h"

namespace {

class CodingStateTest : public ::testing::Test {
protected:
    void SetUp() override {
        byte_history.resize(0x80000);
        memset(byte_history.buffer.data(), 0, size_t(byte_history.size()));
        coding_state = CodingState{};
    }
};

void code_byte(int c) {
    for (int i = 7; i >= 0; --i) {
        coding_state.last_bit = (c >> i) & 1;
        advance_coding_state();
    }
}

TEST_F(CodingStateTest, PartialByteAndBitIndexFollowEachBit) {
    const int bits[] = {1, 0, 1};
    const int32_t partial[] = {3, 6, 13};
    for (int k = 0; k < 3; ++k) {
        coding_state.last_bit = bits[k];
        advance_coding_state();
        EXPECT_EQ(coding_state.partial_byte, partial[k]);
        EXPECT_EQ(coding_state.bit_index, k + 1);
        EXPECT_EQ(coding_state.byte_count, 0);
    }
}

TEST_F(CodingStateTest, WholeBytesEnterLastBytesAndHistory) {
    for (int c : {0x41, 0x42, 0x43, 0x44, 0x45}) code_byte(c);
    EXPECT_EQ(coding_state.last_bytes, 0x42434445u);
    EXPECT_EQ(coding_state.byte_count, 5);
    EXPECT_EQ(coding_state.partial_byte, 1);
    EXPECT_EQ(coding_state.bit_index, 0);
    for (int k = 1; k <= 5; ++k) EXPECT_EQ(byte_history.back(k), 0x46 - k);
    EXPECT_EQ(byte_history.back(6), 0) << "unwritten cells read as 0";
    EXPECT_EQ(byte_history.at(2), 0x43);
}

TEST_F(CodingStateTest, HistoryWrapsAroundItsSize) {
    EXPECT_EQ(byte_history.back(1), 0);
    EXPECT_EQ(byte_history.back(0x80000), 0);
    const int32_t n = 0x80000 + 3;
    for (int32_t k = 0; k < n; ++k) code_byte((k * 7 + k / 256) & 255);
    auto value = [](int32_t k) { return (k * 7 + k / 256) & 255; };
    EXPECT_EQ(byte_history.at(0), value(0x80000)) << "position 524288 overwrites position 0";
    EXPECT_EQ(byte_history.at(n - 1), value(n - 1)) << "indices are taken modulo the size";
    EXPECT_EQ(byte_history.at(3), value(3)) << "position 3 is not overwritten yet";
    for (int32_t k : {1, 2, 1000, 0x80000}) EXPECT_EQ(byte_history.back(k), value(n - k)) << k;
}

TEST(CombineHash, KnownValuesAndAbsentArguments) {
    EXPECT_EQ(combine_hash(0, 0), 0xF9CC97BEu);
    EXPECT_EQ(combine_hash(1, 2), 0x0A36D7E9u);
    EXPECT_EQ(combine_hash(0x41, 0x42, 0x43), 0x3DC355ADu);
    EXPECT_EQ(combine_hash(5, 6, 7, 8, 9), 0xB7CCE54Bu);
    EXPECT_EQ(combine_hash(0xDEADBEEFu, 0x12345678u, 7, 0xFFFFFFFFu, 0x80000000u), 0xE20C012Cu);
}

}  // namespace
