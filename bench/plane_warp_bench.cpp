// The single-plane warp beside OpenCV's warpAffine on one thread, on the
// same images and matrix: nearest (8u and 32f C1, INTER_NEAREST) and
// bilinear (8u, 16u and 32f C1, INTER_LINEAR), a rotation by 10 degrees
// with scale 0.9 about the image centre, 2048 x 2048 and 16 x 16; and the
// bilinear warp with and without edge smoothing at 1024 x 1024 and 2048 x
// 2048 (no peer library offers the blend), with the time it adds; the
// Catmull-Rom and Lagrange warps (8u and 32f C1) beside INTER_CUBIC (16
// taps, a = -0.75), and the Lagrange warp beside the remap engine's Lagrange
// kernel on ready-made float32 maps of the same points (what the warp's
// coordinate rows cost).  Rates
// are destination-image pixels per second (both write the whole destination
// region here, OpenCV its border outside the quadrangle); the ratios are
// printed at the end.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "bench_rates.h"
#include "plane/remap/remap.h"
#include "plane/warp/warp.h"

#if defined(ZELT_HAVE_OPENCV)
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

namespace {

// Source to destination, and its inverse for OpenCV's WARP_INVERSE_MAP.
struct Mapping {
    // Both matrices are 2 x 3 in row order: x' = a[0] * x + a[1] * y + a[2], and y' likewise from
    // a[3] to a[5].
    double a[6], inv[6];
    explicit Mapping(int n) {
        const double t = 10.0 * M_PI / 180.0, c = 0.9 * std::cos(t), s = 0.9 * std::sin(t), h = (n - 1) / 2.0;
        // The translations are chosen so that the centre (h, h) maps to itself. For n = 16, h is
        // 7.5, c about 0.886 and s about 0.156, which gives a[2] of about 2.02 and a[5] of about
        // -0.32.
        const double v[6] = {c, -s, h - (c * h - s * h), s, c, h - (s * h + c * h)};
        for (int i = 0; i < 6; ++i) a[i] = v[i];
        // Equals c * c + s * s = 0.81 for every n, so the divisions below never meet zero.
        const double det = a[0] * a[4] - a[1] * a[3];
        // The 2 x 2 part is inverted by cofactors, and the third column is minus that inverse
        // applied to the translation. inv[0] comes to about 0.886 / 0.81 = 1.094, a little over
        // one source pixel per destination pixel.
        const double w[6] = {a[4] / det, -a[1] / det, (a[1] * a[5] - a[4] * a[2]) / det,
                             -a[3] / det, a[0] / det, (a[3] * a[2] - a[0] * a[5]) / det};
        for (int i = 0; i < 6; ++i) inv[i] = w[i];
    }
};

void report(benchmark::State& state, int n) {
    // kIsRate only divides by time, so the iteration count has to be multiplied in here. That is
    // why report is called after the timing loop, when the count is final. These benchmarks don't
    // ask for real time, so the divisor is CPU time.
    state.counters["Mpix/s"] = benchmark::Counter(double(n) * n * double(state.iterations()) / 1e6,
                                                  benchmark::Counter::kIsRate);
}

template <class T>
std::vector<T> sourceImage(int n) {
    std::vector<T> v(size_t(n) * n);
    // Multiplicative hashing gives a repeatable image that changes from pixel to pixel. With a
    // 64-bit size_t, i = 2 yields 316: 16u and float keep it, while 8u wraps to 60.
    for (size_t i = 0; i < v.size(); ++i) v[i] = T((i * 2654435761u) >> 24);
    return v;
}

template <class T>
void zeltWarp(benchmark::State& state, int32_t type, int32_t mode) {
    // T and the type code must describe the same pixel, because the code is all that tells the
    // untyped warp how to read the buffers. The matrix and both images are set up before the loop
    // and stay out of the timing.
    const int n = int(state.range(0));
    const Mapping m(n);
    const std::vector<T> src = sourceImage<T>(n);
    std::vector<T> dst(size_t(n) * n);
    // Row steps are in bytes: 2048 for 8u and 8192 for 32f at n = 2048.
    const int32_t step = int32_t(n * sizeof(T));
    for (auto _ : state) {
        // Takes the forward matrix m.a, source to destination, whereas the OpenCV and remap runs
        // below use m.inv. Both rectangles cover their whole image.
        const ZeltStatus s = localWarpAffine2D(src.data(), ImageSize{n, n}, step, ImageRect{0, 0, n, n}, dst.data(),
                                               step, ImageRect{0, 0, n, n}, warpFormatCode(type, kLayoutC1), m.a, mode);
        benchmark::DoNotOptimize(s);
        benchmark::ClobberMemory();
    }
    report(state, n);
}
// These function names are also lookup keys: main joins "BM_Zelt", mode, type and size, as in
// "BM_Zelt_nearest_8u/2048". A renamed function silently drops out of the summary.
void BM_Zelt_nearest_8u(benchmark::State& state) { zeltWarp<uint8_t>(state, kWarp8u, INTERP_NEAREST); }
void BM_Zelt_nearest_32f(benchmark::State& state) { zeltWarp<float>(state, kWarp32f, INTERP_NEAREST); }
void BM_Zelt_linear_8u(benchmark::State& state) { zeltWarp<uint8_t>(state, kWarp8u, INTERP_LINEAR); }
void BM_Zelt_linear_16u(benchmark::State& state) { zeltWarp<uint16_t>(state, kWarp16u, INTERP_LINEAR); }
void BM_Zelt_linear_32f(benchmark::State& state) { zeltWarp<float>(state, kWarp32f, INTERP_LINEAR); }
// Smoothing is a flag added to the interpolation mode, so the run differs from BM_Zelt_linear_8u
// in that bit alone.
void BM_Zelt_linearSmooth_8u(benchmark::State& state) {
    zeltWarp<uint8_t>(state, kWarp8u, INTERP_LINEAR | INTERP_SMOOTH_EDGE);
}
void BM_Zelt_linearSmooth_32f(benchmark::State& state) {
    zeltWarp<float>(state, kWarp32f, INTERP_LINEAR | INTERP_SMOOTH_EDGE);
}
void BM_Zelt_catmullRom_8u(benchmark::State& state) { zeltWarp<uint8_t>(state, kWarp8u, INTERP_CATMULL_ROM); }
void BM_Zelt_catmullRom_32f(benchmark::State& state) { zeltWarp<float>(state, kWarp32f, INTERP_CATMULL_ROM); }
void BM_Zelt_lagrange_8u(benchmark::State& state) { zeltWarp<uint8_t>(state, kWarp8u, INTERP_CUBIC_LAGRANGE); }
void BM_Zelt_lagrange_32f(benchmark::State& state) { zeltWarp<float>(state, kWarp32f, INTERP_CUBIC_LAGRANGE); }
BENCHMARK(BM_Zelt_catmullRom_8u)->Arg(2048)->Arg(16);
BENCHMARK(BM_Zelt_catmullRom_32f)->Arg(2048)->Arg(16);
BENCHMARK(BM_Zelt_lagrange_8u)->Arg(2048)->Arg(16);
BENCHMARK(BM_Zelt_lagrange_32f)->Arg(2048)->Arg(16);

// The remap engine's Lagrange entry over the whole destination with float32
// maps of the warp's inverse (points outside the source are skipped there).
template <class T>
void remapLagrange(benchmark::State& state, ZeltStatus (*entry)(const T*, ImageSize, int32_t, ImageRect, const float*,
                                                                  int32_t, const float*, int32_t, T*, int32_t,
                                                                  ImageSize, int32_t)) {
    const int n = int(state.range(0));
    const Mapping m(n);
    const std::vector<T> src = sourceImage<T>(n);
    std::vector<T> dst(size_t(n) * n);
    // Filled before the timing loop, so the measured time covers the kernel and the reading of the
    // maps but not the computing of coordinates.
    std::vector<float> mx(size_t(n) * n), my(size_t(n) * n);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            // Each entry holds the source point of destination pixel (x, y). For n = 16, pixel (0,
            // 0) maps to about (-2.15, 0.74), left of the source.
            mx[size_t(y) * n + x] = float(m.inv[0] * x + m.inv[1] * y + m.inv[2]);
            my[size_t(y) * n + x] = float(m.inv[3] * x + m.inv[4] * y + m.inv[5]);
        }
    // The maps are float whatever T is, so they need their own step: at n = 2048 an 8u image steps
    // by 2048 bytes and its maps by 8192.
    const int32_t step = int32_t(n * sizeof(T)), mapStep = int32_t(n * sizeof(float));
    for (auto _ : state) {
        const ZeltStatus s = entry(src.data(), ImageSize{n, n}, step, ImageRect{0, 0, n, n}, mx.data(), mapStep,
                                   my.data(), mapStep, dst.data(), step, ImageSize{n, n}, INTERP_CUBIC_LAGRANGE);
        benchmark::DoNotOptimize(s);
        benchmark::ClobberMemory();
    }
    report(state, n);
}
// The entry is passed as a function pointer whose signature contains T, so a mismatched pixel type
// fails to compile.
void BM_RemapMaps_lagrange_8u(benchmark::State& state) { remapLagrange<uint8_t>(state, localRemap2D_8u_C1); }
void BM_RemapMaps_lagrange_32f(benchmark::State& state) { remapLagrange<float>(state, localRemap2D_32f_C1); }
BENCHMARK(BM_RemapMaps_lagrange_8u)->Arg(2048)->Arg(16);
BENCHMARK(BM_RemapMaps_lagrange_32f)->Arg(2048)->Arg(16);

BENCHMARK(BM_Zelt_nearest_8u)->Arg(2048)->Arg(16);
BENCHMARK(BM_Zelt_nearest_32f)->Arg(2048)->Arg(16);
// The 1024 size is here as the baseline for the edge-smoothing runs below; the OpenCV comparison
// uses 2048 and 16.
BENCHMARK(BM_Zelt_linear_8u)->Arg(2048)->Arg(1024)->Arg(16);
BENCHMARK(BM_Zelt_linear_16u)->Arg(2048)->Arg(16);
BENCHMARK(BM_Zelt_linear_32f)->Arg(2048)->Arg(1024)->Arg(16);
BENCHMARK(BM_Zelt_linearSmooth_8u)->Arg(2048)->Arg(1024);
BENCHMARK(BM_Zelt_linearSmooth_32f)->Arg(2048)->Arg(1024);

#if defined(ZELT_HAVE_OPENCV)
template <class T>
void openCVWarp(benchmark::State& state, int cvType, int flags) {
    const int n = int(state.range(0));
    // Holds OpenCV to one thread, which the printed "1 thread" label relies on.
    cv::setNumThreads(1);
    const Mapping m(n);
    std::vector<T> data = sourceImage<T>(n);
    // Wraps the vector without copying, so data has to outlive the loop. cvType must match T,
    // since the constructor takes an untyped pointer.
    const cv::Mat src(n, n, cvType, data.data());
    cv::Mat dst(n, n, cvType);
    // cv::Mat takes a non-const pointer, hence the cast; the matrix is only read. inv already has
    // the row order of a 2 x 3 CV_64F matrix.
    const cv::Mat M(2, 3, CV_64F, const_cast<double*>(m.inv));
    for (auto _ : state) {
        // WARP_INVERSE_MAP says that M already leads from destination to source. Without the flag
        // OpenCV would invert it and apply the opposite rotation.
        cv::warpAffine(src, dst, M, dst.size(), flags | cv::WARP_INVERSE_MAP, cv::BORDER_CONSTANT);
        benchmark::DoNotOptimize(dst.data);
        benchmark::ClobberMemory();
    }
    report(state, n);
}
// The template argument and the CV_ type are stated separately and must agree. The names mirror
// the BM_Zelt ones, so that one suffix finds both partners.
void BM_OpenCV_nearest_8u(benchmark::State& state) { openCVWarp<uint8_t>(state, CV_8UC1, cv::INTER_NEAREST); }
void BM_OpenCV_nearest_32f(benchmark::State& state) { openCVWarp<float>(state, CV_32FC1, cv::INTER_NEAREST); }
void BM_OpenCV_linear_8u(benchmark::State& state) { openCVWarp<uint8_t>(state, CV_8UC1, cv::INTER_LINEAR); }
void BM_OpenCV_linear_16u(benchmark::State& state) { openCVWarp<uint16_t>(state, CV_16UC1, cv::INTER_LINEAR); }
void BM_OpenCV_linear_32f(benchmark::State& state) { openCVWarp<float>(state, CV_32FC1, cv::INTER_LINEAR); }
void BM_OpenCV_cubic_8u(benchmark::State& state) { openCVWarp<uint8_t>(state, CV_8UC1, cv::INTER_CUBIC); }
void BM_OpenCV_cubic_32f(benchmark::State& state) { openCVWarp<float>(state, CV_32FC1, cv::INTER_CUBIC); }
BENCHMARK(BM_OpenCV_cubic_8u)->Arg(2048)->Arg(16);
BENCHMARK(BM_OpenCV_cubic_32f)->Arg(2048)->Arg(16);
BENCHMARK(BM_OpenCV_nearest_8u)->Arg(2048)->Arg(16);
BENCHMARK(BM_OpenCV_nearest_32f)->Arg(2048)->Arg(16);
BENCHMARK(BM_OpenCV_linear_8u)->Arg(2048)->Arg(16);
BENCHMARK(BM_OpenCV_linear_16u)->Arg(2048)->Arg(16);
BENCHMARK(BM_OpenCV_linear_32f)->Arg(2048)->Arg(16);
#endif

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    zelt_bench::RateReporter reporter("Mpix/s");
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The lookups below depend on the run above having finished; a benchmark that was filtered out
    // has no entry.
    const std::map<std::string, double>& rates = reporter.rates;
    struct Row {
        const char *mode, *type, *cvName;
    };
    // mode and type must spell the benchmark names exactly, while cvName is only printed.
    const Row rows[] = {{"nearest", "8u", "INTER_NEAREST"}, {"nearest", "32f", "INTER_NEAREST"},
                        {"linear", "8u", "INTER_LINEAR"},   {"linear", "16u", "INTER_LINEAR"},
                        {"linear", "32f", "INTER_LINEAR"}};
    for (const Row& r : rows) {
        for (const char* size : {"2048", "16"}) {
            const std::string suffix = std::string("_") + r.mode + "_" + r.type + "/" + size;
            const auto z = rates.find("BM_Zelt" + suffix);
            const auto o = rates.find("BM_OpenCV" + suffix);
            // A row needs both partners, so a build without OpenCV prints none of this table. The
            // zero check protects the division.
            if (z == rates.end() || o == rates.end() || o->second <= 0) continue;
            std::printf("%s %s C1 %sx%s: %.1f Mpix/s, %.2fx OpenCV warpAffine %s 1 thread (%.1f Mpix/s)\n", r.mode,
                        r.type, size, size, z->second, z->second / o->second, r.cvName, o->second);
        }
    }
    // The cubic warps beside OpenCV's bicubic warp, and the Lagrange warp
    // beside the remap kernel on ready-made maps.
    for (const char* mode : {"catmullRom", "lagrange"}) {
        for (const char* type : {"8u", "32f"}) {
            for (const char* size : {"2048", "16"}) {
                // Mode is left out of the suffix because the OpenCV and remap names don't carry
                // it: "_8u/2048" completes "BM_OpenCV_cubic" and, after the mode,
                // "BM_Zelt_catmullRom".
                const std::string suffix = std::string("_") + type + "/" + size;
                const auto z = rates.find(std::string("BM_Zelt_") + mode + suffix);
                const auto o = rates.find("BM_OpenCV_cubic" + suffix);
                const auto r = rates.find("BM_RemapMaps_lagrange" + suffix);
                // Only the warp's own rate is required here. The two comparisons are added when
                // their partners ran, so the row is still printed without OpenCV.
                if (z == rates.end()) continue;
                std::printf("%s %s C1 %sx%s: %.1f Mpix/s", mode, type, size, size, z->second);
                if (o != rates.end() && o->second > 0)
                    std::printf(", %.2fx OpenCV warpAffine INTER_CUBIC 1 thread (%.1f Mpix/s)", z->second / o->second,
                                o->second);
                // The maps were timed with the Lagrange kernel alone, so a Catmull-Rom row must
                // not be set against them. Building a std::string compares the text rather than
                // the pointers.
                if (std::string(mode) == "lagrange" && r != rates.end() && r->second > 0)
                    std::printf(", %.2fx the remap Lagrange kernel on ready maps (%.1f Mpix/s)", z->second / r->second,
                                r->second);
                std::printf("\n");
            }
        }
    }
    // The edge smoothing has no peer: its cost beside the plain warp.
    for (const char* type : {"8u", "32f"}) {
        for (const char* size : {"2048", "1024"}) {
            const std::string suffix = std::string("_") + type + "/" + size;
            const auto plain = rates.find("BM_Zelt_linear" + suffix);
            const auto smooth = rates.find("BM_Zelt_linearSmooth" + suffix);
            if (plain == rates.end() || smooth == rates.end() || smooth->second <= 0) continue;
            // Time is the inverse of rate, so the added time is plain / smooth - 1: 400 Mpix/s
            // without and 320 with smoothing gives +25.0%.
            std::printf("linear %s C1 %sx%s with edge smoothing: %.1f Mpix/s, %.1f Mpix/s without, %+.1f%% time\n",
                        type, size, size, smooth->second, plain->second,
                        100.0 * (plain->second / smooth->second - 1.0));
        }
    }
    benchmark::Shutdown();
    return 0;
}
