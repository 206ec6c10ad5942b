// Conversions of the filter's sums into 16-bit voxels: a row of 32-bit sums,
// a row of float sums and a single 64-bit sum.  All round to nearest with
// ties to even and saturate to [-32768, 32767].
#include <immintrin.h>

#include <cmath>
#include <cstdint>
#include <cstring>

#include "frame/simd.h"
#include "volume/filter/filter.h"

namespace {

ZELT_INLINE int32_t sat16(int64_t v) { return v > 32767 ? 32767 : v < -32768 ? -32768 : static_cast<int32_t>(v); }

enum Mode { kNone, kShift, kReciprocal };

// Shift mode, a / 2^s with ties to even: the truncated quotient q plus the
// rounding of the remainder.  Written as q + ((low + 2^(s-1) - 1 + (q & 1))
// >> s) with low the s low bits of a, which cannot wrap for any a (the plain
// a + 2^(s-1) - 1 + (q & 1) would wrap for sums near INT32_MAX).
struct ShiftParams {
    __m128i count, lowMask, halfMinus1, one;
    int32_t s;
    uint32_t lowMaskS, halfMinus1S;
};

ZELT_INLINE int32_t shiftRound1(int32_t a, const ShiftParams& p) {
    const int32_t q = a >> p.s;
    const uint32_t low = static_cast<uint32_t>(a) & p.lowMaskS;
    return q + static_cast<int32_t>((low + p.halfMinus1S + static_cast<uint32_t>(q & 1)) >> p.s);
}

// Reciprocal mode: a in single precision times scale, clamped to the 16-bit
// range (so no value of either sign meets the integer conversion's overflow
// answer), converted in the current rounding mode.
ZELT_INLINE int32_t reciprocal1(int32_t a, float scale) {
    float v = static_cast<float>(a) * scale;
    v = v < -32768.0f ? -32768.0f : v > 32767.0f ? 32767.0f : v;
    return _mm_cvtss_si32(_mm_set_ss(v));
}

template <Mode kMode>
struct Convert4 {
    ShiftParams sp;
    __m128 scale, lo, hi;
    float scaleS;

    explicit Convert4(float sc, int32_t s) {
        sp.s = s;
        sp.count = _mm_cvtsi32_si128(s);
        sp.lowMaskS = s > 0 ? (1u << s) - 1 : 0;
        sp.halfMinus1S = s > 0 ? (1u << (s - 1)) - 1 : 0;
        sp.lowMask = _mm_set1_epi32(static_cast<int32_t>(sp.lowMaskS));
        sp.halfMinus1 = _mm_set1_epi32(static_cast<int32_t>(sp.halfMinus1S));
        sp.one = _mm_set1_epi32(1);
        scale = _mm_set1_ps(sc);
        scaleS = sc;
        lo = _mm_set1_ps(-32768.0f);
        hi = _mm_set1_ps(32767.0f);
    }
    // Four sums to four 32-bit values that packing saturates to 16 bits.
    ZELT_INLINE __m128i operator()(__m128i a) const {
        if constexpr (kMode == kShift) {
            const __m128i q = _mm_sra_epi32(a, sp.count);
            const __m128i low = _mm_and_si128(a, sp.lowMask);
            const __m128i r = _mm_add_epi32(_mm_add_epi32(low, sp.halfMinus1), _mm_and_si128(q, sp.one));
            return _mm_add_epi32(q, _mm_srl_epi32(r, sp.count));
        } else if constexpr (kMode == kReciprocal) {
            __m128 v = _mm_mul_ps(_mm_cvtepi32_ps(a), scale);
            v = _mm_min_ps(_mm_max_ps(v, lo), hi);
            return _mm_cvtps_epi32(v);
        } else {
            return a;
        }
    }
    ZELT_INLINE int32_t one(int32_t a) const {
        if constexpr (kMode == kShift) return sat16(shiftRound1(a, sp));
        else if constexpr (kMode == kReciprocal) return reciprocal1(a, scaleS);
        else return sat16(a);
    }
};

ZELT_INLINE __m128i load4(const int32_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

template <Mode kMode>
void scaleRow(const int32_t* a, int16_t* d, float scale, int32_t shift, int32_t width) {
    const Convert4<kMode> cv(scale, shift);
    int32_t x = 0;
    for (; x + 16 <= width; x += 16) {
        const __m128i r0 = _mm_packs_epi32(cv(load4(a + x)), cv(load4(a + x + 4)));
        const __m128i r1 = _mm_packs_epi32(cv(load4(a + x + 8)), cv(load4(a + x + 12)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + x), r0);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + x + 8), r1);
    }
    if (x + 8 <= width) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + x), _mm_packs_epi32(cv(load4(a + x)), cv(load4(a + x + 4))));
        x += 8;
    }
    if (x + 4 <= width) {
        const __m128i r = cv(load4(a + x));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(d + x), _mm_packs_epi32(r, r));
        x += 4;
    }
    for (; x < width; ++x) d[x] = static_cast<int16_t>(cv.one(a[x]));
}

// Float row: v = f * scale clamped to the 16-bit range, then rounded half to
// even on the magnitude with exact operations only, so the result does not
// depend on the rounding mode: n = floor((trunc(2m) + 1) / 2) rounds m = |v|
// half up, and an odd n exactly half above m steps back by one.
ZELT_INLINE __m256 roundTiesEven8(__m256 f, __m256 scale) {
    const __m256 sign = _mm256_set1_ps(-0.0f), one = _mm256_set1_ps(1.0f), half = _mm256_set1_ps(0.5f);
    __m256 v = _mm256_mul_ps(f, scale);
    v = _mm256_min_ps(_mm256_max_ps(v, _mm256_set1_ps(-32768.0f)), _mm256_set1_ps(32767.0f));
    const __m256 m = _mm256_andnot_ps(sign, v);
    const __m256 t = _mm256_round_ps(_mm256_add_ps(m, m), _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
    __m256 n = _mm256_round_ps(_mm256_mul_ps(_mm256_add_ps(t, one), half), _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC);
    const __m256 halfN = _mm256_round_ps(_mm256_mul_ps(n, half), _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC);
    const __m256 odd = _mm256_cmp_ps(_mm256_sub_ps(n, _mm256_add_ps(halfN, halfN)), one, _CMP_EQ_OQ);
    const __m256 tie = _mm256_cmp_ps(_mm256_sub_ps(n, half), m, _CMP_EQ_OQ);
    n = _mm256_sub_ps(n, _mm256_and_ps(_mm256_and_ps(odd, tie), one));
    return _mm256_or_ps(n, _mm256_and_ps(v, sign));
}

ZELT_INLINE __m128i pack8(__m256 n) {
    const __m256i i = _mm256_cvtps_epi32(n);  // whole numbers: exact in any mode
    return _mm_packs_epi32(_mm256_castsi256_si128(i), _mm256_extractf128_si256(i, 1));
}

}  // namespace

void localScaleRow_32s16s(const int32_t* pAcc, int16_t* pDstRow, float scale, int32_t shift, int32_t width) {
    if (shift > 0) scaleRow<kShift>(pAcc, pDstRow, scale, shift, width);
    else if (scale == 1.0f) scaleRow<kNone>(pAcc, pDstRow, scale, 0, width);
    else scaleRow<kReciprocal>(pAcc, pDstRow, scale, 0, width);
}

void localScaleRow_32f16s(const float* pFloatRow, int16_t* pDstRow, int32_t width, float scale) {
    const __m256 sc = _mm256_set1_ps(scale);
    int32_t x = 0;
    for (; x + 8 <= width; x += 8)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(pDstRow + x), pack8(roundTiesEven8(zsimd::load8(pFloatRow + x), sc)));
    if (x < width) {
        // The last 1..7 values through the same vector step; the lanes past
        // the row are neither read nor written.
        const int32_t n = width - x;
        const __m256 f = zsimd::load8Lanes(pFloatRow + x, zsimd::firstLanes(n));
        alignas(16) int16_t tmp[8];
        _mm_store_si128(reinterpret_cast<__m128i*>(tmp), pack8(roundTiesEven8(f, sc)));
        std::memcpy(pDstRow + x, tmp, sizeof(int16_t) * static_cast<size_t>(n));
    }
}

int32_t localScaleSum64_16s(const FilterScaling* pScaling, int64_t sum) {
    if (pScaling->scaleMode == FILTER_SCALE_NONE) return sat16(sum);
    if (pScaling->scaleMode == FILTER_SCALE_SHIFT) {
        const int32_t s = pScaling->shift;
        int64_t q = sum >> s;
        const int64_t r = sum & ((int64_t(1) << s) - 1);
        if (r > pScaling->roundHalf || (r == pScaling->roundHalf && (q & 1))) ++q;
        return sat16(q);
    }
    const double v = static_cast<double>(sum) / static_cast<double>(pScaling->divisorF);
    if (v >= 32767.0) return 32767;
    if (v <= -32768.0) return -32768;
    if (v >= -0.5 && v <= 0.5) return 0;
    if (v > 0.5) {
        int32_t n = static_cast<int32_t>(std::trunc(v + 0.5));
        if (n - v == 0.5 && (n & 1)) --n;
        return n;
    }
    int32_t n = static_cast<int32_t>(std::trunc(v - 0.5));
    if (n - v == -0.5 && (n & 1)) ++n;
    return n;
}
