// Word hashing, case folding, word shifts and line columns of the word model.
#include "models/text_word_model.h"

#include <gtest/gtest.h>

#include <string>

#include "general_models_feed.h"

namespace {

auto word_model = [](LogisticMixer& m) {
    if (coding_state.bit_index == 0) TextWordModel::set_contexts();
    TextWordModel::predict(m);
};
using Feed = ModelFeed<decltype(word_model)>;

const TextWordFields& f() { return TextWordModel::fields(); }

TEST(TextWordModel, WordsShiftWithWrongFactorsOrOrder) {
    in_fresh_process([] {
        Feed feed(word_model);
        feed.bytes("ab cd\n");
        EXPECT_EQ(f().word_hash[0], 0u);
        EXPECT_EQ(f().word_hash[1], 11u * (99u * 8416u + 100u));
        EXPECT_EQ(f().word_hash[2], 13u * 11u * (97u * 8416u + 98u));
        EXPECT_EQ(f().word_hash[3], 0u);
        EXPECT_EQ(f().word_hash[4], 0u);
        // Slot 1 is the current word, 0 between words; slot 0 the byte alone.
        EXPECT_EQ(f().contexts[1], 0u);
        EXPECT_EQ(f().contexts[0], uint32_t('\n'));
    });
}

TEST(TextWordModel, CaseNotFoldedOrNonLettersContinueWords) {
    in_fresh_process([] {
        Feed feed(word_model);
        feed.bytes(" word");
        uint32_t lower = f().word_hash[0];
        feed.bytes(" WoRD");
        EXPECT_EQ(f().word_hash[0], lower);
        EXPECT_NE(lower, 0u);

        // 0xE9 continues a word; 0x7F, a digit and '[' (just past 'Z') end it.
        feed.bytes(" caf");
        uint32_t caf = f().word_hash[0];
        feed.byte(0xE9);
        EXPECT_EQ(f().word_hash[0], caf * 8416u + 0xE9u);
        feed.byte(0x80);
        EXPECT_EQ(f().word_hash[0], (caf * 8416u + 0xE9u) * 8416u + 0x80u);
        for (uint8_t end : {uint8_t(0x7F), uint8_t('1'), uint8_t('['), uint8_t('@')}) {
            feed.bytes(" ab");
            uint32_t ab = f().word_hash[0];
            uint32_t letters = f().letter_hash;
            feed.byte(end);
            EXPECT_EQ(f().word_hash[0], 0u) << int(end);
            EXPECT_EQ(f().word_hash[1], ab * 11u) << int(end);
            EXPECT_EQ(f().letter_hash, letters) << int(end);
        }
    });
}

TEST(TextWordModel, RepeatedSeparatorsShiftWordsAgain) {
    in_fresh_process([] {
        Feed feed(word_model);
        feed.bytes("one two three");
        feed.byte(' ');
        TextWordFields once = f();
        feed.bytes("  \t.");
        for (int i = 0; i < 5; ++i) EXPECT_EQ(f().word_hash[i], once.word_hash[i]) << i;
        // The letter hash runs across words and ignores the separators.
        feed.bytes("x");
        EXPECT_EQ(f().letter_hash, once.letter_hash * 15952u + 'x');
        // The next word end moves every word down with its own factor.
        feed.bytes(" ");
        EXPECT_EQ(f().word_hash[1], uint32_t('x') * 11u);
        EXPECT_EQ(f().word_hash[2], once.word_hash[1] * 13u);
        EXPECT_EQ(f().word_hash[3], once.word_hash[2] * 17u);
        EXPECT_EQ(f().word_hash[4], once.word_hash[3] * 19u);
        EXPECT_NE(once.word_hash[3], 0u);
    });
}

TEST(TextWordModel, WrongColumnOrByteAbove) {
    in_fresh_process([] {
        Feed feed(word_model);
        // Before the first newline the column counts from position -2.
        feed.bytes("x");
        EXPECT_EQ(f().contexts[19], 3u);
        feed.bytes("\nfirst line\n");
        EXPECT_EQ(f().contexts[19], 1u);
        EXPECT_EQ(f().contexts[17], uint32_t('\n') << 8 | 'f');
        feed.bytes("se");
        EXPECT_EQ(f().contexts[19], 3u);
        EXPECT_EQ(f().contexts[16], 3u << 16 | uint32_t('e') << 8 | 'r');
        EXPECT_EQ(f().contexts[18], 3u << 8 | 'e');

        // A long line; on the line after it the column stops at 255 and the
        // byte above stays the 255th byte of the long line.
        std::string longer = "se";
        for (int i = 0; i < 300; ++i) longer += char('a' + i % 26);
        feed.bytes(longer.substr(2) + "\n");
        feed.bytes(std::string(254, '-'));
        EXPECT_EQ(f().contexts[19], 255u);
        EXPECT_EQ(f().contexts[17] & 0xFF, uint8_t(longer[254]));
        feed.bytes(std::string(40, '-'));
        EXPECT_EQ(f().contexts[19], 255u);
        EXPECT_EQ(f().contexts[17], uint32_t('-') << 8 | uint8_t(longer[254]));
    });
}

TEST(TextWordModel, ContextsMissingFromTheMixer) {
    in_fresh_process([] {
        Feed feed(word_model);
        feed.bytes("The quick brown fox\n");
        for (uint8_t c : std::string("jumps over")) {
            feed.byte(c);
            for (int32_t n : feed.inputs_per_bit) EXPECT_EQ(n, 120);
        }
    });
}

TEST(TextWordModel, WrongMapSizeOrSlotCount) {
    in_fresh_process([] {
        Feed feed(word_model, 2);
        int64_t counted = first_call_bytes(feed);
        EXPECT_EQ(counted, context_map_bytes(int64_t(1) << 22, 21));
    });
}

}  // namespace
