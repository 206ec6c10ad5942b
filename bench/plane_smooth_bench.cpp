// Cost of edge smoothing in the single-plane remap: every column of the
// first kernel table beside the same column of the smoothing table on the
// same maps, 8u C1, 32f C1 and 8u C4, a 2048 x 2048 source through a
// 10 degree rotation with scale 0.9 about the centre, on the calling thread.
//   inside: the central 1792 x 1792 destination window, every point inside
//           the whole-image region;
//   edge:   the whole 2048 x 2048 destination with the region inset by 64
//           pixels, so its edge crosses the destination on every side (band
//           and skipped points on all four sides).
// Lanczos-3 and its smoothing member also run beside single-threaded
// cv::remap INTER_LANCZOS4 on the same data.  Rates are destination Mpix/s;
// the ratios are printed at the end.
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

// Calls remap kernels straight from the plain and smoothing tables, with the same index, buffers
// and bounds, so a pair of runs differs only in the table used. The benchmarks are registered at
// run time under names made of variant, column, pixel type and case. RatioReporter strips the
// suffixes the benchmark library adds and files each rate under the bare name in a shared map.
// After the runs, main rebuilds the names to print the ratios, so registration must come first and
// printing last.
constexpr int32_t kN = 2048, kInside = 1792, kInset = 64;

struct Data {
    std::vector<uint8_t> src8, dst8, src8c4, dst8c4;
    std::vector<float> src32, dst32, xs, ys;
    Data()
        : src8(size_t(kN) * kN), dst8(size_t(kN) * kN), src8c4(size_t(kN) * kN * 4), dst8c4(size_t(kN) * kN * 4),
          src32(size_t(kN) * kN), dst32(size_t(kN) * kN), xs(size_t(kN) * kN), ys(size_t(kN) * kN) {
        for (int32_t y = 0; y < kN; ++y)
            for (int32_t x = 0; x < kN; ++x) {
                const size_t k = size_t(y) * kN + x;
                src8[k] = static_cast<uint8_t>((x * 7 + y * 13) ^ (x >> 3));
                src32[k] = static_cast<float>(src8[k]) * 0.75f + 0.125f;
                for (int32_t c = 0; c < 4; ++c) src8c4[k * 4 + c] = static_cast<uint8_t>(src8[k] + 61 * c);
            }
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

// Shared by the reporter, which fills it during the runs, and by rate(), which reads it
// afterwards.
std::map<std::string, double>& rates() {
    static std::map<std::string, double> r;
    return r;
}

enum class Kind { k8uC1, k32fC1, k8uC4 };
const char* kindName(Kind k) { return k == Kind::k8uC1 ? "8u_C1" : k == Kind::k32fC1 ? "32f_C1" : "8u_C4"; }

// The run of one case: destination origin and size, the source region.
struct Case {
    int32_t origin, size;
    ImageRect roi;
};
Case caseOf(bool edge) {
    // The edge region covers pixels 64 to 1983 on both axes, 1920 wide. The inside window starts
    // at (2048 - 1792) / 2 = 128; its corners lie 895.5 pixels from the centre on each axis, and
    // the rotation brings them to at most about 934, short of the image's 1023.5.
    return edge ? Case{0, kN, {kInset, kInset, kN - 2 * kInset, kN - 2 * kInset}}
                : Case{(kN - kInside) / 2, kInside, {0, 0, kN, kN}};
}

void report(benchmark::State& state, int32_t size) {
    state.counters["Mpix/s"] =
        benchmark::Counter(double(size) * size * 1e-6, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_Zelt(benchmark::State& state, Kind kind, int32_t column, bool smooth, bool edge) {
    Data& d = data();
    const Case c = caseOf(edge);
    const int32_t row = kind == Kind::k8uC1 ? remap2DRow(kRemap8u, kRemapC1)
                        : kind == Kind::k32fC1 ? remap2DRow(kRemap32f, kRemapC1)
                                               : remap2DRow(kRemap8u, kRemapC4);
    // Both tables are read at the same entry, so row and column mean the same thing in each.
    const Remap2DRegionKernel k = (smooth ? remap2DSmoothKernelTable : remap2DKernelTable)[remap2DEntry(row, column)];
    const Remap2DBounds b = remap2DBounds({kN, kN}, c.roi);
    // Channels per pixel and bytes per channel. Their product is 4 for both 32f C1 and 8u C4, so
    // those two have a row step of 8192 bytes, against 2048 for 8u C1.
    const int32_t pix = kind == Kind::k8uC4 ? 4 : 1, elem = kind == Kind::k32fC1 ? 4 : 1;
    const void* src = kind == Kind::k8uC1 ? (const void*)d.src8.data() : kind == Kind::k32fC1 ? (const void*)d.src32.data() : (const void*)d.src8c4.data();
    uint8_t* dst = kind == Kind::k8uC1 ? d.dst8.data() : kind == Kind::k32fC1 ? reinterpret_cast<uint8_t*>(d.dst32.data()) : d.dst8c4.data();
    const int32_t step = kN * pix * elem;
    // Index of the window's first pixel, 128 * 2048 + 128 = 262272 for the inside case and 0 for
    // the edge case. It moves the destination and the maps together; the source pointer stays put
    // because map values are whole-image coordinates.
    const size_t at = size_t(c.origin) * kN + c.origin;
    for (auto _ : state) {
        k(src, step, dst + at * pix * elem, step, d.xs.data() + at, kN * 4, d.ys.data() + at, kN * 4, c.size, c.size,
          b.xMin, b.yMin, b.xMax, b.yMax, b.xLast, b.yLast);
        benchmark::ClobberMemory();
    }
    report(state, c.size);
}

#if defined(ZELT_HAVE_OPENCV)
// The unnamed parameters stand where BM_Zelt takes the column and the smoothing flag. They have no
// effect: every run here is Lanczos-4.
void BM_OpenCV(benchmark::State& state, Kind kind, int32_t, bool, bool edge) {
    Data& d = data();
    cv::setNumThreads(1);
    const Case c = caseOf(edge);
    const int32_t type = kind == Kind::k8uC1 ? CV_8U : kind == Kind::k32fC1 ? CV_32F : CV_8UC4;
    void* s = kind == Kind::k8uC1 ? (void*)d.src8.data() : kind == Kind::k32fC1 ? (void*)d.src32.data() : (void*)d.src8c4.data();
    void* t = kind == Kind::k8uC1 ? (void*)d.dst8.data() : kind == Kind::k32fC1 ? (void*)d.dst32.data() : (void*)d.dst8c4.data();
    const cv::Mat full(kN, kN, type, s), dfull(kN, kN, type, t);
    // The crop is a view of the shared image, not a copy, and pixel (0, 0) of the view is the
    // region's corner. That is why the maps below are shifted.
    const cv::Mat src = full(cv::Rect(c.roi.x, c.roi.y, c.roi.width, c.roi.height));
    cv::Mat dst = dfull(cv::Rect(c.origin, c.origin, c.size, c.size));
    // The maps, shifted into the region's frame.
    cv::Mat mx(c.size, c.size, CV_32F), my(c.size, c.size, CV_32F);
    for (int32_t j = 0; j < c.size; ++j)
        for (int32_t i = 0; i < c.size; ++i) {
            const size_t k = size_t(j + c.origin) * kN + i + c.origin;
            // With the region starting at 64, a source x of 100 becomes 36. The shifted maps are
            // built before the timed loop.
            mx.at<float>(j, i) = d.xs[k] - c.roi.x;
            my.at<float>(j, i) = d.ys[k] - c.roi.y;
        }
    for (auto _ : state) {
        cv::remap(src, dst, mx, my, cv::INTER_LANCZOS4, cv::BORDER_TRANSPARENT);
        benchmark::ClobberMemory();
    }
    report(state, c.size);
}
#endif

// The position in this array is the table column passed to remap2DEntry, so the order must follow
// the tables.
const char* const kColumns[5] = {"nearest", "linear", "lagrange", "catmullrom", "lanczos"};

void registerAll() {
    // Three pixel types, two cases, five columns and two variants make 60 runs, and OpenCV adds
    // one for each type and case, six more.
    for (Kind k : {Kind::k8uC1, Kind::k32fC1, Kind::k8uC4})
        for (bool edge : {false, true}) {
            // With the prefix this gives names such as smooth/lanczos/8u_C1/edge, the form main
            // looks up.
            const std::string tail = std::string(kindName(k)) + (edge ? "/edge" : "/inside");
            for (int32_t col = 0; col < 5; ++col)
                for (bool smooth : {false, true})
                    benchmark::RegisterBenchmark((std::string(smooth ? "smooth/" : "plain/") + kColumns[col] + "/" + tail).c_str(),
                                                 BM_Zelt, k, col, smooth, edge)
                        ->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(0.2);
#if defined(ZELT_HAVE_OPENCV)
            benchmark::RegisterBenchmark(("opencv/lanczos4/" + tail).c_str(), BM_OpenCV, k, 4, false, edge)
                ->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(0.2);
#endif
        }
}

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            auto it = r.counters.find("Mpix/s");
            if (it == r.counters.end() || r.error_occurred) continue;
            std::string name = r.benchmark_name();
            // UseRealTime and MinTime each add a part to the name. Both are cut, so
            // plain/linear/8u_C1/edge/min_time:0.200/real_time is stored as
            // plain/linear/8u_C1/edge.
            const size_t rt = name.rfind("/real_time");
            if (rt != std::string::npos) name.erase(rt);
            const size_t mt = name.rfind("/min_time");
            if (mt != std::string::npos) name.erase(mt);
            // A name that is reported again replaces the earlier value.
            rates()[name] = it->second.value;
        }
        // The base class still prints the usual console table.
        ConsoleReporter::ReportRuns(runs);
    }
};

// Returns 0 for a name without a rate, which the callers test before dividing. Using find avoids
// adding an empty entry to the map.
double rate(const std::string& n) {
    const auto it = rates().find(n);
    return it == rates().end() ? 0.0 : it->second;
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    registerAll();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (Kind k : {Kind::k8uC1, Kind::k32fC1, Kind::k8uC4})
        for (const char* cs : {"inside", "edge"}) {
            const std::string tail = std::string("/") + kindName(k) + "/" + cs;
            for (const char* col : kColumns) {
                // The cost is the plain rate over the smoothing rate: 300 against 200 Mpix/s
                // prints 1.50x, meaning 1.5 times the time per pixel.
                const double p = rate(std::string("plain/") + col + tail), s = rate(std::string("smooth/") + col + tail);
                if (p > 0 && s > 0)
                    std::printf("%-6s %-7s %-10s plain %7.1f, smooth %7.1f Mpix/s: smoothing costs %.2fx\n", kindName(k),
                                cs, col, p, s, p / s);
            }
            // Stays 0 when OpenCV is not compiled in or its run was filtered out, and the
            // comparison line is then dropped.
            const double o = rate("opencv/lanczos4" + tail);
            if (o > 0)
                std::printf("%-6s %-7s Lanczos-3 %.2fx, smoothing Lanczos-3 %.2fx single-threaded cv::remap "
                            "INTER_LANCZOS4 (%.1f Mpix/s)\n",
                            kindName(k), cs, rate("plain/lanczos" + tail) / o, rate("smooth/lanczos" + tail) / o, o);
        }
    benchmark::Shutdown();
    return 0;
}
