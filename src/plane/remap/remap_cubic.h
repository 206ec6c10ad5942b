// Shared pieces of the single-plane cubic row kernels (Lagrange and
// Catmull-Rom): sums of four terms in the groupings the kernels fix, and the
// index conversions that stay defined for every coordinate.
#ifndef ZELT_PLANE_REMAP_REMAP_CUBIC_H
#define ZELT_PLANE_REMAP_REMAP_CUBIC_H

#include <immintrin.h>

#include <cstddef>
#include <cstdint>

#include "plane/remap/remap_pixel.h"

namespace remap2d {

// Groupings of a sum of four terms a0 .. a3.
enum class Sum4 {
    kPairs,    // (a0 + a1) + (a2 + a3)
    kCrossed,  // (a0 + a2) + (a1 + a3)
    kInOrder,  // ((a0 + a1) + a2) + a3
};

template <Sum4 kOrder, class A>
ZELT_INLINE A sum4(A a0, A a1, A a2, A a3) {
    if constexpr (kOrder == Sum4::kPairs) return (a0 + a1) + (a2 + a3);
    else if constexpr (kOrder == Sum4::kCrossed) return (a0 + a2) + (a1 + a3);
    else return ((a0 + a1) + a2) + a3;
}

// Truncation toward zero through the conversion instruction: NaN and values
// out of the int32 range give INT32_MIN (no undefined conversion).
ZELT_INLINE int32_t truncConvert(float v) { return _mm_cvtt_ss2si(_mm_set_ss(v)); }
ZELT_INLINE int32_t truncConvert(double v) { return _mm_cvttsd_si32(_mm_set_sd(v)); }

// a + b in 32-bit wrap-around.
ZELT_INLINE int32_t wrapAdd(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

// Float to a 16-bit or 8-bit integer type: nearest, ties to even, saturated.
template <class T, class A>
ZELT_INLINE T saturateRound(A v) {
    constexpr A lo = static_cast<A>(sizeof(T) == 1 ? 0 : (static_cast<T>(-1) < 0 ? -32768 : 0));
    constexpr A hi = static_cast<A>(sizeof(T) == 1 ? 255 : (static_cast<T>(-1) < 0 ? 32767 : 65535));
    // Clamped first (branch-free) so the conversion stays in range; NaN
    // never reaches here.
    if constexpr (sizeof(A) == 4) {
        const __m128 c = _mm_min_ss(_mm_max_ss(_mm_set_ss(v), _mm_set_ss(lo)), _mm_set_ss(hi));
        return static_cast<T>(_mm_cvtss_si32(c));
    } else {
        const __m128d c = _mm_min_sd(_mm_max_sd(_mm_set_sd(v), _mm_set_sd(lo)), _mm_set_sd(hi));
        return static_cast<T>(_mm_cvtsd_si32(c));
    }
}

// One-channel 4 x 4 float sum in four lanes: tap rows p0 .. p3 (four taps
// each), x weights wx (lane j: tap j), y weights wy (lane k: row k).  Row
// values (e0 + e1) + (e2 + e3) with ej = wxj p(k, j); the pixel value
// (g0 + g2) + (g1 + g3) with gk = wyk rk.  The same operations, in the same
// order, as the scalar sums with Sum4::kPairs and Sum4::kCrossed.
ZELT_INLINE float sumC1x4(__m128 p0, __m128 p1, __m128 p2, __m128 p3, __m128 wx, __m128 wy) {
    const __m128 h01 = _mm_hadd_ps(_mm_mul_ps(wx, p0), _mm_mul_ps(wx, p1));
    const __m128 h23 = _mm_hadd_ps(_mm_mul_ps(wx, p2), _mm_mul_ps(wx, p3));
    const __m128 g = _mm_mul_ps(wy, _mm_hadd_ps(h01, h23));
    const __m128 pairs = _mm_add_ps(g, _mm_movehl_ps(g, g));  // (g0 + g2, g1 + g3)
    return _mm_cvtss_f32(_mm_add_ss(pairs, _mm_shuffle_ps(pairs, pairs, 1)));
}

// Four consecutive taps of a row as float lanes.
ZELT_INLINE __m128 tapsAsFloat(const uint8_t* p, uint8_t) {
    return _mm_cvtepi32_ps(_mm_cvtepu8_epi32(_mm_cvtsi32_si128(loadAt<int32_t>(p))));
}
ZELT_INLINE __m128 tapsAsFloat(const uint8_t* p, uint16_t) {
    return _mm_cvtepi32_ps(_mm_cvtepu16_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p))));
}
ZELT_INLINE __m128 tapsAsFloat(const uint8_t* p, int16_t) {
    return _mm_cvtepi32_ps(_mm_cvtepi16_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p))));
}
ZELT_INLINE __m128 tapsAsFloat(const uint8_t* p, float) { return _mm_loadu_ps(reinterpret_cast<const float*>(p)); }

// The 4 x 4 block at `tap` (rows `step` bytes apart) of a one-channel image.
template <class T>
ZELT_INLINE float blockC1x4(const uint8_t* tap, ptrdiff_t step, __m128 wx, __m128 wy) {
    return sumC1x4(tapsAsFloat(tap, T()), tapsAsFloat(tap + step, T()), tapsAsFloat(tap + 2 * step, T()),
                   tapsAsFloat(tap + 3 * step, T()), wx, wy);
}

// The Catmull-Rom edge-pixel routines of each element type, picked by type:
// pixel() for interleaved layouts, planar() for P3 and P4; Frac is the type
// of their fractions (double for 64f, float otherwise).
template <class T>
struct CubicEdgePixel;
#define ZELT_CUBIC_EDGE_PIXEL(T, t, F)                                                                     \
    template <>                                                                                            \
    struct CubicEdgePixel<T> {                                                                             \
        typedef F Frac;                                                                                    \
        static ZELT_INLINE void pixel(const T* a, int32_t s, int32_t ps, T* d, int32_t n, F fx, F fy,      \
                                      const int32_t* xo, const int32_t* yd) {                              \
            localCubicPixel_##t(a, s, ps, d, n, fx, fy, xo, yd);                                           \
        }                                                                                                  \
        static ZELT_INLINE void planar(const T* const* a, int32_t s, ptrdiff_t off, T* const* d, int32_t i, \
                                       int32_t n, F fx, F fy, const int32_t* xo, const int32_t* yd) {      \
            localCubicPixel_##t##_P(a, s, off, d, i, n, fx, fy, xo, yd);                                   \
        }                                                                                                  \
    };
ZELT_CUBIC_EDGE_PIXEL(uint8_t, 8u, float)
ZELT_CUBIC_EDGE_PIXEL(uint16_t, 16u, float)
ZELT_CUBIC_EDGE_PIXEL(int16_t, 16s, float)
ZELT_CUBIC_EDGE_PIXEL(float, 32f, float)
ZELT_CUBIC_EDGE_PIXEL(double, 64f, double)
#undef ZELT_CUBIC_EDGE_PIXEL

}  // namespace remap2d

#endif  // ZELT_PLANE_REMAP_REMAP_CUBIC_H
