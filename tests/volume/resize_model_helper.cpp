// Scalar model, double reference and runner of the resize tests.
#include "resize_model_helper.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <random>
#include <type_traits>

#include "support/test_util.h"

namespace resize_model {

namespace {

inline int32_t clampI(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : (v > hi ? hi : v); }

// Source coordinate of the trilinear path for destination index d, limited
// to [-1, n].
inline double linearCoord(double factor, double shift, int32_t d, int32_t n) {
    // The quotient is split into inv and off and combined in this order because the result feeds a
    // byte-exact comparison, and a shorter formula could round differently. With factor 2 and
    // shift 0, d = 0 gives -0.5 + 0.5 * 0.5 = -0.25.
    double inv = 1.0 / factor, off = (0.0 - shift) / factor;
    double s = (off - 0.5) + inv * (d + 0.5);
    // Written as a negated test so that a NaN also ends up at -1. The two limits keep floor(s)
    // within int32_t for the cast in tapOf.
    if (!(s > -1.0)) s = -1.0;
    if (s > n) s = n;
    return s;
}

// One axis of a sample: value i has weight 1 - f and value i + 1 has weight f. With neither flag
// set, 0 <= s < n - 1, so both i and i + 1 are valid indices; with a flag set, either may lie
// outside the volume.
struct Tap {
    int32_t i;   // floor(s)
    float f;     // float32(s - floor(s))
    bool low, high;
};
inline Tap tapOf(double factor, double shift, int32_t d, int32_t n) {
    double s = linearCoord(factor, shift, d, n);
    double fl = std::floor(s);
    // For n = 3, factor 2, shift 0: d = 0 gives s = -0.25, so i = -1, f = 0.75 and low; d = 1
    // gives s = 0.25, an interior tap; d = 5 gives s = 2.25, so i = 2, f = 0.25 and high.
    return Tap{static_cast<int32_t>(fl), static_cast<float>(s - fl), s < 0.0, s >= n - 1.0};
}

// Rounds to nearest with halves going up: 2.5 becomes 3.0000001 and then 3. NaN and negative sums
// give 0 and large ones 65535; these tests come before the cast because converting an out-of-range
// double is undefined.
uint16_t frame16(float v) {
    double d = static_cast<double>(v) + 0.5000001;
    if (std::isnan(d)) return 0;
    if (d < 0) return 0;
    if (d >= 65536.0) return 65535;
    return static_cast<uint16_t>(static_cast<int32_t>(d));
}
// Truncates instead of rounding, so 2.9 gives 2 where frame16 gives 3. Values between -1 and 0
// also truncate to 0.
uint16_t inner16(float v) {
    if (std::isnan(v)) return 0;
    if (v <= -1.0f) return 0;
    if (v >= 65535.0f) return 65535;
    int32_t i = static_cast<int32_t>(v);
    return static_cast<uint16_t>(i < 0 ? 0 : i);
}

// The 2-D value of source plane z at destination column tx and row ty:
// frame positions interpolate along one axis with clamped taps (formula of
// the one- or two-plane path), interior positions along x then y.
template <class T>
struct PlaneValue {
    // Held by reference, so the view has to outlive this object.
    const SrcView<T>& s;
    int32_t nx, ny;
    bool frame(const Tap& tx, const Tap& ty) const { return tx.low || tx.high || ty.low || ty.high; }
    // One-plane: a + (b - a)*f; two-plane: (1 - f)*a + f*b.
    static float tap1(float a, float b, float f, bool onePlane) {
        // Both forms are the same in exact arithmetic but can differ in the last bit of a float.
        // As results are compared byte for byte, the two must not be merged.
        return onePlane ? a + (b - a) * f : (1.0f - f) * a + f * b;
    }
    // Call it only when frame() is true. The row test comes first, so a corner voxel, outside in
    // both x and y, interpolates along x on the edge row.
    float frameValue(int32_t z, const Tap& tx, const Tap& ty, bool onePlane) const {
        if (ty.low || ty.high) {
            // The row is fixed to the nearest edge and ty.f is ignored. tx may be outside too, so
            // both of its taps are clamped; at a corner they meet on the same voxel.
            int32_t row = ty.low ? 0 : ny - 1;
            float a = static_cast<float>(s.at(clampI(tx.i, 0, nx - 1), row, z));
            float b = static_cast<float>(s.at(clampI(tx.i + 1, 0, nx - 1), row, z));
            return tap1(a, b, tx.f, onePlane);
        }
        // Here y is inside, so ty.i + 1 needs no clamp, and x must be outside. The column is fixed
        // to the edge and tx.f plays no part.
        int32_t col = tx.low ? 0 : nx - 1;
        float a = static_cast<float>(s.at(col, ty.i, z));
        float b = static_cast<float>(s.at(col, ty.i + 1, z));
        return tap1(a, b, ty.f, onePlane);
    }
    // x pass of both rows; returns upper and lower.
    void rows(int32_t z, const Tap& tx, const Tap& ty, float* u, float* l) const {
        // Needs tx and ty both inside, as no index is clamped.
        for (int k = 0; k < 2; ++k) {
            float a = static_cast<float>(s.at(tx.i, ty.i + k, z));
            float b = static_cast<float>(s.at(tx.i + 1, ty.i + k, z));
            (k == 0 ? *u : *l) = a + (b - a) * tx.f;
        }
    }
    // The y blend uses the weighted-sum form, while the x pass in rows() uses the difference form;
    // the mix is part of the expected rounding.
    float innerTwoPlane(int32_t z, const Tap& tx, const Tap& ty) const {
        float u, l;
        rows(z, tx, ty, &u, &l);
        return (1.0f - ty.f) * u + ty.f * l;
    }
};

template <class T>
struct Taps3 {
    Tap tx, ty, tz;
};
// The view only serves to deduce T. Limits come from the whole source volume and not from srcVoi,
// so a voxel near the region's edge may take taps from outside the region.
template <class T>
Taps3<T> taps(const SrcView<T>&, const Geometry& g, int32_t x, int32_t y, int32_t z) {
    return Taps3<T>{tapOf(g.factor[0], g.shift[0], x, g.srcVolume.width),
                    tapOf(g.factor[1], g.shift[1], y, g.srcVolume.height),
                    tapOf(g.factor[2], g.shift[2], z, g.srcVolume.depth)};
}

// Truncates toward zero and saturates at the int32_t limits. The negated first test sends NaN to
// INT32_MIN as well.
inline int32_t truncSat(double v) {
    if (!(v > -2147483649.0)) return INT32_MIN;
    if (v >= 2147483648.0) return INT32_MAX;
    return static_cast<int32_t>(v);
}

}  // namespace

// Computes which destination voxels a resize is expected to write: the source region, clipped to
// its volume, is scaled, shifted, cut to dstVoi and rounded to whole voxels, axis by axis.
Box modelBox(const Geometry& g) {
    Box b{};
    const int32_t vs[3] = {g.srcVolume.width, g.srcVolume.height, g.srcVolume.depth};
    const int32_t so[3] = {g.srcVoi.x, g.srcVoi.y, g.srcVoi.z};
    const int32_t sl[3] = {g.srcVoi.width, g.srcVoi.height, g.srcVoi.depth};
    const int32_t dox[3] = {g.dstVoi.x, g.dstVoi.y, g.dstVoi.z};
    const int32_t dl[3] = {g.dstVoi.width, g.dstVoi.height, g.dstVoi.depth};
    b.empty = false;
    for (int a = 0; a < 3; ++a) {
        // Only the far end is clipped. A region starting beyond the volume gets a negative length,
        // which makes hi fall below lo for a positive factor.
        int32_t clipped = std::min(vs[a] - so[a], sl[a]);
        double lo = std::max(so[a] * g.factor[a] + g.shift[a], static_cast<double>(dox[a]));
        double hi = std::min((static_cast<double>(so[a]) + clipped) * g.factor[a] + g.shift[a],
                             static_cast<double>(dox[a]) + dl[a]);
        // The constants decide ties outward: a start at 0.5 becomes 0.9999999999 and truncates to
        // 0, while an end at 4.5 becomes 5.0000000001 and truncates to 5.
        int32_t b0 = truncSat(0.4999999999 + lo), b1 = truncSat(0.5000000001 + hi);
        b.origin[a] = b0;
        b.size[a] = b1 - b0;
        // One axis without voxels empties the whole box. Origin and size are still filled in, and
        // size may then be zero or negative, so test empty first.
        if (b0 >= b1) b.empty = true;
    }
    return b;
}

// Chooses among four formulas, by whether z lies beyond an end plane and whether x or y is on the
// frame. The frame flag goes back to the caller because it selects the 16u rounding.
template <class T>
static float modelLinearFloat(const SrcView<T>& s, const Geometry& g, int32_t x, int32_t y, int32_t z, bool* frame) {
    Taps3<T> t = taps(s, g, x, y, z);
    PlaneValue<T> pv{s, g.srcVolume.width, g.srcVolume.height};
    *frame = pv.frame(t.tx, t.ty);
    const int32_t nz = g.srcVolume.depth;
    if (t.tz.low || t.tz.high) {
        // Beyond the first or last plane only that edge plane is read, and the z weight is
        // ignored.
        int32_t plane = t.tz.low ? 0 : nz - 1;
        if (*frame) return pv.frameValue(plane, t.tx, t.ty, true);
        float u, l;
        pv.rows(plane, t.tx, t.ty, &u, &l);
        // 16u one-plane interior: upper + (lower - upper)*f; 32f: (1 - f)*u + f*l.
        if constexpr (std::is_same_v<T, uint16_t>) return u + (l - u) * t.ty.f;
        else return (1.0f - t.ty.f) * u + t.ty.f * l;
    }
    // z is inside here, so plane i + 1 exists. Each plane is reduced to one value first and z is
    // blended last; another order would round differently.
    float p0 = *frame ? pv.frameValue(t.tz.i, t.tx, t.ty, false) : pv.innerTwoPlane(t.tz.i, t.tx, t.ty);
    float p1 = *frame ? pv.frameValue(t.tz.i + 1, t.tx, t.ty, false) : pv.innerTwoPlane(t.tz.i + 1, t.tx, t.ty);
    float w = t.tz.f;
    return (1.0f - w) * p0 + w * p1;
}

uint16_t modelLinear16u(const SrcView<uint16_t>& s, const Geometry& g, int32_t x, int32_t y, int32_t z) {
    bool frame;
    float v = modelLinearFloat(s, g, x, y, z, &frame);
    // The flag depends on x and y alone. A value of 2.7 becomes 3 on the frame and 2 inside, even
    // when z lies beyond an end plane.
    return frame ? frame16(v) : inner16(v);
}

float modelLinear32f(const SrcView<float>& s, const Geometry& g, int32_t x, int32_t y, int32_t z) {
    bool frame;
    return modelLinearFloat(s, g, x, y, z, &frame);
}

void modelNearestIndex(const Geometry& g, int32_t x, int32_t y, int32_t z, int32_t idx[3]) {
    const int32_t d[3] = {x, y, z};
    const int32_t n[3] = {g.srcVolume.width, g.srcVolume.height, g.srcVolume.depth};
    for (int a = 0; a < 3; ++a) {
        double inv = 1.0 / g.factor[a], off = (0.0 - g.shift[a]) / g.factor[a];
        // The small subtraction makes a position exactly on a voxel boundary take the lower voxel.
        // With factor 0.5 and shift 0, d = 0 gives 2 * 0.5 = 1, which drops just below 1 and
        // selects index 0.
        double v = off + inv * (d[a] + 0.5) - 1e-10;
        // Limiting to [0, n - 1] before the cast means that truncation equals floor and the index
        // is always valid.
        v = std::max(0.0, std::min(v, static_cast<double>(n[a] - 1)));
        idx[a] = static_cast<int32_t>(v);
    }
}

// Plain trilinear interpolation in double, with no frame or plane cases. It measures how far a
// result is from the ideal value, whereas the models above predict its exact bytes.
template <class T>
double referenceLinear(const SrcView<T>& s, const Geometry& g, int32_t x, int32_t y, int32_t z) {
    const int32_t d[3] = {x, y, z};
    const int32_t n[3] = {g.srcVolume.width, g.srcVolume.height, g.srcVolume.depth};
    int32_t i0[3];
    double fr[3];
    for (int a = 0; a < 3; ++a) {
        // Unlike linearCoord, the position is not limited. Outside the volume both taps clamp to
        // the same edge voxel, and their weights still sum to 1.
        double s0 = (d[a] + 0.5 - g.shift[a]) / g.factor[a] - 0.5;
        double fl = std::floor(s0);
        i0[a] = static_cast<int32_t>(fl);
        fr[a] = s0 - fl;
    }
    double acc = 0;
    // Bits 0, 1 and 2 of c pick the upper tap in x, y and z. For c = 5 the corner is (x + 1, y, z
    // + 1) with weight fr[0] * (1 - fr[1]) * fr[2].
    for (int c = 0; c < 8; ++c) {
        int32_t ix = clampI(i0[0] + (c & 1), 0, n[0] - 1);
        int32_t iy = clampI(i0[1] + ((c >> 1) & 1), 0, n[1] - 1);
        int32_t iz = clampI(i0[2] + ((c >> 2) & 1), 0, n[2] - 1);
        double w = ((c & 1) ? fr[0] : 1 - fr[0]) * (((c >> 1) & 1) ? fr[1] : 1 - fr[1]) *
                   (((c >> 2) & 1) ? fr[2] : 1 - fr[2]);
        acc += w * static_cast<double>(s.at(ix, iy, iz));
    }
    return acc;
}
// The template body lives in this source file, so other translation units can link only to the
// types instantiated here.
template double referenceLinear<uint16_t>(const SrcView<uint16_t>&, const Geometry&, int32_t, int32_t, int32_t);
template double referenceLinear<float>(const SrcView<float>&, const Geometry&, int32_t, int32_t, int32_t);

// ---------------------------------------------------------------------------
// Runner
// ---------------------------------------------------------------------------

namespace {

// Maps the element type to the matching planar entry point; a type other than uint8_t and uint16_t
// takes the 32f branch. Row steps are in bytes.
template <class T>
ZeltStatus callPlanar(const Geometry& g, const T* const* src, int32_t srcStep, T* const* dst, int32_t dstStep,
                      uint8_t* buf) {
    if constexpr (std::is_same_v<T, uint8_t>)
        return zeltResize_8u_C1PV(src, g.srcVolume, srcStep, g.srcVoi, dst, dstStep, g.dstVoi, g.factor[0],
                                  g.factor[1], g.factor[2], g.shift[0], g.shift[1], g.shift[2], g.mode, buf);
    else if constexpr (std::is_same_v<T, uint16_t>)
        return zeltResize_16u_C1PV(src, g.srcVolume, srcStep, g.srcVoi, dst, dstStep, g.dstVoi, g.factor[0],
                                   g.factor[1], g.factor[2], g.shift[0], g.shift[1], g.shift[2], g.mode, buf);
    else
        return zeltResize_32f_C1PV(src, g.srcVolume, srcStep, g.srcVoi, dst, dstStep, g.dstVoi, g.factor[0],
                                   g.factor[1], g.factor[2], g.shift[0], g.shift[1], g.shift[2], g.mode, buf);
}
template <class T>
ZeltStatus callContiguous(const Geometry& g, const T* src, int32_t srcStep, int32_t srcPlaneStep, T* dst,
                          int32_t dstStep, int32_t dstPlaneStep, uint8_t* buf) {
    if constexpr (std::is_same_v<T, uint8_t>)
        return zeltResize_8u_C1V(src, g.srcVolume, srcStep, srcPlaneStep, g.srcVoi, dst, dstStep, dstPlaneStep,
                                 g.dstVoi, g.factor[0], g.factor[1], g.factor[2], g.shift[0], g.shift[1],
                                 g.shift[2], g.mode, buf);
    else if constexpr (std::is_same_v<T, uint16_t>)
        return zeltResize_16u_C1V(src, g.srcVolume, srcStep, srcPlaneStep, g.srcVoi, dst, dstStep, dstPlaneStep,
                                  g.dstVoi, g.factor[0], g.factor[1], g.factor[2], g.shift[0], g.shift[1],
                                  g.shift[2], g.mode, buf);
    else
        return zeltResize_32f_C1V(src, g.srcVolume, srcStep, srcPlaneStep, g.srcVoi, dst, dstStep, dstPlaneStep,
                                  g.dstVoi, g.factor[0], g.factor[1], g.factor[2], g.shift[0], g.shift[1],
                                  g.shift[2], g.mode, buf);
}

template <class T>
T randomValue(std::mt19937& rng) {
    // The float range includes negative values; integer types keep the low bits of the generator's
    // output and so cover their full range.
    if constexpr (std::is_same_v<T, float>) return std::uniform_real_distribution<float>(-50.0f, 1000.0f)(rng);
    else return static_cast<T>(rng());
}

// A volume in one block: rows rowStride elements apart, planes planeStride
// apart; plane z of the view starts at planeBase(z), rows run with the sign.
template <class T>
struct Block {
    std::vector<T> data;
    // Strides are unsigned distances in elements; direction is kept in the signs below. A sign of
    // 0 makes all rows, or all planes, share the same memory.
    ptrdiff_t rowStride, planeStride;
    int32_t w, h, d;
    int rowSign, planeSign;
    // Start of plane z (row 0); rows follow at rowSign * rowStride.
    T* plane(int32_t z) {
        // With descending rows, row 0 is stored last: for h = 3 and rowStride 10 it starts at
        // element 20 and row 2 at element 0. Descending planes work the same way, plane 0 taking
        // the last slot.
        ptrdiff_t rows = rowSign < 0 ? (h - 1) * rowStride : 0;
        ptrdiff_t pz = planeSign < 0 ? static_cast<ptrdiff_t>(d - 1 - z) : (planeSign == 0 ? 0 : z);
        return data.data() + pz * planeStride + rows;
    }
    // sizeof makes the product unsigned, so a negative step wraps and the narrowing cast restores
    // it: -1 * 10 * 4 comes back as -40.
    int32_t rowStepBytes() const { return static_cast<int32_t>(rowSign * rowStride * sizeof(T)); }
    int32_t planeStepBytes() const { return static_cast<int32_t>(planeSign * planeStride * sizeof(T)); }
};

template <class T>
Block<T> makeBlock(int32_t w, int32_t h, int32_t d, int rowSign, int planeSign) {
    Block<T> b;
    b.w = w, b.h = h, b.d = d;
    b.rowSign = rowSign, b.planeSign = planeSign;
    // Three spare elements follow each row and five each plane, so w = 7, h = 3 gives strides of
    // 10 and 35. In a destination block these gaps reveal stray writes.
    b.rowStride = rowSign == 0 ? 0 : w + 3;
    ptrdiff_t planeElems = (rowSign == 0 ? w : b.rowStride * h) + 5;
    b.planeStride = planeElems;
    ptrdiff_t planes = planeSign == 0 ? 1 : d;
    b.data.resize(static_cast<size_t>(planeElems * planes + 8));
    if (rowSign == 0) b.rowStride = 0;
    return b;
}

// Fills a source, runs one resize and compares the voxels of the model box with the model. A null
// constant selects random data from seed.
template <class T>
Outcome run(const Geometry& g, Layout layout, const Steps& st, uint32_t seed, size_t bufferOffset, const T* constant) {
    Outcome o{};
    o.outsideIntact = true;
    o.bufferGuardIntact = true;
    std::mt19937 rng(seed);
    // The planar call takes one pointer per plane and no plane step, so the plane signs in st are
    // ignored for that layout.
    int srcPlaneSign = layout == Layout::kPlanar ? 1 : st.srcPlaneSign;
    Block<T> src = makeBlock<T>(g.srcVolume.width, g.srcVolume.height, g.srcVolume.depth, st.srcRowSign,
                                srcPlaneSign);
    for (auto& v : src.data) v = constant ? *constant : randomValue<T>(rng);
    // The destination extends two voxels past the end of dstVoi on each axis, leaving room to
    // notice writes beyond the region.
    const int32_t dw = g.dstVoi.x + g.dstVoi.width + 2, dh = g.dstVoi.y + g.dstVoi.height + 2,
                  dd = g.dstVoi.z + g.dstVoi.depth + 2;
    int dstPlaneSign = layout == Layout::kPlanar ? 1 : st.dstPlaneSign;
    // Destination signs must not be 0: rows or planes would then overwrite each other, and no
    // voxel could be checked on its own.
    Block<T> dst = makeBlock<T>(dw, dh, dd, st.dstRowSign, dstPlaneSign);
    std::memset(dst.data.data(), 0xA5, dst.data.size() * sizeof(T));

    SrcView<T> view;
    // The view points into src.data with a signed element step, so the models read the same voxels
    // as the library in every row and plane direction.
    view.stepElems = src.rowSign * src.rowStride;
    for (int32_t z = 0; z < g.srcVolume.depth; ++z) view.planes.push_back(src.plane(z));
    std::vector<T*> dstPlanes;
    for (int32_t z = 0; z < dd; ++z) dstPlanes.push_back(dst.plane(z));

    int32_t size = 0;
    if (zeltResizeGetBufSize(g.srcVoi, g.dstVoi, 1, g.mode, &size) != STATUS_OK) {
        // INT32_MIN marks a failed size query. The resize is not called, and both intact flags
        // keep their initial true.
        o.status = INT32_MIN;
        return o;
    }
    zelt_test::GuardedArray<uint8_t> buf(static_cast<size_t>(size), bufferOffset);
    // A nonzero fill keeps the resize from relying on a zeroed work buffer.
    buf.fillBytes(0x5A);
    if (layout == Layout::kPlanar)
        o.status = callPlanar<T>(g, view.planes.data(), src.rowStepBytes(), dstPlanes.data(), dst.rowStepBytes(),
                                 buf.data());
    else
        o.status = callContiguous<T>(g, src.plane(0), src.rowStepBytes(), src.planeStepBytes(), dst.plane(0),
                                     dst.rowStepBytes(), dst.planeStepBytes(), buf.data());
    o.bufferGuardIntact = buf.guardsIntact();

    Box b = modelBox(g);
    const ptrdiff_t dstStep = dst.rowSign * dst.rowStride;
    T sentinel;
    std::memset(&sentinel, 0xA5, sizeof(T));
    // After an error or for an empty box no voxel is compared, and the scan below then demands an
    // entirely untouched destination.
    if (o.status == STATUS_OK && !b.empty) {
        for (int32_t z = b.origin[2]; z < b.origin[2] + b.size[2]; ++z)
            for (int32_t y = b.origin[1]; y < b.origin[1] + b.size[1]; ++y)
                for (int32_t x = b.origin[0]; x < b.origin[0] + b.size[0]; ++x) {
                    T* p = dstPlanes[z] + y * dstStep + x;
                    T want;
                    // For 16u and 32f, modes other than nearest are judged by the linear model, so
                    // the comparison is meaningful only for nearest and linear.
                    if (g.mode == INTERP_NEAREST) {
                        int32_t idx[3];
                        modelNearestIndex(g, x, y, z, idx);
                        want = view.at(idx[0], idx[1], idx[2]);
                    } else if constexpr (std::is_same_v<T, uint16_t>) {
                        want = modelLinear16u(view, g, x, y, z);
                    } else if constexpr (std::is_same_v<T, float>) {
                        want = modelLinear32f(view, g, x, y, z);
                    } else {
                        // There is no linear model for 8u, so the voxel is compared with itself.
                        // Such a run still checks the status, the buffer guards and the untouched
                        // area.
                        want = *p;
                    }
                    if (g.mode == INTERP_LINEAR) {
                        if constexpr (!std::is_same_v<T, uint8_t>) {
                            // For 16u this error includes the conversion to integer: an interior
                            // 2.9 stored as 2 counts as 0.9.
                            double err = std::fabs(static_cast<double>(*p) - referenceLinear(view, g, x, y, z));
                            if (err > o.maxRefError) o.maxRefError = err;
                        }
                    }
                    // Compares bits, not values, so 0.0 and -0.0 count as different.
                    if (std::memcmp(p, &want, sizeof(T)) != 0) {
                        if (o.mismatches++ == 0) {
                            char text[160];
                            std::snprintf(text, sizeof text, "voxel (%d, %d, %d): got %.9g, model %.9g", x, y, z,
                                          static_cast<double>(*p), static_cast<double>(want));
                            o.firstMismatch = text;
                        }
                    }
                    *p = sentinel;
                }
    }
    // The loop above put the sentinel back into each voxel it checked, so any other content left
    // now was written outside the box, padding included.
    for (const T& v : dst.data)
        if (std::memcmp(&v, &sentinel, sizeof(T)) != 0) {
            o.outsideIntact = false;
            break;
        }
    return o;
}

}  // namespace

template <class T>
Outcome runResize(const Geometry& g, Layout layout, const Steps& steps, uint32_t seed, size_t bufferOffset) {
    return run<T>(g, layout, steps, seed, bufferOffset, nullptr);
}
template <class T>
Outcome runResizeConstant(const Geometry& g, Layout layout, T value) {
    // All steps ascend and the work buffer offset is 0. The seed has no effect because the
    // constant replaces the random values.
    return run<T>(g, layout, Steps{1, 1, 1, 1}, 1, 0, &value);
}

std::string GridCase::describe() const {
    char text[400];
    std::snprintf(text, sizeof text,
                  "vol %dx%dx%d voi (%d,%d,%d %dx%dx%d) dst (%d,%d,%d %dx%dx%d) f (%g,%g,%g) s (%g,%g,%g) mode %d "
                  "%s steps (%d,%d,%d,%d) off %zu",
                  g.srcVolume.width, g.srcVolume.height, g.srcVolume.depth, g.srcVoi.x, g.srcVoi.y, g.srcVoi.z,
                  g.srcVoi.width, g.srcVoi.height, g.srcVoi.depth, g.dstVoi.x, g.dstVoi.y, g.dstVoi.z, g.dstVoi.width,
                  g.dstVoi.height, g.dstVoi.depth, g.factor[0], g.factor[1], g.factor[2], g.shift[0], g.shift[1],
                  g.shift[2], g.mode, layout == Layout::kPlanar ? "planar" : "contiguous", steps.srcRowSign,
                  steps.srcPlaneSign, steps.dstRowSign, steps.dstPlaneSign, bufferOffset);
    return text;
}

// The same seed gives the same cases. All choices come from one generator in a fixed order, so
// adding or moving a pick changes every later choice.
std::vector<GridCase> makeGrid(uint32_t seed, int count, int32_t mode) {
    static const int32_t kSizes[] = {1, 2, 3, 7, 33};
    static const double kFactors[] = {0.3, 0.5, 1, 1.5, 2, 3, 5, 8};
    static const double kShifts[] = {0, 0.5, -0.5, 0.25};
    static const size_t kOffsets[] = {0, 4, 8, 3};
    std::mt19937 rng(seed);
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<uint32_t>(n)); };
    std::vector<GridCase> out;
    for (int c = 0; c < count; ++c) {
        GridCase k{};
        Geometry& g = k.g;
        g.mode = mode;
        int32_t n[3], pos[3], len[3], d0[3], dl[3];
        for (int a = 0; a < 3; ++a) {
            n[a] = kSizes[pick(5)];
            g.factor[a] = kFactors[pick(8)];
            g.shift[a] = kShifts[pick(4)];
            // Region lengths keep the destination at most about 40 voxels.
            int32_t maxLen = std::max(1, std::min(n[a], static_cast<int32_t>(40 / g.factor[a])));
            // Half of the regions take the full permitted length. For n = 33 and factor 8 that is
            // 40 / 8 = 5 source voxels, or 40 in the destination.
            len[a] = pick(2) ? maxLen : 1 + pick(maxLen);
            switch (pick(3)) {
            case 0: pos[a] = 0; break;                                   // at the start
            case 1: pos[a] = n[a] - len[a]; break;                       // at the end
            default: pos[a] = pick(n[a] - len[a] + 1); break;            // anywhere
            }
            // The rounding constants match modelBox, so before cutting, the region normally
            // coincides with the box the model expects.
            double lo = pos[a] * g.factor[a] + g.shift[a];
            double hi = (pos[a] + len[a]) * g.factor[a] + g.shift[a];
            d0[a] = std::max(static_cast<int32_t>(0.4999999999 + lo), 0);
            int32_t d1 = std::max(static_cast<int32_t>(0.5000000001 + hi), 0);
            // Keeps at least one voxel. One source voxel at 0 with factor 0.3 and no shift rounds
            // to start 0 and end 0, so dstVoi gets length 1 while modelBox reports an empty box.
            dl[a] = std::max(d1 - d0[a], 1);
            // Sometimes cut the destination region by a voxel at either end.
            int cut = pick(4);
            // Cut values 0 and 3 leave the region whole, and a region one voxel long is never cut.
            if (cut == 1 && dl[a] > 1) d0[a] += 1, dl[a] -= 1;
            if (cut == 2 && dl[a] > 1) dl[a] -= 1;
        }
        g.srcVolume = VolumeSize{n[0], n[1], n[2]};
        g.srcVoi = Cuboid{pos[0], pos[1], pos[2], len[0], len[1], len[2]};
        g.dstVoi = Cuboid{d0[0], d0[1], d0[2], dl[0], dl[1], dl[2]};
        k.layout = pick(2) ? Layout::kPlanar : Layout::kContiguous;
        // Source rows and planes may also repeat, with sign 0. The destination signs drawn below
        // are only 1 or -1, since each output voxel needs its own memory.
        static const int kSrcRow[] = {1, 1, -1, 0};
        static const int kSrcPlane[] = {1, 1, -1, 0};
        // Braced initialisation evaluates its elements from left to right, so the order of these
        // four draws is well defined.
        k.steps = Steps{kSrcRow[pick(4)], kSrcPlane[pick(4)], pick(3) ? 1 : -1, pick(3) ? 1 : -1};
        k.bufferOffset = kOffsets[pick(4)];
        out.push_back(k);
    }
    return out;
}

template Outcome runResize<uint8_t>(const Geometry&, Layout, const Steps&, uint32_t, size_t);
template Outcome runResize<uint16_t>(const Geometry&, Layout, const Steps&, uint32_t, size_t);
template Outcome runResize<float>(const Geometry&, Layout, const Steps&, uint32_t, size_t);
template Outcome runResizeConstant<uint16_t>(const Geometry&, Layout, uint16_t);
template Outcome runResizeConstant<float>(const Geometry&, Layout, float);

// Resizes a tightly packed volume through the planar call, into a destination whose region is all
// of dvol. src must hold width * height * depth values of vol.
std::vector<float> resizeDense32f(const std::vector<float>& src, VolumeSize vol, Cuboid voi, VolumeSize dvol,
                                  const double f[3], const double s[3], int32_t interpolation, float fill,
                                  ZeltStatus* st) {
    // Voxels that the resize does not write keep fill, which lets a caller tell them apart.
    // Starting with size_t keeps the product out of 32-bit arithmetic.
    std::vector<float> dst(size_t(dvol.width) * dvol.height * dvol.depth, fill);
    std::vector<const float*> sp;
    std::vector<float*> dp;
    for (int z = 0; z < vol.depth; ++z) sp.push_back(src.data() + size_t(z) * vol.width * vol.height);
    for (int z = 0; z < dvol.depth; ++z) dp.push_back(dst.data() + size_t(z) * dvol.width * dvol.height);
    Cuboid dvoi{0, 0, 0, dvol.width, dvol.height, dvol.depth};
    int32_t size = 0;
    zeltResizeGetBufSize(voi, dvoi, 1, interpolation, &size);
    std::vector<uint8_t> buf(static_cast<size_t>(size));
    *st = zeltResize_32f_C1PV(sp.data(), vol, vol.width * 4, voi, dp.data(), dvol.width * 4, dvoi, f[0], f[1], f[2],
                              s[0], s[1], s[2], interpolation, buf.data());
    return dst;
}

}  // namespace resize_model
