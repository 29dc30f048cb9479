// SPDX-License-Identifier: LGPL-3.0-or-later
// Memory-accounted arrays: what they note in the memory counters, how they grow,
// and the failure of an allocation.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstring>
#include <string>

#include "base/failure.h"
#include "base/tracked_array.h"
#include "child_process.h"
#include "sanitized_build.h"

using namespace vorlix;

namespace {

// Counter changes over a scope.
struct CounterDelta {
    int64_t current0 = current_resources().memory.current_bytes;
    int64_t current() const { return current_resources().memory.current_bytes - current0; }
};

TEST(TrackedArray, EmptyArrayNotesNothingAndLaterResizeAllocatesWithoutCopy) {
    CounterDelta delta;
    {
        TrackedArray<int32_t> a(0);
        EXPECT_EQ(delta.current(), 0);
        EXPECT_EQ(a.data(), nullptr);
        EXPECT_EQ(a.size(), 0);
        a.resize(10);
        EXPECT_EQ(delta.current(), 40);
        EXPECT_EQ(a.size(), 10);
        EXPECT_EQ(a.capacity(), 10);
        for (int i = 0; i < 10; ++i) EXPECT_EQ(a[i], 0);
    }
    EXPECT_EQ(delta.current(), 0);
}

TEST(TrackedArray, ShrinkKeepsBlockAndRegrowthCopiesOnlyElementsInUse) {
    CounterDelta delta;
    TrackedArray<int32_t> a(4);
    for (int i = 0; i < 4; ++i) a[i] = i + 1;
    int32_t* block = a.data();

    a.resize(2);  // only the size changes
    EXPECT_EQ(a.size(), 2);
    EXPECT_EQ(a.capacity(), 4);
    a.resize(4);  // back up to the capacity: no new block
    EXPECT_EQ(a.data(), block);
    EXPECT_EQ(delta.current(), 16);

    a.resize(2);
    const int64_t peak_before = current_resources().memory.peak_bytes;
    a.resize(8);  // new block of 32 bytes; the old one releases its 2 elements
    EXPECT_NE(a.data(), block);
    EXPECT_EQ(a.capacity(), 8);
    EXPECT_EQ(a[0], 1);
    EXPECT_EQ(a[1], 2);
    EXPECT_EQ(a[2], 0);  // between the old size and the old capacity: not copied
    EXPECT_EQ(a[3], 0);
    EXPECT_EQ(delta.current(), 16 + 32 - 8);
    // The new block was noted before the old one was released.
    EXPECT_GE(current_resources().memory.peak_bytes, std::max(peak_before, delta.current0 + 16 + 32));
}

TEST(TrackedArray, AlignedArrayNotesAlignmentAndKeepsDataInsideBlock) {
    CounterDelta delta;
    {
        TrackedArray<uint8_t, 64> a(4096);
        EXPECT_EQ(delta.current(), 4160);
        const uintptr_t p = reinterpret_cast<uintptr_t>(a.data());
        EXPECT_EQ(p % 64, 0u);
        // The last element and the 64 bytes of slack are inside the block.
        a[4095] = 7;
        EXPECT_EQ(a[4095], 7);
        TrackedArray<uint32_t, 16> b(3);
        EXPECT_EQ(delta.current(), 4160 + 12 + 16);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(b.data()) % 16, 0u);
    }
    EXPECT_EQ(delta.current(), 0);
}

TEST(TrackedArray, PushBackDoublesCapacity) {
    TrackedArray<int64_t> a(0);
    const int32_t expected_capacity[] = {1, 2, 4, 4, 8, 8, 8, 8, 16};
    for (int i = 0; i < 9; ++i) {
        a.push_back(100 + i);
        EXPECT_EQ(a.size(), i + 1);
        EXPECT_EQ(a.capacity(), expected_capacity[i]) << "after push " << i;
    }
    for (int i = 0; i < 9; ++i) EXPECT_EQ(a[i], 100 + i);
    a.pop_back();
    EXPECT_EQ(a.size(), 8);
    TrackedArray<int64_t> empty(0);
    empty.pop_back();
    EXPECT_EQ(empty.size(), 0);
}

TEST(TrackedString, KeepsTerminatorAndGrowsByDoubling) {
    TrackedString empty;
    EXPECT_EQ(empty.size(), 1);
    EXPECT_EQ(empty.capacity(), 1);
    EXPECT_STREQ(empty.c_str(), "");

    TrackedString s;
    s.append("abcde");
    EXPECT_EQ(s.size(), 6);
    EXPECT_EQ(s.capacity(), 8);
    EXPECT_STREQ(s.c_str(), "abcde");
    EXPECT_EQ(s.length(), 5);

    TrackedString t("path");
    t.append("/");
    t.append("");
    t.append("name");
    EXPECT_STREQ(t.c_str(), "path/name");
    EXPECT_EQ(t.length(), 9);
}

// Every element ends up equal to the prefix element at its index modulo n,
// whether or not n divides the size.
TEST(TrackedArray, RepeatPrefixFillsEveryElementFromThePrefix) {
    const struct {
        int32_t size, n;
    } cases[] = {{1, 1}, {7, 1}, {33, 33}, {34, 33}, {65536 * 33 + 5, 33}, {1000, 7}};
    for (const auto& c : cases) {
        TrackedArray<uint32_t> a(c.size);
        for (int32_t i = 0; i < c.n; ++i) a[i] = uint32_t(i * 2654435761u);
        a.repeat_prefix(c.n);
        int32_t wrong = 0;
        for (int32_t i = 0; i < c.size; ++i) wrong += a[i] != uint32_t((i % c.n) * 2654435761u);
        EXPECT_EQ(wrong, 0) << c.size << " from " << c.n;
    }
}

TEST(TrackedArray, FailedAllocationThrowsOutOfMemory) {
#ifdef VORLIX_TEST_SANITIZED
    GTEST_SKIP() << "limits the address space, which the address sanitizer reserves by terabytes";
#endif
    in_child_process([](std::string& report) {
        rlimit limit{rlim_t(256) << 20, rlim_t(256) << 20};
        setrlimit(RLIMIT_AS, &limit);
        bool constructor_threw = false, resize_threw = false;
        try {
            TrackedArray<uint8_t> huge(1 << 30);
        } catch (const RunFailure& f) {
            constructor_threw = std::strcmp(f.message, "Out of memory") == 0;
        }
        TrackedArray<uint8_t> a(16);
        a[0] = 9;
        try {
            a.resize(1 << 30);
        } catch (const RunFailure& f) {
            resize_threw = std::strcmp(f.message, "Out of memory") == 0;
        }
        report = format("constructor threw %d, resize threw %d, old block kept %d\n", constructor_threw,
                        resize_threw, a[0] == 9);
        return constructor_threw && resize_threw && a[0] == 9;
    });
}

}  // namespace
