// SPDX-License-Identifier: LGPL-3.0-or-later
// The first coded bit creates the refiners, the orchestrator's tables and the models' tables in their fixed order.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "check_report.h"
#include "coded_stream.h"
#include "sanitized_build.h"

using namespace vorlix;

// Every counted array is allocated zero-filled with calloc: record the sizes
// while `recording` is set, in allocation order. Under the address sanitizer
// calloc is the sanitizer's own and cannot be replaced (its allocation hook
// sees every other allocation too), so there the test is skipped.
namespace {
bool recording = false;
size_t recorded[512];
int recorded_count = 0;
}  // namespace
#ifndef VORLIX_TEST_SANITIZED
extern "C" void* __libc_calloc(size_t n, size_t size);
extern "C" void* calloc(size_t n, size_t size) {
    if (recording && recorded_count < 512) recorded[recorded_count++] = n * size;
    return __libc_calloc(n, size);
}
#endif

namespace {

void append(std::vector<size_t>& v, std::initializer_list<size_t> sizes) { v.insert(v.end(), sizes); }

// A hashed context map: aligned buckets, three reference arrays and the hash
// array in between, then one 256-entry state map per context.
void context_map(std::vector<size_t>& v, size_t bytes, size_t contexts) {
    size_t refs = contexts * sizeof(uint8_t*);
    append(v, {bytes + 64, refs, refs, contexts * 4, refs});
    for (size_t i = 0; i < contexts; ++i) v.push_back(512);
}

// The documented creation order of the first update at level L.
std::vector<size_t> documented_order(int L) {
    std::vector<size_t> v;
    v.push_back(256 * 66);  // refiner 1, then refiners 2 to 7
    for (int i = 0; i < 6; ++i) v.push_back(65536 * 66);
    context_map(v, size_t(0x200000) << L, 9);  // order_map
    for (int i = 0; i < 3; ++i) v.push_back((size_t(0x10000) << L) + 64);  // run tables A, B, C
    append(v, {2 * 800 + 16, 2 * 800 * 3088 + 16, 28, 28, 2 * 8 + 16, 2 * 8 + 16, 4, 4});  // mixer, second layer
    append(v, {8 * 4, 128 * 12, 2048, 10 * 4, 4 * 4, 131072});  // JPEG tracking
    append(v, {4 * (size_t(0x10000) << L), 131072});              // repeat model
    for (int i = 0; i < 5; ++i) v.push_back(131072);              // image maps A to E
    v.push_back(262144);                                           // image map F
    context_map(v, size_t(0x40000) << L, 8);                       // pixel context map
    if (L <= 3) return v;
    // The general models, created on the first general-path call.
    for (auto [bytes, contexts] : {std::pair{size_t(1) << (20 + L), 14}, {size_t(1) << (20 + L), 16},
                                   {size_t(1) << (18 + L), 9}, {size_t(1) << (16 + L), 8}, {size_t(1) << (18 + L), 9}})
        context_map(v, bytes, size_t(contexts));          // gapped context model, G1 to G5
    context_map(v, size_t(128 * 1024) << L, 3);            // marker distance model
    append(v, {66048, 512, 512, 512});                     // bilevel row model
    context_map(v, 32 * 1024, 3);                          // record period model, R1 to R4
    context_map(v, 16 * 1024, 3);
    context_map(v, 64 * 1024, 3);
    context_map(v, size_t(64 * 1024) << L, 3);
    context_map(v, size_t(1) << (20 + L), 21);             // text word model
    context_map(v, size_t(512 * 1024) << L, 6);            // successor model
    return v;
}

class CreationOrder : public testing::TestWithParam<int> {};

TEST_P(CreationOrder, FirstUpdateCreatesRefinersThenOrchestratorThenModels) {
#ifdef VORLIX_TEST_SANITIZED
    GTEST_SKIP() << "counts allocations by replacing calloc, which the address sanitizer owns";
#endif
    const int L = GetParam();
    expect_report([L](std::string& report) {
        PredictorRun run(L);
        recorded_count = 0;
        recording = true;
        run.code_bit(1);
        recording = false;
        std::vector<size_t> got(recorded, recorded + recorded_count);
        std::vector<size_t> want = documented_order(L);
        for (size_t i = 0; i < std::max(got.size(), want.size()); ++i) {
            size_t g = i < got.size() ? got[i] : 0, w = i < want.size() ? want[i] : 0;
            if (g != w) {
                report = format("level %d: allocation %zu is %zu bytes, documented %zu (%zu made, %zu documented)\n",
                                L, i, g, w, got.size(), want.size());
                return false;
            }
        }
        report = format("level %d: %zu allocations in the documented order\n", L, got.size());
        return true;
    });
}

INSTANTIATE_TEST_SUITE_P(Levels, CreationOrder, testing::Values(1, 2, 3, 4, 5));

}  // namespace
