// SPDX-License-Identifier: LGPL-3.0-or-later
// Instruction contexts, inputs and memory of the x86 code model.
#include "models/x86_code_model.h"

#include <gtest/gtest.h>

#include <vector>

#include "general_models_feed.h"

using namespace vorlix;

namespace {

using Feed = ModelFeed<X86CodeModel>;

TEST(X86CodeModel, PrefixFlagsOpcodeOrModrmMisplaced) {
    Feed feed;
    feed.bytes(std::vector<uint8_t>{0x66, 0x0F, 0xB6, 0xC0});
    EXPECT_EQ(x86_context(feed.coded, 1, 0), 9u | 0xB6u << 4 | 0xC0000u);
    // At i = 0 the ModRM part is always 0: the opcode is the last byte.
    EXPECT_EQ(x86_context(feed.coded, 0, 0), 4u | 0xC0u << 4);
    // Opcode 0x0F after 0x66 (and a zero byte from before the stream).
    EXPECT_EQ(x86_context(feed.coded, 2, 0x5A), 2u | 0x0Fu << 4 | 0x86u << 12 | 0x5Au << 20);

    // Every prefix flag, as the byte just before the opcode and the one before that.
    struct Case {
        uint8_t p2, p1;
        uint32_t flags;
    } cases[] = {{0x90, 0x0F, 1}, {0x90, 0x66, 2}, {0x90, 0x67, 3}, {0x0F, 0x90, 4},
                 {0x66, 0x90, 8}, {0x67, 0x90, 12}, {0x67, 0x67, 15}, {0x66, 0x0F, 9}};
    for (const Case& c : cases) {
        feed.bytes(std::vector<uint8_t>{c.p2, c.p1, 0x8B, 0x45});
        EXPECT_EQ(x86_context(feed.coded, 1, 0) & 15, c.flags) << int(c.p2) << " " << int(c.p1);
        EXPECT_EQ(x86_context(feed.coded, 1, 0) >> 4, 0x8Bu | 0x45u << 8);
    }
}

TEST(X86CodeModel, LastByteAddedAtTheWrongPositions) {
    Feed feed;
    feed.bytes(std::vector<uint8_t>{0x48, 0x8B, 0x05, 0x10, 0x20, 0x30, 0x40, 0x0F, 0x1F, 0x44, 0x00, 0x00, 0xC3});
    // Positions 1 to 5 back hold the instruction fields only, 6 to 12 also the last byte.
    for (int32_t i = 0; i < 12; ++i)
        EXPECT_EQ(feed->contexts[i], x86_context(feed.coded, i, i < 5 ? 0 : 0xC3)) << i;
    EXPECT_EQ(feed->contexts[5] >> 20, 0xC3u);
    EXPECT_EQ(feed->contexts[4] >> 20, 0u);
}

}  // namespace
