// The Lanczos-3 inner path: a point whose 6 x 6 taps all lie inside the
// source image, weights looked up in lanczos3Table_32f with linear
// interpolation, everything in float32.  One template over element type
// (uint8_t, uint16_t, int16_t, float) and layout, in two forms with the same
// bits: lanczosInner (4-lane SSE) and lanczosInnerModel (scalar, the model
// the vector form is tested against).
//
// Weights of one axis from its offset e in [-2^-23, 1) (dx = x - ix for the
// columns, dy for the rows): m = (-e) - 2; for k = 0..5 a = |m + k|,
// p = min(a, 3), q = 100 p, n = trunc(q), t = q - n,
// u_k = T[n] + t (T[n + 1] - T[n]); then u_k / S with the column sum
// S = ((u0 + u4) + (u1 + u5)) + (u2 + u3) and the row sum
// S = ((u0 + u2) + (u1 + u3)) + (u4 + u5).  The vector form computes the
// twelve as {columns 0..3}, {columns 4, 5, rows 0, 1}, {rows 2..5}.
//
// Value of one channel, t_k = s_k wx_k and g_r = h_r wy_r:
//   order A (C1, P3, P4): h_r = ((t0 + t1) + t4) + ((t2 + t3) + t5),
//                         v = ((g0 + g4) + g2) + ((g1 + g5) + g3);
//   order B (C3, C4, AC4): h_r = ((t0 + t1) + (t2 + t3)) + (t4 + t5),
//                          v = ((g0 + g1) + (g2 + g3)) + (g4 + g5).
// Order A works four taps of a row at a time, order B all channels of a
// tap at once.  Integer results are rounded in the current rounding mode
// and saturated; 32f results are stored unrounded.
//
// Preconditions: the 36 taps lie inside the source image; interleaved
// sources and destinations of 16u, 16s and 32f are aligned to their element.
// Reads: exactly the taps' elements (C3 three per tap; C4 and AC4 four, the
// fourth of AC4 computed and dropped).  Writes: the channels computed.
#ifndef ZELT_PLANE_REMAP_LANCZOS_SMOOTH_LANCZOS_INNER_H
#define ZELT_PLANE_REMAP_LANCZOS_SMOOTH_LANCZOS_INNER_H

#include <immintrin.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "frame/simd.h"

// The sampled kernel (described in lanczos.h).
extern const float lanczos3Table_32f[302];

namespace lanczos {

// The pixel layouts of the single-plane kernel tables, in their code order.
enum class Layout : int32_t { C1 = 0, C3 = 1, AC4 = 2, P3 = 3, C4 = 4, P4 = 5 };

template <Layout L>
struct LayoutTraits {
    static constexpr bool kPlanar = L == Layout::P3 || L == Layout::P4;
    // Elements per pixel (interleaved) and channels or planes computed.
    static constexpr int32_t kStride = L == Layout::C1 ? 1 : L == Layout::C3 ? 3 : kPlanar ? 1 : 4;
    static constexpr int32_t kChannels = L == Layout::C1 ? 1 : L == Layout::C4 || L == Layout::P4 ? 4 : 3;
    static constexpr bool kOrderA = L == Layout::C1 || kPlanar;
};

// p moved by a signed byte count, pointer-sized.
template <class T>
ZELT_INLINE const T* byteOffset(const T* p, ptrdiff_t bytes) {
    return reinterpret_cast<const T*>(reinterpret_cast<const uint8_t*>(p) + bytes);
}

// Row r of a block whose row 0 is row0.
template <class T>
ZELT_INLINE const T* rowAt(const T* row0, int32_t srcStep, int32_t r) {
    return byteOffset(row0, ptrdiff_t(r) * srcStep);
}

// Nearest integer in the current rounding mode, saturated to T.
template <class T>
ZELT_INLINE T roundSaturate(float v) {
    if constexpr (std::is_same_v<T, float>) {
        return v;
    } else {
        int32_t i = _mm_cvtss_si32(_mm_set_ss(v));
        constexpr int32_t lo = std::is_same_v<T, int16_t> ? -32768 : 0;
        constexpr int32_t hi = std::is_same_v<T, uint8_t> ? 255 : std::is_same_v<T, int16_t> ? 32767 : 65535;
        return T(i < lo ? lo : i > hi ? hi : i);
    }
}

// ---- Scalar model ---------------------------------------------------------

ZELT_INLINE float tableWeightModel(float m, int32_t k) {
    const float a = std::fabs(m + float(k));
    const float p = a < 3.0f ? a : 3.0f;
    const float q = p * 100.0f;
    const int32_t n = _mm_cvtt_ss2si(_mm_set_ss(q));
    const float t = q - float(n);
    const float t0 = lanczos3Table_32f[n], t1 = lanczos3Table_32f[n + 1];
    return t0 + t * (t1 - t0);
}

// w[0..5] the column weights from dx, w[6..11] the row weights from dy.
inline void innerWeightsModel(float dx, float dy, float w[12]) {
    float u[12];
    const float mx = (-dx) - 2.0f, my = (-dy) - 2.0f;
    for (int32_t k = 0; k < 6; ++k) {
        u[k] = tableWeightModel(mx, k);
        u[6 + k] = tableWeightModel(my, k);
    }
    const float* c = u;
    const float* r = u + 6;
    const float sx = ((c[0] + c[4]) + (c[1] + c[5])) + (c[2] + c[3]);
    const float sy = ((r[0] + r[2]) + (r[1] + r[3])) + (r[4] + r[5]);
    for (int32_t k = 0; k < 6; ++k) {
        w[k] = c[k] / sx;
        w[6 + k] = r[k] / sy;
    }
}

template <class T>
ZELT_INLINE float sampleModel(const T* p) {
    T s;
    std::memcpy(&s, p, sizeof(T));
    return float(s);
}

// One channel whose tap (0, 0) is at first; taps stride elements apart.
template <class T, bool kOrderA>
inline float channelModel(const T* first, int32_t srcStep, int32_t stride, const float w[12]) {
    const float* wx = w;
    const float* wy = w + 6;
    float g[6];
    for (int32_t r = 0; r < 6; ++r) {
        const T* row = rowAt(first, srcStep, r);
        float t[6];
        for (int32_t k = 0; k < 6; ++k) t[k] = sampleModel(row + k * stride) * wx[k];
        const float h = kOrderA ? ((t[0] + t[1]) + t[4]) + ((t[2] + t[3]) + t[5])
                                : ((t[0] + t[1]) + (t[2] + t[3])) + (t[4] + t[5]);
        g[r] = h * wy[r];
    }
    return kOrderA ? ((g[0] + g[4]) + g[2]) + ((g[1] + g[5]) + g[3]) : ((g[0] + g[1]) + (g[2] + g[3])) + (g[4] + g[5]);
}

template <class T>
ZELT_INLINE void storeElement(T* p, T v) {
    std::memcpy(p, &v, sizeof(T));
}

// Interleaved: pTap0 is channel 0 of tap (0, 0), pDst the destination pixel.
template <class T, Layout L>
    requires(!LayoutTraits<L>::kPlanar)
void lanczosInnerModel(const T* pTap0, int32_t srcStep, float dx, float dy, T* pDst) {
    typedef LayoutTraits<L> LT;
    float w[12];
    innerWeightsModel(dx, dy, w);
    for (int32_t c = 0; c < LT::kChannels; ++c)
        storeElement(pDst + c, roundSaturate<T>(channelModel<T, LT::kOrderA>(pTap0 + c, srcStep, LT::kStride, w)));
}

// Planar: tap (0, 0) of plane p at tapOffset bytes after srcPlanes[p]; the
// value goes to dstRows[p][dstIndex].
template <class T, Layout L>
    requires(LayoutTraits<L>::kPlanar)
void lanczosInnerModel(const T* const* srcPlanes, ptrdiff_t tapOffset, int32_t srcStep, float dx, float dy,
                       T* const* dstRows, int32_t dstIndex) {
    float w[12];
    innerWeightsModel(dx, dy, w);
    for (int32_t p = 0; p < LayoutTraits<L>::kChannels; ++p) {
        storeElement(dstRows[p] + dstIndex,
                     roundSaturate<T>(channelModel<T, true>(byteOffset(srcPlanes[p], tapOffset), srcStep, 1, w)));
    }
}

// ---- 4-lane SSE form ------------------------------------------------------

typedef zsimd::Vec4 V4;

// The twelve weights in the lane arrangement {wx0..3}, {wx4, wx5, wy0, wy1},
// {wy2..5}; stored one after the other they read wx0..5, wy0..5.
struct InnerWeights {
    __m128 a, b, c;
};

// Table weights of four taps at the distances |m|: T[n] + t (T[n+1] - T[n]).
ZELT_INLINE __m128 tableWeights(__m128 m) {
    const __m128 p = V4::min(V4::abs(m), V4::set(3.0f));
    const __m128 q = V4::mul(p, V4::set(100.0f));
    const __m128i n = _mm_cvttps_epi32(q);
    const __m128 t = V4::sub(q, _mm_cvtepi32_ps(n));
    // Each index's pair T[n], T[n + 1], then the two halves apart.
    const __m128 z = V4::zero();
    alignas(16) int32_t idx[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(idx), n);
    const __m64* pair[4];
    for (int32_t i = 0; i < 4; ++i) pair[i] = reinterpret_cast<const __m64*>(lanczos3Table_32f + idx[i]);
    const __m128 p01 = _mm_loadh_pi(_mm_loadl_pi(z, pair[0]), pair[1]);
    const __m128 p23 = _mm_loadh_pi(_mm_loadl_pi(z, pair[2]), pair[3]);
    const __m128 lo = _mm_shuffle_ps(p01, p23, _MM_SHUFFLE(2, 0, 2, 0));
    const __m128 hi = _mm_shuffle_ps(p01, p23, _MM_SHUFFLE(3, 1, 3, 1));
    return V4::add(lo, V4::mul(t, V4::sub(hi, lo)));
}

ZELT_INLINE InnerWeights innerWeights(float dx, float dy) {
    const float mx = (-dx) - 2.0f, my = (-dy) - 2.0f;
    const __m128 ua = tableWeights(V4::add(V4::set(mx), V4::set(0.0f, 1.0f, 2.0f, 3.0f)));
    const __m128 ub = tableWeights(V4::add(V4::set(mx, mx, my, my), V4::set(4.0f, 5.0f, 0.0f, 1.0f)));
    const __m128 uc = tableWeights(V4::add(V4::set(my), V4::set(2.0f, 3.0f, 4.0f, 5.0f)));
    // {c0 + c4, c1 + c5, r0 + r2, r1 + r3}, then its adjacent lanes added:
    // lane 0 (c0 + c4) + (c1 + c5), lane 2 (r0 + r2) + (r1 + r3).
    const __m128 x = V4::add(ua, ub);
    const __m128 y = V4::add(ub, V4::lowHalves(uc, uc));
    const __m128 pairs = _mm_blend_ps(x, y, 0xC);
    const __m128 quads = V4::add(pairs, _mm_shuffle_ps(pairs, pairs, _MM_SHUFFLE(2, 3, 0, 1)));
    // {c2, c3, r4, r5}: lane 0 c2 + c3, lane 2 r4 + r5.
    const __m128 tail = _mm_shuffle_ps(ua, uc, _MM_SHUFFLE(3, 2, 3, 2));
    const __m128 tails = V4::add(tail, _mm_shuffle_ps(tail, tail, _MM_SHUFFLE(2, 3, 0, 1)));
    const __m128 s = V4::add(quads, tails);
    InnerWeights w;
    w.a = V4::div(ua, V4::lane<0>(s));
    w.b = V4::div(ub, _mm_shuffle_ps(s, s, _MM_SHUFFLE(2, 2, 0, 0)));
    w.c = V4::div(uc, V4::lane<2>(s));
    return w;
}

// Samples widened to float32: four consecutive (load4), two consecutive in
// lanes 0 and 1 (load2), three consecutive with lane 3 zero (load3).
template <class T>
ZELT_INLINE __m128 widen(__m128i v) {
    if constexpr (std::is_same_v<T, uint8_t>) return _mm_cvtepi32_ps(_mm_cvtepu8_epi32(v));
    else if constexpr (std::is_same_v<T, uint16_t>) return _mm_cvtepi32_ps(_mm_cvtepu16_epi32(v));
    else return _mm_cvtepi32_ps(_mm_cvtepi16_epi32(v));
}
template <size_t kBytes>
ZELT_INLINE __m128i loadBytes(const void* p) {
    if constexpr (kBytes == 8) {
        double d;
        std::memcpy(&d, p, 8);
        return _mm_castpd_si128(_mm_set_sd(d));
    } else {
        uint32_t u = 0;
        std::memcpy(&u, p, kBytes);
        return _mm_cvtsi32_si128(int32_t(u));
    }
}
template <class T>
ZELT_INLINE __m128 load4(const T* p) {
    if constexpr (std::is_same_v<T, float>) return _mm_loadu_ps(p);
    else return widen<T>(loadBytes<4 * sizeof(T)>(p));
}
template <class T>
ZELT_INLINE __m128 load2(const T* p) {
    if constexpr (std::is_same_v<T, float>) return _mm_castsi128_ps(loadBytes<8>(p));
    else return widen<T>(loadBytes<2 * sizeof(T)>(p));
}
template <class T>
ZELT_INLINE __m128 load3(const T* p) {
    if constexpr (std::is_same_v<T, float>) {
        return _mm_insert_ps(_mm_castsi128_ps(loadBytes<8>(p)), _mm_load_ss(p + 2), 0x20);
    } else if constexpr (std::is_same_v<T, uint8_t>) {
        uint16_t lo;
        std::memcpy(&lo, p, 2);
        return widen<T>(_mm_cvtsi32_si128(int32_t(uint32_t(lo) | uint32_t(p[2]) << 16)));
    } else {
        T hi;
        std::memcpy(&hi, p + 2, 2);
        return widen<T>(_mm_insert_epi16(loadBytes<4>(p), hi, 2));
    }
}

// Order A: one channel with its taps in consecutive elements.
template <class T>
ZELT_INLINE float channelOrderA(const T* first, int32_t srcStep, const InnerWeights& w) {
    __m128 x[3];
    for (int32_t i = 0; i < 3; ++i) {
        const T* r0 = rowAt(first, srcStep, 2 * i);
        const T* r1 = rowAt(first, srcStep, 2 * i + 1);
        const __m128 p0 = V4::mul(load4(r0), w.a), p1 = V4::mul(load4(r1), w.a);
        const __m128 q0 = V4::mul(load2(r0 + 4), w.b), q1 = V4::mul(load2(r1 + 4), w.b);
        // {(t0 + t1) + t4, (t2 + t3) + t5} of both rows.
        x[i] = V4::add(V4::hadd(p0, p1), V4::lowHalves(q0, q1));
    }
    const __m128 h0123 = V4::hadd(x[0], x[1]);
    const __m128 h45 = V4::hadd(x[2], x[2]);
    const __m128 g0123 = V4::mul(h0123, _mm_shuffle_ps(w.b, w.c, _MM_SHUFFLE(1, 0, 3, 2)));
    const __m128 g45 = V4::mul(h45, V4::highHalves(w.c, w.c));
    // {(g0 + g4) + g2, (g1 + g5) + g3}, then the two added.
    const __m128 d = V4::add(V4::add(g0123, g45), V4::highHalves(g0123, g0123));
    return _mm_cvtss_f32(_mm_add_ss(d, V4::lane<1>(d)));
}

// Order B: all channels of a pixel at once; kLoad elements read per tap.
template <class T, int32_t kStride, int32_t kLoad>
ZELT_INLINE __m128 pixelOrderB(const T* first, int32_t srcStep, const InnerWeights& w) {
    alignas(16) float wm[12];
    V4::storeA(wm, w.a);
    V4::storeA(wm + 4, w.b);
    V4::storeA(wm + 8, w.c);
    __m128 g[6];
    for (int32_t r = 0; r < 6; ++r) {
        const T* row = rowAt(first, srcStep, r);
        __m128 t[6];
        for (int32_t k = 0; k < 6; ++k) {
            const __m128 s = kLoad == 3 ? load3(row + k * kStride) : load4(row + k * kStride);
            t[k] = V4::mul(s, _mm_broadcast_ss(wm + k));
        }
        const __m128 h = V4::add(V4::add(V4::add(t[0], t[1]), V4::add(t[2], t[3])), V4::add(t[4], t[5]));
        g[r] = V4::mul(h, _mm_broadcast_ss(wm + 6 + r));
    }
    return V4::add(V4::add(V4::add(g[0], g[1]), V4::add(g[2], g[3])), V4::add(g[4], g[5]));
}

// Stores the first kChannels lanes of v, rounded and saturated to T.
template <class T, int32_t kChannels>
ZELT_INLINE void storeLanes(T* p, __m128 v) {
    if constexpr (std::is_same_v<T, float>) {
        if constexpr (kChannels == 4) {
            _mm_storeu_ps(p, v);
        } else {
            const double lo = _mm_cvtsd_f64(_mm_castps_pd(v));
            std::memcpy(p, &lo, 8);
            _mm_store_ss(p + 2, _mm_movehl_ps(v, v));
        }
    } else {
        const __m128i i = _mm_cvtps_epi32(v);
        __m128i packed;
        if constexpr (std::is_same_v<T, uint8_t>) packed = _mm_packus_epi16(_mm_packus_epi32(i, i), i);
        else if constexpr (std::is_same_v<T, uint16_t>) packed = _mm_packus_epi32(i, i);
        else packed = _mm_packs_epi32(i, i);
        if constexpr (sizeof(T) == 1) {
            const uint32_t u = uint32_t(_mm_cvtsi128_si32(packed));
            std::memcpy(p, &u, kChannels);
        } else {
            const double lo = _mm_cvtsd_f64(_mm_castsi128_pd(packed));
            std::memcpy(p, &lo, 2 * kChannels);
        }
    }
}

// Interleaved: pTap0 is channel 0 of tap (0, 0), pDst the destination pixel.
template <class T, Layout L>
    requires(!LayoutTraits<L>::kPlanar)
ZELT_INLINE void lanczosInner(const T* pTap0, int32_t srcStep, float dx, float dy, T* pDst) {
    typedef LayoutTraits<L> LT;
    const InnerWeights w = innerWeights(dx, dy);
    if constexpr (LT::kOrderA)
        storeElement(pDst, roundSaturate<T>(channelOrderA(pTap0, srcStep, w)));
    else
        storeLanes<T, LT::kChannels>(pDst, pixelOrderB<T, LT::kStride, LT::kStride>(pTap0, srcStep, w));
}

// Planar: tap (0, 0) of plane p at tapOffset bytes after srcPlanes[p]; the
// value goes to dstRows[p][dstIndex].
template <class T, Layout L>
    requires(LayoutTraits<L>::kPlanar)
ZELT_INLINE void lanczosInner(const T* const* srcPlanes, ptrdiff_t tapOffset, int32_t srcStep, float dx, float dy,
                              T* const* dstRows, int32_t dstIndex) {
    const InnerWeights w = innerWeights(dx, dy);
    for (int32_t p = 0; p < LayoutTraits<L>::kChannels; ++p) {
        storeElement(dstRows[p] + dstIndex,
                     roundSaturate<T>(channelOrderA(byteOffset(srcPlanes[p], tapOffset), srcStep, w)));
    }
}

}  // namespace lanczos

#endif  // ZELT_PLANE_REMAP_LANCZOS_SMOOTH_LANCZOS_INNER_H
