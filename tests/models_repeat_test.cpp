// SPDX-License-Identifier: LGPL-3.0-or-later
// The repeat model: where repeats are found, how they grow, when they drop, where they are capped.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "coded_stream.h"
#include "models/repeat_model.h"

using namespace vorlix;

namespace {

constexpr int32_t level = 1;
constexpr int32_t history_bytes = 0x80000 << level;

// Runs a fresh model over a stream, bit by bit as the orchestrator calls it
// (the first call comes after the first bit), and records reported_length at
// every byte boundary.
struct RepeatRun : FreshStream {
    RepeatModel model{coded, level};
    std::vector<int32_t> reported;  // reported[k]: at the boundary after byte k

    RepeatRun() : FreshStream(history_bytes) {}

    void feed(int32_t c) {
        code_byte(c, [&] {
            model.update();
            if (coded.bit_index == 0) reported.push_back(model.reported_length);
        });
    }
    void feed(const std::string& s) {
        for (unsigned char c : s) feed(c);
    }
    // Codes c and returns expected_sign for each of its bits, as predicted
    // just before that bit was coded; the first entry is the sign left by the
    // previous byte.
    std::vector<int32_t> signs_while_coding(int32_t c) {
        std::vector<int32_t> signs{model.expected_sign};
        code_byte(c, [&] {
            model.update();
            if (coded.bit_index != 0) signs.push_back(model.expected_sign);
            else reported.push_back(model.reported_length);
        });
        return signs;
    }
};

// Sign of bit (7 - b) of c as the model states it: +1 for 1, -1 for 0.
int32_t bit_sign(int32_t c, int32_t b) { return ((c >> (7 - b)) & 1) ? 1 : -1; }

TEST(RepeatModel, FirstByteBoundaryRecordsPositionOne) {
    RepeatRun r;
    r.feed('a');
    EXPECT_EQ(r.model.rolling_hash, 'a' + 1);
    EXPECT_EQ(r.model.position_table[r.model.rolling_hash], 1);
    int32_t recorded = 0;
    for (int32_t i = 0; i <= int32_t(r.model.hash_mask); ++i) recorded += r.model.position_table[i] != 0;
    EXPECT_EQ(recorded, 1);
    EXPECT_EQ(r.reported, std::vector<int32_t>{0});
}

TEST(RepeatModel, PeriodicStreamFindsBackwardAgreementAndGrowsByOnePerByte) {
    RepeatRun r;
    std::string s;
    for (int i = 0; i < 30; ++i) s += "abc"[i % 3];
    r.feed(s);
    // The first boundary with a repeat; the hash covers only the last few
    // bytes, so it comes within a few periods.
    size_t found = 0;
    while (found < r.reported.size() && r.reported[found] == 0) ++found;
    ASSERT_LT(found, 10u);
    // Bytes before the earlier occurrence that agree with the bytes before the
    // present one; the zeros in front of the stream stop the comparison.
    int32_t pos = int32_t(found) + 1, ptr = pos - 3, agree = 0;
    while (ptr - agree - 1 >= 0 && s[ptr - agree - 1] == s[pos - agree - 1]) ++agree;
    EXPECT_EQ(r.reported[found], agree);
    for (size_t k = found; k < 30; ++k) EXPECT_EQ(r.reported[k], agree + int32_t(k - found)) << k;
    EXPECT_EQ(r.model.repeat_ptr, 30 - 3);
    // Every bit of the next period is predicted correctly.
    std::vector<int32_t> signs = r.signs_while_coding('a');
    for (int b = 0; b < 8; ++b) EXPECT_EQ(signs[b], bit_sign('a', b)) << b;
}

TEST(RepeatModel, WrongBitDropsRepeatForRestOfByte) {
    RepeatRun r;
    r.feed("abcdefghabcdefghabcde");  // the repeat now expects 'f' = 0110 0110
    ASSERT_EQ(r.reported.back(), 13);
    // 'v' = 0111 0110 leaves the prediction at its fourth bit.
    std::vector<int32_t> signs = r.signs_while_coding('v');
    std::vector<int32_t> want = {bit_sign('f', 0), bit_sign('f', 1), bit_sign('f', 2), bit_sign('f', 3), 0, 0, 0, 0};
    EXPECT_EQ(signs, want);
    // The next boundary looks afresh: the context ending in 'v' is new.
    EXPECT_EQ(r.reported.back(), 0);
    EXPECT_EQ(r.model.expected_sign, 0);
    // Six known bytes later the old context is found again.
    r.feed("abcdef");
    EXPECT_EQ(r.reported.back(), 6);
    EXPECT_NE(r.model.expected_sign, 0);
}

TEST(RepeatModel, WrongLastBitDropsAtNextBoundaryAfterReportingTheAdvance) {
    RepeatRun r;
    r.feed("abcdefghabcdefghabcde");  // expects 'f' = 0110 0110
    int32_t before = r.reported.back();
    std::vector<int32_t> signs = r.signs_while_coding('g');  // 0110 0111
    for (int b = 0; b < 8; ++b) EXPECT_EQ(signs[b], bit_sign('f', b)) << b;
    EXPECT_EQ(r.reported.back(), before + 1);
    EXPECT_EQ(r.model.repeat_length, 0);
    EXPECT_EQ(r.model.expected_sign, 0);
}

TEST(RepeatModel, RunningRepeatIsCappedAt65534AndReports65535) {
    RepeatRun r;
    for (int i = 0; i < 70000; ++i) r.feed('z');
    // Found after byte 7 with length 6, one more per byte after.
    EXPECT_EQ(r.reported[6], 6);
    EXPECT_EQ(r.reported[65534], 65534);
    EXPECT_EQ(r.reported[65535], 65535);
    EXPECT_EQ(r.reported.back(), 65535);
    EXPECT_EQ(r.model.repeat_length, 65534);
    EXPECT_EQ(r.model.expected_sign, bit_sign('z', 0));
    for (int32_t n : r.reported) ASSERT_LE(n, 65535);
}

TEST(RepeatModel, BackwardComparisonStopsAt65534) {
    RepeatRun r;
    // Zero bytes agree with the unwritten (zero) history behind the start.
    for (int i = 0; i < 10; ++i) r.feed(0);
    EXPECT_EQ(r.reported[6], 65534);
}

TEST(RepeatModel, RefusesCandidateAWholeHistoryBack) {
    RepeatRun r;
    r.feed("UNIQUE");
    for (int32_t i = 6; i < history_bytes; ++i) r.feed('.');
    // The second copy starts a whole history after the first: its last byte
    // overwrites the cell of the first one's, so the byte check alone passes.
    r.feed("UNIQUE");
    EXPECT_EQ(r.model.position_table[r.model.rolling_hash], history_bytes + 6);
    EXPECT_EQ(r.reported.back(), 0);

    // One byte less apart and the same context is taken.
    RepeatRun near;
    near.feed("UNIQUE");
    for (int32_t i = 6; i < history_bytes - 1; ++i) near.feed('.');
    near.feed("UNIQUE");
    EXPECT_GT(near.reported.back(), 0);
}

TEST(RepeatModel, PredictAddsThreeInputsAndReturnsReportedLength) {
    FreshStream stream(history_bytes);
    RepeatModel model(stream.coded, level);
    LogisticMixer m(8, 1, 1, 0);
    std::string s = "abcdefghabcdefgh";
    int32_t last = -1;
    for (unsigned char c : s)
        stream.code_byte(c, [&] {
            m.learn(stream.coded.last_bit);
            last = model.predict(m);
            EXPECT_EQ(m.input_count(), 3);
        });
    EXPECT_EQ(last, model.reported_length);
    // Found 6 bytes into the second copy with length 6, then 7 and 8.
    EXPECT_EQ(last, 8);
}

}  // namespace
