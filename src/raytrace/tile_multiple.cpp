// Multiple-hit tile path: up to numLayers successive hits per ray from one
// shared origin, each layer's search starting at the previous layer's hit
// point and excluding the hits of the last four layers.
#include <cfloat>

#include "raytrace/tile.h"

namespace {

// One packet over all layers: kGroups = 2 is the row pair (rows first and
// first + width), kGroups = 1 a row under laneMask.  Hits are written into
// their layer as they are accepted.
template <int kGroups>
void multiplePacket(const float* pOrigin, const Planes3f* pDir, const TriangleAccel* pAccel, const BoundBox* pBound,
                    const KDTreeNode* pRootNode, float* pDist, const Planes2f* pHit, int32_t* pTrngl,
                    intptr_t first, int32_t width, int32_t height, int32_t numLayers, int32_t code,
                    __m128 laneMask) {
    constexpr bool kPair = kGroups == 2;
    // The layers lie one after another in each plane. With an 8 x 4 image the stride is 32, so ray
    // 5 of layer 2 is at index 5 + 2 * 32 = 69.
    const intptr_t layerStride = static_cast<intptr_t>(width) * height;
    const __m128 zero = _mm_setzero_ps();
    const __m128 margin = _mm_set1_ps(kTileSegmentMargin);
    const __m128 fltMax = _mm_set1_ps(FLT_MAX);
    const float lo[3] = {pBound->minX, pBound->minY, pBound->minZ};
    const float hi[3] = {pBound->maxX, pBound->maxY, pBound->maxZ};
    intptr_t row[kGroups];
    __m128 o[kGroups][3], d[kGroups][3], inv[kGroups][3], parallelLanes[kGroups][3];
    __m128 tnear[kGroups], tfar[kGroups], active[kGroups], live[kGroups];
    // The hit indices of the last four layers, per lane. They start at -1, which matches no record
    // index.
    __m128i excl[4][kGroups];

    // First box clip from the shared origin; the margin is added before the
    // activity test.  A parallel component's slab does not limit the segment
    // (as in the per-ray kernel): with the stand-in reciprocal of about 83886
    // it would end the segment at t = 83886 x the origin's distance to the
    // box face, cutting off the hits of a ray that runs just inside a face.
    int anyActive = 0;
    for (int g = 0; g < kGroups; ++g) {
        row[g] = first + static_cast<intptr_t>(g) * width;
        for (int a = 0; a < 3; ++a) {
            d[g][a] = _mm_load_ps(pDir->plane[a] + row[g]);
            inv[g][a] = localTileInverse<kTileRcpMultiple>(d[g][a]);
            parallelLanes[g][a] = _mm_xor_ps(localTileNotParallel(d[g][a]), _mm_castsi128_ps(_mm_set1_epi32(-1)));
            o[g][a] = _mm_set1_ps(pOrigin[a]);
        }
        // The first layer's pDist comes in as the caller's distance limit for each ray.
        tfar[g] = _mm_load_ps(pDist + row[g]);
        if constexpr (!kPair) tfar[g] = _mm_and_ps(tfar[g], laneMask);
        localTileBoxClip(pBound, o[g], inv[g], &tnear[g], &tfar[g], parallelLanes[g]);
        tfar[g] = _mm_add_ps(tfar[g], margin);
        // The mask has to be applied again, because adding the margin has lifted the lanes outside
        // laneMask off zero and they would pass the activity test below.
        if constexpr (!kPair) tfar[g] = _mm_and_ps(tfar[g], laneMask);
        active[g] = _mm_cmpgt_ps(tfar[g], tnear[g]);
        // live marks the lanes still collecting hits and shrinks from layer to layer; active is
        // narrowed further during the walk of one layer.
        live[g] = active[g];
        anyActive |= localTileAny(active[g]);
        for (int s = 0; s < 4; ++s) excl[s][g] = _mm_set1_epi32(-1);
    }
    if (!anyActive) return;
    __m128 drift[kGroups][3];
    const bool parallel = localTileDrifts<kGroups>(d, drift);

    TileStackEntry<kGroups> stack[kRayStackSize];
    TileRecentList recent;
    // The loop has no condition of its own: it ends when a layer brings no hit or when numLayers
    // layers are done.
    for (int32_t layer = 0;; ++layer) {
        const intptr_t base = static_cast<intptr_t>(layer) * layerStride;
        float* dist = pDist + base;
        float* hu = pHit->plane[0] + base;
        float* hv = pHit->plane[1] + base;
        int32_t* tri = pTrngl + base;
        // Distances here are measured from the lane's current origin. They turn into distances
        // from the shared origin only after the walk of the layer.
        __m128 limit[kGroups];  // this layer's pDist values, kept equal to memory
        for (int g = 0; g < kGroups; ++g) limit[g] = _mm_load_ps(dist + row[g]);

        // Walk this layer from the root from every lane's current origin.
        int32_t sp = 0;
        const KDTreeNode* node = pRootNode;
        for (;;) {
            node = localTileDescend<kGroups>(node, code, o, inv, tnear, tfar, active, stack, &sp,
                                             parallel ? drift : nullptr);
            int32_t packed[3];
            const int32_t* list;
            const int32_t n = kdLeafIndices(node, packed, &list);
            localTilePrefetchRecords(pAccel, list, n);
            for (int32_t j = 0; j < n; ++j) {
                const int32_t i = list[j];
                const TriangleAccel& r = pAccel[i];
                if (r.axes == 0) continue;
                // Skipping a recently tested record loses nothing, because the test covers the
                // whole ray and not just the leaf's interval: within one layer, testing it again
                // could not bring a nearer hit.
                if (recent.seenOrAdd(i)) continue;
                const __m128i vi = _mm_set1_epi32(i);
                for (int g = 0; g < kGroups; ++g) {
                    // After the first layer each lane has an origin of its own, so the frame and
                    // numerator must be formed for each group.
                    const TileRecordFrame f = localTileFrame(r, o[g]);
                    const __m128 num = localTileNumPair(r, f);
                    TileTriangleTerms tt;
                    const __m128 inside = _mm_and_ps(live[g], localTileInside(r, f, d[g], num, &tt));
                    if (!localTileAny(inside)) continue;
                    const __m128 q = localTileRcpRefined(tt.den);
                    const __m128 t = _mm_mul_ps(num, q);
                    // Lanes that already hit this triangle in one of the last four layers. Without
                    // this, rounding could let a ray find the surface it has just moved to again
                    // at a tiny positive t.
                    const __m128i seen =
                        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi32(excl[0][g], vi), _mm_cmpeq_epi32(excl[1][g], vi)),
                                     _mm_or_si128(_mm_cmpeq_epi32(excl[2][g], vi), _mm_cmpeq_epi32(excl[3][g], vi)));
                    const __m128 acc = _mm_andnot_ps(
                        _mm_castsi128_ps(seen),
                        _mm_and_ps(inside, _mm_and_ps(_mm_cmpgt_ps(limit[g], t), _mm_cmpgt_ps(t, zero))));
                    if (!localTileAny(acc)) continue;
                    // Lowering the limit makes later records in this layer beat the new hit, so
                    // the last accepted hit is the nearest.
                    limit[g] = _mm_blendv_ps(limit[g], t, acc);
                    const __m128i m = _mm_castps_si128(acc);
                    // All four outputs use the same mask, which keeps distance, coordinates and
                    // index of a lane from the same triangle.
                    _mm_maskstore_ps(dist + row[g], m, t);
                    _mm_maskstore_ps(hu + row[g], m, _mm_mul_ps(tt.b, q));
                    _mm_maskstore_ps(hv + row[g], m, _mm_mul_ps(tt.g, q));
                    _mm_maskstore_ps(reinterpret_cast<float*>(tri + row[g]), m, _mm_castsi128_ps(vi));
                }
            }
            if (sp == 0) break;
            int anyOpen = 0;
            for (int g = 0; g < kGroups; ++g) {
                // A lane stays in the walk only while the next postponed segment starts before its
                // best hit. With a hit at 3 and the segment starting at 5, the lane is done with
                // this layer.
                active[g] = _mm_and_ps(live[g], _mm_cmplt_ps(localTileStart<kGroups>(stack, sp, g, tfar[g], parallel), limit[g]));
                anyOpen |= localTileAny(active[g]);
            }
            if (!anyOpen) break;
            node = localTilePop<kGroups>(stack, &sp, tnear, tfar, parallel);
        }

        // Stop when no lane of the packet found a hit in this layer.
        __m128i layerTri[kGroups];
        int anyHit = 0;
        for (int g = 0; g < kGroups; ++g) {
            // The indices were preset to -1 for all layers, so anything above -1 is a hit of this
            // layer.
            layerTri[g] = _mm_load_si128(reinterpret_cast<const __m128i*>(tri + row[g]));
            __m128 hit = _mm_castsi128_ps(_mm_cmpgt_epi32(layerTri[g], _mm_set1_epi32(-1)));
            // The other lanes of the row belong to other packets, which may already have written
            // hits into this layer. Without the mask those would keep this packet running.
            if constexpr (!kPair) hit = _mm_and_ps(hit, laneMask);
            anyHit |= localTileAny(hit);
        }
        if (!anyHit) return;

        // Lanes with a hit move their origin to it; stored distances are
        // measured from the shared origin.
        for (int g = 0; g < kGroups; ++g) {
            const __m128 hit =
                _mm_and_ps(live[g], _mm_castsi128_ps(_mm_cmpgt_epi32(layerTri[g], _mm_set1_epi32(-1))));
            // A lane that misses once is out for good, so a ray's hits fill its layers without
            // gaps.
            live[g] = hit;
            const __m128 t = limit[g];
            // The step uses the distance from the lane's current origin, taken from limit, because
            // the stored value is about to become a running sum.
            for (int a = 0; a < 3; ++a)
                o[g][a] = _mm_blendv_ps(o[g][a], _mm_add_ps(o[g][a], _mm_mul_ps(t, d[g][a])), hit);
            // Adds the previous layer's total. Hits found at 2, then 1.5 further on, then 0.5
            // further on are stored as 2, 3.5 and 4. The first layer is already measured from the
            // shared origin.
            if (layer >= 1) {
                const __m128 prev = _mm_load_ps(dist - layerStride + row[g]);
                _mm_maskstore_ps(dist + row[g], _mm_castps_si128(hit), _mm_add_ps(t, prev));
            }
        }
        // Must come before the set-up below, which writes into the next layer's distances.
        if (layer + 1 == numLayers) return;

        // Next layer: exclusions, a fresh recently-tested list, FLT_MAX as
        // the distance of the live lanes, and segments to the box exit.
        for (int g = 0; g < kGroups; ++g) excl[layer & 3][g] = layerTri[g];
        // The origins have moved, so records tested in the last layer may now give new hits and
        // must not be skipped.
        recent = TileRecentList{};
        float* nextDist = dist + layerStride;
        for (int g = 0; g < kGroups; ++g) {
            // The pair owns its whole rows and sets lanes that are finished to 0. A single row
            // must leave its neighbours alone and writes live lanes only.
            if constexpr (kPair)
                _mm_store_ps(nextDist + row[g], _mm_and_ps(fltMax, live[g]));
            else
                _mm_maskstore_ps(nextDist + row[g], _mm_castps_si128(live[g]), fltMax);
            __m128 tf = _mm_and_ps(fltMax, live[g]);
            for (int a = 0; a < 3; ++a) {
                __m128 t1, t2;
                localTileSlab(lo[a], hi[a], o[g][a], inv[g][a], &parallelLanes[g][a], &t1, &t2);
                // The larger slab distance of an axis is where the ray leaves it, and the smallest
                // over the axes is where it leaves the box. The entry is not needed, since the new
                // origin is a hit point and the segment starts at 0.
                tf = _mm_min_ps(tf, _mm_max_ps(t1, t2));
            }
            tnear[g] = zero;
            // The margin lengthens the segment a little past the box exit; the mask then returns
            // finished lanes to an empty segment.
            tfar[g] = _mm_and_ps(_mm_add_ps(tf, margin), live[g]);
            active[g] = live[g];
        }
    }
}

}  // namespace

void localIntersectMultipleSO_Packet8(const float* pOrigin, const Planes3f* pDir, const TriangleAccel* pAccel,
                                      const BoundBox* pBound, const KDTreeNode* pRootNode, float* pDist,
                                      const Planes2f* pHit, int32_t* pTrngl, intptr_t first, int32_t width,
                                      int32_t height, int32_t numLayers, int32_t code) {
    // An all-ones mask is passed for form's sake; the places that apply laneMask are compiled for
    // the single row only.
    multiplePacket<2>(pOrigin, pDir, pAccel, pBound, pRootNode, pDist, pHit, pTrngl, first, width, height, numLayers,
                      code, _mm_castsi128_ps(_mm_set1_epi32(-1)));
}

// width and height serve to form the layer stride here, so they must be those of the whole image
// and not of the packet.
void localIntersectMultipleSO_Packet4(const float* pOrigin, const Planes3f* pDir, const TriangleAccel* pAccel,
                                      const BoundBox* pBound, const KDTreeNode* pRootNode, float* pDist,
                                      const Planes2f* pHit, int32_t* pTrngl, intptr_t first, int32_t width,
                                      int32_t height, int32_t numLayers, int32_t code, __m128 laneMask) {
    multiplePacket<1>(pOrigin, pDir, pAccel, pBound, pRootNode, pDist, pHit, pTrngl, first, width, height, numLayers,
                      code, laneMask);
}

// Results of layer k start at k * width * height in pDist, pHit and pTrngl, so each needs room for
// numLayers layers. Only the first layer of pDist is read as input. Width and height must be
// multiples of 4, because whole tiles are loaded.
ZeltStatus localIntersectMultipleSO_Tile(const float* pOrigin, const Planes3f* pDir, const BoundBox* pBound,
                                         const TriangleAccel* pAccel, const KDTreeNode* pRootNode, float* pDist,
                                         const Planes2f* pHit, int32_t* pTrngl, int32_t width, int32_t height,
                                         int32_t numLayers) {
    if (width < 1 || height < 1 || numLayers < 1) return STATUS_OK;
    // The packets recognise hits by an index above -1, so every layer has to be filled before the
    // first one runs. Widening first keeps the product from overflowing: 8192 * 8192 * 64 does not
    // fit in 32 bits.
    localTileFillMinusOne(pTrngl, static_cast<int64_t>(width) * height * numLayers);
    const TileAllLanes all;
    for (int32_t ty = 0; ty < height; ty += 4) {
        for (int32_t tx = 0; tx < width; tx += 4) {
            const intptr_t first = static_cast<intptr_t>(ty) * width + tx;
            if (!localTileAnyPositive(pDist, first, width)) continue;
            // All lanes are passed as active, so rays are grouped by direction alone. Rays with no
            // distance left drop out in the packet's own activity test.
            const TilePlan plan = localTilePlan(pDir, first, width, all.rows);
            if (plan.coherent) {
                localIntersectMultipleSO_Packet8(pOrigin, pDir, pAccel, pBound, pRootNode, pDist, pHit, pTrngl, first,
                                                 width, height, numLayers, plan.code);
                localIntersectMultipleSO_Packet8(pOrigin, pDir, pAccel, pBound, pRootNode, pDist, pHit, pTrngl,
                                                 first + 2 * static_cast<intptr_t>(width), width, height, numLayers,
                                                 plan.code);
                continue;
            }
            // Packets of the same row have disjoint masks, so their order does not change the
            // results.
            for (int32_t k = 0; k < plan.count; ++k) {
                const TileRowPacket& p = plan.rows[k];
                localIntersectMultipleSO_Packet4(pOrigin, pDir, pAccel, pBound, pRootNode, pDist, pHit, pTrngl,
                                                 first + static_cast<intptr_t>(p.row) * width, width, height,
                                                 numLayers, p.code, p.mask);
            }
        }
    }
    return STATUS_OK;
}
