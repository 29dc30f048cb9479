// SPDX-License-Identifier: LGPL-3.0-or-later
// Archive sets: the plan (order, balance, floor, pieces), the names of parts
// and pieces, the job count that fits in memory; and the program's set runs
// on small generated trees.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <cstdint>
#include <string>
#include <vector>

#include "driver_process.h"
#include "sanitized_build.h"

#include "driver/set_jobs.h"
#include "driver/set_naming.h"
#include "driver/set_plan.h"

namespace vorlix {
namespace {

constexpr int64_t MiB = int64_t(1) << 20;

// Keeps the order of the list, so a test can hand plan_set unsorted input. Nothing is created on
// disk: the plans under test rest on names, paths and sizes alone.
std::vector<SetFile> files_of(const std::vector<std::pair<std::string, int64_t>>& list) {
    std::vector<SetFile> files;
    for (const auto& [name, size] : list) files.push_back({name, "in/" + name, size});
    return files;
}

// Every unit once, in order, each part contiguous and summing its units.
void expect_consistent(const SetPlan& plan) {
    // The first unit no part has covered yet. Requiring each part to begin exactly here rules out
    // both a gap and an overlap between neighbours.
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
    // The loop cannot see units left over after the last part; this check does.
    EXPECT_EQ(size_t(next), plan.units.size());
    // Strictly less, so the stored names are both sorted and free of duplicates.
    for (size_t i = 1; i < plan.files.size(); ++i) EXPECT_LT(plan.files[i - 1].stored, plan.files[i].stored);
}

// One input to plan_set with the byte totals of the expected parts, in part order. The length of
// part_bytes is thus the expected number of parts, which may be below jobs.
struct PlanCase {
    const char* what;
    std::vector<std::pair<std::string, int64_t>> files;
    int32_t level;
    int32_t jobs;
    std::vector<int64_t> part_bytes;  // expected
};

// In the last case level 1 cuts the 40 MiB file into five pieces of 8 MiB. Three parts then take
// "a" with two pieces (17 MiB), two pieces (16 MiB), and the last piece with "z" (9 MiB). In the
// nearest-boundary case half of 8 MiB is 4 MiB, which falls right after "b".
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
            // The floor binds only where the input was divided. A lone part holds whatever there
            // is, such as the 600000 bytes of the third case.
            if (plan.parts.size() > 1) {
                EXPECT_GE(part.bytes, set_part_floor);
            }
        }
    }
}

// The large file is listed first, but the plan sorts by stored name, so "a" becomes unit 0. At
// level 1 the 20 MiB + 5 bytes become pieces of 8 MiB, 8 MiB and 4 MiB + 5.
TEST(SetPlan, PiecesAreWholeBlocksInOrderUnderPieceNames) {
    const SetPlan plan = plan_set(files_of({{"big.iso", 20 * MiB + 5}, {"a", 10}}), 1, 3);
    ASSERT_EQ(plan.units.size(), 4u);  // "a", then three pieces
    EXPECT_EQ(unit_name(plan, plan.units[0]), "a");
    // Where the next piece must begin. Adding up the sizes shows that the pieces join without a
    // gap, and the final value that they cover the file to its last byte.
    int64_t offset = 0;
    for (int32_t k = 1; k <= 3; ++k) {
        const SetUnit& u = plan.units[size_t(k)];
        EXPECT_EQ(u.offset, offset);
        // Each piece has to start on a block boundary of the level, here 0, 8 and 16 MiB; only the
        // last piece may end off one.
        EXPECT_EQ(u.offset % set_block_size(1), 0);
        EXPECT_EQ(unit_name(plan, u), "big.iso.vorlix-piece-" + std::to_string(k) + "-of-3");
        offset += u.size;
    }
    EXPECT_EQ(offset, 20 * MiB + 5);

    // One file of 1000 MiB (125 blocks) over 15 jobs at level 1: no part
    // more than a block over an even share (here 14 parts of at most 9
    // blocks, as fast as 15 would be).
    const SetPlan big = plan_set(files_of({{"big.tar", 1000 * MiB}}), 1, 15);
    expect_consistent(big);
    EXPECT_LE(big.parts.size(), 15u);
    // An even share is about 66.7 MiB, so the bound is about 74.7 MiB: nine blocks (72 MiB) pass
    // and ten (80 MiB) do not. Fourteen parts of nine blocks have room for 126 blocks, enough for
    // the 125.
    for (const SetPart& part : big.parts) EXPECT_LE(part.bytes, 1000 * MiB / 15 + set_block_size(1));
}

// The id ties the parts of one set together, so it must not depend on the order in which the
// inputs were given, yet has to change with anything that changes the set.
TEST(SetPlan, SameInputsInAnyOrderGiveTheSamePlanAndOtherInputsAnother) {
    const auto a = plan_set(files_of({{"x/1", 2 * MiB}, {"x/2", 3 * MiB}, {"y", MiB}}), 2, 3);
    const auto b = plan_set(files_of({{"y", MiB}, {"x/2", 3 * MiB}, {"x/1", 2 * MiB}}), 2, 3);
    EXPECT_EQ(a.id, b.id);
    EXPECT_EQ(a.parts.size(), b.parts.size());
    // Each of these three plans differs from the first in one thing: a single byte in the size of
    // "y", then the level, then the job count.
    EXPECT_NE(a.id, plan_set(files_of({{"x/1", 2 * MiB}, {"x/2", 3 * MiB}, {"y", MiB + 1}}), 2, 3).id);
    EXPECT_NE(a.id, plan_set(files_of({{"x/1", 2 * MiB}, {"x/2", 3 * MiB}, {"y", MiB}}), 1, 3).id);
    EXPECT_NE(a.id, plan_set(files_of({{"x/1", 2 * MiB}, {"x/2", 3 * MiB}, {"y", MiB}}), 2, 2).id);
}

TEST(SetNaming, NamesReadBackAndLookalikesAreRefused) {
    // The number goes in front of the extension, and a name without the extension gets it added.
    EXPECT_EQ(part_file_name("dir/x.vorlix", 2, 5), "dir/x.2-of-5.vorlix");
    EXPECT_EQ(part_file_name("x", 1, 1), "x.1-of-1.vorlix");
    PartName part;
    // The extension is matched without regard to case but kept as written in the archive's name.
    // The dot inside "x.y" belongs to the stem, because the number is taken from the end.
    ASSERT_TRUE(parse_part_file_name("dir/x.y.12-of-15.VORLIX", part));
    EXPECT_EQ(part.archive, "dir/x.y.VORLIX");
    EXPECT_EQ(part.part, 12);
    EXPECT_EQ(part.parts, 15);
    // Refused are a part number of 0, one above the count, a leading zero, a sign, text after the
    // count, and an empty stem with or without a directory.
    for (const char* bad : {"x.vorlix", "x.0-of-2.vorlix", "x.3-of-2.vorlix", "x.02-of-3.vorlix", "x.1-of-2x.vorlix",
                            ".1-of-2.vorlix", "d/.1-of-2.vorlix", "x.-1-of-2.vorlix"})
        EXPECT_FALSE(parse_part_file_name(bad, part)) << bad;

    PieceName piece;
    ASSERT_TRUE(parse_piece_name(piece_name("d/big.iso", 3, 10), piece));
    EXPECT_EQ(piece.stored, "d/big.iso");
    EXPECT_EQ(piece.piece, 3);
    EXPECT_EQ(piece.pieces, 10);
    // A piece 1 of 1 is refused although a part 1 of 1 can be named: a file that is not cut keeps
    // its plain name. A number above the count and an empty file name are refused as well.
    for (const char* bad : {"big.vorlix-piece-1-of-1", "big.vorlix-piece-4-of-3", "d/.vorlix-piece-1-of-2", "big"})
        EXPECT_FALSE(parse_piece_name(bad, piece)) << bad;

    SetEntry entry;
    ASSERT_TRUE(parse_set_entry_name(set_entry_name(0x0123456789abcdefull, 2, 7), entry));
    EXPECT_EQ(entry.id, 0x0123456789abcdefull);
    EXPECT_EQ(entry.part, 2);
    EXPECT_EQ(entry.parts, 7);
    // The id must have its full sixteen hexadecimal digits, and the entry must stand at the top of
    // the archive, not below a directory.
    EXPECT_FALSE(parse_set_entry_name(".vorlix-set-0123-1-of-2", entry));
    EXPECT_FALSE(parse_set_entry_name("a/.vorlix-set-0123456789abcdef-1-of-2", entry));
}

TEST(SetJobs, ACountThatDoesNotFitInMemoryIsLoweredWithANote) {
    // The cases are multiples of this figure, so they hold whatever the level's real peak is. An
    // asked count of 0 means one job per processor, and -1 for the available memory means it is
    // not known.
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
        // The count that fits is the available memory divided by the peak, rounded down: 6 * peak5
        // + 1 gives 6 of the 15 wanted. Half a peak would give 0, which is raised to 1 because
        // some part has to run.
        const JobCount count = fit_jobs(c.asked, 5, c.processors, c.available);
        EXPECT_EQ(count.jobs, c.jobs) << c.asked << " " << c.available;
        // The note must appear exactly when the count was lowered, so a run that gets the jobs it
        // wanted prints nothing extra.
        EXPECT_EQ(!count.note.empty(), c.note);
    }
    EXPECT_GE(processor_count(), 1);
}

// Measured with the program's closing line: at level 0 a file of 1 MB peaks
// at 2542478 bytes, one of 4 MB at 8589353 and one of 12 MB (past the 4 MiB
// block) at 8980997, each 526592 bytes of tables besides the block's two
// buffers; at levels 1 and 2 a block's segment stream waits in a temporary
// file (8388613 bytes for a level-1 block of text) and the peak stays the
// level's whatever the size.
TEST(SetJobs, ThePartsInFlightCountTheBlocksTheirLargestInputsMakeTheCoderHold) {
    // temporary_in_memory says whether temporary files take up memory themselves. That decides the
    // result at levels 1 and up, where the block's stream waits in such a file; the level-0 rows
    // here have it false and still hold their buffers.
    struct HeldCase {
        int32_t level;
        int64_t size;
        bool temporary_in_memory;
        int64_t held;
    } held_cases[] = {
        {0, 1000000, false, 2542478 - 526592},
        {0, 4000000, false, 8589353 - 526592},
        {0, 12000000, false, 8980997 - 526592},  // one block at a time
        {1, 12000000, false, 0},
        {1, 12000000, true, 8 * MiB + 8 * MiB / 64 + 256},  // at least the 8388613 measured
        {5, 1000, true, 1000 + 1000 / 64 + 256},
        {2, 0, true, 0},
    };
    // For example, 1000 bytes at level 5 give 1000 + 15 + 256 = 1271, and a full 8 MiB block at
    // level 1 gives 8519936, which is above the 8388613 bytes measured.
    for (const HeldCase& c : held_cases)
        EXPECT_EQ(block_memory(c.level, c.size, c.temporary_in_memory), c.held) << c.level << " " << c.size;

    // A file counts once per block, as its pieces may fall in as many parts;
    // only the largest `count` matter.
    const int64_t b1 = block_memory(1, 8 * MiB, true);
    // At level 1 the 20 MiB file spans three blocks of 8 MiB, and all three are charged as full
    // ones although the last holds only 4 MiB. The smaller files follow, largest first.
    EXPECT_EQ(largest_block_memory({3 * MiB, 20 * MiB, 1000}, 1, true, 8),
              (std::vector<int64_t>{b1, b1, b1, block_memory(1, 3 * MiB, true), block_memory(1, 1000, true)}));
    // With room for two parts only the two largest figures are returned, since no more than two
    // blocks can be held at once.
    EXPECT_EQ(largest_block_memory({3 * MiB, 20 * MiB, 1000}, 1, true, 2), (std::vector<int64_t>{b1, b1}));
    // Blocks that cost nothing are left out altogether: the result is an empty list, not a list of
    // zeros.
    EXPECT_TRUE(largest_block_memory({3 * MiB, 20 * MiB}, 1, false, 8).empty());

    // The cases below are built from the program's own figures, which places the available memory
    // exactly on the border between one count and the next.
    const int64_t peak1 = part_memory_peak(1), peak0 = part_memory_peak(0);
    const int64_t block0 = block_memory(0, 4 * MiB, false);
    EXPECT_GT(peak0, 0);  // level 0 is lowered too
    // held lists the largest blocks, one for each part that has such a block. note is the expected
    // beginning of the message, or null where its wording is not checked.
    struct FitCase {
        int32_t level, asked;
        std::vector<int64_t> held;
        int64_t available;
        int32_t jobs;
        const char* note;
    } fit_cases[] = {
        // Four parts of 20 MB at level 1 in memory-backed temporary files:
        // the models of four fit, not their blocks.
        {1, 4, {b1, b1, b1}, 4 * peak1 + 1, 3, "4 parts at once lowered to 3: each part at level 1 needs up to 53 MB, "},
        {1, 4, {b1, b1, b1}, 4 * peak1 + 3 * b1, 4, nullptr},
        {1, 4, {b1, b1, b1}, 4 * peak1 + 2 * b1, 3, nullptr},
        // Only one large file: the other parts need the level's figure.
        {1, 4, {b1}, 4 * peak1 + b1, 4, nullptr},
        {1, 4, {b1}, 3 * peak1 + b1, 3, "4 parts at once lowered to 3: each part at level 1 needs up to 53 MB, "},
        {1, 4, {}, 3 * peak1, 3, "4 parts at once lowered to 3: each part at level 1 needs 44 MB, 132 MB available"},
        {0, 0, {block0, block0}, 2 * (peak0 + block0), 2, "15 parts at once lowered to 2: each part at level 0 needs up to 10 MB"},
        {0, 0, {}, 20 * peak0, 15, nullptr},
    };
    for (const FitCase& c : fit_cases) {
        // N jobs need N peaks plus the N largest held blocks. With three blocks b1, four jobs need
        // 4 * peak1 + 3 * b1; with one b1 less available the count drops to 3. With a single large
        // file, 4 * peak1 + b1 is enough for four.
        const JobCount count = fit_jobs(c.asked, c.level, 15, c.available, c.held);
        EXPECT_EQ(count.jobs, c.jobs) << c.level << " " << c.asked << " " << c.available;
        // rfind with position 0 is a test for a prefix, so the rest of the message stays free.
        // Without an expected text the note must still be there if the count was lowered, and be
        // absent if it was not.
        if (c.note)
            EXPECT_EQ(count.note.rfind(c.note, 0), 0u) << count.note;
        else if (c.jobs == (c.asked > 0 ? c.asked : 15))
            EXPECT_TRUE(count.note.empty()) << count.note;
        else
            EXPECT_FALSE(count.note.empty());
    }
}


// ---- The program's set runs ------------------------------------------------

using driver_test::fs::path;
using driver_test::read_file;
using driver_test::run;
using driver_test::RunResult;
using driver_test::ScratchDir;
using driver_test::write_file;

// Text of words drawn at random from a small vocabulary: it compresses as
// text does, and each seed gives other bytes.
std::string words(size_t n, uint32_t seed) {
    // The number of words must agree with the 18 in the remainder below: a larger divisor would
    // read past the table, a smaller one would leave words unused.
    static const char* const vocabulary[] = {"the ", "archive ", "set ", "of ", "parts ", "coded ", "side ",
                                             "by ", "one ", "thread ", "each ", "block\n", "entry ", "name ",
                                             "piece ", "order ", "memory ", "bytes "};
    std::string s;
    // Unsigned arithmetic wraps by definition, so a seed gives the same bytes on every run and
    // machine.
    uint32_t x = seed * 2654435761u + 1;
    while (s.size() < n) {
        x = x * 1103515245u + 12345u;
        // The choice uses the higher bits because the lowest bits of a generator of this kind
        // repeat after a short period.
        s += vocabulary[(x >> 16) % 18];
        if ((x >> 8) % 7 == 0) s += std::to_string(x % 1000);
    }
    // The loop stops at or past n, usually in the middle of a word, so the text is cut to the
    // exact size. The sizes matter: parts and pieces are worked out from them.
    s.resize(n);
    return s;
}

struct Tree {
    std::vector<std::pair<std::string, size_t>> files;  // flat names and sizes
};

// Writes the files into dir/in; returns their names in byte-wise order.
std::vector<std::string> make_tree(const ScratchDir& dir, const Tree& tree) {
    std::vector<std::string> names;
    // Seeds follow the order of the list, not the sorted order, and differ from file to file.
    // Files of equal size therefore have different bytes, and a mix-up between them shows in the
    // comparisons.
    uint32_t seed = 1;
    for (const auto& [name, size] : tree.files) {
        write_file(dir / "in" / name, words(size, seed++));
        names.push_back(name);
    }
    // Strings compare byte by byte, which is the order the set stores its entries in, so callers
    // can use the result as the expected order.
    std::sort(names.begin(), names.end());
    return names;
}

// The stored names of an archive's header, in order.
std::vector<std::string> header_names(const std::string& archive) {
    std::vector<std::string> names;
    // Skips the line with the level. Each line after it is the size, a tab, the name and CR LF,
    // until the byte 0x1a ends the header.
    size_t at = archive.find("\r\n") + 2;
    while (at < archive.size() && archive[at] != '\x1a') {
        const size_t end = archive.find("\r\n", at);
        // This finds the first tab, the one after the size, so the name runs from there to the
        // line end even if it holds a tab itself.
        const size_t tab = archive.find('\t', at);
        names.push_back(archive.substr(tab + 1, end - tab - 1));
        at = end + 2;
    }
    return names;
}

std::vector<path> parts_of(const ScratchDir& dir, const std::string& stem) {
    std::vector<path> parts;
    for (const auto& e : driver_test::fs::directory_iterator(dir.path)) {
        const std::string name = e.path().filename().string();
        // The dot after the stem keeps "outer.1-of-5.vorlix" from counting as a part of "out", and
        // "-of-" leaves out a single archive such as "out.vorlix".
        if (name.rfind(stem + ".", 0) == 0 && name.find("-of-") != std::string::npos) parts.push_back(e.path());
    }
    // Paths sort as text, which agrees with the part numbers only up to nine parts: "10-of-12"
    // would come before "2-of-12". The sets listed here stay below that.
    std::sort(parts.begin(), parts.end());
    return parts;
}

// For a run started in dir/in: the names are stored without a directory, and "../out" puts the
// parts beside "in" in the scratch directory, where parts_of looks.
std::vector<std::string> compress_args(int level, const std::string& jobs, const std::vector<std::string>& names) {
    std::vector<std::string> args = {"-" + std::to_string(level), "-j", jobs, "../out"};
    args.insert(args.end(), names.begin(), names.end());
    return args;
}

// One tree with the options to compress it. parts is counted from the files on disk and can be
// below jobs when the plan makes fewer.
struct SetCase {
    const char* what;
    int level;
    int jobs;
    Tree tree;
    size_t parts;      // expected
    bool every_read;   // also compare again, test and write to standard output
};

// In the level-0 case the 11 MB file needs three pieces of at most 4194304 bytes. With "a" and "z"
// that makes five entries for four parts, so pieces and whole files have to share parts.
TEST(SetRuns, EveryPartIsTheSingleArchiveOfItsEntriesAndTheSetReadsBackWhole) {
    const size_t MB = 1000000;
    const std::vector<SetCase> cases = {
        {"level 1, two parts", 1, 2, {{{"b.txt", 1100000}, {"a.txt", 1100007}, {"c", 200000}, {"d", 0}}}, 2, true},
        {"level 2, three parts", 2, 3, {{{"x1", 1100000}, {"x2", 1100000}, {"x3", 1100000}, {"y", 100}}}, 3, false},
        {"level 0, a file cut into 4 MiB pieces", 0, 4, {{{"big.iso", 11 * MB}, {"a", 1500000}, {"z", 2 * MB}}}, 4,
         true},
        {"level 1, a file cut into 8 MiB pieces", 1, 2, {{{"big.iso", 8400000}, {"m", 1100000}}}, 2, false},
    };
    for (const SetCase& c : cases) {
#ifdef VORLIX_TEST_SANITIZED
        // Under the sanitizers the models code some 50 KB/s: the level-2 set
        // and the 8 MiB pieces at level 1 would take most of the pass, so
        // there the level-1 set and the level-0 pieces stand for them (the
        // normal pass runs every case).
        if (c.level == 2 || (c.level == 1 && !c.every_read)) continue;
#endif
        SCOPED_TRACE(c.what);
        const auto started = std::chrono::steady_clock::now();
        ScratchDir dir;
        const std::vector<std::string> names = make_tree(dir, c.tree);
        const RunResult made = run(dir / "in", compress_args(c.level, std::to_string(c.jobs), names));
        ASSERT_EQ(made.status, 0) << made.out;
        const std::vector<path> parts = parts_of(dir, "out");
        ASSERT_EQ(parts.size(), c.parts) << made.out;

        // Each part, extracted alone, then archived by a single run from its
        // entries in its order, gives the part byte for byte.
        std::vector<std::string> stored;
        for (size_t k = 0; k < parts.size(); ++k) {
            const std::string part = read_file(parts[k]);
            const std::vector<std::string> entries = header_names(part);
            ASSERT_FALSE(entries.empty());
            EXPECT_EQ(entries[0].rfind(".vorlix-set-", 0), 0u) << entries[0];
            // The first entry describes the set and is not one of the inputs. It is left out here,
            // but it stays in entries because the single run below must archive it too to arrive
            // at the same bytes.
            stored.insert(stored.end(), entries.begin() + 1, entries.end());
            const path alone = dir / ("alone" + std::to_string(k));
            // Without -j only the named part is extracted, with its describing entry and its
            // pieces as they are stored. With -j, as further down, the same name stands for the
            // whole set.
            const RunResult x = run(dir.path, {"-d", parts[k].filename().string(), alone.filename().string()});
            ASSERT_EQ(x.status, 0) << x.out;
            EXPECT_NE(x.out.find("Part " + std::to_string(k + 1) + " of a set of"), std::string::npos) << x.out;
            std::vector<std::string> args = {"-" + std::to_string(c.level), "../single"};
            args.insert(args.end(), entries.begin(), entries.end());
            const RunResult single = run(alone, args);
            ASSERT_EQ(single.status, 0) << single.out;
            // Compared inside EXPECT_TRUE so that a mismatch does not print megabytes of archive.
            // Each round replaces single.vorlix with the archive of its own part.
            EXPECT_TRUE(read_file(dir / "single.vorlix") == part) << "part " << k + 1;
        }
        // The entries of the set: the names in byte-wise order, a cut file
        // as its pieces in their order.
        std::vector<std::string> expected;
        for (const std::string& n : names) {
            const size_t size = read_file(dir / "in" / n).size();
            // 4 MiB shifted left by the level is the block size: 4 MiB at level 0, 8 MiB at level
            // 1. A file is cut when it is larger than one block and the set has more than one
            // part.
            const bool cut = size > (size_t(4) << 20 << c.level) && c.parts > 1;
            if (!cut) {
                expected.push_back(n);
                continue;
            }
            // Division rounded up: at level 0, 11000000 bytes give (11000000 + 4194303) / 4194304
            // = 3 pieces. At level 1, 8400000 bytes are just over one block and give 2.
            const size_t pieces = (size + (size_t(4) << 20 << c.level) - 1) / (size_t(4) << 20 << c.level);
            for (size_t p = 1; p <= pieces; ++p)
                expected.push_back(n + ".vorlix-piece-" + std::to_string(p) + "-of-" + std::to_string(pieces));
        }
        // stored was filled part by part, so equality shows that no entry is lost, repeated or out
        // of order across the set.
        EXPECT_EQ(stored, expected);

        // The last part is named here instead of the first, as any part has to lead to the whole
        // set.
        const std::string any = parts.back().filename().string();
        const RunResult x = run(dir.path, {"-j", std::to_string(c.jobs), "-d", any, "x"});
        ASSERT_EQ(x.status, 0) << x.out;
        // Only the input names may be there: the describing entries must be gone and the pieces
        // joined into their file.
        EXPECT_EQ(driver_test::names_in(dir / "x"), names);
        for (const std::string& n : names) EXPECT_TRUE(read_file(dir / "x" / n) == read_file(dir / "in" / n)) << n;
        if (!c.every_read) continue;
        // The files are already in x and -d is not given, so this run compares them with the set
        // instead of writing them again.
        const RunResult again = run(dir.path, {"-j", "0", any, "x"});
        EXPECT_EQ(again.status, 0) << again.out;
        // Only the describing entries and the pieces are written (and
        // removed again, the pieces once compared with the whole file).
        std::istringstream lines(again.out);
        int32_t identical = 0;
        for (std::string line; std::getline(lines, line);) {
            const bool written = line.find("-> done") != std::string::npos;
            if (written) {
                EXPECT_TRUE(line.find(".vorlix-set-") != std::string::npos ||
                            line.find(".vorlix-piece-") != std::string::npos)
                    << line;
            }
            identical += line.find("-> identical") != std::string::npos;
        }
        // A cut file counts once, under its own name, however many pieces it was compared from.
        EXPECT_EQ(identical, int32_t(names.size())) << again.out;
        EXPECT_EQ(driver_test::names_in(dir / "x"), names);
        const RunResult test = run(dir.path, {"-j", "2", "--test", any});
        EXPECT_EQ(test.status, 0) << test.out;
        const RunResult list = run(dir.path, {"-j", "2", "--list", any});
        EXPECT_EQ(list.status, 0) << list.out;
        const RunResult out = run(dir.path, {"-j", "3", "--stdout", any});
        EXPECT_EQ(out.status, 0) << out.err;
        std::string all;
        // Standard output carries the files one after another in byte-wise name order, with
        // nothing between them, and a cut file in one stretch.
        for (const std::string& n : names) all += read_file(dir / "in" / n);
        EXPECT_TRUE(out.out == all);
        printf("%s: %.1f s\n", c.what, std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
    }
}

// A level-0 set of three parts of the tree in dir/in, as ../out.K-of-3.vorlix;
// level 0 keeps the runs quick where the coding is not what is tested.
std::vector<std::string> make_three_parts(const ScratchDir& dir, const std::string& stem, uint32_t seed) {
    // The seed is part of the size of "p", so another seed gives another set id, and its parts are
    // foreign to the first set although their names follow the same pattern.
    const Tree tree = {{{"p", 1500000 + seed}, {"q", 1500000}, {"r", 1500000}}};
    std::vector<std::string> names = make_tree(dir, tree);
    // make_tree gave "p" the bytes of its own seed 1; this rewrites it with the caller's seed at
    // the same length.
    write_file(dir / "in" / "p", words(1500000 + seed, seed));
    std::vector<std::string> args = {"-0", "-j", "3", "../" + stem};
    args.insert(args.end(), names.begin(), names.end());
    const RunResult r = run(dir / "in", args);
    // EXPECT and not ASSERT, because a fatal assertion needs a function that returns void.
    EXPECT_EQ(r.status, 0) << r.out;
    return names;
}

// Each case spoils a sound set of three parts in one way. Listing, testing, extracting and writing
// to standard output must then all refuse it with the same explanation, before any file comes out.
TEST(SetRuns, AMissingRepeatedOrForeignPartIsNamedAndNothingIsRead) {
    struct Case {
        const char* what;
        std::function<void(const ScratchDir&)> spoil;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"missing", [](const ScratchDir& d) { driver_test::fs::remove(d / "out.2-of-3.vorlix"); },
         "Part 2 of 3 of out.vorlix is missing"},
        {"repeated",
         [](const ScratchDir& d) { write_file(d / "out.2-of-3.vorlix", read_file(d / "out.1-of-3.vorlix")); },
         "out.2-of-3.vorlix: holds part 1, not 2 (repeated part)"},
        {"foreign",
         [](const ScratchDir& d) {
             // Makes a second set with the same number of parts, so that its part 3 fits by number
             // and only the set id gives it away. It also rewrites "p" in dir/in, which no longer
             // matters as the first set is complete.
             make_three_parts(d, "other", 7);
             write_file(d / "out.3-of-3.vorlix", read_file(d / "other.3-of-3.vorlix"));
         },
         "out.3-of-3.vorlix: part 3 of another set (foreign part)"},
        {"not an archive", [](const ScratchDir& d) { write_file(d / "out.1-of-3.vorlix", "hello\n"); },
         "out.1-of-3.vorlix: not an archive"},
        {"an ordinary archive", [](const ScratchDir& d) { run(d / "in", {"-0", "../out.1-of-3", "p"}); },
         "out.1-of-3.vorlix: not a part of a set"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        make_three_parts(dir, "out", 1);
        c.spoil(dir);
        // The four runs name different parts. The spoiled one is thus sometimes the part named on
        // the command line and sometimes one the program has to find by itself.
        for (const std::vector<std::string>& args :
             std::vector<std::vector<std::string>>{{"-j", "2", "out.2-of-3.vorlix", "x"},
                                                   {"-j", "2", "--test", "out.1-of-3.vorlix"},
                                                   {"-j", "2", "--list", "out.3-of-3.vorlix"},
                                                   {"-j", "2", "--stdout", "out.1-of-3.vorlix"}}) {
            const RunResult r = run(dir.path, args);
            EXPECT_EQ(r.status, 1) << args[2];
            // With --stdout the normal output belongs to the files' bytes, so messages are looked
            // for on the error stream.
            const std::string console = args[2] == "--stdout" ? r.err : r.out;
            EXPECT_NE(console.find(c.message), std::string::npos) << console;
            EXPECT_NE(console.find("not read: every part must be there once"), std::string::npos) << console;
            EXPECT_EQ(console.find("OK"), std::string::npos) << console;
            // For the --stdout run this demands that not a byte was written; for the others it
            // holds whatever they printed.
            EXPECT_TRUE(r.out.empty() || args[2] != "--stdout");
        }
        // The refusal has to come before the output directory is made, not only before the first
        // file.
        EXPECT_FALSE(driver_test::fs::exists(dir / "x"));
    }
}

TEST(SetRuns, ADamagedPartRemovesItsFilesAndTheFileCutAcrossIt) {
    ScratchDir dir;
    // Level 0: 4 MiB pieces.
    const std::vector<std::string> names =
        make_tree(dir, {{{"a", 1200000}, {"big", 9000000}, {"z", 1200000}}});
    // "big" is cut into pieces of 4194304, 4194304 and 611392 bytes, which lie in parts 1 and 2.
    // Damage to part 2 therefore reaches a file whose first piece is in a whole part.
    const RunResult made = run(dir / "in", compress_args(0, "3", names));
    ASSERT_EQ(made.status, 0) << made.out;
    ASSERT_EQ(parts_of(dir, "out").size(), 3u);
    // Part 1: "a" and piece 1; part 2: pieces 2 and 3; part 3: "z".
    EXPECT_EQ(header_names(read_file(dir / "out.2-of-3.vorlix")).at(1), "big.vorlix-piece-2-of-3");
    std::string part = read_file(dir / "out.2-of-3.vorlix");
    // The lost 1000 bytes belong to piece 3, the last entry of part 2, so the header and piece 2
    // are still complete.
    part.resize(part.size() - 1000);
    write_file(dir / "out.2-of-3.vorlix", part);

    // The part named here is whole; the exit status must still tell of the failure in its
    // neighbour.
    const RunResult x = run(dir.path, {"-j", "3", "out.1-of-3.vorlix", "x"});
    EXPECT_EQ(x.status, 1) << x.out;
    EXPECT_NE(x.out.find("Part 2 of 3: out.2-of-3.vorlix failed"), std::string::npos) << x.out;
    EXPECT_NE(x.out.find("big: not extracted"), std::string::npos) << x.out;
    EXPECT_NE(x.out.find("NOT all done"), std::string::npos) << x.out;
    // "a" and "z" come from whole parts; nothing of "big" stays.
    EXPECT_EQ(driver_test::names_in(dir / "x"), (std::vector<std::string>{"a", "z"}));
    const RunResult test = run(dir.path, {"-j", "3", "--test", "out.2-of-3.vorlix"});
    EXPECT_EQ(test.status, 1) << test.out;
}

// Where the program was stopped or could not write, no part is left, under
// its final name or as a pending file.
TEST(SetRuns, AnInterruptOrAFullDiskLeavesNoPartOfTheSet) {
    ScratchDir dir;
    const std::vector<std::string> names = make_tree(dir, {{{"a", 1500000}, {"b", 1500000}, {"c", 1500000}}});
    // Everything in the scratch directory that begins with "out.", finished parts and pending
    // files alike. An empty result therefore means that neither kind was left behind.
    auto left = [&] {
        std::vector<std::string> found;
        for (const auto& e : driver_test::fs::directory_iterator(dir.path))
            if (e.path().filename().string().rfind("out.", 0) == 0) found.push_back(e.path().filename().string());
        return found;
    };
    // The limit of 100000 bytes per file stands in for the full disk: the helper ignores SIGXFSZ,
    // so a write past it fails with an error instead of ending the program.
    const RunResult full = driver_test::run(dir / "in", compress_args(2, "3", names), 100000);
    EXPECT_EQ(full.status, 1) << full.out;
    // Each part says why it failed (the temporary streams of the blocks'
    // checks meet the limit first), and no closing line claims a set.
    for (const char* part : {"Part 1 of 3: a: ", "Part 2 of 3: b: ", "Part 3 of 3: c: "})
        EXPECT_NE(full.out.find(part), std::string::npos) << full.out;
    EXPECT_EQ(full.out.find("part(s)\nTime"), std::string::npos) << full.out;
    EXPECT_TRUE(left().empty());

    for (int signal_number : {SIGINT, SIGTERM}) {
        // The signal waits for the first pending file with ".tmp" in its name, which shows that
        // the program is writing parts and has something to clean up.
        const RunResult stopped = driver_test::run_and_change_midway(
            dir / "in", compress_args(2, "3", names),
            [&] {
                for (const std::string& f : left())
                    if (f.find(".tmp") != std::string::npos) return true;
                return false;
            },
            [&](pid_t child) {
                usleep(300000);
                kill(child, signal_number);
            });
        // A negative status means the program was ended by the signal itself and did not exit with
        // a code of its own. It would be -1000 if no pending file had ever appeared.
        EXPECT_EQ(stopped.status, -signal_number) << stopped.out;
        EXPECT_TRUE(left().empty());
    }

    // Reading the set, stopped: the child runs stop too, no file is left
    // short and no describing entry stays.
    ASSERT_EQ(run(dir / "in", compress_args(2, "3", names)).status, 0);
    const RunResult stopped = driver_test::run_and_change_midway(
        dir.path, {"-j", "3", "out.1-of-3.vorlix", "x"},
        [&] { return driver_test::fs::exists(dir / "x"); },
        [&](pid_t child) {
            usleep(300000);
            kill(child, SIGTERM);
        });
    EXPECT_EQ(stopped.status, -SIGTERM) << stopped.out;
    // Leaves the child runs 200 ms to end before the directory is listed.
    usleep(200000);
    // How many files were done when the signal came is a matter of timing, so none is required.
    // Those that are there must carry an input's name and its complete bytes.
    for (const auto& e : driver_test::fs::directory_iterator(dir / "x")) {
        const std::string name = e.path().filename().string();
        EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;
        if (driver_test::fs::exists(dir / "in" / name)) {
            EXPECT_TRUE(read_file(e.path()) == read_file(dir / "in" / name)) << name;
        }
    }
}

// Parts can be made by separate runs, each given its K/N and the same inputs, and together must
// equal the set one run makes. Since the describing entry is compared too, the set id has to come
// out the same each time.
TEST(SetRuns, PartKOfNIsPartKOfTheSetThatMinusJNMakes) {
    ScratchDir dir;
    const std::vector<std::string> names = make_tree(dir, {{{"a", 1100000}, {"b", 1100000}, {"c", 1100000}}});
    ASSERT_EQ(run(dir / "in", compress_args(1, "3", names)).status, 0);
    for (int k = 1; k <= 3; ++k) {
        std::vector<std::string> args = {"-1", "--part", std::to_string(k) + "/3", "../one"};
        args.insert(args.end(), names.begin(), names.end());
        const RunResult r = run(dir / "in", args);
        ASSERT_EQ(r.status, 0) << r.out;
        const std::string name = "." + std::to_string(k) + "-of-3.vorlix";
        EXPECT_TRUE(read_file(dir / ("one" + name)) == read_file(dir / ("out" + name))) << k;
        // After run k there are k parts, so each run added its own part and no other.
        EXPECT_EQ(parts_of(dir, "one").size(), size_t(k));
    }
    // A plan of 4 jobs makes 3 parts here (the floor): part 4 is nothing.
    std::vector<std::string> args = {"-1", "--part", "4/4", "../none"};
    args.insert(args.end(), names.begin(), names.end());
    const RunResult r = run(dir / "in", args);
    EXPECT_EQ(r.status, 0) << r.out;
    // Three files of 1100000 bytes over four jobs would average 825000 a part, under the floor.
    // The run for part 4 finds no such part, says so and still succeeds, so a script can start all
    // four alike.
    EXPECT_NE(r.out.find("nothing to make"), std::string::npos) << r.out;
    EXPECT_TRUE(parts_of(dir, "none").empty());
}

// What a single archive does to an existing file of its name, a part does
// to one of its own: the run that makes a single archive is the oracle.
TEST(SetRuns, APartOverAnExistingFileIsTreatedAsASingleArchiveIs) {
    ScratchDir dir;
    const std::vector<std::string> names = make_tree(dir, {{{"a", 1100000}, {"b", 1100000}}});
    // The permission bits with the set-id and sticky bits, or -1 if there is nothing at the path.
    // Missing on both sides thus compares as equal.
    auto mode_of = [](const path& p) {
        struct stat st;
        return stat(p.c_str(), &st) == 0 ? int(st.st_mode & 07777) : -1;
    };
    // A new archive's mode, for the part that replaces nothing.
    std::vector<std::string> fresh_args = {"-0", "../fresh"};
    fresh_args.insert(fresh_args.end(), names.begin(), names.end());
    ASSERT_EQ(run(dir / "in", fresh_args).status, 0);
    const int fresh_mode = mode_of(dir / "fresh.vorlix");

    struct ExistingCase {
        const char* what;
        int mode;        // of an existing file, or -1 for a directory
    } cases[] = {
        {"private", 0600},
        {"group readable", 0640},
        {"read-only", 0444},
        {"executable", 0750},
        {"a directory", -1},
    };
    for (const ExistingCase& c : cases) {
        SCOPED_TRACE(c.what);
        // The obstacle lies in the way of part 2 only. Part 1 then shows how a new part is made
        // beside it, and that it does not stay when part 2 cannot be written.
        const path single = dir / "single.vorlix", part = dir / "set.2-of-2.vorlix";
        for (const path& p : {single, part}) {
            // remove_all, since the case before may have left a file or a directory here.
            driver_test::fs::remove_all(p);
            if (c.mode < 0) {
                driver_test::fs::create_directory(p);
            } else {
                write_file(p, "earlier bytes");
                // Set after the writing, because a file already at mode 0444 could not be opened
                // for writing by an ordinary user.
                chmod(p.c_str(), mode_t(c.mode));
            }
        }
        // Part 1 must not exist before the run. One left from the case before would be replaced,
        // and the mode and message checks below would no longer be about a new file.
        driver_test::fs::remove(dir / "set.1-of-2.vorlix");
        std::vector<std::string> single_args = {"-0", "../single"}, set_args = {"-0", "-j", "2", "../set"};
        single_args.insert(single_args.end(), names.begin(), names.end());
        set_args.insert(set_args.end(), names.begin(), names.end());
        const RunResult one = run(dir / "in", single_args);
        const RunResult set = run(dir / "in", set_args);

        // No outcome is written into the table: whether a mode is replaced or refused is read from
        // the single run, and the set has to do the same.
        EXPECT_EQ(set.status, one.status) << one.out << set.out;
        EXPECT_EQ(mode_of(part), mode_of(single));
        EXPECT_EQ(driver_test::fs::is_directory(part), driver_test::fs::is_directory(single));
        const bool replaced = one.out.find("Replacing the existing ../single.vorlix") != std::string::npos;
        EXPECT_EQ(set.out.find("Replacing the existing ../set.2-of-2.vorlix") != std::string::npos, replaced) << set.out;
        EXPECT_EQ(set.out.find("Replacing the existing ../set.1-of-2"), std::string::npos) << set.out;
        if (one.status == 0) {
            EXPECT_TRUE(replaced) << one.out;
            EXPECT_NE(read_file(part), "earlier bytes");
            // The part that replaced nothing gets the mode of a new archive, not the mode that its
            // neighbour took over from the earlier file.
            EXPECT_EQ(mode_of(dir / "set.1-of-2.vorlix"), fresh_mode);
        } else {
            // Nothing of the set is made; what was there stays.
            EXPECT_FALSE(driver_test::fs::exists(dir / "set.1-of-2.vorlix")) << set.out;
            // A directory has no bytes to compare; the is_directory check above covers that case.
            if (c.mode >= 0) {
                EXPECT_EQ(read_file(part), "earlier bytes");
            }
        }
        for (const auto& e : driver_test::fs::directory_iterator(dir.path))
            EXPECT_EQ(e.path().string().find(".tmp"), std::string::npos) << e.path();
    }
}

// Files of a set of that name with another count are not the new set's: one
// note names them, and they stay as they are.
TEST(SetRuns, PartsOfAnotherCountAreNamedInANoteAndLeftAsTheyAre) {
    ScratchDir dir;
    const std::vector<std::string> names = make_tree(dir, {{{"a", 1100000}, {"b", 1100000}}});
    // Files are named in order of count and then part, both as numbers, so 10-of-12 comes after
    // 2-of-5. At most four are named: six existing files give four names and "2 more". The sixth
    // case holds only the beginning of its note.
    struct OtherCase {
        const char* what;
        std::vector<std::string> existing;
        std::string note;  // empty: none
    } cases[] = {
        {"none", {}, ""},
        {"same count: replaced, no note", {"out.2-of-2.vorlix"}, ""},
        {"other names", {"outer.1-of-5.vorlix", "out.vorlix", "out.1-of-5.txt", "out.0-of-5.vorlix"}, ""},
        {"one", {"out.3-of-5.vorlix"}, "Note: ../out.3-of-5.vorlix belongs to a set of that name with another "
                                         "count of parts and was left as it is\n"},
        {"several, by count and part",
         {"out.10-of-12.vorlix", "out.2-of-5.vorlix", "out.1-of-5.VORLIX", "out.1-of-1.vorlix"},
         "Note: ../out.1-of-1.vorlix, ../out.1-of-5.VORLIX, ../out.2-of-5.vorlix, ../out.10-of-12.vorlix belong to "
         "a set of that name with another count of parts and were left as they are\n"},
        {"many", {"out.1-of-9.vorlix", "out.2-of-9.vorlix", "out.3-of-9.vorlix", "out.4-of-9.vorlix",
                  "out.5-of-9.vorlix", "out.6-of-9.vorlix"},
         "Note: ../out.1-of-9.vorlix, ../out.2-of-9.vorlix, ../out.3-of-9.vorlix, ../out.4-of-9.vorlix and 2 more "
         "belong to"},
    };
    for (const OtherCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears what the case before left but keeps the inputs, which all cases share.
        for (const auto& e : driver_test::fs::directory_iterator(dir.path))
            if (e.path().filename() != "in") driver_test::fs::remove_all(e.path());
        // The name is part of the content, so the check at the end would also notice one file
        // moved over another.
        for (const std::string& name : c.existing) write_file(dir / name, "someone's " + name);
        const RunResult r = run(dir / "in", compress_args(0, "2", names));
        ASSERT_EQ(r.status, 0) << r.out;
        ASSERT_TRUE(driver_test::fs::exists(dir / "out.2-of-2.vorlix")) << r.out;
        const size_t at = r.out.find("Note: ");
        if (c.note.empty()) {
            EXPECT_EQ(at, std::string::npos) << r.out;
        } else {
            // Only as many characters as the expected text has are compared, which lets a case
            // give just the beginning of a long note.
            EXPECT_EQ(r.out.compare(at, c.note.size(), c.note), 0) << r.out;
            EXPECT_EQ(r.out.find("Note: ", at + 1), std::string::npos) << r.out;
        }
        // The file with the same count is left out because the new set replaces it; all others
        // must be byte for byte what was written above.
        for (const std::string& name : c.existing)
            if (name != "out.2-of-2.vorlix") {
                EXPECT_EQ(read_file(dir / name), "someone's " + name);
            }
    }
}

TEST(SetRuns, FilesFromGivesTheInputsByLineByZeroByteOrFromStandardInput) {
    ScratchDir dir;
    const std::vector<std::string> names = make_tree(dir, {{{"a b", 2000}, {"c", 3000}, {"d", 0}}});
    // The archive made from names on the command line is the reference. An equal archive shows
    // that a list gave the same names in the same order.
    ASSERT_EQ(run(dir / "in", {"-1", "../direct", "a b", "c", "d"}).status, 0);
    const std::string direct = read_file(dir / "direct.vorlix");
    // One list with a CR LF ending, an LF ending, an empty line to be skipped and a last line
    // without an ending. The space in "a b" belongs to the name.
    write_file(dir / "in" / "lines", "a b\r\nc\n\nd");
    // The length is given because a string made from the bare literal would end at the first zero
    // byte. The eight bytes are three names, each closed by a zero.
    write_file(dir / "in" / "zeros", std::string("a b\0c\0d\0", 8));
    struct Case {
        std::vector<std::string> args;
        bool from_input;
    } cases[] = {
        {{"-1", "--files-from", "lines", "../x1"}, false},
        {{"-1", "--files-from", "zeros", "--null", "../x2"}, false},
        {{"-1", "--files-from", "-", "../x3"}, true},
        {{"-1", "-j", "1", "--files-from", "lines", "../x4"}, false},
    };
    // Counts along with the table, whose rows write to x1 to x4 in that order; a row added in
    // between has to keep the numbering.
    int i = 0;
    for (const Case& c : cases) {
        ++i;
        int fd = -1;
        // The list is opened here and passed as the program's standard input, which is where "-"
        // reads the names from.
        if (c.from_input) fd = open((dir / "in" / "lines").c_str(), O_RDONLY);
        const RunResult r = run(dir / "in", c.args, 0, fd);
        if (fd >= 0) close(fd);
        EXPECT_EQ(r.status, 0) << r.out;
        EXPECT_TRUE(read_file(dir / ("x" + std::to_string(i) + ".vorlix")) == direct) << i << r.out;
    }
    const RunResult missing = run(dir / "in", {"-1", "--files-from", "nowhere", "../x9"});
    EXPECT_EQ(missing.status, 1);
    // The message may go to either stream, but it has to name the list that could not be read.
    EXPECT_NE((missing.out + missing.err).find("nowhere"), std::string::npos) << missing.out;
}

TEST(SetRuns, StandardOutputWithNamesWritesThoseOfEveryPartAndACutFileWhole) {
    ScratchDir dir;
    const std::vector<std::string> names = make_tree(dir, {{{"a", 1200000}, {"big", 9000000}, {"z", 1200000}}});
    ASSERT_EQ(run(dir / "in", compress_args(0, "3", names)).status, 0);
    struct Case {
        std::vector<std::string> names;
        // Output follows the order of the set, not of the command line: asking for "z" and then
        // "big" gives "big" first.
        std::vector<std::string> files;  // whose bytes come out, in set order
        int status;
    } cases[] = {
        {{"z", "big"}, {"big", "z"}, 0},
        {{"a"}, {"a"}, 0},
        {{"nope", "z"}, {"z"}, 1},  // the others are still written
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"-j", "2", "--stdout", "out.1-of-3.vorlix"};
        args.insert(args.end(), c.names.begin(), c.names.end());
        // Only part 1 is named, yet "z" lies in part 3 and "big" spans parts 1 and 2, so the run
        // has to gather them from the whole set.
        const RunResult r = run(dir.path, args);
        EXPECT_EQ(r.status, c.status) << r.err;
        std::string expected;
        for (const std::string& f : c.files) expected += read_file(dir / "in" / f);
        EXPECT_TRUE(r.out == expected) << c.names[0] << r.err;
        if (c.status != 0) {
            // The message speaks of the set by its common name, out.vorlix, and not of the part
            // given on the command line.
            EXPECT_NE(r.err.find("nope: not found in out.vorlix"), std::string::npos) << r.err;
        }
    }
}

}  // namespace
}  // namespace vorlix
