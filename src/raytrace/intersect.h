// Internal interface of the ray queries: the per-ray kernels, the shared
// ray/triangle test, and the dispatch rule between the per-ray and the 4x4
// tile paths.  None of this is exported.
#ifndef ZELT_RAYTRACE_INTERSECT_H
#define ZELT_RAYTRACE_INTERSECT_H

#include <cstdint>

#include "raytrace/kdtree.h"
#include "zelt.h"

// Entries of a traversal stack: trees the library builds have at most this
// many interior nodes on a root-to-leaf path.
constexpr int32_t kRayStackSize = 50;

// Parallel-component threshold; the per-ray kernels trace a parallel
// component with an infinite reciprocal (see intersect_ray.cpp).
constexpr float kRayParallelEps = 1.1920929e-7f;  // FLT_EPSILON
// Substitute reciprocal of the any-hit tile path's seed ray, whose result
// only proposes a blocker that every tile then tests.
constexpr float kRayInvSubstituteFar = 83886.078f;  // 0.01 / FLT_EPSILON

// ---------------------------------------------------------------------------
// The weights of the ray/triangle test, in float32 with the record's words
// (the record must not be degenerate): den, the numerator num of t, and the
// unnormalised weights b (of vertex A), g (of vertex B) and a (of vertex C),
// each den times the barycentric weight.
struct RayTriangleWeights {
    float den, num, b, g, a;
};
inline RayTriangleWeights localRayTriangleWeights(const TriangleAccel& r, const float o[3], const float d[3]) {
    const int k = (r.axes >> 4) & 3, u = (r.axes >> 2) & 3, v = r.axes & 3;
    RayTriangleWeights w;
    w.den = (r.nu * d[u] + r.nv * d[v]) + d[k];
    const float cuo = r.cu - o[u], cvo = r.cv - o[v];
    w.num = ((r.ck + r.nu * cuo) + r.nv * cvo) - o[k];
    const float pu = w.num * d[u] - w.den * cuo;
    const float pv = w.num * d[v] - w.den * cvo;
    w.b = pu * r.e2v - pv * r.e2u;
    w.g = pv * r.e1u - pu * r.e1v;
    w.a = (w.den - w.b) - w.g;
    return w;
}

// The ray/triangle test shared by the per-ray kernels.  Returns false for a
// degenerate record or a miss; on a hit stores den, t = num / den and the
// unnormalised weights b and g; u = b / den and v = g / den.  Both faces
// count, and points on an edge or a vertex count.
struct RayTriangleHit {
    float den, t, b, g;
};
inline bool localRayTriangle(const TriangleAccel& r, const float o[3], const float d[3], RayTriangleHit* h) {
    if (r.axes == 0) return false;
    const RayTriangleWeights w = localRayTriangleWeights(r, o, d);
    const float den = w.den, num = w.num, b = w.b, g = w.g, a = w.a;
    if (!(a * b >= 0.0f) || !(b * g >= 0.0f) || !(a * g >= 0.0f)) return false;
    h->den = den;
    h->t = num / den;
    h->b = b;
    h->g = g;
    return true;
}

// ---------------------------------------------------------------------------
// Per-ray kernels.  Preconditions (checked by the front ends): every pointer
// valid, width and height at least 1, numLayers at least 1, the tree built
// from the same triangles as pAccel.  Rays are visited row by row.
void localIntersectEyeSO_Ray(const float* pOrigin, const Planes3f* pDir, const BoundBox* pBound,
                             const TriangleAccel* pAccel, const KDTreeNode* pRootNode, float* pDist,
                             const Planes2f* pHit, int32_t* pTrngl, int32_t width, int32_t height);
void localIntersectMO_Ray(const Planes3f* pOrigin, const Planes3f* pDir, const BoundBox* pBound,
                          const TriangleAccel* pAccel, const KDTreeNode* pRootNode, float* pDist,
                          const Planes2f* pHit, int32_t* pTrngl, int32_t width, int32_t height);
void localIntersectAnySO_Ray(const float* pOrigin, const Planes3f* pDir, const TriangleAccel* pAccel,
                             const KDTreeNode* pRootNode, int32_t* pTrngl, int32_t* pMask, int32_t width,
                             int32_t height);
void localIntersectMultipleSO_Ray(const float* pOrigin, const Planes3f* pDir, const BoundBox* pBound,
                                  const TriangleAccel* pAccel, const KDTreeNode* pRootNode, float* pDist,
                                  const Planes2f* pHit, int32_t* pTrngl, int32_t width, int32_t height,
                                  int32_t numLayers);

// ---------------------------------------------------------------------------
// Dispatch: a block goes to the tile kernel of its query when width and
// height are multiples of 4 and every per-ray array the query passes is
// 16-byte aligned (the shared origin of the SO queries is never tested).
inline bool localTileSizes(int32_t width, int32_t height) { return ((width & 3) + (height & 3)) == 0; }

inline bool localUseTileEyeSO(const Planes3f* pDir, const float* pDist, const Planes2f* pHit,
                              const int32_t* pTrngl, int32_t width, int32_t height) {
    return localTileSizes(width, height) &&
           ownAll16(pDir->plane[0], pDir->plane[1], pDir->plane[2], pDist, pHit->plane[0], pHit->plane[1], pTrngl);
}
inline bool localUseTileMO(const Planes3f* pOrigin, const Planes3f* pDir, const float* pDist,
                           const Planes2f* pHit, const int32_t* pTrngl, int32_t width, int32_t height) {
    return ownAll16(pOrigin->plane[0], pOrigin->plane[1], pOrigin->plane[2]) &&
           localUseTileEyeSO(pDir, pDist, pHit, pTrngl, width, height);
}
inline bool localUseTileAnySO(const Planes3f* pDir, const int32_t* pTrngl, const int32_t* pMask, int32_t width,
                              int32_t height) {
    return localTileSizes(width, height) && ownAll16(pTrngl, pMask, pDir->plane[0], pDir->plane[1], pDir->plane[2]);
}
// numLayers plays no part in the choice.
inline bool localUseTileMultipleSO(const Planes3f* pDir, const float* pDist, const Planes2f* pHit,
                                   const int32_t* pTrngl, int32_t width, int32_t height) {
    return localUseTileEyeSO(pDir, pDist, pHit, pTrngl, width, height);
}

#endif  // ZELT_RAYTRACE_INTERSECT_H
