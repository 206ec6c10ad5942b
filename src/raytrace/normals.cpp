// Triangle normals (in parallel, double precision) and per-ray flat and
// smooth surface normals.
#include <immintrin.h>
#include <omp.h>

#include <cfloat>
#include <cmath>
#include <cstring>

#include "frame/frame.h"
#include "raytrace/shading.h"

namespace {

// Stands in for the normal of a lane without a hit.
constexpr float kZero3[3] = {0.0f, 0.0f, 0.0f};


inline const float* vertexAt(const float* pVert, int32_t n) { return pVert + 3 * static_cast<ptrdiff_t>(n); }

// Unit normal of one triangle; +0 when the squared length is below
// DBL_EPSILON (degenerate or tiny triangles).
inline void triangleNormal(const float* pVert, const int32_t* idx, float* out) {
    const float* a = vertexAt(pVert, idx[0]);
    const float* b = vertexAt(pVert, idx[1]);
    const float* c = vertexAt(pVert, idx[2]);
    double e1[3], e2[3];
    for (int i = 0; i < 3; ++i) {
        e1[i] = double(a[i]) - double(c[i]);
        e2[i] = double(b[i]) - double(c[i]);
    }
    const double N[3] = {e1[1] * e2[2] - e1[2] * e2[1],
                         e1[2] * e2[0] - e1[0] * e2[2],
                         e1[0] * e2[1] - e1[1] * e2[0]};
    const double q = (N[0] * N[0] + N[1] * N[1]) + N[2] * N[2];
    if (q < DBL_EPSILON) {
        out[0] = out[1] = out[2] = 0.0f;
        return;
    }
    const double s = std::sqrt(q);
    for (int i = 0; i < 3; ++i) out[i] = static_cast<float>(N[i] / s);
}

// Four triangles at once with the same double arithmetic as
// triangleNormal: the vector square root and division round exactly as the
// scalar ones, so the results are identical.
inline void triangleNormals4(const float* pVert, const int32_t* idx, float* out) {
    const float* v[3][4];
    for (int l = 0; l < 4; ++l)
        for (int k = 0; k < 3; ++k) v[k][l] = vertexAt(pVert, idx[4 * l + k]);
    __m256d e1[3], e2[3];
    for (int a = 0; a < 3; ++a) {
        const __m256d A = _mm256_setr_pd(v[0][0][a], v[0][1][a], v[0][2][a], v[0][3][a]);
        const __m256d B = _mm256_setr_pd(v[1][0][a], v[1][1][a], v[1][2][a], v[1][3][a]);
        const __m256d C = _mm256_setr_pd(v[2][0][a], v[2][1][a], v[2][2][a], v[2][3][a]);
        e1[a] = _mm256_sub_pd(A, C);
        e2[a] = _mm256_sub_pd(B, C);
    }
    const __m256d N[3] = {
        _mm256_sub_pd(_mm256_mul_pd(e1[1], e2[2]), _mm256_mul_pd(e1[2], e2[1])),
        _mm256_sub_pd(_mm256_mul_pd(e1[2], e2[0]), _mm256_mul_pd(e1[0], e2[2])),
        _mm256_sub_pd(_mm256_mul_pd(e1[0], e2[1]), _mm256_mul_pd(e1[1], e2[0]))};
    const __m256d q = _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(N[0], N[0]), _mm256_mul_pd(N[1], N[1])),
                                    _mm256_mul_pd(N[2], N[2]));
    // Kept unless q < DBL_EPSILON (a NaN q is kept, as in the scalar form).
    const __m256d keep = _mm256_cmp_pd(q, _mm256_set1_pd(DBL_EPSILON), _CMP_NLT_UQ);
    const __m256d s = _mm256_sqrt_pd(q);
    alignas(16) float n[3][4];
    for (int a = 0; a < 3; ++a) _mm_store_ps(n[a], _mm256_cvtpd_ps(_mm256_and_pd(keep, _mm256_div_pd(N[a], s))));
    for (int l = 0; l < 4; ++l)
        for (int a = 0; a < 3; ++a) out[3 * l + a] = n[a][l];
}

// Triangles [begin, end): groups of four, then one by one.
inline void triangleNormals(const float* pVert, const int32_t* pTrnglIndex, float* pTrnglNorm,
                            ptrdiff_t begin, ptrdiff_t end) {
    ptrdiff_t t = begin;
    for (; t + 4 <= end; t += 4) triangleNormals4(pVert, pTrnglIndex + 4 * t, pTrnglNorm + 3 * t);
    for (; t < end; ++t) triangleNormal(pVert, pTrnglIndex + 4 * t, pTrnglNorm + 3 * t);
}

// The parallel region: the core library's thread count, whatever numTrngl
// is, and a static schedule over groups of four triangles, so each thread
// writes one contiguous run of triangles.  The loop's implicit barrier closes
// the region's work.
void _q4_zeltTriangleNormal_32f(const float* pVert, const int32_t* pTrnglIndex, float* pTrnglNorm,
                                int32_t numTrngl) {
    int32_t threads = ownGetNumThreads();
    if (threads < 1) threads = 1;
    const ptrdiff_t n = numTrngl > 0 ? numTrngl : 0;
    const ptrdiff_t groups = (n + 3) / 4;
#pragma omp parallel num_threads(threads)
    {
#pragma omp for schedule(static)
        for (ptrdiff_t g = 0; g < groups; ++g)
            triangleNormals(pVert, pTrnglIndex, pTrnglNorm, 4 * g, 4 * g + 4 < n ? 4 * g + 4 : n);
    }
}

inline uint32_t loadBits(const float* p) {
    uint32_t u;
    std::memcpy(&u, p, 4);
    return u;
}
inline void storeBits(float* p, uint32_t u) { std::memcpy(p, &u, 4); }

// The three normal numbers of triangle t; the product is pointer-sized so
// that it never wraps.
inline const int32_t* normalNumbers(const int32_t* pNormIndex, int32_t t, int32_t stride) {
    return pNormIndex + static_cast<ptrdiff_t>(t) * stride;
}

}  // namespace

void ownTriangleNormalRange(const float* pVert, const int32_t* pTrnglIndex, float* pTrnglNorm,
                            ptrdiff_t begin, ptrdiff_t end) {
    triangleNormals(pVert, pTrnglIndex, pTrnglNorm, begin, end);
}

// Preconditions: len >= 1.
void ownSurfFlatNormalScalar(const float* pTrnglNorm, const int32_t* pTrngl, const Planes3f* pNorm,
                             int32_t len) {
    for (ptrdiff_t i = 0; i < len; ++i) {
        const int32_t t = pTrngl[i];
        for (int a = 0; a < 3; ++a)
            storeBits(pNorm->plane[a] + i, t >= 0 ? loadBits(pTrnglNorm + 3 * static_cast<ptrdiff_t>(t) + a) : 0u);
    }
}

// Preconditions: len >= 1 and a multiple of 4; pTrngl and the planes of pNorm
// 16-byte aligned.  Lanes move as bits, so the copies are exact.
void localSurfFlatNormal_A16(const float* pTrnglNorm, const int32_t* pTrngl, const Planes3f* pNorm,
                             int32_t len) {
    float *nx = pNorm->plane[0], *ny = pNorm->plane[1], *nz = pNorm->plane[2];
    const __m128 zero = _mm_setzero_ps();
    for (ptrdiff_t i = 0; i < len; i += 4) {
        const __m128i tv = _mm_load_si128(reinterpret_cast<const __m128i*>(pTrngl + i));
        const int32_t t0 = pTrngl[i];
        const int miss = _mm_movemask_ps(_mm_castsi128_ps(tv));
        if (miss == 0xF) {
            _mm_store_ps(nx + i, zero);
            _mm_store_ps(ny + i, zero);
            _mm_store_ps(nz + i, zero);
            continue;
        }
        const bool same = _mm_movemask_epi8(_mm_cmpeq_epi32(tv, _mm_set1_epi32(t0))) == 0xFFFF;
        if (same) {
            // One triangle for all four rays (t0 >= 0 here): one load.
            const float* n = pTrnglNorm + 3 * static_cast<ptrdiff_t>(t0);
            _mm_store_ps(nx + i, _mm_set1_ps(n[0]));
            _mm_store_ps(ny + i, _mm_set1_ps(n[1]));
            _mm_store_ps(nz + i, _mm_set1_ps(n[2]));
            continue;
        }
        // Mixed group: each lane from its own triangle, misses from +0.
        const float* n[4];
        for (int l = 0; l < 4; ++l) {
            const int32_t t = pTrngl[i + l];
            n[l] = t >= 0 ? pTrnglNorm + 3 * static_cast<ptrdiff_t>(t) : kZero3;
        }
        _mm_store_ps(nx + i, _mm_setr_ps(n[0][0], n[1][0], n[2][0], n[3][0]));
        _mm_store_ps(ny + i, _mm_setr_ps(n[0][1], n[1][1], n[2][1], n[3][1]));
        _mm_store_ps(nz + i, _mm_setr_ps(n[0][2], n[1][2], n[2][2], n[3][2]));
    }
}

// Preconditions: len >= 1.
void ownSurfSmoothNormalScalar(const float* pVertNorm, const int32_t* pNormIndex,
                               const int32_t* pTrngl, const Planes2f* pHit, const Planes3f* pNorm,
                               int32_t len, int32_t normIndexStride) {
    for (ptrdiff_t i = 0; i < len; ++i) {
        const int32_t t = pTrngl[i];
        float out[3] = {0.0f, 0.0f, 0.0f};
        if (t >= 0) {
            const int32_t* j = normalNumbers(pNormIndex, t, normIndexStride);
            const float* N0 = vertexAt(pVertNorm, j[0]);
            const float* N1 = vertexAt(pVertNorm, j[1]);
            const float* N2 = vertexAt(pVertNorm, j[2]);
            const float u = pHit->plane[0][i], v = pHit->plane[1][i];
            const float w = (1.0f - u) - v;
            float n[3];
            for (int a = 0; a < 3; ++a) n[a] = (u * N0[a] + v * N1[a]) + w * N2[a];
            const float q = (n[0] * n[0] + n[1] * n[1]) + n[2] * n[2];
            if (!(q < FLT_EPSILON)) {
                const float s = std::sqrt(q);
                for (int a = 0; a < 3; ++a) out[a] = n[a] / s;
            }
        }
        for (int a = 0; a < 3; ++a) pNorm->plane[a][i] = out[a];
    }
}

// Preconditions: len >= 1 and a multiple of 4; pTrngl and the planes of pHit
// and pNorm 16-byte aligned.  The normalisation is the reciprocal-square-root
// estimate with one Newton step, cleared unless q > FLT_EPSILON.
void localSurfSmoothNormal_A16(const float* pVertNorm, const int32_t* pNormIndex,
                               const int32_t* pTrngl, const Planes2f* pHit, const Planes3f* pNorm,
                               int32_t len, int32_t normIndexStride) {
    float* out[3] = {pNorm->plane[0], pNorm->plane[1], pNorm->plane[2]};
    const __m128 zero = _mm_setzero_ps();
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 three = _mm_set1_ps(3.0f);
    const __m128 minusHalf = _mm_set1_ps(-0.5f);
    const __m128 eps = _mm_set1_ps(FLT_EPSILON);
    for (ptrdiff_t i = 0; i < len; i += 4) {
        const __m128i tv = _mm_load_si128(reinterpret_cast<const __m128i*>(pTrngl + i));
        const __m128 miss = _mm_castsi128_ps(_mm_srai_epi32(tv, 31));
        if (_mm_movemask_ps(miss) == 0xF) {
            for (int a = 0; a < 3; ++a) _mm_store_ps(out[a] + i, zero);
            continue;
        }
        // The three vertex normals of each lane, as component vectors; lanes
        // without a hit read nothing and are cleared at the end.
        __m128 N[3][3];
        const int32_t t0 = pTrngl[i];
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(tv, _mm_set1_epi32(t0))) == 0xFFFF) {
            const int32_t* j = normalNumbers(pNormIndex, t0, normIndexStride);
            for (int k = 0; k < 3; ++k) {
                const float* nk = vertexAt(pVertNorm, j[k]);
                for (int a = 0; a < 3; ++a) N[k][a] = _mm_set1_ps(nk[a]);
            }
        } else {
            const float* nk[3][4];
            for (int l = 0; l < 4; ++l) {
                const int32_t t = pTrngl[i + l];
                const int32_t* j = t >= 0 ? normalNumbers(pNormIndex, t, normIndexStride) : nullptr;
                for (int k = 0; k < 3; ++k) nk[k][l] = j ? vertexAt(pVertNorm, j[k]) : kZero3;
            }
            for (int k = 0; k < 3; ++k)
                for (int a = 0; a < 3; ++a)
                    N[k][a] = _mm_setr_ps(nk[k][0][a], nk[k][1][a], nk[k][2][a], nk[k][3][a]);
        }
        const __m128 u = _mm_load_ps(pHit->plane[0] + i);
        const __m128 v = _mm_load_ps(pHit->plane[1] + i);
        const __m128 w = _mm_sub_ps(_mm_sub_ps(one, u), v);
        __m128 n[3];
        for (int a = 0; a < 3; ++a)
            n[a] = _mm_add_ps(_mm_add_ps(_mm_mul_ps(u, N[0][a]), _mm_mul_ps(v, N[1][a])), _mm_mul_ps(w, N[2][a]));
        const __m128 q = _mm_add_ps(_mm_add_ps(_mm_mul_ps(n[0], n[0]), _mm_mul_ps(n[1], n[1])),
                                    _mm_mul_ps(n[2], n[2]));
        const __m128 r = _mm_and_ps(_mm_rsqrt_ps(q), _mm_cmpgt_ps(q, eps));
        const __m128 r1 = _mm_mul_ps(_mm_mul_ps(r, minusHalf),
                                     _mm_sub_ps(_mm_mul_ps(_mm_mul_ps(q, r), r), three));
        for (int a = 0; a < 3; ++a) _mm_store_ps(out[a] + i, _mm_andnot_ps(miss, _mm_mul_ps(n[a], r1)));
    }
}

extern "C" ZELT_API ZeltStatus ZELT_CALL zeltTriangleNormal_32f(const float* pVert, const int32_t* pTrnglIndex,
                                                                float* pTrnglNorm, int32_t numTrngl) {
    if (!pVert || !pTrnglIndex || !pTrnglNorm) return STATUS_NULL_POINTER;
    _q4_zeltTriangleNormal_32f(pVert, pTrnglIndex, pTrnglNorm, numTrngl);
    return STATUS_OK;
}

extern "C" ZELT_API ZeltStatus ZELT_CALL zeltSurfFlatNormal_32f(const float* pTrnglNorm, const int32_t* pTrngl,
                                                                const Planes3f* pNorm, int32_t len) {
    if (!pTrnglNorm || !pTrngl || !pNorm) return STATUS_NULL_POINTER;
    if (len < 1) return STATUS_OK;
    const bool a16 =
        len % 4 == 0 && ownAll16(pTrnglNorm, pTrngl, pNorm->plane[0], pNorm->plane[1], pNorm->plane[2]);
    if (a16) localSurfFlatNormal_A16(pTrnglNorm, pTrngl, pNorm, len);
    else ownSurfFlatNormalScalar(pTrnglNorm, pTrngl, pNorm, len);
    return STATUS_OK;
}

extern "C" ZELT_API ZeltStatus ZELT_CALL zeltSurfSmoothNormal_32f(const float* pVertNorm, const int32_t* pNormIndex,
                                                                  const int32_t* pTrngl, const Planes2f* pHit,
                                                                  const Planes3f* pNorm, int32_t len,
                                                                  int32_t normIndexStride) {
    if (!pVertNorm || !pNormIndex || !pTrngl || !pHit || !pNorm) return STATUS_NULL_POINTER;
    if (len < 1) return STATUS_OK;
    const bool a16 = len % 4 == 0 && ownAll16(pVertNorm, pNormIndex, pTrngl, pNorm->plane[0], pNorm->plane[1],
                                              pNorm->plane[2], pHit->plane[0], pHit->plane[1]);
    if (a16) localSurfSmoothNormal_A16(pVertNorm, pNormIndex, pTrngl, pHit, pNorm, len, normIndexStride);
    else ownSurfSmoothNormalScalar(pVertNorm, pNormIndex, pTrngl, pHit, pNorm, len, normIndexStride);
    return STATUS_OK;
}
