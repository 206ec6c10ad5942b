// Edge-smoothing cubic remap of a 1024 x 1024 one-channel image through a
// 10 degree rotation with scale 1.1 about the centre (so a share of the
// points falls in the band and beyond it), 8u and 32f, Lagrange and
// Catmull-Rom, on the calling thread.  Beside it the same codes without the
// flag (the first table) and single-threaded cv::remap INTER_CUBIC
// (BORDER_TRANSPARENT) on the same data; the ratios are printed at the end.
// Rates are destination Mpix/s.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "plane/remap/remap.h"
#include "bench_rates.h"

#if defined(ZELT_HAVE_OPENCV)
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

namespace {

// Side of the source, the destination and both maps, so one constant fixes every row step below:
// kN bytes for 8u rows and kN * 4 = 4096 bytes for float rows.
constexpr int32_t kN = 1024;

// Images and coordinate maps shared by every benchmark here. The sources and maps are filled once
// and then only read; the destinations are overwritten by each run and never compared.
struct Data {
    std::vector<uint8_t> src8, dst8;
    std::vector<float> src32, dst32, xs, ys;
    Data() : src8(size_t(kN) * kN), dst8(size_t(kN) * kN), src32(size_t(kN) * kN), dst32(size_t(kN) * kN),
             xs(size_t(kN) * kN), ys(size_t(kN) * kN) {
        for (int32_t y = 0; y < kN; ++y)
            for (int32_t x = 0; x < kN; ++x) {
                const size_t k = size_t(y) * kN + x;
                // The cast keeps the low 8 bits, which gives a repeatable texture without a random
                // generator. For x = 10, y = 1 it is (70 + 13) ^ 1 = 82, and the float image then
                // holds 82 * 0.75 + 0.125 = 61.625.
                src8[k] = static_cast<uint8_t>((x * 7 + y * 13) ^ (x >> 3));
                src32[k] = static_cast<float>(src8[k]) * 0.75f + 0.125f;
            }
        // The centre is 511.5, halfway between pixels 511 and 512, so the rotation treats all four
        // sides alike.
        const double c = (kN - 1) / 2.0, a = 10.0 * M_PI / 180.0, s = 1.1;
        for (int32_t j = 0; j < kN; ++j)
            for (int32_t i = 0; i < kN; ++i) {
                const double dx = i - c, dy = j - c;
                // The maps run from destination to source: entry (i, j) says where to sample.
                // Destination (0, 0) reads from about (55.1, -140.3), above the source, so the
                // corners supply the points beyond the edge.
                xs[size_t(j) * kN + i] = static_cast<float>(c + s * (std::cos(a) * dx - std::sin(a) * dy));
                ys[size_t(j) * kN + i] = static_cast<float>(c + s * (std::sin(a) * dx + std::cos(a) * dy));
            }
    }
};

// Built on the first call. The benchmarks call it ahead of their timing loops, so filling the
// arrays is never timed.
Data& data() {
    static Data d;
    return d;
}

void report(benchmark::State& state) {
    // This counter kind multiplies by the iteration count itself, so the value is the 1.048576
    // Mpix of a single pass. At 2 ms a pass it reports about 524 Mpix/s.
    state.counters["Mpix/s"] = benchmark::Counter(double(kN) * kN * 1e-6, benchmark::Counter::kIsIterationInvariantRate);
}

// code: the interpolation argument (with or without INTERP_SMOOTH_EDGE).
void BM_Zelt(benchmark::State& state, int32_t code, bool wide) {
    Data& d = data();
    const ImageSize size{kN, kN};
    const ImageRect roi{0, 0, kN, kN};
    for (auto _ : state) {
        ZeltStatus st;
        if (wide)
            st = localRemap2D_32f_C1(d.src32.data(), size, kN * 4, roi, d.xs.data(), kN * 4, d.ys.data(), kN * 4,
                                     d.dst32.data(), kN * 4, size, code);
        else
            st = localRemap2D_8u_C1(d.src8.data(), size, kN, roi, d.xs.data(), kN * 4, d.ys.data(), kN * 4,
                                    d.dst8.data(), kN, size, code);
        benchmark::DoNotOptimize(st);
        // Makes the compiler assume the destination is read, so the stores of a pass can't be
        // dropped.
        benchmark::ClobberMemory();
    }
    report(state);
}

#if defined(ZELT_HAVE_OPENCV)
// The unnamed integer is ignored; it keeps the signature equal to BM_Zelt's, so one registration
// macro serves both.
void BM_OpenCV(benchmark::State& state, int32_t, bool wide) {
    Data& d = data();
    cv::setNumThreads(1);
    const cv::Mat mx(kN, kN, CV_32F, d.xs.data()), my(kN, kN, CV_32F, d.ys.data());
    cv::Mat src = wide ? cv::Mat(kN, kN, CV_32F, d.src32.data()) : cv::Mat(kN, kN, CV_8U, d.src8.data());
    // The header wraps the shared buffer without a copy. Its size and type already match what
    // cv::remap needs, so OpenCV writes in place and allocates nothing for the output in the loop.
    cv::Mat dst = wide ? cv::Mat(kN, kN, CV_32F, d.dst32.data()) : cv::Mat(kN, kN, CV_8U, d.dst8.data());
    for (auto _ : state) {
        cv::remap(src, dst, mx, my, cv::INTER_CUBIC, cv::BORDER_TRANSPARENT);
        benchmark::ClobberMemory();
    }
    report(state);
}
#endif

constexpr int32_t kSmooth = INTERP_SMOOTH_EDGE;
// The captured name and UseRealTime both shape the key that main looks up, for example
// "BM_Zelt/smooth_lagrange_8u/real_time". Change either and the summary loses that row.
#define ZELT_SMOOTH_CUBIC_BENCH(fn, name, code, wide) \
    BENCHMARK_CAPTURE(fn, name, code, wide)->Unit(benchmark::kMillisecond)->UseRealTime()
ZELT_SMOOTH_CUBIC_BENCH(BM_Zelt, smooth_lagrange_8u, kSmooth | INTERP_CUBIC_LAGRANGE, false);
ZELT_SMOOTH_CUBIC_BENCH(BM_Zelt, smooth_catmullrom_8u, kSmooth | INTERP_CATMULL_ROM, false);
ZELT_SMOOTH_CUBIC_BENCH(BM_Zelt, smooth_lagrange_32f, kSmooth | INTERP_CUBIC_LAGRANGE, true);
ZELT_SMOOTH_CUBIC_BENCH(BM_Zelt, smooth_catmullrom_32f, kSmooth | INTERP_CATMULL_ROM, true);
ZELT_SMOOTH_CUBIC_BENCH(BM_Zelt, plain_lagrange_8u, INTERP_CUBIC_LAGRANGE, false);
ZELT_SMOOTH_CUBIC_BENCH(BM_Zelt, plain_catmullrom_8u, INTERP_CATMULL_ROM, false);
ZELT_SMOOTH_CUBIC_BENCH(BM_Zelt, plain_lagrange_32f, INTERP_CUBIC_LAGRANGE, true);
ZELT_SMOOTH_CUBIC_BENCH(BM_Zelt, plain_catmullrom_32f, INTERP_CATMULL_ROM, true);
#if defined(ZELT_HAVE_OPENCV)
ZELT_SMOOTH_CUBIC_BENCH(BM_OpenCV, cubic_8u, 0, false);
ZELT_SMOOTH_CUBIC_BENCH(BM_OpenCV, cubic_32f, 0, true);
#endif

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    zelt_bench::RateReporter reporter("Mpix/s");
    // A reference, not a copy: it is bound before the run and must show the rates gathered during
    // it.
    const std::map<std::string, double>& rates = reporter.rates;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const char* t : {"8u", "32f"})
        for (const char* f : {"lagrange", "catmullrom"}) {
            const auto s = rates.find(std::string("BM_Zelt/smooth_") + f + "_" + t + "/real_time");
            const auto p = rates.find(std::string("BM_Zelt/plain_") + f + "_" + t + "/real_time");
            // One OpenCV figure per pixel type serves both kernels, as the key holds no kernel
            // name.
            const auto o = rates.find(std::string("BM_OpenCV/cubic_") + t + "/real_time");
            // A benchmark filter can leave out any entry. Without the smooth rate there is no row;
            // a missing partner only drops its own ratio.
            if (s == rates.end()) continue;
            std::printf("smooth %-10s %-3s %7.1f Mpix/s", f, t, s->second);
            // Rates are divided, so above 1 means the smoothed call is faster: 150 against 300
            // Mpix/s prints 0.50x.
            if (p != rates.end() && p->second > 0) std::printf(", %.2fx the unsmoothed member", s->second / p->second);
            if (o != rates.end() && o->second > 0)
                std::printf(", %.2fx single-threaded cv::remap INTER_CUBIC (%.1f Mpix/s)", s->second / o->second,
                            o->second);
            std::printf("\n");
        }
    benchmark::Shutdown();
    return 0;
}
