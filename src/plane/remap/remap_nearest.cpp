// Whole-region nearest kernels of the single-plane remap: each inside point
// copies source pixel (trunc(x + 0.5), trunc(y + 0.5)) bit for bit.
#include <immintrin.h>

#include "plane/remap/remap.h"
#include "plane/remap/remap_pixel.h"

namespace remap2d {
namespace {

// Source index of a coordinate inside the region: trunc(v + 0.5) formed in
// the map's precision (halves go up), limited to the region's last index.
template <class M>
ZELT_INLINE int32_t nearestIndex(M v, int32_t limit) {
    return truncIndex(v + static_cast<M>(0.5), limit);
}

// Copies the values of source pixel (ix, iy) into destination pixel i.
template <class T, Remap2DLayout L>
ZELT_INLINE void copyPixel(const SrcPlanes<T, L>& src, ptrdiff_t rowOffset, int32_t ix, const DstPlanes<T, L>& dst,
                           int32_t i) {
    for (int32_t ch = 0; ch < Layout<T, L>::kValues; ++ch)
        storeAt<Bits<T>>(dst.at(ch, 0, i), loadAt<Bits<T>>(src.at(ch, rowOffset, ix)));
}

// Pixels i0 .. dstWidth - 1 of one row, one at a time.
template <class T, class M, Remap2DLayout L>
ZELT_INLINE void nearestPixels(const SrcPlanes<T, L>& src, int32_t srcStep, const DstPlanes<T, L>& dst,
                               const uint8_t* xRow, const uint8_t* yRow, int32_t i0, int32_t dstWidth,
                               const MapBounds<M>& b, int32_t xMax, int32_t yMax) {
    for (int32_t i = i0; i < dstWidth; ++i) {
        const M x = loadAt<M>(xRow + static_cast<ptrdiff_t>(i) * sizeof(M));
        const M y = loadAt<M>(yRow + static_cast<ptrdiff_t>(i) * sizeof(M));
        if (!b.inside(x, y)) continue;
        const ptrdiff_t rowOffset = static_cast<ptrdiff_t>(nearestIndex(y, yMax)) * srcStep;
        copyPixel<T, L>(src, rowOffset, nearestIndex(x, xMax), dst, i);
    }
}

// One-channel rows with float32 maps: eight points at a time through one
// eight-lane region test and conversion, eight loads, then one store of the
// eight pixels (or one store per inside pixel); the last dstWidth % 8 pixels
// one at a time (no map element past the row's end is read).
//
// xAhead and yAhead, when not null, are the map rows kAhead rows further
// down: the source line of each group's first point there is prefetched.  A
// rotation walks the source across a new row every few pixels, a pattern the
// hardware prefetchers miss; the source pixel kAhead rows later is close to
// the line the current row needs next.
template <class T>
ZELT_INLINE int32_t nearestPixels8(const SrcPlanes<T, kRemapC1>& src, int32_t srcStep, const DstPlanes<T, kRemapC1>& dst,
                                   const uint8_t* xRow, const uint8_t* yRow, int32_t dstWidth,
                                   const MapBounds<float>& b, int32_t xMax, int32_t yMax, const uint8_t* xAhead,
                                   const uint8_t* yAhead) {
    const MapBounds8 b8(b, xMax, yMax);
    const __m256 half = _mm256_set1_ps(0.5f);
    const uint8_t* s = src.base[0];
    uint8_t* d = dst.base[0];
    int32_t i = 0;
    for (; i + 8 <= dstWidth; i += 8) {
        const __m256 x = _mm256_loadu_ps(reinterpret_cast<const float*>(xRow) + i);
        const __m256 y = _mm256_loadu_ps(reinterpret_cast<const float*>(yRow) + i);
        if (xAhead) {
            const float ax = loadAt<float>(xAhead + static_cast<ptrdiff_t>(i) * 4);
            const float ay = loadAt<float>(yAhead + static_cast<ptrdiff_t>(i) * 4);
            _mm_prefetch(reinterpret_cast<const char*>(s + static_cast<ptrdiff_t>(nearestIndex(ay, yMax)) * srcStep +
                                                       static_cast<ptrdiff_t>(nearestIndex(ax, xMax)) * sizeof(T)),
                         _MM_HINT_T0);
        }
        const int mask = _mm256_movemask_ps(b8.inside(x, y));
        if (!mask) continue;
        __m128i ixLo, ixHi, iyLo, iyHi;
        truncIndex8(_mm256_add_ps(x, half), b8.xLimit, ixLo, ixHi);
        truncIndex8(_mm256_add_ps(y, half), b8.yLimit, iyLo, iyHi);
        alignas(32) int32_t ix[8], iy[8];
        _mm_store_si128(reinterpret_cast<__m128i*>(ix), ixLo);
        _mm_store_si128(reinterpret_cast<__m128i*>(ix + 4), ixHi);
        _mm_store_si128(reinterpret_cast<__m128i*>(iy), iyLo);
        _mm_store_si128(reinterpret_cast<__m128i*>(iy + 4), iyHi);
        // Every lane's index lies in the region (outside points too), so all
        // eight are fetched before anything is stored.
        Bits<T> v[8];
        for (int k = 0; k < 8; ++k)
            v[k] = loadAt<Bits<T>>(s + static_cast<ptrdiff_t>(iy[k]) * srcStep + static_cast<ptrdiff_t>(ix[k]) * sizeof(T));
        uint8_t* dp = d + static_cast<ptrdiff_t>(i) * sizeof(T);
        if (mask == 0xFF) std::memcpy(dp, v, sizeof(v));
        else forLanes(mask, [&](int k) { storeAt<Bits<T>>(dp + k * sizeof(T), v[k]); });
    }
    return i;
}

// How many rows ahead the one-channel rows prefetch source lines.
constexpr int32_t kAhead = 4;

template <class T, class M, Remap2DLayout L>
void nearestRegion(const void* pSrc, int32_t srcStep, void* pDst, int32_t dstStep, const void* pxMap,
                   int32_t xMapStep, const void* pyMap, int32_t yMapStep, int32_t dstWidth, int32_t dstHeight,
                   int32_t xMin, int32_t yMin, int32_t xMax, int32_t yMax) {
    if (dstHeight < 1 || dstWidth < 1) return;
    const SrcPlanes<T, L> src(pSrc);
    DstPlanes<T, L> dst(pDst);
    const MapBounds<M> b(xMin, yMin, xMax, yMax);
    const uint8_t* xRow = static_cast<const uint8_t*>(pxMap);
    const uint8_t* yRow = static_cast<const uint8_t*>(pyMap);
    for (int32_t j = 0; j < dstHeight; ++j) {
        int32_t i = 0;
        if constexpr (L == kRemapC1 && sizeof(M) == 4)
            i = nearestPixels8<T>(src, srcStep, dst, xRow, yRow, dstWidth, b, xMax, yMax,
                                  j + kAhead < dstHeight ? xRow + static_cast<ptrdiff_t>(kAhead) * xMapStep : nullptr,
                                  yRow + static_cast<ptrdiff_t>(kAhead) * yMapStep);
        nearestPixels<T, M, L>(src, srcStep, dst, xRow, yRow, i, dstWidth, b, xMax, yMax);
        dst.advance(dstStep);
        xRow += static_cast<ptrdiff_t>(xMapStep);
        yRow += static_cast<ptrdiff_t>(yMapStep);
    }
}

}  // namespace
}  // namespace remap2d

// The 24 members: element types 8u, 16u, 32f (float32 maps) and 64f (float64
// maps) by the six layouts.
#define ZELT_REMAP2D_DEFINE_NEAREST(t, l, T, M)                                                       \
    void localRemapNearest_##t##_##l(ZELT_REMAP2D_REGION_ARGS) {                                      \
        (void)xLast;                                                                                  \
        (void)yLast;                                                                                  \
        remap2d::nearestRegion<T, M, kRemap##l>(pSrc, srcStep, pDst, dstStep, pxMap, xMapStep, pyMap, \
                                                yMapStep, dstWidth, dstHeight, xMin, yMin, xMax, yMax); \
    }
#define ZELT_REMAP2D_NEAREST_8U(t, l) ZELT_REMAP2D_DEFINE_NEAREST(t, l, uint8_t, float)
#define ZELT_REMAP2D_NEAREST_16U(t, l) ZELT_REMAP2D_DEFINE_NEAREST(t, l, uint16_t, float)
#define ZELT_REMAP2D_NEAREST_32F(t, l) ZELT_REMAP2D_DEFINE_NEAREST(t, l, float, float)
#define ZELT_REMAP2D_NEAREST_64F(t, l) ZELT_REMAP2D_DEFINE_NEAREST(t, l, double, double)
ZELT_REMAP2D_LAYOUTS(ZELT_REMAP2D_NEAREST_8U, 8u)
ZELT_REMAP2D_LAYOUTS(ZELT_REMAP2D_NEAREST_16U, 16u)
ZELT_REMAP2D_LAYOUTS(ZELT_REMAP2D_NEAREST_32F, 32f)
ZELT_REMAP2D_LAYOUTS(ZELT_REMAP2D_NEAREST_64F, 64f)
