// Single-plane remap of a 2048 x 2048 one-channel image through a 10 degree
// rotation with scale 0.9 about the centre, nearest and bilinear, 8u and 32f,
// on the calling thread.  Beside it single-threaded cv::remap (two float
// maps, BORDER_TRANSPARENT) on the same data; the ratios are printed at the
// end.  Rates are destination Mpix/s.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "plane/remap/remap.h"

#if defined(ZELT_HAVE_OPENCV)
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

namespace {

constexpr int32_t kN = 2048;

struct Data {
    std::vector<uint8_t> src8, dst8;
    std::vector<float> src32, dst32, xs, ys;
    Data() : src8(size_t(kN) * kN), dst8(size_t(kN) * kN), src32(size_t(kN) * kN), dst32(size_t(kN) * kN),
             xs(size_t(kN) * kN), ys(size_t(kN) * kN) {
        for (int32_t y = 0; y < kN; ++y)
            for (int32_t x = 0; x < kN; ++x) {
                const size_t k = size_t(y) * kN + x;
                src8[k] = static_cast<uint8_t>((x * 7 + y * 13) ^ (x >> 3));
                src32[k] = static_cast<float>(src8[k]) * 0.75f + 0.125f;
            }
        // Source point of each destination pixel: the centre plus 0.9 times
        // the offset rotated by 10 degrees.
        const double c = (kN - 1) / 2.0, a = 10.0 * M_PI / 180.0, s = 0.9;
        for (int32_t j = 0; j < kN; ++j)
            for (int32_t i = 0; i < kN; ++i) {
                const double dx = i - c, dy = j - c;
                xs[size_t(j) * kN + i] = static_cast<float>(c + s * (std::cos(a) * dx - std::sin(a) * dy));
                ys[size_t(j) * kN + i] = static_cast<float>(c + s * (std::sin(a) * dx + std::cos(a) * dy));
            }
    }
};

Data& data() {
    static Data d;
    return d;
}

std::map<std::string, double>& rates() {
    static std::map<std::string, double> r;
    return r;
}

void report(benchmark::State& state) {
    state.counters["Mpix/s"] = benchmark::Counter(double(kN) * kN * 1e-6, benchmark::Counter::kIsIterationInvariantRate);
}

// mode: INTERP_NEAREST or INTERP_LINEAR; wide: 32f instead of 8u.
void BM_Zelt(benchmark::State& state, int32_t mode, bool wide) {
    Data& d = data();
    const ImageSize size{kN, kN};
    const ImageRect roi{0, 0, kN, kN};
    for (auto _ : state) {
        ZeltStatus st;
        if (wide)
            st = localRemap2D_32f_C1(d.src32.data(), size, kN * 4, roi, d.xs.data(), kN * 4, d.ys.data(), kN * 4,
                                     d.dst32.data(), kN * 4, size, mode);
        else
            st = localRemap2D_8u_C1(d.src8.data(), size, kN, roi, d.xs.data(), kN * 4, d.ys.data(), kN * 4,
                                    d.dst8.data(), kN, size, mode);
        benchmark::DoNotOptimize(st);
        benchmark::ClobberMemory();
    }
    report(state);
}

#if defined(ZELT_HAVE_OPENCV)
void BM_OpenCV(benchmark::State& state, int32_t mode, bool wide) {
    Data& d = data();
    cv::setNumThreads(1);
    const cv::Mat mx(kN, kN, CV_32F, d.xs.data()), my(kN, kN, CV_32F, d.ys.data());
    cv::Mat src = wide ? cv::Mat(kN, kN, CV_32F, d.src32.data()) : cv::Mat(kN, kN, CV_8U, d.src8.data());
    cv::Mat dst = wide ? cv::Mat(kN, kN, CV_32F, d.dst32.data()) : cv::Mat(kN, kN, CV_8U, d.dst8.data());
    const int interp = mode == INTERP_NEAREST ? cv::INTER_NEAREST : cv::INTER_LINEAR;
    for (auto _ : state) {
        cv::remap(src, dst, mx, my, interp, cv::BORDER_TRANSPARENT);
        benchmark::ClobberMemory();
    }
    report(state);
}
#endif

#define ZELT_PLANE_REMAP_BENCH(fn, name, mode, wide) \
    BENCHMARK_CAPTURE(fn, name, mode, wide)->Unit(benchmark::kMillisecond)->UseRealTime()
ZELT_PLANE_REMAP_BENCH(BM_Zelt, nearest_8u, INTERP_NEAREST, false);
ZELT_PLANE_REMAP_BENCH(BM_Zelt, linear_8u, INTERP_LINEAR, false);
ZELT_PLANE_REMAP_BENCH(BM_Zelt, nearest_32f, INTERP_NEAREST, true);
ZELT_PLANE_REMAP_BENCH(BM_Zelt, linear_32f, INTERP_LINEAR, true);
#if defined(ZELT_HAVE_OPENCV)
ZELT_PLANE_REMAP_BENCH(BM_OpenCV, nearest_8u, INTERP_NEAREST, false);
ZELT_PLANE_REMAP_BENCH(BM_OpenCV, linear_8u, INTERP_LINEAR, false);
ZELT_PLANE_REMAP_BENCH(BM_OpenCV, nearest_32f, INTERP_NEAREST, true);
ZELT_PLANE_REMAP_BENCH(BM_OpenCV, linear_32f, INTERP_LINEAR, true);
#endif

// Collects the Mpix/s counters as the runs finish.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            auto it = r.counters.find("Mpix/s");
            if (it == r.counters.end() || r.error_occurred) continue;
            rates()[r.benchmark_name()] = it->second.value;
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const char* c : {"nearest_8u", "linear_8u", "nearest_32f", "linear_32f"}) {
        const auto z = rates().find(std::string("BM_Zelt/") + c + "/real_time");
        const auto o = rates().find(std::string("BM_OpenCV/") + c + "/real_time");
        if (z == rates().end() || o == rates().end() || o->second <= 0) continue;
        std::printf("%-12s %8.1f Mpix/s, %.2fx single-threaded cv::remap (%.1f Mpix/s)\n", c, z->second,
                    z->second / o->second, o->second);
    }
    benchmark::Shutdown();
    return 0;
}
