// SPDX-License-Identifier: LGPL-3.0-or-later
// Mixer kernels: worked values, saturation and wrap-around, and agreement of
// the scalar, 128, 256 and 512-bit forms with the dispatched entry points;
// the choice of a form under a feature mask, and the form a mixer or a
// context map runs.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "base/coding_resources.h"
#include "kernels/kernel_forms.h"
#include "kernels/kernels.h"
#include "primitives/bit_history.h"
#include "primitives/hashed_context_map.h"
#include "primitives/logistic.h"
#include "primitives/logistic_mixer.h"
#include "primitives/random_sequence.h"

using namespace vorlix;

namespace {

// The dispatched entry points, as one more form.
const KernelForm dispatched = {"dispatched", nullptr,    dot_product,   train,
                               dot_product_sets, train_sets, context_inputs};

// Every form this processor can run, the dispatched entry points included.
std::vector<const KernelForm*> forms() {
    std::vector<const KernelForm*> f = {&dispatched};
    for (int32_t k = 0; k < kernel_form_count; ++k)
        if (kernel_forms[k]->supported()) f.push_back(kernel_forms[k]);
    return f;
}

const KernelForm& scalar = scalar_kernels;

constexpr int kMax = 800;
// 16-byte aligned as the mixer guarantees, but deliberately not 32-byte aligned.
struct Buffers {
    alignas(64) int16_t t_raw[kMax + 16];
    alignas(64) int16_t w_raw[kMax + 16];
    int16_t* t = t_raw + 8;
    int16_t* w = w_raw + 8;
};

TEST(Kernels, PairsAreShiftedBeforeTheSumAndNRoundsUpToEight) {
    for (const KernelForm* form : forms()) {
        const KernelForm& f = *form;
        Buffers b;
        for (int i = 0; i < 8; ++i) b.t[i] = 256, b.w[i] = 128;
        EXPECT_EQ(f.dot_product(b.t, b.w, 8), 1024) << f.name;
        // n is rounded up to a whole block of eight.
        EXPECT_EQ(f.dot_product(b.t, b.w, 3), 1024) << f.name;
        // Each pair is shifted before the sum: 1 * 255 + 0 -> 0, never accumulated.
        for (int i = 0; i < 8; ++i) b.t[i] = 1, b.w[i] = 100;
        EXPECT_EQ(f.dot_product(b.t, b.w, 8), 0) << f.name;
        for (int i = 0; i < 8; ++i) b.t[i] = -1;
        EXPECT_EQ(f.dot_product(b.t, b.w, 8), -4) << f.name;  // -200 >> 8 rounds down
    }
}

TEST(Kernels, PairSumOfTwoMinimumProductsWraps) {
    for (const KernelForm* form : forms()) {
        const KernelForm& f = *form;
        Buffers b;
        for (int i = 0; i < 16; ++i) b.t[i] = -32768, b.w[i] = -32768;
        // (-32768)^2 * 2 = 2^31 wraps to -2^31; >> 8 gives -2^23 per pair.
        EXPECT_EQ(f.dot_product(b.t, b.w, 16), -8 * 8388608) << f.name;
        b.w[1] = 32767;  // -32768 * 32767 + 2^30 fits: no wrap in this pair
        EXPECT_EQ(f.dot_product(b.t, b.w, 16), -7 * 8388608 + ((1073741824 - 1073709056) >> 8)) << f.name;
    }
}

TEST(Kernels, TrainLeavesWeightsWithoutSignalAndSaturates) {
    for (const KernelForm* form : forms()) {
        const KernelForm& f = *form;
        Buffers b;
        for (int i = 0; i < 16; ++i) b.t[i] = int16_t(i * 4000 - 30000), b.w[i] = int16_t(i * 3000 - 20000);
        int16_t before[16];
        std::memcpy(before, b.w, sizeof before);
        f.train(b.t, b.w, 16, 0);
        EXPECT_EQ(0, std::memcmp(before, b.w, sizeof before)) << f.name << ": err 0";
        f.train(b.t, b.w, 16, 65536);  // low 16 bits are 0
        EXPECT_EQ(0, std::memcmp(before, b.w, sizeof before)) << f.name << ": err 65536";

        for (int i = 0; i < 16; ++i) b.t[i] = 0;
        for (int32_t err : {28672, -28665, 32767, -32768}) f.train(b.t, b.w, 16, err);
        EXPECT_EQ(0, std::memcmp(before, b.w, sizeof before)) << f.name << ": inputs 0";

        for (int i = 0; i < 16; ++i) b.t[i] = 2047, b.w[i] = 32767;
        f.train(b.t, b.w, 16, 28672);
        for (int i = 0; i < 16; ++i) EXPECT_EQ(b.w[i], 32767) << f.name;
        for (int i = 0; i < 16; ++i) {
            b.t[i] = int16_t(i < 8 ? 2047 : -2047);
            b.w[i] = int16_t(i < 8 ? -32768 : 32767);
        }
        f.train(b.t, b.w, 16, -28665);
        for (int i = 0; i < 16; ++i) EXPECT_EQ(b.w[i], i < 8 ? -32768 : 32767) << f.name;
        // About t * err / 65536, rounded: 2047 * 28672 / 65536 = 895.6 -> 896.
        for (int i = 0; i < 8; ++i) b.w[i] = 0;
        f.train(b.t, b.w, 8, 28672);
        for (int i = 0; i < 8; ++i) EXPECT_EQ(b.w[i], 896) << f.name;
    }
}

int16_t draw(std::mt19937& rng) {
    switch (rng() % 6) {
        case 0: return -32768;
        case 1: return 32767;
        case 2: return int16_t(int32_t(rng() % 4095) - 2047);
        case 3: return int16_t(int32_t(rng() % 17) - 8);
        default: return int16_t(rng());
    }
}

TEST(Kernels, AllFormsAgreeOnRandomInputs) {
    const std::vector<const KernelForm*> all = forms();
    ASSERT_GE(all.size(), 2u);
    std::mt19937 rng(12345);
    Buffers ref, other;
    for (int trial = 0; trial < 4000; ++trial) {
        const int32_t n = 1 + trial % kMax;  // every count 1..800: every tail of every form
        const int32_t padded = (n + 7) & ~7;
        const int32_t err = trial % 7 == 0   ? int32_t(rng())  // only the low 16 bits count
                            : trial % 7 == 1 ? (rng() % 2 ? -32768 : 32767)
                                             : int32_t(rng() % 57338) - 28665;
        for (int i = 0; i < padded; ++i) ref.t[i] = draw(rng), ref.w[i] = draw(rng);
        const int32_t dot = scalar.dot_product(ref.t, ref.w, n);
        std::vector<int16_t> trained(ref.w, ref.w + padded);
        scalar.train(ref.t, trained.data(), n, err);
        for (const KernelForm* form : all) {
            const KernelForm& f = *form;
            std::memcpy(other.t, ref.t, sizeof(int16_t) * padded);
            std::memcpy(other.w, ref.w, sizeof(int16_t) * padded);
            ASSERT_EQ(f.dot_product(other.t, other.w, n), dot) << f.name << " n=" << n << " trial " << trial;
            f.train(other.t, other.w, n, err);
            ASSERT_EQ(0, std::memcmp(other.w, trained.data(), sizeof(int16_t) * padded))
                << f.name << " n=" << n << " err=" << err << " trial " << trial;
        }
    }
}

// The many-set forms against the single-set scalar kernel, set by set: a
// set that reads or trains another set's row, or a wrong tail, shows.
TEST(Kernels, ManySetFormsMatchTheSingleSetKernelPerSet) {
    std::mt19937 rng(777);
    alignas(64) int16_t t[kMax];
    for (int trial = 0; trial < 600; ++trial) {
        const int32_t sets = 1 + trial % 11;  // past eight too
        const int32_t n = 8 * (1 + trial % (kMax / 8)) - int32_t(rng() % 8);  // every block count
        const int32_t padded = (n + 7) & ~7;
        for (int i = 0; i < padded; ++i) t[i] = draw(rng);
        std::vector<std::vector<int16_t>> rows(sets, std::vector<int16_t>(padded));
        std::vector<int32_t> err(sets);
        for (int32_t k = 0; k < sets; ++k) {
            for (int16_t& x : rows[k]) x = draw(rng);
            err[k] = int32_t(rng() % 57338) - 28665;
        }
        for (const KernelForm* f : forms()) {
            SCOPED_TRACE(f->name);
            const DotProductSetsFn dot_sets = f->dot_product_sets;
            const TrainSetsFn train_sets_form = f->train_sets;
            std::vector<std::vector<int16_t>> w = rows;
            std::vector<int16_t*> ptr(sets);
            for (int32_t k = 0; k < sets; ++k) ptr[k] = w[k].data();
            std::vector<int32_t> out(sets);
            dot_sets(t, ptr.data(), sets, n, out.data());
            train_sets_form(t, ptr.data(), sets, n, err.data());
            for (int32_t k = 0; k < sets; ++k) {
                ASSERT_EQ(out[k], scalar.dot_product(t, rows[k].data(), n)) << "set " << k << " of " << sets;
                std::vector<int16_t> want = rows[k];
                scalar.train(t, want.data(), n, err[k]);
                ASSERT_EQ(w[k], want) << "set " << k << " of " << sets << " n=" << n;
            }
        }
    }
}

std::vector<std::pair<const char*, ContextInputsFn>> context_input_forms() {
    std::vector<std::pair<const char*, ContextInputsFn>> f;
    for (const KernelForm* form : forms()) f.push_back({form->name, form->context_inputs});
    return f;
}

const ContextInputTables& input_tables() {
    static const ContextInputTables t = {logit_table.table.data(), bit_history_table[0], one_sided_states.data()};
    return t;
}

uint32_t run_word(int32_t weight, int32_t byte) { return uint32_t(weight) | uint32_t(byte) << 16; }

// One context through every form: the six inputs, nothing written after them.
void expect_context_inputs(uint32_t run, int32_t partial_byte, int32_t bit_index, int32_t state, uint16_t prob,
                           const std::vector<int16_t>& want) {
    for (const auto& [name, fn] : context_input_forms()) {
        uint32_t runs[8] = {run};
        int32_t states[8] = {state};
        uint16_t probs[8] = {prob};
        int16_t out[12];
        for (int16_t& x : out) x = 7777;
        fn(runs, states, probs, 1, partial_byte, bit_index, &input_tables(), out);
        EXPECT_EQ(std::vector<int16_t>(out, out + 6), want)
            << name << " state " << state << " p " << prob << " run " << std::hex << run << " partial " << partial_byte;
        for (int i = 6; i < 12; ++i) EXPECT_EQ(out[i], 7777) << name << ": wrote past the last context";
    }
}

TEST(Kernels, ContextInputsOfEmptyOneSidedAndMixedHistories) {
    const int32_t only_ones = next_state(0, 1), only_zeros = next_state(0, 0);
    const int32_t mixed = next_state(only_ones, 0);
    ASSERT_TRUE(state_zeros(only_ones) == 0 && state_ones(only_ones) > 0);
    ASSERT_TRUE(state_ones(only_zeros) == 0 && state_zeros(only_zeros) > 0);
    ASSERT_TRUE(state_zeros(mixed) > 0 && state_ones(mixed) > 0);
    // At bit 0 every run byte agrees; its first bit gives the sign.
    // p = 1/2: stretch 0; both confidence inputs of an empty history are 2hq - 255.
    expect_context_inputs(run_word(40, 0x00), 1, 0, 0, 32768, {-40, 0, 1, 0, 1, 1});
    // p near 1 after ones only: stretch 2047 >> 2.
    expect_context_inputs(run_word(96, 0x80), 1, 0, only_ones, 65535, {96, 511, 255, 511, 255, 0});
    // p = 0 after zeros only: stretch -2047 >> 2 rounds down; the sign flips.
    expect_context_inputs(run_word(0, 0xFF), 1, 0, only_zeros, 0, {0, -512, -255, 512, -255, 0});
    // Both bits seen: no confidence inputs. p = 0x7ff0 gives q = 2047, hq = 127.
    expect_context_inputs(run_word(5, 0xFF), 1, 0, mixed, 0x7ff0, {5, int16_t(logit(2047) >> 2), -1, 0, 0, 0});
}

TEST(Kernels, RunInputOfAnAgreeingOrDisagreeingRunByte) {
    struct Case {
        int32_t byte, bit_index, partial_byte, want;  // weight 300
    } cases[] = {
        {0xB0, 3, 0x0D, 300},   // 101 so far, next bit 1
        {0xA0, 3, 0x0D, -300},  // 101 so far, next bit 0
        {0x90, 3, 0x0D, 0},     // 100 is not 101
        {0xFE, 7, 0xFF, -300},  // all seven agree, last bit 0
        {0xFF, 7, 0xFE, 0},     // only the seventh bit differs
        {0x80, 0, 0x01, 300},
        {0x41, 1, 0x02, 300},   // first bit 0 agrees, next bit 1
        {0x41, 1, 0x03, 0},     // first bit 1 does not
    };
    const int32_t mixed = next_state(next_state(0, 1), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.byte);
        expect_context_inputs(run_word(300, c.byte), c.partial_byte, c.bit_index, mixed, 32768,
                              {int16_t(c.want), 0, 1, 0, 0, 0});
    }
}

TEST(Kernels, ContextInputFormsAgreeForEveryStateAndCount) {
    std::mt19937 rng(11);
    constexpr int kContexts = 40;
    for (int round = 0; round < 256; ++round) {
        const int32_t bit_index = round & 7;
        const int32_t partial_byte = int32_t((rng() & 0xFF) | 0x100) >> (8 - bit_index);
        uint32_t runs[kContexts + 8];
        int32_t states[kContexts + 8];
        uint16_t probs[kContexts + 8];
        for (int k = 0; k < kContexts + 8; ++k) {
            // Half the run bytes agree with the bits so far.
            int32_t byte = int32_t(rng() & 0xFF);
            if (rng() & 1) byte = ((partial_byte << (8 - bit_index)) | (byte >> bit_index)) & 0xFF;
            runs[k] = run_word(int32_t(rng() % 1025), byte);
            states[k] = (round + k) & 255;  // every state in every position
            probs[k] = round == 0 ? uint16_t(k & 1 ? 65535 : 0) : uint16_t(rng());
        }
        for (int n = 1; n <= kContexts; ++n) {
            std::vector<int16_t> want(6 * n + 6, 7777);
            scalar.context_inputs(runs, states, probs, n, partial_byte, bit_index, &input_tables(), want.data());
            for (const auto& [name, fn] : context_input_forms()) {
                std::vector<int16_t> got(6 * n + 6, 7777);
                fn(runs, states, probs, n, partial_byte, bit_index, &input_tables(), got.data());
                ASSERT_EQ(got, want) << name << " n=" << n << " round " << round;
            }
        }
    }
}

// The form the build forces, else the first (best) one this processor runs.
TEST(Kernels, DispatchPicksTheForcedOrTheBestFormOnce) {
    const std::string name = kernel_form_name();
    std::string want = "scalar";
    if (forced_kernel_form()) {
        want = forced_kernel_form();
    } else {
        for (int32_t k = kernel_form_count - 1; k >= 0; --k)
            if (kernel_forms[k]->supported()) want = kernel_forms[k]->name;
    }
#if VORLIX_X86_KERNELS
    if (!forced_kernel_form()) {
        const bool avx512 = VORLIX_AVX512_KERNELS && __builtin_cpu_supports("avx512f") &&
                            __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl");
        EXPECT_EQ(want, avx512 ? "avx512" : __builtin_cpu_supports("avx2") ? "avx2" : "sse2");
    }
#endif
    EXPECT_EQ(name, want);
    EXPECT_EQ(std::string(kernel_form_name()), name);
    char refusal[96];
    EXPECT_EQ(&chosen_kernel_form(), choose_kernel_form(forced_kernel_form(), 0, refusal, sizeof refusal));
    std::cout << "dispatched kernel form: " << name << "\n";
}

// Whether this processor runs a form, asked apart from the forms' own tests.
bool processor_runs(const std::string& name) {
#if VORLIX_X86_KERNELS
    if (name == "avx512")
        return VORLIX_AVX512_KERNELS && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
               __builtin_cpu_supports("avx512vl");
    if (name == "avx2") return __builtin_cpu_supports("avx2");
    if (name == "sse2") return __builtin_cpu_supports("sse2");
#endif
    return name == "scalar";
}

uint32_t features(const char* names) {
    bool ok = false;
    const uint32_t f = kernel_features_from_names(names, &ok);
    EXPECT_TRUE(ok) << names;
    return f;
}

// Under each mask the automatic choice is the first form of its row that this
// processor runs.
TEST(KernelChoice, AutomaticChoiceTakesTheBestFormOutsideTheMask) {
    struct Case {
        const char* disabled;
        std::vector<std::string> best_first;
    } cases[] = {
        {"", {"avx512", "avx2", "sse2", "scalar"}},
        {"avx512", {"avx2", "sse2", "scalar"}},
        {"avx2", {"avx512", "sse2", "scalar"}},
        {"sse2", {"avx512", "avx2", "scalar"}},
        {"avx512,avx2", {"sse2", "scalar"}},
        {"avx512,sse2", {"avx2", "scalar"}},
        {"avx2,sse2", {"avx512", "scalar"}},
        {"avx512,avx2,sse2", {"scalar"}},
    };
    for (const Case& c : cases) {
        std::string want;
        for (const std::string& name : c.best_first)
            if (want.empty() && processor_runs(name)) want = name;
        char refusal[96] = "untouched";
        const KernelForm* form = choose_kernel_form(nullptr, features(c.disabled), refusal, sizeof refusal);
        ASSERT_NE(form, nullptr) << c.disabled;
        EXPECT_EQ(form->name, want) << "disabled: " << c.disabled;
        EXPECT_STREQ(refusal, "untouched");
    }
}

// A forced form runs exactly when the processor has it and the mask leaves
// it; otherwise no form, and the refusal names it.
TEST(KernelChoice, ForcedFormRunsOnlyWhereItIsNeitherMissingNorMasked) {
    struct Case {
        const char* forced;
        const char* disabled;
        bool masked_or_unknown;
    } cases[] = {
        {"avx512", "", false},
        {"avx512", "avx512", true},
        {"avx512", "avx2,sse2", false},
        {"avx2", "avx512", false},
        {"avx2", "avx512,avx2", true},
        {"sse2", "avx512,avx2", false},
        {"sse2", "sse2", true},
        {"scalar", "avx512,avx2,sse2", false},
        {"avx9", "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.forced) + " without " + c.disabled);
        char refusal[96] = "";
        const KernelForm* form = choose_kernel_form(c.forced, features(c.disabled), refusal, sizeof refusal);
        if (!c.masked_or_unknown && processor_runs(c.forced)) {
            ASSERT_NE(form, nullptr);
            EXPECT_STREQ(form->name, c.forced);
        } else {
            EXPECT_EQ(form, nullptr);
            EXPECT_EQ(std::string(refusal),
                      "This build runs the " + std::string(c.forced) + " kernels, which this processor lacks");
        }
    }
    // The refusal is cut to its buffer.
    char small[12];
    std::memset(small, 'x', sizeof small);
    EXPECT_EQ(choose_kernel_form("avx9", 0, small, 10), nullptr);
    EXPECT_STREQ(small, "This buil");
    EXPECT_EQ(small[10], 'x');
}

TEST(KernelChoice, FeatureNamesAreACommaList) {
    const uint32_t all = kernel_feature_sse2 | kernel_feature_avx2 | kernel_feature_avx512;
    struct Case {
        const char* list;
        bool ok;
        uint32_t want;
    } cases[] = {
        {"", true, 0},
        {"sse2", true, kernel_feature_sse2},
        {"avx2", true, kernel_feature_avx2},
        {"avx512,avx2", true, kernel_feature_avx512 | kernel_feature_avx2},
        {"avx2,avx512,sse2,avx2", true, all},
        {"avx3", false, 0},
        {"avx2,neon", false, 0},
        {"avx", false, 0},
        {"avx5120", false, 0},
        {"AVX2", false, 0},
        {"scalar", false, 0},
        {"avx2,", false, 0},
        {",avx2", false, 0},
        {"avx2,,sse2", false, 0},
        {"avx2 ", false, 0},
    };
    for (const Case& c : cases) {
        bool ok = !c.ok;
        EXPECT_EQ(kernel_features_from_names(c.list, &ok), c.want) << '"' << c.list << '"';
        EXPECT_EQ(ok, c.ok) << '"' << c.list << '"';
    }
    // The forms' features are those of their names.
    for (int32_t k = 0; k < kernel_form_count; ++k) {
        bool ok = false;
        const uint32_t f = kernel_features_from_names(kernel_forms[k]->name, &ok);
        EXPECT_EQ(kernel_form_feature(*kernel_forms[k]), ok ? f : 0u) << kernel_forms[k]->name;
    }
}

// A form that counts its calls and runs the scalar kernels.
struct KernelCalls {
    int32_t dot = 0, train = 0, dot_sets = 0, train_sets = 0, inputs = 0;
    bool operator==(const KernelCalls&) const = default;
};
KernelCalls calls;

int32_t counted_dot(const int16_t* t, const int16_t* w, int32_t n) {
    ++calls.dot;
    return scalar_kernels.dot_product(t, w, n);
}
void counted_train(const int16_t* t, int16_t* w, int32_t n, int32_t err) {
    ++calls.train;
    scalar_kernels.train(t, w, n, err);
}
void counted_dot_sets(const int16_t* t, int16_t* const* w, int32_t sets, int32_t n, int32_t* out) {
    ++calls.dot_sets;
    scalar_kernels.dot_product_sets(t, w, sets, n, out);
}
void counted_train_sets(const int16_t* t, int16_t* const* w, int32_t sets, int32_t n, const int32_t* err) {
    ++calls.train_sets;
    scalar_kernels.train_sets(t, w, sets, n, err);
}
void counted_inputs(const uint32_t* run, const int32_t* states, const uint16_t* probs, int32_t n,
                    int32_t partial_byte, int32_t bit_index, const ContextInputTables* tables, int16_t* out) {
    ++calls.inputs;
    scalar_kernels.context_inputs(run, states, probs, n, partial_byte, bit_index, tables, out);
}
const KernelForm counting = {"counting",       nullptr,           counted_dot,   counted_train,
                             counted_dot_sets, counted_train_sets, counted_inputs};

// A mixer (with its second layer) and a context map take the form of the
// resources current when they are made and keep it outside the scope; one
// made outside every scope runs the process's form.
TEST(KernelUsers, MixerAndContextMapRunTheFormOfTheirCoding) {
    CodingResources resources;
    resources.kernels = &counting;
    RandomSequence random;
    std::unique_ptr<HashedContextMap> map;
    std::unique_ptr<LogisticMixer> mixer;
    {
        ResourceScope scope(resources);
        map = std::make_unique<HashedContextMap>(1 << 16, 2, random);
        mixer = std::make_unique<LogisticMixer>(12, 4, 2, 1000);
    }
    LogisticMixer plain(8, 1, 1, 1000);
    calls = {};
    map->set_context(0x1234);
    map->set_context(0x5678);
    map->predict_into(*mixer, 1, 0, 0, 0);
    mixer->select_weights(0, 2);
    mixer->select_weights(1, 2);
    mixer->mix();  // both layers' sums (the second layer has nothing to learn yet)
    mixer->learn(1);
    KernelCalls want;
    want.inputs = 1, want.dot_sets = 1, want.dot = 1, want.train_sets = 1;
    EXPECT_TRUE(calls == want) << calls.inputs << " " << calls.dot_sets << " " << calls.dot << " "
                               << calls.train_sets << " " << calls.train;
    for (int i = 0; i < 12; ++i) mixer->add_input(100);
    mixer->select_weights(0, 2);
    mixer->select_weights(1, 2);
    mixer->mix();  // the second layer learns the bit, then both layers' sums
    want.dot_sets = 2, want.dot = 2, want.train_sets = 2;
    EXPECT_TRUE(calls == want) << calls.inputs << " " << calls.dot_sets << " " << calls.dot << " "
                               << calls.train_sets << " " << calls.train;
    const KernelCalls before = calls;
    for (int i = 0; i < 8; ++i) plain.add_input(100);
    plain.select_weights(0, 1);
    plain.mix();
    plain.learn(1);
    EXPECT_TRUE(calls == before) << "the mixer made outside the scope ran the coding's form";
}

}  // namespace
