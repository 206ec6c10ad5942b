// Lanczos-3 edge-smoothing kernels: the band template of smooth_band.h with
// the Lanczos inner and border paths inside the region (8u, 16u, 16s, 32f),
// and the 64f Lanczos walk with the band added (64f).
#include "plane/remap_lanczos_smooth/smooth_lanczos.h"

#include <immintrin.h>

#include <limits>

#include "plane/remap_lanczos_smooth/lanczos.h"
#include "plane/remap_lanczos_smooth/lanczos_remap.h"
#include "plane/remap_lanczos_smooth/smooth_band.h"

namespace smooth2d {
namespace {

using lanczos::LayoutTraits;

constexpr Remap2DLayout remapLayout(lanczos::Layout L) { return static_cast<Remap2DLayout>(static_cast<int32_t>(L)); }

template <class T>
ZELT_INLINE const T* atByte(const void* base, ptrdiff_t bytes) {
    return reinterpret_cast<const T*>(static_cast<const uint8_t*>(base) + bytes);
}

// The border routines of each element type, by overload.
#define ZELT_SMOOTH_LANCZOS_BORDER(T, S)                                                                          \
    ZELT_INLINE void borderPixel(const T* p, int32_t step, int32_t stride, T* d, int32_t ch, float fx, float fy,  \
                                 const int32_t* xo, const int32_t* yd) {                                         \
        localLanczosPixel_##S(p, step, stride, d, ch, fx, fy, xo, yd);                                           \
    }                                                                                                            \
    ZELT_INLINE void borderPixel(const T* const* p, int32_t step, ptrdiff_t off, T* const* d, int32_t i, int32_t n, \
                                 float fx, float fy, const int32_t* xo, const int32_t* yd) {                     \
        localLanczosPixel_##S##_P(p, step, off, d, i, n, fx, fy, xo, yd);                                        \
    }
ZELT_SMOOTH_LANCZOS_BORDER(uint8_t, 8u)
ZELT_SMOOTH_LANCZOS_BORDER(uint16_t, 16u)
ZELT_SMOOTH_LANCZOS_BORDER(int16_t, 16s)
ZELT_SMOOTH_LANCZOS_BORDER(float, 32f)
#undef ZELT_SMOOTH_LANCZOS_BORDER

// One inside point of a float32-map row: ix = trunc(x + 1e-7f) in float32,
// dx = x - ix (y alike); the inner path when the taps ix - 2 .. ix + 3 of
// both axes lie in the image, else the clamped taps and the border routine
// with the tap-0 distances -2 - dx, -2 - dy.
template <class T, lanczos::Layout L>
ZELT_INLINE void lanczosPoint(const void* pSrc, int32_t srcStep, void* pDstRow, float x, float y, int32_t i,
                              int32_t xLast, int32_t yLast) {
    typedef LayoutTraits<L> LT;
    constexpr ptrdiff_t kPixelBytes = ptrdiff_t(LT::kStride) * ptrdiff_t(sizeof(T));
    const __m128 bias = _mm_set_ss(1e-7f);
    const int32_t ix = _mm_cvtt_ss2si(_mm_add_ss(_mm_set_ss(x), bias));
    const int32_t iy = _mm_cvtt_ss2si(_mm_add_ss(_mm_set_ss(y), bias));
    const float dx = x - float(ix), dy = y - float(iy);
    if (ix >= 2 && ix < xLast - 2 && iy >= 2 && iy < yLast - 2) {
        const ptrdiff_t tap = ptrdiff_t(iy - 2) * srcStep + ptrdiff_t(ix - 2) * kPixelBytes;
        if constexpr (LT::kPlanar)
            lanczos::lanczosInner<T, L>(static_cast<const T* const*>(pSrc), tap, srcStep, dx, dy,
                                        static_cast<T* const*>(pDstRow), i);
        else
            lanczos::lanczosInner<T, L>(atByte<T>(pSrc, tap), srcStep, dx, dy,
                                        static_cast<T*>(pDstRow) + ptrdiff_t(i) * LT::kStride);
        return;
    }
    int32_t xt[6], yt[6];
    localLanczosTaps(double(ix), xLast + 1, xt);
    localLanczosTaps(double(iy), yLast + 1, yt);
    int32_t xOffsets[6], yDeltas[6];
    xOffsets[0] = xt[0];
    yDeltas[0] = yt[5] - yt[0];
    for (int32_t k = 1; k < 6; ++k) {
        xOffsets[k] = xt[k] - xt[0];
        yDeltas[k] = yt[k] - yt[k - 1];
    }
    const ptrdiff_t tap = ptrdiff_t(yt[0]) * srcStep + ptrdiff_t(xt[0]) * kPixelBytes;
    const float fx = -2.0f - dx, fy = -2.0f - dy;
    if constexpr (LT::kPlanar)
        borderPixel(static_cast<const T* const*>(pSrc), srcStep, tap, static_cast<T* const*>(pDstRow), i,
                    LT::kChannels, fx, fy, xOffsets, yDeltas);
    else
        borderPixel(atByte<T>(pSrc, tap), srcStep, LT::kStride, static_cast<T*>(pDstRow) + ptrdiff_t(i) * LT::kStride,
                    LT::kChannels, fx, fy, xOffsets, yDeltas);
}

template <class T, lanczos::Layout L>
void lanczosSmoothRow(const void* pSrc, int32_t srcStep, void* pDstRow, const void* pxMapRow, const void* pyMapRow,
                      int32_t dstWidth, int32_t xMin, int32_t yMin, int32_t xMax, int32_t yMax, int32_t xLast,
                      int32_t yLast) {
    if (dstWidth < 1) return;
    const SmoothRow<T, remapLayout(L)> row(pSrc, srcStep, pDstRow, xMin, yMin, xMax, yMax);
    row.run(pxMapRow, pyMapRow, dstWidth, [&](float x, float y, int32_t i) {
        lanczosPoint<T, L>(pSrc, srcStep, pDstRow, x, y, i, xLast, yLast);
    });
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
                        *dstValue(d, ch) = std::numeric_limits<double>::quiet_NaN();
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
                double* dp = dstValue(d, ch);
                *dp = (a * s) + (b * *dp);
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
