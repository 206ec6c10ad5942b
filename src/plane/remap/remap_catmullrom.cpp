// Catmull-Rom row kernels of the single-plane remap (column 3 of the first
// table) and the row-loop wrappers that call them.
//
// Base index ix = trunc(x + 1e-7) in the map's precision (through the
// conversion instruction: a NaN gives INT32_MIN), fraction tx = x - ix.
// Fast path, all sixteen taps inside the image (1 <= ix <= xLast - 2, rows
// alike): weights in the map's precision with h = t / 2, m = t - 1:
//   w0 = -((m h) m), w1 = ((t t) 3 - t 5) h + 1, w2 = ((t 4 - (t t) 3) + 1) h,
//   w3 = (m h) t;
// row products summed in pairs, weighted rows in crossed pairs (C1, P3, P4)
// or pairs (C3, C4, AC4); 64f: crossed pairs for both (C1, P3, P4), in order
// for both (C3, C4, AC4).  Integer types round ties to even and saturate.
// Border path: the taps from localCubicTaps of the base index (so the taps
// follow the same index as the fraction), the pixel from localCubicPixel_*.
// A NaN point is not rejected by the region test: its pixel gets 0 (integer
// types) or NaN.
#include <immintrin.h>

#include "plane/remap/remap.h"
#include "plane/remap/remap_cubic.h"

namespace remap2d {
namespace {

template <class A>
struct CatmullWeights {
    A w[4];
};

template <class A>
ZELT_INLINE CatmullWeights<A> catmullWeights(A t) {
    const A h = t * A(0.5), m = t - A(1);
    return {{-((m * h) * m), ((t * t) * A(3) - t * A(5)) * h + A(1), ((t * A(4) - (t * t) * A(3)) + A(1)) * h,
             (m * h) * t}};
}

template <class T, Remap2DLayout L>
void catmullRow(const void* pSrc, int32_t srcStep, void* pDstRow, const void* pxMapRow, const void* pyMapRow,
                int32_t dstWidth, int32_t xMin, int32_t yMin, int32_t xMax, int32_t yMax, int32_t xLast,
                int32_t yLast) {
    typedef std::conditional_t<sizeof(T) == 8, double, float> A;
    constexpr Remap2DLayoutInfo info = remap2DLayoutInfo(L);
    constexpr bool kPlanar = info.planes != 0;
    constexpr int32_t kValues = kPlanar ? info.planes : info.channels;
    constexpr ptrdiff_t kPixel = static_cast<ptrdiff_t>(info.elements) * sizeof(T);
    constexpr bool kOne = kPlanar || info.elements == 1;
    constexpr Sum4 kRow = sizeof(T) == 8 ? (kOne ? Sum4::kCrossed : Sum4::kInOrder) : Sum4::kPairs;
    constexpr Sum4 kPix = sizeof(T) == 8 ? kRow : (kOne ? Sum4::kCrossed : Sum4::kPairs);
    if (dstWidth < 1) return;
    const MapBounds<A> b(xMin, yMin, xMax, yMax);
    const A nudge = static_cast<A>(1e-7);
    const uint8_t* const* srcPlanes = static_cast<const uint8_t* const*>(pSrc);
    uint8_t* const* dstRows = static_cast<uint8_t* const*>(pDstRow);
    const uint8_t* xRow = static_cast<const uint8_t*>(pxMapRow);
    const uint8_t* yRow = static_cast<const uint8_t*>(pyMapRow);
    const ptrdiff_t step = srcStep;
    // Unsigned range tests: ix - 1 <= xLast - 3 for 1 <= ix <= xLast - 2.
    const uint32_t xSpan = static_cast<uint32_t>(xLast - 3), ySpan = static_cast<uint32_t>(yLast - 3);
    auto fastScalar = [&](int32_t i, int32_t ix, int32_t iy, A tx, A ty) {
        const ptrdiff_t offset = static_cast<ptrdiff_t>(iy - 1) * step +
                                 static_cast<ptrdiff_t>(ix - 1) * (kPlanar ? static_cast<ptrdiff_t>(sizeof(T)) : kPixel);
        const CatmullWeights<A> wx = catmullWeights(tx), wy = catmullWeights(ty);
        for (int32_t v = 0; v < kValues; ++v) {
            const uint8_t* tap = kPlanar ? srcPlanes[v] + offset
                                         : static_cast<const uint8_t*>(pSrc) + offset + static_cast<ptrdiff_t>(v) * sizeof(T);
            constexpr ptrdiff_t kTap = kPlanar ? static_cast<ptrdiff_t>(sizeof(T)) : kPixel;
            A r[4];
            for (int k = 0; k < 4; ++k) {
                const uint8_t* row = tap + k * step;
                r[k] = sum4<kRow>(wx.w[0] * static_cast<A>(loadAt<T>(row)), wx.w[1] * static_cast<A>(loadAt<T>(row + kTap)),
                                  wx.w[2] * static_cast<A>(loadAt<T>(row + 2 * kTap)),
                                  wx.w[3] * static_cast<A>(loadAt<T>(row + 3 * kTap)));
            }
            const A val = sum4<kPix>(wy.w[0] * r[0], wy.w[1] * r[1], wy.w[2] * r[2], wy.w[3] * r[3]);
            uint8_t* d = kPlanar ? dstRows[v] + static_cast<ptrdiff_t>(i) * sizeof(T)
                                 : static_cast<uint8_t*>(pDstRow) + i * kPixel + static_cast<ptrdiff_t>(v) * sizeof(T);
            if constexpr (sizeof(T) == sizeof(A)) storeAt<T>(d, val);
            else storeAt<T>(d, saturateRound<T>(val));
        }
    };
    // Border path: taps from the base indices, the double-precision pixel.
    auto border = [&](int32_t i, int32_t ix, int32_t iy, A tx, A ty) {
        int32_t tx4[4], ty4[4];
        localCubicTaps(static_cast<double>(ix), xLast + 1, tx4);
        localCubicTaps(static_cast<double>(iy), yLast + 1, ty4);
        const int32_t xOffsets[4] = {tx4[0], tx4[1] - tx4[0], tx4[2] - tx4[0], tx4[3] - tx4[0]};
        const int32_t yDeltas[4] = {ty4[3] - ty4[0], ty4[1] - ty4[0], ty4[2] - ty4[1], ty4[3] - ty4[2]};
        if constexpr (kPlanar) {
            const ptrdiff_t offset = static_cast<ptrdiff_t>(ty4[0]) * step + static_cast<ptrdiff_t>(tx4[0]) * sizeof(T);
            CubicEdgePixel<T>::planar(reinterpret_cast<const T* const*>(pSrc), srcStep, offset,
                              reinterpret_cast<T* const*>(pDstRow), i, kValues, tx, ty, xOffsets, yDeltas);
        } else {
            const uint8_t* first = static_cast<const uint8_t*>(pSrc) + static_cast<ptrdiff_t>(ty4[0]) * step +
                                   static_cast<ptrdiff_t>(tx4[0]) * kPixel;
            CubicEdgePixel<T>::pixel(reinterpret_cast<const T*>(first), srcStep, info.elements,
                             reinterpret_cast<T*>(static_cast<uint8_t*>(pDstRow) + i * kPixel), kValues, tx, ty,
                             xOffsets, yDeltas);
        }
    };
    int32_t i = 0;
    if constexpr (kOne && sizeof(T) != 8) {
        // Fast-path values of pixel i from the weight vectors of both axes (one
        // value per plane; the one-channel and planar forms below 64f).
        auto fastVector = [&](int32_t i, int32_t ix, int32_t iy, __m128 wxv, __m128 wyv) {
            const ptrdiff_t offset = static_cast<ptrdiff_t>(iy - 1) * step + static_cast<ptrdiff_t>(ix - 1) * sizeof(T);
            for (int32_t v = 0; v < kValues; ++v) {
                const uint8_t* tap = (kPlanar ? srcPlanes[v] : static_cast<const uint8_t*>(pSrc)) + offset;
                const float val = blockC1x4<T>(tap, step, wxv, wyv);
                uint8_t* d = (kPlanar ? dstRows[v] : static_cast<uint8_t*>(pDstRow)) + static_cast<ptrdiff_t>(i) * sizeof(T);
                if constexpr (sizeof(T) == 4) storeAt<T>(d, static_cast<T>(val));
                else storeAt<T>(d, saturateRound<T>(val));
            }
        };
        // Four points at a time: region test, base indices, fractions, path
        // choice and the weights of both axes in four lanes (one point per
        // lane, the scalar operations lane by lane), then each point's weights
        // transposed into tap lanes.
        const __m128 xMinV = _mm_set1_ps(b.xMin), yMinV = _mm_set1_ps(b.yMin);
        const __m128 xMaxV = _mm_set1_ps(b.xMax), yMaxV = _mm_set1_ps(b.yMax);
        const __m128 nudgeV = _mm_set1_ps(nudge), one = _mm_set1_ps(1.0f), half = _mm_set1_ps(0.5f);
        const __m128 three = _mm_set1_ps(3.0f), four = _mm_set1_ps(4.0f), five = _mm_set1_ps(5.0f);
        const __m128 sign = _mm_set1_ps(-0.0f);
        const __m128i xSpanV = _mm_set1_epi32(static_cast<int32_t>(xSpan)), ySpanV = _mm_set1_epi32(static_cast<int32_t>(ySpan));
        const __m128i oneI = _mm_set1_epi32(1);
        const float* xs = reinterpret_cast<const float*>(xRow);
        const float* ys = reinterpret_cast<const float*>(yRow);
        auto weights = [&](__m128 t, __m128 (&w)[4]) {
            const __m128 h = _mm_mul_ps(t, half), m = _mm_sub_ps(t, one), tt = _mm_mul_ps(t, t), mh = _mm_mul_ps(m, h);
            w[0] = _mm_xor_ps(_mm_mul_ps(mh, m), sign);
            w[1] = _mm_add_ps(_mm_mul_ps(_mm_sub_ps(_mm_mul_ps(tt, three), _mm_mul_ps(t, five)), h), one);
            w[2] = _mm_mul_ps(_mm_add_ps(_mm_sub_ps(_mm_mul_ps(t, four), _mm_mul_ps(tt, three)), one), h);
            w[3] = _mm_mul_ps(mh, t);
            _MM_TRANSPOSE4_PS(w[0], w[1], w[2], w[3]);
        };
        // Unsigned v - 1 <= span, lane by lane.
        auto within = [&](__m128i v, __m128i span) {
            const __m128i d = _mm_sub_epi32(v, oneI);
            return _mm_cmpeq_epi32(_mm_min_epu32(d, span), d);
        };
        for (; i + 4 <= dstWidth; i += 4) {
            const __m128 x = _mm_loadu_ps(xs + i), y = _mm_loadu_ps(ys + i);
            const __m128 out = _mm_or_ps(_mm_or_ps(_mm_cmplt_ps(x, xMinV), _mm_cmplt_ps(y, yMinV)),
                                         _mm_or_ps(_mm_cmpgt_ps(x, xMaxV), _mm_cmpgt_ps(y, yMaxV)));
            const int outMask = _mm_movemask_ps(out);
            if (outMask == 15) continue;
            const __m128i ixv = _mm_cvttps_epi32(_mm_add_ps(x, nudgeV)), iyv = _mm_cvttps_epi32(_mm_add_ps(y, nudgeV));
            const __m128 txv = _mm_sub_ps(x, _mm_cvtepi32_ps(ixv)), tyv = _mm_sub_ps(y, _mm_cvtepi32_ps(iyv));
            const int fastMask = _mm_movemask_ps(_mm_castsi128_ps(_mm_and_si128(within(ixv, xSpanV), within(iyv, ySpanV))));
            __m128 wx[4], wy[4];
            weights(txv, wx);
            weights(tyv, wy);
            alignas(16) int32_t ixs[4], iys[4];
            alignas(16) float txs[4], tys[4];
            _mm_store_si128(reinterpret_cast<__m128i*>(ixs), ixv);
            _mm_store_si128(reinterpret_cast<__m128i*>(iys), iyv);
            _mm_store_ps(txs, txv);
            _mm_store_ps(tys, tyv);
            for (int k = 0; k < 4; ++k) {
                if (outMask >> k & 1) continue;
                if (fastMask >> k & 1) fastVector(i + k, ixs[k], iys[k], wx[k], wy[k]);
                else border(i + k, ixs[k], iys[k], txs[k], tys[k]);
            }
        }
    }
    for (; i < dstWidth; ++i) {
        const A x = loadAt<A>(xRow + static_cast<ptrdiff_t>(i) * sizeof(A));
        const A y = loadAt<A>(yRow + static_cast<ptrdiff_t>(i) * sizeof(A));
        if (x < b.xMin || y < b.yMin || x > b.xMax || y > b.yMax) continue;
        const int32_t ix = truncConvert(x + nudge), iy = truncConvert(y + nudge);
        const A tx = x - static_cast<A>(ix), ty = y - static_cast<A>(iy);
        if (static_cast<uint32_t>(wrapAdd(ix, -1)) <= xSpan && static_cast<uint32_t>(wrapAdd(iy, -1)) <= ySpan)
            fastScalar(i, ix, iy, tx, ty);
        else
            border(i, ix, iy, tx, ty);
    }
}

}  // namespace
}  // namespace remap2d

#define ZELT_REMAP2D_DEFINE_CATMULL(t, l, T)                                                           \
    void localRemapRowCatmullRom_##t##_##l(ZELT_REMAP2D_ROW_ARGS) {                                    \
        remap2d::catmullRow<T, kRemap##l>(pSrc, srcStep, pDstRow, pxMapRow, pyMapRow, dstWidth, xMin,  \
                                          yMin, xMax, yMax, xLast, yLast);                             \
    }                                                                                                  \
    void localRemapRowLoopCatmullRom_##t##_##l(ZELT_REMAP2D_REGION_ARGS) {                             \
        localRemapRowLoop<&localRemapRowCatmullRom_##t##_##l, remap2DLayoutInfo(kRemap##l).planes>(    \
            pSrc, srcStep, pDst, dstStep, pxMap, xMapStep, pyMap, yMapStep, dstWidth, dstHeight, xMin, \
            yMin, xMax, yMax, xLast, yLast);                                                           \
    }
#define ZELT_REMAP2D_CATMULL_8U(t, l) ZELT_REMAP2D_DEFINE_CATMULL(t, l, uint8_t)
#define ZELT_REMAP2D_CATMULL_16U(t, l) ZELT_REMAP2D_DEFINE_CATMULL(t, l, uint16_t)
#define ZELT_REMAP2D_CATMULL_16S(t, l) ZELT_REMAP2D_DEFINE_CATMULL(t, l, int16_t)
#define ZELT_REMAP2D_CATMULL_32F(t, l) ZELT_REMAP2D_DEFINE_CATMULL(t, l, float)
#define ZELT_REMAP2D_CATMULL_64F(t, l) ZELT_REMAP2D_DEFINE_CATMULL(t, l, double)
ZELT_REMAP2D_LAYOUTS(ZELT_REMAP2D_CATMULL_8U, 8u)
ZELT_REMAP2D_LAYOUTS(ZELT_REMAP2D_CATMULL_16U, 16u)
ZELT_REMAP2D_LAYOUTS(ZELT_REMAP2D_CATMULL_16S, 16s)
ZELT_REMAP2D_LAYOUTS(ZELT_REMAP2D_CATMULL_32F, 32f)
ZELT_REMAP2D_LAYOUTS(ZELT_REMAP2D_CATMULL_64F, 64f)
