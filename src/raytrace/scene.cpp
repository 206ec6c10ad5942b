// Scene records: the per-triangle intersection record and the scene box.
#include <immintrin.h>

#include <cfloat>
#include <cmath>

#include "raytrace/shading.h"

namespace {

inline float absf(float x) { return std::fabs(x); }

// Record of one triangle, all in double precision; every float word is
// rounded to float32 once, when it is stored.
inline void accelRecord(const float* pVert, const int32_t* idx, TriangleAccel* rec) {
    const float* a = pVert + 3 * static_cast<ptrdiff_t>(idx[0]);
    const float* b = pVert + 3 * static_cast<ptrdiff_t>(idx[1]);
    const float* c = pVert + 3 * static_cast<ptrdiff_t>(idx[2]);
    const double C[3] = {c[0], c[1], c[2]};
    const double e1[3] = {double(a[0]) - C[0], double(a[1]) - C[1], double(a[2]) - C[2]};
    const double e2[3] = {double(b[0]) - C[0], double(b[1]) - C[1], double(b[2]) - C[2]};
    const double N[3] = {e1[1] * e2[2] - e1[2] * e2[1],
                         e1[2] * e2[0] - e1[0] * e2[2],
                         e1[0] * e2[1] - e1[1] * e2[0]};

    // Dominant axis; ties go to the lower axis.
    int k = 0;
    if (std::fabs(N[1]) > std::fabs(N[0])) k = 1;
    if (std::fabs(N[2]) > std::fabs(N[k])) k = 2;
    const int u = (k == 0) ? 1 : 0;
    const int v = (k == 2) ? 1 : 2;
    const double s = (k == 1) ? -1.0 : 1.0;

    if (std::fabs(N[k]) == 0.0) {
        *rec = TriangleAccel{};
        return;
    }
    const double r = 1.0 / N[k];
    uint32_t axes = static_cast<uint32_t>((k << 4) | (u << 2) | v);
    if (std::fabs(N[v]) < DBL_EPSILON && std::fabs(N[u]) < DBL_EPSILON) {
        // Perpendicular to axis k (or too small to tell): the plane is P[k] = ck.
        axes |= 0x80000000u;
        rec->nu = 0.0f;
        rec->nv = 0.0f;
    } else {
        rec->nu = static_cast<float>(r * N[u]);
        rec->nv = static_cast<float>(r * N[v]);
    }
    rec->axes = static_cast<int32_t>(axes);
    rec->ck = static_cast<float>(C[k]);
    rec->cu = static_cast<float>(C[u]);
    rec->cv = static_cast<float>(C[v]);
    const double f = r * s;
    rec->e2u = static_cast<float>(f * e2[u]);
    rec->e2v = static_cast<float>(f * e2[v]);
    rec->e1u = static_cast<float>(f * e1[u]);
    rec->e1v = static_cast<float>(f * e1[v]);
}

// The bound takes the coordinate only when it is strictly smaller (larger),
// so a NaN never changes it.
inline void takeMin(float& m, float x) { if (x < m) m = x; }
inline void takeMax(float& m, float x) { if (x > m) m = x; }

}  // namespace

void ownTriangleAccelRecord(const float* pVert, const int32_t* idx, TriangleAccel* pRec) {
    accelRecord(pVert, idx, pRec);
}

extern "C" ZELT_API ZeltStatus ZELT_CALL zeltTriangleAccelGetSize(int32_t* pSize) {
    if (!pSize) return STATUS_NULL_POINTER;
    *pSize = static_cast<int32_t>(sizeof(TriangleAccel));
    return STATUS_OK;
}

extern "C" ZELT_API ZeltStatus ZELT_CALL zeltTriangleAccelInit(TriangleAccel* pAccel, const float* pVert,
                                                               const int32_t* pTrnglIndex,
                                                               int32_t numTrngl) {
    if (!pAccel) return STATUS_NULL_POINTER;
    if (!pVert) return STATUS_NULL_POINTER;
    if (!pTrnglIndex) return STATUS_NULL_POINTER;
    for (ptrdiff_t t = 0; t < numTrngl; ++t) accelRecord(pVert, pTrnglIndex + 4 * t, pAccel + t);
    return STATUS_OK;
}

extern "C" ZELT_API ZeltStatus ZELT_CALL zeltSetBoundBox_32f(const float* pVert, int32_t numVert,
                                                             BoundBox* pBound) {
    if (!pVert) return STATUS_NULL_POINTER;
    if (!pBound) return STATUS_NULL_POINTER;

    float lo[3] = {FLT_MAX, FLT_MAX, FLT_MAX};
    float hi[3] = {-FLT_MAX, -FLT_MAX, -FLT_MAX};
    const ptrdiff_t n = numVert > 0 ? numVert : 0;
    ptrdiff_t i = 0;
    if (n >= 8) {
        // Eight vertices are 24 floats in three vectors; lane j of vector r
        // always holds axis (8r + j) mod 3, so per-lane bounds stay per axis.
        // minps(x, m) returns m when x is NaN or not smaller.
        __m256 mn[3], mx[3];
        for (int r = 0; r < 3; ++r) {
            mn[r] = _mm256_set1_ps(FLT_MAX);
            mx[r] = _mm256_set1_ps(-FLT_MAX);
        }
        for (; i + 8 <= n; i += 8) {
            const float* p = pVert + 3 * i;
            for (int r = 0; r < 3; ++r) {
                const __m256 x = _mm256_loadu_ps(p + 8 * r);
                mn[r] = _mm256_min_ps(x, mn[r]);
                mx[r] = _mm256_max_ps(x, mx[r]);
            }
        }
        alignas(32) float lmn[24], lmx[24];
        for (int r = 0; r < 3; ++r) {
            _mm256_store_ps(lmn + 8 * r, mn[r]);
            _mm256_store_ps(lmx + 8 * r, mx[r]);
        }
        for (int j = 0; j < 24; ++j) {
            takeMin(lo[j % 3], lmn[j]);
            takeMax(hi[j % 3], lmx[j]);
        }
    }
    for (; i < n; ++i) {
        for (int a = 0; a < 3; ++a) {
            takeMin(lo[a], pVert[3 * i + a]);
            takeMax(hi[a], pVert[3 * i + a]);
        }
    }

    // One margin for all six sides, proportional to the largest bound.
    float big = FLT_MIN;
    for (int a = 0; a < 3; ++a) {
        takeMax(big, absf(lo[a]));
        takeMax(big, absf(hi[a]));
    }
    const float m = 0.0001f * big;
    pBound->minX = lo[0] - m;
    pBound->minY = lo[1] - m;
    pBound->minZ = lo[2] - m;
    pBound->maxX = hi[0] + m;
    pBound->maxY = hi[1] + m;
    pBound->maxZ = hi[2] + m;
    return STATUS_OK;
}
