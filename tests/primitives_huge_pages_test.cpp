// SPDX-License-Identifier: LGPL-3.0-or-later
// Huge-page advice by input size: the rule, and which tables of a coding get
// it (seen in the kernel's flags of their mappings).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "primitives/hashed_context_map.h"
#include "primitives/memory_hints.h"
#include "transform/coding_session.h"

using namespace vorlix;

namespace {

TEST(HugePages, PayWhereTheInputTouchesEverySmallPage1024Times) {
    constexpr int64_t mib = 1 << 20;
    struct Case {
        int64_t bytes, input, touched;
        bool want;
    } cases[] = {
        {64 * mib, unknown_input_bytes, 4096, true},  // not known: as for a large input
        {64 * mib, 0, 9 * 4096, false},
        {64 * mib, 192 * 1024, 9 * 4096, false},      // the level-5 order map at 192 KiB
        {64 * mib, 1 * mib, 9 * 4096, false},
        {64 * mib, 2 * mib, 9 * 4096, true},
        {64 * mib, 16 * mib, 4096, true},             // exactly 1024 times over
        {64 * mib, 16 * mib - 1, 4096, false},
        {16 * mib, 16 * 1024 * mib, 1, true},         // a sequential buffer: 1024 times its size
        {16 * mib, 16 * 1024 * mib - 1, 1, false},
        {int64_t(1) << 40, int64_t(1) << 62, 21 * 4096, true},  // no overflow
    };
    for (const Case& c : cases)
        EXPECT_EQ(huge_pages_pay(c.bytes, c.input, c.touched), c.want)
            << c.bytes << " bytes, input " << c.input << ", touched " << c.touched;
}

#if defined(__linux__) && !defined(VORLIX_PORTABLE) && !defined(VORLIX_FUZZING)
// Whether the mapping that holds p carries the huge-page advice ("hg").
bool advised(const void* p) {
    std::ifstream smaps("/proc/self/smaps");
    const uintptr_t a = reinterpret_cast<uintptr_t>(p);
    std::string line;
    bool inside = false;
    while (std::getline(smaps, line)) {
        unsigned long begin = 0, end = 0;
        char dash = 0;
        if (std::sscanf(line.c_str(), "%lx%c%lx", &begin, &dash, &end) == 3 && dash == '-') {
            inside = a >= begin && a < end;
        } else if (inside && line.rfind("VmFlags:", 0) == 0) {
            return line.find(" hg") != std::string::npos;
        }
    }
    ADD_FAILURE() << "no mapping holds " << p;
    return false;
}

// The first 2 MiB boundary inside a table: the advice covers whole huge pages.
const void* inside(const void* p) {
    constexpr uintptr_t huge = uintptr_t(1) << 21;
    return reinterpret_cast<const void*>((reinterpret_cast<uintptr_t>(p) + huge - 1) & ~(huge - 1));
}

TEST(HugePages, AMapIsAdvisedOnlyForAnInputThatCoversIt) {
    RandomSequence random;
    HashedContextMap small_input(64 << 20, 9, random, 1 << 20);
    HashedContextMap large_input(64 << 20, 9, random, 2 << 20);
    HashedContextMap unknown(64 << 20, 9, random);
    EXPECT_FALSE(advised(inside(small_input.bucket_data())));
    EXPECT_TRUE(advised(inside(large_input.bucket_data())));
    EXPECT_TRUE(advised(inside(unknown.bucket_data())));
}

// The session's input size reaches the history and the models' tables.
TEST(HugePages, ASessionPassesItsInputSizeToEveryTable) {
    for (const int64_t input : {int64_t(1024), int64_t(32) << 30}) {
        SCOPED_TRACE(input);
        FILE* archive = std::tmpfile();
        ASSERT_NE(archive, nullptr);
        {
            CodingSession session(5, CoderMode::Compress, archive, input);
            session.coder.encode_byte('a');  // the first bit creates the models
            const ModelOrchestrator* models = session.coder.predictor.orchestrator();
            ASSERT_NE(models, nullptr);
            const bool want = input > 1024;
            // 16 MiB written in sequence; 64 MiB with 9 contexts; 32 MiB with 21.
            // The input size is only a figure here: nothing of it is coded.
            EXPECT_EQ(advised(inside(session.coded.history.buffer.data())), want);
            EXPECT_EQ(advised(inside(models->order_map.bucket_data())), want);
            EXPECT_EQ(advised(inside(models->general->words.map.bucket_data())), want);
        }
        std::fclose(archive);
    }
}
#endif

}  // namespace
