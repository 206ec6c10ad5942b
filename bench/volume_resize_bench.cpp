// Nearest and trilinear volume resize, 16u and 32f, on a 256^3 source at
// factors 0.5, 1.5 and 2 (the whole volume into its cuboid), on the calling
// thread.  Reports destination voxels per second ("vox/s").
// bench/volume_resize_scipy.py runs this binary and scipy.ndimage.zoom on
// the same data and prints the ratios.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "zelt.h"

namespace {

constexpr int32_t kN = 256;

// The shared test volume: a deterministic pattern the scipy script makes too.
template <class T>
const std::vector<T>& sourceVolume() {
    static const std::vector<T> v = [] {
        std::vector<T> s(size_t(kN) * kN * kN);
        for (int32_t z = 0; z < kN; ++z)
            for (int32_t y = 0; y < kN; ++y)
                for (int32_t x = 0; x < kN; ++x)
                    s[(size_t(z) * kN + y) * kN + x] = static_cast<T>((x * 7 + y * 13 + z * 29) % 1000);
        return s;
    }();
    return v;
}

template <class T>
ZeltStatus resizePlanar(const T* const* src, VolumeSize vol, int32_t srcStep, Cuboid voi, T* const* dst,
                        int32_t dstStep, Cuboid dvoi, double f, int32_t mode, uint8_t* buf) {
    if constexpr (sizeof(T) == 2)
        return zeltResize_16u_C1PV(src, vol, srcStep, voi, dst, dstStep, dvoi, f, f, f, 0, 0, 0, mode, buf);
    else
        return zeltResize_32f_C1PV(src, vol, srcStep, voi, dst, dstStep, dvoi, f, f, f, 0, 0, 0, mode, buf);
}

template <class T>
void BM_Resize(benchmark::State& state) {
    const double factor = static_cast<double>(state.range(0)) / 10.0;
    const int32_t mode = static_cast<int32_t>(state.range(1));
    const std::vector<T>& src = sourceVolume<T>();
    const VolumeSize vol{kN, kN, kN};
    const Cuboid voi{0, 0, 0, kN, kN, kN};
    Cuboid box;
    zeltGetResizeCuboid(voi, &box, factor, factor, factor, 0, 0, 0, mode);
    std::vector<T> dst(size_t(box.width) * box.height * box.depth);
    std::vector<const T*> sp(kN);
    std::vector<T*> dp(box.depth);
    for (int32_t z = 0; z < kN; ++z) sp[z] = src.data() + size_t(z) * kN * kN;
    for (int32_t z = 0; z < box.depth; ++z) dp[z] = dst.data() + size_t(z) * box.width * box.height;
    int32_t size = 0;
    zeltResizeGetBufSize(voi, box, 1, mode, &size);
    std::vector<uint8_t> buf(static_cast<size_t>(size));
    for (auto _ : state) {
        ZeltStatus st = resizePlanar<T>(sp.data(), vol, kN * int32_t(sizeof(T)), voi, dp.data(),
                                        box.width * int32_t(sizeof(T)), box, factor, mode, buf.data());
        benchmark::DoNotOptimize(st);
        benchmark::ClobberMemory();
    }
    const double voxels = double(box.width) * box.height * box.depth;
    state.counters["vox/s"] = benchmark::Counter(voxels, benchmark::Counter::kIsIterationInvariantRate);
}

void args(benchmark::internal::Benchmark* b) {
    for (int64_t mode : {INTERP_NEAREST, INTERP_LINEAR})
        for (int64_t f10 : {5, 15, 20}) b->Args({f10, mode});
    b->ArgNames({"factor10", "mode"})->Unit(benchmark::kMillisecond)->UseRealTime();
}
BENCHMARK(BM_Resize<uint16_t>)->Apply(args);
BENCHMARK(BM_Resize<float>)->Apply(args);

}  // namespace

BENCHMARK_MAIN();
