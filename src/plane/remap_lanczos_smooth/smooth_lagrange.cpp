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

template <class M>
ZELT_INLINE void lagrangeWeights(M v, int32_t v0, M (&w)[4]) {
    constexpr M kSixth = M(1) / M(6), kThird = M(1) / M(3), kHalf = M(0.5), kOne = M(1);
    const M t = (v - static_cast<M>(v0)) - kOne;
    const M t2 = t * t, h = t * kHalf, s6 = t * kSixth, s3 = t * kThird;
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
    row.run(pxMapRow, pyMapRow, dstWidth, [&](M x, M y, int32_t i) {
        const int32_t x0 = windowStart(x, xc), y0 = windowStart(y, yc);
        M wx[4], wy[4];
        lagrangeWeights(x, x0, wx);
        lagrangeWeights(y, y0, wy);
        cubicBlock(row, x0, y0, wx, wy, i);
    });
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
