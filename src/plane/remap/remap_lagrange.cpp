// Lagrange-cubic row kernels of the single-plane remap (column 2 of the first
// table) and the row-loop wrappers that call them.
//
// Per axis the four-tap window starts at x0 = min(max(trunc(x) - 1, 0),
// xLast - 3): the column at or left of the point, the one before it and the
// two after it, moved inward as a whole near the edges (no tap is clamped
// alone).  The start is clamped on both sides, so callers whose bounds reach
// past the image (the single-plane warp passes -1, -1, width, height) never
// read outside it; inside the image this is the plain window rule.
//   8u   Q14 weights from lagrangeQ14Table at index round(512 u), clamped
//        to 0 .. 1536; rows (sum >> 8), result (T + 0x80000) >> 20, 0 .. 255.
//   16u, 16s  float32 factored weights, rounded ties to even, saturated.
//   32f  float32 coefficient form (lagrangeCoeffTable_32f), unrounded.
//   64f  float64 factored weights, unrounded.
#include <immintrin.h>

#include "plane/remap/remap.h"
#include "plane/remap/remap_cubic.h"

// ---------------------------------------------------------------------------
// Tables
// ---------------------------------------------------------------------------

namespace {

// round(n / d) for d > 0, halves away from zero (the table has none).
constexpr int64_t roundDiv(int64_t n, int64_t d) { return n >= 0 ? (2 * n + d) / (2 * d) : -((-2 * n + d) / (2 * d)); }

// 16384 l0(t/512) = -(t - 512)(t - 1024)(t - 1536) / 49152 and
// 16384 l1(t/512) = t (t - 1024)(t - 1536) / 16384, exactly in integers.
struct LagrangeTable {
    int16_t v[1537][2];
};
constexpr LagrangeTable makeLagrangeTable() {
    LagrangeTable t{};
    for (int64_t i = 0; i <= 1536; ++i) {
        t.v[i][0] = static_cast<int16_t>(roundDiv(-(i - 512) * (i - 1024) * (i - 1536), 49152));
        t.v[i][1] = static_cast<int16_t>(roundDiv(i * (i - 1024) * (i - 1536), 16384));
    }
    return t;
}
constexpr LagrangeTable kLagrangeTable = makeLagrangeTable();
static_assert(kLagrangeTable.v[768][0] == -1024 && kLagrangeTable.v[768][1] == 9216, "centre weights");
static_assert(kLagrangeTable.v[0][0] == 16384 && kLagrangeTable.v[512][1] == 16384, "node weights");

}  // namespace

alignas(16) const int16_t lagrangeQ14Table[1537][2] = {
#define ZELT_LAGRANGE_ROW(i) {kLagrangeTable.v[i][0], kLagrangeTable.v[i][1]}
#define ZELT_LAGRANGE_8(i)                                                                            \
    ZELT_LAGRANGE_ROW(i), ZELT_LAGRANGE_ROW(i + 1), ZELT_LAGRANGE_ROW(i + 2), ZELT_LAGRANGE_ROW(i + 3), \
        ZELT_LAGRANGE_ROW(i + 4), ZELT_LAGRANGE_ROW(i + 5), ZELT_LAGRANGE_ROW(i + 6), ZELT_LAGRANGE_ROW(i + 7)
#define ZELT_LAGRANGE_64(i)                                                                           \
    ZELT_LAGRANGE_8(i), ZELT_LAGRANGE_8(i + 8), ZELT_LAGRANGE_8(i + 16), ZELT_LAGRANGE_8(i + 24),     \
        ZELT_LAGRANGE_8(i + 32), ZELT_LAGRANGE_8(i + 40), ZELT_LAGRANGE_8(i + 48), ZELT_LAGRANGE_8(i + 56)
#define ZELT_LAGRANGE_512(i)                                                                          \
    ZELT_LAGRANGE_64(i), ZELT_LAGRANGE_64(i + 64), ZELT_LAGRANGE_64(i + 128), ZELT_LAGRANGE_64(i + 192), \
        ZELT_LAGRANGE_64(i + 256), ZELT_LAGRANGE_64(i + 320), ZELT_LAGRANGE_64(i + 384), ZELT_LAGRANGE_64(i + 448)
    ZELT_LAGRANGE_512(0), ZELT_LAGRANGE_512(512), ZELT_LAGRANGE_512(1024), ZELT_LAGRANGE_ROW(1536),
#undef ZELT_LAGRANGE_512
#undef ZELT_LAGRANGE_64
#undef ZELT_LAGRANGE_8
#undef ZELT_LAGRANGE_ROW
};

alignas(16) const float lagrangeCoeffTable_32f[5][4] = {
    {1.0f, 1.0f, 1.0f, 1.0f},                              // shift from u to s = u - 1
    {0.0f, 1.0f, 0.0f, 0.0f},                              // C0
    {-1.0f / 3.0f, -0.5f, 1.0f, -1.0f / 6.0f},             // C1 (s)
    {0.5f, -1.0f, 0.5f, 0.0f},                             // C2 (s^2)
    {-1.0f / 6.0f, 0.5f, -0.5f, 1.0f / 6.0f},              // C3 (s^3)
};

namespace remap2d {
namespace {

// ---------------------------------------------------------------------------
// Window and weights
// ---------------------------------------------------------------------------

// First tap of the window of a coordinate that passed the region test.
template <class M>
ZELT_INLINE int32_t lagrangeStart(M v, int32_t last) {
    const int32_t s = wrapAdd(truncConvert(v), -1);
    const int32_t lo = s < 0 ? 0 : s;
    return lo > last - 3 ? last - 3 : lo;
}

// Q14 weights of one axis: a(t), b(t), b(1536 - t), a(1536 - t).
struct Weights8u {
    int32_t w[4];
};
ZELT_INLINE Weights8u weights8u(float u) {
    int32_t t = _mm_cvtss_si32(_mm_set_ss(u * 512.0f));
    t = t < 0 ? 0 : (t > 1536 ? 1536 : t);
    return {{lagrangeQ14Table[t][0], lagrangeQ14Table[t][1], lagrangeQ14Table[1536 - t][1],
             lagrangeQ14Table[1536 - t][0]}};
}

// The Q14 weights of index t as four 16-bit lanes a(t), b(t), b(1536 - t),
// a(1536 - t): the entry of t as one word, the entry of 1536 - t swapped.
ZELT_INLINE __m128i weights8uLanes(float u) {
    int32_t t = _mm_cvtss_si32(_mm_set_ss(u * 512.0f));
    t = t < 0 ? 0 : (t > 1536 ? 1536 : t);
    const __m128i first = _mm_cvtsi32_si128(loadAt<int32_t>(reinterpret_cast<const uint8_t*>(lagrangeQ14Table[t])));
    const __m128i second =
        _mm_cvtsi32_si128(loadAt<int32_t>(reinterpret_cast<const uint8_t*>(lagrangeQ14Table[1536 - t])));
    return _mm_unpacklo_epi32(first, _mm_shufflelo_epi16(second, 0xB1));
}

// One 8u value of a one-channel (or planar) block: rows of four bytes as
// 16-bit lanes multiplied by the weight pairs and added into 32 bits (the
// sums are exact), rows >> 8 narrowed to 16 bits, the column pass likewise,
// then (T + 0x80000) >> 20 clamped to 0 .. 255.
ZELT_INLINE uint8_t lagrangePixel8u(const uint8_t* tap, ptrdiff_t step, __m128i wx, __m128i wy) {
    const __m128i r01 = _mm_cvtepu8_epi16(_mm_unpacklo_epi32(_mm_cvtsi32_si128(loadAt<int32_t>(tap)),
                                                             _mm_cvtsi32_si128(loadAt<int32_t>(tap + step))));
    const __m128i r23 = _mm_cvtepu8_epi16(_mm_unpacklo_epi32(_mm_cvtsi32_si128(loadAt<int32_t>(tap + 2 * step)),
                                                             _mm_cvtsi32_si128(loadAt<int32_t>(tap + 3 * step))));
    const __m128i wx2 = _mm_unpacklo_epi64(wx, wx);
    const __m128i rows = _mm_hadd_epi32(_mm_madd_epi16(r01, wx2), _mm_madd_epi16(r23, wx2));
    const __m128i g = _mm_madd_epi16(_mm_packs_epi32(_mm_srai_epi32(rows, 8), _mm_setzero_si128()), wy);
    const int32_t total = _mm_cvtsi128_si32(_mm_add_epi32(g, _mm_shuffle_epi32(g, 1)));
    const int32_t r = (total + 0x80000) >> 20;
    return static_cast<uint8_t>(r < 0 ? 0 : (r > 255 ? 255 : r));
}

// Factored Lagrange weights of the nodes -1, 0, 1, 2 at s (16u, 16s, 64f).
template <class A>
ZELT_INLINE void factoredWeights(A s, A w[4]) {
    const A sixth = A(1) / A(6), third = A(1) / A(3), half = A(0.5), one = A(1);
    const A s2 = s * s;
    w[0] = s2 * (half - s * sixth) - s * third;
    w[1] = (s2 - one) * (s * half - one);
    w[2] = (s * half) * (s - s2) + s;
    w[3] = (s2 - one) * (s * sixth);
}

// Coefficient form of the same weights in float32 (32f), one lane per tap:
// (C3 s^3 + C2 s^2) + (C1 s + C0), s^2 = s s, s^3 = s s^2.
ZELT_INLINE void coeffWeights(float s, float w[4]) {
    const float s2 = s * s, s3 = s * s2;
    const __m128 hi = _mm_add_ps(_mm_mul_ps(_mm_load_ps(lagrangeCoeffTable_32f[4]), _mm_set1_ps(s3)),
                                 _mm_mul_ps(_mm_load_ps(lagrangeCoeffTable_32f[3]), _mm_set1_ps(s2)));
    const __m128 lo = _mm_add_ps(_mm_mul_ps(_mm_load_ps(lagrangeCoeffTable_32f[2]), _mm_set1_ps(s)),
                                 _mm_load_ps(lagrangeCoeffTable_32f[1]));
    _mm_storeu_ps(w, _mm_add_ps(hi, lo));
}

// ---------------------------------------------------------------------------
// Families
// ---------------------------------------------------------------------------

struct Lagrange8u {
    typedef uint8_t T;
    typedef float M;
    typedef Weights8u W;
    static ZELT_INLINE W weights(float v, int32_t v0) { return weights8u(v - static_cast<float>(v0)); }
    template <bool kInterleavedMany>
    static ZELT_INLINE T pixel(const T (&p)[4][4], const W& wx, const W& wy) {
        int32_t total = 0;
        for (int k = 0; k < 4; ++k) {
            int32_t e = 0;
            for (int j = 0; j < 4; ++j) e += wx.w[j] * p[k][j];
            total += wy.w[k] * static_cast<int16_t>(e >> 8);
        }
        const int32_t r = (total + 0x80000) >> 20;
        return static_cast<T>(r < 0 ? 0 : (r > 255 ? 255 : r));
    }
};

// Floating-point families: element T, map and weight precision A, the
// weight form, and the groupings of the row and pixel sums for C1/planar and
// for the interleaved multi-channel layouts.
template <class T_, class A, bool kCoeff, Sum4 kRowOne, Sum4 kPixOne, Sum4 kRowMany, Sum4 kPixMany>
struct LagrangeFloat {
    typedef T_ T;
    typedef A M;
    static constexpr bool kCoefficients = kCoeff;
    struct W {
        A w[4];
    };
    static ZELT_INLINE W weights(A v, int32_t v0) {
        W r;
        const A s = (v - static_cast<A>(v0)) - A(1);
        if constexpr (kCoeff) coeffWeights(s, r.w);
        else factoredWeights(s, r.w);
        return r;
    }
    // The four weights as float lanes.
    static ZELT_INLINE __m128 vector(const W& w) { return _mm_loadu_ps(w.w); }
    template <bool kInterleavedMany>
    static ZELT_INLINE T pixel(const T (&p)[4][4], const W& wx, const W& wy) {
        constexpr Sum4 kRow = kInterleavedMany ? kRowMany : kRowOne;
        constexpr Sum4 kPix = kInterleavedMany ? kPixMany : kPixOne;
        A g[4];
        for (int k = 0; k < 4; ++k)
            g[k] = wy.w[k] * sum4<kRow>(wx.w[0] * static_cast<A>(p[k][0]), wx.w[1] * static_cast<A>(p[k][1]),
                                         wx.w[2] * static_cast<A>(p[k][2]), wx.w[3] * static_cast<A>(p[k][3]));
        const A v = sum4<kPix>(g[0], g[1], g[2], g[3]);
        if constexpr (sizeof(T) == sizeof(A)) return v;
        else return saturateRound<T>(v);
    }
};

typedef LagrangeFloat<uint16_t, float, false, Sum4::kPairs, Sum4::kCrossed, Sum4::kPairs, Sum4::kPairs> Lagrange16u;
typedef LagrangeFloat<int16_t, float, false, Sum4::kPairs, Sum4::kCrossed, Sum4::kPairs, Sum4::kPairs> Lagrange16s;
typedef LagrangeFloat<float, float, true, Sum4::kPairs, Sum4::kCrossed, Sum4::kPairs, Sum4::kCrossed> Lagrange32f;
typedef LagrangeFloat<double, double, false, Sum4::kCrossed, Sum4::kCrossed, Sum4::kInOrder, Sum4::kInOrder>
    Lagrange64f;

// ---------------------------------------------------------------------------
// Row procedure
// ---------------------------------------------------------------------------

// One row.  Planar: `planes` source planes and destination rows, one value
// each; interleaved: `stride` elements per pixel, `values` channels computed.
template <class F, bool kPlanar, bool kMany>
ZELT_INLINE void lagrangeRow(const void* pSrc, int32_t srcStep, void* pDstRow, const void* pxMapRow,
                             const void* pyMapRow, int32_t dstWidth, int32_t xMin, int32_t yMin, int32_t xMax,
                             int32_t yMax, int32_t xLast, int32_t yLast, int32_t stride, int32_t values) {
    typedef typename F::T T;
    typedef typename F::M M;
    if (dstWidth < 1) return;
    const MapBounds<M> b(xMin, yMin, xMax, yMax);
    const uint8_t* const* srcPlanes = static_cast<const uint8_t* const*>(pSrc);
    uint8_t* const* dstRows = static_cast<uint8_t* const*>(pDstRow);
    const uint8_t* xRow = static_cast<const uint8_t*>(pxMapRow);
    const uint8_t* yRow = static_cast<const uint8_t*>(pyMapRow);
    const ptrdiff_t pixelBytes = static_cast<ptrdiff_t>(stride) * sizeof(T);
    int32_t i = 0;
    if constexpr (!kMany && sizeof(M) == 4) {
        // Four points at a time: region test, window starts and positions in
        // four lanes (one point per lane, the scalar operations lane by lane);
        // the float weights too, transposed into tap lanes per point.
        const __m128 xMinV = _mm_set1_ps(b.xMin), yMinV = _mm_set1_ps(b.yMin);
        const __m128 xMaxV = _mm_set1_ps(b.xMax), yMaxV = _mm_set1_ps(b.yMax), one = _mm_set1_ps(1.0f);
        const __m128i oneI = _mm_set1_epi32(1), xTop = _mm_set1_epi32(xLast - 3), yTop = _mm_set1_epi32(yLast - 3);
        const float* xs = reinterpret_cast<const float*>(xRow);
        const float* ys = reinterpret_cast<const float*>(yRow);
        auto start = [&](__m128 v, __m128i top) {
            return _mm_min_epi32(_mm_max_epi32(_mm_sub_epi32(_mm_cvttps_epi32(v), oneI), _mm_setzero_si128()), top);
        };
        for (; i + 4 <= dstWidth; i += 4) {
            const __m128 x = _mm_loadu_ps(xs + i), y = _mm_loadu_ps(ys + i);
            const __m128 in = _mm_and_ps(_mm_and_ps(_mm_cmpge_ps(x, xMinV), _mm_cmple_ps(x, xMaxV)),
                                         _mm_and_ps(_mm_cmpge_ps(y, yMinV), _mm_cmple_ps(y, yMaxV)));
            const int inMask = _mm_movemask_ps(in);
            if (!inMask) continue;
            const __m128i x0v = start(x, xTop), y0v = start(y, yTop);
            const __m128 u = _mm_sub_ps(x, _mm_cvtepi32_ps(x0v)), v = _mm_sub_ps(y, _mm_cvtepi32_ps(y0v));
            alignas(16) int32_t x0s[4], y0s[4];
            _mm_store_si128(reinterpret_cast<__m128i*>(x0s), x0v);
            _mm_store_si128(reinterpret_cast<__m128i*>(y0s), y0v);
            if constexpr (sizeof(T) == 1) {
                alignas(16) float us[4], vs[4];
                _mm_store_ps(us, u);
                _mm_store_ps(vs, v);
                for (int k = 0; k < 4; ++k) {
                    if (!(inMask >> k & 1)) continue;
                    const __m128i wxv = weights8uLanes(us[k]), wyv = weights8uLanes(vs[k]);
                    const ptrdiff_t offset = static_cast<ptrdiff_t>(y0s[k]) * srcStep + x0s[k];
                    for (int32_t c = 0; c < values; ++c) {
                        const uint8_t* tap = (kPlanar ? srcPlanes[c] : static_cast<const uint8_t*>(pSrc)) + offset;
                        uint8_t* d = (kPlanar ? dstRows[c] : static_cast<uint8_t*>(pDstRow)) + i + k;
                        *d = lagrangePixel8u(tap, srcStep, wxv, wyv);
                    }
                }
            } else {
                __m128 wx[4], wy[4];
                auto weights = [&](__m128 s, __m128 (&w)[4]) {
                    const __m128 s2 = _mm_mul_ps(s, s);
                    if constexpr (F::kCoefficients) {
                        const __m128 s3 = _mm_mul_ps(s, s2);
                        for (int k = 0; k < 4; ++k)
                            w[k] = _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_set1_ps(lagrangeCoeffTable_32f[4][k]), s3),
                                                         _mm_mul_ps(_mm_set1_ps(lagrangeCoeffTable_32f[3][k]), s2)),
                                              _mm_add_ps(_mm_mul_ps(_mm_set1_ps(lagrangeCoeffTable_32f[2][k]), s),
                                                         _mm_set1_ps(lagrangeCoeffTable_32f[1][k])));
                    } else {
                        const __m128 sixth = _mm_set1_ps(1.0f / 6.0f), third = _mm_set1_ps(1.0f / 3.0f);
                        const __m128 half = _mm_set1_ps(0.5f), s2m1 = _mm_sub_ps(s2, one);
                        w[0] = _mm_sub_ps(_mm_mul_ps(s2, _mm_sub_ps(half, _mm_mul_ps(s, sixth))), _mm_mul_ps(s, third));
                        w[1] = _mm_mul_ps(s2m1, _mm_sub_ps(_mm_mul_ps(s, half), one));
                        w[2] = _mm_add_ps(_mm_mul_ps(_mm_mul_ps(s, half), _mm_sub_ps(s, s2)), s);
                        w[3] = _mm_mul_ps(s2m1, _mm_mul_ps(s, sixth));
                    }
                    _MM_TRANSPOSE4_PS(w[0], w[1], w[2], w[3]);
                };
                weights(_mm_sub_ps(u, one), wx);
                weights(_mm_sub_ps(v, one), wy);
                for (int k = 0; k < 4; ++k) {
                    if (!(inMask >> k & 1)) continue;
                    const ptrdiff_t offset =
                        static_cast<ptrdiff_t>(y0s[k]) * srcStep + static_cast<ptrdiff_t>(x0s[k]) * sizeof(T);
                    for (int32_t c = 0; c < values; ++c) {
                        const uint8_t* tap = (kPlanar ? srcPlanes[c] : static_cast<const uint8_t*>(pSrc)) + offset;
                        uint8_t* d = (kPlanar ? dstRows[c] : static_cast<uint8_t*>(pDstRow)) +
                                     static_cast<ptrdiff_t>(i + k) * sizeof(T);
                        const float r = blockC1x4<T>(tap, srcStep, wx[k], wy[k]);
                        if constexpr (sizeof(T) == 4) storeAt<T>(d, r);
                        else storeAt<T>(d, saturateRound<T>(r));
                    }
                }
            }
        }
    }
    for (; i < dstWidth; ++i) {
        const M x = loadAt<M>(xRow + static_cast<ptrdiff_t>(i) * sizeof(M));
        const M y = loadAt<M>(yRow + static_cast<ptrdiff_t>(i) * sizeof(M));
        if (!b.inside(x, y)) continue;
        const int32_t x0 = lagrangeStart(x, xLast), y0 = lagrangeStart(y, yLast);
        if constexpr (!kMany && sizeof(T) == 1) {
            const __m128i wxv = weights8uLanes(x - static_cast<float>(x0));
            const __m128i wyv = weights8uLanes(y - static_cast<float>(y0));
            const ptrdiff_t offset = static_cast<ptrdiff_t>(y0) * srcStep + x0;
            for (int32_t v = 0; v < values; ++v) {
                const uint8_t* tap = (kPlanar ? srcPlanes[v] : static_cast<const uint8_t*>(pSrc)) + offset;
                uint8_t* d = (kPlanar ? dstRows[v] : static_cast<uint8_t*>(pDstRow)) + i;
                *d = lagrangePixel8u(tap, srcStep, wxv, wyv);
            }
            continue;
        }
        const typename F::W wx = F::weights(x, x0), wy = F::weights(y, y0);
        const ptrdiff_t offset = static_cast<ptrdiff_t>(y0) * srcStep + (kPlanar ? static_cast<ptrdiff_t>(x0) * sizeof(T)
                                                                                  : x0 * pixelBytes);
        if constexpr (!kMany && sizeof(M) == 4 && sizeof(T) != 1) {
            // One value per plane: the vector sums of the same order.
            for (int32_t v = 0; v < values; ++v) {
                const uint8_t* tap = (kPlanar ? srcPlanes[v] : static_cast<const uint8_t*>(pSrc)) + offset;
                uint8_t* d = (kPlanar ? dstRows[v] : static_cast<uint8_t*>(pDstRow)) + static_cast<ptrdiff_t>(i) * sizeof(T);
                const float r = blockC1x4<T>(tap, srcStep, F::vector(wx), F::vector(wy));
                if constexpr (sizeof(T) == 4) storeAt<T>(d, r);
                else storeAt<T>(d, saturateRound<T>(r));
            }
            continue;
        }
        for (int32_t v = 0; v < values; ++v) {
            const uint8_t* tap = kPlanar ? srcPlanes[v] + offset
                                         : static_cast<const uint8_t*>(pSrc) + offset + static_cast<ptrdiff_t>(v) * sizeof(T);
            T p[4][4];
            for (int k = 0; k < 4; ++k)
                for (int j = 0; j < 4; ++j)
                    p[k][j] = loadAt<T>(tap + static_cast<ptrdiff_t>(k) * srcStep + (kPlanar ? j * static_cast<ptrdiff_t>(sizeof(T)) : j * pixelBytes));
            const T r = F::template pixel<kMany>(p, wx, wy);
            uint8_t* d = kPlanar ? dstRows[v] + static_cast<ptrdiff_t>(i) * sizeof(T)
                                 : static_cast<uint8_t*>(pDstRow) + i * pixelBytes + static_cast<ptrdiff_t>(v) * sizeof(T);
            storeAt<T>(d, r);
        }
    }
}

template <class F, Remap2DLayout L>
ZELT_INLINE void lagrangeRowLayout(const void* pSrc, int32_t srcStep, void* pDstRow, const void* pxMapRow,
                                   const void* pyMapRow, int32_t dstWidth, int32_t xMin, int32_t yMin, int32_t xMax,
                                   int32_t yMax, int32_t xLast, int32_t yLast) {
    constexpr Remap2DLayoutInfo info = remap2DLayoutInfo(L);
    if constexpr (info.planes != 0)
        lagrangeRow<F, true, false>(pSrc, srcStep, pDstRow, pxMapRow, pyMapRow, dstWidth, xMin, yMin, xMax, yMax,
                                    xLast, yLast, 1, info.planes);
    else
        lagrangeRow<F, false, (info.elements > 1)>(pSrc, srcStep, pDstRow, pxMapRow, pyMapRow, dstWidth, xMin, yMin,
                                                  xMax, yMax, xLast, yLast, info.elements, info.channels);
}

}  // namespace
}  // namespace remap2d

#define ZELT_REMAP2D_ROW_FORWARD pSrc, srcStep, pDstRow, pxMapRow, pyMapRow, dstWidth, xMin, yMin, xMax, yMax, xLast, yLast
#define ZELT_REMAP2D_REGION_FORWARD                                                                   \
    pSrc, srcStep, pDst, dstStep, pxMap, xMapStep, pyMap, yMapStep, dstWidth, dstHeight, xMin, yMin, xMax, yMax, \
        xLast, yLast

void localRemapRowLagrange_32f(ZELT_REMAP2D_ROW_ARGS, int32_t pixelStride, int32_t channelCount) {
    if (pixelStride == 1)
        remap2d::lagrangeRow<remap2d::Lagrange32f, false, false>(ZELT_REMAP2D_ROW_FORWARD, 1, 1);
    else
        remap2d::lagrangeRow<remap2d::Lagrange32f, false, true>(ZELT_REMAP2D_ROW_FORWARD, pixelStride, channelCount);
}

void localRemapRowLagrange_32f_P(ZELT_REMAP2D_ROW_ARGS, int32_t planeCount) {
    remap2d::lagrangeRow<remap2d::Lagrange32f, true, false>(ZELT_REMAP2D_ROW_FORWARD, 1, planeCount);
}

#define ZELT_REMAP2D_DEFINE_LAGRANGE(t, l, F)                                                          \
    void localRemapRowLagrange_##t##_##l(ZELT_REMAP2D_ROW_ARGS) {                                      \
        remap2d::lagrangeRowLayout<remap2d::F, kRemap##l>(ZELT_REMAP2D_ROW_FORWARD);                   \
    }                                                                                                  \
    void localRemapRowLoopLagrange_##t##_##l(ZELT_REMAP2D_REGION_ARGS) {                               \
        localRemapRowLoop<&localRemapRowLagrange_##t##_##l, remap2DLayoutInfo(kRemap##l).planes>(      \
            ZELT_REMAP2D_REGION_FORWARD);                                                              \
    }
#define ZELT_REMAP2D_LAGRANGE_8U(t, l) ZELT_REMAP2D_DEFINE_LAGRANGE(t, l, Lagrange8u)
#define ZELT_REMAP2D_LAGRANGE_16U(t, l) ZELT_REMAP2D_DEFINE_LAGRANGE(t, l, Lagrange16u)
#define ZELT_REMAP2D_LAGRANGE_16S(t, l) ZELT_REMAP2D_DEFINE_LAGRANGE(t, l, Lagrange16s)
#define ZELT_REMAP2D_LAGRANGE_64F(t, l) ZELT_REMAP2D_DEFINE_LAGRANGE(t, l, Lagrange64f)
ZELT_REMAP2D_LAYOUTS(ZELT_REMAP2D_LAGRANGE_8U, 8u)
ZELT_REMAP2D_LAYOUTS(ZELT_REMAP2D_LAGRANGE_16U, 16u)
ZELT_REMAP2D_LAYOUTS(ZELT_REMAP2D_LAGRANGE_16S, 16s)
ZELT_REMAP2D_LAYOUTS(ZELT_REMAP2D_LAGRANGE_64F, 64f)

// The 32f wrappers append the pixel stride and channel count, or the plane count.
void localRemapRowLoopLagrange_32f_C1(ZELT_REMAP2D_REGION_ARGS) {
    localRemapRowLoop<&localRemapRowLagrange_32f, 0, 1, 1>(ZELT_REMAP2D_REGION_FORWARD);
}
void localRemapRowLoopLagrange_32f_C3(ZELT_REMAP2D_REGION_ARGS) {
    localRemapRowLoop<&localRemapRowLagrange_32f, 0, 3, 3>(ZELT_REMAP2D_REGION_FORWARD);
}
void localRemapRowLoopLagrange_32f_AC4(ZELT_REMAP2D_REGION_ARGS) {
    localRemapRowLoop<&localRemapRowLagrange_32f, 0, 4, 3>(ZELT_REMAP2D_REGION_FORWARD);
}
void localRemapRowLoopLagrange_32f_C4(ZELT_REMAP2D_REGION_ARGS) {
    localRemapRowLoop<&localRemapRowLagrange_32f, 0, 4, 4>(ZELT_REMAP2D_REGION_FORWARD);
}
void localRemapRowLoopLagrange_32f_P3(ZELT_REMAP2D_REGION_ARGS) {
    localRemapRowLoop<&localRemapRowLagrange_32f_P, 3, 3>(ZELT_REMAP2D_REGION_FORWARD);
}
void localRemapRowLoopLagrange_32f_P4(ZELT_REMAP2D_REGION_ARGS) {
    localRemapRowLoop<&localRemapRowLagrange_32f_P, 4, 4>(ZELT_REMAP2D_REGION_FORWARD);
}
