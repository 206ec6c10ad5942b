// Scalar models of the cubic and 8-bit trilinear resize, and the double
// cubic reference.
#include "resize_cubic_model_helper.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <type_traits>

#include "support/test_util.h"
#include "volume/resize/resize.h"
#include "volume/resize/resize_weights.h"

namespace resize_model {

namespace {

// Recomputes single voxels of the resize in plain scalar arithmetic and checks the library's
// output against them. runExtended fills a poisoned source, asks for the work buffer size, calls
// the library through callResize and then walks the destination box: modelExtended picks the model
// for the mode and its bits have to match, while referenceCubic gives a double result whose
// distance is recorded as an error. The cubic and 8-bit models share the library's coordinate rule
// through coord. Their float sums are grouped on purpose, so regrouping one can change the last
// bit and fail the comparison.
inline int32_t clampI(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : (v > hi ? hi : v); }

// Source coordinate of destination index d (the rule shared with the
// trilinear model, limited to [-1, n]).
inline double coord(double factor, double shift, int32_t d, int32_t n) {
    return localResizeSourceCoord(1.0 / factor, (0.0 - shift) / factor, d, n);
}

// One axis of a cubic voxel: index, weights, the frame groups it belongs to.
struct CubicAxis {
    // Floor of the source coordinate, so the four taps are i - 1 to i + 2 and i itself can be -1
    // or n.
    int32_t i;
    float w[4];
    // Both flags can hold at once when n is below 3, so the order in which they are tested
    // matters.
    bool low, high;            // s < 1, s >= n - 2
    bool clampLow, clampHigh;  // s < 0, s >= n - 1
};

// Splits the coordinate into floor and fraction and sorts it into the border groups. With n = 5, s
// = 1.25 gives i = 1, f = 0.25 and no flag; s = 0.5 gives low without clampLow; s = 4.0 gives both
// high and clampHigh.
CubicAxis cubicAxis(const Geometry& g, int a, int32_t d, int32_t n) {
    CubicAxis c;
    double s = coord(g.factor[a], g.shift[a], d, n);
    double fl = std::floor(s);
    c.i = static_cast<int32_t>(fl);
    // The floor is subtracted in double and the result narrowed afterwards; narrowing s first
    // would lose fraction bits at large coordinates.
    float f = static_cast<float>(s - fl);
    localCubicWeightsFor(g.mode)(&f, 1, c.w);
    c.low = s < 1.0;
    c.high = s >= n - 2.0;
    c.clampLow = s < 0.0;
    c.clampHigh = s >= n - 1.0;
    return c;
}

// Adds in two pairs. Float addition is not associative, so a left-to-right sum could differ in the
// last bit.
inline float comb(const float* w, float a, float b, float c, float d) { return (w[0] * a + w[1] * b) + (w[2] * c + w[3] * d); }

// Conversion of a float32 result: frame voxels add 0.5000001 in double,
// interior voxels truncate; both clamp, not-a-number gives 0.
template <class T>
T convertValue(float v, bool frame) {
    if constexpr (std::is_same_v<T, float>) {
        return v;
    } else {
        const double mx = std::is_same_v<T, uint8_t> ? 255.0 : 65535.0;
        // A NaN fails both range comparisons below and would reach the integer cast, which is
        // undefined for it.
        if (std::isnan(v)) return 0;
        // A value of 2.5 becomes 3 in the frame and 2 in the interior. Clamping happens while the
        // value is still a double, because casting an out-of-range value is undefined.
        const double d = std::trunc(static_cast<double>(v) + (frame ? 0.5000001 : 0.0));
        return static_cast<T>(d < 0 ? 0 : d > mx ? mx : d);
    }
}

// The 2-D cubic value of source plane z at one destination column and row.
template <class T>
struct CubicPlane {
    const SrcView<T>& src;
    int32_t nx, ny;
    // Column and row are clamped here but z is not: the caller passes a plane that exists.
    float at(int32_t c, int32_t r, int32_t z) const {
        return static_cast<float>(src.at(clampI(c, 0, nx - 1), clampI(r, 0, ny - 1), z));
    }
    // x interpolation of row r with the four taps clamped one by one.
    float xClamped(const CubicAxis& ax, int32_t r, int32_t z) const {
        // The index is limited before the taps are. At the coordinate limit i = nx the taps would
        // otherwise all fall on the last column; limited to nx - 1 they are nx - 2 and three times
        // nx - 1, as in xFolded.
        int32_t i = clampI(ax.i, -1, nx - 1);
        const float* w = ax.w;
        return (w[0] * at(i - 1, r, z) + w[1] * at(i, r, z)) + (w[2] * at(i + 1, r, z) + w[3] * at(i + 2, r, z));
    }
    // x interpolation of row r with the folded weights of the column groups.
    float xFolded(const CubicAxis& ax, int32_t r, int32_t z) const {
        // Reads the same taps as xClamped but adds the weights that fall on one edge column before
        // multiplying, which rounds differently. It is reached for columns that are low or high,
        // and high is tested first, which decides the grouping on narrow sources.
        const float* w = ax.w;
        const int32_t n = nx;
        if (ax.high) {
            if (!ax.clampHigh) return (w[0] * at(n - 3, r, z) + w[1] * at(n - 2, r, z)) + (w[2] + w[3]) * at(n - 1, r, z);
            return w[0] * at(n - 2, r, z) + ((w[1] + w[2]) + w[3]) * at(n - 1, r, z);
        }
        if (ax.clampLow) return ((w[0] + w[1]) + w[2]) * at(0, r, z) + w[3] * at(1, r, z);
        // Here i is 0, so taps -1 and 0 both land on column 0 and share the weight w[0] + w[1].
        return ((w[0] + w[1]) * at(0, r, z) + w[2] * at(1, r, z)) + w[3] * at(2, r, z);
    }
    // x pass of the interior: position k of Wi decides the grouping.
    float xInterior(const CubicAxis& ax, int32_t r, int32_t z, int32_t k, int32_t Wi) const {
        // Needs no clamping: 1 <= s < nx - 2 keeps i - 1 at 0 or above and i + 2 at nx - 1 or
        // below.
        float p[4];
        for (int j = 0; j < 4; ++j) p[j] = static_cast<float>(src.at(ax.i - 1 + j, r, z)) * ax.w[j];
        // Whole groups of four columns and the leftover columns add their products in different
        // orders. With Wi = 10, positions 0 to 7 use the first order, 8 and 9 the second.
        return k < Wi - Wi % 4 ? (p[0] + p[1]) + (p[2] + p[3]) : (p[0] + p[2]) + (p[1] + p[3]);
    }
    // Value and whether the position lies in the frame.
    float value(const CubicAxis& ax, const CubicAxis& ay, int32_t z, int32_t k, int32_t Wi, bool* frame) const {
        *frame = ax.low || ax.high || ay.low || ay.high;
        // Rows outside the border groups fall through to the last loop; border rows return earlier
        // and use xClamped in all columns, even interior ones.
        const float* w = ay.w;
        const int32_t n = ny;
        if (ay.high) {  // bottom rows (decide over top rows)
            // With i = n - 2 the rows are n - 3, n - 2, n - 1, n - 1; from n - 1 on they are n - 2
            // and three times n - 1. The repeated row goes through comb with separate weights,
            // unlike the top rows, which fold theirs. A negative r0 on a short source is clamped
            // by at.
            const int32_t r0 = ay.clampHigh ? n - 2 : n - 3;
            const float x0 = xClamped(ax, r0, z), x1 = xClamped(ax, r0 + 1, z);
            const float x2 = ay.clampHigh ? x1 : xClamped(ax, n - 1, z);
            return ay.clampHigh ? comb(w, x0, x1, x1, x1) : comb(w, x0, x1, x2, x2);
        }
        if (ay.low) {  // top rows
            const float x0 = xClamped(ax, 0, z), x1 = xClamped(ax, 1, z);
            if (ay.clampLow) return ((w[0] + w[1]) + w[2]) * x0 + w[3] * x1;
            return ((w[0] + w[1]) * x0 + w[2] * x1) + w[3] * xClamped(ax, 2, z);
        }
        float x[4];
        // Row indices need no clamp here, since ay is neither low nor high. Just the columns
        // decide between folded weights and the interior pass.
        for (int j = 0; j < 4; ++j)
            x[j] = *frame ? xFolded(ax, ay.i - 1 + j, z) : xInterior(ax, ay.i - 1 + j, z, k, Wi);
        return comb(w, x[0], x[1], x[2], x[3]);
    }
};

}  // namespace

// Evaluates the x and y passes on four planes, combines them along z and converts once at the end,
// so intermediate values are never rounded to T.
template <class T>
T modelCubic(const SrcView<T>& s, const Geometry& g, int32_t x, int32_t y, int32_t z) {
    const int32_t nx = g.srcVolume.width, ny = g.srcVolume.height, nz = g.srcVolume.depth;
    const Box box = modelBox(g);
    // Interior columns of the box: position of x among them and their count.
    int32_t left = 0, right = 0;
    // The interior pass groups columns by their position after the left frame, so the frame
    // columns of the whole box have to be counted, not just x classified. A column that is both
    // low and high is counted twice, but that needs nx below 3, where no interior column exists to
    // use Wi.
    for (int32_t c = box.origin[0]; c < box.origin[0] + box.size[0]; ++c) {
        CubicAxis a = cubicAxis(g, 0, c, nx);
        left += a.low;
        right += a.high;
    }
    const int32_t Wi = box.size[0] - left - right;
    const CubicAxis ax = cubicAxis(g, 0, x, nx), ay = cubicAxis(g, 1, y, ny), az = cubicAxis(g, 2, z, nz);
    CubicPlane<T> plane{s, nx, ny};
    // Limits the index before the taps, as xClamped does: iz = nz - 1 reads planes nz - 2, nz - 1,
    // nz - 1, nz - 1.
    const int32_t iz = clampI(az.i, -1, nz - 1);
    float v[4];
    bool frame = false;
    // The frame flag depends on x and y alone, so the four calls write the same value. A voxel at
    // the z border but interior in x and y is therefore still truncated.
    for (int j = 0; j < 4; ++j)
        v[j] = plane.value(ax, ay, clampI(iz - 1 + j, 0, nz - 1), x - box.origin[0] - left, Wi, &frame);
    const float r = comb(az.w, v[0], v[1], v[2], v[3]);
    return convertValue<T>(r, frame);
}

// Uses integer arithmetic throughout. Frame voxels are rounded to 8 bits in each plane and again
// after the z blend, while interior voxels keep six fraction bits until the final shift, so the
// two cannot share one formula.
uint8_t modelLinear8u(const SrcView<uint8_t>& s, const Geometry& g, int32_t x, int32_t y, int32_t z) {
    struct Q {
        int32_t i, f;
        bool low, high;
    };
    auto axis = [&](int a, int32_t d, int32_t n) {
        double c = coord(g.factor[a], g.shift[a], d, n);
        double fl = std::floor(c);
        // The weight is truncated to 14 fraction bits: 0.25 gives 4096. It can reach 16384, which
        // puts all weight on tap i + 1; that tap exists whenever high is false.
        return Q{static_cast<int32_t>(fl), static_cast<int32_t>(16384.0 * (c - fl) + 1e-7), c < 0.0, c >= n - 1.0};
    };
    const int32_t nx = g.srcVolume.width, ny = g.srcVolume.height, nz = g.srcVolume.depth;
    const Q qx = axis(0, x, nx), qy = axis(1, y, ny), qz = axis(2, z, nz);
    const bool frame = qx.low || qx.high || qy.low || qy.high;
    auto px = [&](int32_t c, int32_t r, int32_t p) { return static_cast<int32_t>(s.at(c, r, p)); };
    // Frame: a 1-D Q14 interpolation rounded to 8 bits.
    auto frameOf = [&](int32_t p) {
        // Border rows are tested before border columns, so corners come here. Outside the columns
        // both taps are the same voxel, and as the weights add to 16384 its value comes back
        // unchanged.
        if (qy.low || qy.high) {
            const int32_t row = qy.low ? 0 : ny - 1;
            int32_t a = qx.i, b = qx.i + 1;
            if (qx.i < 0) a = b = 0;
            else if (qx.i > nx - 2) a = b = nx - 1;
            // Adding 8192 rounds halves up: taps 10 and 20 at f = 4096 give 212992 >> 14 = 13 for
            // 12.5.
            return ((16384 - qx.f) * px(a, row, p) + qx.f * px(b, row, p) + 8192) >> 14;
        }
        const int32_t col = qx.low ? 0 : nx - 1;
        return ((16384 - qy.f) * px(col, qy.i, p) + qy.f * px(col, qy.i + 1, p) + 8192) >> 14;
    };
    // Interior: Q6 x passes of rows i and i + 1.
    auto q6Row = [&](int32_t r, int32_t p) {
        // Dropping 8 of the 14 weight bits leaves 6: taps 10 and 20 at f = 4096 give 800, which is
        // 12.5 * 64. The largest result is 255 * 64 = 16320.
        return (px(qx.i, r, p) * (16384 - qx.f) + px(qx.i + 1, r, p) * qx.f + 128) >> 8;
    };
    auto sat = [](int32_t v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); };
    // Before the first or past the last plane centre a single plane is used, with no z blend and
    // its extra rounding.
    if (qz.low || qz.high) {
        const int32_t p = qz.low ? 0 : nz - 1;
        if (frame) return static_cast<uint8_t>(frameOf(p));
        // Q6 values times Q14 weights carry 20 fraction bits, and 524288 is half of 1 << 20. Rows
        // 800 and 2080 at f = 4096 give 17.5, rounded to 18.
        return sat((q6Row(qy.i, p) * (16384 - qy.f) + q6Row(qy.i + 1, p) * qy.f + 524288) >> 20);
    }
    const int32_t w = qz.f;
    // Blends two values already rounded to bytes: 10 and 11 at w = 8192 give 180224 >> 14 = 11.
    if (frame) return static_cast<uint8_t>((frameOf(qz.i) * (16384 - w) + frameOf(qz.i + 1) * w + 8192) >> 14);
    // Shifting by 14 brings the y blend back to Q6, so the z blend below needs the same 20-bit
    // shift as the single-plane case.
    auto q6Plane = [&](int32_t p) { return (q6Row(qy.i, p) * (16384 - qy.f) + q6Row(qy.i + 1, p) * qy.f + 8192) >> 14; };
    return sat((q6Plane(qz.i) * (16384 - w) + q6Plane(qz.i + 1) * w + 524288) >> 20);
}

// Any mode other than nearest and linear is taken as cubic. The type tests are resolved at compile
// time because each linear model accepts one voxel type.
template <class T>
T modelExtended(const SrcView<T>& s, const Geometry& g, int32_t x, int32_t y, int32_t z) {
    if (g.mode == INTERP_NEAREST) {
        int32_t idx[3];
        modelNearestIndex(g, x, y, z, idx);
        return s.at(idx[0], idx[1], idx[2]);
    }
    if (g.mode == INTERP_LINEAR) {
        if constexpr (std::is_same_v<T, uint8_t>) return modelLinear8u(s, g, x, y, z);
        else if constexpr (std::is_same_v<T, uint16_t>) return modelLinear16u(s, g, x, y, z);
        else return modelLinear32f(s, g, x, y, z);
    }
    return modelCubic<T>(s, g, x, y, z);
}

namespace {

// Weight of a tap at signed distance x, zero from distance 2 on. Lagrange has its own polynomials;
// the other modes use one two-parameter formula. At distance 0 Catmull-Rom gives 6 / 6 = 1, while
// the B-spline gives 4 / 6 and so smooths even at exact voxel positions.
double kernelWeight(int32_t mode, double x) {
    const double d = std::fabs(x);
    if (mode == INTERP_CUBIC_LAGRANGE) {
        if (d < 1) return d * d * d / 2 - d * d - d / 2 + 1;
        if (d < 2) return -d * d * d / 6 + d * d - 11 * d / 6 + 1;
        return 0;
    }
    const double B = mode == INTERP_CUBIC_BSPLINE ? 1 : mode == INTERP_CATMULL_ROM ? 0 : 0.5;
    const double C = mode == INTERP_CUBIC_BSPLINE ? 0 : mode == INTERP_CATMULL_ROM ? 0.5 : 0.3;
    if (d < 1) return ((12 - 9 * B - 6 * C) * d * d * d + (-18 + 12 * B + 6 * C) * d * d + (6 - 2 * B)) / 6;
    if (d < 2) return ((-B - 6 * C) * d * d * d + (6 * B + 30 * C) * d * d + (-12 * B - 48 * C) * d + (8 * B + 24 * C)) / 6;
    return 0;
}

}  // namespace

// Sums all 64 taps in double with weights from the kernel polynomials. It works out its own
// coordinate instead of calling coord, and the result is neither rounded nor clamped to T, so
// callers compare it within a tolerance.
template <class T>
double referenceCubic(const SrcView<T>& s, const Geometry& g, int32_t x, int32_t y, int32_t z) {
    const int32_t d[3] = {x, y, z};
    const int32_t n[3] = {g.srcVolume.width, g.srcVolume.height, g.srcVolume.depth};
    int32_t i0[3];
    double w[3][4];
    for (int a = 0; a < 3; ++a) {
        const double c = (d[a] + 0.5 - g.shift[a]) / g.factor[a] - 0.5;
        const double fl = std::floor(c);
        i0[a] = static_cast<int32_t>(fl);
        // Tap j lies at j - 1 from the floor: a fraction of 0.25 gives distances -1.25, -0.25,
        // 0.75 and 1.75.
        for (int j = 0; j < 4; ++j) w[a][j] = kernelWeight(g.mode, (j - 1) - (c - fl));
    }
    double acc = 0;
    for (int k = 0; k < 4; ++k)
        for (int j = 0; j < 4; ++j)
            for (int i = 0; i < 4; ++i)
                acc += w[0][i] * w[1][j] * w[2][k] *
                       static_cast<double>(s.at(clampI(i0[0] - 1 + i, 0, n[0] - 1), clampI(i0[1] - 1 + j, 0, n[1] - 1),
                                                clampI(i0[2] - 1 + k, 0, n[2] - 1)));
    return acc;
}

// The template bodies live in this source file, so other files can link against just the types
// instantiated here; a new voxel type needs its own lines.
template uint8_t modelCubic<uint8_t>(const SrcView<uint8_t>&, const Geometry&, int32_t, int32_t, int32_t);
template uint16_t modelCubic<uint16_t>(const SrcView<uint16_t>&, const Geometry&, int32_t, int32_t, int32_t);
template float modelCubic<float>(const SrcView<float>&, const Geometry&, int32_t, int32_t, int32_t);
template uint8_t modelExtended<uint8_t>(const SrcView<uint8_t>&, const Geometry&, int32_t, int32_t, int32_t);
template uint16_t modelExtended<uint16_t>(const SrcView<uint16_t>&, const Geometry&, int32_t, int32_t, int32_t);
template float modelExtended<float>(const SrcView<float>&, const Geometry&, int32_t, int32_t, int32_t);
template double referenceCubic<uint8_t>(const SrcView<uint8_t>&, const Geometry&, int32_t, int32_t, int32_t);
template double referenceCubic<uint16_t>(const SrcView<uint16_t>&, const Geometry&, int32_t, int32_t, int32_t);
template double referenceCubic<float>(const SrcView<float>&, const Geometry&, int32_t, int32_t, int32_t);

}  // namespace resize_model

// ---------------------------------------------------------------------------
// Runner on poisoned sources
// ---------------------------------------------------------------------------

namespace resize_model {

namespace {

constexpr int32_t kPad = 4;

// Fills the source padding. A NaN spreads through any sum that reads it, and the integer maximum
// lies above the 0 to 199 used for real voxels, so a stray read tends to show in the result.
template <class T>
T poisonValue() {
    if constexpr (std::is_same_v<T, float>) return std::numeric_limits<float>::quiet_NaN();
    else return std::numeric_limits<T>::max();
}

// A volume in one block with pad elements around each row, pad rows around
// each plane and one pad plane at each end; rowSign / planeSign choose the
// memory order (0: every row, or every plane, is the same memory).
template <class T>
struct PaddedVolume {
    // Owns all the memory; pointers from plane() are valid as long as this vector is neither
    // resized nor destroyed.
    std::vector<T> mem;
    int32_t w, h, d, pad;
    ptrdiff_t rowStride, planeStride;
    int rowSign, planeSign;
    PaddedVolume(int32_t w_, int32_t h_, int32_t d_, int32_t pad_, int rs, int ps, T fill)
        : w(w_), h(h_), d(d_), pad(pad_), rowSign(rs), planeSign(ps) {
        rowStride = w + 2 * pad;
        const int32_t rows = rs == 0 ? 1 : h;
        planeStride = rowStride * (rows + 2 * pad);
        const int32_t planes = ps == 0 ? 1 : d;
        // One plane is added at each end even when pad is 0. For w = 5, h = 3, d = 2 and pad 4, a
        // row takes 13 elements, a plane 11 rows or 143 elements, and the block 4 planes or 572.
        mem.assign(static_cast<size_t>(planeStride * (planes + 2)), fill);
    }
    // Row 0 of plane z.
    T* plane(int32_t z) {
        // A negative sign stores plane 0 last, and likewise row 0 below, so that walking with the
        // negative step stays inside the block.
        const int32_t pz = planeSign < 0 ? d - 1 - z : planeSign == 0 ? 0 : z;
        const int32_t r0 = rowSign < 0 ? h - 1 : 0;
        return mem.data() + (pz + 1) * planeStride + (r0 + pad) * rowStride + pad;
    }
    ptrdiff_t stepElems() const { return rowSign * rowStride; }
    T& at(int32_t x, int32_t y, int32_t z) { return plane(z)[y * stepElems() + x]; }
};

template <class T>
ZeltStatus callResize(const Geometry& g, Layout layout, PaddedVolume<T>& src, PaddedVolume<T>& dst, uint8_t* buf) {
    // The product is unsigned because of sizeof, but narrowing it to 32 bits brings a negative
    // step back: -13 floats give -52 bytes.
    const int32_t ss = static_cast<int32_t>(src.stepElems() * sizeof(T));
    const int32_t ds = static_cast<int32_t>(dst.stepElems() * sizeof(T));
    // The planar entry points take a table of plane pointers, which carries the plane order; the
    // contiguous ones take plane 0 and a signed plane step. Both vectors have to live until the
    // call returns.
    if (layout == Layout::kPlanar) {
        std::vector<const T*> sp;
        std::vector<T*> dp;
        for (int32_t z = 0; z < src.d; ++z) sp.push_back(src.plane(z));
        for (int32_t z = 0; z < dst.d; ++z) dp.push_back(dst.plane(z));
        if constexpr (std::is_same_v<T, uint8_t>)
            return zeltResize_8u_C1PV(sp.data(), g.srcVolume, ss, g.srcVoi, dp.data(), ds, g.dstVoi, g.factor[0],
                                      g.factor[1], g.factor[2], g.shift[0], g.shift[1], g.shift[2], g.mode, buf);
        else if constexpr (std::is_same_v<T, uint16_t>)
            return zeltResize_16u_C1PV(sp.data(), g.srcVolume, ss, g.srcVoi, dp.data(), ds, g.dstVoi, g.factor[0],
                                       g.factor[1], g.factor[2], g.shift[0], g.shift[1], g.shift[2], g.mode, buf);
        else
            return zeltResize_32f_C1PV(sp.data(), g.srcVolume, ss, g.srcVoi, dp.data(), ds, g.dstVoi, g.factor[0],
                                       g.factor[1], g.factor[2], g.shift[0], g.shift[1], g.shift[2], g.mode, buf);
    }
    const int32_t sps = static_cast<int32_t>(src.planeSign * src.planeStride * static_cast<ptrdiff_t>(sizeof(T)));
    const int32_t dps = static_cast<int32_t>(dst.planeSign * dst.planeStride * static_cast<ptrdiff_t>(sizeof(T)));
    if constexpr (std::is_same_v<T, uint8_t>)
        return zeltResize_8u_C1V(src.plane(0), g.srcVolume, ss, sps, g.srcVoi, dst.plane(0), ds, dps, g.dstVoi,
                                 g.factor[0], g.factor[1], g.factor[2], g.shift[0], g.shift[1], g.shift[2], g.mode,
                                 buf);
    else if constexpr (std::is_same_v<T, uint16_t>)
        return zeltResize_16u_C1V(src.plane(0), g.srcVolume, ss, sps, g.srcVoi, dst.plane(0), ds, dps, g.dstVoi,
                                  g.factor[0], g.factor[1], g.factor[2], g.shift[0], g.shift[1], g.shift[2], g.mode,
                                  buf);
    else
        return zeltResize_32f_C1V(src.plane(0), g.srcVolume, ss, sps, g.srcVoi, dst.plane(0), ds, dps, g.dstVoi,
                                  g.factor[0], g.factor[1], g.factor[2], g.shift[0], g.shift[1], g.shift[2], g.mode,
                                  buf);
}

}  // namespace

// Runs one resize and reports status, mismatches, reference error and stray writes in ExtRun,
// leaving the assertions to the caller.
template <class T>
ExtRun runExtended(const Geometry& g, const ExtOptions& o) {
    ExtRun out;
    std::mt19937 rng(o.seed);
    const int srcPlaneSign = o.layout == Layout::kPlanar ? 1 : o.steps.srcPlaneSign;
    PaddedVolume<T> src(g.srcVolume.width, g.srcVolume.height, g.srcVolume.depth, kPad, o.steps.srcRowSign,
                        srcPlaneSign, poisonValue<T>());
    // With a zero row or plane sign several coordinates share memory and the last write wins. The
    // model reads the same memory after filling has finished, so both sides see the same values.
    for (int32_t z = 0; z < src.d; ++z)
        for (int32_t y = 0; y < src.h; ++y)
            for (int32_t x = 0; x < src.w; ++x) {
                T v;
                if constexpr (std::is_same_v<T, float>) v = std::uniform_real_distribution<float>(-50.0f, 150.0f)(rng);
                else v = static_cast<T>(rng() % 200);
                src.at(x, y, z) = v;
            }
    // The destination block: the region plus two voxels on every side.
    const int32_t dw = g.dstVoi.x + g.dstVoi.width + 2, dh = g.dstVoi.y + g.dstVoi.height + 2;
    const int32_t dd = g.dstVoi.z + g.dstVoi.depth + 2;
    T sentinel;
    std::memset(&sentinel, 0xA5, sizeof(T));
    const int dstPlaneSign = o.layout == Layout::kPlanar ? 1 : o.steps.dstPlaneSign;
    PaddedVolume<T> dst(dw, dh, dd, 0, o.steps.dstRowSign, dstPlaneSign, sentinel);

    int32_t size = 0;
    if (zeltResizeGetBufSize(g.srcVoi, g.dstVoi, 1, g.mode, &size) != STATUS_OK) {
        // INT32_MIN tells the caller that the size query failed and the resize did not run.
        out.status = INT32_MIN;
        return out;
    }
    zelt_test::GuardedArray<uint8_t> buf(static_cast<size_t>(size), o.bufferOffset);
    // Filling the buffer with a nonzero pattern keeps code from passing because it happened to
    // find zeros there.
    buf.fillBytes(0x5A);
    out.status = callResize<T>(g, o.layout, src, dst, buf.data());
    out.guardsIntact = buf.guardsIntact();

    // The view points into src, which therefore has to outlive the comparison.
    SrcView<T> view;
    view.stepElems = src.stepElems();
    for (int32_t z = 0; z < src.d; ++z) view.planes.push_back(src.plane(z));
    const Box b = modelBox(g);
    // The result has to be copied now, because the loop below overwrites the box with the
    // sentinel.
    std::vector<T> copy(dst.mem);
    // After a failed call or for an empty box nothing is restored, so any write to the destination
    // counts as stray.
    if (out.status == STATUS_OK && !b.empty) {
        for (int32_t z = b.origin[2]; z < b.origin[2] + b.size[2]; ++z)
            for (int32_t y = b.origin[1]; y < b.origin[1] + b.size[1]; ++y)
                for (int32_t x = b.origin[0]; x < b.origin[0] + b.size[0]; ++x) {
                    T& got = dst.at(x, y, z);
                    if (o.compareModel) {
                        const T want = modelExtended<T>(view, g, x, y, z);
                        // Compares bits, so 0.0 and -0.0 differ and a NaN matches an identical
                        // NaN. The counter rises on a mismatch alone, and the first one supplies
                        // the text.
                        if (std::memcmp(&got, &want, sizeof(T)) != 0 && out.mismatches++ == 0) {
                            char text[200];
                            std::snprintf(text, sizeof text, "voxel (%d, %d, %d): got %.9g, model %.9g", x, y, z,
                                          static_cast<double>(got), static_cast<double>(want));
                            out.firstMismatch = text;
                        }
                    }
                    if (o.reference) {
                        const double err = std::fabs(static_cast<double>(got) - referenceCubic<T>(view, g, x, y, z));
                        if (!(err <= out.maxRefError)) out.maxRefError = err;
                    }
                    // Once checked, the voxel gets its sentinel back, so the scan below can treat
                    // the whole block, end planes included, as untouched memory.
                    got = sentinel;
                }
    }
    for (const T& v : dst.mem)
        if (std::memcmp(&v, &sentinel, sizeof(T)) != 0) {
            out.outsideIntact = false;
            break;
        }
    // Stored as raw bytes because ExtRun is the same type for all voxel types.
    out.dstBytes.resize(copy.size() * sizeof(T));
    std::memcpy(out.dstBytes.data(), copy.data(), out.dstBytes.size());
    return out;
}

template ExtRun runExtended<uint8_t>(const Geometry&, const ExtOptions&);
template ExtRun runExtended<uint16_t>(const Geometry&, const ExtOptions&);
template ExtRun runExtended<float>(const Geometry&, const ExtOptions&);

}  // namespace resize_model
