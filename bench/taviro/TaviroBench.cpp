// Speed of the magnifier's library calls on 300 x 300 pictures, beside a plain copy of the same bytes.
// Every benchmark also reports how many heap allocations one call makes (counted by the shared malloc hook).
#include "TaviroDll.h"

#include "AllocationCounter.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <random>
#include <vector>


namespace {

constexpr size_t kBytes = 300 * 300 * 3;

const std::vector<uint8_t>& Source()
{
    static const std::vector<uint8_t> src = [] {
        std::vector<uint8_t> v(kBytes);
        std::mt19937 rng(1);
        // A dim picture with some structure, like night footage.
        for (size_t i = 0; i < v.size(); ++i)
            v[i] = uint8_t((i / 3 % 300) / 5 + rng() % 40);
        return v;
    }();
    return src;
}

// Runs fn once per iteration and reports the heap allocations of one call.
template <class Fn>
void Run(benchmark::State& state, Fn fn)
{
    std::vector<uint8_t> dst(kBytes);
    const uint8_t* src = Source().data();
    if (AllocationCounterActive()) {
        const long before = AllocationCount();
        for (int i = 0; i < 100; ++i)
            fn(src, dst.data());
        state.counters["allocs_per_call"] = double(AllocationCount() - before) / 100.0;
    }
    for (auto _ : state) {
        fn(src, dst.data());
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBytes));
}

void BM_Memcpy(benchmark::State& state)
{
    Run(state, [](const uint8_t* s, uint8_t* d) { std::memcpy(d, s, kBytes); });
}
BENCHMARK(BM_Memcpy);

void BM_ResizeImg(benchmark::State& state)
{
    const int zoom = int(state.range(0));
    const int method = int(state.range(1));
    Run(state, [&](const uint8_t* s, uint8_t* d) { ResizeImg(s, d, 300, 300, 150, 150, zoom, method); });
    state.SetLabel(method == TAVIRODLL_RESIZE_BILINEAR ? "bilinear" : "bicubic");
}
BENCHMARK(BM_ResizeImg)
    ->ArgNames({"zoom", "method"})
    ->ArgsProduct({{1, 2, 3}, {TAVIRODLL_RESIZE_BILINEAR, TAVIRODLL_RESIZE_BICUBIC}})
    ->Unit(benchmark::kMicrosecond);

void BM_GetEnhancement(benchmark::State& state)
{
    Run(state, [](const uint8_t* s, uint8_t* d) { GetEnhancement(s, d, 300, 300, 150, 150); });
}
BENCHMARK(BM_GetEnhancement)->Unit(benchmark::kMicrosecond);

void BM_GetEnhancement2(benchmark::State& state)
{
    Run(state, [](const uint8_t* s, uint8_t* d) { GetEnhancement2(s, d, 300, 300, 150, 150); });
}
BENCHMARK(BM_GetEnhancement2)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv)
{
    if (AllocationCounterActive()) {
        // Prove the hook sees allocations before trusting its zeros.
        const long before = AllocationCount();
        void* volatile probe = std::malloc(64);
        std::free(probe);
        void* volatile object = ::operator new(64);
        ::operator delete(object);
        std::printf("allocation hook: %s\n", AllocationCount() - before >= 2 ? "active" : "NOT active");
    } else {
        std::printf("allocation hook: off under sanitizers\n");
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
