// Ray generation: eye rays of an image block, reflected rays and shadow rays
// from one light.
#include <immintrin.h>

#include <cmath>

#include "raytrace/shading.h"

namespace {

// Cosine terms below this (pi / 1800) count as zero: the light grazes the
// surface.
constexpr float kGrazingCos = 0.0017453292f;

// Column numbers c .. c + 7 as floats, converted from the integers so that
// they equal float(c) at every width.
inline __m256 columnNumbers(int32_t c) {
    const __m128i base = _mm_set1_epi32(c);
    const __m128i lo = _mm_add_epi32(base, _mm_setr_epi32(0, 1, 2, 3));
    const __m128i hi = _mm_add_epi32(base, _mm_setr_epi32(4, 5, 6, 7));
    return _mm256_cvtepi32_ps(_mm256_insertf128_si256(_mm256_castsi128_si256(lo), hi, 1));
}

}  // namespace

// Preconditions: width, height >= 1; the three planes of pDir hold
// width * height elements.
void localCastEye_32f(const float* pCornerDir, const float* pStepW, const float* pStepH,
                      float colOffset, float rowOffset, const Planes3f* pDir,
                      int32_t width, int32_t height) {
    float base[3];
    for (int a = 0; a < 3; ++a) base[a] = ((pStepH[a] * rowOffset) + pCornerDir[a]) + pStepW[a] * colOffset;
    const ptrdiff_t w = width;
    for (ptrdiff_t r = 0; r < height; ++r) {
        for (int a = 0; a < 3; ++a) {
            float* out = pDir->plane[a] + r * w;
            const float b = base[a], sw = pStepW[a];
            const __m256 vb = _mm256_set1_ps(b), vsw = _mm256_set1_ps(sw);
            int32_t c = 0;
            for (; c + 8 <= width; c += 8)
                _mm256_storeu_ps(out + c, _mm256_add_ps(vb, _mm256_mul_ps(vsw, columnNumbers(c))));
            for (; c < width; ++c) out[c] = b + sw * static_cast<float>(c);
        }
        // The row base is a running sum, one addition per row.
        for (int a = 0; a < 3; ++a) base[a] = base[a] + pStepH[a];
    }
}

// Preconditions: len >= 1 and a multiple of 4.  Every ray is loaded before
// it is stored, so pReflect may equal pIncident.
void localCastReflectionRay_32f(const Planes3f* pIncident, const int32_t* pMask,
                                const Planes3f* pNorm, const Planes3f* pReflect, int32_t len) {
    const float *dx = pIncident->plane[0], *dy = pIncident->plane[1], *dz = pIncident->plane[2];
    const float *nx = pNorm->plane[0], *ny = pNorm->plane[1], *nz = pNorm->plane[2];
    float *rx = pReflect->plane[0], *ry = pReflect->plane[1], *rz = pReflect->plane[2];
    for (ptrdiff_t i = 0; i < len; i += 4) {
        const __m128 vdx = _mm_loadu_ps(dx + i), vdy = _mm_loadu_ps(dy + i), vdz = _mm_loadu_ps(dz + i);
        const __m128 vnx = _mm_loadu_ps(nx + i), vny = _mm_loadu_ps(ny + i), vnz = _mm_loadu_ps(nz + i);
        // All ones in the lanes of inactive rays.
        const __m128 off = _mm_castsi128_ps(
            _mm_srai_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(pMask + i)), 31));
        const __m128 dot = _mm_add_ps(_mm_add_ps(_mm_mul_ps(vdx, vnx), _mm_mul_ps(vdy, vny)),
                                      _mm_mul_ps(vdz, vnz));
        const __m128 k = _mm_add_ps(dot, dot);
        _mm_storeu_ps(rx + i, _mm_andnot_ps(off, _mm_sub_ps(vdx, _mm_mul_ps(k, vnx))));
        _mm_storeu_ps(ry + i, _mm_andnot_ps(off, _mm_sub_ps(vdy, _mm_mul_ps(k, vny))));
        _mm_storeu_ps(rz + i, _mm_andnot_ps(off, _mm_sub_ps(vdz, _mm_mul_ps(k, vnz))));
    }
}

// Preconditions: len >= 1.
void ownCastReflectionRayScalar_32f(const Planes3f* pIncident, const int32_t* pMask,
                                    const Planes3f* pNorm, const Planes3f* pReflect, int32_t len) {
    for (ptrdiff_t i = 0; i < len; ++i) {
        float r[3] = {0.0f, 0.0f, 0.0f};
        if (pMask[i] >= 0) {
            const float d[3] = {pIncident->plane[0][i], pIncident->plane[1][i], pIncident->plane[2][i]};
            const float n[3] = {pNorm->plane[0][i], pNorm->plane[1][i], pNorm->plane[2][i]};
            const float dot = (d[1] * n[1] + d[2] * n[2]) + n[0] * d[0];
            const float k = dot + dot;
            for (int a = 0; a < 3; ++a) r[a] = d[a] - k * n[a];
        }
        for (int a = 0; a < 3; ++a) pReflect->plane[a][i] = r[a];
    }
}

// Preconditions: len >= 1.  Blocks of 8 rays mark every unlit ray -1; the
// tail keeps the value of a mask that is already negative.
void localCastShadowSO_32f(const float* pOrigin, const float* pDotRay, const Planes3f* pNorm,
                           const Planes3f* pHitPoint, int32_t* pMask, float* pDotLight,
                           const Planes3f* pShadowDir, int32_t len) {
    const ptrdiff_t blocked = len & ~7;
    const __m256 zero = _mm256_setzero_ps();
    const __m256 ones = _mm256_castsi256_ps(_mm256_set1_epi32(-1));
    const __m256 absMask = _mm256_castsi256_ps(_mm256_set1_epi32(0x7FFFFFFF));
    const __m256 grazing = _mm256_set1_ps(kGrazingCos);
    __m256 L[3];
    for (int a = 0; a < 3; ++a) L[a] = _mm256_set1_ps(pOrigin[a]);
    for (ptrdiff_t i = 0; i < blocked; i += 8) {
        __m256 s[3], n[3];
        for (int a = 0; a < 3; ++a) {
            s[a] = _mm256_sub_ps(_mm256_loadu_ps(pHitPoint->plane[a] + i), L[a]);
            n[a] = _mm256_loadu_ps(pNorm->plane[a] + i);
        }
        __m256 c = _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(s[0], n[0]), _mm256_mul_ps(s[1], n[1])),
                                 _mm256_mul_ps(s[2], n[2]));
        const __m256 absC = _mm256_and_ps(c, absMask);
        c = _mm256_andnot_ps(_mm256_cmp_ps(absC, grazing, _CMP_LT_OQ), c);
        const __m256 facing = _mm256_cmp_ps(_mm256_mul_ps(_mm256_loadu_ps(pDotRay + i), c), zero, _CMP_GT_OQ);
        const __m256 mask = _mm256_loadu_ps(reinterpret_cast<const float*>(pMask + i));
        // Lit: facing, and the mask's sign bit clear.
        const __m256 lit = _mm256_blendv_ps(facing, zero, mask);
        _mm256_storeu_ps(pDotLight + i, _mm256_and_ps(lit, absC));
        for (int a = 0; a < 3; ++a) _mm256_storeu_ps(pShadowDir->plane[a] + i, _mm256_and_ps(lit, s[a]));
        // Lit rays keep their mask bit for bit, the others become -1.
        _mm256_storeu_ps(reinterpret_cast<float*>(pMask + i), _mm256_or_ps(mask, _mm256_xor_ps(lit, ones)));
    }
    for (ptrdiff_t i = blocked; i < len; ++i) {
        float dotLight = 0.0f, dir[3] = {0.0f, 0.0f, 0.0f};
        if (pMask[i] >= 0) {
            float s[3];
            for (int a = 0; a < 3; ++a) s[a] = pHitPoint->plane[a][i] - pOrigin[a];
            float c = (s[0] * pNorm->plane[0][i] + s[1] * pNorm->plane[1][i]) + s[2] * pNorm->plane[2][i];
            if (std::fabs(c) < kGrazingCos) c = 0.0f;
            if (pDotRay[i] * c > 0.0f) {
                dotLight = std::fabs(c);
                for (int a = 0; a < 3; ++a) dir[a] = s[a];
            } else {
                pMask[i] = -1;
            }
        }
        pDotLight[i] = dotLight;
        for (int a = 0; a < 3; ++a) pShadowDir->plane[a][i] = dir[a];
    }
}

extern "C" ZELT_API ZeltStatus ZELT_CALL zeltCastEye_32f(const float* pCornerDir, const float* pStepW,
                                                         const float* pStepH, int32_t blockX, int32_t blockY,
                                                         int32_t blockWidth, int32_t blockHeight,
                                                         const Planes3f* pDir, int32_t width, int32_t height) {
    if (!pCornerDir || !pStepW || !pStepH || !pDir) return STATUS_NULL_POINTER;
    if (width < 1 || height < 1) return STATUS_OK;
    // The block's first column and row, formed in 64 bits so that they never
    // wrap; equal to the 32-bit products wherever those fit.
    const float colOffset = static_cast<float>(int64_t(blockWidth) * blockX);
    const float rowOffset = static_cast<float>(int64_t(blockHeight) * blockY);
    localCastEye_32f(pCornerDir, pStepW, pStepH, colOffset, rowOffset, pDir, width, height);
    return STATUS_OK;
}

extern "C" ZELT_API ZeltStatus ZELT_CALL zeltCastReflectionRay_32f(const Planes3f* pIncident,
                                                                   const int32_t* pMask, const Planes3f* pNorm,
                                                                   const Planes3f* pReflect, int32_t len) {
    if (!pIncident || !pMask || !pNorm || !pReflect) return STATUS_NULL_POINTER;
    if (len < 1) return STATUS_OK;
    if (len % 4 == 0) localCastReflectionRay_32f(pIncident, pMask, pNorm, pReflect, len);
    else ownCastReflectionRayScalar_32f(pIncident, pMask, pNorm, pReflect, len);
    return STATUS_OK;
}

extern "C" ZELT_API ZeltStatus ZELT_CALL zeltCastShadowSO_32f(const float* pOrigin, const float* pDotRay,
                                                              const Planes3f* pNorm, const Planes3f* pHitPoint,
                                                              int32_t* pMask, float* pDotLight,
                                                              const Planes3f* pShadowDir, int32_t len) {
    if (!pOrigin || !pDotRay || !pNorm || !pHitPoint || !pMask || !pShadowDir || !pDotLight)
        return STATUS_NULL_POINTER;
    if (len < 1) return STATUS_OK;
    localCastShadowSO_32f(pOrigin, pDotRay, pNorm, pHitPoint, pMask, pDotLight, pShadowDir, len);
    return STATUS_OK;
}
