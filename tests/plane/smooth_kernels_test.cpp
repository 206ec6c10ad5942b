// Nearest and bilinear edge-smoothing members of every table row against a
// scalar model written from the band rule and the two families' formulas
// (bit for bit) and against a double-precision model (within one unit or
// 1e-6 of the sample range); the figures of the rule; the table's membership
// and the row-loop wrappers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "plane/remap_lanczos_smooth/smooth.h"
#include "plane/remap_table_helper.h"
#include "plane/smooth_model_helper.h"
#include "plane/wrapper_check.h"

namespace {
using namespace remap_test;
using namespace smooth_model;

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// ---------------------------------------------------------------------------
// Random maps with points in every zone
// ---------------------------------------------------------------------------

// Coordinates on one axis: every bound and skip bound, just inside and
// outside them, the band's interior, the image's last index, specials.
std::vector<double> axisPoints(int32_t lo, int32_t hi, int32_t last, std::mt19937& rng) {
    std::vector<double> v = {double(lo), double(hi), lo - 1.0, hi + 1.0, lo - 1.001, hi + 1.001, lo - 0.999,
                             hi + 0.999, lo - 0.5, hi + 0.5, lo - 0.25, hi + 0.75, lo - 0.001, hi + 0.001,
                             double(last), last + 0.5, -0.0, kNaN, kInf, -kInf, 1e30, -1e30};
    for (int32_t k = lo; k <= hi; ++k) v.insert(v.end(), {double(k), k + 0.5, k + 0.25});
    std::uniform_real_distribution<double> u(lo - 1.5, hi + 1.5);
    for (int k = 0; k < 40; ++k) v.push_back(u(rng));
    return v;
}

struct Region {
    const char* name;
    ImageRect roi;
};
const Region kRegions[] = {
    {"whole", {0, 0, 11, 7}},      {"inner", {2, 1, 6, 4}},       {"colAt0", {0, 1, 1, 5}},
    {"rowAtBottom", {1, 6, 8, 1}}, {"colAtRight", {10, 0, 1, 7}}, {"clipped", {4, 3, 100, 100}},
    {"onePixel", {5, 3, 1, 1}},
};
constexpr int32_t kW = 11, kH = 7;

struct Case {
    int32_t row, column;
};
std::vector<Case> allCases() {
    std::vector<Case> c;
    for (int32_t r = 0; r < kRemap2DRows; ++r)
        for (int32_t col = 0; col < 2; ++col) c.push_back({r, col});
    return c;
}

// First differing value, for the failure message.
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
                           "): got " + std::to_string(got.get(i, j, v)) + " want " +
                           std::to_string(want.get(i, j, v));
    return "bytes outside the pixels differ";
}

class SmoothKernels : public ::testing::TestWithParam<Case> {};

// Every member of columns 0 and 1, through the entry procedure, over every
// region shape, into a destination of random values with padding: bit for
// bit against the model (every byte: skipped points, AC4 channel 3 and the
// padding keep theirs), and near the double-precision model.
TEST_P(SmoothKernels, MatchModels) {
    const Case cs = GetParam();
    std::mt19937 rng(4321 + cs.row * 7 + cs.column);
    for (const Region& reg : kRegions) {
        Image src(cs.row, kW, kH, 3 * rowInfo(cs.row).elemSize, rowInfo(cs.row).elemSize);
        src.fillRandom(rng());
        const RowInfo ri = src.info();
        const Remap2DBounds b = remap2DBounds({kW, kH}, reg.roi);
        const std::vector<double> xs = axisPoints(b.xMin, b.xMax, b.xLast, rng);
        const std::vector<double> ys = axisPoints(b.yMin, b.yMax, b.yLast, rng);
        // Each x with a y inside, each y with an x inside, then random pairs.
        const int32_t dw = 37, dh = static_cast<int32_t>((xs.size() + ys.size()) / dw + 10);
        Map mx(ri.mapSize, dw, dh, 12), my(ri.mapSize, dw, dh, 4);
        fillPointPairs(mx, my, dw, dh, xs, ys, b, rng);
        const uint32_t dstSeed = rng();
        Image dst(cs.row, dw, dh, 2 * ri.elemSize), expect(cs.row, dw, dh, 2 * ri.elemSize),
            reference(cs.row, dw, dh, 2 * ri.elemSize);
        for (Image* im : {&dst, &expect, &reference}) {
            im->fillBytes(0xA5);
            im->fillRandom(dstSeed);
        }
        const std::vector<void*> srcPlanes = src.planePointers(), dstPlanes = dst.planePointers();
        if (ri.mapSize == 8) nearestLinearModel<double>(cs.column, src, b, mx, my, expect, dw, dh);
        else nearestLinearModel<float>(cs.column, src, b, mx, my, expect, dw, dh);
        nearestLinearModel<double>(cs.column, src, b, mx, my, reference, dw, dh);

        const int32_t code = INTERP_SMOOTH_EDGE | (cs.column == 0 ? INTERP_NEAREST : INTERP_LINEAR);
        ASSERT_EQ(select(cs.row, {kW, kH}, reg.roi, code).column, cs.column);
        ASSERT_EQ(remapThroughTable(src, reg.roi, mx, my, dst, {dw, dh}, code), STATUS_OK);
        EXPECT_EQ(src.planePointers(), srcPlanes);
        EXPECT_EQ(dst.planePointers(), dstPlanes);
        if (dst.bytes() != expect.bytes()) {
            ADD_FAILURE() << rowName(cs.row) << " col " << cs.column << " region " << reg.name << ": "
                          << firstDifference(dst, expect, mx, my, dw, dh);
            return;
        }
        // The reference: integers within one unit, floats within 1e-6 of the
        // samples' range (they lie in [-1000, 1000]); NaN where it is NaN.
        const double tol = isInteger(ri) ? 1.0 : 1e-6 * 1000.0;
        for (int32_t j = 0; j < dh; ++j)
            for (int32_t i = 0; i < dw; ++i)
                for (int32_t v = 0; v < ri.values; ++v) {
                    const double g = dst.get(i, j, v), r = reference.get(i, j, v);
                    if (std::isnan(r) || std::isnan(g)) EXPECT_EQ(std::isnan(r), std::isnan(g));
                    else ASSERT_NEAR(g, r, tol) << rowName(cs.row) << " (" << i << ", " << j << ")";
                }
    }
}

INSTANTIATE_TEST_SUITE_P(AllRows, SmoothKernels, ::testing::ValuesIn(allCases()),
                         [](const ::testing::TestParamInfo<Case>& p) {
                             return rowName(p.param.row) + (p.param.column ? "_linear" : "_nearest");
                         });

// For samples and destination values below 256 a 16u member stores what its
// 8u twin stores, in both families and every layout.
TEST(SmoothKernels, SixteenBitEqualsEightBitBelow256) {
    for (Remap2DLayout l : {kRemapC1, kRemapC3, kRemapAC4, kRemapP3, kRemapC4, kRemapP4})
        for (int32_t column : {0, 1}) {
            const int32_t r8 = remap2DRow(kRemap8u, l), r16 = remap2DRow(kRemap16u, l);
            Image s8(r8, kW, kH), s16(r16, kW, kH), d8(r8, 40, 6), d16(r16, 40, 6);
            std::mt19937 rng(77 + l);
            for (int32_t r = 0; r < kH; ++r)
                for (int32_t c = 0; c < kW; ++c)
                    for (int32_t v = 0; v < s8.info().values; ++v) {
                        const double x = double(rng() % 256);
                        s8.set(c, r, v, x);
                        s16.set(c, r, v, x);
                    }
            for (int32_t r = 0; r < 6; ++r)
                for (int32_t c = 0; c < 40; ++c)
                    for (int32_t v = 0; v < s8.info().values; ++v) {
                        const double x = double(rng() % 256);
                        d8.set(c, r, v, x);
                        d16.set(c, r, v, x);
                    }
            Map mx(4, 40, 6), my(4, 40, 6);
            std::uniform_real_distribution<double> u(-1.5, 12.5);
            for (int32_t r = 0; r < 6; ++r)
                for (int32_t c = 0; c < 40; ++c) mx.set(c, r, u(rng)), my.set(c, r, u(rng) * 0.6);
            const int32_t code = INTERP_SMOOTH_EDGE | (column ? INTERP_LINEAR : INTERP_NEAREST);
            const ImageRect roi{1, 1, 9, 5};
            ASSERT_EQ(remapThroughTable(s8, roi, mx, my, d8, {40, 6}, code), STATUS_OK);
            ASSERT_EQ(remapThroughTable(s16, roi, mx, my, d16, {40, 6}, code), STATUS_OK);
            for (int32_t r = 0; r < 6; ++r)
                for (int32_t c = 0; c < 40; ++c)
                    for (int32_t v = 0; v < s8.info().values; ++v)
                        ASSERT_EQ(d8.get(c, r, v), d16.get(c, r, v)) << rowName(r8) << " col " << column;
        }
}

// Inside the region the nearest members of every row, and the 16s and 64f
// bilinear members, give what the first table's members give (the 8u, 16u
// and 32f bilinear ones differ by design: fixed point, weighted sums, the
// step-back at xMax).
TEST(SmoothKernels, InsideEqualsTheFirstTableWhereTheFamiliesAgree) {
    std::mt19937 rng(99);
    for (int32_t row = 0; row < kRemap2DRows; ++row)
        for (int32_t column : {0, 1}) {
            const RowInfo ri = rowInfo(row);
            if (column == 1 && ri.type != kRemap16s && ri.type != kRemap64f) continue;
            for (const Region& reg : kRegions) {
                Image src(row, kW, kH);
                src.fillRandom(rng());
                const Remap2DBounds b = remap2DBounds({kW, kH}, reg.roi);
                const int32_t dw = 23, dh = 9;
                Map mx(ri.mapSize, dw, dh), my(ri.mapSize, dw, dh);
                std::uniform_real_distribution<double> ux(b.xMin, b.xMax), uy(b.yMin, b.yMax);
                for (int32_t j = 0; j < dh; ++j)
                    for (int32_t i = 0; i < dw; ++i) {
                        // Every third point on a bound or an integer.
                        const double x = i % 3 ? ux(rng) : (i % 2 ? b.xMax : std::floor(ux(rng)));
                        const double y = j % 3 ? uy(rng) : (j % 2 ? b.yMax : std::floor(uy(rng)));
                        mx.set(i, j, x), my.set(i, j, y);
                    }
                Image plain(row, dw, dh), smooth(row, dw, dh);
                const int32_t code = column ? INTERP_LINEAR : INTERP_NEAREST;
                ASSERT_EQ(remapThroughTable(src, reg.roi, mx, my, plain, {dw, dh}, code), STATUS_OK);
                ASSERT_EQ(remapThroughTable(src, reg.roi, mx, my, smooth, {dw, dh}, INTERP_SMOOTH_EDGE | code),
                          STATUS_OK);
                EXPECT_EQ(plain.bytes(), smooth.bytes()) << rowName(row) << " col " << column << " " << reg.name;
            }
        }
}

// ---------------------------------------------------------------------------
// Figures, with xMin = yMin = 10, xMax = yMax = 20 on a 32 x 32 image
// ---------------------------------------------------------------------------

const Remap2DBounds kB = {10, 10, 20, 20, 31, 31};

// One destination pixel at point (x, y): the member of (row, column) called
// straight from the table with bounds b; source value fill(c, r) in every
// channel, destination value d (channel 3 of AC4: 99).  Returns the values
// written (channels or planes) and checks channel 3.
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
    const Remap2DRegionKernel k = remap2DSmoothKernelTable[remap2DEntry(row, column)];
    k(src.arg(), src.step(), dst.arg(), dst.step(), mx.data(), mx.step(), my.data(), my.step(), 1, 1, b.xMin, b.yMin,
      b.xMax, b.yMax, b.xLast, b.yLast);
    if (ri.layout == kRemapAC4) {
        for (int32_t k3 = 0; k3 < ri.elemSize; ++k3) EXPECT_EQ(dst.at(0, 0, 0, 3)[k3], 0x5A) << rowName(row);
    }
    std::vector<double> out;
    for (int32_t v = 0; v < ri.values; ++v) out.push_back(dst.get(0, 0, v));
    return out;
}

// Every value written equals want.
template <class Fill>
void expectOne(int32_t row, int32_t column, const Remap2DBounds& b, Fill fill, double d, double x, double y,
               double want) {
    for (double v : runOne(row, column, b, fill, d, x, y))
        EXPECT_EQ(v, want) << rowName(row) << " col " << column << " point (" << x << ", " << y << ")";
}

bool planar(int32_t row) { return rowInfo(row).planes > 1; }

// The band rule, the same in both families and all 30 rows.
TEST(SmoothFigures, BandRule) {
    for (int32_t row = 0; row < kRemap2DRows; ++row)
        for (int32_t col : {0, 1}) {
            const bool integer = isInteger(rowInfo(row));
            const auto s100 = [](int32_t, int32_t) { return 100.0; };
            // On the skip bound: w = 1, the destination keeps its value.
            expectOne(row, col, kB, s100, 50, 9.0, 15, 50);
            expectOne(row, col, kB, s100, 50, 21.0, 15, 50);
            expectOne(row, col, kB, s100, 50, 15, 9.0, 50);
            // Just beyond: skipped; on the region bound: inside.
            expectOne(row, col, kB, s100, 50, 8.999, 15, 50);
            expectOne(row, col, kB, s100, 50, 21.01, 15, 50);
            expectOne(row, col, kB, s100, 50, 10.0, 15, 100);
            // w = 0.25 from s = 100 towards d = 200.
            expectOne(row, col, kB, s100, 200, 9.75, 15, 125);
            expectOne(row, col, kB, s100, 200, 15, 20.25, 125);
            // Corner (9.5, 9.5): w = 0.75, sample (10, 10) alone.
            const auto corner = [](int32_t c, int32_t r) { return c == 10 && r == 10 ? 100.0 : 0.0; };
            expectOne(row, col, kB, corner, 200, 9.5, 9.5, 175);
            // (9.5, 21): wy = 1, so w = 1.
            expectOne(row, col, kB, s100, 50, 9.5, 21.0, 50);
            // (15.9, 9.5): the inside axis is truncated: column 15, w = 0.5.
            const auto tenC = [](int32_t c, int32_t) { return 10.0 * c; };
            expectOne(row, col, kB, tenC, 0, 15.9, 9.5, 75);
            // Ties at w = 0.5: interleaved to even, planar toward zero.
            const auto s10 = [](int32_t, int32_t) { return 10.0; };
            const auto s11 = [](int32_t, int32_t) { return 11.0; };
            expectOne(row, col, kB, s10, 11, 9.5, 15, integer ? 10 : 10.5);
            expectOne(row, col, kB, s11, 12, 9.5, 15, integer ? (planar(row) ? 11 : 12) : 11.5);
            if (rowInfo(row).type == kRemap16s) {
                const auto sm11 = [](int32_t, int32_t) { return -11.0; };
                expectOne(row, col, kB, sm11, -12, 9.5, 15, planar(row) ? -11 : -12);
                const auto sm2 = [](int32_t, int32_t) { return -2.0; };
                expectOne(row, col, kB, sm2, -1, 9.5, 15, planar(row) ? -1 : -2);
            }
            // NaN leaves the pixel; infinities are skipped.
            for (auto [x, y] : std::initializer_list<std::pair<double, double>>{
                     {kNaN, 15.0}, {15.0, kNaN}, {kNaN, kNaN}, {kInf, 15.0}, {-kInf, 15.0}, {15.0, -kInf}, {15.0, kInf}})
                expectOne(row, col, kB, s100, 50, x, y, 50);
            // 32f with w = 1: s + (d - s) is 0 for s = 1e8, d = 1; a skipped
            // point keeps d; 64f forms it exactly.
            if (!integer) {
                const auto big = [](int32_t, int32_t) { return 1e8; };
                const bool single = rowInfo(row).type == kRemap32f;
                expectOne(row, col, kB, big, 1, 9.0, 15, single ? 0.0 : 1.0);
                expectOne(row, col, kB, big, 1, 21.0, 15, single ? 0.0 : 1.0);
                expectOne(row, col, kB, big, 1, 8.999, 15, 1.0);
                expectOne(row, col, kB, big, 1, 21.01, 15, 1.0);
                expectOne(row, col, kB, big, 1, kInf, 15, 1.0);
            }
        }
}

TEST(SmoothFigures, NearestInside) {
    const auto col = [](int32_t c, int32_t) { return double(c); };
    const auto rowv = [](int32_t, int32_t r) { return double(r); };
    for (int32_t row = 0; row < kRemap2DRows; ++row) {
        expectOne(row, 0, kB, col, 99, 10.5, 15, 11);
        expectOne(row, 0, kB, col, 99, 10.4999, 15, 10);
        expectOne(row, 0, kB, col, 99, 20.0, 15, 20);
        expectOne(row, 0, kB, col, 99, 15.9, 15, 16);
        expectOne(row, 0, kB, rowv, 99, 15, 12.5, 13);
        // With xMin = 0, the largest float below 0.5 plus 0.5 rounds to 1 in
        // single precision (64f: stays below 1).
        const Remap2DBounds b0 = {0, 0, 20, 20, 31, 31};
        expectOne(row, 0, b0, col, 99, 0.49999997, 15, rowInfo(row).mapSize == 8 ? 0 : 1);
    }
    // 32f and 64f copy bits: a NaN payload and -0.0 arrive unchanged.
    for (Remap2DType t : {kRemap32f, kRemap64f})
        for (Remap2DLayout l : {kRemapC1, kRemapC3, kRemapAC4, kRemapP3, kRemapC4, kRemapP4}) {
            const int32_t row = remap2DRow(t, l);
            Image src(row, 32, 32), dst(row, 2, 1);
            const RowInfo ri = src.info();
            const uint64_t nan64 = 0x7FF4000000000123ull;
            const uint32_t nan32 = 0x7FA00123u;
            for (int32_t v = 0; v < ri.values; ++v) {
                std::memcpy(src.at(plane(ri, v), 12, 15, element(ri, v)), t == kRemap32f ? (const void*)&nan32 : &nan64,
                            ri.elemSize);
                src.set(13, 15, v, -0.0);
                dst.set(0, 0, v, 5);
                dst.set(1, 0, v, 5);
            }
            Map mx(ri.mapSize, 2, 1), my(ri.mapSize, 2, 1);
            mx.set(0, 0, 12.2), my.set(0, 0, 15);
            mx.set(1, 0, 13.0), my.set(1, 0, 15);
            remap2DSmoothKernelTable[remap2DEntry(row, 0)](src.arg(), src.step(), dst.arg(), dst.step(), mx.data(),
                                                           mx.step(), my.data(), my.step(), 2, 1, 10, 10, 20, 20,
                                                           31, 31);
            for (int32_t v = 0; v < ri.values; ++v) {
                EXPECT_EQ(std::memcmp(dst.at(plane(ri, v), 0, 0, element(ri, v)), t == kRemap32f ? (const void*)&nan32 : &nan64,
                                      ri.elemSize),
                          0)
                    << rowName(row);
                EXPECT_TRUE(std::signbit(dst.get(1, 0, v)) && dst.get(1, 0, v) == 0) << rowName(row);
            }
        }
}

TEST(SmoothFigures, BilinearInside) {
    const Remap2DBounds last = {10, 10, 31, 31, 31, 31};
    for (int32_t row = 0; row < kRemap2DRows; ++row) {
        const RowInfo ri = rowInfo(row);
        const bool integer = isInteger(ri);
        // x = xLast: columns xLast - 1 and xLast with fx = 1; 32f gives
        // 1e8 + (1 - 1e8) = 0.
        const auto lastCol = [](int32_t c, int32_t) { return c == 31 ? 1.0 : (c == 30 ? 1e8 : 7.0); };
        const auto lastColSmall = [](int32_t c, int32_t) { return c == 31 ? 40.0 : 7.0; };
        expectOne(row, 1, last, lastColSmall, 99, 31.0, 15, 40);
        if (!integer) expectOne(row, 1, last, lastCol, 99, 31.0, 15, ri.type == kRemap32f ? 0.0 : 1.0);
        // x = xMax < xLast reads column xMax + 1 with weight 0: a NaN there
        // poisons 32f and 64f.
        const auto nan21 = [](int32_t c, int32_t) { return c == 21 ? kNaN : 7.0; };
        const auto big21 = [](int32_t c, int32_t) { return c == 21 ? 90.0 : 7.0; };
        expectOne(row, 1, kB, big21, 99, 20.0, 15, 7);
        if (!integer) {
            for (double v : runOne(row, 1, kB, nan21, 99, 20.0, 15)) EXPECT_TRUE(std::isnan(v)) << rowName(row);
        }
        // Ties inside: 2.5 -> 2, 3.5 -> 4 (integers).
        const auto ramp = [](int32_t c, int32_t) { return c == 12 ? 2.0 : (c == 13 ? 3.0 : (c == 14 ? 4.0 : 0.0)); };
        expectOne(row, 1, kB, ramp, 99, 12.5, 15, integer ? 2 : 2.5);
        expectOne(row, 1, kB, ramp, 99, 13.5, 15, integer ? 4 : 3.5);
        // Rows as well: samples 1 and 2 in rows 14 and 15.
        const auto rows = [](int32_t, int32_t r) { return r == 14 ? 1.0 : (r == 15 ? 2.0 : 0.0); };
        expectOne(row, 1, kB, rows, 99, 12, 14.5, integer ? 2 : 1.5);
        // A 2 x 2 source: one block for every inside point.
        const Remap2DBounds tiny = {0, 0, 1, 1, 1, 1};
        const auto four = [](int32_t c, int32_t r) { return 10.0 + c + 2.0 * r; };
        expectOne(row, 1, tiny, four, 99, 1.0, 1.0, 13);
        expectOne(row, 1, tiny, four, 99, 0.0, 0.0, 10);
        expectOne(row, 1, tiny, four, 99, 0.5, 0.5, integer ? 12 : 11.5);
        expectOne(row, 1, tiny, four, 99, 1.0, 0.0, 11);
    }
}

// ---------------------------------------------------------------------------
// Table membership and the row-loop wrappers
// ---------------------------------------------------------------------------

struct Member {
    const char* name;
    Remap2DRegionKernel nearest, linear;
};
#define ZELT_MEMBER(t, l) {#t "_" #l, &localRemapNearestSmooth_##t##_##l, &localRemapRowLoopLinearSmooth_##t##_##l}
// The 30 rows in table order.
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

TEST(SmoothTable, EachFilledEntryHasItsRowsTypeAndLayout) {
    for (int32_t r = 0; r < kRemap2DRows; ++r) {
        EXPECT_EQ(kRows[r].name, rowName(r));
        EXPECT_EQ(remap2DSmoothKernelTable[remap2DEntry(r, 0)], kRows[r].nearest) << kRows[r].name;
        EXPECT_EQ(remap2DSmoothKernelTable[remap2DEntry(r, 1)], kRows[r].linear) << kRows[r].name;
    }
    EXPECT_EQ(remap2DSmoothKernelTable[41], &localRemapRowLoopLinearSmooth_8u_C4);
}

// The row kernel called directly for each row gives what the wrapper gives,
// with negative steps (bottom-up destination and maps); the caller's plane
// arrays stay as they were; a width or height of 0 or below touches nothing.
TEST(SmoothWrappers, RowsInOrderWithTheStepsAsGiven) {
    const Remap2DRowKernel rowKernels[kRemap2DRows] = {
        &localRemapRowLinearSmooth_8u_C1,   &localRemapRowLinearSmooth_8u_C3,   &localRemapRowLinearSmooth_8u_AC4,
        &localRemapRowLinearSmooth_8u_P3,   &localRemapRowLinearSmooth_32f_C1,  &localRemapRowLinearSmooth_32f_C3,
        &localRemapRowLinearSmooth_32f_AC4, &localRemapRowLinearSmooth_32f_P3,  &localRemapRowLinearSmooth_8u_C4,
        &localRemapRowLinearSmooth_8u_P4,   &localRemapRowLinearSmooth_32f_C4,  &localRemapRowLinearSmooth_32f_P4,
        &localRemapRowLinearSmooth_16u_C1,  &localRemapRowLinearSmooth_16u_C3,  &localRemapRowLinearSmooth_16u_AC4,
        &localRemapRowLinearSmooth_16u_P3,  &localRemapRowLinearSmooth_16u_C4,  &localRemapRowLinearSmooth_16u_P4,
        &localRemapRowLinearSmooth_64f_C1,  &localRemapRowLinearSmooth_64f_C3,  &localRemapRowLinearSmooth_64f_AC4,
        &localRemapRowLinearSmooth_64f_P3,  &localRemapRowLinearSmooth_64f_C4,  &localRemapRowLinearSmooth_64f_P4,
        &localRemapRowLinearSmooth_16s_C1,  &localRemapRowLinearSmooth_16s_C3,  &localRemapRowLinearSmooth_16s_AC4,
        &localRemapRowLinearSmooth_16s_P3,  &localRemapRowLinearSmooth_16s_C4,  &localRemapRowLinearSmooth_16s_P4,
    };
    for (int32_t row = 0; row < kRemap2DRows; ++row)
        expectWrapperEqualsRows(remap2DSmoothKernelTable[remap2DEntry(row, 1)], rowKernels[row], row, kW, kH,
                                uint32_t(row));
}

}  // namespace
