// Nearest rows of the warp (column 0 of the kernel table): every pixel of a
// span copies its written channels, bit for bit, from the source pixel
// nearest to its inverse-mapped point.
//
// 8u, 16u and 32f truncate the point shifted by 0.5 (a half goes up); 64f
// converts the unshifted point in the current rounding mode (a half goes to
// the even column).  Indices are clamped into the source image, so a point
// that rounding (or a span tolerance) carries past the edge reads the edge
// pixel and nothing outside the image is read.
#include <immintrin.h>

#include <cstdint>
#include <cstring>

#include "plane/warp/warp.h"
#include "plane/warp/warp_rows.h"

namespace {

// E is the element's storage (copies move bits, never values); kStride the
// elements per pixel of an interleaved row (1 for planar); kChannels the
// elements copied per pixel; kPlanes 0 for interleaved, else 3 or 4.
template <class E, int kStride, int kChannels, int kPlanes, bool kRoundEven>
struct NearestPixels {
    static constexpr bool kPlanar = kPlanes != 0;
    static constexpr int kDstPlanes = kPlanar ? kPlanes : 1;
    static constexpr intptr_t kPixelBytes = intptr_t(sizeof(E)) * kStride;
    static constexpr bool kAddHalf = !kRoundEven;
    static constexpr bool kPairs = false;

    const uint8_t* src[kDstPlanes];
    intptr_t srcStep;
    int32_t xLast, yLast;

    NearestPixels(const void* pSrc, int32_t step, int32_t xl, int32_t yl) : srcStep(step), xLast(xl), yLast(yl) {
        if constexpr (kPlanar) {
            const uint8_t* const* planes = static_cast<const uint8_t* const*>(pSrc);
            for (int p = 0; p < kPlanes; ++p) src[p] = planes[p];
        } else {
            src[0] = static_cast<const uint8_t*>(pSrc);
        }
    }

    static ZELT_INLINE int32_t toIndex(double v) {
        if constexpr (kRoundEven) return _mm_cvtsd_si32(_mm_set_sd(v));
        else return _mm_cvttsd_si32(_mm_set_sd(v));
    }
    static ZELT_INLINE int32_t clampIndex(int32_t i, int32_t last) { return i < 0 ? 0 : (i > last ? last : i); }

    ZELT_INLINE void copy(const zwarp::DstRow<kDstPlanes>& row, intptr_t dstOffset, int32_t ix, int32_t iy) const {
        const intptr_t so = intptr_t(iy) * srcStep + intptr_t(ix) * kPixelBytes;
        for (int p = 0; p < kDstPlanes; ++p)
            std::memcpy(row.p[p] + dstOffset, src[p] + so, sizeof(E) * kChannels);
    }

    ZELT_INLINE void pixel(const zwarp::DstRow<kDstPlanes>& row, intptr_t dstOffset, double sx, double sy) const {
        copy(row, dstOffset, clampIndex(toIndex(sx), xLast), clampIndex(toIndex(sy), yLast));
    }

    ZELT_INLINE void pixels4(const zwarp::DstRow<kDstPlanes>* rows, const intptr_t* dstOffsets, __m256d sx,
                             __m256d sy) const {
        __m128i ix, iy;
        if constexpr (kRoundEven) {
            ix = _mm256_cvtpd_epi32(sx);
            iy = _mm256_cvtpd_epi32(sy);
        } else {
            ix = _mm256_cvttpd_epi32(sx);
            iy = _mm256_cvttpd_epi32(sy);
        }
        const __m128i zero = _mm_setzero_si128();
        ix = _mm_min_epi32(_mm_max_epi32(ix, zero), _mm_set1_epi32(xLast));
        iy = _mm_min_epi32(_mm_max_epi32(iy, zero), _mm_set1_epi32(yLast));
        alignas(16) int32_t xi[4], yi[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(xi), ix);
        _mm_store_si128(reinterpret_cast<__m128i*>(yi), iy);
        for (int l = 0; l < 4; ++l) copy(rows[l], dstOffsets[l], xi[l], yi[l]);
    }
};

template <class E, int kStride, int kChannels, int kPlanes, bool kRoundEven>
void nearestRows(const void* pSrc, void* pDst, int32_t srcStep, int32_t dstStep, int32_t firstRow, int32_t lastRow,
                 const int32_t* pRowSpans, const double* pInverse, int32_t xLast, int32_t yLast) {
    NearestPixels<E, kStride, kChannels, kPlanes, kRoundEven> px(pSrc, srcStep, xLast, yLast);
    zwarp::warpRowWalk(px, pDst, dstStep, firstRow, lastRow, pRowSpans, pInverse);
}

}  // namespace

// One member per element type and layout: storage, then (stride, channels,
// planes) of C1, C3, AC4, P3, C4, P4, and the rounding of the type.
#define ZELT_NEAREST_MEMBER(type, layout, E, stride, channels, planes, even)                                   \
    void localWarpAffine2DRowNearest_##type##_##layout(ZELT_WARP_ROW_ARGS) {                                   \
        (void)pCoordBuffer;                                                                                     \
        nearestRows<E, stride, channels, planes, even>(pSrc, pDst, srcStep, dstStep, firstRow, lastRow,        \
                                                        pRowSpans, pInverse, xLast, yLast);                    \
    }
#define ZELT_NEAREST_TYPE(type, E, even)                    \
    ZELT_NEAREST_MEMBER(type, C1, E, 1, 1, 0, even)         \
    ZELT_NEAREST_MEMBER(type, C3, E, 3, 3, 0, even)         \
    ZELT_NEAREST_MEMBER(type, AC4, E, 4, 3, 0, even)        \
    ZELT_NEAREST_MEMBER(type, P3, E, 1, 1, 3, even)         \
    ZELT_NEAREST_MEMBER(type, C4, E, 4, 4, 0, even)         \
    ZELT_NEAREST_MEMBER(type, P4, E, 1, 1, 4, even)

ZELT_NEAREST_TYPE(8u, uint8_t, false)
ZELT_NEAREST_TYPE(32f, uint32_t, false)
ZELT_NEAREST_TYPE(16u, uint16_t, false)
ZELT_NEAREST_TYPE(64f, uint64_t, true)

#undef ZELT_NEAREST_TYPE
#undef ZELT_NEAREST_MEMBER
