// Lanczos-3 row kernels of 8u, 16u, 16s and 32f (one template over element
// type and layout; the types differ only in the inner path's loads and
// stores and in the border pixel routine), the row-loop wrappers of column
// 4, and the whole-region 64f kernels.
#include "plane/remap_lanczos_smooth/lanczos_remap.h"

#include <immintrin.h>

namespace lanczos {
namespace {

// The border pixel routines of each element type, by overload.
#define ZELT_LANCZOS_BORDER_OVERLOADS(T, S)                                                                     \
    ZELT_INLINE void borderPixel(const T* p, int32_t step, int32_t stride, T* d, int32_t ch, float fx, float fy, \
                                 const int32_t* xo, const int32_t* yd) {                                        \
        localLanczosPixel_##S(p, step, stride, d, ch, fx, fy, xo, yd);                                          \
    }                                                                                                           \
    ZELT_INLINE void borderPixelP(const T* const* p, int32_t step, ptrdiff_t off, T* const* d, int32_t i,        \
                                  int32_t n, float fx, float fy, const int32_t* xo, const int32_t* yd) {        \
        localLanczosPixel_##S##_P(p, step, off, d, i, n, fx, fy, xo, yd);                                       \
    }
ZELT_LANCZOS_BORDER_OVERLOADS(uint8_t, 8u)
ZELT_LANCZOS_BORDER_OVERLOADS(uint16_t, 16u)
ZELT_LANCZOS_BORDER_OVERLOADS(int16_t, 16s)
ZELT_LANCZOS_BORDER_OVERLOADS(float, 32f)
#undef ZELT_LANCZOS_BORDER_OVERLOADS

// Clamped taps of both axes and the tap description of the pixel routines:
// xOffsets[k] = tx_k - tx_0, yDeltas = {ty_5 - ty_0, ty_k - ty_(k-1)}.
struct ClampedTaps {
    int32_t tx0, ty0;
    int32_t xOffsets[6], yDeltas[6];
};
ZELT_INLINE ClampedTaps clampedTaps(double cx, double cy, int32_t xLast, int32_t yLast) {
    int32_t tx[6], ty[6];
    localLanczosTaps(cx, xLast + 1, tx);
    localLanczosTaps(cy, yLast + 1, ty);
    ClampedTaps t;
    t.tx0 = tx[0];
    t.ty0 = ty[0];
    t.xOffsets[0] = 0;
    t.yDeltas[0] = ty[5] - ty[0];
    for (int32_t k = 1; k < 6; ++k) {
        t.xOffsets[k] = tx[k] - tx[0];
        t.yDeltas[k] = ty[k] - ty[k - 1];
    }
    return t;
}

// Whether the taps i - 2 .. i + 3 of both axes lie in the image.
ZELT_INLINE bool innerTaps(int32_t ix, int32_t iy, int32_t xLast, int32_t yLast) {
    return ix >= 2 && ix < xLast - 2 && iy >= 2 && iy < yLast - 2;
}

template <class T>
ZELT_INLINE const T* atByte(const void* base, ptrdiff_t bytes) {
    return reinterpret_cast<const T*>(static_cast<const uint8_t*>(base) + bytes);
}

template <class T, Layout L>
void lanczosRow(const void* pSrc, int32_t srcStep, void* pDstRow, const void* pxMapRow, const void* pyMapRow,
                int32_t width, int32_t xMin, int32_t yMin, int32_t xMax, int32_t yMax, int32_t xLast, int32_t yLast) {
    typedef LayoutTraits<L> LT;
    constexpr ptrdiff_t kPixelBytes = ptrdiff_t(LT::kStride) * ptrdiff_t(sizeof(T));
    const float* xs = static_cast<const float*>(pxMapRow);
    const float* ys = static_cast<const float*>(pyMapRow);
    const float x0 = float(xMin), x1 = float(xMax), y0 = float(yMin), y1 = float(yMax);
    const __m128 bias = _mm_set_ss(1e-7f);
    for (int32_t j = 0; j < width; ++j) {
        const float x = xs[j], y = ys[j];
        if (x < x0 || x > x1 || y < y0 || y > y1) continue;
        const int32_t ix = _mm_cvtt_ss2si(_mm_add_ss(_mm_set_ss(x), bias));
        const int32_t iy = _mm_cvtt_ss2si(_mm_add_ss(_mm_set_ss(y), bias));
        const float fx = x - float(ix), fy = y - float(iy);
        if (innerTaps(ix, iy, xLast, yLast)) {
            const ptrdiff_t tap = ptrdiff_t(iy - 2) * srcStep + ptrdiff_t(ix - 2) * kPixelBytes;
            if constexpr (LT::kPlanar) {
                lanczosInner<T, L>(static_cast<const T* const*>(pSrc), tap, srcStep, fx, fy,
                                   static_cast<T* const*>(pDstRow), j);
            } else {
                lanczosInner<T, L>(atByte<T>(pSrc, tap), srcStep, fx, fy, static_cast<T*>(pDstRow) + ptrdiff_t(j) * LT::kStride);
            }
        } else {
            const ClampedTaps t = clampedTaps(double(ix), double(iy), xLast, yLast);
            const ptrdiff_t tap = ptrdiff_t(t.ty0) * srcStep + ptrdiff_t(t.tx0) * kPixelBytes;
            const float d0x = -2.0f - fx, d0y = -2.0f - fy;
            if constexpr (LT::kPlanar) {
                borderPixelP(static_cast<const T* const*>(pSrc), srcStep, tap, static_cast<T* const*>(pDstRow), j,
                             LT::kChannels, d0x, d0y, t.xOffsets, t.yDeltas);
            } else {
                borderPixel(atByte<T>(pSrc, tap), srcStep, LT::kStride, static_cast<T*>(pDstRow) + ptrdiff_t(j) * LT::kStride,
                            LT::kChannels, d0x, d0y, t.xOffsets, t.yDeltas);
            }
        }
    }
}

}  // namespace

template <Layout L>
void lanczosValue64f(const void* pSrc, int32_t srcStep, double x, double y, int32_t xLast, int32_t yLast,
                     const Dst64f<L>& dst) {
    typedef LayoutTraits<L> LT;
    const int32_t ix = _mm_cvttsd_si32(_mm_set_sd(x + 1e-7));
    const int32_t iy = _mm_cvttsd_si32(_mm_set_sd(y + 1e-7));
    const double d0x = (double(ix) - 2.0) - x, d0y = (double(iy) - 2.0) - y;
    if (innerTaps(ix, iy, xLast, yLast)) {
        const ptrdiff_t tap = ptrdiff_t(iy - 2) * srcStep + ptrdiff_t(ix - 2) * LT::kStride * 8;
        if constexpr (LT::kPlanar)
            localLanczosPixelInner_64f_P(static_cast<const double* const*>(pSrc), srcStep, tap, dst.rows, dst.index,
                                         LT::kChannels, d0x, d0y);
        else
            localLanczosPixelInner_64f(atByte<double>(pSrc, tap), srcStep, LT::kStride, dst.pixel(), LT::kChannels,
                                       d0x, d0y);
    } else {
        const ClampedTaps t = clampedTaps(x, y, xLast, yLast);
        const ptrdiff_t tap = ptrdiff_t(t.ty0) * srcStep + ptrdiff_t(t.tx0) * LT::kStride * 8;
        if constexpr (LT::kPlanar)
            localLanczosPixel_64f_P(static_cast<const double* const*>(pSrc), srcStep, tap, dst.rows, dst.index,
                                    LT::kChannels, d0x, d0y, t.xOffsets, t.yDeltas);
        else
            localLanczosPixel_64f(atByte<double>(pSrc, tap), srcStep, LT::kStride, dst.pixel(), LT::kChannels, d0x,
                                  d0y, t.xOffsets, t.yDeltas);
    }
}

template void lanczosValue64f<Layout::C1>(const void*, int32_t, double, double, int32_t, int32_t,
                                          const Dst64f<Layout::C1>&);
template void lanczosValue64f<Layout::C3>(const void*, int32_t, double, double, int32_t, int32_t,
                                          const Dst64f<Layout::C3>&);
template void lanczosValue64f<Layout::AC4>(const void*, int32_t, double, double, int32_t, int32_t,
                                           const Dst64f<Layout::AC4>&);
template void lanczosValue64f<Layout::P3>(const void*, int32_t, double, double, int32_t, int32_t,
                                          const Dst64f<Layout::P3>&);
template void lanczosValue64f<Layout::C4>(const void*, int32_t, double, double, int32_t, int32_t,
                                          const Dst64f<Layout::C4>&);
template void lanczosValue64f<Layout::P4>(const void*, int32_t, double, double, int32_t, int32_t,
                                          const Dst64f<Layout::P4>&);

namespace {

// The 64f member: points in the region (double comparisons; NaN outside)
// get the Lanczos value, every other pixel keeps its own.
template <Layout L>
void lanczosRegion64f(ZELT_REMAP2D_REGION_ARGS) {
    const double x0 = xMin, x1 = xMax, y0 = yMin, y1 = yMax;
    walkRegion64f<L>(pDst, dstStep, pxMap, xMapStep, pyMap, yMapStep, dstWidth, dstHeight,
                     [&](double x, double y, const Dst64f<L>& d) {
                         if (x >= x0 && x <= x1 && y >= y0 && y <= y1)
                             lanczosValue64f<L>(pSrc, srcStep, x, y, xLast, yLast, d);
                     });
}

}  // namespace
}  // namespace lanczos

#define ZELT_LANCZOS_ROW_FORWARD pSrc, srcStep, pDstRow, pxMapRow, pyMapRow, dstWidth, xMin, yMin, xMax, yMax, xLast, yLast
#define ZELT_LANCZOS_DEFINE_ROW(t, l, T)                                                                   \
    void localRemapRowLanczos_##t##_##l(ZELT_REMAP2D_ROW_ARGS) {                                           \
        lanczos::lanczosRow<T, lanczos::Layout::l>(ZELT_LANCZOS_ROW_FORWARD);                              \
    }                                                                                                      \
    void localRemapRowLoopLanczos_##t##_##l(ZELT_REMAP2D_REGION_ARGS) {                                    \
        localRemapRowLoop<&localRemapRowLanczos_##t##_##l, remap2DLayoutInfo(kRemap##l).planes>(            \
            pSrc, srcStep, pDst, dstStep, pxMap, xMapStep, pyMap, yMapStep, dstWidth, dstHeight, xMin, yMin, \
            xMax, yMax, xLast, yLast);                                                                     \
    }
#define ZELT_LANCZOS_ROW_8U(t, l) ZELT_LANCZOS_DEFINE_ROW(t, l, uint8_t)
#define ZELT_LANCZOS_ROW_16U(t, l) ZELT_LANCZOS_DEFINE_ROW(t, l, uint16_t)
#define ZELT_LANCZOS_ROW_16S(t, l) ZELT_LANCZOS_DEFINE_ROW(t, l, int16_t)
#define ZELT_LANCZOS_ROW_32F(t, l) ZELT_LANCZOS_DEFINE_ROW(t, l, float)
ZELT_REMAP2D_LAYOUTS(ZELT_LANCZOS_ROW_8U, 8u)
ZELT_REMAP2D_LAYOUTS(ZELT_LANCZOS_ROW_16U, 16u)
ZELT_REMAP2D_LAYOUTS(ZELT_LANCZOS_ROW_16S, 16s)
ZELT_REMAP2D_LAYOUTS(ZELT_LANCZOS_ROW_32F, 32f)

#define ZELT_LANCZOS_DEFINE_64F(t, l) \
    void localRemapRowLanczos_##t##_##l(ZELT_REMAP2D_REGION_ARGS) { \
        lanczos::lanczosRegion64f<lanczos::Layout::l>(pSrc, srcStep, pDst, dstStep, pxMap, xMapStep, pyMap, yMapStep, \
                                                      dstWidth, dstHeight, xMin, yMin, xMax, yMax, xLast, yLast); \
    }
ZELT_REMAP2D_LAYOUTS(ZELT_LANCZOS_DEFINE_64F, 64f)
