// The classification and band rule shared by every edge-smoothing family,
// one template over element type, layout and working precision.  A family
// supplies only its inside path: SmoothRow::run walks one destination row,
// leaves skipped points alone, blends band points and hands each inside
// point (x, y, pixel index) to the family.
//
// Working precision M: float for the float32-map types (8u, 16u, 16s, 32f),
// double for 64f.  Every comparison, weight and blend is rounded to M.
#ifndef ZELT_PLANE_REMAP_LANCZOS_SMOOTH_SMOOTH_BAND_H
#define ZELT_PLANE_REMAP_LANCZOS_SMOOTH_SMOOTH_BAND_H

#include <immintrin.h>

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "plane/remap/remap_pixel.h"
#include "plane/remap_lanczos_smooth/smooth.h"

namespace smooth2d {

using remap2d::DstPlanes;
using remap2d::Layout;
using remap2d::loadAt;
using remap2d::SrcPlanes;
using remap2d::storeAt;
using remap2d::truncIndex;

// The working precision of an element type.
template <class T>
using Work = std::conditional_t<std::is_same_v<T, double>, double, float>;

enum class Zone { kSkip, kBand, kInside };

// The sample and weight of a band point: source pixel (sx, sy) on the
// region's edge and the weight w of the destination's own value.
template <class M>
struct BandPoint {
    int32_t sx, sy;
    M w;
};

// The bounds of one call in the working precision, and the two four-way
// tests.  Upper bounds are kept negated: -x >= -(xMax + 1) is x <= xMax + 1
// exactly, so each test is one "greater or equal" of (x, y, -x, -y) against
// four bounds (two two-lane tests in double).  The ordered comparison fails
// for NaN, which therefore is skipped.
template <class M>
struct SmoothBounds;

template <>
struct SmoothBounds<float> {
    float xMinF, yMinF, xMaxF, yMaxF;
    int32_t xMin, yMin, xMax, yMax;
    __m128 skipLo, regionLo, negateHigh;
    SmoothBounds(int32_t x0, int32_t y0, int32_t x1, int32_t y1)
        : xMinF(static_cast<float>(x0)), yMinF(static_cast<float>(y0)), xMaxF(static_cast<float>(x1)),
          yMaxF(static_cast<float>(y1)), xMin(x0), yMin(y0), xMax(x1), yMax(y1) {
        skipLo = _mm_setr_ps(xMinF - 1.0f, yMinF - 1.0f, -(xMaxF + 1.0f), -(yMaxF + 1.0f));
        regionLo = _mm_setr_ps(xMinF, yMinF, -xMaxF, -yMaxF);
        negateHigh = _mm_setr_ps(0.0f, 0.0f, -0.0f, -0.0f);
    }
    ZELT_INLINE Zone classify(float x, float y) const {
        const __m128 xy = _mm_unpacklo_ps(_mm_set_ss(x), _mm_set_ss(y));
        const __m128 p = _mm_xor_ps(_mm_movelh_ps(xy, xy), negateHigh);
        if (_mm_movemask_ps(_mm_cmpge_ps(p, skipLo)) != 0xF) return Zone::kSkip;
        return _mm_movemask_ps(_mm_cmpge_ps(p, regionLo)) != 0xF ? Zone::kBand : Zone::kInside;
    }
};

template <>
struct SmoothBounds<double> {
    double xMinF, yMinF, xMaxF, yMaxF;
    int32_t xMin, yMin, xMax, yMax;
    __m128d skipLo, skipHi, regionLo, regionHi;  // Hi: the negated upper bounds
    SmoothBounds(int32_t x0, int32_t y0, int32_t x1, int32_t y1)
        : xMinF(x0), yMinF(y0), xMaxF(x1), yMaxF(y1), xMin(x0), yMin(y0), xMax(x1), yMax(y1) {
        skipLo = _mm_setr_pd(xMinF - 1.0, yMinF - 1.0);
        skipHi = _mm_setr_pd(-(xMaxF + 1.0), -(yMaxF + 1.0));
        regionLo = _mm_setr_pd(xMinF, yMinF);
        regionHi = _mm_setr_pd(-xMaxF, -yMaxF);
    }
    ZELT_INLINE Zone classify(double x, double y) const {
        const __m128d p = _mm_setr_pd(x, y);
        const __m128d n = _mm_xor_pd(p, _mm_set1_pd(-0.0));
        if (_mm_movemask_pd(_mm_and_pd(_mm_cmpge_pd(p, skipLo), _mm_cmpge_pd(n, skipHi))) != 0x3) return Zone::kSkip;
        return _mm_movemask_pd(_mm_and_pd(_mm_cmpge_pd(p, regionLo), _mm_cmpge_pd(n, regionHi))) != 0x3
                   ? Zone::kBand
                   : Zone::kInside;
    }
};

// Sample and weight of a point that the classification put in the band.
// An outside axis samples the region's edge with weight = its distance from
// it; an inside axis samples trunc(v), kept at most at the region's last
// index (float32 bounds from 2^24 on are inexact), with weight 1.  Corner:
// w = 1 - (1 - wx) * (1 - wy).
template <class M>
ZELT_INLINE BandPoint<M> bandPoint(const SmoothBounds<M>& b, M x, M y) {
    BandPoint<M> p;
    M wx = M(1), wy = M(1);
    bool outX = true, outY = true;
    if (x < b.xMinF) p.sx = b.xMin, wx = b.xMinF - x;
    else if (x > b.xMaxF) p.sx = b.xMax, wx = x - b.xMaxF;
    else p.sx = truncIndex(x, b.xMax), outX = false;
    if (y < b.yMinF) p.sy = b.yMin, wy = b.yMinF - y;
    else if (y > b.yMaxF) p.sy = b.yMax, wy = y - b.yMaxF;
    else p.sy = truncIndex(y, b.yMax), outY = false;
    if (outX && outY) {
        const M a = M(1) - wx, c = M(1) - wy;
        p.w = M(1) - a * c;
    } else {
        p.w = outX ? wx : wy;
    }
    return p;
}

// Store of a band value: the interleaved integer layouts round to nearest
// (ties to even), the planar ones truncate toward zero; 32f and 64f store v.
// v lies between s and d, so no clamp is needed.
template <class T, bool kPlanar, class M>
ZELT_INLINE T bandStore(M v) {
    if constexpr (std::is_floating_point_v<T>) {
        return static_cast<T>(v);
    } else if constexpr (kPlanar) {
        return static_cast<T>(_mm_cvttss_si32(_mm_set_ss(v)));
    } else {
        return static_cast<T>(_mm_cvtss_si32(_mm_set_ss(v)));
    }
}

// One row of an edge-smoothing kernel: source, destination row and bounds.
// The planar destination row pointers are read once, at construction.
template <class T, Remap2DLayout L>
struct SmoothRow {
    typedef Work<T> M;
    static constexpr int32_t kValues = Layout<T, L>::kValues;
    static constexpr bool kPlanar = Layout<T, L>::kPlanar;

    SrcPlanes<T, L> src;
    DstPlanes<T, L> dst;
    int32_t srcStep;
    SmoothBounds<M> bounds;

    SmoothRow(const void* pSrc, int32_t step, void* pDstRow, int32_t xMin, int32_t yMin, int32_t xMax, int32_t yMax)
        : src(pSrc), dst(pDstRow), srcStep(step), bounds(xMin, yMin, xMax, yMax) {}

    // Byte offset of source row r, pointer-sized.
    ZELT_INLINE ptrdiff_t rowOffset(int32_t r) const { return static_cast<ptrdiff_t>(r) * srcStep; }

    // Blends the edge sample into destination pixel i, channel by channel
    // (AC4: channels 0 to 2; planar: plane 0 first).
    ZELT_INLINE void band(M x, M y, int32_t i) const {
        const BandPoint<M> p = bandPoint(bounds, x, y);
        const ptrdiff_t r = rowOffset(p.sy);
        for (int32_t ch = 0; ch < kValues; ++ch) {
            const M s = static_cast<M>(loadAt<T>(src.at(ch, r, p.sx)));
            uint8_t* dp = dst.at(ch, 0, i);
            const M d = static_cast<M>(loadAt<T>(dp));
            storeAt<T>(dp, bandStore<T, kPlanar>(s + (d - s) * p.w));
        }
    }

    // Pixels 0 .. width - 1 of the row, from map rows of M values; inside(x,
    // y, i) writes an inside point's pixel.
    template <class Inside>
    ZELT_INLINE void run(const void* pxMapRow, const void* pyMapRow, int32_t width, Inside&& inside) const {
        const uint8_t* xs = static_cast<const uint8_t*>(pxMapRow);
        const uint8_t* ys = static_cast<const uint8_t*>(pyMapRow);
        for (int32_t i = 0; i < width; ++i) {
            const M x = loadAt<M>(xs + static_cast<ptrdiff_t>(i) * sizeof(M));
            const M y = loadAt<M>(ys + static_cast<ptrdiff_t>(i) * sizeof(M));
            const Zone z = bounds.classify(x, y);
            if (z == Zone::kSkip) continue;
            if (z == Zone::kBand) band(x, y, i);
            else inside(x, y, i);
        }
    }
};

}  // namespace smooth2d

#endif  // ZELT_PLANE_REMAP_LANCZOS_SMOOTH_SMOOTH_BAND_H
