// Internal interface of the scene records, ray generation, hit points and
// normals.  The kernels trust their front ends: pointers are valid, counts
// are at least 1, and every triangle or normal number they meet is valid.
#ifndef ZELT_RAYTRACE_SHADING_H
#define ZELT_RAYTRACE_SHADING_H

#include <cstddef>
#include <cstdint>

#include "zelt.h"

// Intersection record of one triangle (A, B, C = vertices idx[0..2]).
void ownTriangleAccelRecord(const float* pVert, const int32_t* idx, TriangleAccel* pRec);

// Eye-ray directions of a width x height block (rows dense).
void localCastEye_32f(const float* pCornerDir, const float* pStepW, const float* pStepH,
                      float colOffset, float rowOffset, const Planes3f* pDir,
                      int32_t width, int32_t height);

// Reflection of four rays per step; len is a multiple of 4.
void localCastReflectionRay_32f(const Planes3f* pIncident, const int32_t* pMask,
                                const Planes3f* pNorm, const Planes3f* pReflect, int32_t len);
// Reflection ray by ray, with the dot product summed y, z, then x.
void ownCastReflectionRayScalar_32f(const Planes3f* pIncident, const int32_t* pMask,
                                    const Planes3f* pNorm, const Planes3f* pReflect, int32_t len);

// Shadow rays from one light: blocks of 8 rays, then the tail one by one.
void localCastShadowSO_32f(const float* pOrigin, const float* pDotRay, const Planes3f* pNorm,
                           const Planes3f* pHitPoint, int32_t* pMask, float* pDotLight,
                           const Planes3f* pShadowDir, int32_t len);

// Hit points ((dir * dist) * eps) + origin under the mask, 8 rays per step.
void localHitPoint3DEpsS0(const float* pOrigin, const Planes3f* pDir, const float* pDist,
                          const int32_t* pMask, const Planes3f* pHitPoint, int32_t len, float eps);
void localHitPoint3DEpsM0(const Planes3f* pOrigin, const Planes3f* pDir, const float* pDist,
                          const int32_t* pMask, const Planes3f* pHitPoint, int32_t len, float eps);

// Unit normals of triangles [begin, end), in double precision.
void ownTriangleNormalRange(const float* pVert, const int32_t* pTrnglIndex, float* pTrnglNorm,
                            ptrdiff_t begin, ptrdiff_t end);

// Flat normals: four rays per step (len a multiple of 4, every array and plane
// 16-byte aligned), or ray by ray.
void localSurfFlatNormal_A16(const float* pTrnglNorm, const int32_t* pTrngl, const Planes3f* pNorm,
                             int32_t len);
void ownSurfFlatNormalScalar(const float* pTrnglNorm, const int32_t* pTrngl, const Planes3f* pNorm,
                             int32_t len);

// Smooth normals: four rays per step with the reciprocal-square-root estimate
// and one Newton step (len a multiple of 4, arrays and planes 16-byte
// aligned), or ray by ray with a square root and divisions.
void localSurfSmoothNormal_A16(const float* pVertNorm, const int32_t* pNormIndex,
                               const int32_t* pTrngl, const Planes2f* pHit, const Planes3f* pNorm,
                               int32_t len, int32_t normIndexStride);
void ownSurfSmoothNormalScalar(const float* pVertNorm, const int32_t* pNormIndex,
                               const int32_t* pTrngl, const Planes2f* pHit, const Planes3f* pNorm,
                               int32_t len, int32_t normIndexStride);

#endif  // ZELT_RAYTRACE_SHADING_H
