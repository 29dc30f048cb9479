// Character classes, class history, inputs and memory of the gapped context model.
#include "models/gapped_context_model.h"

#include <gtest/gtest.h>

#include <string>

#include "general_models_feed.h"

namespace {

auto gapped_model = [](LogisticMixer& m) {
    if (coding_state.bit_index == 0) GappedContextModel::set_contexts(37);
    GappedContextModel::predict(m, 5);
};
using Feed = ModelFeed<decltype(gapped_model)>;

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
    in_fresh_process([] {
        Feed feed(gapped_model);
        feed.bytes("a ,1");
        // Oldest to newest: 1, 0, 0, 4.
        EXPECT_EQ(GappedContextModel::class_history(), 1u << 9 | 4u);
        // Nine more letters: the '1' (class 4) ends at bits 27..29, the comma
        // at bits 30..32 is cut to two bits, the older classes have left.
        feed.bytes("aaaaaaaaa");
        EXPECT_EQ(GappedContextModel::class_history(), 4u << 27 | 0x01249249u);
    });
}

TEST(GappedContextModel, ContextsMissingFromTheMixer) {
    in_fresh_process([] {
        Feed feed(gapped_model);
        feed.bytes("12,34;");
        for (uint8_t c : std::string("x\x00y\xFF")) {
            feed.byte(c);
            for (int32_t n : feed.inputs_per_bit) EXPECT_EQ(n, 306);
        }
    });
}

TEST(GappedContextModel, WrongMapSizesOrSlotCounts) {
    in_fresh_process([] {
        Feed feed(gapped_model, 1);
        int64_t counted = first_call_bytes(feed);
        EXPECT_EQ(counted, context_map_bytes(2 << 20, 14) + context_map_bytes(2 << 20, 16) +
                               context_map_bytes(512 << 10, 9) + context_map_bytes(128 << 10, 8) +
                               context_map_bytes(512 << 10, 9));
    });
}

}  // namespace
