// Nearest-hit tile paths: one shared origin (eye rays) and one origin per ray.
// Both run the same packet walk; only where the origin comes from differs.
#include "raytrace/tile.h"

namespace {

// Where the lanes' origins come from: one shared point, or the origin planes.
struct SharedOrigin {
    // Lets the packet form the frame and numerator once for both rows, and selects the
    // shared-origin form of the descent.
    static constexpr bool kShared = true;
    const float* p;
    __m128 load(int a, intptr_t) const { return _mm_set1_ps(p[a]); }
};
struct PlaneOrigin {
    static constexpr bool kShared = false;
    const Planes3f* p;
    // An aligned load, so i must be the index of a lane group that starts on a multiple of 4.
    __m128 load(int a, intptr_t i) const { return _mm_load_ps(p->plane[a] + i); }
};

// One packet: kGroups = 2 is the row pair (rows first and first + width, every
// lane traced, recently-tested list), kGroups = 1 a row under laneMask (only
// the mask's lanes start, take hits and are written).
template <int kGroups, class Origin>
void nearestPacket(const Origin& origin, const Planes3f* pDir, const TriangleAccel* pAccel,
                   const BoundBox* pBound, const KDTreeNode* pRootNode, float* pDist, const Planes2f* pHit,
                   int32_t* pTrngl, intptr_t first, int32_t width, int32_t code, __m128 laneMask) {
    constexpr bool kPair = kGroups == 2;
    intptr_t row[kGroups];
    __m128 o[kGroups][3], d[kGroups][3], inv[kGroups][3];
    __m128 tnear[kGroups], tfar[kGroups], active[kGroups], best[kGroups], bu[kGroups], bv[kGroups];
    __m128i bidx[kGroups];

    // Set-up and box clip; a packet none of whose lanes meets the box writes nothing.
    int anyActive = 0;
    for (int g = 0; g < kGroups; ++g) {
        row[g] = first + static_cast<intptr_t>(g) * width;
        for (int a = 0; a < 3; ++a) {
            d[g][a] = _mm_load_ps(pDir->plane[a] + row[g]);
            inv[g][a] = localTileInverse<kTileRcpNearest>(d[g][a]);
            o[g][a] = origin.load(a, row[g]);
        }
        // The caller's pDist is the upper limit for hits, and it stays in place when nothing
        // nearer is found.
        best[g] = _mm_load_ps(pDist + row[g]);
        bidx[g] = _mm_load_si128(reinterpret_cast<const __m128i*>(pTrngl + row[g]));
        if constexpr (!kPair) {
            // A limit of 0 shuts out the lanes outside the mask: no t can be above 0 and below 0
            // at once.
            best[g] = _mm_and_ps(best[g], laneMask);
            bidx[g] = _mm_and_si128(bidx[g], _mm_castps_si128(laneMask));
        }
        // tfar is a separate copy because the clip shortens the segment to walk, while best must
        // keep the caller's limit.
        tfar[g] = best[g];
        localTileBoxClip(pBound, o[g], inv[g], &tnear[g], &tfar[g]);
        // Tested before the margin is added, so a lane whose clipped segment is empty, such as
        // tnear = 2 and tfar = 2, does not start.
        active[g] = _mm_cmpgt_ps(tfar[g], tnear[g]);
        anyActive |= localTileAny(active[g]);
    }
    if (!anyActive) return;
    __m128 drift[kGroups][3];
    const bool parallel = localTileDrifts<kGroups>(d, drift);
    const __m128 margin = _mm_set1_ps(kTileSegmentMargin);
    for (int g = 0; g < kGroups; ++g) {
        // The margin moves the end slightly outward, so that hits lying on a face of the box are
        // not cut off by rounding.
        tfar[g] = _mm_add_ps(tfar[g], margin);
        // Lanes that find no hit are written out with coordinates 0, 0.
        bu[g] = _mm_setzero_ps();
        bv[g] = _mm_setzero_ps();
    }

    TileStackEntry<kGroups> stack[kRayStackSize];
    int32_t sp = 0;
    TileRecentList recent;
    const __m128 zero = _mm_setzero_ps();
    const KDTreeNode* node = pRootNode;
    for (;;) {
        node = localTileDescend<kGroups, Origin::kShared>(node, code, o, inv, tnear, tfar, active, stack, &sp,
                                                          parallel ? drift : nullptr);
        int32_t packed[3];
        const int32_t* list;
        const int32_t n = kdLeafIndices(node, packed, &list);
        localTilePrefetchRecords(pAccel, list, n);
        for (int32_t j = 0; j < n; ++j) {
            const int32_t i = list[j];
            const TriangleAccel& r = pAccel[i];
            if (r.axes == 0) continue;
            if constexpr (kPair) {
                // A triangle can be listed in several leaves. The test covers the whole ray, so
                // repeating it could not bring a nearer hit.
                if (recent.seenOrAdd(i)) continue;
            }
            // Offsets from the origin and numerator; a shared origin gives
            // both rows of a pair the same ones.
            TileRecordFrame f[kGroups];
            __m128 num[kGroups];
            for (int g = 0; g < kGroups; ++g) {
                if (Origin::kShared && g > 0) {
                    f[g] = f[0];
                    num[g] = num[0];
                } else {
                    f[g] = localTileFrame(r, o[g]);
                    num[g] = kPair ? localTileNumPair(r, f[g]) : localTileNumRow(r, f[g]);
                }
            }
            for (int g = 0; g < kGroups; ++g) {
                TileTriangleTerms tt;
                // The result is not masked with active. A lane that sits out this leaf may still
                // take a hit here, and the comparison with best decides whether it counts.
                const __m128 inside = localTileInside(r, f[g], d[g], num[g], &tt);
                if (!localTileAny(inside)) continue;
                const __m128 q = localTileRcpRefined(tt.den);
                const __m128 t = _mm_mul_ps(num[g], q);
                // Strict comparisons: with best = 4, a hit at 4 is refused and one at 3.5 becomes
                // the new limit. Of two equal distances the first one tested therefore stays, and
                // a NaN t is refused.
                const __m128 acc = _mm_and_ps(inside, _mm_and_ps(_mm_cmpgt_ps(best[g], t), _mm_cmpgt_ps(t, zero)));
                if (!localTileAny(acc)) continue;
                best[g] = _mm_blendv_ps(best[g], t, acc);
                // b and g are scaled by the same reciprocal as the distance and blended under the
                // same mask, so all values of a lane describe one triangle.
                bu[g] = _mm_blendv_ps(bu[g], _mm_mul_ps(tt.b, q), acc);
                bv[g] = _mm_blendv_ps(bv[g], _mm_mul_ps(tt.g, q), acc);
                bidx[g] = _mm_castps_si128(
                    _mm_blendv_ps(_mm_castsi128_ps(bidx[g]), _mm_castsi128_ps(_mm_set1_epi32(i)), acc));
            }
        }
        // Pop while some lane's finished segment ends before its best hit.
        if (sp == 0) break;
        int anyOpen = 0;
        for (int g = 0; g < kGroups; ++g) {
            // Compares the start of the next postponed segment with the lane's best hit. If one
            // lane has a hit at 3 and another at 9, a segment starting at 5 is walked for the
            // second lane alone; the walk ends when no lane is left.
            active[g] = _mm_cmplt_ps(localTileStart<kGroups>(stack, sp, g, tfar[g], parallel), best[g]);
            anyOpen |= localTileAny(active[g]);
        }
        if (!anyOpen) break;
        node = localTilePop<kGroups>(stack, &sp, tnear, tfar, parallel);
    }

    // Write the packet's lanes (the row-pair all 8, the row only its mask).
    for (int g = 0; g < kGroups; ++g) {
        // Lanes without a hit write back the distance and index they loaded, so storing the full
        // rows does not disturb them.
        if constexpr (kPair) {
            _mm_store_si128(reinterpret_cast<__m128i*>(pTrngl + row[g]), bidx[g]);
            _mm_store_ps(pHit->plane[0] + row[g], bu[g]);
            _mm_store_ps(pHit->plane[1] + row[g], bv[g]);
            _mm_store_ps(pDist + row[g], best[g]);
        } else {
            // The other lanes of the row may hold results of other packets, while their registers
            // here were cleared by the mask. A full store would wipe those results.
            const __m128i m = _mm_castps_si128(laneMask);
            _mm_maskstore_ps(reinterpret_cast<float*>(pTrngl + row[g]), m, _mm_castsi128_ps(bidx[g]));
            _mm_maskstore_ps(pHit->plane[0] + row[g], m, bu[g]);
            _mm_maskstore_ps(pHit->plane[1] + row[g], m, bv[g]);
            _mm_maskstore_ps(pDist + row[g], m, best[g]);
        }
    }
}

// The tile walk of both nearest-hit queries.  kSkipEmpty: skip tiles none of
// whose rays has pDist > 0 (the per-ray-origin query).
template <bool kSkipEmpty, class Origin>
void nearestTile(const Origin& origin, const Planes3f* pDir, const BoundBox* pBound, const TriangleAccel* pAccel,
                 const KDTreeNode* pRootNode, float* pDist, const Planes2f* pHit, int32_t* pTrngl, int32_t width,
                 int32_t height) {
    // The packets load pTrngl as their starting index, so the fill must come first. A ray that
    // hits nothing keeps this -1.
    localTileFillMinusOne(pTrngl, static_cast<int64_t>(width) * height);
    const TileAllLanes all;
    for (int32_t ty = 0; ty < height; ty += 4) {
        for (int32_t tx = 0; tx < width; tx += 4) {
            const intptr_t first = static_cast<intptr_t>(ty) * width + tx;
            if constexpr (kSkipEmpty) {
                if (!localTileAnyPositive(pDist, first, width)) continue;
            }
            // Every lane counts as active, so the plan depends on directions only; rays without a
            // positive distance are sorted out inside the packet.
            const TilePlan plan = localTilePlan(pDir, first, width, all.rows);
            if (plan.coherent) {
                // The last argument only fills the parameter, because the pair form does not read
                // laneMask.
                nearestPacket<2>(origin, pDir, pAccel, pBound, pRootNode, pDist, pHit, pTrngl, first, width, plan.code,
                                 all.rows[0]);
                // The second pair covers rows 2 and 3 of the tile.
                nearestPacket<2>(origin, pDir, pAccel, pBound, pRootNode, pDist, pHit, pTrngl,
                                 first + 2 * static_cast<intptr_t>(width), width, plan.code, all.rows[0]);
                continue;
            }
            // A row whose rays point into different octants appears here more than once, each time
            // with other lanes in p.mask.
            for (int32_t k = 0; k < plan.count; ++k) {
                const TileRowPacket& p = plan.rows[k];
                nearestPacket<1>(origin, pDir, pAccel, pBound, pRootNode, pDist, pHit, pTrngl,
                                 first + static_cast<intptr_t>(p.row) * width, width, p.code, p.mask);
            }
        }
    }
}

}  // namespace

// pDist carries each ray's limit in and its nearest hit distance out. Whole tiles are loaded and
// stored with aligned instructions, so width and height must be multiples of 4 and the planes
// 16-byte aligned.
ZeltStatus localIntersectEyeSO_Tile(const float* pOrigin, const Planes3f* pDir, const BoundBox* pBound,
                                    const TriangleAccel* pAccel, const KDTreeNode* pRootNode, float* pDist,
                                    const Planes2f* pHit, int32_t* pTrngl, int32_t width, int32_t height) {
    if (width < 1 || height < 1) return STATUS_OK;
    nearestTile<false>(SharedOrigin{pOrigin}, pDir, pBound, pAccel, pRootNode, pDist, pHit, pTrngl, width, height);
    return STATUS_OK;
}

// Same contract as the shared-origin query, with pOrigin laid out like pDir: entry i of its planes
// is the origin of ray i. Tiles in which no ray has a positive pDist keep their distances and
// coordinates and get -1 as index.
ZeltStatus localIntersectMO_Tile(const Planes3f* pOrigin, const Planes3f* pDir, const BoundBox* pBound,
                                 const TriangleAccel* pAccel, const KDTreeNode* pRootNode, float* pDist,
                                 const Planes2f* pHit, int32_t* pTrngl, int32_t width, int32_t height) {
    if (width < 1 || height < 1) return STATUS_OK;
    nearestTile<true>(PlaneOrigin{pOrigin}, pDir, pBound, pAccel, pRootNode, pDist, pHit, pTrngl, width, height);
    return STATUS_OK;
}

// Runs one row pair without the tile walk, so the caller must have set pTrngl beforehand and made
// sure that all eight directions share the octant in code.
void localIntersectEyeSO_Packet8(const float* pOrigin, const Planes3f* pDir, const TriangleAccel* pAccel,
                                 const BoundBox* pBound, const KDTreeNode* pRootNode, float* pDist,
                                 const Planes2f* pHit, int32_t* pTrngl, intptr_t first, int32_t width,
                                 int32_t code) {
    nearestPacket<2>(SharedOrigin{pOrigin}, pDir, pAccel, pBound, pRootNode, pDist, pHit, pTrngl, first, width,
                     code, _mm_castsi128_ps(_mm_set1_epi32(-1)));
}

// Passes 0 as width, since a single row never steps to a second one. Lanes outside laneMask keep
// all their stored values.
void localIntersectEyeSO_Packet4(const float* pOrigin, const Planes3f* pDir, const TriangleAccel* pAccel,
                                 const BoundBox* pBound, const KDTreeNode* pRootNode, float* pDist,
                                 const Planes2f* pHit, int32_t* pTrngl, intptr_t first, int32_t code,
                                 __m128 laneMask) {
    nearestPacket<1>(SharedOrigin{pOrigin}, pDir, pAccel, pBound, pRootNode, pDist, pHit, pTrngl, first, 0, code,
                     laneMask);
}

// The second row's origins and directions are both read at first + width, so the two sets of
// planes must have the same row length.
void localIntersectMO_Packet8(const Planes3f* pOrigin, const Planes3f* pDir, const TriangleAccel* pAccel,
                              const BoundBox* pBound, const KDTreeNode* pRootNode, float* pDist,
                              const Planes2f* pHit, int32_t* pTrngl, intptr_t first, int32_t width, int32_t code) {
    nearestPacket<2>(PlaneOrigin{pOrigin}, pDir, pAccel, pBound, pRootNode, pDist, pHit, pTrngl, first, width,
                     code, _mm_castsi128_ps(_mm_set1_epi32(-1)));
}

// The directions of the lanes in laneMask must match code; the other lanes of the row may point
// anywhere.
void localIntersectMO_Packet4(const Planes3f* pOrigin, const Planes3f* pDir, const TriangleAccel* pAccel,
                              const BoundBox* pBound, const KDTreeNode* pRootNode, float* pDist,
                              const Planes2f* pHit, int32_t* pTrngl, intptr_t first, int32_t code,
                              __m128 laneMask) {
    nearestPacket<1>(PlaneOrigin{pOrigin}, pDir, pAccel, pBound, pRootNode, pDist, pHit, pTrngl, first, 0, code,
                     laneMask);
}
