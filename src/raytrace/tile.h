// Internal interface of the 4x4 tile paths of the ray queries: the tile
// walks, their row-pair and row packets, and the lane helpers they share.
// None of this is exported; the front ends send a block here when its width
// and height are multiples of 4 and its per-ray arrays are 16-byte aligned.
//
// A tile is rays (4tx + c, 4ty + r), c, r in 0..3; r is the tile row.  A
// tile whose 16 rays share one octant code is coherent and is traced as two
// row pairs (rows 0-1, rows 2-3, 8 lanes each); any other tile is traced as
// row packets, one per octant code present and row, under a lane mask.
//
// Direction components of magnitude at most FLT_EPSILON count as zero for the
// octant code and for the reciprocal (each kernel's zero substitute), so the
// near/far order and the plane distances always agree; the triangle tests use
// the component itself.  In the descent such a lane straddles a split plane
// that lies within its drift (|d| x tfar) of its origin, and keeps its
// origin's side of any other.
#ifndef ZELT_RAYTRACE_TILE_H
#define ZELT_RAYTRACE_TILE_H

#include <immintrin.h>

#include <cfloat>
#include <cstdint>

#include "raytrace/intersect.h"
#include "raytrace/kdtree.h"
#include "zelt.h"

// ---------------------------------------------------------------------------
// Constants of the tile paths.
constexpr float kTileParallelEps = 1.1920929e-7f;        // FLT_EPSILON
constexpr float kTileRcpZeroNearest = 838860800.0f;      // reciprocal estimate stand-in for d = 0 (nearest hit)
constexpr float kTileDirZeroMultiple = 1.1920929e-5f;    // direction stand-in for d = 0 (multiple hits)
constexpr float kTileRcpZeroAny = 8388608.0f;            // reciprocal estimate stand-in for d = 0 (any hit)
constexpr float kTileSegmentMargin = 0.0001f;            // added to the far end of a segment
constexpr float kTileAnySegmentEnd = 1.0001f;            // 1.0f + 0.0001f, far end of a shadow segment

// Which stand-in a kernel uses for direction components of magnitude at most
// FLT_EPSILON.
enum TileRcpRule { kTileRcpNearest, kTileRcpMultiple, kTileRcpAny };

// Magnitude from which the tile paths divide instead of refining the
// estimate: above about 2^63 the square r * r of the Newton step falls into
// the subnormal range and loses its bits (and above 2^126 the estimate
// itself is flushed to zero), so the refined value would drift far from 1/d.
constexpr float kTileRcpDivideFrom = 0x1p60f;

// Finite lanes with |d| >= 2^60 take the true quotient 1 / d in place of
// refined; every other lane (infinities and NaN included) keeps refined's
// bits.  Such lanes are rare, so the division runs only when one is present.
inline __m128 localTileRcpLarge(__m128 d, __m128 refined) {
    const __m128 absD = _mm_andnot_ps(_mm_castsi128_ps(_mm_set1_epi32(INT32_MIN)), d);
    __m128 large = _mm_cmpge_ps(absD, _mm_set1_ps(kTileRcpDivideFrom));
    if (!_mm_movemask_ps(large)) return refined;
    large = _mm_and_ps(large, _mm_cmple_ps(absD, _mm_set1_ps(FLT_MAX)));
    return _mm_blendv_ps(refined, _mm_div_ps(_mm_set1_ps(1.0f), d), large);
}

// Newton-refined reciprocal estimate of d: r' = (r + r) - (r * r) * d, or
// 1 / d where |d| >= 2^60 (see localTileRcpLarge).
inline __m128 localTileRcpRefined(__m128 d) {
    const __m128 r = _mm_rcp_ps(d);
    return localTileRcpLarge(d, _mm_sub_ps(_mm_add_ps(r, r), _mm_mul_ps(_mm_mul_ps(r, r), d)));
}

// Lanes whose component is not parallel: |d| > FLT_EPSILON (NaN is not).
inline __m128 localTileNotParallel(__m128 d) {
    const __m128 absMask = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
    return _mm_cmpgt_ps(_mm_and_ps(d, absMask), _mm_set1_ps(kTileParallelEps));
}

// Drift of 4 lanes along one axis: |d| where the component is parallel
// (its reciprocal is a stand-in), -1 elsewhere.  Returns the lanes that have
// a parallel component.
inline int localTileDrift(__m128 d, __m128* drift) {
    const __m128 absMask = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
    const __m128 notParallel = localTileNotParallel(d);
    *drift = _mm_blendv_ps(_mm_and_ps(d, absMask), _mm_set1_ps(-1.0f), notParallel);
    return _mm_movemask_ps(notParallel) ^ 0xF;
}

// Drifts of kGroups groups on every axis; true when some lane has a parallel
// component (only then does the descent look at them).
template <int kGroups>
inline bool localTileDrifts(const __m128 (*d)[3], __m128 (*drift)[3]) {
    int any = 0;
    for (int g = 0; g < kGroups; ++g)
        for (int a = 0; a < 3; ++a) any |= localTileDrift(d[g][a], &drift[g][a]);
    return any != 0;
}

// Traversal reciprocal of one direction component on 4 lanes.
template <TileRcpRule kRule>
inline __m128 localTileInverse(__m128 d) {
    const __m128 big = localTileNotParallel(d);
    if constexpr (kRule == kTileRcpMultiple) {
        // A parallel component is replaced by 100 FLT_EPSILON before the estimate.
        const __m128 dd = _mm_blendv_ps(_mm_set1_ps(kTileDirZeroMultiple), d, big);
        return localTileRcpRefined(dd);
    } else {
        // A parallel component takes the stand-in estimate and enters the
        // Newton step as zero: inv = 2 x stand-in.
        const float standIn = kRule == kTileRcpNearest ? kTileRcpZeroNearest : kTileRcpZeroAny;
        const __m128 dd = _mm_and_ps(d, big);
        const __m128 r = _mm_blendv_ps(_mm_set1_ps(standIn), _mm_rcp_ps(dd), big);
        return localTileRcpLarge(dd, _mm_sub_ps(_mm_add_ps(r, r), _mm_mul_ps(_mm_mul_ps(r, r), dd)));
    }
}

// Octant bits of 4 lanes of one component: set where d < -FLT_EPSILON (so
// -0.0, NaN and tiny negative components count as non-negative).
inline __m128i localTileOctantBit(__m128 d, int32_t bit) {
    const __m128 neg = _mm_cmplt_ps(d, _mm_set1_ps(-kTileParallelEps));
    return _mm_and_si128(_mm_castps_si128(neg), _mm_set1_epi32(bit));
}
// Octant code of 4 lanes: bit 0 from x, bit 1 from y, bit 2 from z.
inline __m128i localTileOctantCodes(__m128 dx, __m128 dy, __m128 dz) {
    return _mm_or_si128(_mm_or_si128(localTileOctantBit(dx, 1), localTileOctantBit(dy, 2)),
                        localTileOctantBit(dz, 4));
}

// The packets of one tile, in the order they are traced.  A coherent tile
// (all 16 rays to trace and one octant code) is traced as two row pairs with
// that code, rows 0-1 then rows 2-3; any other tile as row packets (code,
// tile row, lane mask), codes ascending and rows 0..3 within a code, so that
// each ray to trace is in exactly one of them.
struct TileRowPacket {
    __m128 mask;   // -1 / 0 per lane
    int32_t code;  // octant code
    int32_t row;   // tile row 0..3
};
struct TilePlan {
    bool coherent;
    int32_t code;   // the coherent tile's code
    int32_t count;  // number of row packets of a mixed tile
    TileRowPacket rows[16];
};
// active: per tile row, the lanes of the rays to trace.  Rows are at stride
// width from element index first.
TilePlan localTilePlan(const Planes3f* pDir, intptr_t first, int32_t width, const __m128 active[4]);
// Every lane of the 4 tile rows.
struct TileAllLanes {
    __m128 rows[4];
    TileAllLanes() {
        for (__m128& r : rows) r = _mm_castsi128_ps(_mm_set1_epi32(-1));
    }
};

// True when some ray of the tile at element index first has a value > 0 in p.
inline bool localTileAnyPositive(const float* p, intptr_t first, int32_t width) {
    int any = 0;
    for (int r = 0; r < 4; ++r)
        any |= _mm_movemask_ps(_mm_cmpgt_ps(_mm_load_ps(p + first + static_cast<intptr_t>(r) * width), _mm_setzero_ps()));
    return any != 0;
}

// Fills n int32 (n a multiple of 4, p 16-byte aligned) with -1.
void localTileFillMinusOne(int32_t* p, int64_t n);

// ---------------------------------------------------------------------------
// The descent shared by every packet walk: kGroups groups of 4 lanes, each
// with its own origin o[g], reciprocals inv[g], segment tnear[g]..tfar[g] and
// active flags (-1 / 0 per lane; only active lanes take part in decisions).

template <int kGroups>
struct TileStackEntry {
    const KDTreeNode* node;   // pending far child
    __m128 tfar[kGroups];     // every lane's tfar when it was pushed
    __m128 restart[kGroups];  // where a lane's segment restarts, or NaN: where its finished one ended
                              // (written and read only by walks with a parallel component)
};

inline int localTileAny(__m128 m) { return _mm_movemask_ps(m); }

// From node down to a leaf, taking the near child and pushing the far one
// where the active lanes straddle the split plane.  kSharedOrigin: every
// group has the same origin, so split - o[a] is formed once (the same value
// either way).  A push onto a full stack is dropped (its far subtree is not
// visited), so a foreign tree deeper than the stack is traced partially,
// never overrun.  drift (null when no lane has a parallel component): along
// a parallel component a lane moves at most |d| x tfar from its origin's
// coordinate; where the plane lies within that band the lane may cross it,
// whatever its stand-in reciprocal says, so it straddles the plane over its
// whole segment: its near child keeps the segment, and its far child
// restarts from the segment's start; beyond the band it never crosses the
// plane and goes to its origin's side only.  Returns the leaf.
template <int kGroups, bool kSharedOrigin = false>
inline const KDTreeNode* localTileDescend(const KDTreeNode* node, int32_t code, const __m128 (*o)[3],
                                          const __m128 (*inv)[3], const __m128* tnear, __m128* tfar,
                                          __m128* active, TileStackEntry<kGroups>* stack, int32_t* pSp,
                                          const __m128 (*drift)[3] = nullptr) {
    while (!kdIsLeaf(node)) {
        const uint32_t a = kdInteriorAxis(node);
        const KDTreeNode* pair = kdChildPair(node);
        const uint32_t s = (static_cast<uint32_t>(code) >> a) & 1u;
        const KDTreeNode* nearChild = pair + s;
        const KDTreeNode* farChild = pair + (1u - s);
        const __m128 split = _mm_set1_ps(kdSplit(node));
        __m128 tp[kGroups], band[kGroups];
        __m128 anyNear = _mm_setzero_ps();
        for (int g = 0; g < kGroups; ++g) {
            const __m128 gap = _mm_sub_ps(split, o[kSharedOrigin ? 0 : g][a]);
            tp[g] = _mm_mul_ps(gap, inv[g][a]);
            band[g] = _mm_setzero_ps();
            if (drift) {
                // A lane with a parallel component outside the band stays on
                // its origin's side: its plane distance is +inf below the
                // plane (the near, lower child only) and -inf above it (the
                // far, upper child only), as the stand-in reciprocal could
                // put a plane just beside the origin inside the segment or
                // before it.
                const __m128 signBit = _mm_castsi128_ps(_mm_set1_epi32(INT32_MIN));
                const __m128 absGap = _mm_andnot_ps(signBit, gap);
                const __m128 side = _mm_or_ps(_mm_and_ps(gap, signBit), _mm_set1_ps(__builtin_inff()));
                tp[g] = _mm_blendv_ps(tp[g], side, _mm_cmpge_ps(drift[g][a], _mm_setzero_ps()));
                band[g] = _mm_cmple_ps(absGap, _mm_mul_ps(drift[g][a], tfar[g]));
                tp[g] = _mm_blendv_ps(tp[g], tfar[g], band[g]);
            }
            anyNear = _mm_or_ps(anyNear, _mm_and_ps(active[g], _mm_cmple_ps(tnear[g], tp[g])));
        }
        if (!localTileAny(anyNear)) {
            node = farChild;
            continue;
        }
        __m128 anyFar = _mm_setzero_ps();
        for (int g = 0; g < kGroups; ++g)
            anyFar = _mm_or_ps(anyFar, _mm_and_ps(active[g], _mm_cmpge_ps(tfar[g], tp[g])));
        if (!localTileAny(anyFar)) {
            node = nearChild;
            continue;
        }
        if (*pSp < kRayStackSize) {
            TileStackEntry<kGroups>& e = stack[(*pSp)++];
            e.node = farChild;
            for (int g = 0; g < kGroups; ++g) {
                e.tfar[g] = tfar[g];
                if (drift) e.restart[g] = _mm_blendv_ps(_mm_set1_ps(__builtin_nanf("")), tnear[g], band[g]);
            }
        }
        for (int g = 0; g < kGroups; ++g) {
            const __m128 m = _mm_min_ps(tfar[g], tp[g]);
            active[g] = _mm_and_ps(active[g], _mm_cmple_ps(tnear[g], m));
            tfar[g] = _mm_max_ps(m, tnear[g]);
        }
        node = nearChild;
    }
    return node;
}

// The four triangles a packet walk tested last: a triangle that lies in
// several leaves is tested once while it stays among them.
struct TileRecentList {
    int32_t slot[4] = {-1, -1, -1, -1};
    uint32_t count = 0;
    // True when triangle i is among the last four tested; otherwise i is
    // recorded in place of the oldest.
    bool seenOrAdd(int32_t i) {
        if (i == slot[0] || i == slot[1] || i == slot[2] || i == slot[3]) return true;
        slot[count & 3u] = i;
        ++count;
        return false;
    }
};

// Starts loading the records of a leaf's triangles before they are tested.
inline void localTilePrefetchRecords(const TriangleAccel* pAccel, const int32_t* list, int32_t n) {
    for (int32_t j = 0; j < n; ++j) _mm_prefetch(reinterpret_cast<const char*>(pAccel + list[j]), _MM_HINT_T0);
}

// Where the top entry's segment starts for the lanes of group g: where the
// finished one ended (tfar), or, in a walk with a parallel component (one
// whose descent got drifts), at the entry's restart.
template <int kGroups>
inline __m128 localTileStart(const TileStackEntry<kGroups>* stack, int32_t sp, int g, __m128 tfar, bool parallel) {
    if (!parallel) return tfar;
    const __m128 r = stack[sp - 1].restart[g];
    return _mm_blendv_ps(r, tfar, _mm_cmpunord_ps(r, r));
}

// Takes the top entry and starts its segment (see localTileStart).
template <int kGroups>
inline const KDTreeNode* localTilePop(TileStackEntry<kGroups>* stack, int32_t* pSp, __m128* tnear, __m128* tfar,
                                      bool parallel) {
    for (int g = 0; g < kGroups; ++g) tnear[g] = localTileStart<kGroups>(stack, *pSp, g, tfar[g], parallel);
    const TileStackEntry<kGroups>& e = stack[--(*pSp)];
    for (int g = 0; g < kGroups; ++g) tfar[g] = e.tfar[g];
    return e.node;
}

// Slab distances of 4 lanes on one axis of the box, (lo - o) inv and
// (hi - o) inv.  unbounded (null for none): lanes whose slab on this axis
// does not limit the segment, which get -inf and +inf.
inline void localTileSlab(float lo, float hi, __m128 o, __m128 inv, const __m128* unbounded, __m128* t1, __m128* t2) {
    *t1 = _mm_mul_ps(_mm_sub_ps(_mm_set1_ps(lo), o), inv);
    *t2 = _mm_mul_ps(_mm_sub_ps(_mm_set1_ps(hi), o), inv);
    if (unbounded) {
        const __m128 inf = _mm_set1_ps(__builtin_inff());
        *t1 = _mm_blendv_ps(*t1, _mm_sub_ps(_mm_setzero_ps(), inf), *unbounded);
        *t2 = _mm_blendv_ps(*t2, inf, *unbounded);
    }
}

// Box clip of 4 lanes: tnear = max(max(max(0, near x), near y), near z),
// tfar = min(min(min(tfar, far x), far y), far z) with near/far the smaller
// and larger slab distance of each axis (unbounded: see localTileSlab, one
// mask per axis).
inline void localTileBoxClip(const BoundBox* pBound, const __m128 o[3], const __m128 inv[3], __m128* tnear,
                             __m128* tfar, const __m128* unbounded = nullptr) {
    const float lo[3] = {pBound->minX, pBound->minY, pBound->minZ};
    const float hi[3] = {pBound->maxX, pBound->maxY, pBound->maxZ};
    __m128 tn = _mm_setzero_ps(), tf = *tfar;
    for (int a = 0; a < 3; ++a) {
        __m128 t1, t2;
        localTileSlab(lo[a], hi[a], o[a], inv[a], unbounded ? unbounded + a : nullptr, &t1, &t2);
        tn = _mm_max_ps(tn, _mm_min_ps(t1, t2));
        tf = _mm_min_ps(tf, _mm_max_ps(t1, t2));
    }
    *tnear = tn;
    *tfar = tf;
}

// A record's axes (k dominant, u and v the others) and the offsets of its
// vertex C from 4 lanes' origins on them.
struct TileRecordFrame {
    int k, u, v;
    __m128 cko, cuo, cvo;  // ck - o[k], cu - o[u], cv - o[v]
};
inline TileRecordFrame localTileFrame(const TriangleAccel& r, const __m128 o[3]) {
    TileRecordFrame f;
    f.k = (r.axes >> 4) & 3;
    f.u = (r.axes >> 2) & 3;
    f.v = r.axes & 3;
    f.cko = _mm_sub_ps(_mm_set1_ps(r.ck), o[f.k]);
    f.cuo = _mm_sub_ps(_mm_set1_ps(r.cu), o[f.u]);
    f.cvo = _mm_sub_ps(_mm_set1_ps(r.cv), o[f.v]);
    return f;
}

// Unscaled barycentric test of one record on 4 lanes.  num is passed in,
// since the kernels group its sum differently.  Returns the inside lanes
// (A*B, A*G, B*G each not less than 0; a NaN product counts as not less).
struct TileTriangleTerms {
    __m128 den, b, g;
};
inline __m128 localTileInside(const TriangleAccel& r, const TileRecordFrame& f, const __m128 d[3], __m128 num,
                              TileTriangleTerms* pTerms) {
    const __m128 den = _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_set1_ps(r.nu), d[f.u]), d[f.k]),
                                  _mm_mul_ps(_mm_set1_ps(r.nv), d[f.v]));
    const __m128 pu = _mm_sub_ps(_mm_mul_ps(num, d[f.u]), _mm_mul_ps(f.cuo, den));
    const __m128 pv = _mm_sub_ps(_mm_mul_ps(num, d[f.v]), _mm_mul_ps(f.cvo, den));
    const __m128 b = _mm_sub_ps(_mm_mul_ps(pu, _mm_set1_ps(r.e2v)), _mm_mul_ps(pv, _mm_set1_ps(r.e2u)));
    const __m128 g = _mm_sub_ps(_mm_mul_ps(pv, _mm_set1_ps(r.e1u)), _mm_mul_ps(pu, _mm_set1_ps(r.e1v)));
    const __m128 a = _mm_sub_ps(_mm_sub_ps(den, b), g);
    const __m128 zero = _mm_setzero_ps();
    pTerms->den = den;
    pTerms->b = b;
    pTerms->g = g;
    return _mm_and_ps(_mm_and_ps(_mm_cmpnlt_ps(_mm_mul_ps(a, b), zero), _mm_cmpnlt_ps(_mm_mul_ps(a, g), zero)),
                      _mm_cmpnlt_ps(_mm_mul_ps(b, g), zero));
}
// Numerator of the row pairs (and of every multiple-hit and any-hit packet):
// ((ck - o[k]) + nv (cv - o[v])) + nu (cu - o[u]).
inline __m128 localTileNumPair(const TriangleAccel& r, const TileRecordFrame& f) {
    return _mm_add_ps(_mm_add_ps(f.cko, _mm_mul_ps(_mm_set1_ps(r.nv), f.cvo)), _mm_mul_ps(_mm_set1_ps(r.nu), f.cuo));
}
// Numerator of the nearest-hit row packets: ((nu (cu - o[u])) + (ck - o[k])) + nv (cv - o[v]).
inline __m128 localTileNumRow(const TriangleAccel& r, const TileRecordFrame& f) {
    return _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_set1_ps(r.nu), f.cuo), f.cko), _mm_mul_ps(_mm_set1_ps(r.nv), f.cvo));
}

// ---------------------------------------------------------------------------
// Nearest hit, one shared origin.  Preconditions (front end): width and
// height positive multiples of 4; pDist, pTrngl and every plane of pDir and
// pHit 16-byte aligned; the records and the tree describe one mesh.
ZeltStatus localIntersectEyeSO_Tile(const float* pOrigin, const Planes3f* pDir, const BoundBox* pBound,
                                    const TriangleAccel* pAccel, const KDTreeNode* pRootNode, float* pDist,
                                    const Planes2f* pHit, int32_t* pTrngl, int32_t width, int32_t height);
// Row pair at element index first (rows first and first + width), octant code.
void localIntersectEyeSO_Packet8(const float* pOrigin, const Planes3f* pDir, const TriangleAccel* pAccel,
                                 const BoundBox* pBound, const KDTreeNode* pRootNode, float* pDist,
                                 const Planes2f* pHit, int32_t* pTrngl, intptr_t first, int32_t width,
                                 int32_t code);
// One row at element index first, octant code, lane mask (-1 / 0 per lane).
void localIntersectEyeSO_Packet4(const float* pOrigin, const Planes3f* pDir, const TriangleAccel* pAccel,
                                 const BoundBox* pBound, const KDTreeNode* pRootNode, float* pDist,
                                 const Planes2f* pHit, int32_t* pTrngl, intptr_t first, int32_t code,
                                 __m128 laneMask);

// Nearest hit, one origin per ray (the origin planes aligned like the rest).
// Tiles none of whose rays has pDist > 0 are skipped.
ZeltStatus localIntersectMO_Tile(const Planes3f* pOrigin, const Planes3f* pDir, const BoundBox* pBound,
                                 const TriangleAccel* pAccel, const KDTreeNode* pRootNode, float* pDist,
                                 const Planes2f* pHit, int32_t* pTrngl, int32_t width, int32_t height);
void localIntersectMO_Packet8(const Planes3f* pOrigin, const Planes3f* pDir, const TriangleAccel* pAccel,
                              const BoundBox* pBound, const KDTreeNode* pRootNode, float* pDist,
                              const Planes2f* pHit, int32_t* pTrngl, intptr_t first, int32_t width,
                              int32_t code);
void localIntersectMO_Packet4(const Planes3f* pOrigin, const Planes3f* pDir, const TriangleAccel* pAccel,
                              const BoundBox* pBound, const KDTreeNode* pRootNode, float* pDist,
                              const Planes2f* pHit, int32_t* pTrngl, intptr_t first, int32_t code,
                              __m128 laneMask);

// Up to numLayers successive hits per ray from one shared origin; layer L
// of pDist, pHit and pTrngl at element L x width x height.  Tiles none of
// whose rays has a layer-0 pDist > 0 are skipped.
ZeltStatus localIntersectMultipleSO_Tile(const float* pOrigin, const Planes3f* pDir, const BoundBox* pBound,
                                         const TriangleAccel* pAccel, const KDTreeNode* pRootNode,
                                         float* pDist, const Planes2f* pHit, int32_t* pTrngl, int32_t width,
                                         int32_t height, int32_t numLayers);
void localIntersectMultipleSO_Packet8(const float* pOrigin, const Planes3f* pDir, const TriangleAccel* pAccel,
                                      const BoundBox* pBound, const KDTreeNode* pRootNode, float* pDist,
                                      const Planes2f* pHit, int32_t* pTrngl, intptr_t first, int32_t width,
                                      int32_t height, int32_t numLayers, int32_t code);
void localIntersectMultipleSO_Packet4(const float* pOrigin, const Planes3f* pDir, const TriangleAccel* pAccel,
                                      const BoundBox* pBound, const KDTreeNode* pRootNode, float* pDist,
                                      const Planes2f* pHit, int32_t* pTrngl, intptr_t first, int32_t width,
                                      int32_t height, int32_t numLayers, int32_t code, __m128 laneMask);

// Any hit in 0 < t < 1 from one shared origin (shadow rays), with a blocker
// cache carried from tile to tile.  Preconditions: width and height positive
// multiples of 4; pTrngl, pMask and the direction planes 16-byte aligned.
ZeltStatus localIntersectAnySO_Tile(const float* pOrigin, const Planes3f* pDir, const TriangleAccel* pAccel,
                                    const KDTreeNode* pRootNode, int32_t* pTrngl, int32_t* pMask,
                                    int32_t width, int32_t height);
// Row pair at element index first; refreshes *pCache from the second row.
void localIntersectAnySO_Packet8(const float* pOrigin, const Planes3f* pDir, const TriangleAccel* pAccel,
                                 const KDTreeNode* pRootNode, int32_t* pTrngl, int32_t* pMask, intptr_t first,
                                 int32_t width, int32_t code, int32_t* pCache);
// One row at element index first under a lane mask, with the row's
// reciprocals inv[3] formed by the caller.
void localIntersectAnySO_Packet4(const float* pOrigin, const Planes3f* pDir, const TriangleAccel* pAccel,
                                 const KDTreeNode* pRootNode, int32_t* pTrngl, int32_t* pMask, intptr_t first,
                                 int32_t code, __m128 laneMask, const __m128 inv[3]);
// Tests the cached triangle against the tile at element index first; the
// lanes of active (one 4-lane mask per row) that it blocks get pTrngl = cached
// and pMask = -1.
void localIntersectAnySO_CacheTest(const float* pOrigin, const Planes3f* pDir, TriangleAccel cachedRecord,
                                   int32_t* pTrngl, int32_t* pMask, intptr_t first, int32_t width,
                                   const __m128 active[4], int32_t cached);
// Nearest blocker of ray i with 0 < t < *pBest (per-ray traversal); stores
// its index, or -1, through pResult.
void localIntersectAnySO_SeedRay(const float* pOrigin, const float* pDx, const float* pDy, const float* pDz,
                                 const TriangleAccel* pAccel, const KDTreeNode* pRootNode, float* pBest,
                                 int32_t* pResult);

#endif  // ZELT_RAYTRACE_TILE_H
