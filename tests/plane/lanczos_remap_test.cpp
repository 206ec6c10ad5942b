// The Lanczos-3 column of the single-plane remap's first table: all 30
// members against a scalar model over the building blocks' models, a
// long-double reference, the path-choice figures, the relations between
// layouts and types, the entries' dispatch, guarded reads and a golden hash.
#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <functional>
#include <memory>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "plane/lanczos_model_helper.h"
#include "plane/remap/remap.h"
#include "plane/remap_lanczos_smooth/lanczos.h"
#include "plane/remap_lanczos_smooth/lanczos_remap.h"
#include "plane/remap_table_helper.h"
#include "support/page_guard.h"
#include "support/test_util.h"
#include "support/zelcore_double.h"

namespace {

using namespace remap_test;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

int32_t clampTap(int32_t t, int32_t n) { return t < 0 ? 0 : t >= n ? n - 1 : t; }

// ---- Scalar model -----------------------------------------------------------

// Type range of the integer rows.
void typeRange(Remap2DType t, double& lo, double& hi) {
    lo = t == kRemap16s ? -32768 : 0;
    hi = t == kRemap8u ? 255 : t == kRemap16u ? 65535 : 32767;
}

// The inner path from its formulas: the building blocks' weight model, the
// sum orders, rounding to nearest even and saturation.
double innerModel(const Image& src, int32_t v, int32_t ix, int32_t iy, float fx, float fy, bool orderA) {
    float w[12];
    lanczos::innerWeightsModel(fx, fy, w);
    float g[6];
    for (int32_t r = 0; r < 6; ++r) {
        float t[6];
        for (int32_t k = 0; k < 6; ++k) t[k] = float(src.get(ix - 2 + k, iy - 2 + r, v)) * w[k];
        const float h = orderA ? ((t[0] + t[1]) + t[4]) + ((t[2] + t[3]) + t[5])
                               : ((t[0] + t[1]) + (t[2] + t[3])) + (t[4] + t[5]);
        g[r] = h * w[6 + r];
    }
    const float s = orderA ? ((g[0] + g[4]) + g[2]) + ((g[1] + g[5]) + g[3])
                           : ((g[0] + g[1]) + (g[2] + g[3])) + (g[4] + g[5]);
    const Remap2DType type = src.info().type;
    if (type == kRemap32f) return s;
    double lo, hi;
    typeRange(type, lo, hi);
    const double r = std::nearbyint(double(s));
    return r < lo ? lo : r > hi ? hi : r;
}

// The border path: explicit tap columns and rows, the building blocks'
// weight model and combination, the type's stored value.
template <class D>
double borderModel(const Image& src, int32_t v, const int32_t tx[6], const int32_t ty[6], D d0x, D d0y) {
    double s[6][6], nx[6], ny[6];
    for (int32_t r = 0; r < 6; ++r)
        for (int32_t k = 0; k < 6; ++k) s[r][k] = src.get(tx[k], ty[r], v);
    const bool planar = src.info().planes > 1;
    if constexpr (sizeof(D) == 4) {
        lanczos_model::borderWeights(d0x, nx);
        lanczos_model::borderWeights(d0y, ny);
    } else {
        lanczos_model::weights64f(d0x, nx);
        lanczos_model::weights64f(d0y, ny);
    }
    const double c = lanczos_model::combine(s, nx, ny, planar);
    switch (src.info().type) {
        case kRemap8u: return lanczos_model::store8u(c);
        case kRemap16u: return lanczos_model::store16u(c);
        case kRemap16s: return lanczos_model::store16s(c);
        case kRemap32f: return lanczos_model::store32f(c);
        case kRemap64f: return c;
    }
    return 0;
}

void axisTaps(int32_t i, int32_t last, int32_t t[6]) {
    for (int32_t k = 0; k < 6; ++k) t[k] = clampTap(i - 2 + k, last + 1);
}

// Which path the model took for the last pixel.
enum class Path { kNone, kInner, kBorder };

// One destination pixel of any row by the model; writes dst pixel (i, j).
Path modelPixel(const Image& src, const Remap2DBounds& b, double xm, double ym, Image& dst, int32_t i, int32_t j) {
    const RowInfo& ri = src.info();
    if (ri.type == kRemap64f) {
        if (!(xm >= b.xMin && xm <= b.xMax && ym >= b.yMin && ym <= b.yMax)) return Path::kNone;
        const int32_t ix = int32_t(std::trunc(xm + 1e-7)), iy = int32_t(std::trunc(ym + 1e-7));
        int32_t tx[6], ty[6];
        axisTaps(ix, b.xLast, tx);
        axisTaps(iy, b.yLast, ty);
        for (int32_t v = 0; v < ri.values; ++v)
            dst.set(i, j, v, borderModel<double>(src, v, tx, ty, (ix - 2.0) - xm, (iy - 2.0) - ym));
        return ix >= 2 && ix < b.xLast - 2 && iy >= 2 && iy < b.yLast - 2 ? Path::kInner : Path::kBorder;
    }
    const float x = float(xm), y = float(ym);
    if (x < float(b.xMin) || x > float(b.xMax) || y < float(b.yMin) || y > float(b.yMax)) return Path::kNone;
    volatile float bias = 1e-7f;
    const float sx = x + bias, sy = y + bias;
    // trunc toward zero; NaN and out-of-range give -2^31.
    const int32_t ix = std::isnan(sx) || std::fabs(sx) >= 2147483648.0f ? INT32_MIN : int32_t(sx);
    const int32_t iy = std::isnan(sy) || std::fabs(sy) >= 2147483648.0f ? INT32_MIN : int32_t(sy);
    const float fx = x - float(ix), fy = y - float(iy);
    const bool orderA = ri.planes > 1 || ri.layout == kRemapC1;
    if (ix >= 2 && ix < b.xLast - 2 && iy >= 2 && iy < b.yLast - 2) {
        for (int32_t v = 0; v < ri.values; ++v) dst.set(i, j, v, innerModel(src, v, ix, iy, fx, fy, orderA));
        return Path::kInner;
    }
    int32_t tx[6], ty[6];
    // With the integer part -2^31 the taps are n - 1, n - 1, 0, 0, 0, 0.
    if (ix == INT32_MIN) { const int32_t t[6] = {b.xLast, b.xLast, 0, 0, 0, 0}; std::memcpy(tx, t, sizeof t); }
    else axisTaps(ix, b.xLast, tx);
    if (iy == INT32_MIN) { const int32_t t[6] = {b.yLast, b.yLast, 0, 0, 0, 0}; std::memcpy(ty, t, sizeof t); }
    else axisTaps(iy, b.yLast, ty);
    for (int32_t v = 0; v < ri.values; ++v)
        dst.set(i, j, v, borderModel<float>(src, v, tx, ty, -2.0f - fx, -2.0f - fy));
    return Path::kBorder;
}

void modelRegion(const Image& src, const Remap2DBounds& b, const Map& mx, const Map& my, Image& dst, int32_t dw,
                 int32_t dh) {
    for (int32_t j = 0; j < dh; ++j)
        for (int32_t i = 0; i < dw; ++i) modelPixel(src, b, mx.get(i, j), my.get(i, j), dst, i, j);
}

// ---- Fixtures -------------------------------------------------------------

std::vector<int32_t> allRows() {
    std::vector<int32_t> r;
    for (int32_t k = 0; k < kRemap2DRows; ++k) r.push_back(k);
    return r;
}

// A coordinate of one axis: pixel centres, bounds, values just beside
// integers and bounds, anywhere in and around the image, now and then NaN.
double drawCoordinate(std::mt19937& g, int32_t lo, int32_t hi, int32_t last) {
    std::uniform_real_distribution<double> u(-3.0, last + 3.0);
    switch (g() % 10) {
        case 0: return double(int32_t(g() % uint32_t(last + 5)) - 2);
        case 1: return g() % 2 ? lo : hi;
        case 2: return g() % 2 ? std::nextafter(float(lo), -1e9f) : std::nextafter(float(hi), 1e9f);
        case 3: { const float c = float(int32_t(g() % uint32_t(last + 1))); return std::nextafter(c, -1e9f); }
        case 4: return g() % 16 == 0 ? kNaN : u(g);
        case 5: return double(float(1.0 - 0x1p-23 * double(1 + g() % 2)));
        default: return std::uniform_real_distribution<double>(lo - 0.5, hi + 0.5)(g);
    }
}

struct Region {
    const char* name;
    ImageRect roi;
    bool inner = false;  // points drawn on the inner path only (long runs of pairs)
};
constexpr int32_t kW = 19, kH = 15;
const Region kRegions[] = {
    {"whole", {0, 0, kW, kH}},
    {"inside", {3, 2, 11, 9}},
    {"clipped right column", {kW - 1, 4, 10, 100}},
    {"top left corner", {0, 0, 4, 3}},
    {"inner points", {0, 0, kW, kH}, true},
};

// Every member equals the model bit for bit (destination padding and, for
// AC4, channel 3 included) on random maps over four regions.
TEST(LanczosRemap, AllMembersEqualModel) {
    for (int32_t row : allRows()) {
        std::mt19937 g(77 + row);
        for (const Region& reg : kRegions) {
            // Rows padded and the first pixel moved by three and one elements:
            // off any vector alignment, on the element's.
            const int32_t e = rowInfo(row).elemSize;
            Image src(row, kW, kH, 3 * e, e);
            src.fillRandom(row * 31 + 5);
            const int32_t dw = 37, dh = 7;
            const RowInfo ri = rowInfo(row);
            Map mx(ri.mapSize, dw, dh, 12), my(ri.mapSize, dw, dh, 4);
            const Remap2DBounds b = remap2DBounds({kW, kH}, reg.roi);
            for (int32_t j = 0; j < dh; ++j)
                for (int32_t i = 0; i < dw; ++i) {
                    if (reg.inner) {
                        mx.set(i, j, std::uniform_real_distribution<double>(2.0, b.xLast - 3.0)(g));
                        my.set(i, j, std::uniform_real_distribution<double>(2.0, b.yLast - 3.0)(g));
                        if (i == 30) mx.set(i, j, -1.0);  // one outside among them
                        continue;
                    }
                    mx.set(i, j, drawCoordinate(g, b.xMin, b.xMax, b.xLast));
                    my.set(i, j, drawCoordinate(g, b.yMin, b.yMax, b.yLast));
                }
            Image dst(row, dw, dh, 5 * e, 0), want(row, dw, dh, 5 * e, 0);
            dst.fillBytes(0xA5);
            want.fillBytes(0xA5);
            modelRegion(src, b, mx, my, want, dw, dh);
            ASSERT_EQ(remapThroughTable(src, reg.roi, mx, my, dst, {dw, dh}, INTERP_LANCZOS3), STATUS_OK);
            EXPECT_EQ(dst.bytes(), want.bytes())
                << rowName(row) << " " << reg.name << ":\n" << describeDifferences(dst, want, mx, my, dw, dh);
        }
    }
}

// Against a long-double Lanczos-3 (weights normalised per axis, taps
// clamped): within 1 for the integer types, a small part of the range for
// the floating types.
TEST(LanczosRemap, NearLongDoubleReference) {
    for (int32_t row : allRows()) {
        const RowInfo ri = rowInfo(row);
        Image src(row, 24, 20);
        src.fillRandom(400 + row);
        std::mt19937 g(9 + row);
        const int32_t dw = 64, dh = 8;
        Map mx(ri.mapSize, dw, dh), my(ri.mapSize, dw, dh);
        for (int32_t j = 0; j < dh; ++j)
            for (int32_t i = 0; i < dw; ++i) {
                mx.set(i, j, std::uniform_real_distribution<double>(0.0, 23.0)(g));
                my.set(i, j, std::uniform_real_distribution<double>(0.0, 19.0)(g));
            }
        Image dst(row, dw, dh);
        ASSERT_EQ(remapThroughTable(src, {0, 0, 24, 20}, mx, my, dst, {dw, dh}, INTERP_LANCZOS3), STATUS_OK);
        double worst = 0;
        for (int32_t j = 0; j < dh; ++j)
            for (int32_t i = 0; i < dw; ++i) {
                const long double x = mx.get(i, j), y = my.get(i, j);
                const int32_t ix = int32_t(x + 1e-7L), iy = int32_t(y + 1e-7L);
                for (int32_t v = 0; v < ri.values; ++v) {
                    double s[6][6];
                    for (int32_t r = 0; r < 6; ++r)
                        for (int32_t k = 0; k < 6; ++k)
                            s[r][k] = src.get(clampTap(ix - 2 + k, 24), clampTap(iy - 2 + r, 20), v);
                    long double ref = lanczos_model::reference(s, (ix - 2) - x, (iy - 2) - y);
                    if (ri.type != kRemap32f && ri.type != kRemap64f) {
                        double lo, hi;
                        typeRange(ri.type, lo, hi);
                        ref = ref < lo ? lo : ref > hi ? hi : ref;
                    }
                    const double e = std::fabs(double(dst.get(i, j, v) - ref));
                    worst = std::max(worst, e);
                }
            }
        // The float samples span [-1000, 1000].  The inner path's weights,
        // linear interpolation in a table of step 0.01, are off by up to
        // about 5e-5 each: 16u, 16s and 32f keep within 1e-4 of the range
        // (8u within 1, 64f, analytic throughout, within 1e-9).
        double tol = 0;
        switch (ri.type) {
            case kRemap8u: tol = 1.0; break;
            case kRemap16u: case kRemap16s: tol = 65535 * 1e-4; break;
            case kRemap32f: tol = 2000 * 1e-4; break;
            case kRemap64f: tol = 2000 * 1e-9; break;
        }
        EXPECT_LE(worst, tol) << rowName(row);
    }
}

// ---- Figures ----------------------------------------------------------------

// One 32f C1 pixel at (x, y) of a random source: the kernel's value, and
// which of the models (inner, border over the given taps) it equals.
struct C1Probe {
    Image src{remap2DRow(kRemap32f, kRemapC1), 12, 12};
    C1Probe() { src.fillRandom(3); }
    float run(float x, float y) {
        Image dst(src.row(), 1, 1);
        const float xs[1] = {x}, ys[1] = {y};
        localRemapRowLanczos_32f_C1(src.arg(), src.step(), dst.arg(), xs, ys, 1, 0, 0, 11, 11, 11, 11);
        return float(dst.get(0, 0, 0));
    }
};

TEST(LanczosRemapFigures, PathChoiceAndTaps) {
    C1Probe p;
    const float y = 5.25f;
    auto inner = [&](int32_t ix, float fx) { return float(innerModel(p.src, 0, ix, 5, fx, 0.25f, true)); };
    auto border = [&](const std::vector<int32_t>& tx, float d0x) {
        int32_t t[6], ty[6];
        std::copy(tx.begin(), tx.end(), t);
        axisTaps(5, 11, ty);
        return float(borderModel<float>(p.src, 0, t, ty, d0x, -2.25f));
    };
    // ix = 1 and xLast - 2 take the border path; 2 and xLast - 3 the inner.
    EXPECT_EQ(p.run(1.5f, y), border({0, 0, 1, 2, 3, 4}, -2.5f));
    EXPECT_EQ(p.run(9.5f, y), border({7, 8, 9, 10, 11, 11}, -2.5f));
    EXPECT_EQ(p.run(2.5f, y), inner(2, 0.5f));
    EXPECT_EQ(p.run(8.5f, y), inner(8, 0.5f));
    EXPECT_NE(inner(2, 0.5f), border({0, 1, 2, 3, 4, 5}, -2.5f));
    // x = 0 uses columns 0, 0, 0, 1, 2, 3.
    EXPECT_EQ(p.run(0.0f, y), border({0, 0, 0, 1, 2, 3}, -2.0f));
    // 1 - 2^-23: integer part 1, border, d0x = -2 + 2^-23; 1 - 2^-24: d0x = -2.
    EXPECT_EQ(p.run(1.0f - 0x1p-23f, y), border({0, 0, 1, 2, 3, 4}, -2.0f + 0x1p-23f));
    EXPECT_EQ(p.run(1.0f - 0x1p-24f, y), border({0, 0, 1, 2, 3, 4}, -2.0f));
    // 2 - 2^-23: integer part 2, inner path with the fraction -2^-23.
    EXPECT_EQ(p.run(2.0f - 0x1p-23f, y), inner(2, -0x1p-23f));
    // Rows alike: iy = 1 is a border point.
    EXPECT_NE(p.run(5.5f, 1.5f), float(innerModel(p.src, 0, 5, 2, 0.5f, -0.5f, true)));
}

// Integer positions return the sample on both paths, type extremes included.
TEST(LanczosRemapFigures, IntegerPositionsReturnSamples) {
    for (int32_t row : allRows()) {
        const RowInfo ri = rowInfo(row);
        Image src(row, 9, 8);
        std::mt19937 g(row);
        for (int32_t r = 0; r < 8; ++r)
            for (int32_t c = 0; c < 9; ++c)
                for (int32_t v = 0; v < ri.values; ++v) {
                    double lo = -1000, hi = 1000;
                    if (ri.type != kRemap32f && ri.type != kRemap64f) typeRange(ri.type, lo, hi);
                    const uint32_t k = g() % 3;
                    double s = k == 0 ? lo : k == 1 ? hi : double(int32_t(g() % 200));
                    if (ri.type == kRemap32f || ri.type == kRemap64f) s = (g() % 2 ? 1 : -1) * (1.0 + g() % 999);
                    src.set(c, r, v, s);
                }
        Map mx(ri.mapSize, 9, 8), my(ri.mapSize, 9, 8);
        for (int32_t r = 0; r < 8; ++r)
            for (int32_t c = 0; c < 9; ++c) {
                mx.set(c, r, c);
                my.set(c, r, r);
            }
        Image dst(row, 9, 8);
        ASSERT_EQ(remapThroughTable(src, {0, 0, 9, 8}, mx, my, dst, {9, 8}, INTERP_LANCZOS3), STATUS_OK);
        for (int32_t r = 0; r < 8; ++r)
            for (int32_t c = 0; c < 9; ++c)
                for (int32_t v = 0; v < ri.values; ++v) {
                    if (ri.type == kRemap64f) {
                        // Exact only to within rounding: the sine of k pi is not 0.
                        EXPECT_NEAR(dst.get(c, r, v), src.get(c, r, v), 1e-12) << rowName(row) << c << "," << r;
                    } else {
                        EXPECT_EQ(dst.get(c, r, v), src.get(c, r, v)) << rowName(row) << " " << c << "," << r;
                    }
                }
    }
}

// A step from 0 to 10000: the 16s kernel goes negative beside it, 16u
// stores 0; where the sum lies in [0, 32767] the two agree.
TEST(LanczosRemapFigures, SignedUndershoot) {
    const int32_t r16s = remap2DRow(kRemap16s, kRemapC1), r16u = remap2DRow(kRemap16u, kRemapC1);
    Image s16s(r16s, 16, 12), s16u(r16u, 16, 12);
    for (int32_t r = 0; r < 12; ++r)
        for (int32_t c = 0; c < 16; ++c) {
            s16s.set(c, r, 0, c < 8 ? 0 : 10000);
            s16u.set(c, r, 0, c < 8 ? 0 : 10000);
        }
    const int32_t n = 40;
    Map mx(4, n, 1), my(4, n, 1);
    for (int32_t i = 0; i < n; ++i) {
        mx.set(i, 0, 4.0 + i * 0.2);
        my.set(i, 0, i % 2 ? 5.5 : 0.5);  // inner and border rows
    }
    Image d16s(r16s, n, 1), d16u(r16u, n, 1);
    ASSERT_EQ(remapThroughTable(s16s, {0, 0, 16, 12}, mx, my, d16s, {n, 1}, INTERP_LANCZOS3), STATUS_OK);
    ASSERT_EQ(remapThroughTable(s16u, {0, 0, 16, 12}, mx, my, d16u, {n, 1}, INTERP_LANCZOS3), STATUS_OK);
    double lowest = 0;
    for (int32_t i = 0; i < n; ++i) {
        const double a = d16s.get(i, 0, 0), b = d16u.get(i, 0, 0);
        lowest = std::min(lowest, a);
        if (a >= 0) {
            EXPECT_EQ(a, b) << i;
        } else {
            EXPECT_EQ(b, 0) << i;
        }
    }
    EXPECT_LT(lowest, -1000);
    EXPECT_GT(lowest, -1300);
}

// Float32 values that only floating-point data carry.
TEST(LanczosRemapFigures, FloatSpecials) {
    const int32_t row = remap2DRow(kRemap32f, kRemapC1);
    Image src(row, 12, 12);
    for (int32_t r = 0; r < 12; ++r)
        for (int32_t c = 0; c < 12; ++c) src.set(c, r, 0, 1.0);
    auto run = [&](float x, float y) {
        Image dst(row, 1, 1);
        const float xs[1] = {x}, ys[1] = {y};
        localRemapRowLanczos_32f_C1(src.arg(), src.step(), dst.arg(), xs, ys, 1, 0, 0, 11, 11, 11, 11);
        return float(dst.get(0, 0, 0));
    };
    const float inf = std::numeric_limits<float>::infinity();
    // A NaN among the taps (inner and border).
    src.set(4, 5, 0, kNaN);
    EXPECT_TRUE(std::isnan(run(5.3f, 5.6f)));
    EXPECT_FALSE(std::isnan(run(8.3f, 5.6f)));
    src.set(4, 5, 0, 1.0);
    src.set(1, 0, 0, kNaN);
    EXPECT_TRUE(std::isnan(run(0.5f, 0.5f)));
    src.set(1, 0, 0, 1.0);
    // An infinity on a zero-weight tap at an integer point: NaN on the inner path.
    src.set(6, 6, 0, inf);
    EXPECT_TRUE(std::isnan(run(5.0f, 5.0f)));
    src.set(6, 6, 0, 1.0);
    // On a source of -0.0 or of 2^-130 everywhere the inner path keeps the
    // value at an integer point, the border path stores +0.0.
    for (double fill : {-0.0, 0x1p-130}) {
        for (int32_t r = 0; r < 12; ++r)
            for (int32_t c = 0; c < 12; ++c) src.set(c, r, 0, fill);
        EXPECT_EQ(zelt_test::bits(run(5.0f, 5.0f)), zelt_test::bits(float(fill)));
        EXPECT_EQ(zelt_test::bits(run(0.0f, 0.0f)), 0u);
        EXPECT_EQ(zelt_test::bits(run(1.0f, 5.0f)), 0u);
    }
    // NaN coordinates: NaN in 32f.
    EXPECT_TRUE(std::isnan(run(std::numeric_limits<float>::quiet_NaN(), 3.0f)));
}

// NaN coordinates: 0 in the integer types, NaN in 32f, unchanged in 64f;
// x = xMax is computed, the next float above is not.
TEST(LanczosRemapFigures, NaNAndBounds) {
    for (int32_t row : allRows()) {
        const RowInfo ri = rowInfo(row);
        Image src(row, 10, 10);
        for (int32_t r = 0; r < 10; ++r)
            for (int32_t c = 0; c < 10; ++c)
                for (int32_t v = 0; v < ri.values; ++v) src.set(c, r, v, 7);
        Map mx(ri.mapSize, 4, 1), my(ri.mapSize, 4, 1);
        const double xs[4] = {kNaN, 4.0, 7.0, std::nextafter(7.0f, 8.0f)};
        const double ys[4] = {4.0, kNaN, 4.0, 4.0};
        for (int32_t i = 0; i < 4; ++i) {
            mx.set(i, 0, xs[i]);
            my.set(i, 0, ys[i]);
        }
        Image dst(row, 4, 1);
        for (int32_t i = 0; i < 4; ++i)
            for (int32_t v = 0; v < ri.values; ++v) dst.set(i, 0, v, 3);
        ASSERT_EQ(remapThroughTable(src, {2, 2, 6, 6}, mx, my, dst, {4, 1}, INTERP_LANCZOS3), STATUS_OK);
        for (int32_t v = 0; v < ri.values; ++v) {
            for (int32_t i = 0; i < 2; ++i) {
                const double d = dst.get(i, 0, v);
                if (ri.type == kRemap64f) EXPECT_EQ(d, 3) << rowName(row);
                else if (ri.type == kRemap32f) EXPECT_TRUE(std::isnan(d)) << rowName(row);
                else EXPECT_EQ(d, 0) << rowName(row);
            }
            EXPECT_NEAR(dst.get(2, 0, v), 7, 1e-5) << rowName(row) << " x = xMax";
            EXPECT_EQ(dst.get(3, 0, v), 3) << rowName(row) << " just beyond xMax";
        }
    }
}

// ---- Relations between layouts and types --------------------------------

// Runs a row kernel member through the table on an image filled from
// `fill`, with shared maps.
struct SharedRun {
    int32_t dw = 31, dh = 5;
    Map mx{4, 31, 5}, my{4, 31, 5};
    SharedRun() {
        std::mt19937 g(5);
        for (int32_t j = 0; j < dh; ++j)
            for (int32_t i = 0; i < dw; ++i) {
                mx.set(i, j, drawCoordinate(g, 1, 16, 17));
                my.set(i, j, drawCoordinate(g, 0, 12, 12));
            }
    }
    Image run(int32_t row, const std::function<double(int32_t, int32_t, int32_t)>& fill) {
        const RowInfo ri = rowInfo(row);
        Image src(row, 18, 13);
        for (int32_t r = 0; r < 13; ++r)
            for (int32_t c = 0; c < 18; ++c)
                for (int32_t v = 0; v < (ri.planes > 1 ? ri.planes : ri.elements); ++v) src.set(c, r, v, fill(c, r, v));
        Image dst(row, dw, dh);
        dst.fillBytes(0x5A);
        const std::vector<void*> before = dst.planePointers();
        EXPECT_EQ(remapThroughTable(src, {1, 0, 16, 13}, mx, my, dst, {dw, dh}, INTERP_LANCZOS3), STATUS_OK);
        EXPECT_EQ(dst.planePointers(), before);
        return dst;
    }
};

double sampleOf(int32_t c, int32_t r, int32_t v) { return double((c * 37 + r * 101 + v * 59) % 251); }

TEST(LanczosRemapRelations, LayoutsAndTypes) {
    SharedRun s;
    const Remap2DType types[] = {kRemap8u, kRemap16u, kRemap16s, kRemap32f};
    for (Remap2DType t : types) {
        const Image c1 = s.run(remap2DRow(t, kRemapC1), [](int32_t c, int32_t r, int32_t) { return sampleOf(c, r, 0); });
        // Each plane of P3 and P4 holding the C1 samples equals C1.
        for (Remap2DLayout l : {kRemapP3, kRemapP4}) {
            const Image p = s.run(remap2DRow(t, l), [](int32_t c, int32_t r, int32_t) { return sampleOf(c, r, 0); });
            for (int32_t v = 0; v < rowInfo(p.row()).values; ++v)
                for (int32_t j = 0; j < s.dh; ++j)
                    for (int32_t i = 0; i < s.dw; ++i) ASSERT_EQ(zelt_test::bits(float(p.get(i, j, v))), zelt_test::bits(float(c1.get(i, j, 0))));
        }
        // C3 equals the first three channels of C4; AC4 equals them too and
        // never writes channel 3.
        const Image c3 = s.run(remap2DRow(t, kRemapC3), sampleOf);
        const Image c4 = s.run(remap2DRow(t, kRemapC4), sampleOf);
        const Image a4 = s.run(remap2DRow(t, kRemapAC4), sampleOf);
        for (int32_t j = 0; j < s.dh; ++j)
            for (int32_t i = 0; i < s.dw; ++i) {
                for (int32_t v = 0; v < 3; ++v) {
                    ASSERT_EQ(zelt_test::bits(float(c3.get(i, j, v))), zelt_test::bits(float(c4.get(i, j, v))));
                    ASSERT_EQ(zelt_test::bits(float(a4.get(i, j, v))), zelt_test::bits(float(c4.get(i, j, v))));
                }
                ASSERT_EQ(*a4.at(0, i, j, 3), 0x5A);
            }
    }
    // 16u equals 8u where the 8u value is not saturated (small samples; the
    // sums leave [0, 255] only near the top or bottom); 16s equals 16u
    // where the 16s value is not negative.
    const Image u8 = s.run(remap2DRow(kRemap8u, kRemapC1), [](int32_t c, int32_t r, int32_t) { return sampleOf(c, r, 0); });
    const Image u16 = s.run(remap2DRow(kRemap16u, kRemapC1), [](int32_t c, int32_t r, int32_t) { return sampleOf(c, r, 0); });
    const Image s16 = s.run(remap2DRow(kRemap16s, kRemapC1), [](int32_t c, int32_t r, int32_t) { return sampleOf(c, r, 0); });
    for (int32_t j = 0; j < s.dh; ++j)
        for (int32_t i = 0; i < s.dw; ++i) {
            const double a = u8.get(i, j, 0), b = u16.get(i, j, 0), c = s16.get(i, j, 0);
            if (b == 0x5A5A) {  // outside: all three untouched
                EXPECT_EQ(a, 0x5A);
                EXPECT_EQ(c, 0x5A5A);
                continue;
            }
            if (a > 0 && a < 255) {
                EXPECT_EQ(a, b) << i << "," << j;
            }
            if (c >= 0) {
                EXPECT_EQ(b, c) << i << "," << j;
            } else {
                EXPECT_EQ(b, 0);
            }
        }
}

// ---- Entries ------------------------------------------------------------------

// Code 16 through the three entries runs column 4 on a 6 x 6 source (the
// model's values), a 1 x 1 region of a 100 x 100 image keeps Lanczos-3, and
// no call allocates.
TEST(LanczosRemapEntries, DispatchAndNoAllocation) {
    zeltcore_double::Scope scope;
    for (Remap2DType t : {kRemap8u, kRemap32f, kRemap16u}) {
        const int32_t row = remap2DRow(t, kRemapC1);
        Image src(row, 6, 6);
        src.fillRandom(11);
        Map mx(4, 8, 3), my(4, 8, 3);
        std::mt19937 g(2);
        for (int32_t j = 0; j < 3; ++j)
            for (int32_t i = 0; i < 8; ++i) {
                mx.set(i, j, drawCoordinate(g, 0, 5, 5));
                my.set(i, j, drawCoordinate(g, 0, 5, 5));
            }
        Image dst(row, 8, 3), want(row, 8, 3);
        dst.fillBytes(1);
        want.fillBytes(1);
        modelRegion(src, remap2DBounds({6, 6}, {0, 0, 6, 6}), mx, my, want, 8, 3);
        const int64_t before = zeltcore_double::counters().mallocCalls;
        ZeltStatus st;
        if (t == kRemap8u)
            st = localRemap2D_8u_C1(static_cast<const uint8_t*>(src.arg()), {6, 6}, src.step(), {0, 0, 6, 6},
                                    static_cast<const float*>(mx.data()), mx.step(), static_cast<const float*>(my.data()),
                                    my.step(), static_cast<uint8_t*>(dst.arg()), dst.step(), {8, 3}, INTERP_LANCZOS3);
        else if (t == kRemap16u)
            st = localRemap2D_16u_C1(static_cast<const uint16_t*>(src.arg()), {6, 6}, src.step(), {0, 0, 6, 6},
                                     static_cast<const float*>(mx.data()), mx.step(), static_cast<const float*>(my.data()),
                                     my.step(), static_cast<uint16_t*>(dst.arg()), dst.step(), {8, 3}, INTERP_LANCZOS3);
        else
            st = localRemap2D_32f_C1(static_cast<const float*>(src.arg()), {6, 6}, src.step(), {0, 0, 6, 6},
                                     static_cast<const float*>(mx.data()), mx.step(), static_cast<const float*>(my.data()),
                                     my.step(), static_cast<float*>(dst.arg()), dst.step(), {8, 3}, INTERP_LANCZOS3);
        EXPECT_EQ(st, STATUS_OK);
        EXPECT_EQ(dst.bytes(), want.bytes()) << rowName(row);
        EXPECT_EQ(zeltcore_double::counters().mallocCalls, before);
        // Lowering by the image's size only.
        EXPECT_EQ(select(row, {6, 6}, {0, 0, 6, 6}, INTERP_LANCZOS3).column, 4);
        EXPECT_EQ(select(row, {5, 5}, {0, 0, 5, 5}, INTERP_LANCZOS3).column, 2);
        EXPECT_EQ(select(row, {3, 10}, {0, 0, 3, 10}, INTERP_LANCZOS3).column, 1);
        EXPECT_EQ(select(row, {100, 100}, {40, 40, 1, 1}, INTERP_LANCZOS3).column, 4);
    }
    // Every row's column 4 is filled.
    for (int32_t row : allRows()) EXPECT_NE(remap2DKernelTable[remap2DEntry(row, 4)], nullptr) << rowName(row);
}

// ---- Guarded reads and the golden hash ---------------------------------------

// Source planes whose first or last byte touches an inaccessible page, maps
// at the four corners and beyond every edge: no fault, and the sentinels
// around the destination stay.
TEST(LanczosRemapGuard, SourceAgainstPages) {
    const int32_t w = 7, h = 6;
    for (int32_t row : allRows()) {
        const RowInfo ri = rowInfo(row);
        const int32_t step = w * ri.elements * ri.elemSize;
        const size_t bytes = size_t(step) * h;
        for (bool atEnd : {true, false}) {
            std::vector<std::unique_ptr<zelt_test::PageEnd<uint8_t>>> ends;
            std::vector<std::unique_ptr<zelt_test::PageStart<uint8_t>>> starts;
            std::vector<void*> planes;
            for (int32_t p = 0; p < ri.planes; ++p) {
                uint8_t* d;
                if (atEnd) { ends.push_back(std::make_unique<zelt_test::PageEnd<uint8_t>>(bytes)); d = ends.back()->data; }
                else { starts.push_back(std::make_unique<zelt_test::PageStart<uint8_t>>(bytes)); d = starts.back()->data; }
                for (size_t k = 0; k < bytes; ++k) d[k] = uint8_t(k * 13 + p);
                // Float rows: small finite values.
                if (ri.type == kRemap32f) for (size_t k = 0; k < bytes / 4; ++k) reinterpret_cast<float*>(d)[k] = float(k % 9);
                if (ri.type == kRemap64f) for (size_t k = 0; k < bytes / 8; ++k) reinterpret_cast<double*>(d)[k] = double(k % 9);
                planes.push_back(d);
            }
            const double pts[][2] = {{0, 0}, {w - 1, 0}, {0, h - 1}, {w - 1, h - 1}, {-0.0, 2.5}, {w - 1.0, 2.5},
                                     {2.5, 0}, {2.5, h - 1.0}, {1e30, 2}, {-1e30, 2}, {2, 1e30}, {kNaN, kNaN},
                                     {3.0e9, 3.0e9}, {0.5, 0.5}, {w - 1.5, h - 1.5}, {w - 1 + 1e-6, 2}};
            const int32_t n = int32_t(sizeof pts / sizeof pts[0]);
            Map mx(ri.mapSize, n, 1), my(ri.mapSize, n, 1);
            for (int32_t i = 0; i < n; ++i) {
                mx.set(i, 0, pts[i][0]);
                my.set(i, 0, pts[i][1]);
            }
            // Destination with one sentinel pixel row each side.
            Image dst(row, n + 2, 3);
            dst.fillBytes(0xC3);
            std::vector<void*> dstArg;
            for (int32_t p = 0; p < ri.planes; ++p) dstArg.push_back(dst.at(p, 1, 1));
            void* pDst = ri.planes > 1 ? static_cast<void*>(dstArg.data()) : dstArg[0];
            const void* pSrc = ri.planes > 1 ? static_cast<const void*>(planes.data()) : planes[0];
            remap2DKernelTable[remap2DEntry(row, 4)](pSrc, step, pDst, dst.step(), mx.data(), mx.step(), my.data(),
                                                     my.step(), n, 1, 0, 0, w - 1, h - 1, w - 1, h - 1);
            for (int32_t p = 0; p < ri.planes; ++p)
                for (int32_t r : {0, 2})
                    for (int32_t c = 0; c < n + 2; ++c)
                        for (int32_t e = 0; e < ri.elements * ri.elemSize; ++e)
                            ASSERT_EQ(dst.at(p, c, r)[e], 0xC3) << rowName(row);
            for (int32_t p = 0; p < ri.planes; ++p)
                for (int32_t c : {0, n + 1})
                    for (int32_t e = 0; e < ri.elements * ri.elemSize; ++e) ASSERT_EQ(dst.at(p, c, 1)[e], 0xC3);
        }
    }
}

struct Fnv {
    uint64_t h = 1469598103934665603ull;
    void add(const std::vector<uint8_t>& b) {
        for (uint8_t c : b) h = (h ^ c) * 1099511628211ull;
    }
};

// The same bits on x86-64 and 32-bit x86: a fixed workload over all 30
// rows, coordinates and samples drawn from integers (the constant was
// taken from the first build).  The 64f rows are hashed rounded to float32.
TEST(LanczosRemapGuard, GoldenHash) {
    Fnv fnv;
    for (int32_t row : allRows()) {
        const RowInfo ri = rowInfo(row);
        Image src(row, 16, 14);
        std::mt19937 g(row + 100);
        for (int32_t r = 0; r < 14; ++r)
            for (int32_t c = 0; c < 16; ++c)
                for (int32_t v = 0; v < ri.values; ++v) src.set(c, r, v, double(g() % 256) - (ri.type == kRemap16s ? 128 : 0));
        const int32_t dw = 40, dh = 6;
        Map mx(ri.mapSize, dw, dh), my(ri.mapSize, dw, dh);
        for (int32_t j = 0; j < dh; ++j)
            for (int32_t i = 0; i < dw; ++i) {
                mx.set(i, j, double(int32_t(g() % 17000)) / 1000.0 - 0.5);
                my.set(i, j, double(int32_t(g() % 15000)) / 1000.0 - 0.5);
            }
        Image dst(row, dw, dh);
        dst.fillBytes(0x11);
        ASSERT_EQ(remapThroughTable(src, {0, 0, 16, 14}, mx, my, dst, {dw, dh}, INTERP_LANCZOS3), STATUS_OK);
        if (ri.type != kRemap64f) {
            fnv.add(dst.bytes());
            continue;
        }
        // The two targets' double sines differ in the last bits: the 64f
        // values enter rounded to float32.
        for (int32_t j = 0; j < dh; ++j)
            for (int32_t i = 0; i < dw; ++i)
                for (int32_t v = 0; v < ri.values; ++v) {
                    const uint32_t b = zelt_test::bits(float(dst.get(i, j, v)));
                    fnv.add(std::vector<uint8_t>{uint8_t(b), uint8_t(b >> 8), uint8_t(b >> 16), uint8_t(b >> 24)});
                }
    }
    EXPECT_EQ(fnv.h, 0xba947523fc51e086ull) << std::hex << fnv.h;
}

}  // namespace
