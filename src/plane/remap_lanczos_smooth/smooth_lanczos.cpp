// Lanczos-3 edge-smoothing kernels: the band template of smooth_band.h with
// the first table's Lanczos-3 row kernels inside the region (8u, 16u, 16s,
// 32f), and the 64f Lanczos walk with the band added (64f).
#include "plane/remap_lanczos_smooth/smooth_lanczos.h"

#include <immintrin.h>

#include <cmath>
#include <limits>

#include "plane/remap/remap_pixel.h"
#include "plane/remap_lanczos_smooth/lanczos.h"
#include "plane/remap_lanczos_smooth/lanczos_remap.h"
#include "plane/remap_lanczos_smooth/smooth_band.h"

namespace smooth2d {
namespace {

using lanczos::LayoutTraits;

constexpr Remap2DLayout remapLayout(lanczos::Layout L) { return static_cast<Remap2DLayout>(static_cast<int32_t>(L)); }

// The first table's Lanczos-3 row kernel of a type and layout.
template <class T, lanczos::Layout L>
constexpr Remap2DRowKernel kPlainRow = nullptr;
#define ZELT_SMOOTH_LANCZOS_PLAIN(t, l, T) \
    template <>                            \
    constexpr Remap2DRowKernel kPlainRow<T, lanczos::Layout::l> = &localRemapRowLanczos_##t##_##l;
#define ZELT_SMOOTH_LANCZOS_PLAIN_8U(t, l) ZELT_SMOOTH_LANCZOS_PLAIN(t, l, uint8_t)
#define ZELT_SMOOTH_LANCZOS_PLAIN_16U(t, l) ZELT_SMOOTH_LANCZOS_PLAIN(t, l, uint16_t)
#define ZELT_SMOOTH_LANCZOS_PLAIN_16S(t, l) ZELT_SMOOTH_LANCZOS_PLAIN(t, l, int16_t)
#define ZELT_SMOOTH_LANCZOS_PLAIN_32F(t, l) ZELT_SMOOTH_LANCZOS_PLAIN(t, l, float)
ZELT_REMAP2D_LAYOUTS(ZELT_SMOOTH_LANCZOS_PLAIN_8U, 8u)
ZELT_REMAP2D_LAYOUTS(ZELT_SMOOTH_LANCZOS_PLAIN_16U, 16u)
ZELT_REMAP2D_LAYOUTS(ZELT_SMOOTH_LANCZOS_PLAIN_16S, 16s)
ZELT_REMAP2D_LAYOUTS(ZELT_SMOOTH_LANCZOS_PLAIN_32F, 32f)
#undef ZELT_SMOOTH_LANCZOS_PLAIN_8U
#undef ZELT_SMOOTH_LANCZOS_PLAIN_16U
#undef ZELT_SMOOTH_LANCZOS_PLAIN_16S
#undef ZELT_SMOOTH_LANCZOS_PLAIN_32F
#undef ZELT_SMOOTH_LANCZOS_PLAIN

// Index of the first point at or after i with a NaN coordinate, or width.
ZELT_INLINE int32_t nextNaN(const float* xs, const float* ys, int32_t i, int32_t width) {
    for (; i + 4 <= width; i += 4) {
        const __m128 x = _mm_loadu_ps(xs + i), y = _mm_loadu_ps(ys + i);
        const int32_t m = _mm_movemask_ps(_mm_or_ps(_mm_cmpunord_ps(x, x), _mm_cmpunord_ps(y, y)));
        if (m) return i + __builtin_ctz(unsigned(m));
    }
    for (; i < width; ++i)
        if (std::isnan(remap2d::mapAt(xs, i)) || std::isnan(remap2d::mapAt(ys, i))) return i;
    return width;
}

// Inside the region a float32-map point takes exactly the first table's
// Lanczos-3 path (inner or border), so the row runs in two passes over
// disjoint pixels: the first table's row kernel over each run of points
// free of NaN (it writes the region's points and leaves every other pixel;
// a NaN point, which it would compute, is left out here), then the band
// template for the band points.
template <class T, lanczos::Layout L>
void lanczosSmoothRow(const void* pSrc, int32_t srcStep, void* pDstRow, const void* pxMapRow, const void* pyMapRow,
                      int32_t dstWidth, int32_t xMin, int32_t yMin, int32_t xMax, int32_t yMax, int32_t xLast,
                      int32_t yLast) {
    typedef LayoutTraits<L> LT;
    if (dstWidth < 1) return;
    const float* xs = static_cast<const float*>(pxMapRow);
    const float* ys = static_cast<const float*>(pyMapRow);
    for (int32_t i = 0; i < dstWidth;) {
        const int32_t end = nextNaN(xs, ys, i, dstWidth);
        if (end > i) {
            if constexpr (LT::kPlanar) {
                T* rows[LT::kChannels];
                for (int32_t p = 0; p < LT::kChannels; ++p) rows[p] = static_cast<T* const*>(pDstRow)[p] + i;
                kPlainRow<T, L>(pSrc, srcStep, rows, xs + i, ys + i, end - i, xMin, yMin, xMax, yMax, xLast, yLast);
            } else {
                kPlainRow<T, L>(pSrc, srcStep, static_cast<T*>(pDstRow) + ptrdiff_t(i) * LT::kStride, xs + i, ys + i,
                                end - i, xMin, yMin, xMax, yMax, xLast, yLast);
            }
        }
        i = end + 1;
    }
    // The band pass: four points at a time through the two tests of the
    // band template (its bounds; NaN fails both), the band lanes blended.
    const SmoothRow<T, remapLayout(L)> row(pSrc, srcStep, pDstRow, xMin, yMin, xMax, yMax);
    const SmoothBounds<float>& q = row.bounds;
    const __m128 sx0 = _mm_set1_ps(q.xMinF - 1.0f), sx1 = _mm_set1_ps(q.xMaxF + 1.0f);
    const __m128 sy0 = _mm_set1_ps(q.yMinF - 1.0f), sy1 = _mm_set1_ps(q.yMaxF + 1.0f);
    const __m128 rx0 = _mm_set1_ps(q.xMinF), rx1 = _mm_set1_ps(q.xMaxF);
    const __m128 ry0 = _mm_set1_ps(q.yMinF), ry1 = _mm_set1_ps(q.yMaxF);
    int32_t i = 0;
    for (; i + 4 <= dstWidth; i += 4) {
        const __m128 x = _mm_loadu_ps(xs + i), y = _mm_loadu_ps(ys + i);
        const __m128 near = _mm_and_ps(_mm_and_ps(_mm_cmpge_ps(x, sx0), _mm_cmple_ps(x, sx1)),
                                       _mm_and_ps(_mm_cmpge_ps(y, sy0), _mm_cmple_ps(y, sy1)));
        const __m128 region = _mm_and_ps(_mm_and_ps(_mm_cmpge_ps(x, rx0), _mm_cmple_ps(x, rx1)),
                                         _mm_and_ps(_mm_cmpge_ps(y, ry0), _mm_cmple_ps(y, ry1)));
        for (int32_t m = _mm_movemask_ps(_mm_andnot_ps(region, near)); m; m &= m - 1) {
            const int32_t k = i + __builtin_ctz(unsigned(m));
            row.band(remap2d::mapAt(xs, k), remap2d::mapAt(ys, k), k);
        }
    }
    for (; i < dstWidth; ++i) {
        const float x = remap2d::mapAt(xs, i), y = remap2d::mapAt(ys, i);
        if (q.classify(x, y) == Zone::kBand) row.band(x, y, i);
    }
}

// ---- 64f ------------------------------------------------------------------

// Value ch of a 64f destination pixel.
template <lanczos::Layout L>
ZELT_INLINE double* dstValue(const lanczos::Dst64f<L>& d, int32_t ch) {
    if constexpr (LayoutTraits<L>::kPlanar) return d.rows[ch] + d.index;
    else return d.pixel() + ch;
}

template <lanczos::Layout L>
void lanczosSmoothRegion64f(ZELT_REMAP2D_REGION_ARGS) {
    typedef LayoutTraits<L> LT;
    const SmoothBounds<double> bounds(xMin, yMin, xMax, yMax);
    const SrcPlanes<double, remapLayout(L)> src(pSrc);
    lanczos::walkRegion64f<L>(
        pDst, dstStep, pxMap, xMapStep, pyMap, yMapStep, dstWidth, dstHeight,
        [&](double x, double y, const lanczos::Dst64f<L>& d) {
            if (x != x || y != y) {
                // NaN: inside on its axis.  The other axis inside (or NaN)
                // makes the point a region point with NaN weights; in the
                // band or beyond, the pixel stays.
                const double o = x != x ? y : x;
                const double lo = x != x ? bounds.yMinF : bounds.xMinF, hi = x != x ? bounds.yMaxF : bounds.xMaxF;
                if (o != o || (o >= lo && o <= hi)) {
                    for (int32_t ch = 0; ch < LT::kChannels; ++ch)
                        storeAt<double>(reinterpret_cast<uint8_t*>(dstValue(d, ch)), std::numeric_limits<double>::quiet_NaN());
                }
                return;
            }
            const Zone z = bounds.classify(x, y);
            if (z == Zone::kSkip) return;
            if (z == Zone::kInside) {
                lanczos::lanczosValue64f<L>(pSrc, srcStep, x, y, xLast, yLast, d);
                return;
            }
            const BandPoint<double> p = bandPoint(bounds, x, y);
            const bool outX = x < bounds.xMinF || x > bounds.xMaxF, outY = y < bounds.yMinF || y > bounds.yMaxF;
            const double b = p.w;
            double a;
            if (outX && outY) {
                const double wx = x < bounds.xMinF ? bounds.xMinF - x : x - bounds.xMaxF;
                const double wy = y < bounds.yMinF ? bounds.yMinF - y : y - bounds.yMaxF;
                a = (1.0 - wx) * (1.0 - wy);
            } else {
                a = 1.0 - b;
            }
            const ptrdiff_t r = ptrdiff_t(p.sy) * srcStep;
            for (int32_t ch = 0; ch < LT::kChannels; ++ch) {
                const double s = loadAt<double>(src.at(ch, r, p.sx));
                uint8_t* dp = reinterpret_cast<uint8_t*>(dstValue(d, ch));
                storeAt<double>(dp, (a * s) + (b * loadAt<double>(dp)));
            }
        });
}

}  // namespace
}  // namespace smooth2d

#define ZELT_SMOOTH_LANCZOS_ROW_FORWARD \
    pSrc, srcStep, pDstRow, pxMapRow, pyMapRow, dstWidth, xMin, yMin, xMax, yMax, xLast, yLast
#define ZELT_SMOOTH_LANCZOS_DEFINE_ROW(t, l, T)                                                          \
    void localRemapRowLanczosSmooth_##t##_##l(ZELT_REMAP2D_ROW_ARGS) {                                   \
        smooth2d::lanczosSmoothRow<T, lanczos::Layout::l>(ZELT_SMOOTH_LANCZOS_ROW_FORWARD);              \
    }                                                                                                    \
    void localRemapRowLoopLanczosSmooth_##t##_##l(ZELT_REMAP2D_REGION_ARGS) {                            \
        localRemapRowLoop<&localRemapRowLanczosSmooth_##t##_##l, remap2DLayoutInfo(kRemap##l).planes>(   \
            pSrc, srcStep, pDst, dstStep, pxMap, xMapStep, pyMap, yMapStep, dstWidth, dstHeight, xMin, yMin, \
            xMax, yMax, xLast, yLast);                                                                   \
    }
#define ZELT_SMOOTH_LANCZOS_ROW_8U(t, l) ZELT_SMOOTH_LANCZOS_DEFINE_ROW(t, l, uint8_t)
#define ZELT_SMOOTH_LANCZOS_ROW_16U(t, l) ZELT_SMOOTH_LANCZOS_DEFINE_ROW(t, l, uint16_t)
#define ZELT_SMOOTH_LANCZOS_ROW_16S(t, l) ZELT_SMOOTH_LANCZOS_DEFINE_ROW(t, l, int16_t)
#define ZELT_SMOOTH_LANCZOS_ROW_32F(t, l) ZELT_SMOOTH_LANCZOS_DEFINE_ROW(t, l, float)
ZELT_REMAP2D_LAYOUTS(ZELT_SMOOTH_LANCZOS_ROW_8U, 8u)
ZELT_REMAP2D_LAYOUTS(ZELT_SMOOTH_LANCZOS_ROW_16U, 16u)
ZELT_REMAP2D_LAYOUTS(ZELT_SMOOTH_LANCZOS_ROW_16S, 16s)
ZELT_REMAP2D_LAYOUTS(ZELT_SMOOTH_LANCZOS_ROW_32F, 32f)

#define ZELT_SMOOTH_LANCZOS_DEFINE_64F(t, l)                                                                     \
    void localRemapRowLanczosSmooth_##t##_##l(ZELT_REMAP2D_REGION_ARGS) {                                        \
        smooth2d::lanczosSmoothRegion64f<lanczos::Layout::l>(pSrc, srcStep, pDst, dstStep, pxMap, xMapStep, pyMap, \
                                                             yMapStep, dstWidth, dstHeight, xMin, yMin, xMax, yMax, \
                                                             xLast, yLast);                                      \
    }
ZELT_REMAP2D_LAYOUTS(ZELT_SMOOTH_LANCZOS_DEFINE_64F, 64f)
