// The cubic step of the volume remap and warp row walk: a separable 4x4x4
// convolution whose per-axis weights come from the mode's CubicWeightTable,
// interpolated linearly between neighbouring entries.
//
// Per voxel: the point is taken unless it lies outside the bounds (a NaN
// coordinate is not outside); per axis i = the coordinate truncated (NaN
// gives INT32_MIN), f = single(s) - i, and the four weights of the taps at
// offsets -1 .. 2 as one vector: d = t - f, a = min(|d|, 2) (2 for NaN),
// u = 100 a, j = trunc(u), w = T[j] + (T[j + 1] - T[j]) (u - j).  A NaN axis
// thus weighs its taps 0 and takes taps 0, 0, 1, 2.  Taps per axis, first
// case that holds:
//   i <= 0         0, 0, 1, 2              border
//   i == last - 1  i-1, i, i+1, i+1        border
//   i >= last      i-1, i, i, i            border
//   otherwise      i-1, i, i+1, i+2
// A voxel with no border axis reads its 16 rows as four consecutive samples
// each; a border voxel reads the 64 samples one by one.  Row sums, plane sums
// and the total are each (w0 s0 + w1 s1) + (w2 s2 + w3 s3), except the
// interior total, (w0 P0 + w2 P2) + (w1 P1 + w3 P3).  Interior integer
// results are rounded to nearest and saturated; border results follow the
// frame rule of the resize (+ 0.5000001 in double, truncated, limited).
#ifndef ZELT_VOLUME_WARP_REMAP_WARP_REMAP_CUBIC_H
#define ZELT_VOLUME_WARP_REMAP_WARP_REMAP_CUBIC_H

#include <immintrin.h>

#include <cstddef>
#include <cstdint>

#include "frame/simd.h"
#include "volume/cubic_elem.h"
#include "volume/warp_remap/cubic_weights.h"
#include "volume/warp_remap/warp_remap_walk.h"

namespace warp_remap {

// The four weights of one axis from its fraction f (all lanes f).
ZELT_INLINE __m128 cubicWeights(const float* table, __m128 f) {
    const __m128 d = _mm_sub_ps(_mm_setr_ps(-1.0f, 0.0f, 1.0f, 2.0f), f);
    const __m128 absD = _mm_andnot_ps(_mm_set1_ps(-0.0f), d);
    // minps returns its second operand when either is NaN: a NaN distance gives 2.
    const __m128 a = _mm_min_ps(absD, _mm_set1_ps(2.0f));
    const __m128 u = _mm_mul_ps(a, _mm_set1_ps(100.0f));
    const __m128i j = _mm_cvttps_epi32(u);
    const int32_t j0 = _mm_cvtsi128_si32(j), j1 = _mm_extract_epi32(j, 1), j2 = _mm_extract_epi32(j, 2),
                  j3 = _mm_extract_epi32(j, 3);
    // T[j] and T[j + 1] are adjacent: one 8-byte load per tap.
    auto pair = [table](int32_t k) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(table + k)); };
    const __m128 q01 = _mm_castsi128_ps(_mm_unpacklo_epi64(pair(j0), pair(j1)));
    const __m128 q23 = _mm_castsi128_ps(_mm_unpacklo_epi64(pair(j2), pair(j3)));
    const __m128 t0 = _mm_shuffle_ps(q01, q23, _MM_SHUFFLE(2, 0, 2, 0));
    const __m128 t1 = _mm_shuffle_ps(q01, q23, _MM_SHUFFLE(3, 1, 3, 1));
    return _mm_add_ps(t0, _mm_mul_ps(_mm_sub_ps(t1, t0), _mm_sub_ps(u, _mm_cvtepi32_ps(j))));
}

// The taps of one axis; true when the axis makes the voxel a border voxel.
ZELT_INLINE bool cubicTaps(int32_t i, int32_t last, int32_t t[4]) {
    if (i <= 0) {
        t[0] = 0, t[1] = 0, t[2] = 1, t[3] = 2;
        return true;
    }
    if (i == last - 1) {
        t[0] = i - 1, t[1] = i, t[2] = i + 1, t[3] = i + 1;
        return true;
    }
    if (i >= last) {
        t[0] = i - 1, t[1] = i, t[2] = i, t[3] = i;
        return true;
    }
    t[0] = i - 1, t[1] = i, t[2] = i + 1, t[3] = i + 2;
    return false;
}

// (v0 + v1) + (v2 + v3) of each of four vectors, as the lanes of one.
ZELT_INLINE __m128 sum4x4(__m128 a, __m128 b, __m128 c, __m128 d) {
    return _mm_hadd_ps(_mm_hadd_ps(a, b), _mm_hadd_ps(c, d));
}

// The plane sums of the four z taps, as one vector: rows(plane, rowOffset)
// gives the four x samples of a row.
template <class T, class Row>
ZELT_INLINE __m128 cubicPlaneSums(const T* const* pSrc, int32_t srcStep, const int32_t ty[4], const int32_t tz[4],
                                  __m128 wx, __m128 wy, Row row) {
    __m128 q[4];
    for (int c = 0; c < 4; ++c) {
        const T* plane = pSrc[tz[c]];
        __m128 p[4];
        for (int b = 0; b < 4; ++b) p[b] = _mm_mul_ps(row(plane + static_cast<ptrdiff_t>(ty[b]) * srcStep), wx);
        q[c] = _mm_mul_ps(sum4x4(p[0], p[1], p[2], p[3]), wy);
    }
    return sum4x4(q[0], q[1], q[2], q[3]);
}

// Interior store of an integer total: saturated, then rounded to nearest
// (the same as rounding, then saturating).
template <class T>
ZELT_INLINE T cubicInnerStore(__m128 v) {
    if constexpr (sizeof(T) == 4) {
        return _mm_cvtss_f32(v);
    } else {
        v = _mm_min_ss(_mm_max_ss(v, _mm_setzero_ps()), _mm_set_ss(volume_cubic::Elem<T>::kMax));
        return static_cast<T>(_mm_cvtss_si32(v));
    }
}

template <int32_t Mode>
struct Cubic {
    static_assert(Mode >= 4 && Mode <= 7, "cubic codes are 4 to 7");

    template <class Points>
    static ZELT_INLINE bool admits(const Points& pts) {
        return pts.notOutside();
    }

    template <class T, class Points>
    static ZELT_INLINE void voxel(const T* const* pSrc, int32_t srcStep, __m128i last, const Points& pts, T* d) {
        const float* table = kCubicWeightTables[Mode - 4].v;
        const __m128i i = pts.truncated();
        const __m128 f = _mm_sub_ps(pts.single(), _mm_cvtepi32_ps(i));
        const __m128 wx = cubicWeights(table, _mm_permute_ps(f, 0x00));
        const __m128 wy = cubicWeights(table, _mm_permute_ps(f, 0x55));
        const __m128 wz = cubicWeights(table, _mm_permute_ps(f, 0xAA));
        int32_t tx[4], ty[4], tz[4];
        const bool bx = cubicTaps(_mm_cvtsi128_si32(i), _mm_cvtsi128_si32(last), tx);
        const bool by = cubicTaps(_mm_extract_epi32(i, 1), _mm_extract_epi32(last, 1), ty);
        const bool bz = cubicTaps(_mm_extract_epi32(i, 2), _mm_extract_epi32(last, 2), tz);
        if (!(bx | by | bz)) {
            const int32_t x = tx[0];
            const __m128 z = _mm_mul_ps(cubicPlaneSums(pSrc, srcStep, ty, tz, wx, wy,
                                                       [x](const T* r) { return volume_cubic::Elem<T>::load4(r + x); }),
                                        wz);
            // (z0 + z2) + (z1 + z3)
            const __m128 s = _mm_add_ps(z, _mm_movehl_ps(z, z));
            *d = cubicInnerStore<T>(_mm_add_ss(s, _mm_movehdup_ps(s)));
        } else {
            const __m128 z = _mm_mul_ps(cubicPlaneSums(pSrc, srcStep, ty, tz, wx, wy,
                                                       [&tx](const T* r) {
                                                           return _mm_setr_ps(float(r[tx[0]]), float(r[tx[1]]),
                                                                              float(r[tx[2]]), float(r[tx[3]]));
                                                       }),
                                        wz);
            // (z0 + z1) + (z2 + z3)
            const __m128 h = _mm_hadd_ps(z, z);
            *d = volume_cubic::toFrame<T>(_mm_cvtss_f32(_mm_add_ss(h, _mm_movehdup_ps(h))));
        }
    }
};

}  // namespace warp_remap

#endif
