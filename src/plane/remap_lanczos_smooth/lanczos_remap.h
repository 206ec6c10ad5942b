// Lanczos-3 members of the single-plane remap's first kernel table
// (column 4): the row kernels of 8u, 16u, 16s and 32f, their row-loop
// wrappers, and the whole-region 64f kernels with the walk they share with
// the 64f edge-smoothing kernels.
//
// Row kernels, per pixel j with (x, y) = (xMapRow[j], yMapRow[j]):
//   region test  x < xMin, x > xMax, y < yMin or y > yMax (float32) leaves
//                the pixel; a NaN fails none of them and is computed;
//   integer part ix = trunc(x + 1e-7f) (float32 sum, truncation; NaN gives
//                -2^31), fx = x - ix; y alike;
//   inner path   2 <= ix < xLast - 2 and 2 <= iy < yLast - 2: table weights
//                in float32 (lanczos::lanczosInner), rounded to nearest even
//                and saturated for the integer types;
//   border path  otherwise: the taps clamped by localLanczosTaps, tap-0
//                distances -2 - fx and -2 - fy, one call of the type's
//                border pixel routine (analytic weights in double; integers
//                clamped, then rounded half up; 32f magnitudes below 2^-126
//                stored as +0.0).
// A NaN coordinate thus stores 0 (integer types) or NaN (32f).  The 64f
// kernels test the region in double with NaN outside, and use the analytic
// weights on both paths.  Byte offsets into the source and destination are
// formed pointer-sized.
#ifndef ZELT_PLANE_REMAP_LANCZOS_SMOOTH_LANCZOS_REMAP_H
#define ZELT_PLANE_REMAP_LANCZOS_SMOOTH_LANCZOS_REMAP_H

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "plane/remap/remap.h"
#include "plane/remap_lanczos_smooth/lanczos.h"

// The 24 row kernels (Remap2DRowKernel), their 24 wrappers and the six 64f
// whole-region kernels (Remap2DRegionKernel).
#define ZELT_LANCZOS_DECLARE_ROW(t, l)                                   \
    void localRemapRowLanczos_##t##_##l(ZELT_REMAP2D_ROW_ARGS);          \
    void localRemapRowLoopLanczos_##t##_##l(ZELT_REMAP2D_REGION_ARGS);
ZELT_REMAP2D_LAYOUTS(ZELT_LANCZOS_DECLARE_ROW, 8u)
ZELT_REMAP2D_LAYOUTS(ZELT_LANCZOS_DECLARE_ROW, 16u)
ZELT_REMAP2D_LAYOUTS(ZELT_LANCZOS_DECLARE_ROW, 16s)
ZELT_REMAP2D_LAYOUTS(ZELT_LANCZOS_DECLARE_ROW, 32f)
#undef ZELT_LANCZOS_DECLARE_ROW
#define ZELT_LANCZOS_DECLARE_64F(t, l) void localRemapRowLanczos_##t##_##l(ZELT_REMAP2D_REGION_ARGS);
ZELT_REMAP2D_LAYOUTS(ZELT_LANCZOS_DECLARE_64F, 64f)
#undef ZELT_LANCZOS_DECLARE_64F

namespace lanczos {

// The destination of one 64f pixel: row pointers (one, or one per plane)
// and the pixel's index in the row.
template <Layout L>
struct Dst64f {
    static constexpr int32_t kRows = LayoutTraits<L>::kPlanar ? LayoutTraits<L>::kChannels : 1;
    double* rows[kRows];
    int32_t index;
    // Element 0 of the pixel (interleaved layouts).
    double* pixel() const { return rows[0] + ptrdiff_t(index) * LayoutTraits<L>::kStride; }
};

// Visits every destination pixel of a 64f region, top row first: visit(x, y,
// dst) with the pixel's two map values (float64) and its destination.  The
// destination row pointers (every plane's for P3 and P4, from the caller's
// array, which is not written) advance by dstStep and the map rows by their
// steps after each row.  Nothing happens when dstWidth or dstHeight is
// below 1.
template <Layout L, class Visit>
ZELT_INLINE void walkRegion64f(void* pDst, int32_t dstStep, const void* pxMap, int32_t xMapStep,
                               const void* pyMap, int32_t yMapStep, int32_t dstWidth, int32_t dstHeight,
                               Visit&& visit) {
    if (dstHeight < 1 || dstWidth < 1) return;
    Dst64f<L> d;
    if constexpr (LayoutTraits<L>::kPlanar) {
        for (int32_t p = 0; p < Dst64f<L>::kRows; ++p) d.rows[p] = static_cast<double* const*>(pDst)[p];
    } else {
        d.rows[0] = static_cast<double*>(pDst);
    }
    const uint8_t* xRow = static_cast<const uint8_t*>(pxMap);
    const uint8_t* yRow = static_cast<const uint8_t*>(pyMap);
    for (int32_t j = 0; j < dstHeight; ++j) {
        for (int32_t i = 0; i < dstWidth; ++i) {
            double x, y;
            std::memcpy(&x, xRow + ptrdiff_t(i) * 8, 8);
            std::memcpy(&y, yRow + ptrdiff_t(i) * 8, 8);
            d.index = i;
            visit(x, y, d);
        }
        for (int32_t p = 0; p < Dst64f<L>::kRows; ++p)
            d.rows[p] = reinterpret_cast<double*>(reinterpret_cast<uint8_t*>(d.rows[p]) + ptrdiff_t(dstStep));
        xRow += ptrdiff_t(xMapStep);
        yRow += ptrdiff_t(yMapStep);
    }
}

// The Lanczos-3 value of the 64f source at (x, y), x and y not below 0 (a
// NaN on an axis makes every value NaN), stored into every channel or plane
// of dst: i = trunc(x + 1e-7), d0x = (i - 2) - x in double (y alike); the
// inner pixel routine when the 36 taps lie in the image, the general one
// over the clamped taps otherwise.
template <Layout L>
void lanczosValue64f(const void* pSrc, int32_t srcStep, double x, double y, int32_t xLast, int32_t yLast,
                     const Dst64f<L>& dst);

}  // namespace lanczos

#endif  // ZELT_PLANE_REMAP_LANCZOS_SMOOTH_LANCZOS_REMAP_H
