// Per-ray kernels of the ray queries: one ray at a time through the KD-tree
// with an explicit stack, the leaves' triangles tested with their
// intersection records.
#include <cfloat>
#include <cmath>
#include <cstddef>

#include "raytrace/intersect.h"

namespace {

constexpr float kTolNearest = 0.00001f;
constexpr float kTolMultiple = 0.00019f;
constexpr float kSegmentPad = 0.0001f;
constexpr float kGrazingDen = 1.1920929e-6f;  // 10 x FLT_EPSILON
constexpr float kNoRestart = __builtin_nanf("");

// min and max with the operand order the traversal relies on: a NaN second
// operand is taken, a NaN first operand is not.
inline float minF(float p, float q) { return p < q ? p : q; }
inline float maxF(float p, float q) { return p > q ? p : q; }

// Reciprocal direction and sign flags of one ray; drift[a] is |d[a]| for a
// parallel component and -1 otherwise.
struct RayAxes {
    float inv[3];
    int sign[3];
    float drift[3];
};

// A component is parallel when |d| <= FLT_EPSILON; it gets the child order
// of a positive component and the reciprocal +inf, so that a split plane's
// distance (split - O) x inv is +inf when the origin lies below the plane
// (the lower, near child only) and -inf above it (the upper, far child
// only): beyond the drift band (see traverse) the ray never crosses such a
// plane, and its side comes from the origin's coordinate.  (A finite
// substitute reciprocal would place a plane just beside the origin at a
// finite t, possibly before the segment, and send the ray to the other
// side.)  A NaN component is not parallel and counts as negative.
inline bool isParallel(float d) { return std::fabs(d) <= kRayParallelEps; }

inline void setAxes(const float d[3], RayAxes* r) {
    for (int a = 0; a < 3; ++a) {
        if (isParallel(d[a])) {
            r->inv[a] = __builtin_inff();
            r->sign[a] = 0;
            r->drift[a] = std::fabs(d[a]);
        } else {
            r->inv[a] = 1.0f / d[a];
            r->sign[a] = d[a] >= 0.0f ? 0 : 1;
            r->drift[a] = -1.0f;
        }
    }
}

// Clips [*pNear, *pFar] against the box.  loO and hiO hold lo - O and hi - O
// per axis.  kDivide: slab values by division (shared-origin queries) or by
// the reciprocal (per-ray origins).  kParallelInside: a parallel axis misses
// unless lo < O < hi.  Returns false when the ray misses the box.
template <bool kDivide, bool kParallelInside>
inline bool clipToBox(const float loO[3], const float hiO[3], const float o[3], const float lo[3],
                      const float hi[3], const float d[3], const RayAxes& ax, float* pNear, float* pFar) {
    float tnear = *pNear, tfar = *pFar;
    for (int a = 0; a < 3; ++a) {
        if (isParallel(d[a])) {
            if (kParallelInside && !(lo[a] < o[a] && o[a] < hi[a])) return false;
            continue;
        }
        const float t0 = kDivide ? loO[a] / d[a] : loO[a] * ax.inv[a];
        const float t1 = kDivide ? hiO[a] / d[a] : hiO[a] * ax.inv[a];
        tnear = maxF(minF(t1, t0), tnear);
        tfar = minF(maxF(t0, t1), tfar);
        if (tnear > tfar) return false;
    }
    *pNear = tnear;
    *pFar = tfar + kSegmentPad;
    return true;
}

// A pending far child and the end of its segment.  Its segment starts where
// the finished one ended, or, for a child that must be traced over its
// parent's whole segment, at restart (NaN when unused).
struct StackEntry {
    const KDTreeNode* node;
    float tfar;
    float restart;
};

// Traverses [tnear, tfar] from the root.  The leaf visitor provides
//   bool visit(const int32_t* idx, int32_t count)  test a leaf; true ends the ray
//   float best() const                             the distance that ends it
// A push onto a full stack is dropped (its far subtree is not visited), so a
// foreign tree deeper than the stack is traced partially, never overrun.
template <class Visitor>
inline void traverse(const KDTreeNode* root, const float o[3], const RayAxes& ax, float tnear, float tfar,
                     float tol, Visitor& visitor) {
    StackEntry stack[kRayStackSize];
    int32_t sp = 0;
    const KDTreeNode* node = root;
    for (;;) {
        while (!kdIsLeaf(node)) {
            const uint32_t a = kdInteriorAxis(node);
            const KDTreeNode* pair = kdChildPair(node);
            const float split = kdSplit(node);
            const float ts = (split - o[a]) * ax.inv[a];
            const KDTreeNode* nearChild = pair + ax.sign[a];
            const KDTreeNode* farChild = pair + (1 - ax.sign[a]);
            // Along a parallel component the ray moves at most |d| x tfar
            // away from the origin's coordinate.  When the plane lies within
            // that band (an origin on the plane included) the ray may cross
            // it, although its infinite reciprocal says otherwise: both
            // children are then traced over the whole segment.  Beyond the
            // band ts is +-inf and picks the origin's side.
            if (ax.drift[a] >= 0.0f && std::fabs(split - o[a]) <= ax.drift[a] * tfar) {
                if (sp < kRayStackSize) stack[sp++] = StackEntry{farChild, tfar, tnear};
                node = nearChild;
                continue;
            }
            if (tnear - ts > tol) {
                node = farChild;
            } else if (ts - tfar > tol) {
                node = nearChild;
            } else {
                if (sp < kRayStackSize) stack[sp++] = StackEntry{farChild, tfar, kNoRestart};
                tfar = maxF(tnear, minF(ts, tfar));
                node = nearChild;
            }
        }
        int32_t packed[3];
        const int32_t* idx;
        const int32_t count = kdLeafIndices(node, packed, &idx);
        if (visitor.visit(idx, count)) return;
        if (sp == 0) return;
        const StackEntry& top = stack[sp - 1];
        const float start = std::isnan(top.restart) ? tfar : top.restart;
        if (start >= visitor.best()) return;
        --sp;
        tnear = start;
        tfar = top.tfar;
        node = top.node;
    }
}

// Nearest hit of one ray.  kGrazing: the per-ray-origin form, which rejects
// abs(den) < 10 x FLT_EPSILON and hits closer than pDist by less than 1e-5.
// kExclude: a layer of the multiple-hit query, which skips the previous hit
// and the first nRing slots of the ring of earlier hits.
template <bool kGrazing, bool kExclude>
struct NearestVisitor {
    const TriangleAccel* accel;
    const float* o;
    const float* d;
    float* dist;
    float* u;
    float* v;
    int32_t* trngl;
    const int32_t* ring = nullptr;
    int32_t nRing = 0;
    int32_t prev = -1;
    float best() const { return *dist; }
    bool excluded(int32_t t) const {
        if (t == prev) return true;
        for (int32_t s = 0; s < nRing; ++s)
            if (ring[s] == t) return true;
        return false;
    }
    bool visit(const int32_t* idx, int32_t count) {
        for (int32_t j = 0; j < count; ++j) {
            RayTriangleHit h;
            if (!localRayTriangle(accel[idx[j]], o, d, &h)) continue;
            if (kGrazing) {
                if (!(std::fabs(h.den) >= kGrazingDen)) continue;
                if (!(0.0f < h.t && h.t < *dist - kTolNearest)) continue;
            } else {
                if (!(0.0f < h.t && h.t < *dist)) continue;
            }
            if (kExclude && excluded(idx[j])) continue;
            *dist = h.t;
            *u = h.b / h.den;
            *v = h.g / h.den;
            *trngl = idx[j];
        }
        return false;
    }
};

struct AnyVisitor {
    const TriangleAccel* accel;
    const float* o;
    const float* d;
    int32_t* trngl;
    int32_t* mask;
    float bestT;
    float best() const { return bestT; }
    bool visit(const int32_t* idx, int32_t count) {
        for (int32_t j = 0; j < count; ++j) {
            RayTriangleHit h;
            if (!localRayTriangle(accel[idx[j]], o, d, &h)) continue;
            if (!(0.0f < h.t && h.t < 1.0f)) continue;
            *mask = -1;
            *trngl = idx[j];
            bestT = 0.0f;
            return true;
        }
        return false;
    }
};

inline void boxArrays(const BoundBox* b, float lo[3], float hi[3]) {
    lo[0] = b->minX;
    lo[1] = b->minY;
    lo[2] = b->minZ;
    hi[0] = b->maxX;
    hi[1] = b->maxY;
    hi[2] = b->maxZ;
}

inline size_t blockSize(int32_t width, int32_t height) {
    return static_cast<size_t>(width) * static_cast<size_t>(height);
}

}  // namespace

void localIntersectEyeSO_Ray(const float* pOrigin, const Planes3f* pDir, const BoundBox* pBound,
                             const TriangleAccel* pAccel, const KDTreeNode* pRootNode, float* pDist,
                             const Planes2f* pHit, int32_t* pTrngl, int32_t width, int32_t height) {
    float lo[3], hi[3], loO[3], hiO[3];
    boxArrays(pBound, lo, hi);
    const float o[3] = {pOrigin[0], pOrigin[1], pOrigin[2]};
    for (int a = 0; a < 3; ++a) {
        loO[a] = lo[a] - o[a];
        hiO[a] = hi[a] - o[a];
    }
    const size_t n = blockSize(width, height);
    for (size_t i = 0; i < n; ++i) {
        pTrngl[i] = -1;
        const float d[3] = {pDir->plane[0][i], pDir->plane[1][i], pDir->plane[2][i]};
        RayAxes ax;
        setAxes(d, &ax);
        float tnear = 0.0f, tfar = pDist[i];
        if (!clipToBox<true, false>(loO, hiO, o, lo, hi, d, ax, &tnear, &tfar)) continue;
        NearestVisitor<false, false> vis{pAccel, o, d, &pDist[i], &pHit->plane[0][i], &pHit->plane[1][i], &pTrngl[i]};
        traverse(pRootNode, o, ax, tnear, tfar, kTolNearest, vis);
    }
}

void localIntersectMO_Ray(const Planes3f* pOrigin, const Planes3f* pDir, const BoundBox* pBound,
                          const TriangleAccel* pAccel, const KDTreeNode* pRootNode, float* pDist,
                          const Planes2f* pHit, int32_t* pTrngl, int32_t width, int32_t height) {
    float lo[3], hi[3];
    boxArrays(pBound, lo, hi);
    const size_t n = blockSize(width, height);
    for (size_t i = 0; i < n; ++i) {
        pTrngl[i] = -1;
        const float o[3] = {pOrigin->plane[0][i], pOrigin->plane[1][i], pOrigin->plane[2][i]};
        const float d[3] = {pDir->plane[0][i], pDir->plane[1][i], pDir->plane[2][i]};
        float loO[3], hiO[3];
        for (int a = 0; a < 3; ++a) {
            loO[a] = lo[a] - o[a];
            hiO[a] = hi[a] - o[a];
        }
        RayAxes ax;
        setAxes(d, &ax);
        float tnear = 0.0f, tfar = pDist[i];
        if (!clipToBox<false, true>(loO, hiO, o, lo, hi, d, ax, &tnear, &tfar)) continue;
        NearestVisitor<true, false> vis{pAccel, o, d, &pDist[i], &pHit->plane[0][i], &pHit->plane[1][i], &pTrngl[i]};
        traverse(pRootNode, o, ax, tnear, tfar, kTolNearest, vis);
    }
}

void localIntersectAnySO_Ray(const float* pOrigin, const Planes3f* pDir, const TriangleAccel* pAccel,
                             const KDTreeNode* pRootNode, int32_t* pTrngl, int32_t* pMask, int32_t width,
                             int32_t height) {
    const float o[3] = {pOrigin[0], pOrigin[1], pOrigin[2]};
    const size_t n = blockSize(width, height);
    for (size_t i = 0; i < n; ++i) {
        pTrngl[i] = -1;
        if (pMask[i] < 0) continue;
        const float d[3] = {pDir->plane[0][i], pDir->plane[1][i], pDir->plane[2][i]};
        RayAxes ax;
        setAxes(d, &ax);
        AnyVisitor vis{pAccel, o, d, &pTrngl[i], &pMask[i], 1.0f};
        traverse(pRootNode, o, ax, 0.0f, 1.0001f, kTolNearest, vis);
    }
}

void localIntersectMultipleSO_Ray(const float* pOrigin, const Planes3f* pDir, const BoundBox* pBound,
                                  const TriangleAccel* pAccel, const KDTreeNode* pRootNode, float* pDist,
                                  const Planes2f* pHit, int32_t* pTrngl, int32_t width, int32_t height,
                                  int32_t numLayers) {
    float lo[3], hi[3], loO[3], hiO[3];
    boxArrays(pBound, lo, hi);
    const float o0[3] = {pOrigin[0], pOrigin[1], pOrigin[2]};
    for (int a = 0; a < 3; ++a) {
        loO[a] = lo[a] - o0[a];
        hiO[a] = hi[a] - o0[a];
    }
    const size_t n = blockSize(width, height);
    const size_t all = n * static_cast<size_t>(numLayers);
    for (size_t i = 0; i < all; ++i) pTrngl[i] = -1;

    for (size_t i = 0; i < n; ++i) {
        int32_t ring[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
        int32_t prev = -1;
        float o[3] = {o0[0], o0[1], o0[2]};
        pTrngl[i] = -1;
        const float d[3] = {pDir->plane[0][i], pDir->plane[1][i], pDir->plane[2][i]};
        RayAxes ax;
        setAxes(d, &ax);
        float tnear = 0.0f, tfar = pDist[i];
        if (!clipToBox<true, false>(loO, hiO, o0, lo, hi, d, ax, &tnear, &tfar)) continue;
        for (int32_t p = 1;; ++p) {
            const size_t e = static_cast<size_t>(p - 1) * n + i;  // this layer's entries
            // Through layer 8 the ring holds every earlier hit; later layers
            // compare with all eight slots, the last eight hits.
            const int32_t nRing = p <= 8 ? p - 1 : 8;
            NearestVisitor<false, true> vis{pAccel, o, d, &pDist[e], &pHit->plane[0][e], &pHit->plane[1][e],
                                            &pTrngl[e], ring, nRing, prev};
            traverse(pRootNode, o, ax, tnear, tfar, kTolMultiple, vis);
            if (pTrngl[e] == -1) break;
            const float t = pDist[e];
            for (int a = 0; a < 3; ++a) o[a] = o[a] + t * d[a];
            if (p >= 2) pDist[e] = t + pDist[e - n];
            ring[(p - 1) & 7] = pTrngl[e];
            prev = pTrngl[e];
            if (p == numLayers) break;
            // The next layer starts afresh from the hit point to the box's far
            // side; as in the first clip, a parallel component's slab does not
            // limit it.
            pTrngl[e + n] = -1;
            pDist[e + n] = FLT_MAX;
            float m = FLT_MAX;
            for (int a = 0; a < 3; ++a) {
                if (isParallel(d[a])) continue;
                const float ea = maxF((lo[a] - o[a]) * ax.inv[a], (hi[a] - o[a]) * ax.inv[a]);
                m = minF(m, ea);
            }
            tnear = 0.0f;
            tfar = m + kSegmentPad;
        }
    }
}
