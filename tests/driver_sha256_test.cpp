// SPDX-License-Identifier: LGPL-3.0-or-later
// The SHA-256 hasher: the published test vectors, any split of the input
// into pieces, and the system's sha256sum on generated files.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "driver/sha256.h"

using namespace vorlix;

namespace {

// Finishes h, so all input must already have been fed in. The text buffer holds 64 hex digits and
// the terminating zero that the conversion to std::string relies on.
std::string hex_of(Sha256& h) {
    uint8_t digest[32];
    char text[65];
    h.finish(digest);
    sha256_hex(digest, text);
    return text;
}

std::string digest_of(const std::string& bytes) {
    Sha256 h;
    h.update(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    return hex_of(h);
}

// Bytes of a simple generator: runs, text and noise, so that every block
// position and padding case is reached by some length.
std::string generated(size_t n, uint32_t seed) {
    std::string s(n, 0);
    // Unsigned arithmetic wraps modulo 2^32, so the same n and seed give the same bytes on every
    // run.
    uint32_t x = seed * 2654435761u + 1;
    for (size_t i = 0; i < n; ++i) {
        x = x * 1103515245u + 12345u;
        // Each 300 bytes hold 100 letters, 50 zeros and 150 noise bytes; at i = 300 the letter is
        // 'a' + 14, an 'o'. Noise takes the top byte of x, as the low bits of such a generator
        // repeat quickly.
        s[i] = char(i % 300 < 100 ? 'a' + i % 26 : i % 300 < 150 ? 0 : int(x >> 24));
    }
    return s;
}

TEST(Sha256, PublishedVectors) {
    struct Case {
        std::string message;
        const char* digest;
    };
    const Case cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqrstu",
         "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
        {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    // digest_of returns a std::string, so this compares characters, not pointers. A failure names
    // the size, since one message is a million bytes long.
    for (const Case& c : cases) EXPECT_EQ(digest_of(c.message), c.digest) << c.message.size() << " bytes";
}

TEST(Sha256, PiecesOfAnySizeGiveTheDigestOfTheWhole) {
    const std::string bytes = generated(5000, 7);
    const std::string whole = digest_of(bytes);
    // A tail of 55 bytes is the longest whose padding and length fit in one 64-byte block; 56
    // needs a second. Pieces of 3 cross block edges at shifting offsets.
    for (size_t piece : {size_t(1), size_t(3), size_t(55), size_t(56), size_t(63), size_t(64), size_t(65),
                         size_t(4096)}) {
        Sha256 h;
        // The last piece is cut to what remains: with 4096 the second update gets 904 bytes.
        for (size_t at = 0; at < bytes.size(); at += piece)
            h.update(reinterpret_cast<const uint8_t*>(bytes.data()) + at,
                     at + piece < bytes.size() ? piece : bytes.size() - at);
        EXPECT_EQ(hex_of(h), whole) << "pieces of " << piece;
    }
}

// Every length around the padding boundaries and a few large ones, each
// against sha256sum.
TEST(Sha256, AgreesWithSha256sumOnGeneratedFiles) {
    if (system("sha256sum --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "sha256sum not found";
    // mkdtemp overwrites the X's in place, so this must be a writable array.
    char directory[] = "/tmp/vorlix-sha256-XXXXXX";
    ASSERT_NE(mkdtemp(directory), nullptr);
    std::vector<size_t> lengths;
    // Up to 130 covers both 55/56 and 119/120, where padding spills into another block.
    for (size_t n = 0; n <= 130; ++n) lengths.push_back(n);
    for (size_t n : {1000u, 4095u, 65536u, 1000003u}) lengths.push_back(n);
    for (size_t n : lengths) {
        const std::string bytes = generated(n, uint32_t(n));
        const std::string path = std::string(directory) + "/f";
        FILE* f = fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        fwrite(bytes.data(), 1, bytes.size(), f);
        // Closing flushes the buffered bytes before sha256sum opens the file.
        fclose(f);
        FILE* p = popen(("sha256sum " + path).c_str(), "r");
        ASSERT_NE(p, nullptr);
        char line[128] = {};
        ASSERT_NE(fgets(line, sizeof line, p), nullptr);
        pclose(p);
        // The output line starts with the 64 digits; the file name after them is dropped.
        EXPECT_EQ(digest_of(bytes), std::string(line, 64)) << n << " bytes";
        // rmdir only removes an empty directory.
        remove(path.c_str());
    }
    rmdir(directory);
}

}  // namespace
