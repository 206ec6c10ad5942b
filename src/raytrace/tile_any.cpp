// Any-hit tile path (shadow rays): is anything in 0 < t < 1 on the segment
// from the shared origin?  A blocker cache carried from tile to tile settles
// rays before any traversal; packets stop as soon as all their rays are
// blocked.
#include <cfloat>

#include "raytrace/tile.h"

namespace {

// Lanes of 4 that the record blocks: inside, and 0 < t < 1 with t from the
// refined reciprocal of den.  f and num come from localTileFrame and
// localTileNumPair for the shared origin.
inline __m128 blocks(const TriangleAccel& r, const TileRecordFrame& f, __m128 num, const __m128 d[3]) {
    TileTriangleTerms tt;
    const __m128 inside = localTileInside(r, f, d, num, &tt);
    // Leaving here when no lane is inside saves forming the reciprocal, which only the distance
    // test needs.
    if (!localTileAny(inside)) return _mm_setzero_ps();
    const __m128 t = _mm_mul_ps(num, localTileRcpRefined(tt.den));
    // Both bounds are strict, so a surface touching the origin (t = 0) or the far end (t = 1) does
    // not block. A NaN t fails both comparisons and counts as not blocked.
    return _mm_and_ps(inside, _mm_and_ps(_mm_cmplt_ps(t, _mm_set1_ps(1.0f)), _mm_cmpgt_ps(t, _mm_setzero_ps())));
}

// One packet: kGroups = 2 a row pair of a coherent tile (every lane), 1 a row
// under laneMask with the caller's reciprocals.  Blocked lanes get the index
// of the last blocker tested in pTrngl and -1 in pMask.
template <int kGroups>
void anyPacket(const float* pOrigin, const Planes3f* pDir, const TriangleAccel* pAccel, const KDTreeNode* pRootNode,
               int32_t* pTrngl, int32_t* pMask, intptr_t first, int32_t width, int32_t code, __m128 laneMask,
               const __m128* rowInv, int32_t* pCache) {
    constexpr bool kPair = kGroups == 2;
    intptr_t row[kGroups];
    __m128 o[kGroups][3], d[kGroups][3], inv[kGroups][3];
    __m128 tnear[kGroups], tfar[kGroups], active[kGroups], unblocked[kGroups];
    for (int g = 0; g < kGroups; ++g) {
        row[g] = first + static_cast<intptr_t>(g) * width;
        for (int a = 0; a < 3; ++a) {
            d[g][a] = _mm_load_ps(pDir->plane[a] + row[g]);
            // The row pair passes a null rowInv and forms its own reciprocals; the conditional
            // keeps that pointer from being read.
            inv[g][a] = kPair ? localTileInverse<kTileRcpAny>(d[g][a]) : rowInv[a];
            o[g][a] = _mm_set1_ps(pOrigin[a]);
        }
        tnear[g] = _mm_setzero_ps();
        // The AND turns the segment end of lanes outside laneMask into 0, so their segment is
        // empty from the start.
        tfar[g] = _mm_and_ps(_mm_set1_ps(kTileAnySegmentEnd), laneMask);
        active[g] = laneMask;
        // active holds the lanes taking part in the current descent, while unblocked holds the
        // lanes that still need an answer. The second only shrinks, and it refills the first
        // before each pop.
        unblocked[g] = laneMask;
    }

    __m128 drift[kGroups][3];
    const bool parallel = localTileDrifts<kGroups>(d, drift);
    TileStackEntry<kGroups> stack[kRayStackSize];
    int32_t sp = 0;
    const KDTreeNode* node = pRootNode;
    for (;;) {
        node = localTileDescend<kGroups, true>(node, code, o, inv, tnear, tfar, active, stack, &sp,
                                               parallel ? drift : nullptr);
        int32_t packed[3];
        const int32_t* list;
        const int32_t n = kdLeafIndices(node, packed, &list);
        localTilePrefetchRecords(pAccel, list, n);
        bool allBlocked = false;
        for (int32_t j = 0; j < n; ++j) {
            const int32_t i = list[j];
            const TriangleAccel& r = pAccel[i];
            if (r.axes == 0) continue;
            int open = 0;
            // Checked before each record, because the previous one may have blocked the last open
            // lane. For a single row this is the only early way out of a leaf; the walk itself
            // then ends at the anyOpen test below.
            for (int g = 0; g < kGroups; ++g) open |= localTileAny(_mm_and_ps(active[g], unblocked[g]));
            if (!open) break;  // nothing in this leaf can change any more
            // The origin is shared, so the frame and numerator from group 0 also serve the second
            // row.
            const TileRecordFrame f = localTileFrame(r, o[0]);
            const __m128 num = localTileNumPair(r, f);
            int left = 0;
            for (int g = 0; g < kGroups; ++g) {
                // The result is masked with laneMask, not with unblocked, so a lane that is
                // already blocked can be overwritten: blocked by record 5 and then by record 9, it
                // ends with 9. The test covers the whole segment rather than the part inside this
                // leaf, so a blocker found outside the leaf's interval counts as well.
                const __m128 b = _mm_and_ps(blocks(r, f, num, d[g]), laneMask);
                if (localTileAny(b)) {
                    // The masked store writes just the lanes whose sign bit is set, so the other
                    // lanes keep the index they had.
                    _mm_maskstore_ps(reinterpret_cast<float*>(pTrngl + row[g]), _mm_castps_si128(b),
                                     _mm_castsi128_ps(_mm_set1_epi32(i)));
                    unblocked[g] = _mm_andnot_ps(b, unblocked[g]);
                }
                left |= localTileAny(unblocked[g]);
            }
            // When neither row has an open lane the whole walk can stop at once, without looking
            // at the rest of the leaf or at the stack.
            if (kPair && !left) {
                allBlocked = true;
                break;
            }
        }
        if (allBlocked || sp == 0) break;
        int anyOpen = 0;
        for (int g = 0; g < kGroups; ++g) {
            // Blocked lanes drop out here, so the remaining subtrees are visited for the open
            // lanes alone.
            active[g] = unblocked[g];
            anyOpen |= localTileAny(active[g]);
        }
        if (!anyOpen) break;
        node = localTilePop<kGroups>(stack, &sp, tnear, tfar, parallel);
    }

    __m128 blockedRow = _mm_setzero_ps();
    for (int g = 0; g < kGroups; ++g) {
        // Lanes in laneMask that are no longer unblocked. After the loop the variable still holds
        // the last group's value, which for a pair is the second row; the cache update below
        // relies on that.
        blockedRow = _mm_andnot_ps(unblocked[g], laneMask);
        _mm_maskstore_ps(reinterpret_cast<float*>(pMask + row[g]), _mm_castps_si128(blockedRow),
                         _mm_castsi128_ps(_mm_set1_epi32(-1)));
    }
    // The cache keeps the blocker of tile column 2 of the second row when
    // that whole row is blocked (read back as an integer vector, since the
    // indices were stored through float vectors).
    if constexpr (kPair) {
        // Shifting right by 8 bytes moves lane 2 into lane 0, so the indices {5, 6, 7, 8} yield 7.
        // If even one lane of the row is open the cache becomes -1, and the next tile goes without
        // a cache test.
        const __m128i second = _mm_load_si128(reinterpret_cast<const __m128i*>(pTrngl + row[1]));
        *pCache = _mm_movemask_ps(blockedRow) == 0xF ? _mm_cvtsi128_si32(_mm_srli_si128(second, 8)) : -1;
    }
}

// When p is NaN both helpers return q, because the comparison fails. The seed walk relies on this
// argument order: a NaN split distance leaves the segment's end unchanged.
inline float minF(float p, float q) { return p < q ? p : q; }
inline float maxF(float p, float q) { return p > q ? p : q; }

// A postponed far child and the end of its segment. The start is not stored, because it equals the
// end of the segment just finished when the entry is popped.
struct SeedEntry {
    const KDTreeNode* node;
    float tfar;
};

}  // namespace

// Traces two whole rows, first and first + width, with every lane on. It must be called only when
// all eight rays are active, since it writes indices and masks without looking at the old pMask.
// It also replaces *pCache, either with a new blocker or with -1.
void localIntersectAnySO_Packet8(const float* pOrigin, const Planes3f* pDir, const TriangleAccel* pAccel,
                                 const KDTreeNode* pRootNode, int32_t* pTrngl, int32_t* pMask, intptr_t first,
                                 int32_t width, int32_t code, int32_t* pCache) {
    anyPacket<2>(pOrigin, pDir, pAccel, pRootNode, pTrngl, pMask, first, width, code,
                 _mm_castsi128_ps(_mm_set1_epi32(-1)), nullptr, pCache);
}

// Traces the lanes of one row given by laneMask. The width of 0 is harmless because a single group
// never steps to a second row, and the null cache pointer is not touched in this form. The
// caller's inv must belong to the same row as first.
void localIntersectAnySO_Packet4(const float* pOrigin, const Planes3f* pDir, const TriangleAccel* pAccel,
                                 const KDTreeNode* pRootNode, int32_t* pTrngl, int32_t* pMask, intptr_t first,
                                 int32_t code, __m128 laneMask, const __m128 inv[3]) {
    anyPacket<1>(pOrigin, pDir, pAccel, pRootNode, pTrngl, pMask, first, 0, code, laneMask, inv, nullptr);
}

// Tests one record against all 16 rays of a tile without walking the tree. Blocked rays get the
// cached index and a -1 in pMask, so the caller has to read the masks again afterwards.
void localIntersectAnySO_CacheTest(const float* pOrigin, const Planes3f* pDir, TriangleAccel cachedRecord,
                                   int32_t* pTrngl, int32_t* pMask, intptr_t first, int32_t width,
                                   const __m128 active[4], int32_t cached) {
    const __m128 o[3] = {_mm_set1_ps(pOrigin[0]), _mm_set1_ps(pOrigin[1]), _mm_set1_ps(pOrigin[2])};
    // The origin is shared, so the record's offsets and numerator serve every row.
    const TileRecordFrame f = localTileFrame(cachedRecord, o);
    const __m128 num = localTileNumPair(cachedRecord, f);
    for (int r = 0; r < 4; ++r) {
        const intptr_t i = first + static_cast<intptr_t>(r) * width;
        const __m128 d[3] = {_mm_load_ps(pDir->plane[0] + i), _mm_load_ps(pDir->plane[1] + i),
                             _mm_load_ps(pDir->plane[2] + i)};
        // ANDing with active keeps the results of rays that were already switched off on entry.
        const __m128 b = _mm_and_ps(active[r], blocks(cachedRecord, f, num, d));
        const __m128i m = _mm_castps_si128(b);
        _mm_maskstore_ps(reinterpret_cast<float*>(pTrngl + i), m, _mm_castsi128_ps(_mm_set1_epi32(cached)));
        _mm_maskstore_ps(reinterpret_cast<float*>(pMask + i), m, _mm_castsi128_ps(_mm_set1_epi32(-1)));
    }
}

// Scalar walk for one ray that looks for the nearest hit below *pBest. Without such a hit *pResult
// becomes -1 and *pBest keeps its value.
void localIntersectAnySO_SeedRay(const float* pOrigin, const float* pDx, const float* pDy, const float* pDz,
                                 const TriangleAccel* pAccel, const KDTreeNode* pRootNode, float* pBest,
                                 int32_t* pResult) {
    // Slack for comparing a split distance with the segment's ends. With tnear = 0.5 and ts =
    // 0.499995 the gap is below the tolerance, so both children are visited instead of the far one
    // alone.
    const float tol = 0.00001f;
    const float o[3] = {pOrigin[0], pOrigin[1], pOrigin[2]};
    const float d[3] = {*pDx, *pDy, *pDz};
    float inv[3];
    uint32_t sign[3];
    for (int a = 0; a < 3; ++a) {
        // The d != d term sends a NaN component down the division branch. Near-zero components
        // take the substitute instead, which keeps the reciprocal finite.
        if (d[a] > kTileParallelEps || d[a] < -kTileParallelEps || d[a] != d[a]) {
            inv[a] = 1.0f / d[a];
            // The sign picks the near child of a pair: the first child for a direction of zero or
            // above, the second for a negative one.
            sign[a] = d[a] >= 0.0f ? 0u : 1u;
        } else {
            inv[a] = kRayInvSubstituteFar;
            sign[a] = 0u;
        }
    }
    float best = *pBest;
    int32_t result = -1;
    float tnear = 0.0f, tfar = kTileAnySegmentEnd;
    SeedEntry stack[kRayStackSize];
    int32_t sp = 0;
    const KDTreeNode* node = pRootNode;
    for (;;) {
        while (!kdIsLeaf(node)) {
            const uint32_t a = kdInteriorAxis(node);
            const KDTreeNode* pair = kdChildPair(node);
            const float ts = (kdSplit(node) - o[a]) * inv[a];
            const KDTreeNode* nearChild = pair + sign[a];
            const KDTreeNode* farChild = pair + (1u - sign[a]);
            // The plane is crossed before the segment begins, so the segment lies wholly on the
            // far side. The next test is the mirror case, where the plane lies beyond the
            // segment's end.
            if (tnear - ts > tol) {
                node = farChild;
            } else if (ts - tfar > tol) {
                node = nearChild;
            } else {
                if (sp < kRayStackSize) stack[sp++] = SeedEntry{farChild, tfar};
                // The clamp keeps the near segment from ending before it starts when ts lies
                // slightly outside the interval. The far child keeps the old tfar, so it must be
                // pushed before this line.
                tfar = maxF(tnear, minF(ts, tfar));
                node = nearChild;
            }
        }
        int32_t packed[3];
        const int32_t* list;
        const int32_t n = kdLeafIndices(node, packed, &list);
        for (int32_t j = 0; j < n; ++j) {
            const int32_t i = list[j];
            const TriangleAccel& r = pAccel[i];
            // A triangle can be listed in several leaves; the current best need not be tested
            // again.
            if (r.axes == 0 || i == result) continue;
            const RayTriangleWeights w = localRayTriangleWeights(r, o, d);
            const float den = w.den, num = w.num, b = w.b, g = w.g, aw = w.a;
            // Inside when the three weights share a sign (NaN counts as not negative).
            const bool allNeg = b < 0.0f && g < 0.0f && aw < 0.0f;
            const bool allNonNeg = !(b < 0.0f) && !(g < 0.0f) && !(aw < 0.0f);
            if (!allNeg && !allNonNeg) continue;
            const float t = num / den;
            // A new hit must be nearer by more than FLT_EPSILON, so of two hits at the same
            // distance the first one tested stays. A zero den gives an infinite or NaN t, which
            // fails this test.
            if (best - FLT_EPSILON > t && t > 0.0f) {
                best = t;
                result = i;
            }
        }
        if (sp == 0) break;
        // The entry on top of the stack starts at tfar, and the deeper ones no earlier, so none of
        // them can hold a nearer hit.
        if (tfar >= best) break;
        --sp;
        // The old end must be copied to tnear before the popped entry overwrites tfar.
        tnear = tfar;
        tfar = stack[sp].tfar;
        node = stack[sp].node;
    }
    *pBest = best;
    *pResult = result;
}

// On entry a ray is active when its pMask is 0 or more. On return a blocked ray has -1 there and
// its blocker's index in pTrngl, while every other ray has -1 in pTrngl. The loops read and write
// whole 4x4 tiles with aligned loads and stores, so width and height must be multiples of 4 and
// the planes 16-byte aligned.
ZeltStatus localIntersectAnySO_Tile(const float* pOrigin, const Planes3f* pDir, const TriangleAccel* pAccel,
                                    const KDTreeNode* pRootNode, int32_t* pTrngl, int32_t* pMask, int32_t width,
                                    int32_t height) {
    if (width < 1 || height < 1) return STATUS_OK;
    // Seed the cache with the nearest blocker of the first active ray among
    // columns 0..3 of row 3 (the bottom row of the first tile).
    int32_t cache = -1;
    for (int c = 0; c < 4; ++c) {
        const intptr_t i = 3 * static_cast<intptr_t>(width) + c;
        if (pMask[i] < 0) continue;
        // Starting at 1 limits the seed to hits before the segment's end, the same range the
        // packets use.
        float best = 1.0f;
        localIntersectAnySO_SeedRay(pOrigin, pDir->plane[0] + i, pDir->plane[1] + i, pDir->plane[2] + i, pAccel,
                                    pRootNode, &best, &cache);
        break;
    }
    const __m128i minusOne = _mm_set1_epi32(-1);
    for (int32_t ty = 0; ty < height; ty += 4) {
        for (int32_t tx = 0; tx < width; tx += 4) {
            const intptr_t first = static_cast<intptr_t>(ty) * width + tx;
            __m128 act[4];
            int any = 0;
            for (int r = 0; r < 4; ++r) {
                const intptr_t i = first + static_cast<intptr_t>(r) * width;
                // Done before any skip, so rays in inactive tiles also end up with a defined
                // index.
                _mm_store_si128(reinterpret_cast<__m128i*>(pTrngl + i), minusOne);
                act[r] = _mm_castsi128_ps(
                    _mm_cmpgt_epi32(_mm_load_si128(reinterpret_cast<const __m128i*>(pMask + i)), minusOne));
                any |= localTileAny(act[r]) << (4 * r);
            }
            // A tile without active rays leaves the cache untouched for the next one.
            if (!any) continue;
            if (cache >= 0) {
                localIntersectAnySO_CacheTest(pOrigin, pDir, pAccel[cache], pTrngl, pMask, first, width, act, cache);
                any = 0;
                for (int r = 0; r < 4; ++r) {
                    const intptr_t i = first + static_cast<intptr_t>(r) * width;
                    // The cache test has changed pMask, so the lanes are read again. A tile it has
                    // partly settled is no longer coherent, because the plan requires all 16 lanes
                    // to be active.
                    act[r] = _mm_castsi128_ps(
                        _mm_cmpgt_epi32(_mm_load_si128(reinterpret_cast<const __m128i*>(pMask + i)), minusOne));
                    any |= localTileAny(act[r]) << (4 * r);
                }
                if (!any) continue;
            }
            const TilePlan plan = localTilePlan(pDir, first, width, act);
            if (plan.coherent) {
                // The second call overwrites the cache of the first, so after a coherent tile the
                // cache reflects the tile's bottom row.
                localIntersectAnySO_Packet8(pOrigin, pDir, pAccel, pRootNode, pTrngl, pMask, first, width, plan.code,
                                            &cache);
                localIntersectAnySO_Packet8(pOrigin, pDir, pAccel, pRootNode, pTrngl, pMask,
                                            first + 2 * static_cast<intptr_t>(width), width, plan.code, &cache);
                continue;
            }
            // Mixed tile: row packets of the active rays, each row's
            // reciprocals formed once.
            __m128 inv[4][3];
            // One row can appear in several packets: lanes with octant codes 0, 0, 3, 3 give two
            // packets that share one set of reciprocals. The row packets do not update the cache,
            // so it passes through a mixed tile unchanged.
            bool invReady[4] = {false, false, false, false};
            for (int32_t k = 0; k < plan.count; ++k) {
                const TileRowPacket& p = plan.rows[k];
                const intptr_t i = first + static_cast<intptr_t>(p.row) * width;
                if (!invReady[p.row]) {
                    for (int a = 0; a < 3; ++a)
                        inv[p.row][a] = localTileInverse<kTileRcpAny>(_mm_load_ps(pDir->plane[a] + i));
                    invReady[p.row] = true;
                }
                localIntersectAnySO_Packet4(pOrigin, pDir, pAccel, pRootNode, pTrngl, pMask, i, p.code, p.mask,
                                            inv[p.row]);
            }
        }
    }
    return STATUS_OK;
}
