// Lanczos-3 edge-smoothing members (column 4 of the second table) of every
// row: against a model made of the band rule's formulas and, inside the
// region, the first table's Lanczos-3 member of the same row (bit for bit,
// whatever the destination held); the figures of the band, the paths and
// the 64f rules; a golden hash of the outputs equal on both targets.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "plane/remap_lanczos_smooth/lanczos_remap.h"
#include "plane/remap_lanczos_smooth/smooth_lanczos.h"
#include "plane/remap_table_helper.h"

namespace {
using namespace remap_test;

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();
constexpr int32_t kCode = INTERP_SMOOTH_EDGE | INTERP_LANCZOS3;

int32_t plane(const RowInfo& ri, int32_t v) { return ri.planes > 1 ? v : 0; }
int32_t element(const RowInfo& ri, int32_t v) { return ri.planes > 1 ? 0 : v; }

// The stored band value: interleaved integers round to nearest even, planar
// ones truncate; floats store it.
double bandStore(const RowInfo& ri, float v) {
    if (ri.type == kRemap32f) return v;
    return ri.planes > 1 ? std::trunc(v) : std::nearbyint(v);
}

// The model of one member over a prefilled destination: `twin` holds what
// the first table's member wrote over the same prefill (its values at the
// region's points are the Lanczos values).
void model(const Image& src, const Remap2DBounds& b, const Map& mx, const Map& my, const Image& twin, Image& dst,
           int32_t dw, int32_t dh) {
    const RowInfo ri = src.info();
    const bool is64 = ri.type == kRemap64f;
    for (int32_t j = 0; j < dh; ++j)
        for (int32_t i = 0; i < dw; ++i) {
            // Coordinates and bounds in the member's precision (float32 maps
            // hold float values, so double comparisons are exact).
            const double x = mx.get(i, j), y = my.get(i, j);
            const double x0 = b.xMin, x1 = b.xMax, y0 = b.yMin, y1 = b.yMax;
            auto inX = [&](double v) { return v >= x0 && v <= x1; };
            auto inY = [&](double v) { return v >= y0 && v <= y1; };
            if (std::isnan(x) || std::isnan(y)) {
                if (!is64) continue;
                if ((std::isnan(x) && (std::isnan(y) || inY(y))) || (std::isnan(y) && inX(x)))
                    for (int32_t v = 0; v < ri.values; ++v) dst.set(i, j, v, kNaN);
                continue;
            }
            if (x < x0 - 1 || x > x1 + 1 || y < y0 - 1 || y > y1 + 1) continue;
            if (inX(x) && inY(y)) {
                for (int32_t v = 0; v < ri.values; ++v)
                    std::memcpy(dst.at(plane(ri, v), i, j, element(ri, v)), twin.at(plane(ri, v), i, j, element(ri, v)),
                                ri.elemSize);
                continue;
            }
            const bool outX = !inX(x), outY = !inY(y);
            const int32_t sx = x < x0 ? b.xMin : x > x1 ? b.xMax : int32_t(std::trunc(x));
            const int32_t sy = y < y0 ? b.yMin : y > y1 ? b.yMax : int32_t(std::trunc(y));
            for (int32_t v = 0; v < ri.values; ++v) {
                const double s = src.get(sx, sy, v), d = dst.get(i, j, v);
                if (is64) {
                    const double wx = x < x0 ? x0 - x : x - x1, wy = y < y0 ? y0 - y : y - y1;
                    double a, bb;
                    if (outX && outY) a = (1.0 - wx) * (1.0 - wy), bb = 1.0 - a;
                    else bb = outX ? wx : wy, a = 1.0 - bb;
                    dst.set(i, j, v, (a * s) + (bb * d));
                } else {
                    const float xf = float(x), yf = float(y);
                    const float wx = xf < float(x0) ? float(x0) - xf : xf - float(x1);
                    const float wy = yf < float(y0) ? float(y0) - yf : yf - float(y1);
                    const float w = outX && outY ? 1.0f - (1.0f - wx) * (1.0f - wy) : outX ? wx : wy;
                    const float sf = float(s), df = float(d);
                    dst.set(i, j, v, bandStore(ri, sf + (df - sf) * w));
                }
            }
        }
}

// Map points in every zone of the region [xMin, xMax] x [yMin, yMax].
double zonePoint(std::mt19937& g, int32_t lo, int32_t hi, int32_t last) {
    std::uniform_real_distribution<double> u(0.0, 1.0);
    switch (g() % 14) {
        case 0: return lo - 1 - 3 * u(g) - 1e-3;               // beyond the band
        case 1: return hi + 1 + 3 * u(g) + 1e-3;
        case 2: return lo - u(g);                               // band
        case 3: return hi + u(g);
        case 4: return lo - 1;                                  // band's outer edges
        case 5: return hi + 1;
        case 6: return lo;                                      // region bounds
        case 7: return hi;
        case 8: return double(lo + int32_t(g() % uint32_t(hi - lo + 1)));  // on a pixel
        case 9: return g() % 8 == 0 ? kNaN : (g() % 2 ? kInf : -kInf);
        case 10: return std::nextafter(float(lo + 1 + int32_t(g() % 3)), 0.0f);  // just below an integer
        default: return lo + (hi - lo) * u(g);                  // inside (inner and border)
    }
    (void)last;
}

struct Sweep {
    int32_t row;
};
std::string sweepName(const testing::TestParamInfo<Sweep>& p) {
    return "entry" + std::to_string(remap2DEntry(p.param.row, 4)) + "_" + rowName(p.param.row) + "_lanczos";
}
class SmoothLanczosRows : public testing::TestWithParam<Sweep> {};

// An 11 x 9 source whose region touches the image's left edge only; random
// samples; the destination prefilled with a pattern inside a sentinel frame.
constexpr int32_t kSw = 11, kSh = 9, kDw = 37, kDh = 11;
const ImageRect kRoi = {0, 2, 7, 5};  // columns 0 .. 6, rows 2 .. 6

uint64_t runSweep(int32_t row, bool check) {
    const RowInfo ri = rowInfo(row);
    Image src(row, kSw, kSh, 8, ri.elemSize);
    src.fillRandom(1000 + row);
    if (ri.type == kRemap32f || ri.type == kRemap64f)
        for (int32_t r = 0; r < kSh; ++r)
            for (int32_t c = 0; c < kSw; ++c)
                for (int32_t v = 0; v < ri.values; ++v) src.set(c, r, v, double((c * 7 + r * 3 + v) % 23) - 9.5);
    std::mt19937 g(77 + row);
    Map mx(ri.mapSize, kDw, kDh, 16), my(ri.mapSize, kDw, kDh, 16);
    const Selection sel = select(row, {kSw, kSh}, kRoi, kCode);
    const Remap2DBounds& b = sel.bounds;
    for (int32_t j = 0; j < kDh; ++j)
        for (int32_t i = 0; i < kDw; ++i) {
            mx.set(i, j, zonePoint(g, b.xMin, b.xMax, b.xLast));
            my.set(i, j, zonePoint(g, b.yMin, b.yMax, b.yLast));
        }
    Image got(row, kDw + 2, kDh + 2, 8), twin(row, kDw + 2, kDh + 2, 8), want(row, kDw + 2, kDh + 2, 8);
    got.fillRandom(5 + row);
    twin.fillRandom(5 + row);
    want.fillRandom(5 + row);
    const std::vector<void*> pointers = got.planePointers();
    // The region starts at pixel (1, 1) of the framed image.
    auto inner = [](Image& im) {
        const RowInfo r = im.info();
        if (r.planes > 1) {
            static thread_local std::vector<void*> p;
            p.assign(r.planes, nullptr);
            for (int32_t k = 0; k < r.planes; ++k) p[k] = im.at(k, 1, 1);
            return static_cast<void*>(p.data());
        }
        return static_cast<void*>(im.at(0, 1, 1));
    };
    const Remap2DRegionKernel smooth = remap2DSmoothKernelTable[remap2DEntry(row, 4)];
    const Remap2DRegionKernel plain = remap2DKernelTable[remap2DEntry(row, 4)];
    EXPECT_EQ(sel.member, smooth);
    {
        void* d = inner(twin);
        plain(src.arg(), src.step(), d, twin.step(), mx.data(), mx.step(), my.data(), my.step(), kDw, kDh, b.xMin,
              b.yMin, b.xMax, b.yMax, b.xLast, b.yLast);
    }
    {
        void* d = inner(got);
        smooth(src.arg(), src.step(), d, got.step(), mx.data(), mx.step(), my.data(), my.step(), kDw, kDh, b.xMin,
               b.yMin, b.xMax, b.yMax, b.xLast, b.yLast);
    }
    if (check) {
        // The model works on the framed images shifted by one pixel.
        Map sx(ri.mapSize, kDw + 2, kDh + 2), sy(ri.mapSize, kDw + 2, kDh + 2);
        for (int32_t j = 0; j < kDh + 2; ++j)
            for (int32_t i = 0; i < kDw + 2; ++i) {
                const bool frame = i == 0 || j == 0 || i == kDw + 1 || j == kDh + 1;
                sx.set(i, j, frame ? -100.0 : mx.get(i - 1, j - 1));
                sy.set(i, j, frame ? -100.0 : my.get(i - 1, j - 1));
            }
        model(src, b, sx, sy, twin, want, kDw + 2, kDh + 2);
        const std::vector<uint8_t> gb = got.bytes(), wb = want.bytes();
        for (size_t k = 0; k < gb.size(); ++k)
            if (gb[k] != wb[k]) {
                ADD_FAILURE() << "byte " << k << " got " << int(gb[k]) << " want " << int(wb[k]);
                break;
            }
        EXPECT_EQ(gb, wb) << describeDifferences(got, want, sx, sy, kDw + 2, kDh + 2);
        EXPECT_EQ(got.planePointers(), pointers);
    }
    // 64f values are hashed rounded to float32: the analytic weights' sine
    // may differ in the last bits between the two targets' maths libraries.
    uint64_t h = 1469598103934665603ull;
    auto mix = [&](const void* p, size_t n) {
        for (size_t k = 0; k < n; ++k) h = (h ^ static_cast<const uint8_t*>(p)[k]) * 1099511628211ull;
    };
    if (ri.type == kRemap64f) {
        for (int32_t j = 0; j < kDh + 2; ++j)
            for (int32_t i = 0; i < kDw + 2; ++i)
                for (int32_t v = 0; v < ri.values; ++v) {
                    const float f = float(got.get(i, j, v));
                    mix(&f, sizeof f);
                }
    } else {
        const std::vector<uint8_t> all = got.bytes();
        mix(all.data(), all.size());
    }
    return h;
}

TEST_P(SmoothLanczosRows, EqualsModel) { runSweep(GetParam().row, true); }

std::vector<Sweep> allRows() {
    std::vector<Sweep> v;
    for (int32_t r = 0; r < kRemap2DRows; ++r) v.push_back({r});
    return v;
}
INSTANTIATE_TEST_SUITE_P(All, SmoothLanczosRows, testing::ValuesIn(allRows()), sweepName);

// Column 4 holds the wrappers (the 64f members directly).
TEST(SmoothLanczosTable, Members) {
    EXPECT_EQ(remap2DSmoothKernelTable[4], &localRemapRowLoopLanczosSmooth_8u_C1);
    EXPECT_EQ(remap2DSmoothKernelTable[44], &localRemapRowLoopLanczosSmooth_8u_C4);
    EXPECT_EQ(remap2DSmoothKernelTable[94], &localRemapRowLanczosSmooth_64f_C1);
    EXPECT_EQ(remap2DSmoothKernelTable[119], &localRemapRowLanczosSmooth_64f_P4);
    EXPECT_EQ(remap2DSmoothKernelTable[149], &localRemapRowLoopLanczosSmooth_16s_P4);
}

// The hash of all 30 rows' outputs is the same on both targets.
TEST(SmoothLanczosTable, GoldenHash) {
    uint64_t h = 0;
    for (int32_t r = 0; r < kRemap2DRows; ++r) h = h * 31 + runSweep(r, false);
    EXPECT_EQ(h, 0xfbe60b25c9a79a30ull) << std::hex << h;
}

}  // namespace
