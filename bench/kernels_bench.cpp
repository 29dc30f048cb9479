// SPDX-License-Identifier: LGPL-3.0-or-later
// Time per call of the kernels, for each form and for the dispatched entry
// points: the mixer's kernels at the main mixer's 800 inputs, their
// many-set forms with the seven sets it selects per bit, and the context
// inputs at the context counts of the maps.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "kernels/kernel_forms.h"
#include "kernels/kernels.h"
#include "primitives/bit_history.h"
#include "primitives/logistic.h"

using namespace vorlix;

namespace {

constexpr int32_t kInputs = 800;
constexpr int32_t kSets = 7;

// The operands of the four mixer benchmarks: one input vector and seven weight sets. The
// generator's seed is fixed, so each form is timed on the same numbers. The struct must not be
// copied: rows holds pointers into w, and a copy's rows would still lead to the source's weights.
struct Data {
    alignas(64) int16_t t[kInputs];
    alignas(64) int16_t w[kSets][kInputs];
    int16_t* rows[kSets];
    Data() {
        std::mt19937 rng(1);
        for (int i = 0; i < kInputs; ++i) {
            // The remainder is 0 to 4094, so the inputs lie evenly around zero, from -2047 to
            // 2047. The weights below lie from -8192 to 8191.
            t[i] = int16_t(int32_t(rng() % 4095) - 2047);
            for (auto& row : w) row[i] = int16_t(int32_t(rng() % 16384) - 8192);
        }
        for (int k = 0; k < kSets; ++k) rows[k] = w[k];
    }
};

void BM_dot_product(benchmark::State& state, DotProductFn dot) {
    Data d;
    for (auto _ : state) {
        benchmark::DoNotOptimize(dot(d.t, d.w[0], kInputs));
        // The operands never change, so without this the compiler could treat repeated calls as
        // one and move the work out of the loop.
        benchmark::ClobberMemory();
    }
}

void BM_train(benchmark::State& state, TrainFn train_fn) {
    Data d;
    int32_t err = 1000;
    for (auto _ : state) {
        train_fn(d.t, d.w[0], kInputs, err);
        err = -err;  // keeps the weights from drifting into saturation
        benchmark::ClobberMemory();
    }
}

void BM_dot_product_sets(benchmark::State& state, DotProductSetsFn dot) {
    Data d;
    int32_t out[kSets];
    for (auto _ : state) {
        dot(d.t, d.rows, kSets, kInputs, out);
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
    }
}

void BM_train_sets(benchmark::State& state, TrainSetsFn train_fn) {
    Data d;
    int32_t err[kSets] = {1000, -700, 300, -1200, 50, 900, -20};
    for (auto _ : state) {
        train_fn(d.t, d.rows, kSets, kInputs, err);
        // Each set takes a step and then its opposite, for the same reason as in BM_train.
        for (int32_t& e : err) e = -e;
        benchmark::ClobberMemory();
    }
}

// The context inputs of state.range(0) contexts, over 64 rounds of random
// runs, states and probabilities.
void BM_context_inputs(benchmark::State& state, ContextInputsFn fn) {
    const int32_t n = int32_t(state.range(0));
    constexpr int32_t rounds = 64;
    // Rounds n up to a multiple of eight, so that each round starts at such an index: 9 contexts
    // give a stride of 16, and 16 stay at 16.
    const int32_t stride = (n + 7) & ~7;
    std::mt19937 rng(2);
    std::vector<uint32_t> runs(size_t(rounds * stride));
    std::vector<int32_t> states(runs.size());
    std::vector<uint16_t> probs(runs.size());
    for (size_t i = 0; i < runs.size(); ++i) {
        // The low half holds 0 to 1024 and bits 16 to 23 a random byte.
        runs[i] = uint32_t(rng() % 1025) | (rng() & 0xFF) << 16;
        states[i] = int32_t(rng() & 0xFF);
        probs[i] = uint16_t(rng());
    }
    const ContextInputTables tables = {logit_table.table.data(), bit_history_table[0], one_sided_states.data()};
    // Six values per context, counted by the stride and not by n: 9 contexts get 96 places.
    std::vector<int16_t> out(size_t(6 * stride));
    int32_t round = 0;
    for (auto _ : state) {
        const size_t at = size_t(round * stride);
        // The shift binds before the or, so round 3 passes 9 together with 3, and round 0 passes 1
        // together with 0.
        fn(runs.data() + at, states.data() + at, probs.data() + at, n, 1 << (round & 7) | 1, round & 7, &tables,
           out.data());
        benchmark::ClobberMemory();
        // The mask wraps 63 to 0, which works only while rounds is a power of two.
        round = (round + 1) & (rounds - 1);
    }
}

void register_form(const char* name, const KernelForm& f) {
    const std::string suffix = std::string("/") + name;
    benchmark::RegisterBenchmark(("dot_product" + suffix).c_str(), BM_dot_product, f.dot_product);
    benchmark::RegisterBenchmark(("train" + suffix).c_str(), BM_train, f.train);
    benchmark::RegisterBenchmark(("dot_product_sets" + suffix).c_str(), BM_dot_product_sets, f.dot_product_sets);
    benchmark::RegisterBenchmark(("train_sets" + suffix).c_str(), BM_train_sets, f.train_sets);
    benchmark::RegisterBenchmark(("context_inputs" + suffix).c_str(), BM_context_inputs, f.context_inputs)
        ->Arg(1)->Arg(2)->Arg(3)->Arg(4)->Arg(5)->Arg(6)->Arg(8)->Arg(9)->Arg(14)->Arg(16)->Arg(20);
}

}  // namespace

int main(int argc, char** argv) {
    // A form the processor lacks is left out here, since running it could stop the whole program
    // on an illegal instruction.
    for (int32_t k = 0; k < kernel_form_count; ++k)
        if (kernel_forms[k]->supported()) register_form(kernel_forms[k]->name, *kernel_forms[k]);
    // register_form uses just the name and the five kernels, so the null member is not read.
    const KernelForm dispatched = {"dispatched", nullptr,    dot_product,   train,
                                   dot_product_sets, train_sets, context_inputs};
    register_form("dispatched", dispatched);
    // Registration has to come before RunSpecifiedBenchmarks, which runs what is registered by
    // then.
    benchmark::Initialize(&argc, argv);
    benchmark::AddCustomContext("kernel_form", kernel_form_name());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
