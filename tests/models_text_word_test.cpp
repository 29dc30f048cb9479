// SPDX-License-Identifier: LGPL-3.0-or-later
// Word hashing, case folding, word shifts and line columns of the word model.
#include "models/text_word_model.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "general_models_feed.h"

using namespace vorlix;

namespace {

using Feed = ModelFeed<TextWordModel>;

TEST(TextWordModel, WordsShiftWithWrongFactorsOrOrder) {
    Feed feed;
    feed.bytes("ab cd\n");
    EXPECT_EQ(feed->word_hash[0], 0u);
    EXPECT_EQ(feed->word_hash[1], 11u * (99u * 8416u + 100u));
    EXPECT_EQ(feed->word_hash[2], 13u * 11u * (97u * 8416u + 98u));
    EXPECT_EQ(feed->word_hash[3], 0u);
    EXPECT_EQ(feed->word_hash[4], 0u);
    // Slot 1 is the current word, 0 between words; slot 0 the byte alone.
    EXPECT_EQ(feed->contexts[1], 0u);
    EXPECT_EQ(feed->contexts[0], uint32_t('\n'));
}

TEST(TextWordModel, CaseNotFoldedOrNonLettersContinueWords) {
    Feed feed;
    feed.bytes(" word");
    uint32_t lower = feed->word_hash[0];
    feed.bytes(" WoRD");
    EXPECT_EQ(feed->word_hash[0], lower);
    EXPECT_NE(lower, 0u);

    // 0xE9 continues a word; 0x7F, a digit and '[' (just past 'Z') end it.
    feed.bytes(" caf");
    uint32_t caf = feed->word_hash[0];
    feed.byte(0xE9);
    EXPECT_EQ(feed->word_hash[0], caf * 8416u + 0xE9u);
    feed.byte(0x80);
    EXPECT_EQ(feed->word_hash[0], (caf * 8416u + 0xE9u) * 8416u + 0x80u);
    for (uint8_t end : {uint8_t(0x7F), uint8_t('1'), uint8_t('['), uint8_t('@')}) {
        feed.bytes(" ab");
        uint32_t ab = feed->word_hash[0];
        uint32_t letters = feed->letter_hash;
        feed.byte(end);
        EXPECT_EQ(feed->word_hash[0], 0u) << int(end);
        EXPECT_EQ(feed->word_hash[1], ab * 11u) << int(end);
        EXPECT_EQ(feed->letter_hash, letters) << int(end);
    }
}

TEST(TextWordModel, RepeatedSeparatorsShiftWordsAgain) {
    Feed feed;
    feed.bytes("one two three");
    feed.byte(' ');
    const std::array<uint32_t, 5> once_words = std::to_array(feed->word_hash);
    const uint32_t once_letters = feed->letter_hash;
    feed.bytes("  \t.");
    for (int i = 0; i < 5; ++i) EXPECT_EQ(feed->word_hash[i], once_words[i]) << i;
    // The letter hash runs across words and ignores the separators.
    feed.bytes("x");
    EXPECT_EQ(feed->letter_hash, once_letters * 15952u + 'x');
    // The next word end moves every word down with its own factor.
    feed.bytes(" ");
    EXPECT_EQ(feed->word_hash[1], uint32_t('x') * 11u);
    EXPECT_EQ(feed->word_hash[2], once_words[1] * 13u);
    EXPECT_EQ(feed->word_hash[3], once_words[2] * 17u);
    EXPECT_EQ(feed->word_hash[4], once_words[3] * 19u);
    EXPECT_NE(once_words[3], 0u);
}

TEST(TextWordModel, WrongColumnOrByteAbove) {
    Feed feed;
    // Before the first newline the column counts from position -2.
    feed.bytes("x");
    EXPECT_EQ(feed->contexts[19], 3u);
    feed.bytes("\nfirst line\n");
    EXPECT_EQ(feed->contexts[19], 1u);
    EXPECT_EQ(feed->contexts[17], uint32_t('\n') << 8 | 'f');
    feed.bytes("se");
    EXPECT_EQ(feed->contexts[19], 3u);
    EXPECT_EQ(feed->contexts[16], 3u << 16 | uint32_t('e') << 8 | 'r');
    EXPECT_EQ(feed->contexts[18], 3u << 8 | 'e');

    // A long line; on the line after it the column stops at 255 and the
    // byte above stays the 255th byte of the long line.
    std::string longer = "se";
    for (int i = 0; i < 300; ++i) longer += char('a' + i % 26);
    feed.bytes(longer.substr(2) + "\n");
    feed.bytes(std::string(254, '-'));
    EXPECT_EQ(feed->contexts[19], 255u);
    EXPECT_EQ(feed->contexts[17] & 0xFF, uint8_t(longer[254]));
    feed.bytes(std::string(40, '-'));
    EXPECT_EQ(feed->contexts[19], 255u);
    EXPECT_EQ(feed->contexts[17], uint32_t('-') << 8 | uint8_t(longer[254]));
}

}  // namespace
