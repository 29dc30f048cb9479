// SPDX-License-Identifier: LGPL-3.0-or-later
// Logistic mixer: layer scaling, selection, training and memory.
#include <gtest/gtest.h>

#include <iostream>
#include <random>
#include <vector>

#include "kernels/kernel_forms.h"
#include "primitives/logistic.h"
#include "primitives/logistic_mixer.h"

using namespace vorlix;

namespace {

// Drives a mixer bit by bit and checks its predictions, weights and memory against numbers worked
// out by hand or with the scalar kernels. A bit goes through add_input, select_weights and mix,
// which returns a 12-bit probability, and then learn with the coded bit. learn trains the selected
// first-layer sets at once, while the second layer waits for the next mix, so expected weights
// must be computed in that order. Memory is measured as the change in a shared byte counter.
TEST(LogisticMixer, FreshZeroWeightsGive2047ForAnyInputs) {
    std::mt19937 rng(7);
    std::uniform_int_distribution<int32_t> x(-2047, 2047);
    for (int trial = 0; trial < 5; ++trial) {
        LogisticMixer m(32, 800, 4, 0);
        m.learn(0);  // the first bit finds no selection and trains nothing
        for (int i = 0; i < 32; ++i) m.add_input(x(rng));
        // The ranges follow one another, so these calls pick sets 0, 10 + 3 = 13 and 100 + 1 = 101
        // of the 800.
        m.select_weights(0, 10);
        m.select_weights(3, 90);
        m.select_weights(1, 700);
        // A zero dot product makes each selected output logistic(0) = 2047, and logit(2047) = 0 is
        // what the second layer sees, so its own weights do not matter and the result is 2047
        // again.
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
        // The dot product drops 8 bits and the single layer another 8. The shifts round down:
        // -2047 * 32767 gives -262009 and then -1024, not -1023.
        int32_t pair = (c.x * c.w) >> 8;
        EXPECT_EQ(m.mix(), logistic(pair >> 8)) << c.x << " * " << c.w;
    }
}

TEST(LogisticMixer, TwelveInputsUseSixteenZeroFilledSlots) {
    const int64_t before = current_resources().memory.current_bytes;
    LogisticMixer m(12, 3, 1, 100);
    // inputs 2*16+16, weights 2*16*3+16, selected_sets 4, outputs 4
    EXPECT_EQ(current_resources().memory.current_bytes - before, 48 + 112 + 4 + 4);
    // The second round shows that the inputs start afresh for each bit: the count is 16 again, not
    // 28 or 32.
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
        // 1000 * 8192 >> 13 is 1000 again, but the trip through a 12-bit probability and back can
        // lower it, so it is repeated here. Slots without a selection stay 0.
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
    // Both selected sets hold the same weights, so one output, the logistic of about 195, stands
    // for both.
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
    // The inputs are positive and the bit is 0, so the step goes down from the ceiling of 32767.
    // If nothing moved here, the comparison at the end could not tell a trained layer from an
    // untrained one.
    ASSERT_LT(second_w[0], 32767);
    feed();
    m.mix();
    for (int i = 0; i < 8; ++i) EXPECT_EQ(m.final_layer()->weight_set(0)[i], second_w[i]) << i;
}

// Every input within the bound, every error within max_still_error: no weight
// moves, in the scalar form or the mixer's, from any weight (the extremes
// included). One past it some weight does, so the bound is the largest.
TEST(LogisticMixer, ErrorsWithinTheStillBoundMoveNoWeightOfAnyInput) {
    const int32_t bound = LogisticMixer::max_input, still = LogisticMixer::max_still_error;
    // With a bound of 2048 there are 4097 input values, rounded up to a multiple of eight, 4104.
    // The padding is 0 and moves no weight.
    const int32_t n = (2 * bound + 1 + 7) & ~7;
    std::vector<int16_t> t(size_t(n), 0);
    for (int32_t i = 0; i <= 2 * bound; ++i) t[size_t(i)] = int16_t(i - bound);
    for (const KernelForm* f : {&scalar_kernels, &current_kernel_form()}) {
        for (const int16_t start : {int16_t(0), int16_t(-32768), int16_t(32767), int16_t(-5)}) {
            for (int32_t e = -still - 1; e <= still + 1; ++e) {
                std::vector<int16_t> w(size_t(n), start);
                f->train(t.data(), w.data(), n, e);
                const bool moved = w != std::vector<int16_t>(size_t(n), start);
                const bool can_move = e < -still || e > still;
                // At |e| = 16 the only step is +1 (a * e = 65536 at t = +-2048).
                const bool blocked = start == 32767;
                EXPECT_EQ(moved, can_move && !blocked) << f->name << " e=" << e << " from " << start;
            }
        }
    }
}

// The two layers as the mixer computes them, every selected set trained
// whatever its error; the mixer's weights and predictions must be the same.
TEST(LogisticMixer, SkippedTrainingGivesTheWeightsOfTrainingEverySet) {
    constexpr int32_t inputs = 16, sets = 6, selections = 3;
    LogisticMixer m(inputs, sets, selections, 4000);
    std::vector<std::vector<int16_t>> first(sets, std::vector<int16_t>(inputs, 4000));
    int16_t second[8], second_in[8] = {};
    for (int16_t& w : second) w = 32767;
    // The -1 says that no bit has been coded yet, so the second layer has nothing to train on in
    // the first step.
    int32_t second_out = 0, last_bit = -1;
    int32_t still_errors[2] = {}, moving_errors[2] = {};  // first layer, second layer
    auto count = [&](int32_t layer, int32_t err) {
        ++(err >= -LogisticMixer::max_still_error && err <= LogisticMixer::max_still_error ? still_errors
                                                                                           : moving_errors)[layer];
    };
    std::mt19937 rng(99);
    for (int32_t step = 0; step < 3000; ++step) {
        // Inputs mostly of one sign, that sign mostly the bit: the predictions
        // grow certain, with a surprise now and then.
        const int32_t sign = rng() % 2 ? 1 : -1;
        int16_t x[inputs];
        for (int16_t& v : x) {
            const int32_t magnitude = rng() % 3 == 0 ? int32_t(rng() % 2049) : 2047 + int32_t(rng() % 2);
            v = int16_t((rng() % 8 == 0 ? -sign : sign) * magnitude);
        }
        // The comparison flips the bit in about one step of twenty, so a confident prediction is
        // sometimes wrong and gives a large error.
        const int32_t bit = (sign > 0) != (rng() % 20 == 0);
        int32_t chosen[selections];
        for (int32_t k = 0; k < selections; ++k) chosen[k] = int32_t(rng() % 2);

        for (int16_t v : x) m.add_input(v);
        for (int32_t k = 0; k < selections; ++k) m.select_weights(chosen[k], 2);  // sets 0-1, 2-3, 4-5
        const int32_t p = m.mix();

        // The second layer takes its delayed step first, while second_in and second_out still hold
        // the previous bit's values; the code below overwrites them.
        if (last_bit >= 0) {
            // Errors are multiples of 7: for a 1 bit, an output of 4094 gives 14 and 4093 gives
            // 21, one on each side of a bound of 15.
            const int32_t err = ((last_bit << 12) - second_out) * 7;
            count(1, err);
            scalar_kernels.train(second_in, second, 8, err);
        }
        int32_t out[selections];
        for (int32_t k = 0; k < selections; ++k) {
            // Each selection has its own pair of sets, so no set is trained twice in a step:
            // choice 1 of selection 2 is set 5.
            out[k] = logistic(scalar_kernels.dot_product(x, first[size_t(2 * k + chosen[k])].data(), inputs) >> 5);
            second_in[k] = int16_t(logit(out[k]));
        }
        second_out = logistic(scalar_kernels.dot_product(second_in, second, 8) >> 8);
        ASSERT_EQ(p, second_out) << "step " << step;

        m.learn(bit);
        for (int32_t k = 0; k < selections; ++k) {
            const int32_t err = ((bit << 12) - out[k]) * 7;
            count(0, err);
            scalar_kernels.train(x, first[size_t(2 * k + chosen[k])].data(), inputs, err);
        }
        last_bit = bit;
        for (int32_t s = 0; s < sets; ++s)
            ASSERT_EQ(std::vector<int16_t>(m.weight_set(s), m.weight_set(s) + inputs), first[size_t(s)])
                << "set " << s << " step " << step;
        ASSERT_EQ(std::vector<int16_t>(m.final_layer()->weight_set(0), m.final_layer()->weight_set(0) + 8),
                  std::vector<int16_t>(second, second + 8))
            << "step " << step;
    }
    // Both layers saw errors on both sides of the bound.
    for (int32_t layer = 0; layer < 2; ++layer) {
        // Without enough errors of each kind, equal weights would say little about skipped
        // training.
        EXPECT_GT(still_errors[layer], 100) << "layer " << layer;
        EXPECT_GT(moving_errors[layer], 100) << "layer " << layer;
    }
    std::cout << "errors within the bound: " << still_errors[0] << " and " << still_errors[1] << ", past it: "
              << moving_errors[0] << " and " << moving_errors[1] << "\n";
}

TEST(LogisticMixer, MainMixerMemory) {
    const int64_t before = current_resources().memory.current_bytes;
    {
        LogisticMixer m(800, 3088, 7, 128);
        // 800 inputs need no padding, and the parts are 1616 + 4940816 + 28 + 28 = 4942488 bytes.
        const int64_t first = (2 * 800 + 16) + (2 * 800 * 3088 + 16) + 4 * 7 + 4 * 7;
        // The seven first-layer outputs are padded to eight inputs with a single weight set: 32 +
        // 32 + 4 + 4 = 72 bytes.
        const int64_t second = (2 * 8 + 16) + (2 * 8 + 16) + 4 + 4;
        EXPECT_EQ(current_resources().memory.current_bytes - before, first + second);
    }
    EXPECT_EQ(current_resources().memory.current_bytes, before);
}

}  // namespace
