// Whole-region nearest edge-smoothing kernels: the band rule, and inside the
// region a bit-for-bit copy of source pixel (trunc(x + 0.5), trunc(y + 0.5)).
#include "plane/remap_lanczos_smooth/smooth.h"
#include "plane/remap_lanczos_smooth/smooth_band.h"

namespace smooth2d {
namespace {

// One SmoothRow serves the whole region: source rows are addressed absolutely through rowOffset,
// while the destination and both map pointers move down one row per pass.
template <class T, Remap2DLayout L>
void nearestSmoothRegion(const void* pSrc, int32_t srcStep, void* pDst, int32_t dstStep, const void* pxMap,
                         int32_t xMapStep, const void* pyMap, int32_t yMapStep, int32_t dstWidth, int32_t dstHeight,
                         int32_t xMin, int32_t yMin, int32_t xMax, int32_t yMax) {
    typedef Work<T> M;
    // M carries coordinates only; samples travel as B, so no value is converted or rounded on the
    // way.
    typedef remap2d::Bits<T> B;
    if (dstHeight < 1 || dstWidth < 1) return;
    // Not const, because advance moves its destination after each row.
    SmoothRow<T, L> row(pSrc, srcStep, pDst, xMin, yMin, xMax, yMax);
    const uint8_t* xRow = static_cast<const uint8_t*>(pxMap);
    const uint8_t* yRow = static_cast<const uint8_t*>(pyMap);
    for (int32_t j = 0; j < dstHeight; ++j) {
        // x + 0.5 is rounded to M before the truncation; the index is kept
        // at most at the region's last column (row), which inexact float32
        // bounds from 2^24 on could otherwise pass.
        row.run(xRow, yRow, dstWidth, [&](M x, M y, int32_t i) {
            // Halves go up: x = 2.5 gives 3.0 and column 3, x = 2.25 gives 2.75 and column 2. For
            // the cap, an xMax of 16777219 becomes 16777220 in float32, so x = 16777220 can pass
            // the bounds test and must come back to 16777219.
            const int32_t ix = truncIndex(x + M(0.5), xMax);
            const ptrdiff_t r = row.rowOffset(truncIndex(y + M(0.5), yMax));
            for (int32_t ch = 0; ch < SmoothRow<T, L>::kValues; ++ch)
                storeAt<B>(row.dst.at(ch, 0, i), loadAt<B>(row.src.at(ch, r, ix)));
        });
        // Must follow run, since the lambda writes at row offset 0 of the current destination row.
        row.dst.advance(dstStep);
        xRow += static_cast<ptrdiff_t>(xMapStep);
        yRow += static_cast<ptrdiff_t>(yMapStep);
    }
}

}  // namespace
}  // namespace smooth2d

// The last source column and row go unused because the index is already capped at xMax and yMax.
// No row-loop wrapper is needed, as the template walks the rows itself.
#define ZELT_SMOOTH2D_DEFINE_NEAREST(t, l, T)                                                             \
    void localRemapNearestSmooth_##t##_##l(ZELT_REMAP2D_REGION_ARGS) {                                    \
        (void)xLast;                                                                                      \
        (void)yLast;                                                                                      \
        smooth2d::nearestSmoothRegion<T, kRemap##l>(pSrc, srcStep, pDst, dstStep, pxMap, xMapStep, pyMap, \
                                                    yMapStep, dstWidth, dstHeight, xMin, yMin, xMax, yMax); \
    }
// The layout list passes only (t, l), so these adapters bind the element type, which must match
// the suffix given below.
#define ZELT_SMOOTH2D_NEAREST_8U(t, l) ZELT_SMOOTH2D_DEFINE_NEAREST(t, l, uint8_t)
#define ZELT_SMOOTH2D_NEAREST_16U(t, l) ZELT_SMOOTH2D_DEFINE_NEAREST(t, l, uint16_t)
#define ZELT_SMOOTH2D_NEAREST_16S(t, l) ZELT_SMOOTH2D_DEFINE_NEAREST(t, l, int16_t)
#define ZELT_SMOOTH2D_NEAREST_32F(t, l) ZELT_SMOOTH2D_DEFINE_NEAREST(t, l, float)
#define ZELT_SMOOTH2D_NEAREST_64F(t, l) ZELT_SMOOTH2D_DEFINE_NEAREST(t, l, double)
ZELT_REMAP2D_LAYOUTS(ZELT_SMOOTH2D_NEAREST_8U, 8u)
ZELT_REMAP2D_LAYOUTS(ZELT_SMOOTH2D_NEAREST_16U, 16u)
ZELT_REMAP2D_LAYOUTS(ZELT_SMOOTH2D_NEAREST_16S, 16s)
ZELT_REMAP2D_LAYOUTS(ZELT_SMOOTH2D_NEAREST_32F, 32f)
ZELT_REMAP2D_LAYOUTS(ZELT_SMOOTH2D_NEAREST_64F, 64f)
