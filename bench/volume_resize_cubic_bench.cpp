// Cubic and 8-bit volume resize on 256^3 sources, and the thread scaling of
// zeltResize_32f_C1V.  Reports destination voxels per second ("vox/s").
//  - BM_Resize<T>/factor10/mode: the four cubic modes for 8u, 16u and 32f and
//    the 8-bit trilinear mode, whole volume into its cuboid, one thread.
//  - BM_ScipyZoom<T>/factor10: scipy.ndimage.zoom (order 3, single-threaded,
//    through /usr/bin/python3) on the same data; "lib vox/s" is the library's
//    B-spline resize of that data and "ratio" library over scipy.
//  - BM_Parallel32f/mode/threads: zeltResize_32f_C1V of a 128^3 source at
//    factor 2 (a 256^3 destination) with 1 thread up to every core.
#include <benchmark/benchmark.h>
#include <omp.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <type_traits>
#include <vector>

#include "zelt.h"

namespace {

constexpr int32_t kN = 256;

// The test volume: the pattern the scipy script makes too.
template <class T>
const std::vector<T>& sourceVolume(int32_t n) {
    static std::vector<T> v;
    static int32_t made = 0;
    if (made != n) {
        v.assign(size_t(n) * n * n, T(0));
        for (int32_t z = 0; z < n; ++z)
            for (int32_t y = 0; y < n; ++y)
                for (int32_t x = 0; x < n; ++x)
                    v[(size_t(z) * n + y) * n + x] = static_cast<T>((x * 7 + y * 13 + z * 29) % 1000);
        made = n;
    }
    return v;
}

template <class T>
ZeltStatus resizeContiguous(const T* src, int32_t n, T* dst, const Cuboid& box, double f, int32_t mode,
                            uint8_t* buf) {
    const VolumeSize vol{n, n, n};
    const Cuboid voi{0, 0, 0, n, n, n};
    const int32_t e = int32_t(sizeof(T));
    const int32_t ss = n * e, sps = n * n * e, ds = box.width * e, dps = box.width * box.height * e;
    // The destination pointer addresses voxel (0, 0, 0) of a volume whose box starts at 0.
    if constexpr (std::is_same_v<T, uint8_t>)
        return zeltResize_8u_C1V(src, vol, ss, sps, voi, dst, ds, dps, box, f, f, f, 0, 0, 0, mode, buf);
    else if constexpr (std::is_same_v<T, uint16_t>)
        return zeltResize_16u_C1V(src, vol, ss, sps, voi, dst, ds, dps, box, f, f, f, 0, 0, 0, mode, buf);
    else
        return zeltResize_32f_C1V(src, vol, ss, sps, voi, dst, ds, dps, box, f, f, f, 0, 0, 0, mode, buf);
}

// One call of the library: the resize of the n^3 pattern at factor f, timed.
template <class T>
struct Job {
    Cuboid box{};
    std::vector<T> dst;
    std::vector<uint8_t> buf;
    int32_t n, mode;
    double f;
    Job(int32_t n_, double f_, int32_t mode_) : n(n_), mode(mode_), f(f_) {
        const Cuboid voi{0, 0, 0, n, n, n};
        zeltGetResizeCuboid(voi, &box, f, f, f, 0, 0, 0, mode);
        dst.resize(size_t(box.width) * box.height * box.depth);
        int32_t size = 0;
        zeltResizeGetBufSize(voi, box, 1, mode, &size);
        buf.resize(static_cast<size_t>(size));
    }
    ZeltStatus run() { return resizeContiguous<T>(sourceVolume<T>(n).data(), n, dst.data(), box, f, mode, buf.data()); }
    double voxels() const { return double(box.width) * box.height * box.depth; }
};

template <class T>
void BM_Resize(benchmark::State& state) {
    omp_set_num_threads(1);
    Job<T> job(kN, static_cast<double>(state.range(0)) / 10.0, static_cast<int32_t>(state.range(1)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(job.run());
        benchmark::ClobberMemory();
    }
    state.counters["vox/s"] = benchmark::Counter(job.voxels(), benchmark::Counter::kIsIterationInvariantRate);
}

void cubicArgs(benchmark::internal::Benchmark* b) {
    for (int64_t mode : {INTERP_CUBIC_LAGRANGE, INTERP_CUBIC_BSPLINE, INTERP_CATMULL_ROM, INTERP_CUBIC_BC})
        for (int64_t f10 : {5, 15}) b->Args({f10, mode});
    b->ArgNames({"factor10", "mode"})->Unit(benchmark::kMillisecond)->UseRealTime();
}
BENCHMARK(BM_Resize<uint8_t>)->Apply(cubicArgs);
BENCHMARK(BM_Resize<uint16_t>)->Apply(cubicArgs);
BENCHMARK(BM_Resize<float>)->Apply(cubicArgs);
BENCHMARK(BM_Resize<uint8_t>)
    ->Args({5, INTERP_LINEAR})
    ->Args({15, INTERP_LINEAR})
    ->ArgNames({"factor10", "mode"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Seconds scipy.ndimage.zoom(order=3) takes on the same pattern (voxel
// centres mapped as the library maps them: grid_mode, edges replicated), or
// a negative value when python3 or scipy is missing.
double scipyZoomSeconds(const char* dtype, double factor) {
    std::string cmd =
        "/usr/bin/python3 -c \"import time, numpy as np; from scipy import ndimage; N=256; "
        "z, y, x = np.meshgrid(np.arange(N), np.arange(N), np.arange(N), indexing='ij'); "
        "v = ((x * 7 + y * 13 + z * 29) % 1000).astype(np." +
        std::string(dtype) + "); t = time.perf_counter(); ndimage.zoom(v, " + std::to_string(factor) +
        ", order=3, mode='nearest', grid_mode=True); print(time.perf_counter() - t)\" 2>/dev/null";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return -1;
    double s = -1;
    if (std::fscanf(p, "%lf", &s) != 1) s = -1;
    pclose(p);
    return s;
}

template <class T>
void BM_ScipyZoom(benchmark::State& state) {
    const double factor = static_cast<double>(state.range(0)) / 10.0;
    const char* dtype = std::is_same_v<T, uint8_t> ? "uint8" : std::is_same_v<T, uint16_t> ? "uint16" : "float32";
    omp_set_num_threads(1);
    Job<T> job(kN, factor, INTERP_CUBIC_BSPLINE);
    job.run();
    const auto t0 = std::chrono::steady_clock::now();
    job.run();
    const double lib = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    double scipy = -1;
    for (auto _ : state) {
        scipy = scipyZoomSeconds(dtype, factor);
        if (scipy <= 0) {
            state.SkipWithError("python3 with scipy not available");
            return;
        }
        state.SetIterationTime(scipy);
    }
    state.counters["vox/s"] = benchmark::Counter(job.voxels(), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["lib vox/s"] = job.voxels() / lib;
    state.counters["ratio"] = scipy / lib;
}
BENCHMARK(BM_ScipyZoom<uint8_t>)->Arg(5)->ArgName("factor10")->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScipyZoom<uint16_t>)->Arg(5)->ArgName("factor10")->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScipyZoom<float>)->Arg(5)->Arg(15)->ArgName("factor10")->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// Thread scaling: the core library reports omp_get_max_threads().
void BM_Parallel32f(benchmark::State& state) {
    const int32_t mode = static_cast<int32_t>(state.range(0));
    const int threads = static_cast<int>(state.range(1));
    omp_set_num_threads(threads);
    Job<float> job(kN / 2, 2.0, mode);
    for (auto _ : state) {
        benchmark::DoNotOptimize(job.run());
        benchmark::ClobberMemory();
    }
    omp_set_num_threads(omp_get_num_procs());
    state.counters["vox/s"] = benchmark::Counter(job.voxels(), benchmark::Counter::kIsIterationInvariantRate);
}
void parallelArgs(benchmark::internal::Benchmark* b) {
    const int cores = omp_get_num_procs();
    for (int64_t mode : {INTERP_NEAREST, INTERP_LINEAR, INTERP_CATMULL_ROM}) {
        for (int64_t t = 1; t < cores; t *= 2) b->Args({mode, t});
        b->Args({mode, cores});
    }
    b->ArgNames({"mode", "threads"})->Unit(benchmark::kMillisecond)->UseRealTime();
}
BENCHMARK(BM_Parallel32f)->Apply(parallelArgs);

}  // namespace

BENCHMARK_MAIN();
