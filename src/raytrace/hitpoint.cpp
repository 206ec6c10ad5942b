// Hit points origin + (dir * dist) * eps under the triangle-index mask.
#include <immintrin.h>

#include "raytrace/shading.h"

namespace {

// The shared origin of S0, broadcast once.
struct SharedOrigin {
    __m256 o[3];
    explicit SharedOrigin(const float* p) {
        // One register per axis holds the same coordinate in all eight lanes, so both loads below
        // ignore the ray index.
        for (int a = 0; a < 3; ++a) o[a] = _mm256_set1_ps(p[a]);
    }
    __m256 load(int a, ptrdiff_t) const { return o[a]; }
    // The lane mask can be ignored here: no per-ray memory is read, and the unused lanes are never
    // stored.
    __m256 maskLoad(int a, ptrdiff_t, __m256i) const { return o[a]; }
};

// One origin per ray (M0).
struct OriginPlanes {
    // Borrowed, not copied: the caller's planes must stay valid while hitPoints runs.
    const Planes3f* p;
    explicit OriginPlanes(const Planes3f* planes) : p(planes) {}
    __m256 load(int a, ptrdiff_t i) const { return _mm256_loadu_ps(p->plane[a] + i); }
    // Lanes whose mask is clear read as zero without touching memory, so a short tail cannot run
    // past the plane's end.
    __m256 maskLoad(int a, ptrdiff_t i, __m256i m) const { return _mm256_maskload_ps(p->plane[a] + i, m); }
};

// ((dir * dist) * eps) + origin, zero in lanes whose mask sign bit is set.
inline __m256 hitComponent(__m256 dir, __m256 dist, __m256 eps, __m256 origin, __m256 maskBits) {
    // With dir 0.5, dist 4, eps 0.5 and origin 1 this gives (0.5 * 4) * 0.5 + 1 = 2. Regrouping
    // the products may change the rounding.
    const __m256 h = _mm256_add_ps(_mm256_mul_ps(_mm256_mul_ps(dir, dist), eps), origin);
    // The blend looks at the sign bit alone: index 0 counts as a hit, and a negative index gives
    // zero even where dist is NaN or infinite.
    return _mm256_blendv_ps(h, _mm256_setzero_ps(), maskBits);
}

// Preconditions: len >= 1.  Full blocks of 8 rays, then one masked block of
// the last len mod 8 rays that loads and stores only those rays.
template <class Origin>
void hitPoints(const Origin& origin, const Planes3f* pDir, const float* pDist, const int32_t* pMask,
               const Planes3f* pHitPoint, int32_t len, float eps) {
    const __m256 veps = _mm256_set1_ps(eps);
    const __m256 zero = _mm256_setzero_ps();
    const ptrdiff_t blocked = len & ~7;
    for (ptrdiff_t i = 0; i < blocked; i += 8) {
        const __m256 m = _mm256_castsi256_ps(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(pMask + i)));
        // Eight set sign bits make 0xFF; the block is then zeroed without reading dist, dir or
        // origin, the same result the blend would give.
        if (_mm256_movemask_ps(m) == 0xFF) {
            // No ray of the block hit anything.
            for (int a = 0; a < 3; ++a) _mm256_storeu_ps(pHitPoint->plane[a] + i, zero);
            continue;
        }
        // dist is read before any store of the block, but dir and origin are read axis by axis
        // between stores, so an output plane may coincide with the input plane of its own axis,
        // not with that of a later one.
        const __m256 dist = _mm256_loadu_ps(pDist + i);
        for (int a = 0; a < 3; ++a)
            _mm256_storeu_ps(pHitPoint->plane[a] + i,
                             hitComponent(_mm256_loadu_ps(pDir->plane[a] + i), dist, veps, origin.load(a, i), m));
    }
    const int32_t rest = len & 7;
    if (rest) {
        // For len 21, blocked is 16 and rest is 5: lanes 0 to 4 handle rays 16 to 20, lanes 5 to 7
        // stay off.
        const ptrdiff_t i = blocked;
        // All ones in the first rest lanes.
        const __m256i lanes = _mm256_castps_si256(_mm256_cmp_ps(
            _mm256_setr_ps(0, 1, 2, 3, 4, 5, 6, 7), _mm256_set1_ps(float(rest)), _CMP_LT_OQ));
        const __m256 m = _mm256_maskload_ps(reinterpret_cast<const float*>(pMask + i), lanes);
        const __m256 dist = _mm256_maskload_ps(pDist + i, lanes);
        // No shortcut for an all-miss tail: the blend yields the zeros, and elements from len on
        // keep their contents.
        for (int a = 0; a < 3; ++a)
            _mm256_maskstore_ps(pHitPoint->plane[a] + i, lanes,
                                hitComponent(_mm256_maskload_ps(pDir->plane[a] + i, lanes), dist, veps,
                                             origin.maskLoad(a, i, lanes), m));
    }
}

}  // namespace

void localHitPoint3DEpsS0(const float* pOrigin, const Planes3f* pDir, const float* pDist,
                          const int32_t* pMask, const Planes3f* pHitPoint, int32_t len, float eps) {
    hitPoints(SharedOrigin(pOrigin), pDir, pDist, pMask, pHitPoint, len, eps);
}

void localHitPoint3DEpsM0(const Planes3f* pOrigin, const Planes3f* pDir, const float* pDist,
                          const int32_t* pMask, const Planes3f* pHitPoint, int32_t len, float eps) {
    hitPoints(OriginPlanes(pOrigin), pDir, pDist, pMask, pHitPoint, len, eps);
}

extern "C" ZELT_API ZeltStatus ZELT_CALL zeltHitPoint3DEpsS0_32f_M(const float* pOrigin, const Planes3f* pDir,
                                                                   const float* pDist, const int32_t* pMask,
                                                                   const Planes3f* pHitPoint, int32_t len,
                                                                   float eps) {
    if (!pDist || !pMask || !pDir || !pHitPoint || !pOrigin) return STATUS_NULL_POINTER;
    // Must precede the kernel: a len of -3 would give blocked -8 and rest 5, reaching memory
    // before the arrays.
    if (len < 1) return STATUS_OK;
    localHitPoint3DEpsS0(pOrigin, pDir, pDist, pMask, pHitPoint, len, eps);
    return STATUS_OK;
}

extern "C" ZELT_API ZeltStatus ZELT_CALL zeltHitPoint3DEpsM0_32f_M(const Planes3f* pOrigin, const Planes3f* pDir,
                                                                   const float* pDist, const int32_t* pMask,
                                                                   const Planes3f* pHitPoint, int32_t len,
                                                                   float eps) {
    // Tested before len, so a null argument is reported even for an empty batch; the plane
    // pointers inside the structs are not tested.
    if (!pDist || !pMask || !pDir || !pHitPoint || !pOrigin) return STATUS_NULL_POINTER;
    if (len < 1) return STATUS_OK;
    localHitPoint3DEpsM0(pOrigin, pDir, pDist, pMask, pHitPoint, len, eps);
    return STATUS_OK;
}
