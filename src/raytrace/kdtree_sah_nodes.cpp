// Node construction of the surface-area build: depth-first without
// recursion over a stack of pending lower children, classification of the
// references to the two children, and the cutting of straddling polygons.
#include <cstring>

#include "raytrace/kdtree_sah.h"

namespace {

inline uint32_t floatBits(float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

// Copies count references (as 3 x count words).
inline void copyRefs(const KDPrimRef* src, KDPrimRef* dst, int32_t count) {
    if (count > 0)
        ownCopy_32f(reinterpret_cast<const float*>(src), reinterpret_cast<float*>(dst), 3 * count);
}

// A vertex on the edge from b to c where coordinate axis equals split.
ZeltStatus newEdgeVertex(KDBuildPools* pools, uint32_t bh, uint32_t ch, int axis, float split, uint32_t* pHandle) {
    KDBuildContext* ctx = pools->ctx;
    uint32_t off;
    const ZeltStatus st = localKDArenaTake(&ctx->vertPool, 12, &off);
    if (st != STATUS_OK) return st;
    const float* b = pools->vert(bh);
    const float* c = pools->vert(ch);
    const double t = (static_cast<double>(split) - b[axis]) / (static_cast<double>(c[axis]) - b[axis]);
    float p[3];
    for (int o = 0; o < 3; ++o) {
        const double bo = b[o];
        p[o] = static_cast<float>(bo + (static_cast<double>(c[o]) - bo) * t);
    }
    p[axis] = split;
    std::memcpy(pools->vertBlock + off, p, 12);
    *pHandle = ctx->vertEnd + off / 12;
    const uint64_t need = off + 12 - pools->vertStart;
    if (need > pools->vertNeed) pools->vertNeed = need;
    return STATUS_OK;
}

// A reference of triangle trngl over the polygon verts[0..n).
ZeltStatus makeRef(KDBuildPools* pools, int32_t trngl, const uint32_t* verts, uint32_t n, KDPrimRef* pRef) {
    uint32_t h;
    const ZeltStatus st = localKDPolyAlloc(pools, n, &h);
    if (st != STATUS_OK) return st;
    uint32_t* rec = pools->poly(h);
    const float* v[kKDMaxPolyVerts];
    for (uint32_t k = 0; k < n; ++k) {
        rec[k] = verts[k];
        v[k] = pools->vert(verts[k]);
    }
    pRef->trngl = trngl;
    pRef->extremes = localKDExtremes(v, n);
    pRef->poly = h;
    return STATUS_OK;
}

// Turns the node into a finished leaf: the triangle indices of its
// references go to a list, their polygon records to the free lists.
ZeltStatus makeLeaf(KDBuildPools* pools, KDBuildNode* node, const KDPrimRef* refs, int32_t count) {
    uint32_t listH = 0;
    if (count > 0) {
        const ZeltStatus st = localKDChunkAlloc(pools, &pools->ctx->listChunks, &pools->listDir,
                                                4 * static_cast<uint32_t>(count), &listH);
        if (st != STATUS_OK) return st;
    }
    int32_t* list = pools->leafList(listH);
    for (int32_t k = 0; k < count; ++k) {
        list[k] = refs[k].trngl;
        localKDPolyRelease(pools, kdRefVertCount(refs[k]), refs[k].poly);
    }
    node->link = listH;
    return STATUS_OK;
}

// Leaves the node to a thread of a parallel build: its references go to
// the stage as {triangle, extremes, the polygon's vertices: a caller
// vertex by its number, a vertex of the pool (which the top of the tree
// may reuse) as kKDStagedVertex and its coordinates}, their records back to
// the free lists.  False when the queue or stage is full.
bool deferNode(KDBuildPools* pools, const KDBuildState& cur, const KDPrimRef* refs, int32_t count) {
    KDDeferQueue* q = pools->defer;
    if (q->numTasks == q->capTasks) return false;
    // At most 16 bytes per vertex.
    uint64_t bytes = 0;
    for (int32_t k = 0; k < count; ++k) bytes += 8 + 16 * static_cast<uint64_t>(kdRefVertCount(refs[k]));
    if (bytes > q->stageCap - q->stageUsed) return false;
    KDTask& t = q->tasks[q->numTasks++];
    t.node = cur.node;
    std::memcpy(t.box, cur.box, sizeof(t.box));
    t.depth = cur.depth;
    t.count = count;
    t.stageOff = q->stageUsed;
    t.refMark = cur.refMark;
    t.vertMark = cur.vertMark;
    t.status = STATUS_OK;
    t.refNeed = t.vertNeed = t.polyBytes = 0;
    uint8_t* const start = q->stage + q->stageUsed;
    uint8_t* w = start;
    const uint32_t callerEnd = pools->ctx->vertEnd;
    for (int32_t k = 0; k < count; ++k) {
        const KDPrimRef& r = refs[k];
        const uint32_t n = kdRefVertCount(r);
        std::memcpy(w, &r.trngl, 4);
        std::memcpy(w + 4, &r.extremes, 4);
        w += 8;
        const uint32_t* v = pools->poly(r.poly);
        for (uint32_t j = 0; j < n; ++j) {
            if (v[j] < callerEnd) {
                std::memcpy(w, &v[j], 4);
                w += 4;
            } else {
                std::memcpy(w, &kKDStagedVertex, 4);
                std::memcpy(w + 4, pools->vert(v[j]), 12);
                w += 16;
            }
        }
        localKDPolyRelease(pools, n, r.poly);
    }
    q->stageUsed += static_cast<uint64_t>(w - start);
    if (count > q->largest) q->largest = count;
    // An idle thread of the build's parallel region takes it up.
    const int32_t i = q->numTasks - 1;
#pragma omp task firstprivate(q, i)
    localKDRunTask(q, i);
    return true;
}

}  // namespace

ZeltStatus localSplitPolygon(KDBuildPools* pools, const KDPrimRef& src, KDPrimRef* pLower, KDPrimRef* pUpper,
                             float split, int axis) {
    const uint32_t n = kdRefVertCount(src);
    const uint32_t* v = pools->poly(src.poly);
    const uint32_t iMin = kdRefMinVert(src, axis), iMax = kdRefMaxVert(src, axis);
    auto next = [n](uint32_t k) { return k + 1 == n ? 0u : k + 1; };
    auto at = [&](uint32_t k) { return pools->vert(v[k])[axis]; };
    // Each walk visits every vertex at most once: at most n + 2 per part.
    uint32_t lo[kKDMaxPolyVerts + 4], up[kKDMaxPolyVerts + 4];
    uint32_t nl = 0, nu = 0;
    ZeltStatus st;

    // Lower walk from the minimum up to the first crossing.
    lo[nl++] = v[iMin];
    uint32_t k = next(iMin);
    while (at(k) < split) {
        lo[nl++] = v[k];
        k = next(k);
    }
    // A crossing at v[k] coming from vertex handle b: v[k] itself when it
    // lies on the plane (the walk goes on after it), else a new vertex on the
    // edge (the walk goes on at v[k]).
    auto crossing = [&](uint32_t b, uint32_t* pX, uint32_t* pNext) -> ZeltStatus {
        if (at(k) == split) {
            *pX = v[k];
            *pNext = next(k);
            return STATUS_OK;
        }
        *pNext = k;
        return newEdgeVertex(pools, b, v[k], axis, split, pX);
    };
    uint32_t x, start;
    st = crossing(lo[nl - 1], &x, &start);
    if (st != STATUS_OK) return st;
    lo[nl++] = x;
    up[nu++] = x;
    // Upper walk through the maximum to the second crossing.
    for (k = start;; k = next(k)) {
        up[nu++] = v[k];
        if (k == iMax) break;
    }
    k = next(iMax);
    while (at(k) > split) {
        up[nu++] = v[k];
        k = next(k);
    }
    uint32_t resume;
    st = crossing(up[nu - 1], &x, &resume);
    if (st != STATUS_OK) return st;
    up[nu++] = x;
    lo[nl++] = x;
    for (k = resume; k != iMin; k = next(k)) lo[nl++] = v[k];

    // Rounding can make a part with more vertices than a clipped triangle has.
    if (nl > kKDMaxPolyVerts || nu > kKDMaxPolyVerts) return STATUS_BUILD_INCONSISTENT;
    st = makeRef(pools, src.trngl, lo, nl, pLower);
    if (st != STATUS_OK) return st;
    st = makeRef(pools, src.trngl, up, nu, pUpper);
    if (st != STATUS_OK) return st;
    localKDPolyRelease(pools, n, src.poly);
    return STATUS_OK;
}

ZeltStatus localKDClassifyRefs(KDBuildPools* pools, const KDPrimRef* refs, int32_t count, const SplitCandidate& d,
                               KDPrimRef* lower, KDPrimRef* upper, int32_t* cls, int32_t* pCuts) {
    const int axis = d.axis;
    const float split = d.split;
    int32_t nl = 0, nu = 0, nc = 0;
    for (int32_t r = 0; r < count; ++r) {
        const KDPrimRef& ref = refs[r];
        const float lo = pools->coord(ref, kdRefMinVert(ref, axis), axis);
        const float hi = pools->coord(ref, kdRefMaxVert(ref, axis), axis);
        bool toLower, toUpper;
        if (lo == hi) {
            toLower = lo < split || (lo == split && d.planarSide == 0);
            toUpper = !toLower;
        } else if (hi - split <= 0.0f) {
            toLower = true;
            toUpper = false;
        } else if (split - lo <= 0.0f) {
            toLower = false;
            toUpper = true;
        } else {
            toLower = toUpper = true;
        }
        // A count beyond the search's stops before anything is written past
        // its block.
        if ((toLower && nl == d.countLeft) || (toUpper && nu == d.countRight)) return STATUS_BUILD_INCONSISTENT;
        if (cls != nullptr) {
            if (toLower && toUpper) {
                cls[r] = -1;
                cls[count + 2 * static_cast<size_t>(nc)] = nl;
                cls[count + 2 * static_cast<size_t>(nc) + 1] = nu;
            } else {
                cls[r] = toLower ? nl << 1 : (nu << 1) | 1;
            }
        }
        if (toLower && toUpper) {
            const ZeltStatus st = localSplitPolygon(pools, ref, &lower[nl], &upper[nu], split, axis);
            if (st != STATUS_OK) return st;
            ++nl;
            ++nu;
            ++nc;
        } else if (toLower) {
            lower[nl++] = ref;
        } else {
            upper[nu++] = ref;
        }
    }
    if (nl != d.countLeft || nu != d.countRight) return STATUS_BUILD_INCONSISTENT;
    if (pCuts != nullptr) *pCuts = nc;
    return STATUS_OK;
}

ZeltStatus localKDTreeBuildNodes(KDBuildPools* pools, uint32_t root, float alpha, uint32_t maxDepth,
                                 const BoundBox* pRootBox, int32_t startDepth) {
    KDBuildContext* ctx = pools->ctx;
    const float f = localKDLeafCostFactor(alpha);
    KDBuildState stack[kKDStackStates];
    int top = 0;
    KDBuildState cur;
    cur.node = root;
    ownCopy_32f(&pRootBox->minX, cur.box, 6);
    cur.depth = startDepth;
    cur.refMark = ctx->refPool.cursor;
    cur.vertMark = ctx->vertPool.cursor;
    pools->refStart = cur.refMark;
    pools->vertStart = cur.vertMark;
    pools->refNeed = pools->vertNeed = 0;
    // The home array: the root's references; the node being worked on always
    // has its references here.
    const uint32_t homeOff = pools->node(root)->link;
    KDPrimRef* home = pools->refs(homeOff);
    // The sorted lists of the node being worked on live beside the home
    // array, those of a pending lower child beside its block; listN keeps
    // the pending children's counts of non-planar references.
    const int32_t rootCount = static_cast<int32_t>(pools->node(root)->splitOrCount);
    auto listsAt = [pools](uint32_t refOff, int32_t count) {
        KDListSet s;
        s.base = pools->listBlock == nullptr ? nullptr
                                             : pools->listBlock + kKDListBytesPerRefByte * static_cast<size_t>(refOff);
        s.count = count;
        s.n[0] = s.n[1] = s.n[2] = 0;
        return s;
    };
    const bool useLists = pools->listBlock != nullptr && static_cast<uint32_t>(startDepth) < maxDepth;
    KDListSet lists = listsAt(homeOff, rootCount);
    int32_t listN[kKDStackStates][3];
    if (useLists) localKDListsInit(*pools, home, rootCount, &lists, pools->axisArrays);

    for (;;) {
        ctx->vertPool.cursor = cur.vertMark;
        ctx->refPool.cursor = cur.refMark;
        KDBuildNode* node = pools->node(cur.node);
        const int32_t count = static_cast<int32_t>(node->splitOrCount);

        SplitCandidate d;
        d.axis = -1;
        const bool deferred = pools->defer != nullptr && count <= pools->defer->maxCount &&
                              static_cast<uint32_t>(cur.depth) < maxDepth && deferNode(pools, cur, home, count);
        if (!deferred && static_cast<uint32_t>(cur.depth) < maxDepth) {
            const float ext[3] = {cur.box[3] - cur.box[0], cur.box[4] - cur.box[1], cur.box[5] - cur.box[2]};
            d.cost = localKDLeafCost(ext, count);
            // With the lists a node's search is one pass per axis: only large
            // nodes gain from a thread per axis.
            if (useLists)
                localKDSearchLists(&d, *pools, home, count, cur.box, lists, pools->axisArrays, f,
                                   count >= kKDParallelListRefs);
            else if (count >= kKDParallelMinRefs)
                localFindBestSplitSortSearch_MT(&d, *pools, home, count, cur.box, pools->axisArrays, f);
            else
                localFindBestSplitSortSearch(&d, *pools, home, count, cur.box, pools->axisArrays, f);
        }

        if (d.axis < 0) {
            if (!deferred) {
                const ZeltStatus st = makeLeaf(pools, node, home, count);
                if (st != STATUS_OK) return st;
            }
            // Resume the most recent pending lower child.
            if (top == 0) return STATUS_OK;
            cur = stack[--top];
            node = pools->node(cur.node);
            const int32_t n = static_cast<int32_t>(node->splitOrCount);
            copyRefs(pools->refs(node->link), home, n);
            if (useLists) {
                const KDListSet pending = listsAt(node->link, n);
                lists.count = n;
                std::memcpy(lists.base, pending.base, 48 * static_cast<size_t>(n));
                for (int a = 0; a < 3; ++a) lists.n[a] = listN[top][a];
            }
            node->link = homeOff;
            continue;
        }

        // Split: the node becomes interior over a new child pair.
        const int axis = d.axis;
        const float split = d.split;
        uint32_t pairH;
        ZeltStatus st = localKDChunkAlloc(pools, &ctx->nodeChunks, &pools->nodeDir, 24, &pairH);
        if (st != STATUS_OK) return st;
        KDBuildNode* pair = pools->node(pairH);
        pair[0] = *node;
        pair[1] = *node;
        *node = KDBuildNode{static_cast<uint32_t>(axis), floatBits(split), pairH};
        cur.depth += 1;
        if (d.countLeft == 0) {
            pair[0] = KDBuildNode{kKDBuildLeaf, 0, 0};
            cur.node = pairH + 12;
            cur.box[axis] = split;
            continue;
        }
        if (d.countRight == 0) {
            pair[1] = KDBuildNode{kKDBuildLeaf, 0, 0};
            cur.node = pairH;
            cur.box[3 + axis] = split;
            continue;
        }

        // Both children hold references: the lower one waits on the stack
        // with its block at the pool cursor, the upper block right after it.
        if (top == kKDStackStates) return STATUS_BUILD_INCONSISTENT;
        const uint32_t lowerOff = ctx->refPool.cursor;
        const uint64_t lowerEnd = lowerOff + 12 * static_cast<uint64_t>(d.countLeft);
        const uint64_t upperEnd = lowerEnd + 12 * static_cast<uint64_t>(d.countRight);
        if (lowerEnd >= ctx->refPool.end || upperEnd >= ctx->refPool.end) return STATUS_BUILD_MEMORY_EXHAUSTED;
        if (upperEnd - pools->refStart > pools->refNeed) pools->refNeed = upperEnd - pools->refStart;
        const uint32_t upperOff = static_cast<uint32_t>(lowerEnd);
        KDBuildState pushed = cur;
        pushed.node = pairH;
        pushed.box[3 + axis] = split;
        pushed.refMark = lowerOff;
        cur.node = pairH + 12;
        cur.box[axis] = split;
        cur.refMark = upperOff;

        int32_t numCuts = 0;
        int32_t* cls = pools->classBlock;
        st = localKDClassifyRefs(pools, home, count, d, pools->refs(lowerOff), pools->refs(upperOff),
                                 useLists ? cls : nullptr, &numCuts);
        if (st != STATUS_OK) return st;
        if (useLists) {
            // The children's lists: the lower one's beside its block, the
            // upper one's beside the upper block, then moved beside the home
            // array.
            KDListSet lowerLists = listsAt(lowerOff, d.countLeft);
            KDListSet upperLists = listsAt(upperOff, d.countRight);
            localKDListsSplit(*pools, lists, cls, cls + count, numCuts, pools->refs(lowerOff),
                              pools->refs(upperOff), &lowerLists, &upperLists, pools->pieceBlock);
            for (int a = 0; a < 3; ++a) listN[top][a] = lowerLists.n[a];
            std::memcpy(lists.base, upperLists.base, 48 * static_cast<size_t>(d.countRight));
            lists.count = d.countRight;
            for (int a = 0; a < 3; ++a) lists.n[a] = upperLists.n[a];
        }
        // Vertices made by the cuts belong to both children.
        pushed.vertMark = cur.vertMark = ctx->vertPool.cursor;
        stack[top++] = pushed;
        copyRefs(pools->refs(upperOff), home, d.countRight);
        pair[0] = KDBuildNode{kKDBuildLeaf, static_cast<uint32_t>(d.countLeft), lowerOff};
        pair[1] = KDBuildNode{kKDBuildLeaf, static_cast<uint32_t>(d.countRight), homeOff};
    }
}
