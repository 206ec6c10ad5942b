// Bilinear row kernels of the single-plane remap, one template over the
// layout for each of the five families.  A family fixes the element type, the
// map's precision, where the upper index steps back (xMax/yMax for the 8u,
// 16u and 32f family, xLast/yLast for 16s and 64f) and the blend:
//   8u   Q14 weights, row sums >> 8 carried as int16, (column sum + 33) >> 20;
//   16u, 32f  float32 weighted sums on C1, lerp on the other layouts;
//   16s  float32 lerp; 64f float64 lerp.
// 16u and 16s round ties to even; 32f and 64f store as computed.
#ifndef ZELT_PLANE_REMAP_REMAP_LINEAR_H
#define ZELT_PLANE_REMAP_REMAP_LINEAR_H

#include "plane/remap/remap_pixel.h"

namespace remap2d {

// Where a base index that equals the bound steps back by one.
enum class StepBack { kAtRegion, kAtImage };

struct Linear8u {
    typedef uint8_t T;
    typedef float M;
    static constexpr StepBack kStep = StepBack::kAtRegion;
    struct Weights {
        int32_t x0, x1, y0, y1;
    };
    static ZELT_INLINE Weights weights(float fx, float fy) {
        const int32_t wx = roundEven(fx * 16384.0f);
        const int32_t wy = roundEven(fy * 16384.0f);
        return {static_cast<int16_t>(16384 - wx), static_cast<int16_t>(wx), static_cast<int16_t>(16384 - wy),
                static_cast<int16_t>(wy)};
    }
    template <bool kC1>
    static ZELT_INLINE T blend(T p00, T p01, T p10, T p11, const Weights& w) {
        const int16_t top = static_cast<int16_t>((p00 * w.x0 + p01 * w.x1) >> 8);
        const int16_t bottom = static_cast<int16_t>((p10 * w.x0 + p11 * w.x1) >> 8);
        // The column sum wraps in 32 bits as the vector multiply-add does
        // (only for weights out of range, from coordinates beyond 2^24).
        const uint32_t sum = static_cast<uint32_t>(top * w.y0) + static_cast<uint32_t>(bottom * w.y1) + 33u;
        return static_cast<T>(static_cast<int32_t>(sum) >> 20);
    }
};

// Floating-point blends: samples converted exactly to Acc, fractions in Acc.
template <class T_, class Acc, StepBack kStep_, bool kWeightedC1>
struct LinearFloat {
    typedef T_ T;
    typedef Acc M;
    static constexpr StepBack kStep = kStep_;
    struct Weights {
        Acc fx, fy, gx, gy;  // g = 1 - f
    };
    static ZELT_INLINE Weights weights(Acc fx, Acc fy) { return {fx, fy, Acc(1) - fx, Acc(1) - fy}; }
    static ZELT_INLINE T store(Acc v) {
        if constexpr (sizeof(T) == 2) return static_cast<T>(roundEven(v));
        else return v;
    }
    template <bool kC1>
    static ZELT_INLINE T blend(T p00, T p01, T p10, T p11, const Weights& w) {
        const Acc a = static_cast<Acc>(p00), b = static_cast<Acc>(p01);
        const Acc c = static_cast<Acc>(p10), d = static_cast<Acc>(p11);
        if constexpr (kC1 && kWeightedC1) {
            const Acc top = a * w.gx + b * w.fx;
            const Acc bottom = c * w.gx + d * w.fx;
            return store(top * w.gy + bottom * w.fy);
        } else {
            const Acc top = a + (b - a) * w.fx;
            const Acc bottom = c + (d - c) * w.fx;
            return store(top + (bottom - top) * w.fy);
        }
    }
};

typedef LinearFloat<uint16_t, float, StepBack::kAtRegion, true> Linear16u;
typedef LinearFloat<float, float, StepBack::kAtRegion, true> Linear32f;
typedef LinearFloat<int16_t, float, StepBack::kAtImage, false> Linear16s;
typedef LinearFloat<double, double, StepBack::kAtImage, false> Linear64f;

// The four taps of a point: columns i0, i1 and row offsets r0, r1, with the
// fractions.  A step-back to -1 (a region one column wide at column 0, only
// in the region-bound families) reads column 0 instead: its weight is 0.
struct Taps {
    int32_t i0, i1;
    ptrdiff_t r0, r1;
};

template <class F>
struct TapFinder {
    typedef typename F::M M;
    MapBounds<M> b;
    int32_t xMax, yMax, xBack, yBack;
    int32_t srcStep;
    TapFinder(int32_t xMin, int32_t yMin, int32_t xMax_, int32_t yMax_, int32_t xLast, int32_t yLast, int32_t step)
        : b(xMin, yMin, xMax_, yMax_), xMax(xMax_), yMax(yMax_),
          xBack(F::kStep == StepBack::kAtRegion ? xMax_ : xLast),
          yBack(F::kStep == StepBack::kAtRegion ? yMax_ : yLast), srcStep(step) {}
    // False for a point outside the region; otherwise its taps and weights.
    ZELT_INLINE bool find(M x, M y, Taps& t, typename F::Weights& w) const {
        if (!b.inside(x, y)) return false;
        int32_t ix = truncIndex(x, xMax);
        int32_t iy = truncIndex(y, yMax);
        if (ix == xBack) ix = xBack - 1;
        if (iy == yBack) iy = yBack - 1;
        w = F::weights(x - static_cast<M>(ix), y - static_cast<M>(iy));
        t.i0 = ix < 0 ? 0 : ix;
        t.i1 = ix + 1;
        t.r0 = static_cast<ptrdiff_t>(iy < 0 ? 0 : iy) * srcStep;
        t.r1 = static_cast<ptrdiff_t>(iy + 1) * srcStep;
        return true;
    }
};

// Pixels i0 .. dstWidth - 1 of a row, one at a time.
template <class F, Remap2DLayout L>
ZELT_INLINE void linearPixels(const SrcPlanes<typename F::T, L>& src, const DstPlanes<typename F::T, L>& dst,
                              const uint8_t* xRow, const uint8_t* yRow, int32_t i0, int32_t dstWidth,
                              const TapFinder<F>& finder) {
    typedef typename F::T T;
    typedef typename F::M M;
    for (int32_t i = i0; i < dstWidth; ++i) {
        const M x = loadAt<M>(xRow + static_cast<ptrdiff_t>(i) * sizeof(M));
        const M y = loadAt<M>(yRow + static_cast<ptrdiff_t>(i) * sizeof(M));
        Taps t;
        typename F::Weights w;
        if (!finder.find(x, y, t, w)) continue;
        for (int32_t ch = 0; ch < Layout<T, L>::kValues; ++ch) {
            const T p00 = loadAt<T>(src.at(ch, t.r0, t.i0)), p01 = loadAt<T>(src.at(ch, t.r0, t.i1));
            const T p10 = loadAt<T>(src.at(ch, t.r1, t.i0)), p11 = loadAt<T>(src.at(ch, t.r1, t.i1));
            storeAt<T>(dst.at(ch, 0, i), F::template blend<L == kRemapC1>(p00, p01, p10, p11, w));
        }
    }
}

// Vector paths for one-channel rows of the region-bound families; each
// returns the number of leading pixels it did (a multiple of its width), the
// rest go through linearPixels.  Defined in remap_linear_c1.cpp.
int32_t linearRowC1Vector8u(const uint8_t* src, int32_t srcStep, uint8_t* dst, const float* xRow, const float* yRow,
                            int32_t dstWidth, int32_t xMin, int32_t yMin, int32_t xMax, int32_t yMax);
int32_t linearRowC1Vector16u(const uint8_t* src, int32_t srcStep, uint8_t* dst, const float* xRow,
                             const float* yRow, int32_t dstWidth, int32_t xMin, int32_t yMin, int32_t xMax,
                             int32_t yMax);
int32_t linearRowC1Vector32f(const uint8_t* src, int32_t srcStep, uint8_t* dst, const float* xRow,
                             const float* yRow, int32_t dstWidth, int32_t xMin, int32_t yMin, int32_t xMax,
                             int32_t yMax);

template <class F, Remap2DLayout L>
void linearRow(const void* pSrc, int32_t srcStep, void* pDstRow, const void* pxMapRow, const void* pyMapRow,
               int32_t dstWidth, int32_t xMin, int32_t yMin, int32_t xMax, int32_t yMax, int32_t xLast,
               int32_t yLast) {
    if (dstWidth < 1) return;
    const SrcPlanes<typename F::T, L> src(pSrc);
    const DstPlanes<typename F::T, L> dst(pDstRow);
    const TapFinder<F> finder(xMin, yMin, xMax, yMax, xLast, yLast, srcStep);
    const uint8_t* xRow = static_cast<const uint8_t*>(pxMapRow);
    const uint8_t* yRow = static_cast<const uint8_t*>(pyMapRow);
    int32_t i = 0;
    if constexpr (L == kRemapC1 && F::kStep == StepBack::kAtRegion) {
        // The vector paths need both taps of each axis at distinct columns
        // and rows (no step-back to -1).
        if (xMax >= 1 && yMax >= 1) {
            const float* xs = static_cast<const float*>(pxMapRow);
            const float* ys = static_cast<const float*>(pyMapRow);
            if constexpr (sizeof(typename F::T) == 1)
                i = linearRowC1Vector8u(src.base[0], srcStep, dst.base[0], xs, ys, dstWidth, xMin, yMin, xMax, yMax);
            else if constexpr (sizeof(typename F::T) == 2)
                i = linearRowC1Vector16u(src.base[0], srcStep, dst.base[0], xs, ys, dstWidth, xMin, yMin, xMax, yMax);
            else
                i = linearRowC1Vector32f(src.base[0], srcStep, dst.base[0], xs, ys, dstWidth, xMin, yMin, xMax, yMax);
        }
    }
    linearPixels<F, L>(src, dst, xRow, yRow, i, dstWidth, finder);
}

}  // namespace remap2d

#endif  // ZELT_PLANE_REMAP_REMAP_LINEAR_H
