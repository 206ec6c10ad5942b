// Pixel-level helpers shared by the single-plane remap kernels: element
// access by layout, the region test and index conversions that stay defined
// for every coordinate.
#ifndef ZELT_PLANE_REMAP_REMAP_PIXEL_H
#define ZELT_PLANE_REMAP_REMAP_PIXEL_H

#include <immintrin.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "frame/simd.h"
#include "plane/remap/remap.h"

namespace remap2d {

// Elements may sit at any byte offset that the caller's steps give.
template <class T>
ZELT_INLINE T loadAt(const uint8_t* p) {
    T v;
    std::memcpy(&v, p, sizeof(T));
    return v;
}
template <class T>
ZELT_INLINE void storeAt(uint8_t* p, T v) {
    std::memcpy(p, &v, sizeof(T));
}
// Element j of a float32 map row, which may sit at any byte offset.
ZELT_INLINE float mapAt(const float* row, int32_t j) {
    return loadAt<float>(reinterpret_cast<const uint8_t*>(row) + static_cast<ptrdiff_t>(j) * 4);
}

// An unsigned integer of an element's size: copies keep every bit (NaN
// payloads included).
template <class T>
using Bits = std::conditional_t<sizeof(T) == 1, uint8_t,
                                std::conditional_t<sizeof(T) == 2, uint16_t,
                                                   std::conditional_t<sizeof(T) == 4, uint32_t, uint64_t>>>;

// The plane pointers of a layout: one for the interleaved layouts, 3 or 4
// copied from the caller's array for P3 and P4 (the array itself is never
// written).  Value ch of a pixel is channel ch (interleaved) or plane ch.
template <class T, Remap2DLayout L>
struct Layout {
    static constexpr Remap2DLayoutInfo kInfo = remap2DLayoutInfo(L);
    static constexpr bool kPlanar = kInfo.planes != 0;
    static constexpr int32_t kPlanes = kPlanar ? kInfo.planes : 1;
    static constexpr int32_t kValues = kPlanar ? kInfo.planes : kInfo.channels;  // written per pixel
    static constexpr ptrdiff_t kPixelBytes = static_cast<ptrdiff_t>(kInfo.elements * sizeof(T));
};

template <class T, Remap2DLayout L, class Byte>
struct Planes {
    typedef Layout<T, L> Lay;
    Byte* base[Lay::kPlanes];
    explicit Planes(typename std::conditional<std::is_const<Byte>::value, const void*, void*>::type p) {
        if constexpr (Lay::kPlanar) {
            for (int32_t k = 0; k < Lay::kPlanes; ++k) base[k] = static_cast<Byte* const*>(p)[k];
        } else {
            base[0] = static_cast<Byte*>(p);
        }
    }
    // Byte address of value ch of pixel col in the row at byte offset rowOffset.
    ZELT_INLINE Byte* at(int32_t ch, ptrdiff_t rowOffset, int32_t col) const {
        if constexpr (Lay::kPlanar) return base[ch] + rowOffset + static_cast<ptrdiff_t>(col) * sizeof(T);
        else return base[0] + rowOffset + col * Lay::kPixelBytes + static_cast<ptrdiff_t>(ch) * sizeof(T);
    }
    ZELT_INLINE void advance(ptrdiff_t step) {
        for (int32_t k = 0; k < Lay::kPlanes; ++k) base[k] += step;
    }
};

template <class T, Remap2DLayout L>
using SrcPlanes = Planes<T, L, const uint8_t>;
template <class T, Remap2DLayout L>
using DstPlanes = Planes<T, L, uint8_t>;

// The region bounds in the map's precision.
template <class M>
struct MapBounds {
    M xMin, yMin, xMax, yMax;
    MapBounds(int32_t x0, int32_t y0, int32_t x1, int32_t y1)
        : xMin(static_cast<M>(x0)), yMin(static_cast<M>(y0)), xMax(static_cast<M>(x1)), yMax(static_cast<M>(y1)) {}
    // Inside when on or between the bounds on both axes; NaN is outside.
    ZELT_INLINE bool inside(M x, M y) const { return x >= xMin && x <= xMax && y >= yMin && y <= yMax; }
};

// Truncation toward zero of a coordinate that passed the region test, limited
// to the region's last index.  Bounds from 2^24 on are not exact in float32,
// so a point may pass a bound that rounded up; the conversion gives INT_MIN
// (as unsigned, 2^31) at 2^31, which the unsigned limit also catches.
ZELT_INLINE int32_t truncIndex(float v, int32_t limit) {
    const uint32_t u = static_cast<uint32_t>(_mm_cvtt_ss2si(_mm_set_ss(v)));
    return u < static_cast<uint32_t>(limit) ? static_cast<int32_t>(u) : limit;
}
ZELT_INLINE int32_t truncIndex(double v, int32_t limit) {
    const uint32_t u = static_cast<uint32_t>(_mm_cvttsd_si32(_mm_set_sd(v)));
    return u < static_cast<uint32_t>(limit) ? static_cast<int32_t>(u) : limit;
}

// Conversion in the current rounding mode (nearest, ties to even).
ZELT_INLINE int32_t roundEven(float v) { return _mm_cvtss_si32(_mm_set_ss(v)); }

// Eight-lane forms of the region test and the limited truncation.
struct MapBounds8 {
    __m256 xMin, yMin, xMax, yMax;
    __m128i xLimit, yLimit;
    MapBounds8(const MapBounds<float>& b, int32_t xMaxI, int32_t yMaxI)
        : xMin(_mm256_set1_ps(b.xMin)), yMin(_mm256_set1_ps(b.yMin)), xMax(_mm256_set1_ps(b.xMax)),
          yMax(_mm256_set1_ps(b.yMax)), xLimit(_mm_set1_epi32(xMaxI)), yLimit(_mm_set1_epi32(yMaxI)) {}
    ZELT_INLINE __m256 inside(__m256 x, __m256 y) const {
        const __m256 inX = _mm256_and_ps(_mm256_cmp_ps(x, xMin, _CMP_GE_OQ), _mm256_cmp_ps(x, xMax, _CMP_LE_OQ));
        const __m256 inY = _mm256_and_ps(_mm256_cmp_ps(y, yMin, _CMP_GE_OQ), _mm256_cmp_ps(y, yMax, _CMP_LE_OQ));
        return _mm256_and_ps(inX, inY);
    }
};

// Truncated indices of 8 lanes, limited (unsigned) to limit: low and high halves.
ZELT_INLINE void truncIndex8(__m256 v, __m128i limit, __m128i& lo, __m128i& hi) {
    const __m256i t = _mm256_cvttps_epi32(v);
    lo = _mm_min_epu32(_mm256_castsi256_si128(t), limit);
    hi = _mm_min_epu32(_mm256_extractf128_si256(t, 1), limit);
}

// Visits the set bits of an 8-bit lane mask, lowest first.
template <class F>
ZELT_INLINE void forLanes(int mask, F f) {
    while (mask) {
        const int k = __builtin_ctz(static_cast<unsigned>(mask));
        mask &= mask - 1;
        f(k);
    }
}

}  // namespace remap2d

#endif  // ZELT_PLANE_REMAP_REMAP_PIXEL_H
