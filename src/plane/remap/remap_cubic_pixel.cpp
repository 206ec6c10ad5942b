// Catmull-Rom tap clamp and edge pixels in double precision: the border path
// of the single-plane Catmull-Rom kernels (remap, warp, edge smoothing).
//
// Weights (a = -0.5) of a fraction t widened to double:
//   w0 = ((t * -0.5) * t - 0.5) * t + s   (s: t * t in float32, widened;
//        64f: w0 = (((t * -0.5) * t + t) - 0.5) * t)
//   w1 = ((t * 1.5 - 2.5) * t) * t + 1
//   w2 = (((t * -1.5) * t + (t + t)) + 0.5) * t
//   w3 = ((t * t - t) * t) * 0.5
// Row sums in order; interleaved pixels combine the rows as
// ((R3 s3 + R0 s0) + R1 s1) + R2 s2, planar pixels in order.
#include <immintrin.h>

#include <cmath>

#include "plane/remap/remap.h"
#include "plane/remap/remap_cubic.h"

void localCubicTaps(double coord, int32_t length, int32_t* taps) {
    // NaN and out-of-range sums convert to INT32_MIN; the candidates wrap in
    // 32 bits, so they come out as length - 1, 0, 0, 0.
    const __m128i i = _mm_set1_epi32(_mm_cvttsd_si32(_mm_set_sd(coord + 1e-7)));
    const __m128i c = _mm_add_epi32(i, _mm_setr_epi32(-1, 0, 1, 2));
    const __m128i raised = _mm_max_epi32(c, _mm_setzero_si128());
    const __m128i last = _mm_set1_epi32(length - 1);
    const __m128i over = _mm_cmpgt_epi32(raised, last);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(taps), _mm_blendv_epi8(raised, last, over));
}

namespace remap2d {
namespace {

struct CubicWeights {
    double w[4];
};

ZELT_INLINE CubicWeights cubicWeights(float f) {
    const double t = f;
    const double s = static_cast<double>(f * f);
    return {{((t * -0.5) * t - 0.5) * t + s, ((t * 1.5 - 2.5) * t) * t + 1.0, (((t * -1.5) * t + (t + t)) + 0.5) * t,
             ((t * t - t) * t) * 0.5}};
}
ZELT_INLINE CubicWeights cubicWeights(double t) {
    return {{(((t * -0.5) * t + t) - 0.5) * t, ((t * 1.5 - 2.5) * t) * t + 1.0, (((t * -1.5) * t + (t + t)) + 0.5) * t,
             ((t * t - t) * t) * 0.5}};
}

// Stores of the double value: integer types clamp, then floor(v + 0.5)
// (NaN converts to INT32_MIN, whose low bits are 0); 32f flushes magnitudes
// below the smallest normal float to +0.
template <class T>
ZELT_INLINE T cubicStore(double v) {
    if constexpr (sizeof(T) == 8) {
        return v;
    } else if constexpr (sizeof(T) == 4) {
        return std::fabs(v) < 1.1754943508222875e-38 ? 0.0f : static_cast<float>(v);
    } else {
        constexpr double lo = static_cast<T>(-1) < 0 ? -32768.0 : 0.0;
        constexpr double hi = sizeof(T) == 1 ? 255.0 : (static_cast<T>(-1) < 0 ? 32767.0 : 65535.0);
        if (v > hi) return static_cast<T>(hi);
        if (v < lo) return static_cast<T>(lo);
        const __m128d r = _mm_floor_sd(_mm_setzero_pd(), _mm_set_sd(v + 0.5));
        return static_cast<T>(_mm_cvttsd_si32(r));
    }
}

template <class T>
ZELT_INLINE double rowSum(const uint8_t* row, const int32_t* xOffsets, ptrdiff_t tapBytes, const CubicWeights& w) {
    const double a0 = loadAt<T>(row), a1 = loadAt<T>(row + xOffsets[1] * tapBytes);
    const double a2 = loadAt<T>(row + xOffsets[2] * tapBytes), a3 = loadAt<T>(row + xOffsets[3] * tapBytes);
    return ((w.w[0] * a0 + w.w[1] * a1) + w.w[2] * a2) + w.w[3] * a3;
}

template <class T, class F>
ZELT_INLINE void cubicPixel(const T* pFirstTap, int32_t srcStep, int32_t pixelStride, T* pDst, int32_t channelCount,
                            F fx, F fy, const int32_t* xOffsets, const int32_t* yDeltas) {
    const CubicWeights wx = cubicWeights(fx), wy = cubicWeights(fy);
    const ptrdiff_t tapBytes = static_cast<ptrdiff_t>(pixelStride) * sizeof(T);
    const ptrdiff_t step = srcStep;
    const uint8_t* a = reinterpret_cast<const uint8_t*>(pFirstTap);
    for (int32_t c = 0; c < channelCount; ++c) {
        const double r0 = rowSum<T>(a, xOffsets, tapBytes, wx);
        a += yDeltas[1] * step;
        const double r1 = rowSum<T>(a, xOffsets, tapBytes, wx);
        a += yDeltas[2] * step;
        const double r2 = rowSum<T>(a, xOffsets, tapBytes, wx);
        a += yDeltas[3] * step;
        const double r3 = rowSum<T>(a, xOffsets, tapBytes, wx);
        // Back to the first row, one element on.
        a += -yDeltas[0] * step + static_cast<ptrdiff_t>(sizeof(T));
        const double v = ((r3 * wy.w[3] + r0 * wy.w[0]) + r1 * wy.w[1]) + r2 * wy.w[2];
        storeAt<T>(reinterpret_cast<uint8_t*>(pDst) + static_cast<ptrdiff_t>(c) * sizeof(T), cubicStore<T>(v));
    }
}

template <class T, class F>
ZELT_INLINE void cubicPixelP(const T* const* srcPlanes, int32_t srcStep, ptrdiff_t firstTapOffset, T* const* dstRows,
                             int32_t dstIndex, int32_t planeCount, F fx, F fy, const int32_t* xOffsets,
                             const int32_t* yDeltas) {
    const CubicWeights wx = cubicWeights(fx), wy = cubicWeights(fy);
    const ptrdiff_t step = srcStep;
    for (int32_t p = 0; p < planeCount; ++p) {
        const uint8_t* a = reinterpret_cast<const uint8_t*>(srcPlanes[p]) + firstTapOffset;
        const double r0 = rowSum<T>(a, xOffsets, sizeof(T), wx);
        a += yDeltas[1] * step;
        const double r1 = rowSum<T>(a, xOffsets, sizeof(T), wx);
        a += yDeltas[2] * step;
        const double r2 = rowSum<T>(a, xOffsets, sizeof(T), wx);
        a += yDeltas[3] * step;
        const double r3 = rowSum<T>(a, xOffsets, sizeof(T), wx);
        const double v = ((r0 * wy.w[0] + r1 * wy.w[1]) + r2 * wy.w[2]) + r3 * wy.w[3];
        storeAt<T>(reinterpret_cast<uint8_t*>(dstRows[p]) + static_cast<ptrdiff_t>(dstIndex) * sizeof(T),
                   cubicStore<T>(v));
    }
}

}  // namespace
}  // namespace remap2d

#define ZELT_CUBIC_PIXEL(t, T, F)                                                                             \
    void localCubicPixel_##t(const T* pFirstTap, int32_t srcStep, int32_t pixelStride, T* pDst,               \
                             int32_t channelCount, F fx, F fy, const int32_t* xOffsets, const int32_t* yDeltas) { \
        remap2d::cubicPixel<T, F>(pFirstTap, srcStep, pixelStride, pDst, channelCount, fx, fy, xOffsets, yDeltas); \
    }                                                                                                         \
    void localCubicPixel_##t##_P(const T* const* srcPlanes, int32_t srcStep, ptrdiff_t firstTapOffset,          \
                                 T* const* dstRows, int32_t dstIndex, int32_t planeCount, F fx, F fy,         \
                                 const int32_t* xOffsets, const int32_t* yDeltas) {                           \
        remap2d::cubicPixelP<T, F>(srcPlanes, srcStep, firstTapOffset, dstRows, dstIndex, planeCount, fx, fy, \
                                   xOffsets, yDeltas);                                                        \
    }
ZELT_CUBIC_PIXEL(8u, uint8_t, float)
ZELT_CUBIC_PIXEL(16u, uint16_t, float)
ZELT_CUBIC_PIXEL(16s, int16_t, float)
ZELT_CUBIC_PIXEL(32f, float, float)
ZELT_CUBIC_PIXEL(64f, double, double)
