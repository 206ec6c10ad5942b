// Lagrange-cubic rows of the warp (column 2 of the kernel table).
//
// 8u, 16u and 32f: each row's source points are written to the driver's
// coordinate buffer as float32 (x at elements 0 .. n - 1, y from element n;
// the double chain is never fed from the floats) and the remap engine's
// Lagrange row kernel of the same type and layout interpolates them, with
// region bounds -1, -1, width, height that every point of a span passes
// (they only absorb rounding).  The remap kernels keep the window inside the
// image for any point, so nothing outside the source is read.
//
// 64f: the same cubic per pixel in double: the region test with the same
// bounds, window c = min(trunc(x), xLast - 2), w0 = c - 1 when c > 0 else 0
// (kept at 0 or above), t = (x - w0) - 1 and the Lagrange basis on the nodes
// -1, 0, 1, 2 in factored form; rows summed in crossed pairs (C1, P3, P4) or
// in order (C3, AC4, C4), stored unrounded.
#include <immintrin.h>

#include <cstdint>
#include <cstring>

#include "plane/remap/remap.h"
#include "plane/remap/remap_cubic.h"
#include "plane/warp/warp.h"
#include "plane/warp/warp_rows.h"

namespace {

ZELT_INLINE float toFloat(double v) { return _mm_cvtss_f32(_mm_cvtsd_ss(_mm_setzero_ps(), _mm_set_sd(v))); }

// ---- 8u, 16u, 32f: coordinates for the remap kernels --------------------------

// Row kernel call of one type and layout; kExtra are the 32f kernels' words.
template <auto kRow, int kPlanes, intptr_t kPixelBytes, int32_t... kExtra>
void mapRows(const void* pSrc, void* pDst, int32_t srcStep, int32_t dstStep, int32_t firstRow, int32_t lastRow,
             const int32_t* pRowSpans, const double* b, int32_t xLast, int32_t yLast, float* coords) {
    const double b0 = b[0], b3 = b[3];
    uint8_t* planes[kPlanes ? kPlanes : 1];
    if constexpr (kPlanes != 0) {
        for (int p = 0; p < kPlanes; ++p) planes[p] = static_cast<uint8_t* const*>(pDst)[p];
    } else {
        planes[0] = static_cast<uint8_t*>(pDst);
    }
    zwarp::warpEachRow(firstRow, lastRow, pRowSpans, b, [&](int64_t k, int32_t xs, int32_t xe, double sx, double sy) {
        const int64_t n64 = int64_t(xe) - xs + 1;
        if (n64 < 1) return;
        const int32_t n = int32_t(n64);
        float* xRow = coords;
        float* yRow = coords + n;
        for (int32_t j = 0; j < n; ++j) {
            xRow[j] = toFloat(sx);
            yRow[j] = toFloat(sy);
            sx += b0;
            sy += b3;
        }
        const intptr_t off = intptr_t(k) * dstStep + intptr_t(xs) * kPixelBytes;
        if constexpr (kPlanes != 0) {
            uint8_t* rows[kPlanes];
            for (int p = 0; p < kPlanes; ++p) rows[p] = planes[p] + off;
            kRow(pSrc, srcStep, rows, xRow, yRow, n, -1, -1, xLast + 1, yLast + 1, xLast, yLast, kExtra...);
        } else {
            kRow(pSrc, srcStep, planes[0] + off, xRow, yRow, n, -1, -1, xLast + 1, yLast + 1, xLast, yLast,
                 kExtra...);
        }
    });
}

// ---- 64f: the cubic in double --------------------------------------------------

struct Axis {
    intptr_t w0;
    double w[4];
};

ZELT_INLINE Axis lagrangeAxis(double s, int32_t last) {
    int32_t c = remap2d::truncConvert(s);
    if (c > last - 2) c = last - 2;
    const int32_t w0 = c > 0 ? c - 1 : 0;
    const double t = (s - double(w0)) - 1.0;
    const double t2 = t * t;
    const double sixth = 1.0 / 6.0, third = 1.0 / 3.0;
    return {w0,
            {t2 * (0.5 - t * sixth) - t * third, (t2 + (-1.0)) * (t * 0.5 + (-1.0)), (t * 0.5) * (t - t2) + t,
             (t2 + (-1.0)) * (t * sixth)}};
}

template <int kStride, int kChannels, int kPlanes>
struct Lagrange64f : zwarp::PerPixel<Lagrange64f<kStride, kChannels, kPlanes>, kPlanes ? kPlanes : 1> {
    static constexpr bool kPlanar = kPlanes != 0;
    static constexpr int kDstPlanes = kPlanar ? kPlanes : 1;
    static constexpr intptr_t kPixelBytes = 8 * kStride;
    static constexpr bool kAddHalf = false;
    static constexpr bool kPairs = false;
    static constexpr int kValues = kPlanar ? kPlanes : kChannels;
    static constexpr remap2d::Sum4 kOrder = kStride == 1 ? remap2d::Sum4::kCrossed : remap2d::Sum4::kInOrder;

    const uint8_t* src[kDstPlanes];
    intptr_t step;
    int32_t xLast, yLast;
    double xHi, yHi;

    Lagrange64f(const void* pSrc, int32_t srcStep, int32_t xl, int32_t yl)
        : step(srcStep), xLast(xl), yLast(yl), xHi(double(xl) + 1.0), yHi(double(yl) + 1.0) {
        if constexpr (kPlanar) {
            for (int p = 0; p < kPlanes; ++p) src[p] = static_cast<const uint8_t* const*>(pSrc)[p];
        } else {
            src[0] = static_cast<const uint8_t*>(pSrc);
        }
    }

    static ZELT_INLINE double at(const uint8_t* p) {
        double v;
        std::memcpy(&v, p, 8);
        return v;
    }

    ZELT_INLINE void pixel(const zwarp::DstRow<kDstPlanes>& row, intptr_t dstOffset, double sx, double sy) const {
        // NaN fails every comparison and is left alone with the outside points.
        if (!(sx >= -1.0 && sy >= -1.0 && sx <= xHi && sy <= yHi)) return;
        const Axis ax = lagrangeAxis(sx, xLast), ay = lagrangeAxis(sy, yLast);
        const intptr_t first = ay.w0 * step + ax.w0 * kPixelBytes;
        for (int v = 0; v < kValues; ++v) {
            const uint8_t* tap = kPlanar ? src[v] + first : src[0] + first + 8 * v;
            double r[4];
            for (int b = 0; b < 4; ++b) {
                const uint8_t* s = tap + b * step;
                r[b] = remap2d::sum4<kOrder>(ax.w[0] * at(s), ax.w[1] * at(s + kPixelBytes),
                                             ax.w[2] * at(s + 2 * kPixelBytes), ax.w[3] * at(s + 3 * kPixelBytes));
            }
            const double val = remap2d::sum4<kOrder>(ay.w[0] * r[0], ay.w[1] * r[1], ay.w[2] * r[2], ay.w[3] * r[3]);
            uint8_t* d = kPlanar ? row.p[v] + dstOffset : row.p[0] + dstOffset + 8 * v;
            std::memcpy(d, &val, 8);
        }
    }
};

template <class Pixels>
void rows64f(const void* pSrc, void* pDst, int32_t srcStep, int32_t dstStep, int32_t firstRow, int32_t lastRow,
             const int32_t* pRowSpans, const double* pInverse, int32_t xLast, int32_t yLast) {
    Pixels px(pSrc, srcStep, xLast, yLast);
    zwarp::warpRowWalk(px, pDst, dstStep, firstRow, lastRow, pRowSpans, pInverse);
}

}  // namespace

// 8u and 16u: one remap kernel per layout.
#define ZELT_CUBICMAP_INT(type, T, layout, planes, pixel)                                                          \
    void localWarpAffine2DRowCubicMap_##type##_##layout(ZELT_WARP_ROW_ARGS) {                                      \
        mapRows<&localRemapRowLagrange_##type##_##layout, planes, intptr_t(sizeof(T)) * pixel>(                    \
            pSrc, pDst, srcStep, dstStep, firstRow, lastRow, pRowSpans, pInverse, xLast, yLast, pCoordBuffer);     \
    }
#define ZELT_CUBICMAP_INT_TYPE(type, T)          \
    ZELT_CUBICMAP_INT(type, T, C1, 0, 1)         \
    ZELT_CUBICMAP_INT(type, T, C3, 0, 3)         \
    ZELT_CUBICMAP_INT(type, T, AC4, 0, 4)        \
    ZELT_CUBICMAP_INT(type, T, P3, 3, 1)         \
    ZELT_CUBICMAP_INT(type, T, C4, 0, 4)         \
    ZELT_CUBICMAP_INT(type, T, P4, 4, 1)
ZELT_CUBICMAP_INT_TYPE(8u, uint8_t)
ZELT_CUBICMAP_INT_TYPE(16u, uint16_t)
#undef ZELT_CUBICMAP_INT_TYPE
#undef ZELT_CUBICMAP_INT

// 32f: the interleaved kernel with (elements per pixel, channels), the
// planar one with the plane count.
#define ZELT_CUBICMAP_32F(layout, kernel, planes, pixel, ...)                                                      \
    void localWarpAffine2DRowCubicMap_32f_##layout(ZELT_WARP_ROW_ARGS) {                                           \
        mapRows<&kernel, planes, intptr_t(4) * pixel, __VA_ARGS__>(pSrc, pDst, srcStep, dstStep, firstRow, lastRow, \
                                                                   pRowSpans, pInverse, xLast, yLast,              \
                                                                   pCoordBuffer);                                  \
    }
ZELT_CUBICMAP_32F(C1, localRemapRowLagrange_32f, 0, 1, 1, 1)
ZELT_CUBICMAP_32F(C3, localRemapRowLagrange_32f, 0, 3, 3, 3)
ZELT_CUBICMAP_32F(AC4, localRemapRowLagrange_32f, 0, 4, 4, 3)
ZELT_CUBICMAP_32F(P3, localRemapRowLagrange_32f_P, 3, 1, 3)
ZELT_CUBICMAP_32F(C4, localRemapRowLagrange_32f, 0, 4, 4, 4)
ZELT_CUBICMAP_32F(P4, localRemapRowLagrange_32f_P, 4, 1, 4)
#undef ZELT_CUBICMAP_32F

// 64f: in place, no coordinate buffer.
#define ZELT_CUBICMAP_64F(layout, stride, channels, planes)                                                    \
    void localWarpAffine2DRowCubicMap_64f_##layout(ZELT_WARP_ROW_ARGS) {                                       \
        (void)pCoordBuffer;                                                                                    \
        rows64f<Lagrange64f<stride, channels, planes>>(pSrc, pDst, srcStep, dstStep, firstRow, lastRow,        \
                                                       pRowSpans, pInverse, xLast, yLast);                     \
    }
ZELT_CUBICMAP_64F(C1, 1, 1, 0)
ZELT_CUBICMAP_64F(C3, 3, 3, 0)
ZELT_CUBICMAP_64F(AC4, 4, 3, 0)
ZELT_CUBICMAP_64F(P3, 1, 1, 3)
ZELT_CUBICMAP_64F(C4, 4, 4, 0)
ZELT_CUBICMAP_64F(P4, 1, 1, 4)
#undef ZELT_CUBICMAP_64F
