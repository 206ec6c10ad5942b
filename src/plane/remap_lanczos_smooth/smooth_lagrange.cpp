// Lagrange edge-smoothing row kernels of every type and layout, and the
// row-loop wrappers of column 2.  Inside the region, per axis, in the
// working precision (float32; float64 for 64f):
//   c = min(trunc(x), xLast - 2), window start x0 = c - 1 when c > 0, else 0;
//   t = (x - x0) - 1, the taps at t = -1, 0, 1, 2;
//   t2 = t t, h = t 0.5, s6 = t (1/6), s3 = t (1/3) (1/6 and 1/3 rounded to
//   the working precision), and the weights
//     w(-1) = t2 (0.5 - s6) - s3      w(0) = (t2 - 1)(h - 1)
//     w(1)  = h (t - t2) + t          w(2) = (t2 - 1) s6.
// These differ from the first table's Lagrange rows (8u fixed point, 32f
// coefficient form) by design.
#include "plane/remap_lanczos_smooth/smooth_band.h"
#include "plane/remap_lanczos_smooth/smooth_cubic.h"
#include "plane/remap_lanczos_smooth/smooth_cubic_block.h"

namespace smooth2d {
namespace {

// Window start of one axis of an inside point.  trunc(v) >= 0 here; the
// unsigned min also brings the INT32_MIN of a coordinate from 2^31 on back
// to the last window.
template <class M>
ZELT_INLINE int32_t windowStart(M v, uint32_t cLimit) {
    const uint32_t t = static_cast<uint32_t>(remap2d::truncConvert(v));
    const int32_t c = static_cast<int32_t>(t < cLimit ? t : cLimit);
    return c > 0 ? c - 1 : c;
}

// The weights of position t (a scalar, or both axes in one vector).
template <class M, class V>
ZELT_INLINE void lagrangeWeights(V t, V (&w)[4]) {
    constexpr M kSixth = M(1) / M(6), kThird = M(1) / M(3), kHalf = M(0.5), kOne = M(1);
    const V t2 = t * t, h = t * kHalf, s6 = t * kSixth, s3 = t * kThird;
    w[0] = t2 * (kHalf - s6) - s3;
    w[1] = (t2 - kOne) * (h - kOne);
    w[2] = h * (t - t2) + t;
    w[3] = (t2 - kOne) * s6;
}

// Relies on xLast >= 3 and yLast >= 3.
template <class T, Remap2DLayout L>
void lagrangeSmoothRow(const void* pSrc, int32_t srcStep, void* pDstRow, const void* pxMapRow, const void* pyMapRow,
                       int32_t dstWidth, int32_t xMin, int32_t yMin, int32_t xMax, int32_t yMax, int32_t xLast,
                       int32_t yLast) {
    typedef Work<T> M;
    if (dstWidth < 1) return;
    const SmoothRow<T, L> row(pSrc, srcStep, pDstRow, xMin, yMin, xMax, yMax);
    const uint32_t xc = static_cast<uint32_t>(xLast - 2), yc = static_cast<uint32_t>(yLast - 2);
    const __m128i xLimit = _mm_set1_epi32(xLast - 2), yLimit = _mm_set1_epi32(yLast - 2);
    const auto inside = [&](M x, M y, int32_t i) {
        const int32_t x0 = windowStart(x, xc), y0 = windowStart(y, yc);
        typedef AxisPair<M> P;
        const typename P::V t = (P::make(x, y) - P::make(static_cast<M>(x0), static_cast<M>(y0))) - M(1);
        typename P::V w[4];
        lagrangeWeights<M>(t, w);
        M wx[4], wy[4];
        splitWeights(w, wx, wy);
        cubicBlock(row, x0, y0, wx, wy, i);
    };
    // Four inside points: the window rule lane by lane (the unsigned min as
    // in windowStart, then c - 1 where c > 0).
    const auto block4 = [&](__m128 x, __m128 y, int32_t i) {
        if constexpr (std::is_same_v<M, float>) {
            const __m128i zero = _mm_setzero_si128();
            __m128i cx = _mm_min_epu32(_mm_cvttps_epi32(x), xLimit), cy = _mm_min_epu32(_mm_cvttps_epi32(y), yLimit);
            cx = _mm_add_epi32(cx, _mm_cmpgt_epi32(cx, zero));
            cy = _mm_add_epi32(cy, _mm_cmpgt_epi32(cy, zero));
            typedef AxisPair<float>::V V;
            const V tx = (reinterpret_cast<V>(x) - reinterpret_cast<V>(_mm_cvtepi32_ps(cx))) - 1.0f;
            const V ty = (reinterpret_cast<V>(y) - reinterpret_cast<V>(_mm_cvtepi32_ps(cy))) - 1.0f;
            V wxv[4], wyv[4];
            lagrangeWeights<float>(tx, wxv);
            lagrangeWeights<float>(ty, wyv);
            __m128 wx[4], wy[4];
            for (int k = 0; k < 4; ++k) wx[k] = reinterpret_cast<__m128>(wxv[k]), wy[k] = reinterpret_cast<__m128>(wyv[k]);
            alignas(16) int32_t x0[4], y0[4];
            _mm_store_si128(reinterpret_cast<__m128i*>(x0), cx);
            _mm_store_si128(reinterpret_cast<__m128i*>(y0), cy);
            cubicBlocks4(row, x0, y0, wx, wy, i);
            return true;
        } else {
            return false;  // 64f: one point at a time
        }
    };
    runCubicRow(row, pxMapRow, pyMapRow, dstWidth, inside, block4);
}

}  // namespace
}  // namespace smooth2d

#define ZELT_SMOOTH2D_ROW_FORWARD pSrc, srcStep, pDstRow, pxMapRow, pyMapRow, dstWidth, xMin, yMin, xMax, yMax, xLast, yLast

#define ZELT_SMOOTH2D_DEFINE_LAGRANGE(t, l, T)                                                          \
    void localRemapRowLagrangeSmooth_##t##_##l(ZELT_REMAP2D_ROW_ARGS) {                                 \
        smooth2d::lagrangeSmoothRow<T, kRemap##l>(ZELT_SMOOTH2D_ROW_FORWARD);                           \
    }                                                                                                   \
    void localRemapRowLoopLagrangeSmooth_##t##_##l(ZELT_REMAP2D_REGION_ARGS) {                          \
        localRemapRowLoop<&localRemapRowLagrangeSmooth_##t##_##l, remap2DLayoutInfo(kRemap##l).planes>( \
            pSrc, srcStep, pDst, dstStep, pxMap, xMapStep, pyMap, yMapStep, dstWidth, dstHeight,        \
            xMin, yMin, xMax, yMax, xLast, yLast);                                                      \
    }
#define ZELT_SMOOTH2D_LAGRANGE_8U(t, l) ZELT_SMOOTH2D_DEFINE_LAGRANGE(t, l, uint8_t)
#define ZELT_SMOOTH2D_LAGRANGE_16U(t, l) ZELT_SMOOTH2D_DEFINE_LAGRANGE(t, l, uint16_t)
#define ZELT_SMOOTH2D_LAGRANGE_16S(t, l) ZELT_SMOOTH2D_DEFINE_LAGRANGE(t, l, int16_t)
#define ZELT_SMOOTH2D_LAGRANGE_32F(t, l) ZELT_SMOOTH2D_DEFINE_LAGRANGE(t, l, float)
#define ZELT_SMOOTH2D_LAGRANGE_64F(t, l) ZELT_SMOOTH2D_DEFINE_LAGRANGE(t, l, double)
ZELT_REMAP2D_LAYOUTS(ZELT_SMOOTH2D_LAGRANGE_8U, 8u)
ZELT_REMAP2D_LAYOUTS(ZELT_SMOOTH2D_LAGRANGE_16U, 16u)
ZELT_REMAP2D_LAYOUTS(ZELT_SMOOTH2D_LAGRANGE_16S, 16s)
ZELT_REMAP2D_LAYOUTS(ZELT_SMOOTH2D_LAGRANGE_32F, 32f)
ZELT_REMAP2D_LAYOUTS(ZELT_SMOOTH2D_LAGRANGE_64F, 64f)
