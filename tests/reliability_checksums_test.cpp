// SPDX-License-Identifier: LGPL-3.0-or-later
// Archives with and without the checksum list under damage that decoding
// finds late or not at all: where the list is there the damage is located at
// the first file whose digest differs and that file is taken back; where it
// is not, no file of the damaged run is left without a "not verified" line.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "driver/sha256.h"
#include "driver_process.h"

using namespace driver_test;

namespace {

// Text of n bytes from a few words, which the models predict well (so that a
// flipped bit soon leads the decoder astray).
std::string words(size_t n, uint32_t seed) {
    static const char* const list[] = {"alpha ", "beta ", "gamma ", "delta ", "\n", "0123 "};
    std::string s;
    while (s.size() < n) {
        seed = seed * 1103515245u + 12345u;
        s += list[(seed >> 16) % 6];
    }
    return s.substr(0, n);
}

std::string hex_digest(const std::string& bytes) {
    vorlix::Sha256 h;
    h.update(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    uint8_t digest[32];
    char text[65];
    h.finish(digest);
    vorlix::sha256_hex(digest, text);
    return text;
}

const std::vector<StoredFile> inputs = {{"a", words(3000, 1)}, {"b", "Q"}, {"c", words(3000, 2)}};

enum class Damage {
    FlipInFirstFile,  // one bit in the middle of a's coded bytes
    SizeSwallowsB,    // the header says a has 3001 bytes and b none
};

struct Case {
    const char* name;
    int level;
    bool checksums;
    Damage damage;
};

// The archive's bytes, made by the program from `inputs`, then damaged.
std::string damaged_archive(const ScratchDir& dir, const Case& c) {
    for (const StoredFile& f : inputs) write_file(dir / ("in/" + f.name), f.bytes);
    std::vector<std::string> args = {"-" + std::to_string(c.level)};
    if (c.checksums) args.push_back("--checksums");
    for (const char* a : {"../d", "a", "b", "c"}) args.push_back(a);
    const RunResult made = run(dir / "in", args);
    EXPECT_EQ(made.status, 0) << made.out;
    std::string archive = read_file(dir / "d.vorlix");
    if (c.damage == Damage::SizeSwallowsB) {
        const size_t at = archive.find("3000\ta\r\n1\tb\r\n");
        EXPECT_NE(at, std::string::npos);
        archive.replace(at, 13, "3001\ta\r\n0\tb\r\n");
    } else {
        // a's coded bytes follow the header and the list's: their sizes are
        // on the compress run's lines.
        std::smatch m;
        size_t start = archive.find('\x1a') + 1;
        if (c.checksums) {
            EXPECT_TRUE(std::regex_search(made.out, m, std::regex("\\.vorlix-sha256 [0-9]+ -> ([0-9]+)")));
            start += std::stoul(m[1].str());
        }
        EXPECT_TRUE(std::regex_search(made.out, m, std::regex("\na 3000 -> ([0-9]+)")));
        archive[start + std::stoul(m[1].str()) / 2] ^= 0x10;
    }
    return archive;
}

TEST(ChecksumsUnderDamage, FirstDamagedFileIsLocatedWithTheListAndNothingPassesWithoutIt) {
    const Case cases[] = {
        {"flip in a, level 1", 1, false, Damage::FlipInFirstFile},
        {"flip in a, level 1, checksums", 1, true, Damage::FlipInFirstFile},
        {"a swallows b, level 0", 0, false, Damage::SizeSwallowsB},
        {"a swallows b, level 0, checksums", 0, true, Damage::SizeSwallowsB},
        {"a swallows b, level 1", 1, false, Damage::SizeSwallowsB},
        {"a swallows b, level 1, checksums", 1, true, Damage::SizeSwallowsB},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        write_file(dir / "x.vorlix", damaged_archive(dir, c));
        const RunResult r = run(dir.path, {"x.vorlix", "out"});
        if (c.checksums) {
            // Located exactly: a is taken back, the list before it was
            // right, nothing after it was written.
            EXPECT_EQ(r.status, 1) << r.out;
            EXPECT_NE(r.out.find("out/a: SHA-256 differs from the one in .vorlix-sha256"), std::string::npos)
                << r.out;
            EXPECT_TRUE(r.out.ends_with("x.vorlix: archive truncated or damaged, first file affected: out/a\n"))
                << r.out;
            EXPECT_EQ(names_in(dir / "out"), Names{".vorlix-sha256"}) << r.out;
            EXPECT_EQ(r.out.find("not verified"), std::string::npos) << r.out;
            for (const char* command : {"--test", "--stdout"}) {
                const RunResult t = run(dir.path, {command, "x.vorlix"});
                const std::string& lines = command[2] == 't' ? t.out : t.err;
                EXPECT_EQ(t.status, 1) << lines;
                EXPECT_TRUE(lines.ends_with("x.vorlix: archive truncated or damaged, first file affected: a\n"))
                    << lines;
                EXPECT_EQ(t.out.find("alpha"), std::string::npos) << "bytes of a on standard output";
            }
            continue;
        }
        if (c.damage == Damage::SizeSwallowsB) {
            // The sizes still add up and every segment is consumed: without
            // checksums nothing can see it (the limit the README states).
            EXPECT_EQ(r.status, 0) << r.out;
            EXPECT_EQ(read_file(dir / "out/a"), inputs[0].bytes + "Q");
            continue;
        }
        // Every file a damaged run leaves, written or compared, is reported
        // not verified, in this run and in the next one, which compares.
        EXPECT_EQ(r.status, 1) << r.out;
        const RunResult again = run(dir.path, {"x.vorlix", "out"});
        EXPECT_EQ(again.status, 1) << again.out;
        for (const StoredFile& f : inputs) {
            if (!fs::exists(dir / ("out/" + f.name))) continue;
            for (const RunResult* run : {&r, &again})
                EXPECT_TRUE(std::regex_search(run->out, std::regex("\nout/" + f.name + ": not verified: ")))
                    << f.name << " left without a report:\n" << run->out;
        }
    }
}

}  // namespace

namespace {

// The list is an ordinary first entry: sha256sum -c checks the extracted
// files with it (a backslash in a name escaped its way), this build proves
// every file with it, --stdout leaves it out, and an input of its name is
// refused.
TEST(ChecksumList, AStandardEntryThatSha256sumReadsAndThisBuildChecks) {
    ScratchDir dir;
    const std::vector<StoredFile> files = {
        {"t.txt", words(70000, 3)}, {"empty", ""}, {"sub/x\\y", "back\\slash"}, {".vorlix-sha256", "mine"}};
    for (const StoredFile& f : files) write_file(dir / ("in/" + f.name), f.bytes);
    const RunResult made = run(dir / "in", {"-1", "--checksums", "../d", "t.txt", "empty", "sub", ".vorlix-sha256"});
    EXPECT_EQ(made.status, 1) << made.out;
    EXPECT_NE(made.out.find(".vorlix-sha256: the stored name .vorlix-sha256 is kept for the checksum list, "
                            "skipping...\n"),
              std::string::npos)
        << made.out;
    const RunResult r = run(dir.path, {"d.vorlix", "out"});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("\n3 file(s) match their SHA-256 in .vorlix-sha256\n"), std::string::npos) << r.out;
    EXPECT_EQ(read_file(dir / "out/.vorlix-sha256"), hex_digest(files[0].bytes) + "  t.txt\n" +
                                                         hex_digest("") + "  empty\n\\" +
                                                         hex_digest(files[2].bytes) + "  sub/x\\\\y\n");
    if (system("sha256sum --version >/dev/null 2>&1") == 0) {
        const std::string check =
            "cd " + (dir / "out").string() + " && sha256sum --strict -c .vorlix-sha256 >/dev/null";
        EXPECT_EQ(system(check.c_str()), 0);
    }
    const RunResult data = run(dir.path, {"--stdout", "d.vorlix"});
    EXPECT_EQ(data.status, 0) << data.err;
    EXPECT_TRUE(data.out == files[0].bytes + files[2].bytes) << data.out.size() << " bytes";
}

}  // namespace
