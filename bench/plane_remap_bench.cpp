// Single-plane remap of a 2048 x 2048 one-channel image through a 10 degree
// rotation with scale 0.9 about the centre, nearest, bilinear, Lagrange and
// Catmull-Rom, 8u and 32f, on the calling thread.  The cubics also run on
// "edge" maps whose points all lie within 1.5 pixels of the image's border
// (their taps leave the image).  Beside it single-threaded cv::remap (two
// float maps, BORDER_TRANSPARENT; INTER_CUBIC with BORDER_REPLICATE for the
// cubics, 16 taps like ours) on the same data; the ratios are printed at the
// end.  Lanczos-3 follows beside INTER_LANCZOS4 (see its block).  Rates are
// destination Mpix/s.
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

// Times the library's remap and, when OpenCV is compiled in, cv::remap on the same buffers, then
// prints the ratio of each pair. Sources and maps are built once, in function-local statics that
// the benchmarks share; the timed loops write only to the destination buffers. Case names tie the
// two sides together: the reporter stores each rate under its benchmark name during the runs, and
// main afterwards looks up the two names that differ only in the function part.
constexpr int32_t kN = 2048;

struct Data {
    std::vector<uint8_t> src8, dst8;
    std::vector<float> src32, dst32, xs, ys, xe, ye;
    Data() : src8(size_t(kN) * kN), dst8(size_t(kN) * kN), src32(size_t(kN) * kN), dst32(size_t(kN) * kN),
             xs(size_t(kN) * kN), ys(size_t(kN) * kN), xe(size_t(kN) * kN), ye(size_t(kN) * kN) {
        for (int32_t y = 0; y < kN; ++y)
            for (int32_t x = 0; x < kN; ++x) {
                const size_t k = size_t(y) * kN + x;
                // The sum exceeds a byte and the cast keeps its low 8 bits: x = 100, y = 50 gives
                // 1350 ^ 12 = 1354, stored as 74. The float source derives from the stored byte,
                // here 55.625, so both depths carry the same pattern.
                src8[k] = static_cast<uint8_t>((x * 7 + y * 13) ^ (x >> 3));
                src32[k] = static_cast<float>(src8[k]) * 0.75f + 0.125f;
            }
        // Source point of each destination pixel: the centre plus 0.9 times
        // the offset rotated by 10 degrees.
        const double c = (kN - 1) / 2.0, a = 10.0 * M_PI / 180.0, s = 0.9;
        for (int32_t j = 0; j < kN; ++j)
            for (int32_t i = 0; i < kN; ++i) {
                const double dx = i - c, dy = j - c;
                // Destination pixel (0, 0) has dx = dy = -1023.5 and maps to about (276.3, -43.6),
                // above the image, so the rotation also exercises points that have no source
                // pixel.
                xs[size_t(j) * kN + i] = static_cast<float>(c + s * (std::cos(a) * dx - std::sin(a) * dy));
                ys[size_t(j) * kN + i] = static_cast<float>(c + s * (std::sin(a) * dx + std::cos(a) * dy));
            }
        // Edge points: along the four sides in turn, 0 to 1.5 pixels inside.
        for (size_t k = 0; k < xe.size(); ++k) {
            // The remainder is at most 2046, so the coordinate runs from 0.37 to 2046.37 and stays
            // below the last index, 2047. The fraction keeps it off whole pixels.
            const float along = static_cast<float>((k * 7) % (kN - 1)) + 0.37f;
            const float in = static_cast<float>(k % 13) * (1.5f / 13);
            // The side changes every 64 points, so each map row of 2048 visits every side eight
            // times. For k = 200 the quotient is 3, the left side: along is 1400.37 and in is 5 *
            // 1.5 / 13, about 0.58, giving the point (0.58, 1400.37).
            switch (k / 64 % 4) {
                case 0: xe[k] = along, ye[k] = in; break;
                case 1: xe[k] = kN - 1 - in, ye[k] = along; break;
                case 2: xe[k] = along, ye[k] = kN - 1 - in; break;
                default: xe[k] = in, ye[k] = along; break;
            }
        }
    }
};

// Built on the first call and reused by later ones. The benchmarks call it before their timed
// loop, so filling the arrays is not measured.
Data& data() {
    static Data d;
    return d;
}

void report(benchmark::State& state) {
    // The value is the megapixels of one iteration, 4.194304; the library multiplies it by the
    // iteration count and divides by the elapsed time. Ten iterations in 0.1 s report about 419.4.
    // The counter name must match the one main hands to the reporter.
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
        // Row steps are in bytes: kN * 4 for float images and kN for 8-bit ones. The maps are
        // float in both branches, so their step stays kN * 4.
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
    // This setting is global to OpenCV and holds for the later runs too. It keeps the comparison
    // to one thread on each side.
    cv::setNumThreads(1);
    // These headers wrap the shared arrays without copying or owning them. The destination header
    // already has the maps' size and the source's type, so cv::remap writes into it instead of
    // allocating a new image.
    const cv::Mat mx(kN, kN, CV_32F, edge ? d.xe.data() : d.xs.data()), my(kN, kN, CV_32F, edge ? d.ye.data() : d.ys.data());
    cv::Mat src = wide ? cv::Mat(kN, kN, CV_32F, d.src32.data()) : cv::Mat(kN, kN, CV_8U, d.src8.data());
    cv::Mat dst = wide ? cv::Mat(kN, kN, CV_32F, d.dst32.data()) : cv::Mat(kN, kN, CV_8U, d.dst8.data());
    // Both cubic codes select OpenCV's single cubic, so the Lagrange and Catmull-Rom rows are
    // measured against the same algorithm. A code that is neither cubic nor nearest falls through
    // to linear.
    const bool cubic = mode == INTERP_CUBIC_LAGRANGE || mode == INTERP_CATMULL_ROM;
    const int interp = cubic ? cv::INTER_CUBIC : mode == INTERP_NEAREST ? cv::INTER_NEAREST : cv::INTER_LINEAR;
    for (auto _ : state) {
        cv::remap(src, dst, mx, my, interp, cubic ? cv::BORDER_REPLICATE : cv::BORDER_TRANSPARENT);
        benchmark::ClobberMemory();
    }
    report(state);
}
#endif

// BENCHMARK_CAPTURE names the run fn/name and UseRealTime appends /real_time, as in
// BM_Zelt/linear_8u/real_time. The lookups in main spell out this form, so a change to the options
// here can change the names they need.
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
// The edge argument keeps its default here, so nearest and linear run on the rotation maps alone.
ZELT_PLANE_REMAP_BENCH(BM_Zelt, nearest_8u, INTERP_NEAREST, false);
ZELT_PLANE_REMAP_BENCH(BM_Zelt, linear_8u, INTERP_LINEAR, false);
ZELT_PLANE_REMAP_BENCH(BM_Zelt, nearest_32f, INTERP_NEAREST, true);
ZELT_PLANE_REMAP_BENCH(BM_Zelt, linear_32f, INTERP_LINEAR, true);
ZELT_PLANE_REMAP_CUBIC(BM_Zelt);
#if defined(ZELT_HAVE_OPENCV)
// The case names must equal those given to BM_Zelt, since main joins the two sides by them.
ZELT_PLANE_REMAP_BENCH(BM_OpenCV, nearest_8u, INTERP_NEAREST, false);
ZELT_PLANE_REMAP_BENCH(BM_OpenCV, linear_8u, INTERP_LINEAR, false);
ZELT_PLANE_REMAP_BENCH(BM_OpenCV, nearest_32f, INTERP_NEAREST, true);
ZELT_PLANE_REMAP_BENCH(BM_OpenCV, linear_32f, INTERP_LINEAR, true);
ZELT_PLANE_REMAP_CUBIC(BM_OpenCV);
#endif

// ---- Lanczos-3 beside cv::remap INTER_LANCZOS4 ------------------------------
// 8u and 32f C1 through the entries and 8u C4 through its table member on
// the rotation above; then an 8 x 8 source upscaled to 512 x 512, where
// most points take the border path.

struct LanczosData {
    std::vector<uint8_t> src8c4, dst8c4;
    // The upscale: 8 x 8 sources, 512 x 512 maps and destinations.
    std::vector<uint8_t> up8, upDst8;
    std::vector<float> up32, upDst32, upXs, upYs;
    LanczosData() : src8c4(size_t(kN) * kN * 4), dst8c4(size_t(kN) * kN * 4), up8(64), upDst8(size_t(512) * 512),
                    up32(64), upDst32(size_t(512) * 512), upXs(size_t(512) * 512), upYs(size_t(512) * 512) {
        const Data& d = data();
        // Channel c is the one-channel value plus 61 * c, wrapped to a byte: 200 becomes 200, 5,
        // 66, 127. The four channels therefore differ at every pixel.
        for (size_t k = 0; k < size_t(kN) * kN; ++k)
            for (int c = 0; c < 4; ++c) src8c4[k * 4 + c] = static_cast<uint8_t>(d.src8[k] + 61 * c);
        for (int k = 0; k < 64; ++k) {
            // Wraps modulo 256, so k = 7 gives 259 - 256 = 3. The factor is odd, which makes all
            // 64 values distinct.
            up8[k] = static_cast<uint8_t>(k * 37);
            up32[k] = static_cast<float>(up8[k]);
        }
        // Destination pixel centres mapped onto the source's extent.
        for (int32_t j = 0; j < 512; ++j)
            for (int32_t i = 0; i < 512; ++i) {
                // One destination pixel advances 1/64 of a source pixel. Column 0 maps to
                // -0.4921875 and column 511 to 7.4921875, so points reach almost half a pixel
                // beyond the outer pixel centres 0 and 7.
                upXs[size_t(j) * 512 + i] = static_cast<float>((i + 0.5) * 8.0 / 512.0 - 0.5);
                upYs[size_t(j) * 512 + i] = static_cast<float>((j + 0.5) * 8.0 / 512.0 - 0.5);
            }
    }
};

// The constructor calls data(), so the shared source is complete before the four-channel copy is
// made, whichever accessor runs first.
LanczosData& lanczosData() {
    static LanczosData d;
    return d;
}

enum class LanczosCase { k8uC1, k32fC1, k8uC4, kUp8u, kUp32f };

// Takes the pixel count as an argument because the upscale writes 512 x 512 pixels and the other
// cases 2048 x 2048.
void reportPixels(benchmark::State& state, double pixels) {
    state.counters["Mpix/s"] = benchmark::Counter(pixels * 1e-6, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_ZeltLanczos(benchmark::State& state, LanczosCase c) {
    Data& d = data();
    LanczosData& l = lanczosData();
    const ImageSize size{kN, kN};
    const ImageRect roi{0, 0, kN, kN};
    // The row is picked by depth and channel layout, and column 4 is Lanczos. The kernel is
    // fetched once, outside the timed loop.
    const Remap2DRegionKernel c4 = remap2DKernelTable[remap2DEntry(remap2DRow(kRemap8u, kRemapC4), 4)];
    for (auto _ : state) {
        // The four-channel case calls the kernel without taking a status, so st needs a value of
        // its own before DoNotOptimize reads it.
        ZeltStatus st = STATUS_OK;
        switch (c) {
            case LanczosCase::k8uC1:
                st = localRemap2D_8u_C1(d.src8.data(), size, kN, roi, d.xs.data(), kN * 4, d.ys.data(), kN * 4,
                                        d.dst8.data(), kN, size, INTERP_LANCZOS3);
                break;
            case LanczosCase::k32fC1:
                st = localRemap2D_32f_C1(d.src32.data(), size, kN * 4, roi, d.xs.data(), kN * 4, d.ys.data(), kN * 4,
                                         d.dst32.data(), kN * 4, size, INTERP_LANCZOS3);
                break;
            case LanczosCase::k8uC4:
                // The closing numbers are the lowest x and y, the highest x and y of the region,
                // and the last column and row of the image. Here the region is the whole image, so
                // both upper pairs are kN - 1.
                c4(l.src8c4.data(), kN * 4, l.dst8c4.data(), kN * 4, d.xs.data(), kN * 4, d.ys.data(), kN * 4, kN, kN,
                   0, 0, kN - 1, kN - 1, kN - 1, kN - 1);
                break;
            case LanczosCase::kUp8u:
                // The source step is 8 bytes for eight 8-bit pixels; the float case below passes
                // 32 for the same width. Maps and destination are 512 wide, independent of the
                // source size.
                st = localRemap2D_8u_C1(l.up8.data(), {8, 8}, 8, {0, 0, 8, 8}, l.upXs.data(), 512 * 4,
                                        l.upYs.data(), 512 * 4, l.upDst8.data(), 512, {512, 512}, INTERP_LANCZOS3);
                break;
            case LanczosCase::kUp32f:
                st = localRemap2D_32f_C1(l.up32.data(), {8, 8}, 32, {0, 0, 8, 8}, l.upXs.data(), 512 * 4,
                                         l.upYs.data(), 512 * 4, l.upDst32.data(), 512 * 4, {512, 512},
                                         INTERP_LANCZOS3);
                break;
        }
        benchmark::DoNotOptimize(st);
        benchmark::ClobberMemory();
    }
    reportPixels(state, c == LanczosCase::kUp8u || c == LanczosCase::kUp32f ? 512.0 * 512 : double(kN) * kN);
}

#if defined(ZELT_HAVE_OPENCV)
void BM_OpenCVLanczos(benchmark::State& state, LanczosCase c) {
    Data& d = data();
    LanczosData& l = lanczosData();
    cv::setNumThreads(1);
    const bool up = c == LanczosCase::kUp8u || c == LanczosCase::kUp32f;
    // Side of the square destination. The maps need this size, because cv::remap takes one map
    // entry per destination pixel, whatever the source size.
    const int n = up ? 512 : kN;
    const cv::Mat mx(n, n, CV_32F, up ? l.upXs.data() : d.xs.data()), my(n, n, CV_32F, up ? l.upYs.data() : d.ys.data());
    cv::Mat src, dst;
    // Each case pairs source and destination headers of the same type over preallocated arrays. A
    // mismatch in type or size would make cv::remap allocate its own output and leave the shared
    // buffer untouched.
    switch (c) {
        case LanczosCase::k8uC1: src = cv::Mat(kN, kN, CV_8U, d.src8.data()); dst = cv::Mat(kN, kN, CV_8U, d.dst8.data()); break;
        case LanczosCase::k32fC1: src = cv::Mat(kN, kN, CV_32F, d.src32.data()); dst = cv::Mat(kN, kN, CV_32F, d.dst32.data()); break;
        case LanczosCase::k8uC4: src = cv::Mat(kN, kN, CV_8UC4, l.src8c4.data()); dst = cv::Mat(kN, kN, CV_8UC4, l.dst8c4.data()); break;
        case LanczosCase::kUp8u: src = cv::Mat(8, 8, CV_8U, l.up8.data()); dst = cv::Mat(512, 512, CV_8U, l.upDst8.data()); break;
        case LanczosCase::kUp32f: src = cv::Mat(8, 8, CV_32F, l.up32.data()); dst = cv::Mat(512, 512, CV_32F, l.upDst32.data()); break;
    }
    // Replicated edges, as the clamped taps here; the upscale's points all
    // lie inside the source.
    for (auto _ : state) {
        cv::remap(src, dst, mx, my, cv::INTER_LANCZOS4, cv::BORDER_REPLICATE);
        benchmark::ClobberMemory();
    }
    reportPixels(state, double(n) * n);
}
#endif

// Gives names such as BM_ZeltLanczos/lanczos_8u/real_time, which main rebuilds for its second
// table.
#define ZELT_PLANE_LANCZOS_BENCH(fn, name, c) \
    BENCHMARK_CAPTURE(fn, name, c)->Unit(benchmark::kMillisecond)->UseRealTime()
ZELT_PLANE_LANCZOS_BENCH(BM_ZeltLanczos, lanczos_8u, LanczosCase::k8uC1);
ZELT_PLANE_LANCZOS_BENCH(BM_ZeltLanczos, lanczos_32f, LanczosCase::k32fC1);
ZELT_PLANE_LANCZOS_BENCH(BM_ZeltLanczos, lanczos_8u_C4, LanczosCase::k8uC4);
ZELT_PLANE_LANCZOS_BENCH(BM_ZeltLanczos, lanczos_up_8u, LanczosCase::kUp8u);
ZELT_PLANE_LANCZOS_BENCH(BM_ZeltLanczos, lanczos_up_32f, LanczosCase::kUp32f);
#if defined(ZELT_HAVE_OPENCV)
ZELT_PLANE_LANCZOS_BENCH(BM_OpenCVLanczos, lanczos_8u, LanczosCase::k8uC1);
ZELT_PLANE_LANCZOS_BENCH(BM_OpenCVLanczos, lanczos_32f, LanczosCase::k32fC1);
ZELT_PLANE_LANCZOS_BENCH(BM_OpenCVLanczos, lanczos_8u_C4, LanczosCase::k8uC4);
ZELT_PLANE_LANCZOS_BENCH(BM_OpenCVLanczos, lanczos_up_8u, LanczosCase::kUp8u);
ZELT_PLANE_LANCZOS_BENCH(BM_OpenCVLanczos, lanczos_up_32f, LanczosCase::kUp32f);
#endif

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    zelt_bench::RateReporter reporter("Mpix/s");
    // A reference rather than a copy: the map is still empty here and fills while the benchmarks
    // run.
    const std::map<std::string, double>& rates = reporter.rates;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const char* c : {"nearest_8u", "linear_8u", "nearest_32f", "linear_32f", "lagrange_8u", "catmullrom_8u",
                          "lagrange_32f", "catmullrom_32f", "lagrange_8u_edge", "catmullrom_8u_edge",
                          "lagrange_32f_edge", "catmullrom_32f_edge"}) {
        const auto z = rates.find(std::string("BM_Zelt/") + c + "/real_time");
        const auto o = rates.find(std::string("BM_OpenCV/") + c + "/real_time");
        // Skips the row when either side has no recorded rate, as in a build without OpenCV or
        // when a filter left one out, and keeps the division below away from zero.
        if (z == rates.end() || o == rates.end() || o->second <= 0) continue;
        // A ratio above 1 means the library is faster: 600 against 400 Mpix/s prints 1.50x.
        std::printf("%-20s %8.1f Mpix/s, %.2fx single-threaded cv::remap (%.1f Mpix/s)\n", c, z->second,
                    z->second / o->second, o->second);
    }
    // Lanczos-3 (36 taps) against OpenCV's Lanczos-4 (64 taps).
    for (const char* c : {"lanczos_8u", "lanczos_32f", "lanczos_8u_C4", "lanczos_up_8u", "lanczos_up_32f"}) {
        const auto z = rates.find(std::string("BM_ZeltLanczos/") + c + "/real_time");
        const auto o = rates.find(std::string("BM_OpenCVLanczos/") + c + "/real_time");
        if (z == rates.end() || o == rates.end() || o->second <= 0) continue;
        std::printf("%-15s %8.1f Mpix/s, %.2fx single-threaded cv::remap INTER_LANCZOS4 (%.1f Mpix/s)\n", c,
                    z->second, z->second / o->second, o->second);
    }
    benchmark::Shutdown();
    return 0;
}
