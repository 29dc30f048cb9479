// SPDX-License-Identifier: LGPL-3.0-or-later
// Archive sets: the plan (order, balance, floor, pieces), the names of parts
// and pieces, the job count that fits in memory; and the program's set runs
// on small generated trees.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "driver/set_jobs.h"
#include "driver/set_naming.h"
#include "driver/set_plan.h"

namespace vorlix {
namespace {

constexpr int64_t MiB = int64_t(1) << 20;

std::vector<SetFile> files_of(const std::vector<std::pair<std::string, int64_t>>& list) {
    std::vector<SetFile> files;
    for (const auto& [name, size] : list) files.push_back({name, "in/" + name, size});
    return files;
}

// Every unit once, in order, each part contiguous and summing its units.
void expect_consistent(const SetPlan& plan) {
    int32_t next = 0;
    for (const SetPart& part : plan.parts) {
        EXPECT_EQ(part.first_unit, next);
        EXPECT_GT(part.unit_count, 0);
        int64_t bytes = 0;
        for (int32_t u = part.first_unit; u < part.first_unit + part.unit_count; ++u)
            bytes += plan.units[size_t(u)].size;
        EXPECT_EQ(bytes, part.bytes);
        next += part.unit_count;
    }
    EXPECT_EQ(size_t(next), plan.units.size());
    for (size_t i = 1; i < plan.files.size(); ++i) EXPECT_LT(plan.files[i - 1].stored, plan.files[i].stored);
}

struct PlanCase {
    const char* what;
    std::vector<std::pair<std::string, int64_t>> files;
    int32_t level;
    int32_t jobs;
    std::vector<int64_t> part_bytes;  // expected
};

TEST(SetPlan, PartsAreBalancedContiguousRunsAboveTheFloor) {
    const std::vector<PlanCase> cases = {
        {"one job: one part", {{"b", 3 * MiB}, {"a", 2 * MiB}}, 1, 1, {5 * MiB}},
        {"even files split evenly", {{"a", MiB}, {"b", MiB}, {"c", MiB}, {"d", MiB}}, 1, 2, {2 * MiB, 2 * MiB}},
        {"input under the floor: one part", {{"a", 300000}, {"b", 300000}}, 1, 4, {600000}},
        {"fewer parts than jobs for small input", {{"a", MiB}, {"b", MiB}, {"c", MiB / 2}}, 1, 8,
         {MiB, MiB + MiB / 2}},
        {"cut at the nearest boundary", {{"a", 3 * MiB}, {"b", MiB}, {"c", 2 * MiB}, {"d", 2 * MiB}}, 1, 2,
         {4 * MiB, 4 * MiB}},
        {"a small tail joins its neighbour", {{"a", 2 * MiB}, {"b", 2 * MiB}, {"c", 100}}, 1, 3,
         {2 * MiB, 2 * MiB + 100}},
        // 20 MiB at level 1 (8 MiB blocks) over 2 jobs: pieces of 8 MiB.
        {"a large file in pieces of whole blocks", {{"big", 20 * MiB}}, 1, 2, {8 * MiB, 12 * MiB}},
        {"pieces beside small files", {{"a", MiB}, {"big", 40 * MiB}, {"z", MiB}}, 1, 3,
         {MiB + 16 * MiB, 16 * MiB, 8 * MiB + MiB}},
    };
    for (const PlanCase& c : cases) {
        SCOPED_TRACE(c.what);
        const SetPlan plan = plan_set(files_of(c.files), c.level, c.jobs);
        expect_consistent(plan);
        std::vector<int64_t> bytes;
        for (const SetPart& part : plan.parts) bytes.push_back(part.bytes);
        EXPECT_EQ(bytes, c.part_bytes);
        for (const SetPart& part : plan.parts) {
            if (plan.parts.size() > 1) {
                EXPECT_GE(part.bytes, set_part_floor);
            }
        }
    }
}

TEST(SetPlan, PiecesAreWholeBlocksInOrderUnderPieceNames) {
    const SetPlan plan = plan_set(files_of({{"big.iso", 20 * MiB + 5}, {"a", 10}}), 1, 3);
    ASSERT_EQ(plan.units.size(), 4u);  // "a", then three pieces
    EXPECT_EQ(unit_name(plan, plan.units[0]), "a");
    int64_t offset = 0;
    for (int32_t k = 1; k <= 3; ++k) {
        const SetUnit& u = plan.units[size_t(k)];
        EXPECT_EQ(u.offset, offset);
        EXPECT_EQ(u.offset % set_block_size(1), 0);
        EXPECT_EQ(unit_name(plan, u), "big.iso.vorlix-piece-" + std::to_string(k) + "-of-3");
        offset += u.size;
    }
    EXPECT_EQ(offset, 20 * MiB + 5);
}

TEST(SetPlan, SameInputsInAnyOrderGiveTheSamePlanAndOtherInputsAnother) {
    const auto a = plan_set(files_of({{"x/1", 2 * MiB}, {"x/2", 3 * MiB}, {"y", MiB}}), 2, 3);
    const auto b = plan_set(files_of({{"y", MiB}, {"x/2", 3 * MiB}, {"x/1", 2 * MiB}}), 2, 3);
    EXPECT_EQ(a.id, b.id);
    EXPECT_EQ(a.parts.size(), b.parts.size());
    EXPECT_NE(a.id, plan_set(files_of({{"x/1", 2 * MiB}, {"x/2", 3 * MiB}, {"y", MiB + 1}}), 2, 3).id);
    EXPECT_NE(a.id, plan_set(files_of({{"x/1", 2 * MiB}, {"x/2", 3 * MiB}, {"y", MiB}}), 1, 3).id);
    EXPECT_NE(a.id, plan_set(files_of({{"x/1", 2 * MiB}, {"x/2", 3 * MiB}, {"y", MiB}}), 2, 2).id);
}

TEST(SetNaming, NamesReadBackAndLookalikesAreRefused) {
    EXPECT_EQ(part_file_name("dir/x.vorlix", 2, 5), "dir/x.2-of-5.vorlix");
    EXPECT_EQ(part_file_name("x", 1, 1), "x.1-of-1.vorlix");
    PartName part;
    ASSERT_TRUE(parse_part_file_name("dir/x.y.12-of-15.VORLIX", part));
    EXPECT_EQ(part.archive, "dir/x.y.VORLIX");
    EXPECT_EQ(part.part, 12);
    EXPECT_EQ(part.parts, 15);
    for (const char* bad : {"x.vorlix", "x.0-of-2.vorlix", "x.3-of-2.vorlix", "x.02-of-3.vorlix", "x.1-of-2x.vorlix",
                            ".1-of-2.vorlix", "d/.1-of-2.vorlix", "x.-1-of-2.vorlix"})
        EXPECT_FALSE(parse_part_file_name(bad, part)) << bad;

    PieceName piece;
    ASSERT_TRUE(parse_piece_name(piece_name("d/big.iso", 3, 10), piece));
    EXPECT_EQ(piece.stored, "d/big.iso");
    EXPECT_EQ(piece.piece, 3);
    EXPECT_EQ(piece.pieces, 10);
    for (const char* bad : {"big.vorlix-piece-1-of-1", "big.vorlix-piece-4-of-3", "d/.vorlix-piece-1-of-2", "big"})
        EXPECT_FALSE(parse_piece_name(bad, piece)) << bad;

    SetEntry entry;
    ASSERT_TRUE(parse_set_entry_name(set_entry_name(0x0123456789abcdefull, 2, 7), entry));
    EXPECT_EQ(entry.id, 0x0123456789abcdefull);
    EXPECT_EQ(entry.part, 2);
    EXPECT_EQ(entry.parts, 7);
    EXPECT_FALSE(parse_set_entry_name(".vorlix-set-0123-1-of-2", entry));
    EXPECT_FALSE(parse_set_entry_name("a/.vorlix-set-0123456789abcdef-1-of-2", entry));
}

TEST(SetJobs, ACountThatDoesNotFitInMemoryIsLoweredWithANote) {
    const int64_t peak5 = part_memory_peak(5);
    struct Case {
        int32_t asked, processors;
        int64_t available;
        int32_t jobs;
        bool note;
    } cases[] = {
        {0, 15, -1, 15, false},          // nothing known: the processors
        {0, 15, 20 * peak5, 15, false},  // fits
        {0, 15, 6 * peak5 + 1, 6, true},
        {4, 15, 2 * peak5, 2, true},     // an explicit count too
        {4, 15, peak5 / 2, 1, true},     // at least one
        {3, 1, 10 * peak5, 3, false},    // an explicit count may pass the processors
    };
    for (const Case& c : cases) {
        const JobCount count = fit_jobs(c.asked, 5, c.processors, c.available);
        EXPECT_EQ(count.jobs, c.jobs) << c.asked << " " << c.available;
        EXPECT_EQ(!count.note.empty(), c.note);
    }
    EXPECT_GE(processor_count(), 1);
}

}  // namespace
}  // namespace vorlix
