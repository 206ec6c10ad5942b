// Single-plane remap of a 2048 x 2048 one-channel image through a 10 degree
// rotation with scale 0.9 about the centre, nearest, bilinear, Lagrange and
// Catmull-Rom, 8u and 32f, on the calling thread.  The cubics also run on
// "edge" maps whose points all lie within 1.5 pixels of the image's border
// (their taps leave the image).  Beside it single-threaded cv::remap (two
// float maps, BORDER_TRANSPARENT; INTER_CUBIC with BORDER_REPLICATE for the
// cubics, 16 taps like ours) on the same data; the ratios are printed at the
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
    std::vector<float> src32, dst32, xs, ys, xe, ye;
    Data() : src8(size_t(kN) * kN), dst8(size_t(kN) * kN), src32(size_t(kN) * kN), dst32(size_t(kN) * kN),
             xs(size_t(kN) * kN), ys(size_t(kN) * kN), xe(size_t(kN) * kN), ye(size_t(kN) * kN) {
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
        // Edge points: along the four sides in turn, 0 to 1.5 pixels inside.
        for (size_t k = 0; k < xe.size(); ++k) {
            const float along = static_cast<float>((k * 7) % (kN - 1)) + 0.37f;
            const float in = static_cast<float>(k % 13) * (1.5f / 13);
            switch (k / 64 % 4) {
                case 0: xe[k] = along, ye[k] = in; break;
                case 1: xe[k] = kN - 1 - in, ye[k] = along; break;
                case 2: xe[k] = along, ye[k] = kN - 1 - in; break;
                default: xe[k] = in, ye[k] = along; break;
            }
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

// mode: an interpolation code; wide: 32f instead of 8u; edge: the edge maps.
void BM_Zelt(benchmark::State& state, int32_t mode, bool wide, bool edge = false) {
    Data& d = data();
    const float* xs = edge ? d.xe.data() : d.xs.data();
    const float* ys = edge ? d.ye.data() : d.ys.data();
    const ImageSize size{kN, kN};
    const ImageRect roi{0, 0, kN, kN};
    for (auto _ : state) {
        ZeltStatus st;
        if (wide)
            st = localRemap2D_32f_C1(d.src32.data(), size, kN * 4, roi, xs, kN * 4, ys, kN * 4,
                                     d.dst32.data(), kN * 4, size, mode);
        else
            st = localRemap2D_8u_C1(d.src8.data(), size, kN, roi, xs, kN * 4, ys, kN * 4,
                                    d.dst8.data(), kN, size, mode);
        benchmark::DoNotOptimize(st);
        benchmark::ClobberMemory();
    }
    report(state);
}

#if defined(ZELT_HAVE_OPENCV)
void BM_OpenCV(benchmark::State& state, int32_t mode, bool wide, bool edge = false) {
    Data& d = data();
    cv::setNumThreads(1);
    const cv::Mat mx(kN, kN, CV_32F, edge ? d.xe.data() : d.xs.data()), my(kN, kN, CV_32F, edge ? d.ye.data() : d.ys.data());
    cv::Mat src = wide ? cv::Mat(kN, kN, CV_32F, d.src32.data()) : cv::Mat(kN, kN, CV_8U, d.src8.data());
    cv::Mat dst = wide ? cv::Mat(kN, kN, CV_32F, d.dst32.data()) : cv::Mat(kN, kN, CV_8U, d.dst8.data());
    const bool cubic = mode == INTERP_CUBIC_LAGRANGE || mode == INTERP_CATMULL_ROM;
    const int interp = cubic ? cv::INTER_CUBIC : mode == INTERP_NEAREST ? cv::INTER_NEAREST : cv::INTER_LINEAR;
    for (auto _ : state) {
        cv::remap(src, dst, mx, my, interp, cubic ? cv::BORDER_REPLICATE : cv::BORDER_TRANSPARENT);
        benchmark::ClobberMemory();
    }
    report(state);
}
#endif

#define ZELT_PLANE_REMAP_BENCH(fn, name, ...) \
    BENCHMARK_CAPTURE(fn, name, __VA_ARGS__)->Unit(benchmark::kMillisecond)->UseRealTime()
// The cubics: Lagrange and Catmull-Rom on the inside and edge maps; OpenCV's
// one cubic beside each.
#define ZELT_PLANE_REMAP_CUBIC(fn)                                                   \
    ZELT_PLANE_REMAP_BENCH(fn, lagrange_8u, INTERP_CUBIC_LAGRANGE, false, false);    \
    ZELT_PLANE_REMAP_BENCH(fn, catmullrom_8u, INTERP_CATMULL_ROM, false, false);     \
    ZELT_PLANE_REMAP_BENCH(fn, lagrange_32f, INTERP_CUBIC_LAGRANGE, true, false);    \
    ZELT_PLANE_REMAP_BENCH(fn, catmullrom_32f, INTERP_CATMULL_ROM, true, false);     \
    ZELT_PLANE_REMAP_BENCH(fn, lagrange_8u_edge, INTERP_CUBIC_LAGRANGE, false, true); \
    ZELT_PLANE_REMAP_BENCH(fn, catmullrom_8u_edge, INTERP_CATMULL_ROM, false, true);  \
    ZELT_PLANE_REMAP_BENCH(fn, lagrange_32f_edge, INTERP_CUBIC_LAGRANGE, true, true); \
    ZELT_PLANE_REMAP_BENCH(fn, catmullrom_32f_edge, INTERP_CATMULL_ROM, true, true)
ZELT_PLANE_REMAP_BENCH(BM_Zelt, nearest_8u, INTERP_NEAREST, false);
ZELT_PLANE_REMAP_BENCH(BM_Zelt, linear_8u, INTERP_LINEAR, false);
ZELT_PLANE_REMAP_BENCH(BM_Zelt, nearest_32f, INTERP_NEAREST, true);
ZELT_PLANE_REMAP_BENCH(BM_Zelt, linear_32f, INTERP_LINEAR, true);
ZELT_PLANE_REMAP_CUBIC(BM_Zelt);
#if defined(ZELT_HAVE_OPENCV)
ZELT_PLANE_REMAP_BENCH(BM_OpenCV, nearest_8u, INTERP_NEAREST, false);
ZELT_PLANE_REMAP_BENCH(BM_OpenCV, linear_8u, INTERP_LINEAR, false);
ZELT_PLANE_REMAP_BENCH(BM_OpenCV, nearest_32f, INTERP_NEAREST, true);
ZELT_PLANE_REMAP_BENCH(BM_OpenCV, linear_32f, INTERP_LINEAR, true);
ZELT_PLANE_REMAP_CUBIC(BM_OpenCV);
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
    for (const char* c : {"nearest_8u", "linear_8u", "nearest_32f", "linear_32f", "lagrange_8u", "catmullrom_8u",
                          "lagrange_32f", "catmullrom_32f", "lagrange_8u_edge", "catmullrom_8u_edge",
                          "lagrange_32f_edge", "catmullrom_32f_edge"}) {
        const auto z = rates().find(std::string("BM_Zelt/") + c + "/real_time");
        const auto o = rates().find(std::string("BM_OpenCV/") + c + "/real_time");
        if (z == rates().end() || o == rates().end() || o->second <= 0) continue;
        std::printf("%-20s %8.1f Mpix/s, %.2fx single-threaded cv::remap (%.1f Mpix/s)\n", c, z->second,
                    z->second / o->second, o->second);
    }
    benchmark::Shutdown();
    return 0;
}
