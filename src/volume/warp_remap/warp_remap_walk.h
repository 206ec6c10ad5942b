// The one walk along a destination row shared by every volume remap and warp
// row kernel: for each voxel the point source gives the source point, the
// bounds test decides whether the voxel is written, and the interpolation
// computes the value.  The walk is a template over the element type, the
// interpolation and the point source, so new interpolations join it without
// a second loop.
//
// Point sources:
//   RemapPoints  float32 points read from the three map rows; the bounds
//                test is two 4-lane float32 compares against the bounds
//                converted to float32 towards the inside of the region.
//   WarpPoints   a double point stepped by the first inverse column after
//                every voxel; the bounds test is three 2-lane double
//                compares.
// Both keep the point as (x, y, z, z) lanes so that index and fraction work
// is done once for the three axes.
#ifndef ZELT_VOLUME_WARP_REMAP_WARP_REMAP_WALK_H
#define ZELT_VOLUME_WARP_REMAP_WARP_REMAP_WALK_H

#include <immintrin.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "frame/simd.h"
#include "volume/warp_remap/warp_remap.h"

namespace warp_remap {

// ---------------------------------------------------------------------------
// Point sources
// ---------------------------------------------------------------------------

// A bound converted to float32 so that a float32 point compares with it
// exactly as with the integer: rounded up for a lower bound, down for an
// upper one.  Bounds below 2^24 convert exactly; a larger one rounded to
// nearest could admit a point past the volume's last voxel.
inline float localLowerBoundF(int32_t v) {
    const float f = static_cast<float>(v);
    return double(f) < v ? std::nextafter(f, HUGE_VALF) : f;
}
inline float localUpperBoundF(int32_t v) {
    const float f = static_cast<float>(v);
    return double(f) > v ? std::nextafter(f, -HUGE_VALF) : f;
}

struct RemapPoints {
    const float* px;
    const float* py;
    const float* pz;
    __m128 lo, hi;  // (x0, y0, z0, z0), (x1, y1, z1, z1) as float32
    __m128 p;       // point of the current voxel

    ZELT_INLINE RemapPoints(const float* pxRow, const float* pyRow, const float* pzRow, int32_t x0, int32_t x1,
                            int32_t y0, int32_t y1, int32_t z0, int32_t z1)
        : px(pxRow), py(pyRow), pz(pzRow) {
        const float lz = localLowerBoundF(z0), hz = localUpperBoundF(z1);
        lo = _mm_setr_ps(localLowerBoundF(x0), localLowerBoundF(y0), lz, lz);
        hi = _mm_setr_ps(localUpperBoundF(x1), localUpperBoundF(y1), hz, hz);
        p = _mm_setzero_ps();
    }
    ZELT_INLINE void begin(ptrdiff_t i) {
        const float z = pz[i];
        p = _mm_setr_ps(px[i], py[i], z, z);
    }
    ZELT_INLINE void end() {}
    // Ordered compares: a NaN lane fails both.
    ZELT_INLINE bool inside() const {
        return _mm_movemask_ps(_mm_and_ps(_mm_cmpge_ps(p, lo), _mm_cmple_ps(p, hi))) == 0xF;
    }
    // Not outside: no coordinate below its lower or above its upper bound.
    // A NaN lane compares false both ways, so NaN passes.
    ZELT_INLINE bool notOutside() const {
        return _mm_movemask_ps(_mm_or_ps(_mm_cmplt_ps(p, lo), _mm_cmpgt_ps(p, hi))) == 0;
    }
    ZELT_INLINE __m128i nearest() const { return _mm_cvtps_epi32(p); }
    ZELT_INLINE __m128i truncated() const { return _mm_cvttps_epi32(p); }
    ZELT_INLINE __m128 single() const { return p; }
};

struct WarpPoints {
    __m128d xy, incXY;
    double z, incZ;
    __m128d loXY, hiXY, zBounds;  // (x0, y0), (x1, y1), (z0, -z1)

    ZELT_INLINE WarpPoints(double srcX, double srcY, double srcZ, double incX, double incY, double incZ_,
                           int32_t x0, int32_t x1, int32_t y0, int32_t y1, int32_t z0, int32_t z1)
        : z(srcZ), incZ(incZ_) {
        xy = _mm_setr_pd(srcX, srcY);
        incXY = _mm_setr_pd(incX, incY);
        loXY = _mm_setr_pd(double(x0), double(y0));
        hiXY = _mm_setr_pd(double(x1), double(y1));
        zBounds = _mm_setr_pd(double(z0), -double(z1));
    }
    ZELT_INLINE void begin(ptrdiff_t) {}
    ZELT_INLINE void end() {
        xy = _mm_add_pd(xy, incXY);
        z += incZ;
    }
    // x0 <= sx, y0 <= sy; sx <= x1, sy <= y1; z0 <= sz, -z1 <= -sz (negation
    // is exact).  Ordered compares: a NaN lane fails.
    ZELT_INLINE bool inside() const {
        const __m128d zz = _mm_setr_pd(z, -z);
        const __m128d m = _mm_and_pd(_mm_and_pd(_mm_cmpge_pd(xy, loXY), _mm_cmpge_pd(hiXY, xy)),
                                     _mm_cmpge_pd(zz, zBounds));
        return _mm_movemask_pd(m) == 3;
    }
    // Not outside, the same compares reversed: a NaN lane passes.
    ZELT_INLINE bool notOutside() const {
        const __m128d zz = _mm_setr_pd(z, -z);
        const __m128d m = _mm_or_pd(_mm_or_pd(_mm_cmplt_pd(xy, loXY), _mm_cmplt_pd(hiXY, xy)),
                                    _mm_cmplt_pd(zz, zBounds));
        return _mm_movemask_pd(m) == 0;
    }
    ZELT_INLINE __m128i nearest() const {
        return _mm_insert_epi32(_mm_cvtpd_epi32(xy), _mm_cvtsd_si32(_mm_set_sd(z)), 2);
    }
    ZELT_INLINE __m128i truncated() const {
        return _mm_insert_epi32(_mm_cvttpd_epi32(xy), _mm_cvttsd_si32(_mm_set_sd(z)), 2);
    }
    // The point rounded to float32, as (x, y, z, z).
    ZELT_INLINE __m128 single() const {
        const __m128 fz = _mm_cvtsd_ss(_mm_setzero_ps(), _mm_set_sd(z));
        return _mm_movelh_ps(_mm_cvtpd_ps(xy), _mm_shuffle_ps(fz, fz, 0));
    }
};

// ---------------------------------------------------------------------------
// Element access
// ---------------------------------------------------------------------------

template <class T>
ZELT_INLINE const T* localVoxelRow(const T* plane, int32_t row, int32_t srcStep) {
    return plane + static_cast<ptrdiff_t>(row) * srcStep;
}

// Stores of an interpolated float32 value: integer types round to nearest,
// ties to even (the value is a weighted mean of elements, never out of range).
ZELT_INLINE void storeValue(uint8_t* d, __m128 v) { *d = static_cast<uint8_t>(_mm_cvtss_si32(v)); }
ZELT_INLINE void storeValue(uint16_t* d, __m128 v) { *d = static_cast<uint16_t>(_mm_cvtss_si32(v)); }
ZELT_INLINE void storeValue(float* d, __m128 v) { *d = _mm_cvtss_f32(v); }

// Four pairs of horizontally adjacent elements (taps i and i + 1 of one row),
// from rows (b, c) = (0, 0), (1, 0), (0, 1), (1, 1) (b the row tap, c the
// plane tap), converted to float32: lo holds the four lower taps, hi the four
// upper ones, in that lane order.
// a = (lo, hi) of rows (0, 0) and (1, 0), b = the same of rows (0, 1) and
// (1, 1): the lower taps to lo, the upper ones to hi.
ZELT_INLINE void splitPairs(__m128 a, __m128 b, __m128& lo, __m128& hi) {
    lo = _mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0));
    hi = _mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1));
}

template <class T>
struct Pairs;

template <>
struct Pairs<float> {
    static ZELT_INLINE void load(const float* p00, const float* p10, const float* p01, const float* p11, __m128& lo,
                                 __m128& hi) {
        int64_t a0, a1, b0, b1;
        std::memcpy(&a0, p00, 8);
        std::memcpy(&a1, p10, 8);
        std::memcpy(&b0, p01, 8);
        std::memcpy(&b1, p11, 8);
        const __m128 a = _mm_castsi128_ps(_mm_set_epi64x(a1, a0));
        const __m128 b = _mm_castsi128_ps(_mm_set_epi64x(b1, b0));
        splitPairs(a, b, lo, hi);
    }
};

// The integer types: the four pairs gathered as 16-bit (8u) or 32-bit (16u)
// words into one vector, then widened to two vectors of 32-bit lanes.
ZELT_INLINE void widenPairs(__m128i v, uint8_t, __m128& a, __m128& b) {
    a = _mm_cvtepi32_ps(_mm_cvtepu8_epi32(v));
    b = _mm_cvtepi32_ps(_mm_cvtepu8_epi32(_mm_srli_si128(v, 4)));
}
ZELT_INLINE void widenPairs(__m128i v, uint16_t, __m128& a, __m128& b) {
    const __m128i zero = _mm_setzero_si128();
    a = _mm_cvtepi32_ps(_mm_unpacklo_epi16(v, zero));
    b = _mm_cvtepi32_ps(_mm_unpackhi_epi16(v, zero));
}

template <class T>
struct Pairs {
    static ZELT_INLINE void load(const T* p00, const T* p10, const T* p01, const T* p11, __m128& lo, __m128& hi) {
        typedef std::conditional_t<sizeof(T) == 1, uint16_t, uint32_t> Word;
        Word w[4];
        std::memcpy(&w[0], p00, sizeof(Word));
        std::memcpy(&w[1], p10, sizeof(Word));
        std::memcpy(&w[2], p01, sizeof(Word));
        std::memcpy(&w[3], p11, sizeof(Word));
        __m128i v;
        if constexpr (sizeof(T) == 1)
            v = _mm_setr_epi16(short(w[0]), short(w[1]), short(w[2]), short(w[3]), 0, 0, 0, 0);
        else
            v = _mm_setr_epi32(int(w[0]), int(w[1]), int(w[2]), int(w[3]));
        __m128 a, b;
        widenPairs(v, T(), a, b);
        splitPairs(a, b, lo, hi);
    }
};

// ---------------------------------------------------------------------------
// Interpolations
// ---------------------------------------------------------------------------

// Each interpolation decides which points it takes (admits) and computes the
// value of a voxel from the point source.  Nearest and trilinear take the
// points inside the bounds, a NaN coordinate counting as outside; an
// interpolation with another rule (the cubic ones let NaN through, see
// warp_remap_cubic.h) brings its own admits().

// Nearest: each coordinate rounded to nearest, ties to even; the element is
// copied unconverted.
struct Nearest {
    template <class Points>
    static ZELT_INLINE bool admits(const Points& pts) {
        return pts.inside();
    }
    template <class T, class Points>
    static ZELT_INLINE void voxel(const T* const* pSrc, int32_t srcStep, __m128i, const Points& pts, T* d) {
        const __m128i i = pts.nearest();
        const int32_t ix = _mm_cvtsi128_si32(i), iy = _mm_extract_epi32(i, 1), iz = _mm_extract_epi32(i, 2);
        *d = localVoxelRow(pSrc[iz], iy, srcStep)[ix];
    }
};

// Trilinear: base index truncated (one less at the upper bound), fractions in
// float32, x first on four lanes, then y, then z, each step two products and
// one sum.  A base of -1 (an axis whose upper bound is 0) reads its lower tap
// at index 0 with weight 0; nothing before index 0 is loaded.
struct Linear {
    template <class Points>
    static ZELT_INLINE bool admits(const Points& pts) {
        return pts.inside();
    }
    template <class T, class Points>
    static ZELT_INLINE void voxel(const T* const* pSrc, int32_t srcStep, __m128i last, const Points& pts, T* d) {
        __m128i i = pts.truncated();
        i = _mm_add_epi32(i, _mm_cmpeq_epi32(i, last));
        const __m128 f = _mm_sub_ps(pts.single(), _mm_cvtepi32_ps(i));
        const __m128 g = _mm_sub_ps(_mm_set1_ps(1.0f), f);
        const int32_t ix = _mm_cvtsi128_si32(i), iy = _mm_extract_epi32(i, 1), iz = _mm_extract_epi32(i, 2);
        const int32_t xa = ix < 0 ? 0 : ix;
        const T* plane0 = pSrc[iz < 0 ? 0 : iz] + xa;
        const T* plane1 = pSrc[iz + 1] + xa;
        const ptrdiff_t row0 = static_cast<ptrdiff_t>(iy < 0 ? 0 : iy) * srcStep;
        const ptrdiff_t row1 = static_cast<ptrdiff_t>(iy + 1) * srcStep;
        __m128 lo, hi;
        Pairs<T>::load(plane0 + row0, plane0 + row1, plane1 + row0, plane1 + row1, lo, hi);
        if (ix < 0) hi = lo;
        const __m128 x = _mm_add_ps(_mm_mul_ps(lo, _mm_permute_ps(g, 0x00)), _mm_mul_ps(hi, _mm_permute_ps(f, 0x00)));
        // Lanes 0 and 2 of x hold the lower row tap of planes 0 and 1, lanes 1 and 3 the upper.
        const __m128 y = _mm_add_ps(_mm_mul_ps(x, _mm_permute_ps(g, 0x55)),
                                    _mm_mul_ps(_mm_movehdup_ps(x), _mm_permute_ps(f, 0x55)));
        const __m128 v = _mm_add_ss(_mm_mul_ss(y, _mm_permute_ps(g, 0xAA)),
                                    _mm_mul_ss(_mm_movehl_ps(y, y), _mm_permute_ps(f, 0xAA)));
        storeValue(d, v);
    }
};

// ---------------------------------------------------------------------------
// The walk
// ---------------------------------------------------------------------------

// count voxels from pDst[0]; voxel i gets its point from pts (begin(i) before
// the test, end() after it, written or not).
template <class Interp, class T, class Points>
ZELT_INLINE void localWalkRow(const T* const* pSrc, T* pDst, int64_t count, int32_t srcStep, int32_t x1, int32_t y1,
                              int32_t z1, Points pts) {
    const __m128i last = _mm_setr_epi32(x1, y1, z1, z1);
    for (ptrdiff_t i = 0; i < count; ++i) {
        pts.begin(i);
        if (Interp::admits(pts)) Interp::voxel(pSrc, srcStep, last, pts, pDst + i);
        pts.end();
    }
}

template <class Interp, class T>
ZELT_INLINE void localRemapRow(ZELT_REMAP3D_ROW_ARGS(T)) {
    if (dstWidth < 1) return;
    localWalkRow<Interp>(pSrc, pDstRow, dstWidth, srcStep, x1, y1, z1,
                         RemapPoints(pxMapRow, pyMapRow, pzMapRow, x0, x1, y0, y1, z0, z1));
}

template <class Interp, class T>
ZELT_INLINE void localWarpRow(ZELT_WARP3D_ROW_ARGS(T)) {
    if (dstX0 > dstX1) return;
    const int64_t count = int64_t(dstX1) - dstX0 + 1;
    localWalkRow<Interp>(pSrc, pDstRow + dstX0, count, srcStep, x1, y1, z1,
                         WarpPoints(srcX, srcY, srcZ, incX, incY, incZ, x0, x1, y0, y1, z0, z1));
}

}  // namespace warp_remap

#endif
