// Time per call of the mixer kernels at the main mixer's 800 inputs, for each
// form and for the dispatched entry points.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <string>

#include "kernels/kernel_forms.h"
#include "kernels/kernels.h"

namespace {

constexpr int32_t kInputs = 800;

struct Data {
    alignas(64) int16_t t[kInputs];
    alignas(64) int16_t w[kInputs];
    Data() {
        std::mt19937 rng(1);
        for (int i = 0; i < kInputs; ++i) {
            t[i] = int16_t(int32_t(rng() % 4095) - 2047);
            w[i] = int16_t(int32_t(rng() % 16384) - 8192);
        }
    }
};

void BM_dot_product(benchmark::State& state, DotProductFn dot) {
    Data d;
    for (auto _ : state) {
        benchmark::DoNotOptimize(dot(d.t, d.w, kInputs));
        benchmark::ClobberMemory();
    }
}

void BM_train(benchmark::State& state, TrainFn train_fn) {
    Data d;
    int32_t err = 1000;
    for (auto _ : state) {
        train_fn(d.t, d.w, kInputs, err);
        err = -err;  // keeps the weights from drifting into saturation
        benchmark::ClobberMemory();
    }
}

}  // namespace

int main(int argc, char** argv) {
    for (int32_t k = 0; k < kernel_form_count; ++k) {
        const KernelForm& f = *kernel_forms[k];
        if (!f.supported()) continue;
        benchmark::RegisterBenchmark((std::string("dot_product/") + f.name).c_str(), BM_dot_product, f.dot_product);
        benchmark::RegisterBenchmark((std::string("train/") + f.name).c_str(), BM_train, f.train);
    }
    benchmark::RegisterBenchmark("dot_product/dispatched", BM_dot_product, dot_product);
    benchmark::RegisterBenchmark("train/dispatched", BM_train, train);
    benchmark::Initialize(&argc, argv);
    benchmark::AddCustomContext("kernel_form", kernel_form_name());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
