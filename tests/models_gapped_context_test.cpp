// SPDX-License-Identifier: LGPL-3.0-or-later
// Character classes, class history, inputs and memory of the gapped context model.
#include "models/gapped_context_model.h"

#include <gtest/gtest.h>

#include <string>

#include "general_models_feed.h"

using namespace vorlix;

namespace {

using Feed = ModelFeed<GappedContextModel, GappedStep>;

TEST(GappedContextModel, BytesInTheWrongCharacterClass) {
    struct Case {
        uint32_t byte;
        uint32_t cls;
    } cases[] = {
        // Even bytes are class 0 whatever they are.
        {0x00, 0}, {0x20, 0}, {',', 0}, {'B', 0}, {'b', 0}, {'0', 0}, {'~', 0}, {0x0A, 0}, {0xE8, 0},
        {'A', 1}, {'a', 1}, {'Y', 1}, {'y', 1},
        {'!', 2}, {'/', 2}, {';', 2}, {'?', 2}, {'[', 2}, {'_', 2}, {'}', 2},
        {0x09, 3}, {0x0B, 3}, {0x0D, 3},
        {'1', 4}, {'9', 4}, {0x01, 4}, {0x1F, 4}, {0x7F, 4}, {0x81, 4}, {0xE9, 4}, {0xFF, 4},
    };
    for (const Case& c : cases) EXPECT_EQ(char_class(c.byte), c.cls) << std::hex << c.byte;
}

TEST(GappedContextModel, ClassHistoryShiftedWrongly) {
    Feed feed;
    feed.bytes("a ,1");
    // Oldest to newest: 1, 0, 0, 4.
    EXPECT_EQ(feed->class_history, 1u << 9 | 4u);
    // Nine more letters: the '1' (class 4) ends at bits 27..29, the comma
    // at bits 30..32 is cut to two bits, the older classes have left.
    feed.bytes("aaaaaaaaa");
    EXPECT_EQ(feed->class_history, 4u << 27 | 0x01249249u);
}

}  // namespace
