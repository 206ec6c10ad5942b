// Nearest and bilinear members of every table row against scalar models
// written from the formulas, bit for bit, run through the entry procedure.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "plane/remap/remap.h"
#include "plane/remap/remap_linear.h"
#include "plane/remap_table_helper.h"

namespace {
using namespace remap_test;

// ---------------------------------------------------------------------------
// Scalar models
// ---------------------------------------------------------------------------

// The region test in the map's precision: outside when below a lower bound
// or above an upper one; NaN is outside.
template <class M>
bool modelInside(M x, M y, const Remap2DBounds& b) {
    // Every comparison with NaN is false, so without this check the negated test below would
    // accept a NaN point.
    if (std::isnan(x) || std::isnan(y)) return false;
    // Both ends are inclusive, and the bounds are converted to M so that the comparison rounds as
    // the map's type does. A coordinate of -0.0 compares equal to 0 and passes a lower bound of 0.
    return !(x < M(b.xMin) || y < M(b.yMin) || x > M(b.xMax) || y > M(b.yMax));
}

// trunc(v), limited to the region's last index (exact bounds below 2^24).
template <class M>
int32_t modelTrunc(M v, int32_t limit) {
    // The limit is applied while the value is still a double, so the cast to int32_t cannot
    // overflow upwards. There is no lower limit here, because callers pass coordinates that have
    // already passed modelInside.
    const double t = std::trunc(static_cast<double>(v));
    return t > limit ? limit : static_cast<int32_t>(t);
}

// Copies the sample whose index is the truncated coordinate plus one half. Points outside the
// region are skipped, so the destination keeps what it held before.
template <class M>
void modelNearest(const Image& src, const Remap2DBounds& b, const Map& mx, const Map& my, Image& dst, int32_t dw,
                  int32_t dh) {
    const RowInfo ri = src.info();
    for (int32_t j = 0; j < dh; ++j)
        for (int32_t i = 0; i < dw; ++i) {
            const M x = static_cast<M>(mx.get(i, j)), y = static_cast<M>(my.get(i, j));
            if (!modelInside(x, y, b)) continue;
            // The half is added in M, not in double, since the sum's rounding is part of the
            // expected result. For example, the float just below 0.5 plus 0.5f rounds to 1.0f and
            // selects column 1.
            const int32_t ix = modelTrunc<M>(x + M(0.5), b.xMax), iy = modelTrunc<M>(y + M(0.5), b.yMax);
            for (int32_t v = 0; v < ri.values; ++v) {
                // Value v is either plane v with element 0, or element v of the single plane.
                // Copying elemSize bytes keeps the exact bit pattern, with no conversion through
                // double.
                const int32_t p = ri.planes > 1 ? v : 0, e = ri.planes > 1 ? 0 : v;
                std::memcpy(dst.at(p, i, j, e), src.at(p, ix, iy, e), ri.elemSize);
            }
        }
}

// Bilinear model of one family: region-bound step-back (8u, 16u, 32f) or
// image-bound (16s, 64f); the blends as their formulas say.
template <class M>
void modelLinear(const Image& src, const Remap2DBounds& b, const Map& mx, const Map& my, Image& dst, int32_t dw,
                 int32_t dh) {
    const RowInfo ri = src.info();
    // Selects which index triggers the step-back below: the image's last one for 16s and 64f, the
    // region's last one for the other types.
    const bool atImage = ri.type == kRemap16s || ri.type == kRemap64f;
    for (int32_t j = 0; j < dh; ++j)
        for (int32_t i = 0; i < dw; ++i) {
            const M x = static_cast<M>(mx.get(i, j)), y = static_cast<M>(my.get(i, j));
            if (!modelInside(x, y, b)) continue;
            int32_t ix = modelTrunc(x, b.xMax), iy = modelTrunc(y, b.yMax);
            // Keeps the second tap, ix + 1, within the chosen limit. With xMax 2 and xLast 3, x =
            // 2 becomes ix 1 for a region-bound type and stays ix 2 for an image-bound one, whose
            // second tap is then column 3, outside the region but inside the image.
            if (ix == (atImage ? b.xLast : b.xMax)) ix -= 1;
            if (iy == (atImage ? b.yLast : b.yMax)) iy -= 1;
            // Taken after the step-back, so a point on the limit gets a fraction of 1 rather than
            // 0.
            const M fx = x - M(ix), fy = y - M(iy);
            // When the limit is index 0, the step-back leaves ix at -1. The clamp then puts both
            // taps on column 0, so column -1 is never read and the fraction of 1 has no effect on
            // which column is used. Rows work the same way.
            const int32_t c0 = std::max(ix, 0), c1 = ix + 1, r0 = std::max(iy, 0), r1 = iy + 1;
            for (int32_t v = 0; v < ri.values; ++v) {
                const double p00 = src.get(c0, r0, v), p01 = src.get(c1, r0, v);
                const double p10 = src.get(c0, r1, v), p11 = src.get(c1, r1, v);
                if (ri.type == kRemap8u) {
                    // Weights are integers from 0 to 16384. In the default rounding mode nearbyint
                    // sends ties to the even integer, so the model must not use a round-half-up
                    // here.
                    const int32_t wx = static_cast<int32_t>(std::nearbyint(float(fx) * 16384.0f));
                    const int32_t wy = static_cast<int32_t>(std::nearbyint(float(fy) * 16384.0f));
                    // A sample times 16384 shifted right by 8 is the sample times 64, at most
                    // 16320. Without this shift the second multiplication by up to 16384 would
                    // overflow int32_t for bright samples.
                    const int32_t top = (int32_t(p00) * (16384 - wx) + int32_t(p01) * wx) >> 8;
                    const int32_t bottom = (int32_t(p10) * (16384 - wx) + int32_t(p11) * wx) >> 8;
                    // The total scale is 14 + 14 - 8 = 20 bits. Halfway between 11 and 12 the row
                    // gives 23 * 8192 >> 8 = 736, and 736 * 16384 is 11.5 * 2^20; adding 33 does
                    // not reach 12, so the result is 11.
                    dst.set(i, j, v, (top * (16384 - wy) + bottom * wy + 33) >> 20);
                } else if (ri.type == kRemap64f) {
                    // The whole blend stays in double and is stored without rounding to an
                    // integer.
                    const double top = p00 + (p01 - p00) * fx, bottom = p10 + (p11 - p10) * fx;
                    dst.set(i, j, v, top + (bottom - top) * fy);
                } else {
                    const float a = float(p00), bb = float(p01), c = float(p10), d = float(p11);
                    const float gx = 1.0f - float(fx), gy = 1.0f - float(fy);
                    float r;
                    // The two forms are equal in exact arithmetic but can differ in the last float
                    // bit. One-channel 16u and 32f use the weighted sum, while 16s and the other
                    // layouts use the difference form; exchanging them would break the bit-for-bit
                    // comparison.
                    if (ri.layout == kRemapC1 && ri.type != kRemap16s) {
                        const float top = a * gx + bb * float(fx), bottom = c * gx + d * float(fx);
                        r = top * gy + bottom * float(fy);
                    } else {
                        const float top = a + (bb - a) * float(fx), bottom = c + (d - c) * float(fx);
                        r = top + (bottom - top) * float(fy);
                    }
                    // Integer types round ties to even, so 11.5 becomes 12 and 10.5 becomes 10,
                    // unlike the 8u path, which drops both halves.
                    dst.set(i, j, v, ri.type == kRemap32f ? double(r) : std::nearbyint(double(r)));
                }
            }
        }
}

void model(int32_t column, const Image& src, const Remap2DBounds& b, const Map& mx, const Map& my, Image& dst,
           int32_t dw, int32_t dh) {
    // The arithmetic type follows the row's map size: 8-byte maps run the models in double, others
    // in float.
    const bool wide = src.info().mapSize == 8;
    // Column 0 is nearest and any other value falls through to bilinear, so callers should pass
    // just 0 or 1.
    if (column == 0) wide ? modelNearest<double>(src, b, mx, my, dst, dw, dh) : modelNearest<float>(src, b, mx, my, dst, dw, dh);
    else wide ? modelLinear<double>(src, b, mx, my, dst, dw, dh) : modelLinear<float>(src, b, mx, my, dst, dw, dh);
}

// ---------------------------------------------------------------------------
// Points
// ---------------------------------------------------------------------------

// Coordinates on one axis: every bound, just beyond, integers, halves, the
// image's last index, specials, and random values around the region.
std::vector<double> axisPoints(int32_t lo, int32_t hi, int32_t last, std::mt19937& rng) {
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    // The large values lie far outside the small test regions. 2147483648 and above do not fit in
    // int32_t, so a kernel has to reject them by comparison and not rely on a converted index.
    std::vector<double> v = {double(lo), double(hi), hi + 0.001, lo - 0.2, lo - 0.001, hi + 0.3, hi - 0.5,
                             lo + 0.5, lo + 0.25, double(last), last + 0.5, -0.0, nan, inf, -inf,
                             8388608.0 + 1, 16777216.0 * 4, -8388609.0, 2147483648.0, 1e30};
    // Includes hi itself, so the last pair is hi, which is inside, and hi + 0.5, which is outside.
    for (int32_t k = lo; k <= hi; ++k) {
        v.push_back(k);
        v.push_back(k + 0.5);
    }
    // The range extends 1.5 beyond each end so that some random points miss the region. Each draw
    // advances the caller's generator, so changing the order of calls changes all later test data.
    std::uniform_real_distribution<double> u(lo - 1.5, hi + 1.5);
    for (int k = 0; k < 40; ++k) v.push_back(u(rng));
    return v;
}

struct Region {
    const char* name;
    ImageRect roi;
};
// The one-column, one-row and one-pixel shapes exercise the step-back and its clamp. In
// "colAtRight" a region-bound type steps back to column 9, outside the region, and gives it weight
// 0. "clipped" asks for far more columns and rows than the image has.
const Region kRegions[] = {
    {"whole", {0, 0, 11, 7}},         {"inner", {2, 1, 6, 4}},          {"colAt0", {0, 1, 1, 5}},
    {"rowAt0", {1, 0, 8, 1}},         {"colAtRight", {10, 0, 1, 7}},    {"clipped", {4, 3, 100, 100}},
    {"corner", {0, 0, 1, 1}},
};
// The regions above are written for this size: "whole" repeats it and "colAtRight" uses column 10,
// so change them together.
constexpr int32_t kW = 11, kH = 7;

struct Case {
    int32_t row, column;
};
std::vector<Case> allCases() {
    std::vector<Case> c;
    // Limited to columns 0 and 1, the two that model() can reproduce.
    for (int32_t r = 0; r < kRemap2DRows; ++r)
        for (int32_t col = 0; col < 2; ++col) c.push_back({r, col});
    return c;
}

class RemapKernels : public ::testing::TestWithParam<Case> {};

// Every member of columns 0 and 1 over every region shape, with a destination
// full of a marker: bit for bit against the model, every byte compared (the
// marker stays where points are outside, AC4 channel 3, row padding).
TEST_P(RemapKernels, MatchModelOnEveryRegion) {
    const Case cs = GetParam();
    // A fixed seed makes a failing case repeatable. As the column is 0 or 1 and rows are 7 apart,
    // no two cases share a seed.
    std::mt19937 rng(1234 + cs.row * 7 + cs.column);
    for (const Region& reg : kRegions) {
        Image src(cs.row, kW, kH, 3 * rowInfo(cs.row).elemSize, rowInfo(cs.row).elemSize);
        src.fillRandom(rng());
        const RowInfo ri = src.info();
        const Remap2DBounds b = remap2DBounds({kW, kH}, reg.roi);
        const std::vector<double> xs = axisPoints(b.xMin, b.xMax, b.xLast, rng);
        const std::vector<double> ys = axisPoints(b.yMin, b.yMax, b.yLast, rng);
        // Pairs: each x with a y inside, each y with an x inside, random pairs.
        const int32_t dw = 37, dh = static_cast<int32_t>((xs.size() + ys.size()) / dw + 8);
        Map mx(ri.mapSize, dw, dh, 12), my(ri.mapSize, dw, dh, 4);
        fillPointPairs(mx, my, dw, dh, xs, ys, b, rng);
        Image dst(cs.row, dw, dh, 2 * ri.elemSize);
        dst.fillRandom(rng());
        Image expect(cs.row, dw, dh, 2 * ri.elemSize);
        // Both images must start with identical bytes, row padding included. The copy therefore
        // comes after dst is filled and before either the model or the kernel runs.
        for (int32_t p = 0; p < ri.planes; ++p)
            std::memcpy(expect.at(p, 0, 0), dst.at(p, 0, 0), static_cast<size_t>(dst.step()) * dh);
        // Saved before the call and compared after it, to show that the caller's plane pointers
        // have not been advanced.
        const std::vector<void*> srcPlanes = src.planePointers(), dstPlanes = dst.planePointers();
        model(cs.column, src, b, mx, my, expect, dw, dh);
        const int32_t code = cs.column == 0 ? INTERP_NEAREST : INTERP_LINEAR;
        ASSERT_EQ(remapThroughTable(src, reg.roi, mx, my, dst, {dw, dh}, code), STATUS_OK);
        EXPECT_EQ(src.planePointers(), srcPlanes);
        EXPECT_EQ(dst.planePointers(), dstPlanes);
        // Whole buffers are compared first. The loops run only on a mismatch, to name the first
        // differing value and stop, which avoids a flood of messages.
        const std::vector<uint8_t> got = dst.bytes(), want = expect.bytes();
        if (got != want) {
            for (int32_t j = 0; j < dh; ++j)
                for (int32_t i = 0; i < dw; ++i)
                    for (int32_t v = 0; v < ri.values; ++v)
                        if (std::memcmp(dst.at(ri.planes > 1 ? v : 0, i, j, ri.planes > 1 ? 0 : v),
                                        expect.at(ri.planes > 1 ? v : 0, i, j, ri.planes > 1 ? 0 : v), ri.elemSize)) {
                            ADD_FAILURE() << rowName(cs.row) << " col " << cs.column << " region " << reg.name
                                          << " pixel (" << i << ", " << j << ") value " << v << " point ("
                                          << mx.get(i, j) << ", " << my.get(i, j) << "): got " << dst.get(i, j, v)
                                          << " want " << expect.get(i, j, v);
                            return;
                        }
            // Reached when all the compared values agree, so the difference lies in bytes the
            // loops do not visit, such as row padding.
            ADD_FAILURE() << rowName(cs.row) << " region " << reg.name << ": bytes outside the pixels differ";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(AllRows, RemapKernels, ::testing::ValuesIn(allCases()),
                         [](const ::testing::TestParamInfo<Case>& p) {
                             // The suffix is needed because each row appears twice and test names
                             // within a suite must be unique.
                             return rowName(p.param.row) + (p.param.column ? "_linear" : "_nearest");
                         });

// ---------------------------------------------------------------------------
// Figures
// ---------------------------------------------------------------------------

// One C1 row kernel call at the given points over a 4 x 4 image.
template <class T>
std::vector<double> runC1(int32_t row, int32_t column, const std::vector<double>& samples,
                          const std::vector<std::pair<double, double>>& pts, ImageRect roi = {0, 0, 4, 4}) {
    Image src(row, 4, 4);
    // Samples repeat cyclically over the 16 pixels: four values give identical rows and a single
    // value gives a flat image. The list must not be empty, since its size is the divisor.
    for (int32_t r = 0; r < 4; ++r)
        for (int32_t c = 0; c < 4; ++c) src.set(c, r, 0, samples[(r * 4 + c) % samples.size()]);
    const int32_t n = static_cast<int32_t>(pts.size());
    Map mx(src.info().mapSize, n, 1), my(src.info().mapSize, n, 1);
    for (int32_t i = 0; i < n; ++i) mx.set(i, 0, pts[i].first), my.set(i, 0, pts[i].second);
    Image dst(row, n, 1);
    // A 77 in the output means the point was treated as outside and nothing was written.
    for (int32_t i = 0; i < n; ++i) dst.set(i, 0, 0, 77);
    // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in a
    // function that returns a vector.
    EXPECT_EQ(remapThroughTable(src, roi, mx, my, dst, {n, 1}, column ? INTERP_LINEAR : INTERP_NEAREST), STATUS_OK);
    std::vector<double> out;
    for (int32_t i = 0; i < n; ++i) out.push_back(dst.get(i, 0, 0));
    return out;
}

TEST(RemapFigures, HalfwayRoundsByType) {
    // Columns 11, 12, 11, 12 ... : halfway along x between 11 and 12; 10, 11 likewise.
    const std::vector<std::pair<double, double>> pts = {{0.5, 0.0}, {1.5, 1.0}};
    const std::vector<double> s1112 = {11, 12, 11, 12};
    const std::vector<double> s1011 = {10, 11, 10, 11};
    // The exact value is 11.5, which tells the rules apart: the 8u arithmetic gives 11, while
    // rounding to even gives 12.
    EXPECT_EQ(runC1<uint8_t>(0, 1, s1112, pts), (std::vector<double>{11, 11}));
    EXPECT_EQ(runC1<uint8_t>(0, 1, s1011, pts), (std::vector<double>{10, 10}));
    // Here 11.5 goes up to 12 and 10.5 goes down to 10, which is ties to even; rounding halves up
    // would give 11 for the second.
    for (int32_t row : {remap2DRow(kRemap16u, kRemapC1), remap2DRow(kRemap16s, kRemapC1)}) {
        EXPECT_EQ(runC1<uint16_t>(row, 1, s1112, pts), (std::vector<double>{12, 12})) << rowName(row);
        EXPECT_EQ(runC1<uint16_t>(row, 1, s1011, pts), (std::vector<double>{10, 10})) << rowName(row);
    }
    // 255 everywhere gives 255 for any fractions.
    EXPECT_EQ(runC1<uint8_t>(0, 1, {255}, {{0.3, 0.7}, {2.999, 2.001}, {3.0, 3.0}, {1.0 / 3, 0.1}}),
              (std::vector<double>{255, 255, 255, 255}));
}

TEST(RemapFigures, EightBitWeightsRoundTiesToEven) {
    // fx * 16384 = 2.5 gives the weight 2, 3.5 gives 4.
    const remap2d::Linear8u::Weights w = remap2d::Linear8u::weights(2.5f / 16384, 3.5f / 16384);
    // Rounding halves up would give 3 here. The opposite weight is the remainder to 16384, so each
    // pair still sums to exactly 16384.
    EXPECT_EQ(w.x1, 2);
    EXPECT_EQ(w.x0, 16382);
    EXPECT_EQ(w.y1, 4);
    EXPECT_EQ(w.y0, 16380);
}

TEST(RemapFigures, NearestRoundsHalvesUpAndRespectsBounds) {
    // Row r holds 10 r + c.
    std::vector<double> s;
    for (int32_t k = 0; k < 16; ++k) s.push_back(10 * (k / 4) + k % 4);
    // The point (3.0, 1.5) gives row trunc(2.0) = 2 and so 23, and (1.0, 2.0) lies exactly on xMin
    // and gives 21.
    const auto out = runC1<uint8_t>(0, 0, s, {{2.5, 0.0}, {2.4999, 0.0}, {0.8, 0.0}, {3.3, 0.0}, {3.0, 1.5}, {1.0, 2.0}},
                                    {1, 0, 3, 4});
    // Region columns 1..3: 0.8 is left of xMin (although it rounds to 1), 3.3 beyond xMax.
    EXPECT_EQ(out, (std::vector<double>{3, 2, 77, 77, 23, 21}));
}

// The step-back: at x = xMax the region-bound families use taps xMax - 1 and
// xMax with fx = 1; the image-bound ones taps xMax and xMax + 1 with fx = 0.
// Both give column xMax alone (blended along y).
TEST(RemapFigures, StepBackAtTheRightBound) {
    for (int32_t row : {remap2DRow(kRemap8u, kRemapC1), remap2DRow(kRemap16u, kRemapC1),
                        remap2DRow(kRemap32f, kRemapC1), remap2DRow(kRemap16s, kRemapC1),
                        remap2DRow(kRemap64f, kRemapC1)}) {
        std::vector<double> s;
        // Each pixel holds 40 * column + 8 * row, so a wrong tap shows in the result. Column 2,
        // row 1 gives 80 + 8 = 88, and column 3, row 3 gives 120 + 24 = 144.
        for (int32_t k = 0; k < 16; ++k) s.push_back(40 * (k % 4) + 8 * (k / 4));
        // Region columns 0..2 of 4 (xMax 2 < xLast 3), then the whole image (x = xLast).
        EXPECT_EQ(runC1<uint8_t>(row, 1, s, {{2.0, 1.0}}, {0, 0, 3, 4})[0], 88) << rowName(row);
        EXPECT_EQ(runC1<uint8_t>(row, 1, s, {{3.0, 3.0}, {2.0, 3.0}})[0], 144) << rowName(row);
    }
}

// A region one column wide at column 0: only x = 0 passes, giving column 0.
TEST(RemapFigures, OneColumnAtColumnZero) {
    for (int32_t row = 0; row < kRemap2DRows; ++row) {
        // runC1 sets and reads one value per pixel, so it suits one-channel rows only.
        if (rowInfo(row).layout != kRemapC1) continue;
        std::vector<double> s;
        // Columns 1 to 3 hold 200, so any weight given to them would show. In column 0, y = 1.5
        // blends 16 and 32 into 24, 0.001 is already beyond xMax, and -0.0 still counts as inside.
        for (int32_t k = 0; k < 16; ++k) s.push_back(k % 4 == 0 ? 16 * (k / 4) : 200);
        const auto out = runC1<uint8_t>(row, 1, s, {{0.0, 1.5}, {0.001, 1.0}, {-0.0, 3.0}}, {0, 0, 1, 4});
        EXPECT_EQ(out, (std::vector<double>{24, 77, 48})) << rowName(row);
    }
}

// The wrapper and the nearest kernel advance the map rows and destination
// rows by their own steps (different for the two maps), and leave the
// caller's plane-pointer arrays unchanged.
TEST(RemapWrappers, RowsAdvanceByTheirOwnSteps) {
    for (int32_t row : {remap2DRow(kRemap8u, kRemapP4), remap2DRow(kRemap32f, kRemapC3)}) {
        for (int32_t column : {0, 1}) {
            // Points off the last column and row (a lerp at f = 1 need not be exact).
            Image src(row, 6, 6);
            src.fillRandom(7);
            Map mx(src.info().mapSize, 3, 3, 20), my(src.info().mapSize, 3, 3, 4);
            // Whole-number coordinates have zero fractions, so bilinear must return the sample
            // itself. Both coordinates change with j, so reading the wrong map row selects a
            // different source pixel.
            for (int32_t j = 0; j < 3; ++j)
                for (int32_t i = 0; i < 3; ++i) mx.set(i, j, i + j), my.set(i, j, 4 - j);
            Image dst(row, 3, 3, 9);
            dst.fillBytes(0x5A);
            ASSERT_EQ(remapThroughTable(src, {0, 0, 6, 6}, mx, my, dst, {3, 3}, column ? INTERP_LINEAR : INTERP_NEAREST),
                      STATUS_OK);
            for (int32_t j = 0; j < 3; ++j)
                for (int32_t i = 0; i < 3; ++i)
                    for (int32_t v = 0; v < src.info().values; ++v)
                        EXPECT_EQ(dst.get(i, j, v), src.get(i + j, 4 - j, v)) << rowName(row) << i << j;
        }
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// The row-loop wrapper on its own, with a probe row kernel
// ---------------------------------------------------------------------------

namespace probe {
// Holds the arguments of one row call. Destination pointers are copied out one by one, because the
// array passed to the kernel may hold other addresses by the next row.
struct Call {
    const void* src;
    int32_t srcStep;
    std::vector<const void*> dstRows;
    const void *xRow, *yRow;
    int32_t words[7];
    std::vector<int32_t> extra;
};
// Globals, because a row kernel is a plain function with no parameter for test state. A test must
// clear calls and set planes before running a wrapper.
std::vector<Call> calls;
int32_t planes = 0;

void record(const void* pSrc, int32_t srcStep, void* pDstRow, const void* x, const void* y, int32_t w, int32_t x0,
            int32_t y0, int32_t x1, int32_t y1, int32_t xl, int32_t yl, std::vector<int32_t> extra) {
    Call c{pSrc, srcStep, {}, x, y, {w, x0, y0, x1, y1, xl, yl}, extra};
    // With planes at 0, pDstRow is the row address itself; otherwise it points to an array of that
    // many row addresses. A mismatch with the wrapper's own plane count would misread the pointer.
    if (planes == 0) c.dstRows.push_back(pDstRow);
    else
        for (int32_t k = 0; k < planes; ++k) c.dstRows.push_back(static_cast<void* const*>(pDstRow)[k]);
    calls.push_back(c);
}
void row(ZELT_REMAP2D_ROW_ARGS) { record(pSrc, srcStep, pDstRow, pxMapRow, pyMapRow, dstWidth, xMin, yMin, xMax, yMax, xLast, yLast, {}); }
// The extra parameters receive the constants that follow the plane count in the wrapper's template
// arguments, so <rowExtra2, 0, 4, 3> arrives as a = 4 and b = 3.
void rowExtra2(ZELT_REMAP2D_ROW_ARGS, int32_t a, int32_t b) {
    record(pSrc, srcStep, pDstRow, pxMapRow, pyMapRow, dstWidth, xMin, yMin, xMax, yMax, xLast, yLast, {a, b});
}
void rowExtra1(ZELT_REMAP2D_ROW_ARGS, int32_t a) {
    record(pSrc, srcStep, pDstRow, pxMapRow, pyMapRow, dstWidth, xMin, yMin, xMax, yMax, xLast, yLast, {a});
}
}  // namespace probe

TEST(RemapWrappers, OneCallPerRowWithItsOwnRowPointers) {
    // The probes record addresses and never read or write through src, dst or the maps, so these
    // arrays can stay uninitialised.
    uint8_t src[4], dst[4][64], xm[64], ym[64];
    void* dstPlanes[4] = {dst[0], dst[1], dst[2], dst[3]};
    const std::vector<void*> before(dstPlanes, dstPlanes + 4);
    struct Form {
        Remap2DRegionKernel wrapper;
        int32_t planes;
        std::vector<int32_t> extra;
    };
    const Form forms[] = {
        {&localRemapRowLoop<&probe::row, 0>, 0, {}},
        {&localRemapRowLoop<&probe::row, 3>, 3, {}},
        {&localRemapRowLoop<&probe::row, 4>, 4, {}},
        {&localRemapRowLoop<&probe::rowExtra2, 0, 4, 3>, 0, {4, 3}},
        {&localRemapRowLoop<&probe::rowExtra1, 4, 4>, 4, {4}},
    };
    for (const Form& f : forms) {
        probe::calls.clear();
        probe::planes = f.planes;
        void* pDst = f.planes ? static_cast<void*>(dstPlanes) : static_cast<void*>(dst[0]);
        // Steps are 7 for the source, 5 for the destination, 12 for the x map and 8 for the y map,
        // then width 9 and height 3. The steps and the bounds 1 to 6 differ within each group, so
        // swapped arguments are noticed.
        f.wrapper(src, 7, pDst, 5, xm, 12, ym, 8, 9, 3, 1, 2, 3, 4, 5, 6);
        // ASSERT stops the test here, since the loop below indexes three recorded calls.
        ASSERT_EQ(probe::calls.size(), 3u);
        for (int32_t j = 0; j < 3; ++j) {
            const probe::Call& c = probe::calls[j];
            EXPECT_EQ(c.src, src);
            EXPECT_EQ(c.srcStep, 7);
            EXPECT_EQ(c.xRow, xm + 12 * j);
            EXPECT_EQ(c.yRow, ym + 8 * j);
            // Every plane advances by the same destination step, so row 2 of plane 1 must be
            // dst[1] + 10.
            for (int32_t k = 0; k < (f.planes ? f.planes : 1); ++k) EXPECT_EQ(c.dstRows[k], dst[k] + 5 * j);
            const int32_t words[7] = {9, 1, 2, 3, 4, 5, 6};
            EXPECT_EQ(std::memcmp(c.words, words, sizeof(words)), 0);
            EXPECT_EQ(c.extra, f.extra);
        }
        EXPECT_EQ(std::vector<void*>(dstPlanes, dstPlanes + 4), before);
        probe::calls.clear();
        // The same call with height 0 must not reach the row kernel at all.
        f.wrapper(src, 7, pDst, 5, xm, 12, ym, 8, 9, 0, 1, 2, 3, 4, 5, 6);
        EXPECT_TRUE(probe::calls.empty());
    }
}
