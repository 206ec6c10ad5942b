// Every member of the edge-smoothing table (30 rows x nearest, bilinear,
// Lagrange, Catmull-Rom, Lanczos-3), called directly, over one scene with
// map points in every zone, bit for bit against the scalar model the test
// picks from its own copy of the row list and the column: the shared models
// of columns 0 to 3, and for column 4 the band rule's formulas with, inside
// the region, the first table's Lanczos-3 member of the same row.  A golden
// hash of the outputs equal on both targets.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <ostream>
#include <random>
#include <string>

#include "plane/remap_table_helper.h"
#include "plane/smooth_model_helper.h"

namespace {
using namespace remap_test;
using namespace smooth_model;

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// The table's rows in order, written out here rather than taken from the
// code under test.
struct RowSpec {
    Remap2DType type;
    Remap2DLayout layout;
    const char* name;
};
const RowSpec kRowList[kRemap2DRows] = {
    {kRemap8u, kRemapC1, "8u_C1"},     {kRemap8u, kRemapC3, "8u_C3"},     {kRemap8u, kRemapAC4, "8u_AC4"},
    {kRemap8u, kRemapP3, "8u_P3"},     {kRemap32f, kRemapC1, "32f_C1"},   {kRemap32f, kRemapC3, "32f_C3"},
    {kRemap32f, kRemapAC4, "32f_AC4"}, {kRemap32f, kRemapP3, "32f_P3"},   {kRemap8u, kRemapC4, "8u_C4"},
    {kRemap8u, kRemapP4, "8u_P4"},     {kRemap32f, kRemapC4, "32f_C4"},   {kRemap32f, kRemapP4, "32f_P4"},
    {kRemap16u, kRemapC1, "16u_C1"},   {kRemap16u, kRemapC3, "16u_C3"},   {kRemap16u, kRemapAC4, "16u_AC4"},
    {kRemap16u, kRemapP3, "16u_P3"},   {kRemap16u, kRemapC4, "16u_C4"},   {kRemap16u, kRemapP4, "16u_P4"},
    {kRemap64f, kRemapC1, "64f_C1"},   {kRemap64f, kRemapC3, "64f_C3"},   {kRemap64f, kRemapAC4, "64f_AC4"},
    {kRemap64f, kRemapP3, "64f_P3"},   {kRemap64f, kRemapC4, "64f_C4"},   {kRemap64f, kRemapP4, "64f_P4"},
    {kRemap16s, kRemapC1, "16s_C1"},   {kRemap16s, kRemapC3, "16s_C3"},   {kRemap16s, kRemapAC4, "16s_AC4"},
    {kRemap16s, kRemapP3, "16s_P3"},   {kRemap16s, kRemapC4, "16s_C4"},   {kRemap16s, kRemapP4, "16s_P4"},
};
constexpr int32_t kColumns = 5;
const char* const kModeNames[kColumns] = {"nearest", "linear", "lagrange", "catmullrom", "lanczos"};
const int32_t kCodes[kColumns] = {INTERP_NEAREST, INTERP_LINEAR, INTERP_CUBIC_LAGRANGE, INTERP_CATMULL_ROM,
                                  INTERP_LANCZOS3};

// The stored band value of the Lanczos members: interleaved integers round
// to nearest even, planar ones truncate; floats store it.
double bandStore(const RowInfo& ri, float v) {
    if (ri.type == kRemap32f) return v;
    return ri.planes > 1 ? std::trunc(v) : std::nearbyint(v);
}

// The model of a Lanczos-3 member over a prefilled destination: `twin` holds
// what the first table's member wrote over the same prefill (its values at
// the region's points are the Lanczos values).
void lanczosModel(const Image& src, const Remap2DBounds& b, const Map& mx, const Map& my, const Image& twin,
                  Image& dst, int32_t dw, int32_t dh) {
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

// The model of entry (row, column), chosen by the row list's type and the
// column: each member's own working precision (double on the 64f rows).
void entryModel(int32_t row, int32_t column, const Image& src, const Remap2DBounds& b, const Map& mx, const Map& my,
                const Image& twin, Image& dst, int32_t dw, int32_t dh) {
    const bool is64 = kRowList[row].type == kRemap64f;
    switch (column) {
        case 0:
        case 1:
            if (is64) nearestLinearModel<double>(column, src, b, mx, my, dst, dw, dh);
            else nearestLinearModel<float>(column, src, b, mx, my, dst, dw, dh);
            break;
        case 2:
        case 3:
            if (is64) cubicModel<double>(column, src, b, mx, my, dst, dw, dh);
            else cubicModel<float>(column, src, b, mx, my, dst, dw, dh);
            break;
        default: lanczosModel(src, b, mx, my, twin, dst, dw, dh);
    }
}

// Map points in every zone of the region [lo, hi] on one axis.
double zonePoint(std::mt19937& g, int32_t lo, int32_t hi) {
    std::uniform_real_distribution<double> u(0.0, 1.0);
    switch (g() % 14) {
        case 0: return lo - 1 - 3 * u(g) - 1e-3;  // beyond the band
        case 1: return hi + 1 + 3 * u(g) + 1e-3;
        case 2: return lo - u(g);  // band
        case 3: return hi + u(g);
        case 4: return lo - 1;  // band's outer edges
        case 5: return hi + 1;
        case 6: return lo;  // region bounds
        case 7: return hi;
        case 8: return double(lo + int32_t(g() % uint32_t(hi - lo + 1)));  // on a pixel
        case 9: return g() % 8 == 0 ? kNaN : (g() % 2 ? kInf : -kInf);
        case 10: return std::nextafter(float(lo + 1 + int32_t(g() % 3)), 0.0f);  // just below an integer
        default: return lo + (hi - lo) * u(g);  // inside (inner and border paths)
    }
}

// An 11 x 9 source (the axes differ, so swapped axes show) whose region
// touches the image's left edge only; random samples; the destination
// prefilled with a pattern inside a sentinel frame of one pixel and padding.
constexpr int32_t kSw = 11, kSh = 9, kDw = 37, kDh = 11;
const ImageRect kRoi = {0, 2, 7, 5};  // columns 0 .. 6, rows 2 .. 6

// Runs entry (row, column) over the scene (the same for every column of a
// row), checks it against the model when asked, and returns the hash of the
// framed destination.
uint64_t runSweep(int32_t row, int32_t column, bool check) {
    const RowInfo ri = rowInfo(row);
    if (check) {
        EXPECT_EQ(ri.type, kRowList[row].type);
        EXPECT_EQ(ri.layout, kRowList[row].layout);
        EXPECT_EQ(rowName(row), kRowList[row].name);
        EXPECT_EQ(remap2DEntry(row, column), row * kColumns + column);
    }
    Image src(row, kSw, kSh, 8, ri.elemSize);
    src.fillRandom(1000 + row);
    if (ri.type == kRemap32f || ri.type == kRemap64f)
        for (int32_t r = 0; r < kSh; ++r)
            for (int32_t c = 0; c < kSw; ++c)
                for (int32_t v = 0; v < ri.values; ++v) src.set(c, r, v, double((c * 7 + r * 3 + v) % 23) - 9.5);
    std::mt19937 g(77 + row);
    Map mx(ri.mapSize, kDw, kDh, 16), my(ri.mapSize, kDw, kDh, 16);
    const int32_t code = INTERP_SMOOTH_EDGE | kCodes[column];
    const Selection sel = select(row, {kSw, kSh}, kRoi, code);
    const Remap2DBounds& b = sel.bounds;
    for (int32_t j = 0; j < kDh; ++j)
        for (int32_t i = 0; i < kDw; ++i) {
            mx.set(i, j, zonePoint(g, b.xMin, b.xMax));
            my.set(i, j, zonePoint(g, b.yMin, b.yMax));
        }
    Image got(row, kDw + 2, kDh + 2, 8), twin(row, kDw + 2, kDh + 2, 8), want(row, kDw + 2, kDh + 2, 8),
        prefill(row, kDw + 2, kDh + 2, 8);
    for (Image* im : {&got, &twin, &want, &prefill}) im->fillRandom(5 + row);
    // The region starts at pixel (1, 1) of the framed image: its address, or
    // the plane-pointer array of it.
    auto origin = [](Image& im, std::vector<void*>& planes) {
        const RowInfo r = im.info();
        if (r.planes == 1) return static_cast<void*>(im.at(0, 1, 1));
        planes.clear();
        for (int32_t k = 0; k < r.planes; ++k) planes.push_back(im.at(k, 1, 1));
        return static_cast<void*>(planes.data());
    };
    const Remap2DRegionKernel smooth = remap2DSmoothKernelTable[row * kColumns + column];
    if (check) {
        EXPECT_EQ(sel.column, column);
        EXPECT_EQ(sel.member, smooth);
    }
    std::vector<void*> twinPlanes, gotPlanes;
    if (column == 4)
        remap2DKernelTable[row * kColumns + column](src.arg(), src.step(), origin(twin, twinPlanes), twin.step(),
                                                    mx.data(), mx.step(), my.data(), my.step(), kDw, kDh, b.xMin,
                                                    b.yMin, b.xMax, b.yMax, b.xLast, b.yLast);
    void* const gotArg = origin(got, gotPlanes);
    const std::vector<void*> gotBefore = gotPlanes, srcBefore = src.planePointers();
    smooth(src.arg(), src.step(), gotArg, got.step(), mx.data(), mx.step(), my.data(), my.step(), kDw, kDh, b.xMin,
           b.yMin, b.xMax, b.yMax, b.xLast, b.yLast);
    if (check) {
        // The model works on the framed images shifted by one pixel; the
        // frame's points lie beyond the band.
        Map sx(ri.mapSize, kDw + 2, kDh + 2), sy(ri.mapSize, kDw + 2, kDh + 2);
        for (int32_t j = 0; j < kDh + 2; ++j)
            for (int32_t i = 0; i < kDw + 2; ++i) {
                const bool frame = i == 0 || j == 0 || i == kDw + 1 || j == kDh + 1;
                sx.set(i, j, frame ? -100.0 : mx.get(i - 1, j - 1));
                sy.set(i, j, frame ? -100.0 : my.get(i - 1, j - 1));
            }
        entryModel(row, column, src, b, sx, sy, twin, want, kDw + 2, kDh + 2);
        EXPECT_EQ(got.bytes(), want.bytes()) << describeDifferences(got, want, sx, sy, kDw + 2, kDh + 2);
        EXPECT_EQ(gotPlanes, gotBefore);
        EXPECT_EQ(src.planePointers(), srcBefore);
        if (kRowList[row].layout == kRemapAC4) {
            int32_t changed = 0;
            for (int32_t j = 0; j < kDh + 2; ++j)
                for (int32_t i = 0; i < kDw + 2; ++i)
                    changed += std::memcmp(got.at(0, i, j, 3), prefill.at(0, i, j, 3), ri.elemSize) != 0;
            EXPECT_EQ(changed, 0) << "pixels whose channel 3 changed";
        }
    }
    // Lanczos 64f values are hashed rounded to float32: the analytic
    // weights' sine may differ in the last bits between the two targets'
    // maths libraries.  Every other output is hashed byte for byte.
    uint64_t h = 1469598103934665603ull;
    auto mix = [&](const void* p, size_t n) {
        for (size_t k = 0; k < n; ++k) h = (h ^ static_cast<const uint8_t*>(p)[k]) * 1099511628211ull;
    };
    if (ri.type == kRemap64f && column == 4) {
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

struct Entry {
    int32_t row, column;
};
void PrintTo(const Entry& e, std::ostream* os) { *os << "row " << e.row << " column " << e.column; }
class SmoothTableSweep : public testing::TestWithParam<Entry> {};

TEST_P(SmoothTableSweep, EqualsModel) { runSweep(GetParam().row, GetParam().column, true); }

std::vector<Entry> allEntries() {
    std::vector<Entry> v;
    for (int32_t r = 0; r < kRemap2DRows; ++r)
        for (int32_t c = 0; c < kColumns; ++c) v.push_back({r, c});
    return v;
}
INSTANTIATE_TEST_SUITE_P(All, SmoothTableSweep, testing::ValuesIn(allEntries()),
                         [](const testing::TestParamInfo<Entry>& p) {
                             return "entry" + std::to_string(p.param.row * kColumns + p.param.column) + "_" +
                                    kRowList[p.param.row].name + "_" + kModeNames[p.param.column];
                         });

// The hash of each column's outputs over the 30 rows is the same on both
// targets.
TEST(SmoothTableSweep, GoldenHash) {
    const uint64_t golden[kColumns] = {0x711a560d2e0bdd88ull, 0x73b5b866dd0940a3ull, 0x7a945a36646f1b22ull,
                                       0x1f5e0aff12b86f25ull, 0xfbe60b25c9a79a30ull};
    for (int32_t c = 0; c < kColumns; ++c) {
        uint64_t h = 0;
        for (int32_t r = 0; r < kRemap2DRows; ++r) h = h * 31 + runSweep(r, c, false);
        EXPECT_EQ(h, golden[c]) << kModeNames[c] << " 0x" << std::hex << h;
    }
}

}  // namespace
