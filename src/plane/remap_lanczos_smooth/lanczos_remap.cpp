// Lanczos-3 row kernels of 8u, 16u, 16s and 32f (one template over element
// type and layout; the types differ only in the inner path's loads and
// stores and in the border pixel routine), the row-loop wrappers of column
// 4, and the whole-region 64f kernels.
#include "plane/remap_lanczos_smooth/lanczos_remap.h"

#include <immintrin.h>

#include <type_traits>

#include "plane/remap/remap_pixel.h"

namespace lanczos {
namespace {

// The border pixel routines of each element type, by overload.
#define ZELT_LANCZOS_BORDER_OVERLOADS(T, S)                                                                     \
    ZELT_INLINE void borderPixel(const T* p, int32_t step, int32_t stride, T* d, int32_t ch, float fx, float fy, \
                                 const int32_t* xo, const int32_t* yd) {                                        \
        localLanczosPixel_##S(p, step, stride, d, ch, fx, fy, xo, yd);                                          \
    }                                                                                                           \
    ZELT_INLINE void borderPixelP(const T* const* p, int32_t step, ptrdiff_t off, T* const* d, int32_t i,        \
                                  int32_t n, float fx, float fy, const int32_t* xo, const int32_t* yd) {        \
        localLanczosPixel_##S##_P(p, step, off, d, i, n, fx, fy, xo, yd);                                       \
    }
ZELT_LANCZOS_BORDER_OVERLOADS(uint8_t, 8u)
ZELT_LANCZOS_BORDER_OVERLOADS(uint16_t, 16u)
ZELT_LANCZOS_BORDER_OVERLOADS(int16_t, 16s)
ZELT_LANCZOS_BORDER_OVERLOADS(float, 32f)
#undef ZELT_LANCZOS_BORDER_OVERLOADS

// Clamped taps of both axes and the tap description of the pixel routines:
// xOffsets[k] = tx_k - tx_0, yDeltas = {ty_5 - ty_0, ty_k - ty_(k-1)}.
struct ClampedTaps {
    int32_t tx0, ty0;
    int32_t xOffsets[6], yDeltas[6];
};
ZELT_INLINE ClampedTaps clampedTaps(double cx, double cy, int32_t xLast, int32_t yLast) {
    int32_t tx[6], ty[6];
    localLanczosTaps(cx, xLast + 1, tx);
    localLanczosTaps(cy, yLast + 1, ty);
    ClampedTaps t;
    t.tx0 = tx[0];
    t.ty0 = ty[0];
    t.xOffsets[0] = 0;
    t.yDeltas[0] = ty[5] - ty[0];
    for (int32_t k = 1; k < 6; ++k) {
        t.xOffsets[k] = tx[k] - tx[0];
        t.yDeltas[k] = ty[k] - ty[k - 1];
    }
    return t;
}

// Whether the taps i - 2 .. i + 3 of both axes lie in the image.
ZELT_INLINE bool innerTaps(int32_t ix, int32_t iy, int32_t xLast, int32_t yLast) {
    return ix >= 2 && ix < xLast - 2 && iy >= 2 && iy < yLast - 2;
}

template <class T>
ZELT_INLINE const T* atByte(const void* base, ptrdiff_t bytes) {
    return reinterpret_cast<const T*>(static_cast<const uint8_t*>(base) + bytes);
}

// ---- Two inner pixels of order A at once --------------------------------
// The four-lane inner path of lanczos_inner.h run for two pixels side by
// side, pixel A in the low 128-bit half of every 8-lane vector and pixel B
// in the high one.  Every lane performs the four-lane form's operations in
// its order (the 256-bit shuffles, horizontal adds and blends act on each
// half alone), so each pixel gets the bits of lanczosInner.

ZELT_INLINE __m256 halves(__m128 a, __m128 b) { return _mm256_set_m128(b, a); }

// Table weights of eight taps at the distances |m|.
ZELT_INLINE __m256 tableWeights2(__m256 m) {
    const __m256 p = _mm256_min_ps(_mm256_andnot_ps(_mm256_set1_ps(-0.0f), m), _mm256_set1_ps(3.0f));
    const __m256 q = _mm256_mul_ps(p, _mm256_set1_ps(100.0f));
    const __m256i n = _mm256_cvttps_epi32(q);
    const __m256 t = _mm256_sub_ps(q, _mm256_cvtepi32_ps(n));
    alignas(32) int32_t idx[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(idx), n);
    const __m128 z = _mm_setzero_ps();
    auto pair = [&](int32_t i) { return reinterpret_cast<const __m64*>(lanczos3Table_32f + idx[i]); };
    const __m256 pa = halves(_mm_loadh_pi(_mm_loadl_pi(z, pair(0)), pair(1)), _mm_loadh_pi(_mm_loadl_pi(z, pair(4)), pair(5)));
    const __m256 pb = halves(_mm_loadh_pi(_mm_loadl_pi(z, pair(2)), pair(3)), _mm_loadh_pi(_mm_loadl_pi(z, pair(6)), pair(7)));
    const __m256 lo = _mm256_shuffle_ps(pa, pb, _MM_SHUFFLE(2, 0, 2, 0));
    const __m256 hi = _mm256_shuffle_ps(pa, pb, _MM_SHUFFLE(3, 1, 3, 1));
    return _mm256_add_ps(lo, _mm256_mul_ps(t, _mm256_sub_ps(hi, lo)));
}

struct InnerWeights2 {
    __m256 a, b, c;
};

ZELT_INLINE InnerWeights2 innerWeights2(float dxA, float dyA, float dxB, float dyB) {
    const float mxA = (-dxA) - 2.0f, myA = (-dyA) - 2.0f, mxB = (-dxB) - 2.0f, myB = (-dyB) - 2.0f;
    const __m256 ua = tableWeights2(_mm256_add_ps(_mm256_setr_ps(mxA, mxA, mxA, mxA, mxB, mxB, mxB, mxB),
                                                  _mm256_setr_ps(0.0f, 1.0f, 2.0f, 3.0f, 0.0f, 1.0f, 2.0f, 3.0f)));
    const __m256 ub = tableWeights2(_mm256_add_ps(_mm256_setr_ps(mxA, mxA, myA, myA, mxB, mxB, myB, myB),
                                                  _mm256_setr_ps(4.0f, 5.0f, 0.0f, 1.0f, 4.0f, 5.0f, 0.0f, 1.0f)));
    const __m256 uc = tableWeights2(_mm256_add_ps(_mm256_setr_ps(myA, myA, myA, myA, myB, myB, myB, myB),
                                                  _mm256_setr_ps(2.0f, 3.0f, 4.0f, 5.0f, 2.0f, 3.0f, 4.0f, 5.0f)));
    const __m256 x = _mm256_add_ps(ua, ub);
    const __m256 y = _mm256_add_ps(ub, _mm256_shuffle_ps(uc, uc, _MM_SHUFFLE(1, 0, 1, 0)));
    const __m256 pairs = _mm256_blend_ps(x, y, 0xCC);
    const __m256 quads = _mm256_add_ps(pairs, _mm256_shuffle_ps(pairs, pairs, _MM_SHUFFLE(2, 3, 0, 1)));
    const __m256 tail = _mm256_shuffle_ps(ua, uc, _MM_SHUFFLE(3, 2, 3, 2));
    const __m256 tails = _mm256_add_ps(tail, _mm256_shuffle_ps(tail, tail, _MM_SHUFFLE(2, 3, 0, 1)));
    const __m256 s = _mm256_add_ps(quads, tails);
    InnerWeights2 w;
    w.a = _mm256_div_ps(ua, _mm256_shuffle_ps(s, s, 0x00));
    w.b = _mm256_div_ps(ub, _mm256_shuffle_ps(s, s, _MM_SHUFFLE(2, 2, 0, 0)));
    w.c = _mm256_div_ps(uc, _mm256_shuffle_ps(s, s, 0xAA));
    return w;
}

// One channel of both pixels: their taps (0, 0) at a and b.
template <class T>
ZELT_INLINE void channelOrderA2(const T* a, const T* b, int32_t srcStep, const InnerWeights2& w, float& va,
                                float& vb) {
    __m256 x[3];
    for (int32_t i = 0; i < 3; ++i) {
        const T* a0 = rowAt(a, srcStep, 2 * i);
        const T* a1 = rowAt(a, srcStep, 2 * i + 1);
        const T* b0 = rowAt(b, srcStep, 2 * i);
        const T* b1 = rowAt(b, srcStep, 2 * i + 1);
        const __m256 p0 = _mm256_mul_ps(halves(load4(a0), load4(b0)), w.a);
        const __m256 p1 = _mm256_mul_ps(halves(load4(a1), load4(b1)), w.a);
        const __m256 q0 = _mm256_mul_ps(halves(load2(a0 + 4), load2(b0 + 4)), w.b);
        const __m256 q1 = _mm256_mul_ps(halves(load2(a1 + 4), load2(b1 + 4)), w.b);
        x[i] = _mm256_add_ps(_mm256_hadd_ps(p0, p1), _mm256_shuffle_ps(q0, q1, _MM_SHUFFLE(1, 0, 1, 0)));
    }
    const __m256 h0123 = _mm256_hadd_ps(x[0], x[1]);
    const __m256 h45 = _mm256_hadd_ps(x[2], x[2]);
    const __m256 g0123 = _mm256_mul_ps(h0123, _mm256_shuffle_ps(w.b, w.c, _MM_SHUFFLE(1, 0, 3, 2)));
    const __m256 g45 = _mm256_mul_ps(h45, _mm256_shuffle_ps(w.c, w.c, _MM_SHUFFLE(3, 2, 3, 2)));
    const __m256 d = _mm256_add_ps(_mm256_add_ps(g0123, g45), _mm256_shuffle_ps(g0123, g0123, _MM_SHUFFLE(3, 2, 3, 2)));
    const __m256 e = _mm256_add_ps(d, _mm256_shuffle_ps(d, d, 0x55));
    va = _mm256_cvtss_f32(e);
    vb = _mm_cvtss_f32(_mm256_extractf128_ps(e, 1));
}

// A pending inner pixel of an order-A row: its tap offset, offsets and index.
struct PendingInner {
    ptrdiff_t tap;
    float fx, fy;
    int32_t j;
};

template <class T, Layout L>
ZELT_INLINE void innerPair(const void* pSrc, int32_t srcStep, void* pDstRow, const PendingInner& a,
                           const PendingInner& b, const InnerWeights2& w) {
    if constexpr (LayoutTraits<L>::kPlanar) {
        const T* const* planes = static_cast<const T* const*>(pSrc);
        T* const* rows = static_cast<T* const*>(pDstRow);
        for (int32_t p = 0; p < LayoutTraits<L>::kChannels; ++p) {
            float va, vb;
            channelOrderA2(byteOffset(planes[p], a.tap), byteOffset(planes[p], b.tap), srcStep, w, va, vb);
            storeElement(rows[p] + a.j, roundSaturate<T>(va));
            storeElement(rows[p] + b.j, roundSaturate<T>(vb));
        }
    } else {
        float va, vb;
        channelOrderA2(atByte<T>(pSrc, a.tap), atByte<T>(pSrc, b.tap), srcStep, w, va, vb);
        T* d = static_cast<T*>(pDstRow);
        if constexpr (std::is_same_v<T, float>) {
            storeElement(d + a.j, va);
            storeElement(d + b.j, vb);
        } else {
            // Both rounded in the current mode and saturated by the packs,
            // as roundSaturate does one at a time.
            alignas(16) T r[8];
            storeLanes<T, 4>(r, _mm_unpacklo_ps(_mm_set_ss(va), _mm_set_ss(vb)));
            storeElement(d + a.j, r[0]);
            storeElement(d + b.j, r[1]);
        }
    }
}

// The queued inner pixels q[0 .. n - 1] (n < 16) in pairs: first the
// weights of every pair, then their sums (the pairs' chains are independent
// and overlap); an odd last pixel stays queued as q[0].
template <class T, Layout L>
ZELT_INLINE int32_t innerPairs(const void* pSrc, int32_t srcStep, void* pDstRow, PendingInner* q, int32_t n) {
    const int32_t pairs = n / 2;
    InnerWeights2 w[7];
    for (int32_t k = 0; k < pairs; ++k) w[k] = innerWeights2(q[2 * k].fx, q[2 * k].fy, q[2 * k + 1].fx, q[2 * k + 1].fy);
    for (int32_t k = 0; k < pairs; ++k) innerPair<T, L>(pSrc, srcStep, pDstRow, q[2 * k], q[2 * k + 1], w[k]);
    if (n & 1) {
        q[0] = q[n - 1];
        return 1;
    }
    return 0;
}

// One inner pixel alone.
template <class T, Layout L>
ZELT_INLINE void innerOne(const void* pSrc, int32_t srcStep, void* pDstRow, ptrdiff_t tap, float fx, float fy,
                          int32_t j) {
    if constexpr (LayoutTraits<L>::kPlanar)
        lanczosInner<T, L>(static_cast<const T* const*>(pSrc), tap, srcStep, fx, fy, static_cast<T* const*>(pDstRow), j);
    else
        lanczosInner<T, L>(atByte<T>(pSrc, tap), srcStep, fx, fy,
                           static_cast<T*>(pDstRow) + ptrdiff_t(j) * LayoutTraits<L>::kStride);
}

#define ZELT_INLINE_LAMBDA __attribute__((always_inline))

// A walk that crosses source rows (a rotation) touches new lines in six
// rows at once, a pattern the hardware prefetchers miss: every eighth pixel
// the six tap rows of the point kAhead pixels on are fetched ahead (16-bit
// and float images; the rows of 8u images are short enough to stay
// cached).  The address is clamped into the image; nothing is read.
constexpr int32_t kAhead = 32;
template <class T, Layout L>
ZELT_INLINE void prefetchTaps(const void* pSrc, int32_t srcStep, float x, float y, int32_t xLast, int32_t yLast) {
    const float cx = x > 0.0f ? (x < float(xLast) ? x : float(xLast)) : 0.0f;  // NaN gives 0
    const float cy = y > 0.0f ? (y < float(yLast) ? y : float(yLast)) : 0.0f;
    const int32_t ix = _mm_cvtt_ss2si(_mm_set_ss(cx)) - 2;
    const int32_t iy = _mm_cvtt_ss2si(_mm_set_ss(cy)) - 2;
    const ptrdiff_t col = ptrdiff_t(ix < 0 ? 0 : ix) * LayoutTraits<L>::kStride * ptrdiff_t(sizeof(T));
    const void* base = LayoutTraits<L>::kPlanar ? static_cast<const T* const*>(pSrc)[0] : pSrc;
    for (int32_t r = 0; r < 6; ++r) {
        const int32_t row = iy + r < 0 ? 0 : iy + r > yLast ? yLast : iy + r;
        _mm_prefetch(static_cast<const char*>(base) + ptrdiff_t(row) * srcStep + col, _MM_HINT_T0);
    }
}

template <class T, Layout L>
void lanczosRow(const void* pSrc, int32_t srcStep, void* pDstRow, const void* pxMapRow, const void* pyMapRow,
                int32_t width, int32_t xMin, int32_t yMin, int32_t xMax, int32_t yMax, int32_t xLast, int32_t yLast) {
    typedef LayoutTraits<L> LT;
    constexpr ptrdiff_t kPixelBytes = ptrdiff_t(LT::kStride) * ptrdiff_t(sizeof(T));
    const float* xs = static_cast<const float*>(pxMapRow);
    const float* ys = static_cast<const float*>(pyMapRow);
    const float x0 = float(xMin), x1 = float(xMax), y0 = float(yMin), y1 = float(yMax);
    // Inner pixels of order A wait in q (fewer than eight from the groups
    // before, and one group) and go in pairs; each pixel writes only its own
    // destination, so the order of the stores does not matter.
    PendingInner q[16];
    int32_t nq = 0;
    // Pixel j inside the region, with its integer parts and offsets.
    auto pixel = [&](int32_t j, int32_t ix, int32_t iy, float fx, float fy) ZELT_INLINE_LAMBDA {
        if (innerTaps(ix, iy, xLast, yLast)) {
            const ptrdiff_t tap = ptrdiff_t(iy - 2) * srcStep + ptrdiff_t(ix - 2) * kPixelBytes;
            if constexpr (LT::kOrderA) {
                q[nq++] = {tap, fx, fy, j};
            } else {
                innerOne<T, L>(pSrc, srcStep, pDstRow, tap, fx, fy, j);
            }
        } else {
            const ClampedTaps t = clampedTaps(double(ix), double(iy), xLast, yLast);
            const ptrdiff_t tap = ptrdiff_t(t.ty0) * srcStep + ptrdiff_t(t.tx0) * kPixelBytes;
            const float d0x = -2.0f - fx, d0y = -2.0f - fy;
            if constexpr (LT::kPlanar) {
                borderPixelP(static_cast<const T* const*>(pSrc), srcStep, tap, static_cast<T* const*>(pDstRow), j,
                             LT::kChannels, d0x, d0y, t.xOffsets, t.yDeltas);
            } else {
                borderPixel(atByte<T>(pSrc, tap), srcStep, LT::kStride,
                            static_cast<T*>(pDstRow) + ptrdiff_t(j) * LT::kStride, LT::kChannels, d0x, d0y, t.xOffsets,
                            t.yDeltas);
            }
        }
    };
    // Eight points at a time: the region test (ordered comparisons, which a
    // NaN passes), the biased truncation and the offsets in 8-lane vectors,
    // the same operations as one point at a time; then the points in order.
    int32_t j = 0;
    const __m256 bx0 = _mm256_set1_ps(x0), bx1 = _mm256_set1_ps(x1), by0 = _mm256_set1_ps(y0), by1 = _mm256_set1_ps(y1);
    const __m256 bias8 = _mm256_set1_ps(1e-7f);
    for (; j + 8 <= width; j += 8) {
        if (sizeof(T) > 1 && j + kAhead < width)
            prefetchTaps<T, L>(pSrc, srcStep, remap2d::mapAt(xs, j + kAhead), remap2d::mapAt(ys, j + kAhead), xLast, yLast);
        const __m256 x = _mm256_loadu_ps(xs + j), y = _mm256_loadu_ps(ys + j);
        const __m256 out = _mm256_or_ps(_mm256_or_ps(_mm256_cmp_ps(x, bx0, _CMP_LT_OQ), _mm256_cmp_ps(x, bx1, _CMP_GT_OQ)),
                                        _mm256_or_ps(_mm256_cmp_ps(y, by0, _CMP_LT_OQ), _mm256_cmp_ps(y, by1, _CMP_GT_OQ)));
        uint32_t in = uint32_t(~_mm256_movemask_ps(out)) & 0xFFu;
        if (!in) continue;
        const __m256i ix = _mm256_cvttps_epi32(_mm256_add_ps(x, bias8));
        const __m256i iy = _mm256_cvttps_epi32(_mm256_add_ps(y, bias8));
        alignas(32) int32_t ixs[8], iys[8];
        alignas(32) float fxs[8], fys[8];
        _mm256_store_si256(reinterpret_cast<__m256i*>(ixs), ix);
        _mm256_store_si256(reinterpret_cast<__m256i*>(iys), iy);
        _mm256_store_ps(fxs, _mm256_sub_ps(x, _mm256_cvtepi32_ps(ix)));
        _mm256_store_ps(fys, _mm256_sub_ps(y, _mm256_cvtepi32_ps(iy)));
        for (; in; in &= in - 1) {
            const int32_t k = __builtin_ctz(in);
            pixel(j + k, ixs[k], iys[k], fxs[k], fys[k]);
        }
        if constexpr (LT::kOrderA)
            if (nq >= 8) nq = innerPairs<T, L>(pSrc, srcStep, pDstRow, q, nq);
    }
    const __m128 bias = _mm_set_ss(1e-7f);
    for (; j < width; ++j) {
        const float x = remap2d::mapAt(xs, j), y = remap2d::mapAt(ys, j);
        if (x < x0 || x > x1 || y < y0 || y > y1) continue;
        const int32_t ix = _mm_cvtt_ss2si(_mm_add_ss(_mm_set_ss(x), bias));
        const int32_t iy = _mm_cvtt_ss2si(_mm_add_ss(_mm_set_ss(y), bias));
        pixel(j, ix, iy, x - float(ix), y - float(iy));
    }
    // The tail adds at most seven to the fewer than eight waiting.
    if constexpr (LT::kOrderA) nq = innerPairs<T, L>(pSrc, srcStep, pDstRow, q, nq);
    if (nq == 1) innerOne<T, L>(pSrc, srcStep, pDstRow, q[0].tap, q[0].fx, q[0].fy, q[0].j);
}

}  // namespace

template <Layout L>
void lanczosValue64f(const void* pSrc, int32_t srcStep, double x, double y, int32_t xLast, int32_t yLast,
                     const Dst64f<L>& dst) {
    typedef LayoutTraits<L> LT;
    const int32_t ix = _mm_cvttsd_si32(_mm_set_sd(x + 1e-7));
    const int32_t iy = _mm_cvttsd_si32(_mm_set_sd(y + 1e-7));
    const double d0x = (double(ix) - 2.0) - x, d0y = (double(iy) - 2.0) - y;
    if (innerTaps(ix, iy, xLast, yLast)) {
        const ptrdiff_t tap = ptrdiff_t(iy - 2) * srcStep + ptrdiff_t(ix - 2) * LT::kStride * 8;
        if constexpr (LT::kPlanar)
            localLanczosPixelInner_64f_P(static_cast<const double* const*>(pSrc), srcStep, tap, dst.rows, dst.index,
                                         LT::kChannels, d0x, d0y);
        else
            localLanczosPixelInner_64f(atByte<double>(pSrc, tap), srcStep, LT::kStride, dst.pixel(), LT::kChannels,
                                       d0x, d0y);
    } else {
        const ClampedTaps t = clampedTaps(x, y, xLast, yLast);
        const ptrdiff_t tap = ptrdiff_t(t.ty0) * srcStep + ptrdiff_t(t.tx0) * LT::kStride * 8;
        if constexpr (LT::kPlanar)
            localLanczosPixel_64f_P(static_cast<const double* const*>(pSrc), srcStep, tap, dst.rows, dst.index,
                                    LT::kChannels, d0x, d0y, t.xOffsets, t.yDeltas);
        else
            localLanczosPixel_64f(atByte<double>(pSrc, tap), srcStep, LT::kStride, dst.pixel(), LT::kChannels, d0x,
                                  d0y, t.xOffsets, t.yDeltas);
    }
}

template void lanczosValue64f<Layout::C1>(const void*, int32_t, double, double, int32_t, int32_t,
                                          const Dst64f<Layout::C1>&);
template void lanczosValue64f<Layout::C3>(const void*, int32_t, double, double, int32_t, int32_t,
                                          const Dst64f<Layout::C3>&);
template void lanczosValue64f<Layout::AC4>(const void*, int32_t, double, double, int32_t, int32_t,
                                           const Dst64f<Layout::AC4>&);
template void lanczosValue64f<Layout::P3>(const void*, int32_t, double, double, int32_t, int32_t,
                                          const Dst64f<Layout::P3>&);
template void lanczosValue64f<Layout::C4>(const void*, int32_t, double, double, int32_t, int32_t,
                                          const Dst64f<Layout::C4>&);
template void lanczosValue64f<Layout::P4>(const void*, int32_t, double, double, int32_t, int32_t,
                                          const Dst64f<Layout::P4>&);

namespace {

// The 64f member: points in the region (double comparisons; NaN outside)
// get the Lanczos value, every other pixel keeps its own.
template <Layout L>
void lanczosRegion64f(ZELT_REMAP2D_REGION_ARGS) {
    const double x0 = xMin, x1 = xMax, y0 = yMin, y1 = yMax;
    walkRegion64f<L>(pDst, dstStep, pxMap, xMapStep, pyMap, yMapStep, dstWidth, dstHeight,
                     [&](double x, double y, const Dst64f<L>& d) {
                         if (x >= x0 && x <= x1 && y >= y0 && y <= y1)
                             lanczosValue64f<L>(pSrc, srcStep, x, y, xLast, yLast, d);
                     });
}

}  // namespace
}  // namespace lanczos

#define ZELT_LANCZOS_ROW_FORWARD pSrc, srcStep, pDstRow, pxMapRow, pyMapRow, dstWidth, xMin, yMin, xMax, yMax, xLast, yLast
#define ZELT_LANCZOS_DEFINE_ROW(t, l, T)                                                                   \
    void localRemapRowLanczos_##t##_##l(ZELT_REMAP2D_ROW_ARGS) {                                           \
        lanczos::lanczosRow<T, lanczos::Layout::l>(ZELT_LANCZOS_ROW_FORWARD);                              \
    }                                                                                                      \
    void localRemapRowLoopLanczos_##t##_##l(ZELT_REMAP2D_REGION_ARGS) {                                    \
        localRemapRowLoop<&localRemapRowLanczos_##t##_##l, remap2DLayoutInfo(kRemap##l).planes>(            \
            pSrc, srcStep, pDst, dstStep, pxMap, xMapStep, pyMap, yMapStep, dstWidth, dstHeight, xMin, yMin, \
            xMax, yMax, xLast, yLast);                                                                     \
    }
#define ZELT_LANCZOS_ROW_8U(t, l) ZELT_LANCZOS_DEFINE_ROW(t, l, uint8_t)
#define ZELT_LANCZOS_ROW_16U(t, l) ZELT_LANCZOS_DEFINE_ROW(t, l, uint16_t)
#define ZELT_LANCZOS_ROW_16S(t, l) ZELT_LANCZOS_DEFINE_ROW(t, l, int16_t)
#define ZELT_LANCZOS_ROW_32F(t, l) ZELT_LANCZOS_DEFINE_ROW(t, l, float)
ZELT_REMAP2D_LAYOUTS(ZELT_LANCZOS_ROW_8U, 8u)
ZELT_REMAP2D_LAYOUTS(ZELT_LANCZOS_ROW_16U, 16u)
ZELT_REMAP2D_LAYOUTS(ZELT_LANCZOS_ROW_16S, 16s)
ZELT_REMAP2D_LAYOUTS(ZELT_LANCZOS_ROW_32F, 32f)

#define ZELT_LANCZOS_DEFINE_64F(t, l) \
    void localRemapRowLanczos_##t##_##l(ZELT_REMAP2D_REGION_ARGS) { \
        lanczos::lanczosRegion64f<lanczos::Layout::l>(pSrc, srcStep, pDst, dstStep, pxMap, xMapStep, pyMap, yMapStep, \
                                                      dstWidth, dstHeight, xMin, yMin, xMax, yMax, xLast, yLast); \
    }
ZELT_REMAP2D_LAYOUTS(ZELT_LANCZOS_DEFINE_64F, 64f)
