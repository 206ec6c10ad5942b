// Lagrange and Catmull-Rom edge-smoothing members of every table row against
// a scalar model written from the two families' formulas with each member's
// own sum orders (bit for bit) and against a double-precision model (within
// one unit, or 1e-5 of the sample range); the figures of both families; the
// table's columns 2 and 3 and their wrappers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "plane/remap_lanczos_smooth/smooth_cubic.h"
#include "plane/remap_table_helper.h"
#include "plane/smooth_model_helper.h"
#include "plane/wrapper_check.h"

namespace {
using namespace remap_test;
using namespace smooth_model;

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

constexpr int32_t kLagrange = 2, kCatmull = 3;

// ---------------------------------------------------------------------------
// Random maps over every zone and both Catmull-Rom paths
// ---------------------------------------------------------------------------

std::vector<double> axisPoints(int32_t lo, int32_t hi, int32_t last, std::mt19937& rng) {
    std::vector<double> v = {double(lo), double(hi), lo - 1.0, hi + 1.0, lo - 1.001, hi + 1.001, lo - 0.5,
                             hi + 0.5, lo - 0.25, hi + 0.75, lo - 0.001, hi + 0.001, double(last), last - 0.5,
                             last - 1.0, last - 1.5, 0.0, 0.5, 0.99999994, 0.99999988, 1.99999988, 1.0, 2.0,
                             last - 2.0, last - 1.99999988, -0.0, kNaN, kInf, -kInf, 1e30, -1e30};
    for (int32_t k = lo; k <= hi; ++k) v.insert(v.end(), {double(k), k + 0.5, k + 0.25, k + 0.875});
    std::uniform_real_distribution<double> u(lo - 1.5, hi + 1.5);
    for (int k = 0; k < 60; ++k) v.push_back(u(rng));
    return v;
}

struct Region {
    const char* name;
    ImageSize size;
    ImageRect roi;
};
const Region kRegions[] = {
    {"whole", {11, 7}, {0, 0, 11, 7}},        {"inner", {11, 7}, {2, 1, 6, 4}},
    {"colAt0", {11, 7}, {0, 1, 1, 5}},        {"rowAtBottom", {11, 7}, {1, 6, 8, 1}},
    {"colAtRight", {11, 7}, {10, 0, 1, 7}},   {"clipped", {11, 7}, {4, 3, 100, 100}},
    {"onePixel", {11, 7}, {5, 3, 1, 1}},      {"oneWide", {11, 7}, {4, 0, 1, 7}},
    {"fourByFour", {4, 4}, {0, 0, 4, 4}},     {"fiveBySeven", {5, 7}, {1, 2, 3, 4}},
};

struct Case {
    int32_t row, column;
};
std::vector<Case> allCases() {
    std::vector<Case> c;
    for (int32_t r = 0; r < kRemap2DRows; ++r)
        for (int32_t col : {kLagrange, kCatmull}) c.push_back({r, col});
    return c;
}

std::string firstDifference(const Image& got, const Image& want, const Map& mx, const Map& my, int32_t dw,
                            int32_t dh) {
    const RowInfo ri = got.info();
    for (int32_t j = 0; j < dh; ++j)
        for (int32_t i = 0; i < dw; ++i)
            for (int32_t v = 0; v < ri.values; ++v)
                if (std::memcmp(got.at(plane(ri, v), i, j, element(ri, v)), want.at(plane(ri, v), i, j, element(ri, v)),
                                ri.elemSize))
                    return "pixel (" + std::to_string(i) + ", " + std::to_string(j) + ") value " + std::to_string(v) +
                           " point (" + std::to_string(mx.get(i, j)) + ", " + std::to_string(my.get(i, j)) +
                           "): got " + std::to_string(got.get(i, j, v)) + " want " + std::to_string(want.get(i, j, v));
    return "bytes outside the pixels differ";
}

// The maps and images of one region: each x with a y inside, each y with an
// x inside, then random pairs.
struct Scene {
    Remap2DBounds b;
    int32_t dw, dh;
    Image src;
    Map mx, my;
    Scene(int32_t row, const Region& reg, std::mt19937& rng)
        : b(remap2DBounds(reg.size, reg.roi)), dw(41), dh(0),
          src(row, reg.size.width, reg.size.height, 3 * rowInfo(row).elemSize, rowInfo(row).elemSize),
          mx(rowInfo(row).mapSize, 1, 1), my(rowInfo(row).mapSize, 1, 1) {
        src.fillRandom(rng());
        const std::vector<double> xs = axisPoints(b.xMin, b.xMax, b.xLast, rng);
        const std::vector<double> ys = axisPoints(b.yMin, b.yMax, b.yLast, rng);
        dh = static_cast<int32_t>((xs.size() + ys.size()) / dw + 12);
        mx = Map(rowInfo(row).mapSize, dw, dh, 12);
        my = Map(rowInfo(row).mapSize, dw, dh, 4);
        fillPointPairs(mx, my, dw, dh, xs, ys, b, rng);
    }
};

class SmoothCubicKernels : public ::testing::TestWithParam<Case> {};

// Every member of columns 2 and 3 through the entry procedure, every region,
// into a destination of random values with padding: every byte against the
// model (skipped points, AC4 channel 3, padding), and near the reference.
TEST_P(SmoothCubicKernels, MatchModels) {
    const Case cs = GetParam();
    std::mt19937 rng(977 + cs.row * 11 + cs.column);
    for (const Region& reg : kRegions) {
        Scene s(cs.row, reg, rng);
        const RowInfo ri = s.src.info();
        const uint32_t dstSeed = rng();
        Image dst(cs.row, s.dw, s.dh, 2 * ri.elemSize), expect(cs.row, s.dw, s.dh, 2 * ri.elemSize),
            reference(cs.row, s.dw, s.dh, 2 * ri.elemSize);
        for (Image* im : {&dst, &expect, &reference}) {
            im->fillBytes(0xA5);
            im->fillRandom(dstSeed);
        }
        const std::vector<void*> srcPlanes = s.src.planePointers(), dstPlanes = dst.planePointers();
        if (ri.mapSize == 8) cubicModel<double>(cs.column, s.src, s.b, s.mx, s.my, expect, s.dw, s.dh);
        else cubicModel<float>(cs.column, s.src, s.b, s.mx, s.my, expect, s.dw, s.dh);
        CubicModelOptions ref;
        ref.exact = false;
        cubicModel<double>(cs.column, s.src, s.b, s.mx, s.my, reference, s.dw, s.dh, ref);

        const int32_t code = INTERP_SMOOTH_EDGE | (cs.column == kLagrange ? INTERP_CUBIC_LAGRANGE : INTERP_CATMULL_ROM);
        ASSERT_EQ(select(cs.row, reg.size, reg.roi, code).column, cs.column);
        ASSERT_EQ(remapThroughTable(s.src, reg.roi, s.mx, s.my, dst, {s.dw, s.dh}, code), STATUS_OK);
        EXPECT_EQ(s.src.planePointers(), srcPlanes);
        EXPECT_EQ(dst.planePointers(), dstPlanes);
        if (dst.bytes() != expect.bytes()) {
            ADD_FAILURE() << rowName(cs.row) << " col " << cs.column << " region " << reg.name << ": "
                          << firstDifference(dst, expect, s.mx, s.my, s.dw, s.dh);
            return;
        }
        const double tol = isInteger(ri) ? 1.0 : 1e-5 * 2000.0;
        for (int32_t j = 0; j < s.dh; ++j)
            for (int32_t i = 0; i < s.dw; ++i)
                for (int32_t v = 0; v < ri.values; ++v) {
                    const double g = dst.get(i, j, v), r = reference.get(i, j, v);
                    ASSERT_NEAR(g, r, tol) << rowName(cs.row) << " col " << cs.column << " (" << i << ", " << j << ")";
                }
    }
}

INSTANTIATE_TEST_SUITE_P(AllRows, SmoothCubicKernels, ::testing::ValuesIn(allCases()),
                         [](const ::testing::TestParamInfo<Case>& p) {
                             return rowName(p.param.row) + (p.param.column == kLagrange ? "_lagrange" : "_catmullrom");
                         });

// The comparison sees the sum orders: a model with the other grouping of the
// weighted rows fails on the same data (32f C1 and 64f C1, both families).
TEST(SmoothCubicKernels, WrongOrderModelFails) {
    for (int32_t row : {4, 18})
        for (int32_t column : {kLagrange, kCatmull}) {
            std::mt19937 rng(5 + row + column);
            Scene s(row, kRegions[0], rng);
            const RowInfo ri = s.src.info();
            Image dst(row, s.dw, s.dh), wrong(row, s.dw, s.dh);
            dst.fillRandom(1);
            wrong.fillRandom(1);
            CubicModelOptions opt;
            opt.swapOrders = true;
            if (ri.mapSize == 8) cubicModel<double>(column, s.src, s.b, s.mx, s.my, wrong, s.dw, s.dh, opt);
            else cubicModel<float>(column, s.src, s.b, s.mx, s.my, wrong, s.dw, s.dh, opt);
            const int32_t code = INTERP_SMOOTH_EDGE | (column == kLagrange ? INTERP_CUBIC_LAGRANGE : INTERP_CATMULL_ROM);
            ASSERT_EQ(remapThroughTable(s.src, kRegions[0].roi, s.mx, s.my, dst, {s.dw, s.dh}, code), STATUS_OK);
            EXPECT_NE(dst.bytes(), wrong.bytes()) << rowName(row) << " col " << column;
        }
}

// Inside the region, on finite points, a Catmull-Rom smoothing member gives
// what the first table's Catmull-Rom member gives, bit for bit; both
// families equal the model on such runs of inside points.
TEST(SmoothCubicKernels, CatmullRomInsideEqualsFirstTable) {
    for (int32_t row = 0; row < kRemap2DRows; ++row) {
        std::mt19937 rng(31 + row);
        const Region& reg = kRegions[1];
        Scene s(row, reg, rng);
        // Keep only finite points inside the region.
        for (int32_t j = 0; j < s.dh; ++j)
            for (int32_t i = 0; i < s.dw; ++i) {
                const double x = s.mx.get(i, j), y = s.my.get(i, j);
                if (!(x >= s.b.xMin && x <= s.b.xMax)) s.mx.set(i, j, s.b.xMin + (i % 7) * (s.b.xMax - s.b.xMin) / 6.0);
                if (!(y >= s.b.yMin && y <= s.b.yMax)) s.my.set(i, j, s.b.yMin + (j % 5) * (s.b.yMax - s.b.yMin) / 4.0);
            }
        Image a(row, s.dw, s.dh), c(row, s.dw, s.dh);
        a.fillRandom(3);
        c.fillRandom(3);
        ASSERT_EQ(remapThroughTable(s.src, reg.roi, s.mx, s.my, a, {s.dw, s.dh}, INTERP_SMOOTH_EDGE | INTERP_CATMULL_ROM),
                  STATUS_OK);
        ASSERT_EQ(remapThroughTable(s.src, reg.roi, s.mx, s.my, c, {s.dw, s.dh}, INTERP_CATMULL_ROM), STATUS_OK);
        EXPECT_EQ(a.bytes(), c.bytes()) << rowName(row);
        // Runs of inside points (the four-point paths) against the model.
        for (int32_t column : {kLagrange, kCatmull}) {
            Image got(row, s.dw, s.dh), want(row, s.dw, s.dh);
            got.fillRandom(6);
            want.fillRandom(6);
            const int32_t code = INTERP_SMOOTH_EDGE | (column == kLagrange ? INTERP_CUBIC_LAGRANGE : INTERP_CATMULL_ROM);
            ASSERT_EQ(remapThroughTable(s.src, reg.roi, s.mx, s.my, got, {s.dw, s.dh}, code), STATUS_OK);
            if (rowInfo(row).mapSize == 8) cubicModel<double>(column, s.src, s.b, s.mx, s.my, want, s.dw, s.dh);
            else cubicModel<float>(column, s.src, s.b, s.mx, s.my, want, s.dw, s.dh);
            EXPECT_EQ(got.bytes(), want.bytes()) << rowName(row) << " col " << column << ": "
                                                 << firstDifference(got, want, s.mx, s.my, s.dw, s.dh);
        }
    }
}

// ---------------------------------------------------------------------------
// Figures
// ---------------------------------------------------------------------------

// One destination pixel at (x, y) through the member of (row, column) called
// straight from the table; source fill(c, r) in every value, destination d
// (AC4 channel 3: 0x5A bytes, checked).  Returns the values written.
template <class Fill>
std::vector<double> runOne(int32_t row, int32_t column, const Remap2DBounds& b, Fill fill, double d, double x,
                           double y) {
    const int32_t w = b.xLast + 1, h = b.yLast + 1;
    Image src(row, w, h);
    const RowInfo ri = src.info();
    for (int32_t r = 0; r < h; ++r)
        for (int32_t c = 0; c < w; ++c)
            for (int32_t v = 0; v < ri.values; ++v) src.set(c, r, v, fill(c, r));
    Image dst(row, 1, 1);
    for (int32_t v = 0; v < ri.values; ++v) dst.set(0, 0, v, d);
    if (ri.layout == kRemapAC4) std::memset(dst.at(0, 0, 0, 3), 0x5A, ri.elemSize);
    Map mx(ri.mapSize, 1, 1), my(ri.mapSize, 1, 1);
    mx.set(0, 0, x);
    my.set(0, 0, y);
    remap2DSmoothKernelTable[remap2DEntry(row, column)](src.arg(), src.step(), dst.arg(), dst.step(), mx.data(),
                                                        mx.step(), my.data(), my.step(), 1, 1, b.xMin, b.yMin, b.xMax,
                                                        b.yMax, b.xLast, b.yLast);
    if (ri.layout == kRemapAC4) {
        for (int32_t k = 0; k < ri.elemSize; ++k) EXPECT_EQ(dst.at(0, 0, 0, 3)[k], 0x5A) << rowName(row);
    }
    std::vector<double> out;
    for (int32_t v = 0; v < ri.values; ++v) out.push_back(dst.get(0, 0, v));
    return out;
}

template <class Fill>
void expectOne(int32_t row, int32_t column, const Remap2DBounds& b, Fill fill, double d, double x, double y,
               double want) {
    for (double v : runOne(row, column, b, fill, d, x, y))
        EXPECT_EQ(v, want) << rowName(row) << " col " << column << " point (" << x << ", " << y << ")";
}

// A 10 x 10 image (xLast = yLast = 9), region the whole image.
const Remap2DBounds kWhole10 = {0, 0, 9, 9, 9, 9};

// The Lagrange weights of both precisions at the Part's points: a source of
// one bright column (weight on that tap) read on a row centre.
TEST(SmoothLagrange, WeightsOfTheWindowRule) {
    struct W {
        double x;
        int32_t firstTap;
        double w[4];
    };
    const W cases[] = {
        {0.5, 0, {0.3125, 0.9375, -0.3125, 0.0625}},      // t = -0.5
        {8.5, 6, {0.0625, -0.3125, 0.9375, 0.3125}},      // t = 1.5 (x = xLast - 0.5)
        {4.0, 3, {0, 1, 0, 0}},                           // t = 0
        {0.0, 0, {1, 0, 0, 0}},                           // t = -1
    };
    for (int32_t row : {4, 18})  // 32f C1, 64f C1
        for (const W& c : cases)
            for (int k = 0; k < 4; ++k) {
                const int32_t col = c.firstTap + k;
                const auto one = [col](int32_t cc, int32_t) { return cc == col ? 1.0 : 0.0; };
                expectOne(row, kLagrange, kWhole10, one, 99, c.x, 5.0, c.w[k]);
            }
    // x = xLast and xLast - 1: tap 0 gets -2^-24 and -2^-25 in float, 2^-53
    // and 2^-54 in double.
    const auto tap6 = [](int32_t cc, int32_t) { return cc == 6 ? 1.0 : 0.0; };
    expectOne(4, kLagrange, kWhole10, tap6, 99, 9.0, 5.0, -std::ldexp(1.0, -24));
    expectOne(4, kLagrange, kWhole10, tap6, 99, 8.0, 5.0, -std::ldexp(1.0, -25));
    expectOne(18, kLagrange, kWhole10, tap6, 99, 9.0, 5.0, std::ldexp(1.0, -53));
    expectOne(18, kLagrange, kWhole10, tap6, 99, 8.0, 5.0, std::ldexp(1.0, -54));
    // Over samples of 1.0: 0.99999994 at xLast and 1.0 at xLast - 1 in 32f;
    // 1.0 at both in 64f.
    const auto ones = [](int32_t, int32_t) { return 1.0; };
    expectOne(4, kLagrange, kWhole10, ones, 99, 9.0, 5.0, double(0.99999994f));
    expectOne(4, kLagrange, kWhole10, ones, 99, 8.0, 5.0, 1.0);
    expectOne(18, kLagrange, kWhole10, ones, 99, 9.0, 5.0, 1.0);
    expectOne(18, kLagrange, kWhole10, ones, 99, 8.0, 5.0, 1.0);
}

TEST(SmoothLagrange, PointsStepsAndNaN) {
    for (int32_t row = 0; row < kRemap2DRows; ++row) {
        const RowInfo ri = rowInfo(row);
        // A point on a pixel centre returns it, on every window form.
        const auto pattern = [](int32_t c, int32_t r) { return 3.0 * c + 17.0 * r + 1; };
        expectOne(row, kLagrange, kWhole10, pattern, 99, 4.0, 6.0, 4 * 3.0 + 6 * 17 + 1);
        expectOne(row, kLagrange, kWhole10, pattern, 99, 0.0, 0.0, 1);
        // The step edge 0, 0, 255, 255 at t = 0.5: 127.5, stored 128.
        const auto step = [](int32_t c, int32_t) { return c >= 5 ? 255.0 : 0.0; };
        expectOne(row, kLagrange, kWhole10, step, 99, 4.5, 5.0, isInteger(ri) ? 128 : 127.5);
        // Overshoot near the edge is saturated.
        if (ri.type == kRemap8u) {
            expectOne(row, kLagrange, kWhole10, step, 99, 5.5, 5.0, 255);
            expectOne(row, kLagrange, kWhole10, step, 99, 3.5, 5.0, 0);
        }
        if (ri.type == kRemap16s) {
            // -32768, 32767, 32767, -32768 at t = 0.5: 32767; the mirror -32768.
            const auto hill = [](int32_t c, int32_t) { return c == 4 || c == 5 ? 32767.0 : -32768.0; };
            const auto dip = [](int32_t c, int32_t) { return c == 4 || c == 5 ? -32768.0 : 32767.0; };
            expectOne(row, kLagrange, kWhole10, hill, 99, 4.5, 5.0, 32767);
            expectOne(row, kLagrange, kWhole10, dip, 99, 4.5, 5.0, -32768);
        }
        // A NaN sample anywhere in the window, also at weight 0.
        if (!isInteger(ri)) {
            const auto nanAt3 = [](int32_t c, int32_t r) { return c == 3 && r == 5 ? kNaN : 1.0; };
            for (double v : runOne(row, kLagrange, kWhole10, nanAt3, 99, 4.0, 5.0)) EXPECT_TRUE(std::isnan(v));
            for (double v : runOne(row, kLagrange, kWhole10, nanAt3, 99, 4.0, 6.0)) EXPECT_TRUE(std::isnan(v));
        }
    }
}

// The windows of x = 0.5, 4.5 and 8.5 with xLast = 9: columns 0-3, 3-6, 6-9;
// a NaN one column outside the window leaves the 32f value finite.
TEST(SmoothLagrange, Windows) {
    struct Wn {
        double x;
        int32_t first;
    };
    for (const Wn w : {Wn{0.5, 0}, Wn{4.5, 3}, Wn{8.5, 6}})
        for (int32_t c = 0; c < 10; ++c) {
            const auto nanAt = [c](int32_t cc, int32_t) { return cc == c ? kNaN : 2.0; };
            const std::vector<double> v = runOne(4, kLagrange, kWhole10, nanAt, 99, w.x, 5.0);
            EXPECT_EQ(std::isnan(v[0]), c >= w.first && c <= w.first + 3) << w.x << " column " << c;
        }
}

TEST(SmoothCatmullRom, PathsAndTaps) {
    // With xLast = 9 a NaN in one column shows which taps a point reads.
    struct P {
        double x;
        std::vector<int32_t> taps;
    };
    const P cases[] = {
        {1.0, {0, 1, 2, 3}}, {7.0, {6, 7, 8, 9}}, {1.5, {0, 1, 2, 3}}, {7.5, {6, 7, 8, 9}},
        {0.5, {0, 1, 2}},    {8.5, {7, 8, 9}},    {8.0, {7, 8, 9}},    {0.99999994, {0, 1, 2, 3}},
    };
    for (int32_t row : {4, 7, 18, 21})
        for (const P& p : cases)
            for (int32_t c = 0; c < 10; ++c) {
                const auto nanAt = [c](int32_t cc, int32_t) { return cc == c ? kNaN : 2.0; };
                const std::vector<double> v = runOne(row, kCatmull, kWhole10, nanAt, 99, p.x, 5.0);
                const bool read = std::find(p.taps.begin(), p.taps.end(), c) != p.taps.end();
                EXPECT_EQ(std::isnan(v[0]), read) << rowName(row) << " x " << p.x << " column " << c;
            }
    // x = 0.99999994: ix = 1, tx = -2^-24; on column values c the result is
    // essentially 1 (32f: 1 - 2^-24 with these weights, checked loosely).
    const auto colv = [](int32_t c, int32_t) { return double(c); };
    for (double v : runOne(4, kCatmull, kWhole10, colv, 99, 0.99999994, 5.0)) EXPECT_NEAR(v, 1.0, 1e-6);
    // x = 1.99999988, y in [0, 1) with yMin = 0: the border path, columns 1-4
    // and rows 0, 0, 1, 2.
    for (int32_t row : {4, 7})
        for (int32_t c = 0; c < 10; ++c)
            for (int32_t r = 0; r < 4; ++r) {
                const auto nanAt = [c, r](int32_t cc, int32_t rr) { return cc == c && rr == r ? kNaN : 2.0; };
                const std::vector<double> v = runOne(row, kCatmull, kWhole10, nanAt, 99, 1.99999988, 0.25);
                EXPECT_EQ(std::isnan(v[0]), c >= 1 && c <= 4 && r <= 2) << "column " << c << " row " << r;
            }
}

TEST(SmoothCatmullRom, PixelsAndTheStepAtTheSwitch) {
    const auto pattern = [](int32_t c, int32_t r) { return 3.0 * c + 17.0 * r + 1; };
    for (int32_t row = 0; row < kRemap2DRows; ++row) {
        // On a pixel: inner (4, 4), border (0, 0), (8, 9), (9, 3).
        for (auto [x, y] : std::initializer_list<std::pair<double, double>>{{4, 4}, {0, 0}, {8, 9}, {9, 3}, {1, 8}})
            expectOne(row, kCatmull, kWhole10, pattern, 99, x, y, 3.0 * x + 17.0 * y + 1);
        // Columns 3..6 holding 5, 3, 2, 0 at a fraction of 0.5 give 2.5:
        // stored 2 on the inner path (ties to even, y = 5), 3 on the border
        // path (floor(v + 0.5); y = 0 gives iy = 0).
        if (isInteger(rowInfo(row))) {
            const auto edge = [](int32_t c, int32_t) { return c == 3 ? 5.0 : c == 4 ? 3.0 : c == 5 ? 2.0 : 0.0; };
            expectOne(row, kCatmull, kWhole10, edge, 99, 4.5, 5.0, 2);
            expectOne(row, kCatmull, kWhole10, edge, 99, 4.5, 0.0, 3);
        }
    }
}

// Band conversions, the same in both families: w = 0.5.
TEST(SmoothCubicBand, Conversions) {
    const Remap2DBounds b = {2, 2, 7, 7, 9, 9};
    for (int32_t row = 0; row < kRemap2DRows; ++row)
        for (int32_t column : {kLagrange, kCatmull}) {
            const RowInfo ri = rowInfo(row);
            const auto s11 = [](int32_t, int32_t) { return 11.0; };
            expectOne(row, column, b, s11, 12, 1.5, 4, isInteger(ri) ? (isPlanar(ri) ? 11 : 12) : 11.5);
            if (ri.type == kRemap16s) {
                const auto sm2 = [](int32_t, int32_t) { return -2.0; };
                expectOne(row, column, b, sm2, -1, 1.5, 4, isPlanar(ri) ? -1 : -2);
            }
            // x = xMin - 1: w = 1, an integer destination keeps its value.
            expectOne(row, column, b, s11, 40, 1.0, 4, 40);
            expectOne(row, column, b, s11, 40, 0.999, 4, 40);  // skipped
            // x = xMin: inside (Catmull-Rom inner path reads column 1).
            expectOne(row, column, b, s11, 40, 2.0, 4, 11);
            // NaN and infinite points leave the pixel.
            for (auto [x, y] : std::initializer_list<std::pair<double, double>>{{kNaN, 4}, {4, kNaN}, {kInf, 4}, {4, -kInf}})
                expectOne(row, column, b, s11, 40, x, y, 40);
        }
}

// A region one pixel wide: x = xMin exactly is inside, others blend it.
TEST(SmoothCubicBand, RegionOnePixelWide) {
    const Remap2DBounds b = {4, 0, 4, 9, 9, 9};
    const auto colv = [](int32_t c, int32_t) { return 10.0 * c; };
    for (int32_t row = 0; row < kRemap2DRows; ++row)
        for (int32_t column : {kLagrange, kCatmull}) {
            expectOne(row, column, b, colv, 0, 4.0, 5.0, 40);
            expectOne(row, column, b, colv, 0, 4.5, 5.0, 20);
            expectOne(row, column, b, colv, 0, 3.75, 5.0, 30);
        }
}

// ---------------------------------------------------------------------------
// Table and wrappers
// ---------------------------------------------------------------------------

struct Member {
    const char* name;
    Remap2DRegionKernel lagrange, catmull;
    Remap2DRowKernel lagrangeRow, catmullRow;
};
#define ZELT_MEMBER(t, l)                                                                                     \
    {#t "_" #l, &localRemapRowLoopLagrangeSmooth_##t##_##l, &localRemapRowLoopCatmullRomSmooth_##t##_##l,    \
     &localRemapRowLagrangeSmooth_##t##_##l, &localRemapRowCatmullRomSmooth_##t##_##l}
const Member kRows[kRemap2DRows] = {
    ZELT_MEMBER(8u, C1),   ZELT_MEMBER(8u, C3),   ZELT_MEMBER(8u, AC4),  ZELT_MEMBER(8u, P3),
    ZELT_MEMBER(32f, C1),  ZELT_MEMBER(32f, C3),  ZELT_MEMBER(32f, AC4), ZELT_MEMBER(32f, P3),
    ZELT_MEMBER(8u, C4),   ZELT_MEMBER(8u, P4),   ZELT_MEMBER(32f, C4),  ZELT_MEMBER(32f, P4),
    ZELT_MEMBER(16u, C1),  ZELT_MEMBER(16u, C3),  ZELT_MEMBER(16u, AC4), ZELT_MEMBER(16u, P3),
    ZELT_MEMBER(16u, C4),  ZELT_MEMBER(16u, P4),  ZELT_MEMBER(64f, C1),  ZELT_MEMBER(64f, C3),
    ZELT_MEMBER(64f, AC4), ZELT_MEMBER(64f, P3),  ZELT_MEMBER(64f, C4),  ZELT_MEMBER(64f, P4),
    ZELT_MEMBER(16s, C1),  ZELT_MEMBER(16s, C3),  ZELT_MEMBER(16s, AC4), ZELT_MEMBER(16s, P3),
    ZELT_MEMBER(16s, C4),  ZELT_MEMBER(16s, P4),
};
#undef ZELT_MEMBER

TEST(SmoothCubicTable, ColumnsTwoAndThree) {
    for (int32_t r = 0; r < kRemap2DRows; ++r) {
        EXPECT_EQ(kRows[r].name, rowName(r));
        EXPECT_EQ(remap2DSmoothKernelTable[remap2DEntry(r, kLagrange)], kRows[r].lagrange) << kRows[r].name;
        EXPECT_EQ(remap2DSmoothKernelTable[remap2DEntry(r, kCatmull)], kRows[r].catmull) << kRows[r].name;
    }
    EXPECT_EQ(remap2DSmoothKernelTable[47], &localRemapRowLoopLagrangeSmooth_8u_P4);
}

// The row kernels called directly give what the wrappers give, with
// negative steps; the caller's plane arrays stay; width or height of 0 or
// below touches nothing.
TEST(SmoothCubicWrappers, RowsInOrderWithTheStepsAsGiven) {
    for (int32_t row = 0; row < kRemap2DRows; ++row)
        for (int32_t column : {kLagrange, kCatmull})
            expectWrapperEqualsRows(remap2DSmoothKernelTable[remap2DEntry(row, column)],
                                    column == kLagrange ? kRows[row].lagrangeRow : kRows[row].catmullRow, row, 11, 7,
                                    uint32_t(row + column));
}

}  // namespace
