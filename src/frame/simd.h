// A few AVX helpers for the masked per-ray kernels: lane masks for short
// tails, mask-sign tests and 4- and 8-lane vector traits.  Only what
// the kernels use; everything is inlined into its caller (no vector values
// cross a call, so the 32-bit target needs no special vector ABI).
#ifndef ZELT_FRAME_SIMD_H
#define ZELT_FRAME_SIMD_H

#include <immintrin.h>

#include <cstdint>

#define ZELT_INLINE inline __attribute__((always_inline))

namespace zsimd {

// Lane-wise: b where the selector's sign bit is set, else a.
//
// The 8-lane form is written as the instruction itself: GCC 12 folds
// _mm256_blendv_ps into a lane-wise integer comparison, which without AVX2
// it splits into per-lane extracts and branches (several times slower).  It
// can go back to the intrinsic once the compilers in use keep the blend.
ZELT_INLINE __m256 select(__m256 sel, __m256 a, __m256 b) {
    __m256 r;
    __asm__("vblendvps %3, %2, %1, %0" : "=x"(r) : "x"(a), "x"(b), "x"(sel));
    return r;
}
ZELT_INLINE __m128 select(__m128 sel, __m128 a, __m128 b) { return _mm_blendv_ps(a, b, sel); }

// Eight all-ones words followed by eight zero words: the 8 words starting at
// element 8 - n have exactly their first n lanes set.
alignas(64) inline constexpr int32_t kFirstLanes[16] = {-1, -1, -1, -1, -1, -1, -1, -1,
                                                       0,  0,  0,  0,  0,  0,  0,  0};

// Lane mask of the first n lanes, 0 <= n <= 8.
ZELT_INLINE __m256i firstLanes(int32_t n) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(kFirstLanes + 8 - n));
}

// Loads and stores of 8 elements at any address.
ZELT_INLINE __m256 load8(const void* p) { return _mm256_loadu_ps(static_cast<const float*>(p)); }
ZELT_INLINE void store8(void* p, __m256 v) { _mm256_storeu_ps(static_cast<float*>(p), v); }

// Loads and stores of the lanes set in `lanes` only; the other lanes read as
// zero and nothing outside the set lanes is touched (no fault either).
ZELT_INLINE __m256 load8Lanes(const void* p, __m256i lanes) {
    return _mm256_maskload_ps(static_cast<const float*>(p), lanes);
}
ZELT_INLINE void store8Lanes(void* p, __m256i lanes, __m256 v) {
    _mm256_maskstore_ps(static_cast<float*>(p), lanes, v);
}

// Bit i set when lane i of the mask words is negative (sign bit set).
ZELT_INLINE int negativeLanes(__m256 maskWords) { return _mm256_movemask_ps(maskWords); }

ZELT_INLINE __m256 splat(float f) { return _mm256_set1_ps(f); }
ZELT_INLINE __m256 splatBits(uint32_t u) { return _mm256_castsi256_ps(_mm256_set1_epi32(static_cast<int32_t>(u))); }

// Lane-width traits for kernels written once for 4-lane and 8-lane
// vectors: loadA / storeA need the vector's natural alignment (16 or 32
// bytes), loadU works at any address.
struct Vec4 {
    typedef __m128 T;
    static constexpr int kAll = 0xF;
    static ZELT_INLINE T loadA(const void* p) { return _mm_load_ps(static_cast<const float*>(p)); }
    static ZELT_INLINE T loadU(const void* p) { return _mm_loadu_ps(static_cast<const float*>(p)); }
    static ZELT_INLINE void storeA(void* p, T v) { _mm_store_ps(static_cast<float*>(p), v); }
    static ZELT_INLINE void storeU(void* p, T v) { _mm_storeu_ps(static_cast<float*>(p), v); }
    static ZELT_INLINE T set(float f) { return _mm_set1_ps(f); }
    static ZELT_INLINE T zero() { return _mm_setzero_ps(); }
    static ZELT_INLINE T add(T a, T b) { return _mm_add_ps(a, b); }
    static ZELT_INLINE T sub(T a, T b) { return _mm_sub_ps(a, b); }
    static ZELT_INLINE T mul(T a, T b) { return _mm_mul_ps(a, b); }
    static ZELT_INLINE T bitAnd(T a, T b) { return _mm_and_ps(a, b); }
    static ZELT_INLINE T bitXor(T a, T b) { return _mm_xor_ps(a, b); }
    static ZELT_INLINE T greater(T a, T b) { return _mm_cmpgt_ps(a, b); }
    static ZELT_INLINE int signs(T v) { return _mm_movemask_ps(v); }
    static ZELT_INLINE T bySign(T m, T active, T inactive) { return select(m, active, inactive); }
    // Lane arithmetic of the Lanczos-3 inner path.  min(a, b) is b where
    // a < b fails (b for a NaN a); hadd(a, b) = {a0 + a1, a2 + a3, b0 + b1,
    // b2 + b3}; lowHalves(a, b) = {a0, a1, b0, b1}; highHalves(a, b) =
    // {a2, a3, b2, b3}; lane<i> splats lane i.
    static ZELT_INLINE T div(T a, T b) { return _mm_div_ps(a, b); }
    static ZELT_INLINE T min(T a, T b) { return _mm_min_ps(a, b); }
    static ZELT_INLINE T abs(T a) { return _mm_andnot_ps(_mm_set1_ps(-0.0f), a); }
    static ZELT_INLINE T hadd(T a, T b) { return _mm_hadd_ps(a, b); }
    static ZELT_INLINE T lowHalves(T a, T b) { return _mm_movelh_ps(a, b); }
    static ZELT_INLINE T highHalves(T a, T b) { return _mm_movehl_ps(b, a); }
    template <int i>
    static ZELT_INLINE T lane(T a) { return _mm_shuffle_ps(a, a, i * 0x55); }
    static ZELT_INLINE T set(float a, float b, float c, float d) { return _mm_setr_ps(a, b, c, d); }
};

struct Vec8 {
    typedef __m256 T;
    static constexpr int kAll = 0xFF;
    static ZELT_INLINE T loadA(const void* p) { return _mm256_load_ps(static_cast<const float*>(p)); }
    static ZELT_INLINE T loadU(const void* p) { return _mm256_loadu_ps(static_cast<const float*>(p)); }
    static ZELT_INLINE void storeA(void* p, T v) { _mm256_store_ps(static_cast<float*>(p), v); }
    static ZELT_INLINE void storeU(void* p, T v) { _mm256_storeu_ps(static_cast<float*>(p), v); }
    static ZELT_INLINE T set(float f) { return _mm256_set1_ps(f); }
    static ZELT_INLINE T zero() { return _mm256_setzero_ps(); }
    static ZELT_INLINE T add(T a, T b) { return _mm256_add_ps(a, b); }
    static ZELT_INLINE T sub(T a, T b) { return _mm256_sub_ps(a, b); }
    static ZELT_INLINE T mul(T a, T b) { return _mm256_mul_ps(a, b); }
    static ZELT_INLINE T bitAnd(T a, T b) { return _mm256_and_ps(a, b); }
    static ZELT_INLINE T bitXor(T a, T b) { return _mm256_xor_ps(a, b); }
    static ZELT_INLINE T greater(T a, T b) { return _mm256_cmp_ps(a, b, _CMP_GT_OQ); }
    static ZELT_INLINE int signs(T v) { return _mm256_movemask_ps(v); }
    static ZELT_INLINE T bySign(T m, T active, T inactive) { return select(m, active, inactive); }
};

// Load or store with the alignment chosen at compile time.
template <class V, bool kAligned>
ZELT_INLINE typename V::T load(const void* p) {
    if constexpr (kAligned) return V::loadA(p);
    else return V::loadU(p);
}
template <class V, bool kAligned>
ZELT_INLINE void store(void* p, typename V::T v) {
    if constexpr (kAligned) V::storeA(p, v);
    else V::storeU(p, v);
}

}  // namespace zsimd

#endif  // ZELT_FRAME_SIMD_H
