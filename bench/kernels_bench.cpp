// Time per call of the mixer kernels at the main mixer's 800 inputs, for each
// form and for the dispatched entry points.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>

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

template <int32_t (*Dot)(const int16_t*, const int16_t*, int32_t)>
void BM_dot_product(benchmark::State& state) {
    Data d;
    for (auto _ : state) {
        benchmark::DoNotOptimize(Dot(d.t, d.w, kInputs));
        benchmark::ClobberMemory();
    }
}

template <void (*Train)(const int16_t*, int16_t*, int32_t, int32_t)>
void BM_train(benchmark::State& state) {
    Data d;
    int32_t err = 1000;
    for (auto _ : state) {
        Train(d.t, d.w, kInputs, err);
        err = -err;  // keeps the weights from drifting into saturation
        benchmark::ClobberMemory();
    }
}

bool has_avx2() {
#if VORLIX_X86_KERNELS
    return __builtin_cpu_supports("avx2");
#else
    return false;
#endif
}

}  // namespace

BENCHMARK_TEMPLATE(BM_dot_product, dot_product_scalar)->Name("dot_product/scalar");
BENCHMARK_TEMPLATE(BM_train, train_scalar)->Name("train/scalar");
#if VORLIX_X86_KERNELS
BENCHMARK_TEMPLATE(BM_dot_product, dot_product_sse2)->Name("dot_product/sse2");
BENCHMARK_TEMPLATE(BM_train, train_sse2)->Name("train/sse2");
#endif
BENCHMARK_TEMPLATE(BM_dot_product, dot_product)->Name("dot_product/dispatched");
BENCHMARK_TEMPLATE(BM_train, train)->Name("train/dispatched");

int main(int argc, char** argv) {
#if VORLIX_X86_KERNELS
    if (has_avx2()) {
        benchmark::RegisterBenchmark("dot_product/avx2", BM_dot_product<dot_product_avx2>);
        benchmark::RegisterBenchmark("train/avx2", BM_train<train_avx2>);
    }
#endif
    benchmark::Initialize(&argc, argv);
    benchmark::AddCustomContext("kernel_form", kernel_form_name());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
