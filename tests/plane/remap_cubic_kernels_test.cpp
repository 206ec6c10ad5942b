// Lagrange (column 2) and Catmull-Rom (column 3) members of every table row,
// run through the entry procedure: bit for bit against scalar models written
// from the weight forms and sum orders, every byte of the destination
// compared (marker bytes where points are outside, AC4 channel 3, padding);
// and within a tolerance against double-precision models (exact Lagrange
// basis over the window's four taps; Catmull-Rom a = -0.5 over clamped taps).
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "plane/remap/remap.h"
#include "plane/remap_table_helper.h"

namespace {
using namespace remap_test;

// Floating-point addition is not associative, so a bit-for-bit match needs the model to group its
// four terms exactly as the kernel does. The models choose one grouping for the sum along a row
// and another for the sum over the four rows.
enum class Order { kPairs, kCrossed, kInOrder };
template <class A>
A sum(Order o, A a0, A a1, A a2, A a3) {
    switch (o) {
        case Order::kPairs: return (a0 + a1) + (a2 + a3);
        case Order::kCrossed: return (a0 + a2) + (a1 + a3);
        default: return ((a0 + a1) + a2) + a3;
    }
}

double typeLo(Remap2DType t) { return t == kRemap16s ? -32768.0 : 0.0; }
// Meaningful for the integer types only. Callers deal with 32f and 64f first, because those would
// get the limits 0 and 65535 here.
double typeHi(Remap2DType t) { return t == kRemap8u ? 255.0 : t == kRemap16s ? 32767.0 : 65535.0; }
bool isFloat(Remap2DType t) { return t == kRemap32f || t == kRemap64f; }

// Round to nearest, ties to even, then saturate (the integer fast stores).
double storeEven(Remap2DType t, double v) {
    if (isFloat(t)) return v;
    // Ties go to the even neighbour in the default rounding mode: 2.5 becomes 2 and 3.5 becomes 4.
    return std::min(std::max(std::nearbyint(v), typeLo(t)), typeHi(t));
}

// Value v (channel or plane) of the tap at column c, row r.
double tap(const Image& src, int32_t c, int32_t r, int32_t v) { return src.get(c, r, v); }

// ---------------------------------------------------------------------------
// Lagrange model
// ---------------------------------------------------------------------------

int32_t lagrangeStart(double v, int32_t last) {
    // The window rule for points inside the image.
    const int32_t ix = static_cast<int32_t>(std::trunc(v));
    // The window normally starts one tap left of the point, but is moved to stay inside the image,
    // which must have at least four taps. With last = 10, v = 0.5 starts at 0, v = 4.5 at 3, and v
    // = 9.5 or 10 at 7, the window 7 .. 10.
    const int32_t c = std::min(ix, last - 2);
    return c > 0 ? c - 1 : c;
}

// Nodes 2 and 3 need no formula of their own: the basis is symmetric about u = 1.5, so callers
// pass 3 - u with node 1 or 0. At u = 1.5 node 0 gives -1024 and node 1 gives 9216, and the four
// weights add up to 16384.
int32_t q14(double u, int node) {
    // 16384 times the basis polynomial of node 0 or 1, rounded.
    const double l = node == 0 ? -(u - 1) * (u - 2) * (u - 3) / 6 : u * (u - 2) * (u - 3) / 2;
    return static_cast<int32_t>(std::lround(16384 * l));
}

// s is the distance from the second tap, so it runs from -1 at the left edge of the image to 2 at
// the right edge. Both branches are the same cubics (s = 0.5 gives -1/16, 9/16, 9/16, -1/16) but
// round differently, so neither can be simplified or swapped without losing the bit match.
template <class A>
void lagrangeWeights(Remap2DType type, A s, A w[4]) {
    const A s2 = s * s;
    if (type == kRemap32f) {
        const A s3 = s * s2;
        const A c1[4] = {A(-1.0f / 3.0f), A(-0.5f), A(1), A(-1.0f / 6.0f)};
        const A c2[4] = {A(0.5f), A(-1), A(0.5f), A(0)};
        const A c3[4] = {A(-1.0f / 6.0f), A(0.5f), A(-0.5f), A(1.0f / 6.0f)};
        const A c0[4] = {A(0), A(1), A(0), A(0)};
        for (int k = 0; k < 4; ++k) w[k] = (c3[k] * s3 + c2[k] * s2) + (c1[k] * s + c0[k]);
    } else {
        const A sixth = A(1) / A(6), third = A(1) / A(3);
        w[0] = s2 * (A(0.5) - s * sixth) - s * third;
        w[1] = (s2 - A(1)) * (s * A(0.5) - A(1));
        w[2] = (s * A(0.5)) * (s - s2) + s;
        w[3] = (s2 - A(1)) * (s * sixth);
    }
}

template <class A>
double lagrangeFloat(const Image& src, const RowInfo& ri, A x, A y, int32_t x0, int32_t y0, int32_t v) {
    const bool many = ri.planes == 1 && ri.elements > 1;
    // 32f keeps pairs along the row and crossed over the rows for every layout. The 16-bit types
    // switch the second sum to pairs when channels are interleaved, and 64f uses one order for
    // both sums.
    Order row = Order::kPairs, pix = Order::kCrossed;
    if (ri.type == kRemap64f) row = pix = many ? Order::kInOrder : Order::kCrossed;
    else if (many && ri.type != kRemap32f) pix = Order::kPairs;
    A wx[4], wy[4];
    lagrangeWeights<A>(ri.type, (x - A(x0)) - A(1), wx);
    lagrangeWeights<A>(ri.type, (y - A(y0)) - A(1), wy);
    A g[4];
    for (int k = 0; k < 4; ++k) {
        A e[4];
        for (int j = 0; j < 4; ++j) e[j] = wx[j] * A(tap(src, x0 + j, y0 + k, v));
        g[k] = wy[k] * sum(row, e[0], e[1], e[2], e[3]);
    }
    return storeEven(ri.type, sum(pix, g[0], g[1], g[2], g[3]));
}

double lagrange8u(const Image& src, float x, float y, int32_t x0, int32_t y0, int32_t v) {
    // The position becomes a whole number of 1/512 steps, 0 to 1536 across the window, which is
    // why the mirrored weights below use 1536 - tx.
    const int32_t tx = static_cast<int32_t>(std::nearbyint((x - float(x0)) * 512.0f));
    const int32_t ty = static_cast<int32_t>(std::nearbyint((y - float(y0)) * 512.0f));
    const int32_t wx[4] = {q14(tx / 512.0, 0), q14(tx / 512.0, 1), q14((1536 - tx) / 512.0, 1), q14((1536 - tx) / 512.0, 0)};
    const int32_t wy[4] = {q14(ty / 512.0, 0), q14(ty / 512.0, 1), q14((1536 - ty) / 512.0, 1), q14((1536 - ty) / 512.0, 0)};
    // Integer arithmetic carried in doubles, which hold these values exactly. A row sum is scaled
    // by 2^14; dropping 8 bits leaves 2^6, and the row weight brings it to 2^20 = 1048576. Adding
    // 524288 rounds halves up. A constant 200 gives 12800 per row, then 209715200 in total, then
    // 200. floor matters because negative sums must round downwards.
    double total = 0;
    for (int k = 0; k < 4; ++k) {
        double e = 0;
        for (int j = 0; j < 4; ++j) e += wx[j] * tap(src, x0 + j, y0 + k, v);
        total += wy[k] * std::floor(e / 256);
    }
    return std::min(std::max(std::floor((total + 524288) / 1048576), 0.0), 255.0);
}

// ---------------------------------------------------------------------------
// Catmull-Rom model
// ---------------------------------------------------------------------------

// trunc through the conversion: NaN and out-of-range give INT_MIN.
int32_t convTrunc(double v) {
    // Handled before the cast, because converting such a value in C++ is undefined. The limits are
    // exact for truncation: 2147483647.9 still fits, and so does -2147483648.5.
    if (std::isnan(v) || v >= 2147483648.0 || v <= -2147483649.0) return INT_MIN;
    return static_cast<int32_t>(std::trunc(v));
}

void modelTaps(double c, int32_t n, int32_t t[4]) {
    const int64_t i = convTrunc(c + 1e-7);
    for (int k = 0; k < 4; ++k) {
        int64_t v = i - 1 + k;
        // Only the first tap of a NaN or out-of-range index gets here: INT_MIN - 1 wraps to
        // 2147483647 and is then clamped to n - 1, while the other three taps clamp to 0. With n =
        // 11 the taps are 10, 0, 0, 0.
        if (v < INT_MIN) v += 4294967296LL;  // 32-bit wrap
        v = std::max<int64_t>(v, 0);
        t[k] = static_cast<int32_t>(v >= n ? n - 1 : v);
    }
}

template <class A>
void catmullFastWeights(A t, A w[4]) {
    const A h = t * A(0.5), m = t - A(1);
    w[0] = -((m * h) * m);
    w[1] = ((t * t) * A(3) - t * A(5)) * h + A(1);
    w[2] = ((t * A(4) - (t * t) * A(3)) + A(1)) * h;
    w[3] = (m * h) * t;
}

void catmullEdgeWeights(double t, bool f32, double w[4]) {
    // All types but 64f square t in single precision and widen the result, while the rest is done
    // in double. The other branch is the same polynomial with different last bits.
    if (f32) w[0] = ((t * -0.5) * t - 0.5) * t + double(float(t) * float(t));
    else w[0] = (((t * -0.5) * t + t) - 0.5) * t;
    w[1] = ((t * 1.5 - 2.5) * t) * t + 1;
    w[2] = (((t * -1.5) * t + (t + t)) + 0.5) * t;
    w[3] = ((t * t - t) * t) * 0.5;
}

double edgeStore(Remap2DType t, double v) {
    if (t == kRemap64f) return v;
    // Results below the smallest normal float become +0 whatever their sign; NaN fails the
    // comparison and passes through.
    if (t == kRemap32f) return std::fabs(v) < 1.1754943508222875e-38 ? 0.0 : double(float(v));
    if (v > typeHi(t)) return typeHi(t);
    if (v < typeLo(t)) return typeLo(t);
    // NaN fails both range checks above, so it arrives here and is stored as 0.
    if (std::isnan(v)) return 0;
    // Halves go up here, unlike in storeEven: 2.5 gives 3 and -2.5 gives -2.
    return std::floor(v + 0.5);
}

template <class A>
double catmull(const Image& src, const RowInfo& ri, const Remap2DBounds& b, A x, A y, int32_t v) {
    const bool many = ri.planes == 1 && ri.elements > 1;
    // The nudge is added in the map's own precision, so the base index can differ between float
    // and double. For 2 - 2^-23 the float sum rounds to 2 and the index is 2, with tx slightly
    // negative; in double the sum stays below 2 and the index is 1. NaN gives INT_MIN.
    const int32_t ix = convTrunc(double(x + A(1e-7))), iy = convTrunc(double(y + A(1e-7)));
    const A tx = x - A(ix), ty = y - A(iy);
    // All sixteen taps must lie inside the image, so one axis near an edge sends the whole point
    // to the border path. NaN fails here too, as INT_MIN is below 1.
    if (ix >= 1 && ix <= b.xLast - 2 && iy >= 1 && iy <= b.yLast - 2) {
        Order row = Order::kPairs, pix = many ? Order::kPairs : Order::kCrossed;
        if (ri.type == kRemap64f) row = pix = many ? Order::kInOrder : Order::kCrossed;
        A wx[4], wy[4];
        catmullFastWeights(tx, wx);
        catmullFastWeights(ty, wy);
        A g[4];
        for (int k = 0; k < 4; ++k) {
            A e[4];
            for (int j = 0; j < 4; ++j) e[j] = wx[j] * A(tap(src, ix - 1 + j, iy - 1 + k, v));
            g[k] = wy[k] * sum(row, e[0], e[1], e[2], e[3]);
        }
        return storeEven(ri.type, double(sum(pix, g[0], g[1], g[2], g[3])));
    }
    int32_t cx[4], cy[4];
    // The taps start from the index already nudged, not from x, so that they agree with tx.
    // Nudging a whole index a second time does not move it.
    modelTaps(double(ix), b.xLast + 1, cx);
    modelTaps(double(iy), b.yLast + 1, cy);
    double wx[4], wy[4], r[4];
    catmullEdgeWeights(double(tx), ri.type != kRemap64f, wx);
    catmullEdgeWeights(double(ty), ri.type != kRemap64f, wy);
    for (int k = 0; k < 4; ++k)
        r[k] = ((wx[0] * tap(src, cx[0], cy[k], v) + wx[1] * tap(src, cx[1], cy[k], v)) + wx[2] * tap(src, cx[2], cy[k], v)) +
               wx[3] * tap(src, cx[3], cy[k], v);
    // Layouts with one plane start the sum at row 3, planar layouts at row 0.
    const double val = many || ri.planes == 1 ? ((r[3] * wy[3] + r[0] * wy[0]) + r[1] * wy[1]) + r[2] * wy[2]
                                              : ((r[0] * wy[0] + r[1] * wy[1]) + r[2] * wy[2]) + r[3] * wy[3];
    return edgeStore(ri.type, val);
}

// ---------------------------------------------------------------------------
// Double-precision references
// ---------------------------------------------------------------------------

double refLagrange(const Image& src, const Remap2DBounds& b, double x, double y, int32_t v) {
    const int32_t x0 = lagrangeStart(x, b.xLast), y0 = lagrangeStart(y, b.yLast);
    auto basis = [](double u, int k) {
        double p = 1;
        for (int m = 0; m < 4; ++m)
            if (m != k) p *= (u - m) / (k - m);
        return p;
    };
    double s = 0;
    for (int k = 0; k < 4; ++k)
        for (int j = 0; j < 4; ++j) s += basis(y - y0, k) * basis(x - x0, j) * tap(src, x0 + j, y0 + k, v);
    return s;
}

double refCatmull(const Image& src, const Remap2DBounds& b, double x, double y, int32_t v) {
    auto w = [](double d) {  // cubic convolution kernel, a = -0.5
        d = std::fabs(d);
        if (d < 1) return (1.5 * d - 2.5) * d * d + 1;
        if (d < 2) return ((-0.5 * d + 2.5) * d - 4) * d + 2;
        return 0.0;
    };
    const int32_t ix = static_cast<int32_t>(std::floor(x)), iy = static_cast<int32_t>(std::floor(y));
    double s = 0;
    for (int k = -1; k <= 2; ++k)
        for (int j = -1; j <= 2; ++j) {
            // Only the tap read is clamped; its weight still uses the unclamped distance, so edge
            // pixels repeat beyond the border.
            const int32_t c = std::min(std::max(ix + j, 0), b.xLast), r = std::min(std::max(iy + k, 0), b.yLast);
            s += w(y - (iy + k)) * w(x - (ix + j)) * tap(src, c, r, v);
        }
    return s;
}

// ---------------------------------------------------------------------------
// Whole-row runs
// ---------------------------------------------------------------------------

std::vector<double> axisPoints(int32_t lo, int32_t hi, int32_t last, std::mt19937& rng) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Region bounds and points just outside them, values on either side of the nudge, the right
    // end of the fast path, and NaN and 1e30 for the conversion. The loops below add whole and
    // half positions and random ones.
    std::vector<double> v = {double(lo), double(hi), hi + 0.001, lo - 0.001, lo + 0.5, hi - 0.5, double(last),
                             0.99999994, 1.0 - 5e-8, 2.0 - 1.2e-7, last - 2.0, last - 1.5, last - 1e-7, nan, 1e30};
    for (int32_t k = lo; k <= hi; ++k) v.push_back(k), v.push_back(k + 0.5);
    std::uniform_real_distribution<double> u(lo - 0.5, hi + 0.5);
    for (int k = 0; k < 40; ++k) v.push_back(u(rng));
    return v;
}

struct Region {
    const char* name;
    ImageRect roi;
};
const Region kRegions[] = {
    {"whole", {0, 0, 11, 7}}, {"inner", {2, 1, 6, 4}}, {"colAt0", {0, 1, 1, 5}}, {"colAtRight", {10, 0, 1, 7}},
    {"clipped", {4, 3, 100, 100}},
};
// Large enough for both Catmull-Rom paths (fast rows are 1 .. 4), and no side is under four, which
// would lower the cubic codes to bilinear.
constexpr int32_t kW = 11, kH = 7;

struct Case {
    int32_t row, column;
};
class RemapCubicKernels : public ::testing::TestWithParam<Case> {};

TEST_P(RemapCubicKernels, MatchModelsOnEveryRegion) {
    const Case cs = GetParam();
    std::mt19937 rng(4321 + cs.row * 11 + cs.column);
    for (const Region& reg : kRegions) {
        Image src(cs.row, kW, kH, 3 * rowInfo(cs.row).elemSize, rowInfo(cs.row).elemSize);
        src.fillRandom(rng());
        const RowInfo ri = src.info();
        const Remap2DBounds b = remap2DBounds({kW, kH}, reg.roi);
        const std::vector<double> xs = axisPoints(b.xMin, b.xMax, b.xLast, rng);
        const std::vector<double> ys = axisPoints(b.yMin, b.yMax, b.yLast, rng);
        const int32_t dw = 29, dh = static_cast<int32_t>((xs.size() + ys.size()) / dw + 6);
        Map mx(ri.mapSize, dw, dh, 8), my(ri.mapSize, dw, dh, 4);
        fillPointPairs(mx, my, dw, dh, xs, ys, b, rng);
        Image dst(cs.row, dw, dh, 2 * ri.elemSize);
        dst.fillRandom(rng());
        Image expect(cs.row, dw, dh, 2 * ri.elemSize);
        // The expected image starts as a copy of the random destination, padding included, so any
        // byte the models do not set must survive the call.
        for (int32_t p = 0; p < ri.planes; ++p)
            std::memcpy(expect.at(p, 0, 0), dst.at(p, 0, 0), static_cast<size_t>(dst.step()) * dh);
        const bool wide = ri.mapSize == 8;
        int32_t compared = 0;
        for (int32_t j = 0; j < dh; ++j)
            for (int32_t i = 0; i < dw; ++i) {
                // Narrow maps are compared and modelled at float precision, the value the kernel
                // reads.
                const double x = wide ? mx.get(i, j) : double(float(mx.get(i, j)));
                const double y = wide ? my.get(i, j) : double(float(my.get(i, j)));
                const bool outside = x < b.xMin || y < b.yMin || x > b.xMax || y > b.yMax;
                const bool isNan = std::isnan(x) || std::isnan(y);
                // NaN passes every comparison above as not outside. Lagrange is expected to leave
                // such pixels untouched, while Catmull-Rom writes 0 or NaN.
                if (outside || (cs.column == 2 && isNan)) continue;
                for (int32_t v = 0; v < ri.values; ++v) {
                    double m;
                    if (cs.column == 2) {
                        const int32_t x0 = lagrangeStart(x, b.xLast), y0 = lagrangeStart(y, b.yLast);
                        m = ri.type == kRemap8u ? lagrange8u(src, float(x), float(y), x0, y0, v)
                            : wide              ? lagrangeFloat<double>(src, ri, x, y, x0, y0, v)
                                                : lagrangeFloat<float>(src, ri, float(x), float(y), x0, y0, v);
                    } else {
                        m = wide ? catmull<double>(src, ri, b, x, y, v) : catmull<float>(src, ri, b, float(x), float(y), v);
                    }
                    expect.set(i, j, v, m);
                    if (isNan) {
                        EXPECT_EQ(isFloat(ri.type) ? std::isnan(m) : m == 0, true);
                        continue;
                    }
                    const double ref = cs.column == 2 ? refLagrange(src, b, x, y, v) : refCatmull(src, b, x, y, v);
                    // Cubic weights overshoot, so the reference needs the same saturation as the
                    // model.
                    const double want = isFloat(ri.type) ? ref : std::min(std::max(ref, typeLo(ri.type)), typeHi(ri.type));
                    const double tol = ri.type == kRemap8u ? 2.0 : isFloat(ri.type) ? 2e-3 : 1.5;
                    EXPECT_NEAR(m, want, tol) << rowName(cs.row) << " point " << x << ", " << y;
                    ++compared;
                }
            }
        // Guards against a region whose points were all skipped.
        ASSERT_GT(compared, 0);
        ASSERT_EQ(remapThroughTable(src, reg.roi, mx, my, dst, {dw, dh},
                                    cs.column == 2 ? INTERP_CUBIC_LAGRANGE : INTERP_CATMULL_ROM),
                  STATUS_OK);
        if (dst.bytes() != expect.bytes()) {
            for (int32_t j = 0; j < dh; ++j)
                for (int32_t i = 0; i < dw; ++i)
                    for (int32_t v = 0; v < ri.values; ++v) {
                        const int32_t p = ri.planes > 1 ? v : 0, e = ri.planes > 1 ? 0 : v;
                        // Comparing bytes instead of values also catches a wrong zero sign and
                        // lets equal NaN patterns match.
                        if (std::memcmp(dst.at(p, i, j, e), expect.at(p, i, j, e), ri.elemSize)) {
                            ADD_FAILURE() << rowName(cs.row) << " col " << cs.column << " region " << reg.name
                                          << " pixel (" << i << ", " << j << ") value " << v << " point ("
                                          << mx.get(i, j) << ", " << my.get(i, j) << "): got " << dst.get(i, j, v)
                                          << " want " << expect.get(i, j, v);
                            return;
                        }
                    }
            // Reached only when every modelled value matches, so the difference lies in padding or
            // in a channel the models never set.
            ADD_FAILURE() << rowName(cs.row) << " region " << reg.name << ": bytes outside the pixels differ";
        }
    }
}

std::vector<Case> allCases() {
    std::vector<Case> c;
    for (int32_t r = 0; r < kRemap2DRows; ++r)
        for (int32_t col : {2, 3}) c.push_back({r, col});
    return c;
}
INSTANTIATE_TEST_SUITE_P(AllRows, RemapCubicKernels, ::testing::ValuesIn(allCases()),
                         [](const ::testing::TestParamInfo<Case>& p) {
                             return rowName(p.param.row) + (p.param.column == 2 ? "_lagrange" : "_catmullrom");
                         });

}  // namespace
