// Catmull-Rom rows of the warp (column 3 of the kernel table): bicubic
// convolution with a = -0.5 at every pixel of every span (no region test).
//
// Per axis q = s + 1e-7 in double and i = trunc(q) through the conversion
// instruction (NaN or out of range: INT32_MIN); the fraction is
// float(q) - float(i) in float32 (8u, 16u, 32f) or s - i in double (64f).
// A pixel whose sixteen taps all lie in the image (1 <= i < xLast - 1, rows
// alike) takes the interior path: weights
//   h = f 0.5, m = f + (-1), g = m h, w3 = g f, w0 = (g m) (-1),
//   p = (f f) 3, w1 = ((p - f 5) h) + 1, w2 = ((f 4 - p) + 1) h
// and rows summed in pairs, the weighted rows in crossed pairs (C1, P3, P4)
// or pairs (C3, AC4, C4) in float32; 64f in double with crossed pairs for
// both (C1, P3, P4) or in order for both (C3, AC4, C4).  Integer results
// round ties to even and saturate.  Every other pixel takes the border
// path: the taps clamped by localCubicTaps and the remap engine's pixel
// routine of the type (double, integer types half up).
//
// The 32f members decide the path for pairs of pixels of a row: a pair takes
// the interior path only when both pixels qualify; an odd last pixel decides
// alone.
#include <immintrin.h>

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "plane/remap/remap.h"
#include "plane/remap/remap_cubic.h"
#include "plane/warp/warp.h"
#include "plane/warp/warp_rows.h"

namespace {

using remap2d::Sum4;

using remap2d::loadAt;
using remap2d::storeAt;

// The border routines of each element type.
template <class T>
struct Border;
#define ZELT_WARP_CATMULL_BORDER(T, t, F)                                                                  \
    template <>                                                                                            \
    struct Border<T> {                                                                                     \
        static ZELT_INLINE void pixel(const T* a, int32_t s, int32_t ps, T* d, int32_t n, F fx, F fy,      \
                                      const int32_t* xo, const int32_t* yd) {                              \
            localCubicPixel_##t(a, s, ps, d, n, fx, fy, xo, yd);                                           \
        }                                                                                                  \
        static ZELT_INLINE void planar(const T* const* a, int32_t s, T* const* d, int32_t i, int32_t n,    \
                                       F fx, F fy, const int32_t* xo, const int32_t* yd) {                 \
            localCubicPixel_##t##_P(a, s, 0, d, i, n, fx, fy, xo, yd);                                     \
        }                                                                                                  \
    };
ZELT_WARP_CATMULL_BORDER(uint8_t, 8u, float)
ZELT_WARP_CATMULL_BORDER(uint16_t, 16u, float)
ZELT_WARP_CATMULL_BORDER(float, 32f, float)
ZELT_WARP_CATMULL_BORDER(double, 64f, double)
#undef ZELT_WARP_CATMULL_BORDER

// Index and fraction of one axis.
template <class A>
struct AxisPoint {
    int32_t i;
    A f;
};
template <class A>
ZELT_INLINE AxisPoint<A> axisPoint(double s) {
    const double q = s + 1e-7;
    const int32_t i = remap2d::truncConvert(q);
    if constexpr (sizeof(A) == 8) {
        return {i, s - double(i)};
    } else {
        const float qf = _mm_cvtss_f32(_mm_cvtsd_ss(_mm_setzero_ps(), _mm_set_sd(q)));
        const float fi = _mm_cvtss_f32(_mm_cvtsi32_ss(_mm_setzero_ps(), i));
        return {i, qf - fi};
    }
}

template <class A>
ZELT_INLINE void catmullWeights(A f, A w[4]) {
    const A h = f * A(0.5), m = f + A(-1), g = m * h;
    w[3] = g * f;
    w[0] = (g * m) * A(-1);
    const A p = (f * f) * A(3);
    w[1] = ((p - f * A(5)) * h) + A(1);
    w[2] = ((f * A(4) - p) + A(1)) * h;
}

// T the element, kStride elements per pixel, kChannels written, kPlanes
// planes (0: interleaved).
template <class T, int kStride, int kChannels, int kPlanes>
struct Catmull {
    using A = std::conditional_t<sizeof(T) == 8, double, float>;
    static constexpr bool kPlanar = kPlanes != 0;
    static constexpr int kDstPlanes = kPlanar ? kPlanes : 1;
    static constexpr intptr_t kPixelBytes = intptr_t(sizeof(T)) * kStride;
    static constexpr bool kAddHalf = false;
    static constexpr bool kPairs = false;
    static constexpr int kValues = kPlanar ? kPlanes : kChannels;
    static constexpr bool kOne = kStride == 1;
    static constexpr Sum4 kRowOrder = sizeof(T) == 8 ? (kOne ? Sum4::kCrossed : Sum4::kInOrder) : Sum4::kPairs;
    static constexpr Sum4 kPixOrder = sizeof(T) == 8 ? kRowOrder : (kOne ? Sum4::kCrossed : Sum4::kPairs);

    const uint8_t* src[kDstPlanes];
    intptr_t step;
    int32_t srcStep, xLast, yLast;

    Catmull(const void* pSrc, int32_t s, int32_t xl, int32_t yl) : step(s), srcStep(s), xLast(xl), yLast(yl) {
        if constexpr (kPlanar) {
            for (int p = 0; p < kPlanes; ++p) src[p] = static_cast<const uint8_t* const*>(pSrc)[p];
        } else {
            src[0] = static_cast<const uint8_t*>(pSrc);
        }
    }

    ZELT_INLINE bool interior(const AxisPoint<A>& x, const AxisPoint<A>& y) const {
        return x.i >= 1 && x.i < xLast - 1 && y.i >= 1 && y.i < yLast - 1;
    }

    static ZELT_INLINE void put(uint8_t* d, A v) {
        if constexpr (std::is_same_v<T, A>) storeAt<T>(d, v);
        else storeAt<T>(d, remap2d::saturateRound<T>(v));
    }

    // Four taps of one row of one plane as float lanes.
    static ZELT_INLINE __m128 rowTaps(const uint8_t* s) {
        if constexpr (sizeof(T) == 1) {
            return _mm_cvtepi32_ps(_mm_cvtepu8_epi32(_mm_cvtsi32_si128(loadAt<int32_t>(s))));
        } else if constexpr (sizeof(T) == 2) {
            return _mm_cvtepi32_ps(_mm_cvtepu16_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(s))));
        } else {
            return _mm_loadu_ps(reinterpret_cast<const float*>(s));
        }
    }

    // C1, P3, P4 in float32: one lane per tap column.  The weights of both
    // axes come out of one evaluation (lanes fx, fy); the row sums
    // (e0 + e1) + (e2 + e3) are three horizontal adds, the value
    // (g0 + g2) + (g1 + g3) one fold and one add: the scalar order, lane
    // for lane.
    ZELT_INLINE void innerLanes(const zwarp::DstRow<kDstPlanes>& row, intptr_t dstOffset, const AxisPoint<A>& x,
                                const AxisPoint<A>& y) const {
        const __m128 f = _mm_setr_ps(x.f, y.f, 0.0f, 0.0f);
        const __m128 h = _mm_mul_ps(f, _mm_set1_ps(0.5f)), m = _mm_add_ps(f, _mm_set1_ps(-1.0f));
        const __m128 g = _mm_mul_ps(m, h);
        const __m128 w3 = _mm_mul_ps(g, f);
        const __m128 w0 = _mm_mul_ps(_mm_mul_ps(g, m), _mm_set1_ps(-1.0f));
        const __m128 p = _mm_mul_ps(_mm_mul_ps(f, f), _mm_set1_ps(3.0f));
        const __m128 w1 =
            _mm_add_ps(_mm_mul_ps(_mm_sub_ps(p, _mm_mul_ps(f, _mm_set1_ps(5.0f))), h), _mm_set1_ps(1.0f));
        const __m128 w2 =
            _mm_mul_ps(_mm_add_ps(_mm_sub_ps(_mm_mul_ps(f, _mm_set1_ps(4.0f)), p), _mm_set1_ps(1.0f)), h);
        const __m128 lo = _mm_unpacklo_ps(w0, w1), hi = _mm_unpacklo_ps(w2, w3);
        const __m128 wx = _mm_movelh_ps(lo, hi), wy = _mm_movehl_ps(hi, lo);
        const intptr_t first = intptr_t(y.i - 1) * step + intptr_t(x.i - 1) * kPixelBytes;
        for (int v = 0; v < kDstPlanes; ++v) {
            const uint8_t* tap = src[v] + first;
            const __m128 r0 = _mm_mul_ps(rowTaps(tap), wx), r1 = _mm_mul_ps(rowTaps(tap + step), wx);
            const __m128 r2 = _mm_mul_ps(rowTaps(tap + 2 * step), wx), r3 = _mm_mul_ps(rowTaps(tap + 3 * step), wx);
            const __m128 rows = _mm_hadd_ps(_mm_hadd_ps(r0, r1), _mm_hadd_ps(r2, r3));
            const __m128 gs = _mm_mul_ps(rows, wy);
            const __m128 t = _mm_add_ps(gs, _mm_movehl_ps(gs, gs));
            const float val = _mm_cvtss_f32(_mm_add_ss(t, _mm_shuffle_ps(t, t, 1)));
            put(row.p[v] + dstOffset, val);
        }
    }

    // Two interior pixels of C1, P3 or P4 side by side in eight lanes (one
    // 128-bit half each): the four-lane arithmetic of innerLanes, lane for
    // lane, for both.
    static constexpr bool kLanes = sizeof(T) != 8 && kStride == 1;
    ZELT_INLINE void inner2(const zwarp::DstRow<kDstPlanes>& rowA, intptr_t offA, const AxisPoint<A>& xa,
                            const AxisPoint<A>& ya, const zwarp::DstRow<kDstPlanes>& rowB, intptr_t offB,
                            const AxisPoint<A>& xb, const AxisPoint<A>& yb) const {
        const __m128 f = _mm_setr_ps(xa.f, ya.f, xb.f, yb.f);
        const __m128 h = _mm_mul_ps(f, _mm_set1_ps(0.5f)), m = _mm_add_ps(f, _mm_set1_ps(-1.0f));
        const __m128 g = _mm_mul_ps(m, h);
        __m128 w3 = _mm_mul_ps(g, f);
        __m128 w0 = _mm_mul_ps(_mm_mul_ps(g, m), _mm_set1_ps(-1.0f));
        const __m128 p = _mm_mul_ps(_mm_mul_ps(f, f), _mm_set1_ps(3.0f));
        __m128 w1 = _mm_add_ps(_mm_mul_ps(_mm_sub_ps(p, _mm_mul_ps(f, _mm_set1_ps(5.0f))), h), _mm_set1_ps(1.0f));
        __m128 w2 = _mm_mul_ps(_mm_add_ps(_mm_sub_ps(_mm_mul_ps(f, _mm_set1_ps(4.0f)), p), _mm_set1_ps(1.0f)), h);
        _MM_TRANSPOSE4_PS(w0, w1, w2, w3);  // wx of a, wy of a, wx of b, wy of b
        const __m256 wx = _mm256_set_m128(w2, w0), wy = _mm256_set_m128(w3, w1);
        const intptr_t firstA = intptr_t(ya.i - 1) * step + intptr_t(xa.i - 1) * kPixelBytes;
        const intptr_t firstB = intptr_t(yb.i - 1) * step + intptr_t(xb.i - 1) * kPixelBytes;
        for (int v = 0; v < kDstPlanes; ++v) {
            const uint8_t* ta = src[v] + firstA;
            const uint8_t* tb = src[v] + firstB;
            auto taps = [&](intptr_t o) { return _mm256_set_m128(rowTaps(tb + o), rowTaps(ta + o)); };
            const __m256 r0 = _mm256_mul_ps(taps(0), wx), r1 = _mm256_mul_ps(taps(step), wx);
            const __m256 r2 = _mm256_mul_ps(taps(2 * step), wx), r3 = _mm256_mul_ps(taps(3 * step), wx);
            const __m256 rows = _mm256_hadd_ps(_mm256_hadd_ps(r0, r1), _mm256_hadd_ps(r2, r3));
            const __m256 gs = _mm256_mul_ps(rows, wy);
            const __m256 t = _mm256_add_ps(gs, _mm256_permute_ps(gs, _MM_SHUFFLE(3, 2, 3, 2)));
            const __m256 val = _mm256_add_ps(t, _mm256_permute_ps(t, _MM_SHUFFLE(1, 1, 1, 1)));
            put(rowA.p[v] + offA, _mm_cvtss_f32(_mm256_castps256_ps128(val)));
            put(rowB.p[v] + offB, _mm_cvtss_f32(_mm256_extractf128_ps(val, 1)));
        }
    }

    ZELT_INLINE void inner(const zwarp::DstRow<kDstPlanes>& row, intptr_t dstOffset, const AxisPoint<A>& x,
                           const AxisPoint<A>& y) const {
        if constexpr (sizeof(T) != 8 && kStride == 1) {
            innerLanes(row, dstOffset, x, y);
            return;
        }
        A wx[4], wy[4];
        catmullWeights(x.f, wx);
        catmullWeights(y.f, wy);
        const intptr_t first = intptr_t(y.i - 1) * step + intptr_t(x.i - 1) * kPixelBytes;
        for (int v = 0; v < kValues; ++v) {
            const uint8_t* tap = kPlanar ? src[v] + first : src[0] + first + intptr_t(sizeof(T)) * v;
            A r[4];
            for (int b = 0; b < 4; ++b) {
                const uint8_t* s = tap + b * step;
                r[b] = remap2d::sum4<kRowOrder>(wx[0] * A(loadAt<T>(s)), wx[1] * A(loadAt<T>(s + kPixelBytes)),
                                                wx[2] * A(loadAt<T>(s + 2 * kPixelBytes)),
                                                wx[3] * A(loadAt<T>(s + 3 * kPixelBytes)));
            }
            put(kPlanar ? row.p[v] + dstOffset : row.p[0] + dstOffset + intptr_t(sizeof(T)) * v,
                remap2d::sum4<kPixOrder>(wy[0] * r[0], wy[1] * r[1], wy[2] * r[2], wy[3] * r[3]));
        }
    }

    ZELT_INLINE void border(const zwarp::DstRow<kDstPlanes>& row, intptr_t dstOffset, double sx, double sy,
                            const AxisPoint<A>& x, const AxisPoint<A>& y) const {
        int32_t tx[4], ty[4];
        localCubicTaps(sx, xLast + 1, tx);
        localCubicTaps(sy, yLast + 1, ty);
        const int32_t xOffsets[4] = {tx[0], tx[1] - tx[0], tx[2] - tx[0], tx[3] - tx[0]};
        const int32_t yDeltas[4] = {ty[3] - ty[0], ty[1] - ty[0], ty[2] - ty[1], ty[3] - ty[2]};
        // Tap addresses in pointer-sized arithmetic.
        const intptr_t first = intptr_t(ty[0]) * step + intptr_t(tx[0]) * kPixelBytes;
        if constexpr (kPlanar) {
            const T* taps[kPlanes];
            T* rows[kPlanes];
            for (int p = 0; p < kPlanes; ++p) {
                taps[p] = reinterpret_cast<const T*>(src[p] + first);
                rows[p] = reinterpret_cast<T*>(row.p[p]);
            }
            // dstOffset is column x element size: the column is the index
            // into each plane's row.
            Border<T>::planar(taps, srcStep, rows, int32_t(dstOffset / intptr_t(sizeof(T))), kPlanes, x.f, y.f,
                              xOffsets, yDeltas);
        } else {
            Border<T>::pixel(reinterpret_cast<const T*>(src[0] + first), srcStep, kStride,
                             reinterpret_cast<T*>(row.p[0] + dstOffset), kChannels, x.f, y.f, xOffsets, yDeltas);
        }
    }

    ZELT_INLINE void pixel(const zwarp::DstRow<kDstPlanes>& row, intptr_t dstOffset, double sx, double sy) const {
        const AxisPoint<A> x = axisPoint<A>(sx), y = axisPoint<A>(sy);
        if (interior(x, y)) inner(row, dstOffset, x, y);
        else border(row, dstOffset, sx, sy, x, y);
    }
    // The walk's four rows: two interior pixels at a time where the layout
    // has the eight-lane form; each pixel still chooses its own path.
    ZELT_INLINE void pixels4(const zwarp::DstRow<kDstPlanes>* rows, const intptr_t* dstOffsets, __m256d sx,
                             __m256d sy) const {
        alignas(32) double x[4], y[4];
        _mm256_store_pd(x, sx);
        _mm256_store_pd(y, sy);
        if constexpr (kLanes) {
            for (int l = 0; l < 4; l += 2) {
                const AxisPoint<A> xa = axisPoint<A>(x[l]), ya = axisPoint<A>(y[l]);
                const AxisPoint<A> xb = axisPoint<A>(x[l + 1]), yb = axisPoint<A>(y[l + 1]);
                const bool ia = interior(xa, ya), ib = interior(xb, yb);
                if (ia && ib) {
                    inner2(rows[l], dstOffsets[l], xa, ya, rows[l + 1], dstOffsets[l + 1], xb, yb);
                    continue;
                }
                if (ia) inner(rows[l], dstOffsets[l], xa, ya);
                else border(rows[l], dstOffsets[l], x[l], y[l], xa, ya);
                if (ib) inner(rows[l + 1], dstOffsets[l + 1], xb, yb);
                else border(rows[l + 1], dstOffsets[l + 1], x[l + 1], y[l + 1], xb, yb);
            }
        } else {
            for (int l = 0; l < 4; ++l) pixel(rows[l], dstOffsets[l], x[l], y[l]);
        }
    }
};

// 8u, 16u, 64f: pixel by pixel through the shared walk.
template <class Pixels>
void catmullRows(const void* pSrc, void* pDst, int32_t srcStep, int32_t dstStep, int32_t firstRow, int32_t lastRow,
                 const int32_t* pRowSpans, const double* pInverse, int32_t xLast, int32_t yLast) {
    Pixels px(pSrc, srcStep, xLast, yLast);
    zwarp::warpRowWalk(px, pDst, dstStep, firstRow, lastRow, pRowSpans, pInverse);
}

// 32f: pairs of pixels share the path.
template <class Pixels>
void catmullPairRows(const void* pSrc, void* pDst, int32_t srcStep, int32_t dstStep, int32_t firstRow,
                     int32_t lastRow, const int32_t* pRowSpans, const double* b, int32_t xLast, int32_t yLast) {
    constexpr int kPlanes = Pixels::kDstPlanes;
    constexpr intptr_t kPixelBytes = Pixels::kPixelBytes;
    const Pixels px(pSrc, srcStep, xLast, yLast);
    uint8_t* planes[kPlanes];
    if constexpr (Pixels::kPlanar) {
        for (int p = 0; p < kPlanes; ++p) planes[p] = static_cast<uint8_t* const*>(pDst)[p];
    } else {
        planes[0] = static_cast<uint8_t*>(pDst);
    }
    const double b0 = b[0], b3 = b[3];
    zwarp::warpEachRow(firstRow, lastRow, pRowSpans, b, [&](int64_t k, int32_t xs, int32_t xe, double sx, double sy) {
        zwarp::DstRow<kPlanes> row;
        const intptr_t rowOff = intptr_t(k) * dstStep;
        for (int p = 0; p < kPlanes; ++p) row.p[p] = planes[p] + rowOff;
        int64_t c = xs;
        for (; c + 1 <= xe; c += 2) {
            const double sx1 = sx + b0, sy1 = sy + b3;
            const AxisPoint<float> x0 = axisPoint<float>(sx), y0 = axisPoint<float>(sy);
            const AxisPoint<float> x1 = axisPoint<float>(sx1), y1 = axisPoint<float>(sy1);
            const intptr_t o0 = intptr_t(c) * kPixelBytes, o1 = o0 + kPixelBytes;
            if (px.interior(x0, y0) && px.interior(x1, y1)) {
                if constexpr (Pixels::kLanes) {
                    px.inner2(row, o0, x0, y0, row, o1, x1, y1);
                } else {
                    px.inner(row, o0, x0, y0);
                    px.inner(row, o1, x1, y1);
                }
            } else {
                px.border(row, o0, sx, sy, x0, y0);
                px.border(row, o1, sx1, sy1, x1, y1);
            }
            sx = sx1 + b0;
            sy = sy1 + b3;
        }
        if (c == xe) px.pixel(row, intptr_t(c) * kPixelBytes, sx, sy);
    });
}

template <int s, int c, int p>
using Catmull8u = Catmull<uint8_t, s, c, p>;
template <int s, int c, int p>
using Catmull16u = Catmull<uint16_t, s, c, p>;
template <int s, int c, int p>
using Catmull32f = Catmull<float, s, c, p>;
template <int s, int c, int p>
using Catmull64f = Catmull<double, s, c, p>;

}  // namespace

#define ZELT_CATMULL_MEMBER(type, layout, walk, stride, channels, planes)                                         \
    void localWarpAffine2DRowCatmullRom_##type##_##layout(ZELT_WARP_ROW_ARGS) {                                   \
        (void)pCoordBuffer;                                                                                        \
        walk<Catmull##type<stride, channels, planes>>(pSrc, pDst, srcStep, dstStep, firstRow, lastRow, pRowSpans, \
                                                      pInverse, xLast, yLast);                                     \
    }
#define ZELT_CATMULL_TYPE(type, walk)                \
    ZELT_CATMULL_MEMBER(type, C1, walk, 1, 1, 0)     \
    ZELT_CATMULL_MEMBER(type, C3, walk, 3, 3, 0)     \
    ZELT_CATMULL_MEMBER(type, AC4, walk, 4, 3, 0)    \
    ZELT_CATMULL_MEMBER(type, P3, walk, 1, 1, 3)     \
    ZELT_CATMULL_MEMBER(type, C4, walk, 4, 4, 0)     \
    ZELT_CATMULL_MEMBER(type, P4, walk, 1, 1, 4)
ZELT_CATMULL_TYPE(8u, catmullRows)
ZELT_CATMULL_TYPE(16u, catmullRows)
ZELT_CATMULL_TYPE(32f, catmullPairRows)
ZELT_CATMULL_TYPE(64f, catmullRows)
#undef ZELT_CATMULL_TYPE
#undef ZELT_CATMULL_MEMBER
