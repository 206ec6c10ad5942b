// The 4 x 4 block sum shared by the edge-smoothing Lagrange rows and the
// inner path of the Catmull-Rom rows: sixteen consecutive taps, weights per
// column and per row, in the working precision of the element type.
//   row values  R_r = sum of s(r, k) wx_k, added in pairs;
//   value       v = sum of R_r wy_r: crossed pairs for C1 and the planar
//               layouts, pairs for C3, C4, AC4; 64f: crossed pairs for both
//               sums (C1, planar) or in order for both (C3, C4, AC4).
// Integer types round v to nearest (ties to even) and saturate; 32f and 64f
// store it.
#ifndef ZELT_PLANE_REMAP_LANCZOS_SMOOTH_SMOOTH_CUBIC_BLOCK_H
#define ZELT_PLANE_REMAP_LANCZOS_SMOOTH_SMOOTH_CUBIC_BLOCK_H

#include "plane/remap/remap_cubic.h"
#include "plane/remap_lanczos_smooth/smooth_band.h"

namespace smooth2d {

using remap2d::Sum4;
using remap2d::sum4;

template <class T, Remap2DLayout L>
struct CubicOrders {
    static constexpr bool kOne = Layout<T, L>::kPlanar || remap2DLayoutInfo(L).elements == 1;
    static constexpr bool kDouble = std::is_same_v<T, double>;
    static constexpr Sum4 kRow = kDouble ? (kOne ? Sum4::kCrossed : Sum4::kInOrder) : Sum4::kPairs;
    static constexpr Sum4 kPixel = kDouble ? kRow : (kOne ? Sum4::kCrossed : Sum4::kPairs);
};

// The x and y values of a point in two lanes of one vector of the working
// precision: the weight formulas run once for both axes, lane by lane
// (each lane rounded as the scalar operation would be).
template <class M>
struct AxisPair;
template <>
struct AxisPair<float> {
    typedef float V __attribute__((vector_size(16)));
    static ZELT_INLINE V make(float x, float y) { return V{x, y, 0.0f, 0.0f}; }
};
template <>
struct AxisPair<double> {
    typedef double V __attribute__((vector_size(16)));
    static ZELT_INLINE V make(double x, double y) { return V{x, y}; }
};

// Splits four two-lane weight vectors into the column and row weights.
template <class M, class V>
ZELT_INLINE void splitWeights(const V (&w)[4], M (&wx)[4], M (&wy)[4]) {
    for (int k = 0; k < 4; ++k) wx[k] = w[k][0], wy[k] = w[k][1];
}

template <class T, class M>
ZELT_INLINE T cubicInsideStore(M v) {
    if constexpr (std::is_floating_point_v<T>) return static_cast<T>(v);
    else return remap2d::saturateRound<T>(v);
}

// count (3 or 4) consecutive elements as float lanes (lane 3 is 0 for 3);
// reads exactly those elements.
template <class T, int32_t kCount>
ZELT_INLINE __m128 loadLanes(const uint8_t* p) {
    if constexpr (std::is_same_v<T, float>) {
        if constexpr (kCount == 4) return _mm_loadu_ps(reinterpret_cast<const float*>(p));
        else return _mm_movelh_ps(_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p))),
                                  _mm_castsi128_ps(_mm_cvtsi32_si128(loadAt<int32_t>(p + 8))));
    } else if constexpr (sizeof(T) == 1) {
        const int32_t b = kCount == 4 ? loadAt<int32_t>(p) : (p[0] | (p[1] << 8) | (p[2] << 16));
        return _mm_cvtepi32_ps(_mm_cvtepu8_epi32(_mm_cvtsi32_si128(b)));
    } else {
        const __m128i lo = _mm_cvtsi32_si128(loadAt<int32_t>(p));
        const __m128i w = kCount == 4 ? _mm_insert_epi32(lo, loadAt<int32_t>(p + 4), 1)
                                      : _mm_insert_epi16(lo, loadAt<uint16_t>(p + 4), 2);
        if constexpr (std::is_signed_v<T>) return _mm_cvtepi32_ps(_mm_cvtepi16_epi32(w));
        else return _mm_cvtepi32_ps(_mm_cvtepu16_epi32(w));
    }
}

// Writes destination pixel i of the row from the block whose first tap is
// column x0 of row y0 (every tap inside the image).  Single precision: C1 and
// the planar layouts weight a tap row as one four-lane vector (the pair sums
// by two horizontal additions, the rows crossed by a fold of the halves);
// the interleaved layouts weight whole pixels, one lane per channel.
template <class T, Remap2DLayout L>
ZELT_INLINE void cubicBlock(const SmoothRow<T, L>& row, int32_t x0, int32_t y0, const Work<T> (&wx)[4],
                            const Work<T> (&wy)[4], int32_t i) {
    typedef Work<T> M;
    typedef CubicOrders<T, L> O;
    constexpr ptrdiff_t kTap = Layout<T, L>::kPlanar ? static_cast<ptrdiff_t>(sizeof(T)) : Layout<T, L>::kPixelBytes;
    constexpr int32_t kValues = SmoothRow<T, L>::kValues;
    const ptrdiff_t step = row.srcStep;
    const ptrdiff_t r0 = row.rowOffset(y0);
    if constexpr (std::is_same_v<M, float> && O::kOne) {
        static_assert(O::kRow == Sum4::kPairs && O::kPixel == Sum4::kCrossed, "C1 and planar sum orders");
        const __m128 vx = _mm_loadu_ps(wx), vy = _mm_loadu_ps(wy);
        for (int32_t ch = 0; ch < kValues; ++ch)
            storeAt<T>(row.dst.at(ch, 0, i),
                       cubicInsideStore<T>(remap2d::blockC1x4<T>(row.src.at(ch, r0, x0), step, vx, vy)));
    } else if constexpr (std::is_same_v<M, float>) {
        static_assert(O::kRow == Sum4::kPairs && O::kPixel == Sum4::kPairs, "interleaved sum orders");
        constexpr int32_t kLoad = remap2DLayoutInfo(L).elements;
        const uint8_t* tap = row.src.at(0, r0, x0);
        __m128 r[4];
        for (int k = 0; k < 4; ++k, tap += step) {
            const __m128 a0 = _mm_mul_ps(_mm_set1_ps(wx[0]), loadLanes<T, kLoad>(tap));
            const __m128 a1 = _mm_mul_ps(_mm_set1_ps(wx[1]), loadLanes<T, kLoad>(tap + kTap));
            const __m128 a2 = _mm_mul_ps(_mm_set1_ps(wx[2]), loadLanes<T, kLoad>(tap + 2 * kTap));
            const __m128 a3 = _mm_mul_ps(_mm_set1_ps(wx[3]), loadLanes<T, kLoad>(tap + 3 * kTap));
            r[k] = _mm_add_ps(_mm_add_ps(a0, a1), _mm_add_ps(a2, a3));
        }
        const __m128 v = _mm_add_ps(_mm_add_ps(_mm_mul_ps(r[0], _mm_set1_ps(wy[0])), _mm_mul_ps(r[1], _mm_set1_ps(wy[1]))),
                                    _mm_add_ps(_mm_mul_ps(r[2], _mm_set1_ps(wy[2])), _mm_mul_ps(r[3], _mm_set1_ps(wy[3]))));
        alignas(16) float out[4];
        _mm_store_ps(out, v);
        for (int32_t ch = 0; ch < kValues; ++ch) storeAt<T>(row.dst.at(ch, 0, i), cubicInsideStore<T>(out[ch]));
    } else {
        for (int32_t ch = 0; ch < kValues; ++ch) {
            const uint8_t* tap = row.src.at(ch, r0, x0);
            M r[4];
            for (int k = 0; k < 4; ++k, tap += step)
                r[k] = sum4<O::kRow>(wx[0] * static_cast<M>(loadAt<T>(tap)),
                                     wx[1] * static_cast<M>(loadAt<T>(tap + kTap)),
                                     wx[2] * static_cast<M>(loadAt<T>(tap + 2 * kTap)),
                                     wx[3] * static_cast<M>(loadAt<T>(tap + 3 * kTap)));
            const M v = sum4<O::kPixel>(r[0] * wy[0], r[1] * wy[1], r[2] * wy[2], r[3] * wy[3]);
            storeAt<T>(row.dst.at(ch, 0, i), cubicInsideStore<T>(v));
        }
    }
}


// One row of a cubic member: the classification of every point, with the
// single-precision types taking four points at a time through one four-way
// region test when all four lie in the region; block4(x, y, i) then writes
// pixels i .. i + 3 and returns true, or returns false without writing when
// it cannot take the four (they then go one by one).  inside(x, y, i) writes
// one inside point.
template <class T, Remap2DLayout L, class Inside, class Block4>
ZELT_INLINE void runCubicRow(const SmoothRow<T, L>& row, const void* pxMapRow, const void* pyMapRow, int32_t width,
                             Inside&& inside, Block4&& block4) {
    typedef Work<T> M;
    const uint8_t* xs = static_cast<const uint8_t*>(pxMapRow);
    const uint8_t* ys = static_cast<const uint8_t*>(pyMapRow);
    auto point = [&](M x, M y, int32_t i) {
        const Zone z = row.bounds.classify(x, y);
        if (z == Zone::kBand) row.band(x, y, i);
        else if (z == Zone::kInside) inside(x, y, i);
    };
    int32_t i = 0;
    if constexpr (std::is_same_v<M, float>) {
        const SmoothBounds<float>& b = row.bounds;
        const __m128 x0 = _mm_set1_ps(b.xMinF), x1 = _mm_set1_ps(b.xMaxF);
        const __m128 y0 = _mm_set1_ps(b.yMinF), y1 = _mm_set1_ps(b.yMaxF);
        for (; i + 4 <= width; i += 4) {
            const __m128 x = _mm_loadu_ps(reinterpret_cast<const float*>(xs + static_cast<ptrdiff_t>(i) * 4));
            const __m128 y = _mm_loadu_ps(reinterpret_cast<const float*>(ys + static_cast<ptrdiff_t>(i) * 4));
            const __m128 in = _mm_and_ps(_mm_and_ps(_mm_cmpge_ps(x, x0), _mm_cmple_ps(x, x1)),
                                         _mm_and_ps(_mm_cmpge_ps(y, y0), _mm_cmple_ps(y, y1)));
            if (_mm_movemask_ps(in) == 0xF && block4(x, y, i)) continue;
            alignas(16) float xv[4], yv[4];
            _mm_store_ps(xv, x);
            _mm_store_ps(yv, y);
            for (int32_t k = 0; k < 4; ++k) point(xv[k], yv[k], i + k);
        }
    }
    for (; i < width; ++i)
        point(loadAt<M>(xs + static_cast<ptrdiff_t>(i) * sizeof(M)), loadAt<M>(ys + static_cast<ptrdiff_t>(i) * sizeof(M)), i);
}

// Four points' weights, w[j] lane k the weight of tap j of point k: writes
// pixels i .. i + 3 from the blocks at (x0[k], y0[k]).
template <class T, Remap2DLayout L>
ZELT_INLINE void cubicBlocks4(const SmoothRow<T, L>& row, const int32_t (&x0)[4], const int32_t (&y0)[4],
                              __m128 (&wx)[4], __m128 (&wy)[4], int32_t i) {
    _MM_TRANSPOSE4_PS(wx[0], wx[1], wx[2], wx[3]);
    _MM_TRANSPOSE4_PS(wy[0], wy[1], wy[2], wy[3]);
    for (int32_t k = 0; k < 4; ++k) {
        if constexpr (CubicOrders<T, L>::kOne) {
            const ptrdiff_t r0 = row.rowOffset(y0[k]);
            for (int32_t ch = 0; ch < SmoothRow<T, L>::kValues; ++ch)
                storeAt<T>(row.dst.at(ch, 0, i + k),
                           cubicInsideStore<T>(remap2d::blockC1x4<T>(row.src.at(ch, r0, x0[k]), row.srcStep, wx[k], wy[k])));
        } else {
            alignas(16) float a[4], c[4];
            _mm_store_ps(a, wx[k]);
            _mm_store_ps(c, wy[k]);
            cubicBlock(row, x0[k], y0[k], a, c, i + k);
        }
    }
}

}  // namespace smooth2d

#endif  // ZELT_PLANE_REMAP_LANCZOS_SMOOTH_SMOOTH_CUBIC_BLOCK_H
