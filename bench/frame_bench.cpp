// Internal vector helpers: dot product and large clears against memset.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "frame/frame.h"

namespace {

// Times a dot product of two float arrays, then a large zero fill beside std::memset. The two
// clears run over the same five sizes on 64-byte aligned blocks, so their byte rates compare
// directly. Buffers are set up outside the timed loops.
void BM_DotProd(benchmark::State& state) {
    const int32_t n = static_cast<int32_t>(state.range(0));
    std::vector<float> a(n + 16, 1.25f), b(n + 16, 0.5f);
    float r = 0;
    for (auto _ : state) {
        ownDotProd_32f(a.data(), b.data(), n, &r);
        benchmark::DoNotOptimize(r);
    }
    // Each element reads one 4-byte float from both arrays, hence 8 bytes: n = 64 counts 512 bytes
    // per iteration.
    state.SetBytesProcessed(state.iterations() * int64_t(n) * 8);
}
BENCHMARK(BM_DotProd)->RangeMultiplier(8)->Range(64, 1 << 22);

void BM_ZeroLarge(benchmark::State& state) {
    const int32_t bytes = static_cast<int32_t>(state.range(0));
    uint8_t* p = static_cast<uint8_t*>(std::aligned_alloc(64, bytes));
    for (auto _ : state) {
        ownZeroBytesLarge(p, bytes);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * int64_t(bytes));
    std::free(p);
}
BENCHMARK(BM_ZeroLarge)->Arg(1 << 16)->Arg(1 << 20)->Arg(4 << 20)->Arg(64 << 20)->Arg(256 << 20);

void BM_Memset(benchmark::State& state) {
    const size_t bytes = static_cast<size_t>(state.range(0));
    uint8_t* p = static_cast<uint8_t*>(std::aligned_alloc(64, bytes));
    for (auto _ : state) {
        std::memset(p, 0, bytes);
        // Makes the cleared bytes count as observed, otherwise the compiler could drop the memset
        // as dead stores.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * int64_t(bytes));
    std::free(p);
}
BENCHMARK(BM_Memset)->Arg(1 << 16)->Arg(1 << 20)->Arg(4 << 20)->Arg(64 << 20)->Arg(256 << 20);

}  // namespace

BENCHMARK_MAIN();
