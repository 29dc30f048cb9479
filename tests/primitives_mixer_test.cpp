// Logistic mixer: layer scaling, selection, training and memory.
#include <gtest/gtest.h>

#include <random>

#include "kernels/kernel_forms.h"
#include "primitives/logistic.h"
#include "primitives/logistic_mixer.h"

using namespace vorlix;

namespace {

TEST(LogisticMixer, FreshZeroWeightsGive2047ForAnyInputs) {
    std::mt19937 rng(7);
    std::uniform_int_distribution<int32_t> x(-2047, 2047);
    for (int trial = 0; trial < 5; ++trial) {
        LogisticMixer m(32, 800, 4, 0);
        m.learn(0);  // the first bit finds no selection and trains nothing
        for (int i = 0; i < 32; ++i) m.add_input(x(rng));
        m.select_weights(0, 10);
        m.select_weights(3, 90);
        m.select_weights(1, 700);
        EXPECT_EQ(m.mix(), 2047);
    }
}

TEST(LogisticMixer, SingleLayerScalesBy2ToTheMinus16) {
    const struct {
        int32_t x, w;
    } cases[] = {{256, 32767}, {-2047, 32767}, {2047, -32768}, {1000, 8192}, {0, 12345}};
    for (auto c : cases) {
        LogisticMixer m(1, 1, 1, c.w);
        m.add_input(c.x);
        m.select_weights(0, 1);
        int32_t pair = (c.x * c.w) >> 8;
        EXPECT_EQ(m.mix(), logistic(pair >> 8)) << c.x << " * " << c.w;
    }
}

TEST(LogisticMixer, TwelveInputsUseSixteenZeroFilledSlots) {
    const int64_t before = current_resources().memory.current_bytes;
    LogisticMixer m(12, 3, 1, 100);
    // inputs 2*16+16, weights 2*16*3+16, selected_sets 4, outputs 4
    EXPECT_EQ(current_resources().memory.current_bytes - before, 48 + 112 + 4 + 4);
    for (int bit = 0; bit < 2; ++bit) {
        m.learn(0);
        for (int i = 0; i < 12; ++i) m.add_input(500);
        m.mix();
        EXPECT_EQ(m.input_count(), 16);
        for (int i = 12; i < 16; ++i) EXPECT_EQ(m.input(i), 0);
    }
}

// A weight of 8192 passes an input through the first layer unchanged; the
// second layer starts at 32767 on each of its inputs.
TEST(LogisticMixer, SecondLayerCombinesOnlyTheSelectedOutputs) {
    for (int selections = 1; selections <= 4; ++selections) {
        LogisticMixer m(8, 4, 4, 8192);
        m.add_input(1000);
        for (int k = 0; k < selections; ++k) m.select_weights(0, 1);  // sets 0, 1, 2, 3
        int16_t second_in[8] = {}, second_w[8];
        for (int k = 0; k < 8; ++k) second_w[k] = 32767;
        for (int k = 0; k < selections; ++k) second_in[k] = int16_t(logit(logistic(1000)));
        int32_t want = logistic(scalar_kernels.dot_product(second_in, second_w, 8) >> 8);
        EXPECT_EQ(m.mix(), want) << selections << " selections";
    }
}

TEST(LogisticMixer, LearnTrainsSelectedSetsNowAndTheSecondLayerAtTheNextMix) {
    int16_t t[16];
    for (int i = 0; i < 16; ++i) t[i] = int16_t(150 * i - 1100);
    LogisticMixer m(16, 6, 2, 4000);
    auto feed = [&] {
        for (int16_t x : t) m.add_input(x);
        m.select_weights(1, 3);  // set 1
        m.select_weights(2, 3);  // set 5
    };
    feed();
    const int32_t p = m.mix();

    int16_t w[16], w_untouched[16];
    for (int i = 0; i < 16; ++i) w[i] = w_untouched[i] = 4000;
    const int32_t out = logistic(scalar_kernels.dot_product(t, w, 16) >> 5);
    scalar_kernels.train(t, w, 16, (0 - out) * 7);  // the coded bit is 0

    m.learn(0);  // the coded bit is 0
    for (int k = 0; k < 6; ++k) {
        const int16_t* want = (k == 1 || k == 5) ? w : w_untouched;
        for (int i = 0; i < 16; ++i) ASSERT_EQ(m.weight_set(k)[i], want[i]) << "set " << k << " weight " << i;
    }
    for (int i = 0; i < 8; ++i) ASSERT_EQ(m.final_layer()->weight_set(0)[i], 32767);

    int16_t second_in[8] = {int16_t(logit(out)), int16_t(logit(out))}, second_w[8];
    for (int16_t& x : second_w) x = 32767;
    scalar_kernels.train(second_in, second_w, 8, (0 - p) * 7);
    ASSERT_LT(second_w[0], 32767);
    feed();
    m.mix();
    for (int i = 0; i < 8; ++i) EXPECT_EQ(m.final_layer()->weight_set(0)[i], second_w[i]) << i;
}

TEST(LogisticMixer, MainMixerMemory) {
    const int64_t before = current_resources().memory.current_bytes;
    {
        LogisticMixer m(800, 3088, 7, 128);
        const int64_t first = (2 * 800 + 16) + (2 * 800 * 3088 + 16) + 4 * 7 + 4 * 7;
        const int64_t second = (2 * 8 + 16) + (2 * 8 + 16) + 4 + 4;
        EXPECT_EQ(current_resources().memory.current_bytes - before, first + second);
    }
    EXPECT_EQ(current_resources().memory.current_bytes, before);
}

}  // namespace
