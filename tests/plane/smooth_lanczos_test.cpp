// Lanczos-3 edge-smoothing members (column 4 of the second table): the
// figures of the band, the paths and the 64f rules; the table's column 4 and
// the entries that run it.  The sweep of every member against its model is
// in smooth_sweep_test.cpp.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "plane/remap_lanczos_smooth/lanczos.h"
#include "plane/remap_lanczos_smooth/lanczos_remap.h"
#include "plane/remap_lanczos_smooth/smooth_lanczos.h"
#include "plane/remap_table_helper.h"

namespace {
using namespace remap_test;

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();
constexpr int32_t kCode = INTERP_SMOOTH_EDGE | INTERP_LANCZOS3;

// ---- Figures ------------------------------------------------------------------

// One destination pixel of a row through the smoothing member (direct call)
// at map point (x, y), from prefilled value d.
double runOne(int32_t row, Image& src, const Remap2DBounds& b, double x, double y, double d, int32_t v = 0) {
    const RowInfo ri = src.info();
    Image dst(row, 1, 1);
    dst.fillBytes(0);
    for (int32_t k = 0; k < ri.values; ++k) dst.set(0, 0, k, d);
    Map mx(ri.mapSize, 1, 1), my(ri.mapSize, 1, 1);
    mx.set(0, 0, x);
    my.set(0, 0, y);
    remap2DSmoothKernelTable[remap2DEntry(row, 4)](src.arg(), src.step(), dst.arg(), dst.step(), mx.data(), mx.step(),
                                                   my.data(), my.step(), 1, 1, b.xMin, b.yMin, b.xMax, b.yMax,
                                                   b.xLast, b.yLast);
    return dst.get(0, 0, v);
}

Remap2DBounds bounds(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t xl, int32_t yl) {
    Remap2DBounds b;
    b.xMin = x0, b.yMin = y0, b.xMax = x1, b.yMax = y1, b.xLast = xl, b.yLast = yl;
    return b;
}

// The float32 band: w = 1 at xMin - 1 (s = 1e8, d = 1 give 0), nothing just
// beyond it, x = xMax + 0.25, the corner, and xMin itself inside.
TEST(SmoothLanczosFigures, FloatBand) {
    const int32_t row = remap2DRow(kRemap32f, kRemapC1);
    Image src(row, 12, 12);
    for (int32_t r = 0; r < 12; ++r)
        for (int32_t c = 0; c < 12; ++c) src.set(c, r, 0, c == 2 ? 1e8 : 3.0 + c + 0.5 * r);
    const Remap2DBounds b = bounds(2, 2, 8, 8, 11, 11);
    EXPECT_EQ(runOne(row, src, b, 1.0, 5.0, 1.0), 0.0);
    EXPECT_EQ(runOne(row, src, b, std::nextafter(1.0f, 0.0f), 5.0, 1.0), 1.0);
    const float s = 3.0f + 8 + 2.5f, d = 40.0f;
    EXPECT_EQ(runOne(row, src, b, 8.25, 5.0, d), double(s + (d - s) * 0.25f));
    const float sc = 1e8f;
    EXPECT_EQ(runOne(row, src, b, 1.5, 1.5, d), double(sc + (d - sc) * 0.75f));
    // xMin exactly: the Lanczos value, not a blend.
    Image plain(row, 1, 1);
    plain.fillBytes(0);
    const float xs[1] = {2.0f}, ys[1] = {5.0f};
    localRemapRowLanczos_32f_C1(src.arg(), src.step(), plain.arg(), xs, ys, 1, 2, 2, 8, 8, 11, 11);
    EXPECT_EQ(runOne(row, src, b, 2.0, 5.0, d), plain.get(0, 0, 0));
}

// 8u and 16s band conversions at w = 0.5: interleaved rounds to nearest
// even, planar truncates toward zero.
TEST(SmoothLanczosFigures, IntegerBandConversions) {
    struct Case {
        Remap2DType type;
        double s, d, interleaved, planar;
    };
    const Case cases[] = {{kRemap8u, 10, 11, 10, 10}, {kRemap8u, 11, 12, 12, 11}, {kRemap16s, -2, -1, -2, -1}};
    for (const Case& c : cases)
        for (Remap2DLayout l : {kRemapC1, kRemapC3, kRemapAC4, kRemapC4, kRemapP3, kRemapP4}) {
            const int32_t row = remap2DRow(c.type, l);
            const RowInfo ri = rowInfo(row);
            Image src(row, 8, 8);
            for (int32_t r = 0; r < 8; ++r)
                for (int32_t x = 0; x < 8; ++x)
                    for (int32_t v = 0; v < ri.values; ++v) src.set(x, r, v, c.s);
            const double want = ri.planes > 1 ? c.planar : c.interleaved;
            for (int32_t v = 0; v < ri.values; ++v)
                EXPECT_EQ(runOne(row, src, bounds(1, 1, 6, 6, 7, 7), 0.5, 3.0, c.d, v), want) << rowName(row);
        }
}

// With xLast = 9: ix = 2 and 6 inner, 1 and 7 border (taps 5, 6, 7, 8, 9, 9);
// x just below 2 inner with ix = 2; x just below 1 border with taps
// 0, 0, 1, 2, 3, 4.
TEST(SmoothLanczosFigures, PathsAndTaps) {
    const int32_t row = remap2DRow(kRemap32f, kRemapC1);
    Image src(row, 10, 10);
    for (int32_t r = 0; r < 10; ++r)
        for (int32_t c = 0; c < 10; ++c) src.set(c, r, 0, std::sin(1.3 * c + 0.7 * r) * 50.0);
    const Remap2DBounds b = bounds(0, 0, 9, 9, 9, 9);
    const float* s0 = static_cast<const float*>(src.arg());
    auto at = [&](int32_t c, int32_t r) {
        return reinterpret_cast<const float*>(reinterpret_cast<const uint8_t*>(s0) + ptrdiff_t(r) * src.step()) + c;
    };
    const float y = 4.5f;  // iy = 4: inner on y
    auto inner = [&](float x, int32_t ix) {
        float out;
        lanczos::lanczosInnerModel<float, lanczos::Layout::C1>(at(ix - 2, 2), src.step(), x - float(ix), y - 4.0f,
                                                              &out);
        return double(out);
    };
    auto border = [&](float x, int32_t ix, std::initializer_list<int32_t> taps) {
        int32_t xo[6], k = 0, t0 = *taps.begin();
        for (int32_t t : taps) xo[k++] = t - t0;
        const int32_t yd[6] = {5, 1, 1, 1, 1, 1};
        float out;
        localLanczosPixel_32f(at(t0, 2), src.step(), 1, &out, 1, -2.0f - (x - float(ix)), -2.0f - (y - 4.0f), xo, yd);
        return double(out);
    };
    EXPECT_EQ(runOne(row, src, b, 2.25, y, 0.0), inner(2.25f, 2));
    EXPECT_EQ(runOne(row, src, b, 6.75, y, 0.0), inner(6.75f, 6));
    EXPECT_EQ(runOne(row, src, b, 1.5, y, 0.0), border(1.5f, 1, {0, 0, 1, 2, 3, 4}));
    EXPECT_EQ(runOne(row, src, b, 7.25, y, 0.0), border(7.25f, 7, {5, 6, 7, 8, 9, 9}));
    const float below2 = std::nextafter(2.0f, 0.0f), below1 = std::nextafter(1.0f, 0.0f);
    EXPECT_EQ(runOne(row, src, b, below2, y, 0.0), inner(below2, 2));
    EXPECT_EQ(runOne(row, src, b, below1, y, 0.0), border(below1, 1, {0, 0, 1, 2, 3, 4}));
    EXPECT_NEAR(runOne(row, src, b, below1, 4.0, 0.0), src.get(1, 4, 0), 1e-4);
}

// A point on a pixel returns it on the inner and the border path, negative
// 16s values included; AC4 channel 3 keeps its value.
TEST(SmoothLanczosFigures, PointsOnPixels) {
    for (Remap2DType t : {kRemap8u, kRemap16u, kRemap16s})
        for (Remap2DLayout l : {kRemapC1, kRemapAC4, kRemapP3}) {
            const int32_t row = remap2DRow(t, l);
            const RowInfo ri = rowInfo(row);
            Image src(row, 9, 8);
            std::mt19937 g(3);
            for (int32_t r = 0; r < 8; ++r)
                for (int32_t c = 0; c < 9; ++c)
                    for (int32_t v = 0; v < ri.values; ++v)
                        src.set(c, r, v, t == kRemap16s ? double(int32_t(g() % 60001) - 30000) : double(g() % 256));
            const Remap2DBounds b = bounds(0, 0, 8, 7, 8, 7);
            for (int32_t r = 0; r < 8; ++r)
                for (int32_t c = 0; c < 9; ++c)
                    for (int32_t v = 0; v < ri.values; ++v)
                        ASSERT_EQ(runOne(row, src, b, c, r, 77, v), src.get(c, r, v)) << rowName(row) << " " << c << "," << r;
            if (l == kRemapAC4) {
                EXPECT_EQ(runOne(row, src, b, 3, 3, 77, 3), 0.0);  // runOne prefills it with 0
            }
        }
}

// 64f: (a * s) + (b * d); one pixel out keeps d exactly (an infinite s gives
// NaN), xMin - 0.25 gives 0.75 s + 0.25 d, the corner a = 0.25; xMax + 1 is
// band; a one-pixel-wide region bands on both sides; infinities untouched;
// NaN inside on its axis.
TEST(SmoothLanczosFigures, Float64Rules) {
    const int32_t row = remap2DRow(kRemap64f, kRemapC1);
    Image src(row, 10, 10);
    for (int32_t r = 0; r < 10; ++r)
        for (int32_t c = 0; c < 10; ++c) src.set(c, r, 0, 0.1 * c + 0.37 * r + 0.013);
    const Remap2DBounds b = bounds(2, 2, 6, 6, 9, 9);
    const double d = 5.0;
    EXPECT_EQ(runOne(row, src, b, 1.0, 4.0, d), d);
    EXPECT_EQ(runOne(row, src, b, 7.0, 4.0, d), d);
    EXPECT_EQ(runOne(row, src, b, 4.0, 1.0, d), d);
    EXPECT_EQ(runOne(row, src, b, std::nextafter(1.0, 0.0), 4.0, -3.0), -3.0);
    EXPECT_EQ(runOne(row, src, b, 1.75, 4.5, d), (0.75 * src.get(2, 4, 0)) + (0.25 * d));
    EXPECT_EQ(runOne(row, src, b, 1.5, 1.5, d), (0.25 * src.get(2, 2, 0)) + (0.75 * d));
    EXPECT_EQ(runOne(row, src, b, 6.5, 6.25, d), ((1.0 - 0.5) * (1.0 - 0.25)) * src.get(6, 6, 0) + (1.0 - 0.375) * d);
    // xMax inside: the first table's value.
    {
        Image plain(row, 1, 1);
        plain.fillBytes(0);
        Map mx(8, 1, 1), my(8, 1, 1);
        mx.set(0, 0, 6.0);
        my.set(0, 0, 4.25);
        localRemapRowLanczos_64f_C1(src.arg(), src.step(), plain.arg(), plain.step(), mx.data(), 8, my.data(), 8, 1, 1,
                                    2, 2, 6, 6, 9, 9);
        EXPECT_EQ(runOne(row, src, b, 6.0, 4.25, d), plain.get(0, 0, 0));
    }
    // One pixel wide: both sides sample column 4.
    const Remap2DBounds one = bounds(4, 2, 4, 6, 9, 9);
    EXPECT_EQ(runOne(row, src, one, 3.5, 3.0, d), (0.5 * src.get(4, 3, 0)) + (0.5 * d));
    EXPECT_EQ(runOne(row, src, one, 4.75, 3.0, d), (0.25 * src.get(4, 3, 0)) + (0.75 * d));
    for (double inf : {kInf, -kInf}) {
        EXPECT_EQ(runOne(row, src, b, inf, 4.0, d), d);
        EXPECT_EQ(runOne(row, src, b, 4.0, inf, d), d);
    }
    EXPECT_TRUE(std::isnan(runOne(row, src, b, kNaN, 4.0, d)));
    EXPECT_TRUE(std::isnan(runOne(row, src, b, 4.0, kNaN, d)));
    EXPECT_TRUE(std::isnan(runOne(row, src, b, kNaN, kNaN, d)));
    EXPECT_EQ(runOne(row, src, b, kNaN, 1.5, d), d);
    EXPECT_EQ(runOne(row, src, b, 6.5, kNaN, d), d);
    EXPECT_EQ(runOne(row, src, b, kNaN, 9.0, d), d);
    // An infinite edge sample makes 0 * s NaN at w = 1.
    src.set(2, 4, 0, kInf);
    EXPECT_TRUE(std::isnan(runOne(row, src, b, 1.0, 4.0, d)));
    // AC4 and P4: every computed value NaN, channel 3 of AC4 kept.
    for (Remap2DLayout l : {kRemapAC4, kRemapP4}) {
        const int32_t r = remap2DRow(kRemap64f, l);
        Image s4(r, 10, 10);
        s4.fillBytes(0);
        for (int32_t v = 0; v < rowInfo(r).values; ++v) EXPECT_TRUE(std::isnan(runOne(r, s4, b, kNaN, 3.0, d, v)));
        if (l == kRemapAC4) {
            EXPECT_EQ(runOne(r, s4, b, kNaN, 3.0, d, 3), 0.0);
        }
    }
}

// Column 4 holds the wrappers (the 64f members directly).
TEST(SmoothLanczosTable, Members) {
    EXPECT_EQ(remap2DSmoothKernelTable[4], &localRemapRowLoopLanczosSmooth_8u_C1);
    EXPECT_EQ(remap2DSmoothKernelTable[44], &localRemapRowLoopLanczosSmooth_8u_C4);
    EXPECT_EQ(remap2DSmoothKernelTable[94], &localRemapRowLanczosSmooth_64f_C1);
    EXPECT_EQ(remap2DSmoothKernelTable[119], &localRemapRowLanczosSmooth_64f_P4);
    EXPECT_EQ(remap2DSmoothKernelTable[149], &localRemapRowLoopLanczosSmooth_16s_P4);
}

// Every slot of both tables holds a kernel.
TEST(SmoothLanczosTable, NoEmptySlot) {
    for (int32_t e = 0; e < kRemap2DEntries; ++e) {
        EXPECT_NE(remap2DKernelTable[e], nullptr) << e;
        EXPECT_NE(remap2DSmoothKernelTable[e], nullptr) << e;
    }
}

// The three entries with bit 31 and code 16 run column 4 of their row (what
// a direct call of the member writes), on a source of at least 6 x 6.
TEST(SmoothLanczosTable, EntriesRunColumn4) {
    for (Remap2DType t : {kRemap8u, kRemap32f, kRemap16u}) {
        const int32_t row = remap2DRow(t, kRemapC1);
        Image src(row, 9, 7);
        src.fillRandom(4);
        if (t == kRemap32f)
            for (int32_t r = 0; r < 7; ++r)
                for (int32_t c = 0; c < 9; ++c) src.set(c, r, 0, 0.5 * c - 0.25 * r);
        Map mx(4, 13, 5), my(4, 13, 5);
        for (int32_t j = 0; j < 5; ++j)
            for (int32_t i = 0; i < 13; ++i) {
                mx.set(i, j, -1.5 + 0.8 * i);
                my.set(i, j, -1.25 + 1.9 * j);
            }
        const ImageRect roi{1, 1, 6, 5};
        Image viaEntry(row, 13, 5), direct(row, 13, 5);
        viaEntry.fillRandom(8);
        direct.fillRandom(8);
        const float* xs = static_cast<const float*>(mx.data());
        const float* ys = static_cast<const float*>(my.data());
        ZeltStatus st;
        if (t == kRemap8u)
            st = localRemap2D_8u_C1(static_cast<const uint8_t*>(src.arg()), {9, 7}, src.step(), roi, xs, mx.step(), ys,
                                    my.step(), static_cast<uint8_t*>(viaEntry.arg()), viaEntry.step(), {13, 5}, kCode);
        else if (t == kRemap16u)
            st = localRemap2D_16u_C1(static_cast<const uint16_t*>(src.arg()), {9, 7}, src.step(), roi, xs, mx.step(),
                                     ys, my.step(), static_cast<uint16_t*>(viaEntry.arg()), viaEntry.step(), {13, 5},
                                     kCode);
        else
            st = localRemap2D_32f_C1(static_cast<const float*>(src.arg()), {9, 7}, src.step(), roi, xs, mx.step(), ys,
                                     my.step(), static_cast<float*>(viaEntry.arg()), viaEntry.step(), {13, 5}, kCode);
        ASSERT_EQ(st, STATUS_OK);
        const Selection sel = select(row, {9, 7}, roi, kCode);
        EXPECT_EQ(sel.column, 4);
        const Remap2DBounds& b = sel.bounds;
        remap2DSmoothKernelTable[remap2DEntry(row, 4)](src.arg(), src.step(), direct.arg(), direct.step(), mx.data(),
                                                       mx.step(), my.data(), my.step(), 13, 5, b.xMin, b.yMin,
                                                       b.xMax, b.yMax, b.xLast, b.yLast);
        EXPECT_EQ(viaEntry.bytes(), direct.bytes()) << rowName(row);
    }
}

}  // namespace
