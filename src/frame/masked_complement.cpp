// Masked primitives that AND each result with the complement of its mask
// word: division, planar dot product and three-plane scaling.  Blocks of 8
// from element 0, then the last len mod 8 elements under a lane mask, so that
// nothing at or beyond len is read or written.
#include "frame/masked.h"
#include "frame/simd.h"

namespace {

using namespace zsimd;

constexpr uint32_t kSignBit = 0x80000000u;
constexpr uint32_t kAbsBits = 0x7FFFFFFFu;
constexpr uint32_t kInfBits = 0x7F800000u;
constexpr uint32_t kZeroDivNaN = 0x7FBFFFFFu;  // quotient of a zero or NaN by a zero
constexpr uint32_t kTwoTo125 = 0x7E000000u;    // 2^125
constexpr uint32_t kFltMaxBits = 0x7F7FFFFFu;  // the largest finite float
constexpr uint32_t kTwoToM126 = 0x00800000u;   // 2^-126, the smallest normal

// Complement masking: the result's bits that are clear in the mask word.
ZELT_INLINE __m256 keepUnmasked(__m256 maskWords, __m256 v) { return _mm256_andnot_ps(maskWords, v); }

// The quotients of lanes with special operands, the refined q of the
// others; zeroLanes receives the lanes whose divisor is +-0.0.
// Divisors whose magnitude lies outside [2^-126, 2^125) (denormals, very
// large values, infinities) take the true quotient: the estimate of their
// reciprocal overflows, or flushes to zero on processors whose estimate of
// values near 2^126 underflows.  So does a lane whose refined quotient is
// not finite although neither operand is a NaN: a quotient that overflows,
// or an infinite dividend, meets inf * 0 or inf - inf in the refinement.  A
// zero divisor gives an infinity with the sign of the quotient, or
// 0x7FBFFFFF for a zero or NaN dividend.
__attribute__((noinline)) __m256 fixQuotient8(__m256 x, __m256 d, __m256 q, int& zeroLanes) {
    const __m256 abs = splatBits(kAbsBits);
    const __m256 ad = _mm256_and_ps(d, abs);
    const __m256 low = _mm256_cmp_ps(ad, splatBits(kTwoToM126), _CMP_LT_OQ);
    const __m256 high = _mm256_cmp_ps(ad, splatBits(kTwoTo125), _CMP_GE_OQ);
    const __m256 wild = _mm256_cmp_ps(_mm256_and_ps(q, abs), splatBits(kFltMaxBits), _CMP_NLE_UQ);
    // A NaN operand keeps the refinement's NaN.
    const __m256 ordered = _mm256_cmp_ps(x, d, _CMP_ORD_Q);
    const __m256 zero = _mm256_cmp_ps(d, _mm256_setzero_ps(), _CMP_EQ_OQ);
    const __m256 exact = _mm256_or_ps(_mm256_or_ps(high, _mm256_andnot_ps(zero, low)), _mm256_and_ps(wild, ordered));
    q = select(exact, q, _mm256_div_ps(x, d));
    zeroLanes = _mm256_movemask_ps(zero);
    if (zeroLanes) {
        const __m256 flat = _mm256_or_ps(_mm256_cmp_ps(x, _mm256_setzero_ps(), _CMP_EQ_OQ),
                                         _mm256_cmp_ps(x, x, _CMP_UNORD_Q));
        const __m256 inf = _mm256_or_ps(splatBits(kInfBits),
                                        _mm256_and_ps(_mm256_xor_ps(x, d), splatBits(kSignBit)));
        q = select(zero, q, select(flat, inf, splatBits(kZeroDivNaN)));
    }
    return q;
}

// Quotients x / d of eight lanes; zeroLanes receives the lanes whose
// divisor is +-0.0.
//   r = estimate(d);  e = 1 - d r;  q0 = r x;  q = q0 + (q0 e + q0) e
// Ordinary lanes (the common case) keep q after one test: max(|d|, q - q)
// not below 2^125 (or unordered) catches the large divisors and every
// quotient that is infinite or NaN (q - q is 0 for a finite q, NaN
// otherwise); zero and denormal divisors always give such a quotient, since
// the estimate takes a denormal as zero and r is infinite.
ZELT_INLINE __m256 quotient8(__m256 x, __m256 d, int& zeroLanes) {
    const __m256 r = _mm256_rcp_ps(d);
    const __m256 e = _mm256_sub_ps(splat(1.0f), _mm256_mul_ps(d, r));
    const __m256 q0 = _mm256_mul_ps(r, x);
    const __m256 q = _mm256_add_ps(q0, _mm256_mul_ps(_mm256_add_ps(_mm256_mul_ps(q0, e), q0), e));
    // max returns its second operand when either is a NaN.
    const __m256 test = _mm256_max_ps(_mm256_and_ps(d, splatBits(kAbsBits)), _mm256_sub_ps(q, q));
    if (_mm256_movemask_ps(_mm256_cmp_ps(test, splatBits(kTwoTo125), _CMP_NLT_UQ)) == 0) {
        zeroLanes = 0;
        return q;
    }
    int zero;  // only this lane's variable goes through memory
    const __m256 fixed = fixQuotient8(x, d, q, zero);
    zeroLanes = zero;
    return fixed;
}

// One block of 8 computed and stored; returns nonzero when it met a zero
// divisor.
ZELT_INLINE int divBlock8(const float* pSrc, const int32_t* pMask, float* pSrcDst) {
    int zeroLanes;
    const __m256 q = quotient8(load8(pSrcDst), load8(pSrc), zeroLanes);
    store8(pSrcDst, keepUnmasked(load8(pMask), q));
    return zeroLanes;
}

}  // namespace

int32_t ownDiv_32f_C1IM(const float* pSrc, const int32_t* pMask, float* pSrcDst, int32_t len) {
    int flag = 0;
    int32_t i = 0;
    // Blocks of 16: every quotient is computed; any zero divisor counts.
    for (const int32_t n16 = len / 16; i < n16 * 16; i += 16) {
        flag |= divBlock8(pSrc + i, pMask + i, pSrcDst + i);
        flag |= divBlock8(pSrc + i + 8, pMask + i + 8, pSrcDst + i + 8);
    }
    // One block of 8, skipped (stored as +0.0) when every mask word is negative.
    if (len - i >= 8) {
        if (negativeLanes(load8(pMask + i)) == 0xFF) store8(pSrcDst + i, _mm256_setzero_ps());
        else flag |= divBlock8(pSrc + i, pMask + i, pSrcDst + i);
        i += 8;
    }
    // The last len mod 8 elements under a lane mask; only their own divisors
    // count (the lanes beyond len read as zero).
    if (i < len) {
        const __m256i lanes = firstLanes(len - i);
        int zeroLanes;
        const __m256 q = quotient8(load8Lanes(pSrcDst + i, lanes), load8Lanes(pSrc + i, lanes), zeroLanes);
        store8Lanes(pSrcDst + i, lanes, keepUnmasked(load8Lanes(pMask + i, lanes), q));
        flag |= zeroLanes & ((1 << (len - i)) - 1);
    }
    return flag != 0 ? 1 : 0;
}

namespace {

// Runs body(i, lanes) over blocks of 8 from element 0 (lanes all set) and on
// the last len mod 8 elements (lanes: the first len - i).  A full block whose
// mask words are all negative calls skip(i) instead; the tail is always
// computed.
template <class Body, class Skip>
ZELT_INLINE void blocksOf8(const int32_t* pMask, int32_t len, Body body, Skip skip) {
    int32_t i = 0;
    for (const int32_t n8 = len / 8; i < n8 * 8; i += 8) {
        if (negativeLanes(load8(pMask + i)) == 0xFF) skip(i);
        else body(i, firstLanes(8), false);
    }
    if (i < len) body(i, firstLanes(len - i), true);
}

// Full-block or lane-masked load and store.
ZELT_INLINE __m256 loadPart(const void* p, __m256i lanes, bool part) {
    return part ? load8Lanes(p, lanes) : load8(p);
}
ZELT_INLINE void storePart(void* p, __m256i lanes, bool part, __m256 v) {
    if (part) store8Lanes(p, lanes, v);
    else store8(p, v);
}

}  // namespace

int32_t ownDot_32f_P3C1M(const Planes3f* pSrc1, const Planes3f* pSrc2, const int32_t* pMask,
                         float* pDst, int32_t len) {
    const float* x0 = pSrc1->plane[0];
    const float* x1 = pSrc1->plane[1];
    const float* x2 = pSrc1->plane[2];
    const float* y0 = pSrc2->plane[0];
    const float* y1 = pSrc2->plane[1];
    const float* y2 = pSrc2->plane[2];
    blocksOf8(
        pMask, len,
        [&](int32_t i, __m256i lanes, bool part) {
            const __m256 p01 = _mm256_add_ps(_mm256_mul_ps(loadPart(x0 + i, lanes, part), loadPart(y0 + i, lanes, part)),
                                             _mm256_mul_ps(loadPart(x1 + i, lanes, part), loadPart(y1 + i, lanes, part)));
            const __m256 p = _mm256_add_ps(p01, _mm256_mul_ps(loadPart(x2 + i, lanes, part), loadPart(y2 + i, lanes, part)));
            storePart(pDst + i, lanes, part, keepUnmasked(loadPart(pMask + i, lanes, part), p));
        },
        [&](int32_t i) { store8(pDst + i, _mm256_setzero_ps()); });
    return 0;
}

int32_t ownMul_32f_C1P3IM(const float* pSrc, const int32_t* pMask, const Planes3f* pSrcDst, int32_t len) {
    float* const planes[3] = {pSrcDst->plane[0], pSrcDst->plane[1], pSrcDst->plane[2]};
    blocksOf8(
        pMask, len,
        [&](int32_t i, __m256i lanes, bool part) {
            const __m256 s = loadPart(pSrc + i, lanes, part);
            const __m256 m = loadPart(pMask + i, lanes, part);
            for (float* p : planes)
                storePart(p + i, lanes, part, keepUnmasked(m, _mm256_mul_ps(loadPart(p + i, lanes, part), s)));
        },
        [&](int32_t i) {
            for (float* p : planes) store8(p + i, _mm256_setzero_ps());
        });
    return 0;
}
