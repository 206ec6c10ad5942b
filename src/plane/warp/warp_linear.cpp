// Bilinear rows of the warp (column 1 of the kernel table): every pixel of a
// span interpolates the four source pixels around its inverse-mapped point.
//
// The tap indices are the point truncated toward zero, kept inside
// [0, xLast - 1] x [0, yLast - 1]: a point on the last column or row weights
// that column or row by 1, and a point that rounding carries past the image
// reads its edge pixels (extrapolating a little) instead of memory outside
// it.  The members weight the four samples in seven ways, each line as
// written and in the stated precision, so that results match bit for bit:
//   64f                  fractions and lerps in double;
//   32f, 16u (not C1)    fractions formed in double and rounded to float,
//                        lerps in float (16u rounds half to even, saturated);
//   32f C1               p (1 - f) + q f in float, horizontal first;
//   16u C1               the same, vertical first;
//   8u C1                the point rounded to float first, lerps in float,
//                        trunc(v + 0.5f) saturated; two pixels per step;
//   8u (not C1)          14-bit weights rounded half to even from double,
//                        16-bit paired multiply-adds, >> 8, then
//                        (sum + 0x80000) >> 20.
// The C1 members of 8u, 16u and 32f take the four rows of the shared walk in
// the four lanes of a vector; the others work one pixel at a time.
#include <immintrin.h>

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "plane/warp/warp.h"
#include "plane/warp/warp_rows.h"

namespace {

constexpr int32_t kOne14 = 16384;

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

ZELT_INLINE int32_t clampIndex(int32_t i, int32_t hi) { return i < 0 ? 0 : (i > hi ? hi : i); }
ZELT_INLINE int32_t truncIndex(double v) { return _mm_cvttsd_si32(_mm_set_sd(v)); }
ZELT_INLINE float toFloat(double v) { return _mm_cvtss_f32(_mm_cvtsd_ss(_mm_setzero_ps(), _mm_set_sd(v))); }
// Float to uint16 in the current rounding mode, saturated (NaN gives 0).
ZELT_INLINE uint16_t toU16(float v) {
    const int32_t i = _mm_cvtss_si32(_mm_set_ss(v));
    return uint16_t(i < 0 ? 0 : (i > 65535 ? 65535 : i));
}

// Source planes and the geometry shared by every member.
template <int kPlanes>
struct Source {
    const uint8_t* src[kPlanes];
    intptr_t step;
    int32_t xHi, yHi;  // the last tap index: xLast - 1, yLast - 1
    Source(const void* pSrc, bool planar, int32_t srcStep, int32_t xLast, int32_t yLast)
        : step(srcStep), xHi(xLast - 1), yHi(yLast - 1) {
        if (planar) {
            const uint8_t* const* planes = static_cast<const uint8_t* const*>(pSrc);
            for (int p = 0; p < kPlanes; ++p) src[p] = planes[p];
        } else {
            src[0] = static_cast<const uint8_t*>(pSrc);
        }
    }
};

// ---- One pixel at a time: 64f, and 32f and 16u other than C1 ----------------

// E the element type, W the arithmetic type (float or double).
template <class E, class W, int kStride, int kChannels, int kPlanes>
struct LerpPixels : Source<kPlanes ? kPlanes : 1>,
                    zwarp::PerPixel<LerpPixels<E, W, kStride, kChannels, kPlanes>, kPlanes ? kPlanes : 1> {
    static constexpr bool kPlanar = kPlanes != 0;
    static constexpr int kDstPlanes = kPlanar ? kPlanes : 1;
    static constexpr intptr_t kPixelBytes = intptr_t(sizeof(E)) * kStride;
    static constexpr bool kAddHalf = false;
    static constexpr bool kPairs = false;
    using Base = Source<kDstPlanes>;
    using Base::Base;

    static ZELT_INLINE W sample(const uint8_t* p) { return W(loadAt<E>(p)); }
    static ZELT_INLINE void put(uint8_t* p, W v) {
        if constexpr (sizeof(E) == 2) storeAt<uint16_t>(p, toU16(v));
        else storeAt<E>(p, v);
    }

    ZELT_INLINE void pixel(const zwarp::DstRow<kDstPlanes>& row, intptr_t dstOffset, double sx, double sy) const {
        const int32_t i = clampIndex(truncIndex(sx), this->xHi), j = clampIndex(truncIndex(sy), this->yHi);
        W fx, fy;
        if constexpr (sizeof(W) == 8) {
            fx = sx - double(i);
            fy = sy - double(j);
        } else {
            fx = toFloat(sx - double(i));
            fy = toFloat(sy - double(j));
        }
        const intptr_t so = intptr_t(j) * this->step + intptr_t(i) * kPixelBytes;
        for (int p = 0; p < kDstPlanes; ++p) {
            const uint8_t* s0 = this->src[p] + so;
            const uint8_t* s1 = s0 + this->step;
            for (int c = 0; c < kChannels; ++c) {
                const intptr_t e = c * intptr_t(sizeof(E));
                const W p00 = sample(s0 + e), p10 = sample(s0 + kPixelBytes + e);
                const W p01 = sample(s1 + e), p11 = sample(s1 + kPixelBytes + e);
                const W top = p00 + (p10 - p00) * fx;
                const W bottom = p01 + (p11 - p01) * fx;
                put(row.p[p] + dstOffset + e, top + (bottom - top) * fy);
            }
        }
    }
};

// ---- 8u other than C1: 14-bit fixed point -----------------------------------

template <int kStride, int kChannels, int kPlanes>
struct FixedPixels : Source<kPlanes ? kPlanes : 1>,
                     zwarp::PerPixel<FixedPixels<kStride, kChannels, kPlanes>, kPlanes ? kPlanes : 1> {
    static constexpr bool kPlanar = kPlanes != 0;
    static constexpr int kDstPlanes = kPlanar ? kPlanes : 1;
    static constexpr intptr_t kPixelBytes = kStride;
    static constexpr bool kAddHalf = false;
    static constexpr bool kPairs = false;
    // Values per pixel: channels of an interleaved pixel, or one per plane.
    static constexpr int kValues = kPlanar ? kPlanes : kChannels;
    using Base = Source<kDstPlanes>;
    using Base::Base;

    // Weight of the right (lower) tap in 1/16384, rounded half to even and
    // kept inside [0, 16384].
    static ZELT_INLINE int32_t weight(double f) {
        return clampIndex(_mm_cvtsd_si32(_mm_set_sd(f * 16384.0)), kOne14);
    }
    // Pairs (16384 - w, w) as 16-bit halves of every 32-bit lane.
    static ZELT_INLINE __m128i weightPairs(int32_t w) {
        return _mm_set1_epi32(int32_t(uint32_t(w) << 16) | (kOne14 - w));
    }

    // Lane v holds (a, b) of value v as 16-bit halves: a from the tap at
    // offset o, b from the tap one pixel to its right.
    ZELT_INLINE __m128i tapPairs(intptr_t o) const {
        int32_t w[4] = {0, 0, 0, 0};
        for (int v = 0; v < kValues; ++v) {
            const uint8_t* s = kPlanar ? this->src[v] + o : this->src[0] + o + v;
            w[v] = int32_t(s[0]) | (int32_t(s[kPixelBytes]) << 16);
        }
        return _mm_setr_epi32(w[0], w[1], w[2], w[3]);
    }

    ZELT_INLINE void pixel(const zwarp::DstRow<kDstPlanes>& row, intptr_t dstOffset, double sx, double sy) const {
        const int32_t i = clampIndex(truncIndex(sx), this->xHi), j = clampIndex(truncIndex(sy), this->yHi);
        const __m128i wx = weightPairs(weight(sx - double(i)));
        const __m128i wy = weightPairs(weight(sy - double(j)));
        const intptr_t so = intptr_t(j) * this->step + intptr_t(i) * kPixelBytes;
        // Horizontal sums p00 (16384 - wx) + p10 wx, and the bottom row's.
        const __m128i top = _mm_srai_epi32(_mm_madd_epi16(tapPairs(so), wx), 8);
        const __m128i bottom = _mm_srai_epi32(_mm_madd_epi16(tapPairs(so + this->step), wx), 8);
        // Both fit 16 bits: pair them and weight vertically.
        const __m128i tb = _mm_or_si128(top, _mm_slli_epi32(bottom, 16));
        const __m128i r =
            _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(tb, wy), _mm_set1_epi32(0x80000)), 20);
        alignas(16) int32_t out[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(out), r);
        for (int v = 0; v < kValues; ++v) {
            uint8_t* d = kPlanar ? row.p[v] + dstOffset : row.p[0] + dstOffset + v;
            *d = uint8_t(out[v]);
        }
    }
};

// ---- C1 of 8u, 16u and 32f: four rows in the lanes of a vector --------------

enum C1Kind { kC1Float, kC1U16, kC1U8 };

template <C1Kind kKind>
struct C1Pixels : Source<1> {
    using E = std::conditional_t<kKind == kC1Float, float, std::conditional_t<kKind == kC1U16, uint16_t, uint8_t>>;
    static constexpr bool kPlanar = false;
    static constexpr int kDstPlanes = 1;
    static constexpr intptr_t kPixelBytes = sizeof(E);
    static constexpr bool kAddHalf = false;
    static constexpr bool kPairs = kKind == kC1U8;
    using Source<1>::Source;

    // The first kLanes lanes of sx, sy are pixels of rows[l] at dstOffsets[l].
    template <int kLanes>
    ZELT_INLINE void lanes(const zwarp::DstRow<1>* rows, const intptr_t* dstOffsets, __m256d sx, __m256d sy) const {
        const __m128i zero = _mm_setzero_si128();
        const __m128i xHi = _mm_set1_epi32(this->xHi), yHi = _mm_set1_epi32(this->yHi);
        __m128i i, j;
        __m128 fx, fy;
        if constexpr (kKind == kC1U8) {
            // The point itself goes to float first.
            const __m128 sxf = _mm256_cvtpd_ps(sx), syf = _mm256_cvtpd_ps(sy);
            i = _mm_min_epi32(_mm_max_epi32(_mm_cvttps_epi32(sxf), zero), xHi);
            j = _mm_min_epi32(_mm_max_epi32(_mm_cvttps_epi32(syf), zero), yHi);
            fx = _mm_sub_ps(sxf, _mm_cvtepi32_ps(i));
            fy = _mm_sub_ps(syf, _mm_cvtepi32_ps(j));
        } else {
            i = _mm_min_epi32(_mm_max_epi32(_mm256_cvttpd_epi32(sx), zero), xHi);
            j = _mm_min_epi32(_mm_max_epi32(_mm256_cvttpd_epi32(sy), zero), yHi);
            fx = _mm256_cvtpd_ps(_mm256_sub_pd(sx, _mm256_cvtepi32_pd(i)));
            fy = _mm256_cvtpd_ps(_mm256_sub_pd(sy, _mm256_cvtepi32_pd(j)));
        }
        alignas(16) int32_t ii[4], jj[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(ii), i);
        _mm_store_si128(reinterpret_cast<__m128i*>(jj), j);
        const uint8_t* s[4];
        for (int l = 0; l < kLanes; ++l) s[l] = src[0] + intptr_t(jj[l]) * step + intptr_t(ii[l]) * kPixelBytes;
        for (int l = kLanes; l < 4; ++l) s[l] = s[0];

        // p00, p10, p01, p11 of the four lanes.
        __m128 p00, p10, p01, p11;
        if constexpr (kKind == kC1Float) {
            // Two adjacent floats at any address, in the low half.
            auto load2 = [](const uint8_t* p) {
                return _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
            };
            auto pairs = [&](intptr_t o, __m128& left, __m128& right) {
                const __m128 a = _mm_movelh_ps(load2(s[0] + o), load2(s[1] + o));
                const __m128 b = _mm_movelh_ps(load2(s[2] + o), load2(s[3] + o));
                left = _mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0));
                right = _mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1));
            };
            pairs(0, p00, p10);
            pairs(step, p01, p11);
        } else {
            // Two adjacent samples in one 32-bit lane (16u) or its low half (8u).
            constexpr int kBits = 8 * sizeof(E);
            const __m128i mask = _mm_set1_epi32((1 << kBits) - 1);
            auto pairs = [&](intptr_t o, __m128& left, __m128& right) {
                int32_t w[4];
                for (int l = 0; l < 4; ++l) {
                    if constexpr (kKind == kC1U16) w[l] = int32_t(loadAt<uint32_t>(s[l] + o));
                    else w[l] = loadAt<uint16_t>(s[l] + o);
                }
                const __m128i v = _mm_setr_epi32(w[0], w[1], w[2], w[3]);
                left = _mm_cvtepi32_ps(_mm_and_si128(v, mask));
                right = _mm_cvtepi32_ps(_mm_and_si128(_mm_srli_epi32(v, kBits), mask));
            };
            pairs(0, p00, p10);
            pairs(step, p01, p11);
        }

        alignas(16) int32_t out[4];
        if constexpr (kKind == kC1Float) {
            const __m128 one = _mm_set1_ps(1.0f);
            const __m128 gx = _mm_sub_ps(one, fx), gy = _mm_sub_ps(one, fy);
            const __m128 top = _mm_add_ps(_mm_mul_ps(p00, gx), _mm_mul_ps(p10, fx));
            const __m128 bottom = _mm_add_ps(_mm_mul_ps(p01, gx), _mm_mul_ps(p11, fx));
            const __m128 v = _mm_add_ps(_mm_mul_ps(top, gy), _mm_mul_ps(bottom, fy));
            _mm_store_si128(reinterpret_cast<__m128i*>(out), _mm_castps_si128(v));
            for (int l = 0; l < kLanes; ++l) storeAt<int32_t>(rows[l].p[0] + dstOffsets[l], out[l]);
        } else if constexpr (kKind == kC1U16) {
            const __m128 one = _mm_set1_ps(1.0f);
            const __m128 gx = _mm_sub_ps(one, fx), gy = _mm_sub_ps(one, fy);
            const __m128 left = _mm_add_ps(_mm_mul_ps(p00, gy), _mm_mul_ps(p01, fy));
            const __m128 right = _mm_add_ps(_mm_mul_ps(p10, gy), _mm_mul_ps(p11, fy));
            const __m128 v = _mm_add_ps(_mm_mul_ps(left, gx), _mm_mul_ps(right, fx));
            // Rounded in the current mode; packus saturates to [0, 65535].
            const __m128i r = _mm_packus_epi32(_mm_cvtps_epi32(v), zero);
            _mm_store_si128(reinterpret_cast<__m128i*>(out), r);
            const uint16_t* h = reinterpret_cast<const uint16_t*>(out);
            for (int l = 0; l < kLanes; ++l) storeAt<uint16_t>(rows[l].p[0] + dstOffsets[l], h[l]);
        } else {
            const __m128 top = _mm_add_ps(p00, _mm_mul_ps(_mm_sub_ps(p10, p00), fx));
            const __m128 bottom = _mm_add_ps(p01, _mm_mul_ps(_mm_sub_ps(p11, p01), fx));
            const __m128 v = _mm_add_ps(top, _mm_mul_ps(_mm_sub_ps(bottom, top), fy));
            const __m128i t = _mm_cvttps_epi32(_mm_add_ps(v, _mm_set1_ps(0.5f)));
            // Signed then unsigned saturation: [0, 255].
            const __m128i r = _mm_packus_epi16(_mm_packs_epi32(t, zero), zero);
            _mm_store_si128(reinterpret_cast<__m128i*>(out), r);
            const uint8_t* b = reinterpret_cast<const uint8_t*>(out);
            for (int l = 0; l < kLanes; ++l) rows[l].p[0][dstOffsets[l]] = b[l];
        }
    }

    ZELT_INLINE void pixel(const zwarp::DstRow<1>& row, intptr_t dstOffset, double sx, double sy) const {
        lanes<1>(&row, &dstOffset, _mm256_set1_pd(sx), _mm256_set1_pd(sy));
    }
    ZELT_INLINE void pixels4(const zwarp::DstRow<1>* rows, const intptr_t* dstOffsets, __m256d sx, __m256d sy) const {
        lanes<4>(rows, dstOffsets, sx, sy);
    }
};

template <class Pixels>
void linearRows(const void* pSrc, void* pDst, int32_t srcStep, int32_t dstStep, int32_t firstRow, int32_t lastRow,
                const int32_t* pRowSpans, const double* pInverse, int32_t xLast, int32_t yLast) {
    Pixels px(pSrc, Pixels::kPlanar, srcStep, xLast, yLast);
    zwarp::warpRowWalk(px, pDst, dstStep, firstRow, lastRow, pRowSpans, pInverse);
}

// (stride, channels, planes) of C3, AC4, P3, C4, P4.
template <template <int, int, int> class P>
struct Layouts {
    using C3 = P<3, 3, 0>;
    using AC4 = P<4, 3, 0>;
    using P3 = P<1, 1, 3>;
    using C4 = P<4, 4, 0>;
    using P4 = P<1, 1, 4>;
};
template <int s, int c, int p>
using Lerp32f = LerpPixels<float, float, s, c, p>;
template <int s, int c, int p>
using Lerp16u = LerpPixels<uint16_t, float, s, c, p>;
template <int s, int c, int p>
using Lerp64f = LerpPixels<double, double, s, c, p>;

struct Kinds8u : Layouts<FixedPixels> {
    using C1 = C1Pixels<kC1U8>;
};
struct Kinds32f : Layouts<Lerp32f> {
    using C1 = C1Pixels<kC1Float>;
};
struct Kinds16u : Layouts<Lerp16u> {
    using C1 = C1Pixels<kC1U16>;
};
struct Kinds64f : Layouts<Lerp64f> {
    using C1 = LerpPixels<double, double, 1, 1, 0>;
};

}  // namespace

#define ZELT_LINEAR_MEMBER(type, layout)                                                                            \
    void localWarpAffine2DRowLinear_##type##_##layout(ZELT_WARP_ROW_ARGS) {                                         \
        (void)pCoordBuffer;                                                                                          \
        linearRows<Kinds##type::layout>(pSrc, pDst, srcStep, dstStep, firstRow, lastRow, pRowSpans, pInverse, xLast, \
                                        yLast);                                                                      \
    }
#define ZELT_LINEAR_TYPE(type)       \
    ZELT_LINEAR_MEMBER(type, C1)     \
    ZELT_LINEAR_MEMBER(type, C3)     \
    ZELT_LINEAR_MEMBER(type, AC4)    \
    ZELT_LINEAR_MEMBER(type, P3)     \
    ZELT_LINEAR_MEMBER(type, C4)     \
    ZELT_LINEAR_MEMBER(type, P4)

ZELT_LINEAR_TYPE(8u)
ZELT_LINEAR_TYPE(32f)
ZELT_LINEAR_TYPE(16u)
ZELT_LINEAR_TYPE(64f)

#undef ZELT_LINEAR_TYPE
#undef ZELT_LINEAR_MEMBER
