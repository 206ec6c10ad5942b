// Catmull-Rom edge-smoothing row kernels of every type and layout, and the
// row-loop wrappers of column 3.  Inside the region, per axis, in the
// working precision (float32; float64 for 64f):
//   ix = trunc(x + 1e-7), fraction tx = x - ix (slightly negative just below
//   an integer);
//   inner path when 1 <= ix <= xLast - 2 and 1 <= iy <= yLast - 2: taps
//   ix - 1 .. ix + 2 with h = t 0.5, m = t - 1, g = m h, q = (t t) 3,
//     w0 = (g m)(-1), w1 = (q - t 5) h + 1, w2 = ((t 4 - q) + 1) h, w3 = g t;
//   border path otherwise: the taps of ix clamped into the image by
//   localCubicTaps and the pixel from localCubicPixel_<type> (planar: _P), in
//   double precision, rounding integers by floor(v + 0.5).
// The two paths round integers differently, so the value may step by one
// unit where the path changes.  The index test is made on the integers, so
// it stays exact for images wider than 2^24 columns.
#include "plane/remap_lanczos_smooth/smooth_band.h"
#include "plane/remap_lanczos_smooth/smooth_cubic.h"
#include "plane/remap_lanczos_smooth/smooth_cubic_block.h"

namespace smooth2d {
namespace {

// The weights of fraction t (a scalar, or both axes in one vector).
template <class M, class V>
ZELT_INLINE void catmullWeights(V t, V (&w)[4]) {
    const V h = t * M(0.5), m = t + M(-1), g = m * h, q = (t * t) * M(3);
    w[0] = (g * m) * M(-1);
    w[1] = (q - t * M(5)) * h + M(1);
    w[2] = ((t * M(4) - q) + M(1)) * h;
    w[3] = g * t;
}

template <class T, Remap2DLayout L>
void catmullSmoothRow(const void* pSrc, int32_t srcStep, void* pDstRow, const void* pxMapRow, const void* pyMapRow,
                      int32_t dstWidth, int32_t xMin, int32_t yMin, int32_t xMax, int32_t yMax, int32_t xLast,
                      int32_t yLast) {
    typedef Work<T> M;
    typedef Layout<T, L> Lay;
    if (dstWidth < 1) return;
    const SmoothRow<T, L> row(pSrc, srcStep, pDstRow, xMin, yMin, xMax, yMax);
    const M nudge = static_cast<M>(1e-7);
    const int32_t xInner = xLast - 2, yInner = yLast - 2;
    const auto inside = [&](M x, M y, int32_t i) {
        const int32_t ix = remap2d::truncConvert(x + nudge), iy = remap2d::truncConvert(y + nudge);
        const M tx = x - static_cast<M>(ix), ty = y - static_cast<M>(iy);
        if (ix >= 1 && ix <= xInner && iy >= 1 && iy <= yInner) {
            typename AxisPair<M>::V w[4];
            catmullWeights<M>(AxisPair<M>::make(tx, ty), w);
            M wx[4], wy[4];
            splitWeights(w, wx, wy);
            cubicBlock(row, ix - 1, iy - 1, wx, wy, i);
            return;
        }
        int32_t xt[4], yt[4];
        localCubicTaps(static_cast<double>(ix), xLast + 1, xt);
        localCubicTaps(static_cast<double>(iy), yLast + 1, yt);
        const int32_t xOffsets[4] = {xt[0], xt[1] - xt[0], xt[2] - xt[0], xt[3] - xt[0]};
        const int32_t yDeltas[4] = {yt[3] - yt[0], yt[1] - yt[0], yt[2] - yt[1], yt[3] - yt[2]};
        if constexpr (Lay::kPlanar) {
            // The routine takes the offset as an int32 byte count (formed
            // in 32-bit wrap-around: planes beyond 2 GiB cannot be named).
            const int32_t offset = static_cast<int32_t>(static_cast<uint32_t>(yt[0]) * static_cast<uint32_t>(srcStep) +
                                                        static_cast<uint32_t>(xt[0]) * sizeof(T));
            remap2d::CubicEdgePixel<T>::planar(static_cast<const T* const*>(pSrc), srcStep, offset, static_cast<T* const*>(pDstRow),
                                 i, Lay::kPlanes, tx, ty, xOffsets, yDeltas);
        } else {
            const T* first = reinterpret_cast<const T*>(row.src.at(0, row.rowOffset(yt[0]), xt[0]));
            remap2d::CubicEdgePixel<T>::pixel(first, srcStep, Lay::kInfo.elements, reinterpret_cast<T*>(row.dst.at(0, 0, i)),
                                      Lay::kValues, tx, ty, xOffsets, yDeltas);
        }
    };
    // Four region points, taken together only when all four take the inner
    // path on both axes.
    const __m128i one = _mm_set1_epi32(1), xTop = _mm_set1_epi32(xInner), yTop = _mm_set1_epi32(yInner);
    const auto block4 = [&](__m128 x, __m128 y, int32_t i) {
        if constexpr (std::is_same_v<M, float>) {
            const __m128 n = _mm_set1_ps(1e-7f);
            const __m128i ix = _mm_cvttps_epi32(_mm_add_ps(x, n)), iy = _mm_cvttps_epi32(_mm_add_ps(y, n));
            // 1 <= i <= top; INT32_MIN from an unconvertible sum fails the first.
            const __m128i bad = _mm_or_si128(_mm_or_si128(_mm_cmplt_epi32(ix, one), _mm_cmpgt_epi32(ix, xTop)),
                                             _mm_or_si128(_mm_cmplt_epi32(iy, one), _mm_cmpgt_epi32(iy, yTop)));
            if (!_mm_testz_si128(bad, bad)) return false;
            typedef AxisPair<float>::V V;
            V wxv[4], wyv[4];
            catmullWeights<float>(reinterpret_cast<V>(_mm_sub_ps(x, _mm_cvtepi32_ps(ix))), wxv);
            catmullWeights<float>(reinterpret_cast<V>(_mm_sub_ps(y, _mm_cvtepi32_ps(iy))), wyv);
            __m128 wx[4], wy[4];
            for (int k = 0; k < 4; ++k) wx[k] = reinterpret_cast<__m128>(wxv[k]), wy[k] = reinterpret_cast<__m128>(wyv[k]);
            alignas(16) int32_t x0[4], y0[4];
            _mm_store_si128(reinterpret_cast<__m128i*>(x0), _mm_sub_epi32(ix, one));
            _mm_store_si128(reinterpret_cast<__m128i*>(y0), _mm_sub_epi32(iy, one));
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

#define ZELT_SMOOTH2D_DEFINE_CATMULL(t, l, T)                                                             \
    void localRemapRowCatmullRomSmooth_##t##_##l(ZELT_REMAP2D_ROW_ARGS) {                                 \
        smooth2d::catmullSmoothRow<T, kRemap##l>(ZELT_SMOOTH2D_ROW_FORWARD);                              \
    }                                                                                                     \
    void localRemapRowLoopCatmullRomSmooth_##t##_##l(ZELT_REMAP2D_REGION_ARGS) {                          \
        localRemapRowLoop<&localRemapRowCatmullRomSmooth_##t##_##l, remap2DLayoutInfo(kRemap##l).planes>( \
            pSrc, srcStep, pDst, dstStep, pxMap, xMapStep, pyMap, yMapStep, dstWidth, dstHeight,          \
            xMin, yMin, xMax, yMax, xLast, yLast);                                                        \
    }
#define ZELT_SMOOTH2D_CATMULL_8U(t, l) ZELT_SMOOTH2D_DEFINE_CATMULL(t, l, uint8_t)
#define ZELT_SMOOTH2D_CATMULL_16U(t, l) ZELT_SMOOTH2D_DEFINE_CATMULL(t, l, uint16_t)
#define ZELT_SMOOTH2D_CATMULL_16S(t, l) ZELT_SMOOTH2D_DEFINE_CATMULL(t, l, int16_t)
#define ZELT_SMOOTH2D_CATMULL_32F(t, l) ZELT_SMOOTH2D_DEFINE_CATMULL(t, l, float)
#define ZELT_SMOOTH2D_CATMULL_64F(t, l) ZELT_SMOOTH2D_DEFINE_CATMULL(t, l, double)
ZELT_REMAP2D_LAYOUTS(ZELT_SMOOTH2D_CATMULL_8U, 8u)
ZELT_REMAP2D_LAYOUTS(ZELT_SMOOTH2D_CATMULL_16U, 16u)
ZELT_REMAP2D_LAYOUTS(ZELT_SMOOTH2D_CATMULL_16S, 16s)
ZELT_REMAP2D_LAYOUTS(ZELT_SMOOTH2D_CATMULL_32F, 32f)
ZELT_REMAP2D_LAYOUTS(ZELT_SMOOTH2D_CATMULL_64F, 64f)
