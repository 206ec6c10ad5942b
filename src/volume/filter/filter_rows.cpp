// Row kernels of the packed integer paths: 32-bit sums of one destination row
// from 16-bit source rows and 16-bit coefficient pairs.
//
// A pair block holds (a, b) four times; a pairwise multiply-add of it against
// four interleaved source pairs (s[x + m], s[x + m + 1]) gives two taps of
// four adjacent outputs.  The pair products are exact (coefficients stay in
// [-32767, 32766]); every addition after that wraps modulo 2^32, so the
// scalar forms add in unsigned arithmetic.
#include <immintrin.h>

#include <cstddef>
#include <cstdint>

#include "frame/simd.h"
#include "volume/filter/filter.h"

namespace {

// int16 elements of one pair block and of a packed row of n taps.
constexpr int kBlockElems = 8;
constexpr int packedRowElems(int n) { return (n + 1) / 2 * kBlockElems; }

ZELT_INLINE __m128i loadU(const int16_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
ZELT_INLINE void storeU(int32_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

// Byte shuffle that forms, from eight int16 lanes v0..v7, the pairs
// (v[off + j], v[off + j + 1]) for j = 0..3, or (v[off + j], 0) when the tap
// has no partner.
template <int kOff, bool kZeroPartner>
ZELT_INLINE __m128i pairShuffle() {
    constexpr int z = -128;
    constexpr int a0 = 2 * kOff, b0 = kZeroPartner ? z : 2 * kOff + 2;
    constexpr int b1 = kZeroPartner ? z : 2 * kOff + 3;
    constexpr int s = kZeroPartner ? 0 : 2;  // step of the partner bytes per pair
    return _mm_setr_epi8(a0, a0 + 1, b0, b1, a0 + 2, a0 + 3, kZeroPartner ? z : b0 + s, kZeroPartner ? z : b1 + s,
                         a0 + 4, a0 + 5, kZeroPartner ? z : b0 + 2 * s, kZeroPartner ? z : b1 + 2 * s, a0 + 6,
                         a0 + 7, kZeroPartner ? z : b0 + 3 * s, kZeroPartner ? z : b1 + 3 * s);
}

// Adds the n taps of one packed row to outputs 0..3 (lo) and 4..7 (hi) of the
// row at s.  Two loads cover the window s[0 .. n + 6]: a = s[0..7] serves
// outputs 0..3, b = s[n - 1 .. n + 6] outputs 4..7; no element beyond the
// window is read.
template <int kN, int kP = 0>
ZELT_INLINE void addTaps8(__m128i a, __m128i b, const int16_t* packed, __m128i& lo, __m128i& hi) {
    if constexpr (2 * kP < kN) {
        constexpr int m = 2 * kP;
        constexpr bool zero = m + 1 == kN;
        constexpr int hiOff = 4 - (kN - 1) + m;
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(packed + kP * kBlockElems));
        lo = _mm_add_epi32(lo, _mm_madd_epi16(_mm_shuffle_epi8(a, pairShuffle<m, zero>()), c));
        hi = _mm_add_epi32(hi, _mm_madd_epi16(_mm_shuffle_epi8(b, pairShuffle<hiOff, zero>()), c));
        addTaps8<kN, kP + 1>(a, b, packed, lo, hi);
    }
}

template <int kN>
ZELT_INLINE void rowTaps8(const int16_t* s, const int16_t* packed, __m128i& lo, __m128i& hi) {
    addTaps8<kN>(loadU(s), loadU(s + (kN - 1)), packed, lo, hi);
}

// One output of one packed row of n taps, wrapping.
ZELT_INLINE uint32_t rowTap1(const int16_t* s, const int16_t* packed, int32_t n) {
    uint32_t v = 0;
    for (int32_t i = 0; i < n; ++i)
        v += static_cast<uint32_t>(int32_t(packed[i / 2 * kBlockElems + (i & 1)]) * int32_t(s[i]));
    return v;
}

// The cube kernels: kN source planes of kN rows each, kN taps a row.
template <int kN>
void cubeRow(const int16_t* const* rows, int32_t srcStepElems, int32_t* pAcc, const int16_t* const* planes,
             int32_t width) {
    const ptrdiff_t step = srcStepElems;
    int32_t x = 0;
    for (; x + 8 <= width; x += 8) {
        __m128i lo = _mm_setzero_si128(), hi = _mm_setzero_si128();
        for (int k = 0; k < kN; ++k)
            for (int j = 0; j < kN; ++j)
                rowTaps8<kN>(rows[k] + j * step + x, planes[k] + j * packedRowElems(kN), lo, hi);
        storeU(pAcc + x, lo);
        storeU(pAcc + x + 4, hi);
    }
    for (; x < width; ++x) {
        uint32_t v = 0;
        for (int k = 0; k < kN; ++k)
            for (int j = 0; j < kN; ++j) v += rowTap1(rows[k] + j * step + x, planes[k] + j * packedRowElems(kN), kN);
        pAcc[x] = static_cast<int32_t>(v);
    }
}

ZELT_INLINE void storeOrAdd(int32_t* p, __m128i v, bool add) {
    if (add) v = _mm_add_epi32(v, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
    storeU(p, v);
}

// Accumulator rows of 3 and 5 taps: 8 outputs a step.
template <int kN>
void accRowFast(const int16_t* s, int32_t* pAcc, const int16_t* packed, int32_t width, bool add, int32_t& x) {
    for (; x + 8 <= width; x += 8) {
        __m128i lo = _mm_setzero_si128(), hi = _mm_setzero_si128();
        rowTaps8<kN>(s + x, packed, lo, hi);
        storeOrAdd(pAcc + x, lo, add);
        storeOrAdd(pAcc + x + 4, hi, add);
    }
}

// Accumulator rows of any length: blocks of 16 outputs.  For the pair block
// of taps m, m + 1 the source runs s[x + m ..] and s[x + m + 1 ..] are
// interleaved into the pairs of 16 outputs; a tap without partner pairs with
// zero and its run s[x + m + 1 ..] is not loaded.
void accRowGeneral(const int16_t* s, int32_t* pAcc, const int16_t* packed, int32_t width, int32_t n, bool add,
                   int32_t& x) {
    const __m128i zero = _mm_setzero_si128();
    for (; x + 16 <= width; x += 16) {
        __m128i v0 = zero, v1 = zero, v2 = zero, v3 = zero;
        for (int32_t m = 0; m < n; m += 2) {
            const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(packed + m / 2 * kBlockElems));
            const int16_t* r = s + x + m;
            const __m128i l0 = loadU(r), l1 = loadU(r + 8);
            __m128i p0 = zero, p1 = zero;
            if (m + 1 < n) {
                p0 = loadU(r + 1);
                p1 = loadU(r + 9);
            }
            v0 = _mm_add_epi32(v0, _mm_madd_epi16(_mm_unpacklo_epi16(l0, p0), c));
            v1 = _mm_add_epi32(v1, _mm_madd_epi16(_mm_unpackhi_epi16(l0, p0), c));
            v2 = _mm_add_epi32(v2, _mm_madd_epi16(_mm_unpacklo_epi16(l1, p1), c));
            v3 = _mm_add_epi32(v3, _mm_madd_epi16(_mm_unpackhi_epi16(l1, p1), c));
        }
        storeOrAdd(pAcc + x, v0, add);
        storeOrAdd(pAcc + x + 4, v1, add);
        storeOrAdd(pAcc + x + 8, v2, add);
        storeOrAdd(pAcc + x + 12, v3, add);
    }
}

}  // namespace

void localFilterRow3x3x3_16s32s(const int16_t* pRow0, const int16_t* pRow1, const int16_t* pRow2,
                                int32_t srcStepElems, int32_t* pAcc, const int16_t* pPlane0,
                                const int16_t* pPlane1, const int16_t* pPlane2, int32_t width) {
    const int16_t* rows[3] = {pRow0, pRow1, pRow2};
    const int16_t* planes[3] = {pPlane0, pPlane1, pPlane2};
    cubeRow<3>(rows, srcStepElems, pAcc, planes, width);
}

void localFilterRow5x5x5_16s32s(const int16_t* pRow0, const int16_t* pRow1, const int16_t* pRow2,
                                const int16_t* pRow3, const int16_t* pRow4, int32_t srcStepElems, int32_t* pAcc,
                                const int16_t* pPlane0, const int16_t* pPlane1, const int16_t* pPlane2,
                                const int16_t* pPlane3, const int16_t* pPlane4, int32_t width) {
    const int16_t* rows[5] = {pRow0, pRow1, pRow2, pRow3, pRow4};
    const int16_t* planes[5] = {pPlane0, pPlane1, pPlane2, pPlane3, pPlane4};
    cubeRow<5>(rows, srcStepElems, pAcc, planes, width);
}

void localFilterRowAcc_16s32s(const int16_t* pSrcRow, int32_t* pAcc, const int16_t* pPackedRow, int32_t width,
                              int32_t kernelWidth, int32_t accumulate) {
    const bool add = accumulate != 0;
    int32_t x = 0;
    if (kernelWidth == 3) accRowFast<3>(pSrcRow, pAcc, pPackedRow, width, add, x);
    else if (kernelWidth == 5) accRowFast<5>(pSrcRow, pAcc, pPackedRow, width, add, x);
    else accRowGeneral(pSrcRow, pAcc, pPackedRow, width, kernelWidth, add, x);
    for (; x < width; ++x) {
        uint32_t v = rowTap1(pSrcRow + x, pPackedRow, kernelWidth);
        if (add) v += static_cast<uint32_t>(pAcc[x]);
        pAcc[x] = static_cast<int32_t>(v);
    }
}
