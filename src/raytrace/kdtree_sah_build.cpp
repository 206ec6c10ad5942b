// Surface-area build driver: the memory estimate against the budget, the
// context and its pools, the root box, clipping to the caller's box, the root
// references, and release of every block on every path.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "raytrace/kdtree_sah.h"

// ---------------------------------------------------------------------------
// Pools.

void localKDPoolsInit(KDBuildPools* pools, KDBuildContext* ctx, const float* pVert, int32_t numVert) {
    pools->ctx = ctx;
    pools->pVert = pVert;
    pools->refBlock = nullptr;
    pools->vertBlock = nullptr;
    for (int i = 0; i < 12; ++i) pools->axisArrays[i] = nullptr;
    pools->listBlock = nullptr;
    pools->classBlock = nullptr;
    pools->pieceBlock = nullptr;
    KDChunk* heads[3] = {&ctx->nodeChunks, &ctx->listChunks, &ctx->polyChunks};
    KDChunkDir* dirs[3] = {&pools->nodeDir, &pools->listDir, &pools->polyDir};
    for (int l = 0; l < 3; ++l) {
        *heads[l] = KDChunk{0, 0, 0, 0, 0};
        dirs[l]->header[0] = heads[l];
        dirs[l]->data[0] = nullptr;
        dirs[l]->slots = 1;
        dirs[l]->slotEnd = kKDChunkSlots;
    }
    pools->chunkBytes = kKDChunkBytes;
    pools->defer = nullptr;
    pools->refStart = pools->refNeed = 0;
    pools->vertStart = pools->vertNeed = 0;
    pools->polyBytes = 0;
    for (uint32_t n = 0; n <= kKDMaxPolyVerts; ++n) ctx->polyFree[n] = 0;
    ctx->vertBase = 0;
    ctx->vertEnd = static_cast<uint32_t>(numVert);
    ctx->refPool = KDArena{0, 0};
    ctx->vertPool = KDArena{0, 0};
}

ZeltStatus localKDChunkAlloc(KDBuildPools* pools, KDChunk* head, KDChunkDir* dir, uint32_t bytes,
                             uint32_t* pHandle) {
    KDChunk* last = dir->header[head->prev];
    if (static_cast<uint64_t>(last->cursor) + bytes < last->end) {
        *pHandle = (last->base << 24) | last->cursor;
        last->cursor += bytes;
        return STATUS_OK;
    }
    // A request a chunk's block cannot serve gets a block of its own size.
    const bool own = bytes >= pools->chunkBytes;
    const int64_t charge = own ? 20 + static_cast<int64_t>(bytes) : kKDChunkCharge;
    KDBuildContext* ctx = pools->ctx;
    if (ctx->remainingBytes < charge) return STATUS_BUILD_MEMORY_EXHAUSTED;
    if (dir->slots >= dir->slotEnd) return STATUS_BUILD_MEMORY_EXHAUSTED;
    KDChunk* hdr = static_cast<KDChunk*>(ownAllocArray4(5));
    if (hdr == nullptr) return STATUS_NO_MEMORY;
    const uint32_t dataBytes = own ? bytes : pools->chunkBytes;
    uint8_t* data = static_cast<uint8_t*>(ownAllocArray4(static_cast<int32_t>((dataBytes + 3) / 4)));
    if (data == nullptr) {
        ownFreeBlock(hdr);
        return STATUS_NO_MEMORY;
    }
    const uint32_t slot = static_cast<uint32_t>(dir->slots++);
    dir->header[slot] = hdr;
    dir->data[slot] = data;
    hdr->base = slot;
    hdr->end = dataBytes;
    hdr->cursor = bytes;
    if (own && head->prev != 0) {
        // Linked in before the last chunk, which keeps serving requests.
        const uint32_t l = head->prev;
        hdr->next = l;
        hdr->prev = dir->header[l]->prev;
        dir->header[hdr->prev]->next = slot;
        dir->header[l]->prev = slot;
    } else {
        hdr->prev = head->prev;
        hdr->next = 0;
        dir->header[head->prev]->next = slot;
        head->prev = slot;
    }
    ctx->remainingBytes -= charge;
    *pHandle = slot << 24;
    return STATUS_OK;
}

void localKDChunkRelease(KDChunk* head, KDChunkDir* dir) {
    uint32_t s = head->next;
    while (s != 0) {
        const uint32_t next = dir->header[s]->next;
        ownFreeBlock(dir->data[s]);
        ownFreeBlock(dir->header[s]);
        s = next;
    }
    head->next = head->prev = 0;
    dir->slots = 1;
}

ZeltStatus localKDPolyAlloc(KDBuildPools* pools, uint32_t n, uint32_t* pHandle) {
    if (n > kKDMaxPolyVerts) return STATUS_BUILD_INCONSISTENT;
    pools->polyBytes += 4 * n;
    KDBuildContext* ctx = pools->ctx;
    const uint32_t h = ctx->polyFree[n];
    if (h != 0) {
        ctx->polyFree[n] = pools->poly(h)[0];
        *pHandle = h;
        return STATUS_OK;
    }
    return localKDChunkAlloc(pools, &ctx->polyChunks, &pools->polyDir, 4 * n, pHandle);
}

void localKDPolyRelease(KDBuildPools* pools, uint32_t n, uint32_t handle) {
    pools->poly(handle)[0] = pools->ctx->polyFree[n];
    pools->ctx->polyFree[n] = handle;
}

ZeltStatus localKDArenaTake(KDArena* arena, uint64_t bytes, uint32_t* pOffset) {
    if (arena->cursor + bytes < arena->end) {
        *pOffset = arena->cursor;
        arena->cursor += static_cast<uint32_t>(bytes);
        return STATUS_OK;
    }
    return STATUS_BUILD_MEMORY_EXHAUSTED;
}

uint32_t localKDExtremes(const float* const* v, uint32_t n) {
    uint32_t e = n << 24;
    for (int a = 0; a < 3; ++a) {
        uint32_t lo = 0, hi = 0;
        // The earlier vertex wins on equal coordinates.
        for (uint32_t k = 1; k < n; ++k) {
            if (v[k][a] < v[lo][a]) lo = k;
            if (v[k][a] > v[hi][a]) hi = k;
        }
        e |= (hi << (4 * a)) | (lo << (12 + 4 * a));
    }
    return e;
}

namespace {

inline bool finiteVertex(const float* v) {
    return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]);
}

inline bool finiteTriangle(const float* pVert, const int32_t* t) {
    return finiteVertex(pVert + 3 * static_cast<uintptr_t>(t[0])) &&
           finiteVertex(pVert + 3 * static_cast<uintptr_t>(t[1])) &&
           finiteVertex(pVert + 3 * static_cast<uintptr_t>(t[2]));
}

// A polygon vertex during clipping: coordinates and, for a caller vertex,
// its index (kNewVertex for a point made on a box face).
struct ClipVertex {
    float p[3];
    uint32_t index;
};
constexpr uint32_t kNewVertex = 0xFFFFFFFFu;
// Each edge emits at most three vertices per slab; exact arithmetic never
// gives more than nine after the three slabs, rounding might.
constexpr int kClipCapacity = 81;

inline ClipVertex pointAt(const ClipVertex& cur, const ClipVertex& next, int a, float c) {
    ClipVertex r;
    const double t = (static_cast<double>(c) - cur.p[a]) / (static_cast<double>(next.p[a]) - cur.p[a]);
    for (int o = 0; o < 3; ++o) {
        const double b = cur.p[o];
        r.p[o] = static_cast<float>(b + (static_cast<double>(next.p[o]) - b) * t);
    }
    r.p[a] = c;
    r.index = kNewVertex;
    return r;
}

// Clips the polygon in[0..n) against the slab [lo, hi] of axis a.
int clipSlab(const ClipVertex* in, int n, ClipVertex* out, int a, float lo, float hi) {
    int m = 0;
    for (int k = 0; k < n; ++k) {
        const ClipVertex& cur = in[k];
        const ClipVertex& next = in[k + 1 == n ? 0 : k + 1];
        const float c = cur.p[a], d = next.p[a];
        if (lo <= c && c <= hi) out[m++] = cur;
        if (d <= c) {
            if (c > hi && d < hi) out[m++] = pointAt(cur, next, a, hi);
            if (c > lo && d < lo) out[m++] = pointAt(cur, next, a, lo);
        } else {
            if (c < lo && d > lo) out[m++] = pointAt(cur, next, a, lo);
            if (c < hi && d > hi) out[m++] = pointAt(cur, next, a, hi);
        }
    }
    return m;
}

// Root references of every finite triangle, unclipped, in triangle order.
// The extremes (kNonFinite for a triangle left out) are found first, on
// several threads in a parallel build, into the first axis array; the
// references and their records are then made in order.
constexpr uint32_t kNonFinite = 0xFFFFFFFFu;  // no extremes word has bits 30-31 set

ZeltStatus makeRootReferences(KDBuildPools* pools, const int32_t* pTrnglIndex, int32_t numTrngl, uint32_t* pFirst,
                              int32_t* pCount) {
    uint32_t* ext = reinterpret_cast<uint32_t*>(pools->axisArrays[0]);
    const float* pVert = pools->pVert;
    const bool parallel = pools->defer != nullptr && numTrngl >= kKDParallelListRefs;
    constexpr int kJobs = 8;
    localKDRunJobs(kJobs, parallel, [&](int job) {
        const int32_t end = static_cast<int32_t>(static_cast<int64_t>(numTrngl) * (job + 1) / kJobs);
        for (int32_t i = static_cast<int32_t>(static_cast<int64_t>(numTrngl) * job / kJobs); i < end; ++i) {
            const int32_t* t = pTrnglIndex + 4 * static_cast<intptr_t>(i);
            if (!finiteTriangle(pVert, t)) {
                ext[i] = kNonFinite;
                continue;
            }
            const float* v[3];
            for (int k = 0; k < 3; ++k) v[k] = pVert + 3 * static_cast<uintptr_t>(static_cast<uint32_t>(t[k]));
            ext[i] = localKDExtremes(v, 3);
        }
    });
    int32_t count = 0;
    for (int32_t i = 0; i < numTrngl; ++i) count += ext[i] != kNonFinite;
    uint32_t first = 0;
    ZeltStatus st = localKDArenaTake(&pools->ctx->refPool, 12 * static_cast<uint64_t>(count), &first);
    if (st != STATUS_OK) return st;
    KDPrimRef* refs = pools->refs(first);
    int32_t r = 0;
    for (int32_t i = 0; i < numTrngl; ++i) {
        if (ext[i] == kNonFinite) continue;
        const int32_t* t = pTrnglIndex + 4 * static_cast<intptr_t>(i);
        uint32_t h;
        st = localKDPolyAlloc(pools, 3, &h);
        if (st != STATUS_OK) return st;
        uint32_t* rec = pools->poly(h);
        for (int k = 0; k < 3; ++k) rec[k] = static_cast<uint32_t>(t[k]);
        refs[r].trngl = i;
        refs[r].extremes = ext[i];
        refs[r].poly = h;
        ++r;
    }
    *pFirst = first;
    *pCount = count;
    return STATUS_OK;
}

}  // namespace

ZeltStatus localClipTrianglesToBox(KDBuildPools* pools, uint32_t* pFirst, int32_t* pCount,
                                   const int32_t* pTrnglIndex, int32_t numTrngl, const BoundBox* pClipBox) {
    *pFirst = 0;
    if (numTrngl < 1) {
        *pCount = 0;
        return STATUS_OK;
    }
    KDBuildContext* ctx = pools->ctx;
    const float lo[3] = {pClipBox->minX, pClipBox->minY, pClipBox->minZ};
    const float hi[3] = {pClipBox->maxX, pClipBox->maxY, pClipBox->maxZ};
    ClipVertex bufA[kClipCapacity], bufB[kClipCapacity];
    int32_t count = 0;
    for (int32_t i = 0; i < numTrngl; ++i) {
        const int32_t* t = pTrnglIndex + 4 * static_cast<intptr_t>(i);
        if (!finiteTriangle(pools->pVert, t)) continue;
        for (int k = 0; k < 3; ++k) {
            const float* v = pools->vert(static_cast<uint32_t>(t[k]));
            bufA[k] = ClipVertex{{v[0], v[1], v[2]}, static_cast<uint32_t>(t[k])};
        }
        int n = 3;
        n = clipSlab(bufA, n, bufB, 0, lo[0], hi[0]);
        if (n < 3) continue;
        n = clipSlab(bufB, n, bufA, 1, lo[1], hi[1]);
        if (n < 3) continue;
        n = clipSlab(bufA, n, bufB, 2, lo[2], hi[2]);
        if (n < 3) continue;
        if (n > static_cast<int>(kKDMaxPolyVerts)) return STATUS_BUILD_INCONSISTENT;
        // The polygon record; made vertices go to the vertex pool.
        uint32_t h;
        ZeltStatus st = localKDPolyAlloc(pools, static_cast<uint32_t>(n), &h);
        if (st != STATUS_OK) return st;
        const float* v[kKDMaxPolyVerts];
        for (int k = 0; k < n; ++k) {
            uint32_t vh = bufB[k].index;
            if (vh == kNewVertex) {
                uint32_t off;
                st = localKDArenaTake(&ctx->vertPool, 12, &off);
                if (st != STATUS_OK) return st;
                std::memcpy(pools->vertBlock + off, bufB[k].p, 12);
                vh = ctx->vertEnd + off / 12;
            }
            pools->poly(h)[k] = vh;
            v[k] = pools->vert(vh);
        }
        uint32_t off;
        st = localKDArenaTake(&ctx->refPool, 12, &off);
        if (st != STATUS_OK) return st;
        if (count == 0) *pFirst = off;
        KDPrimRef* r = pools->refs(off);
        r->trngl = i;
        r->extremes = localKDExtremes(v, static_cast<uint32_t>(n));
        r->poly = h;
        ++count;
    }
    *pCount = count;
    return STATUS_OK;
}

// ---------------------------------------------------------------------------
// Driver.

namespace {

// Releases every block of a build that is still held.
void releaseWorking(KDBuildPools* pools) {
    KDBuildContext* ctx = pools->ctx;
    localKDChunkRelease(&ctx->polyChunks, &pools->polyDir);
    ownFreeBlock(pools->refBlock);
    ownFreeBlock(pools->vertBlock);
    pools->refBlock = pools->vertBlock = nullptr;
    for (int i = 0; i < 12; ++i) {
        ownFreeBlock(pools->axisArrays[i]);
        pools->axisArrays[i] = nullptr;
    }
    ownFreeBlock(pools->listBlock);
    ownFreeBlock(pools->classBlock);
    ownFreeBlock(pools->pieceBlock);
    pools->listBlock = nullptr;
    pools->classBlock = nullptr;
    pools->pieceBlock = nullptr;
}

// The uncharged working memory of the sorted lists: 4 bytes per byte of the
// reference pool, and 48 and 12 bytes per root reference for the parts of
// cut polygons and the classification.  A size no single block can hold
// leaves the lists out (the nodes are then sorted one by one, giving the
// same tree); a failed allocation is STATUS_NO_MEMORY.
ZeltStatus allocLists(KDBuildPools* pools, int32_t count) {
    const uint64_t listBytes = kKDListBytesPerRefByte * static_cast<uint64_t>(pools->ctx->refPool.end);
    const uint64_t pieceBytes = 6 * sizeof(KDListEntry) * static_cast<uint64_t>(count);
    if (listBytes > INT32_MAX || pieceBytes > INT32_MAX) return STATUS_OK;
    pools->listBlock = static_cast<uint8_t*>(ownAllocArray4(static_cast<int32_t>(listBytes / 4)));
    if (pools->listBlock == nullptr) return STATUS_NO_MEMORY;
    pools->classBlock = static_cast<int32_t*>(ownAllocArray4(static_cast<int32_t>(3 * static_cast<uint64_t>(count))));
    if (pools->classBlock == nullptr) return STATUS_NO_MEMORY;
    pools->pieceBlock = static_cast<KDListEntry*>(ownAllocArray8(static_cast<int32_t>(pieceBytes / 8)));
    if (pools->pieceBlock == nullptr) return STATUS_NO_MEMORY;
    return STATUS_OK;
}

void releaseTree(KDBuildPools* pools) {
    KDBuildContext* ctx = pools->ctx;
    localKDChunkRelease(&ctx->listChunks, &pools->listDir);
    localKDChunkRelease(&ctx->nodeChunks, &pools->nodeDir);
    ownFreeBlock(ctx);
}

// A pool of (bytes rounded down to 16 MiB) + 16 MiB; null when it cannot be
// allocated (also when its size does not fit a block).
uint8_t* allocPool(uint64_t bytes, uint32_t* pSize) {
    const uint64_t size = (bytes & ~static_cast<uint64_t>(kKDChunkBytes - 1)) + kKDChunkBytes;
    *pSize = 0;
    if (size > 0x7FFFFFFFu) return nullptr;
    *pSize = static_cast<uint32_t>(size);
    return static_cast<uint8_t*>(ownAllocArray4(static_cast<int32_t>(size / 4)));
}

ZeltStatus buildWithPools(KDBuildPools* pools, const float* pVert, const int32_t* pTrnglIndex, int32_t numVert,
                          int32_t numTrngl, float alpha, uint32_t maxDepth, const BoundBox* pClipBox,
                          uint32_t* pRoot, int64_t* pRemainingAtStart) {
    KDBuildContext* ctx = pools->ctx;
    // Position arrays of the split search, four per axis.
    if (numTrngl > 0) {
        for (int i = 0; i < 12; ++i) {
            pools->axisArrays[i] = static_cast<float*>(ownAllocArray4(numTrngl));
            if (pools->axisArrays[i] == nullptr) return STATUS_NO_MEMORY;
            ctx->remainingBytes -= 4 * static_cast<int64_t>(numTrngl);
        }
    }
    uint32_t size;
    pools->refBlock = allocPool(36 * static_cast<uint64_t>(numTrngl), &size);
    if (pools->refBlock == nullptr) return STATUS_NO_MEMORY;
    ctx->refPool = KDArena{size, 0};
    ctx->remainingBytes -= size;
    pools->vertBlock = allocPool(48 * static_cast<uint64_t>(numVert), &size);
    if (pools->vertBlock == nullptr) return STATUS_NO_MEMORY;
    ctx->vertPool = KDArena{size, 0};
    ctx->remainingBytes -= size;
    *pRemainingAtStart = ctx->remainingBytes;

    // Root box: the clip box, or the box of all vertices.
    BoundBox rootBox{0, 0, 0, 0, 0, 0};
    if (pClipBox != nullptr) {
        ownCopy_32f(&pClipBox->minX, &rootBox.minX, 6);
    } else if (numVert > 0) {
        float b[6] = {pVert[0], pVert[1], pVert[2], pVert[0], pVert[1], pVert[2]};
        for (int32_t i = 1; i < numVert; ++i) {
            const float* v = pVert + 3 * static_cast<intptr_t>(i);
            for (int a = 0; a < 3; ++a) {
                if (v[a] < b[a]) b[a] = v[a];
                if (v[a] > b[3 + a]) b[3 + a] = v[a];
            }
        }
        ownCopy_32f(b, &rootBox.minX, 6);
    }

    uint32_t first = 0;
    int32_t count = 0;
    ZeltStatus st = pClipBox != nullptr
                        ? localClipTrianglesToBox(pools, &first, &count, pTrnglIndex, numTrngl, pClipBox)
                        : makeRootReferences(pools, pTrnglIndex, numTrngl, &first, &count);
    if (st != STATUS_OK) return st;

    // The root: the first node of a pair-sized block.
    uint32_t root;
    st = localKDChunkAlloc(pools, &ctx->nodeChunks, &pools->nodeDir, 24, &root);
    if (st != STATUS_OK) return st;
    *pools->node(root) = KDBuildNode{kKDBuildLeaf, static_cast<uint32_t>(count), first};
    *pRoot = root;
    if (count == 0) return STATUS_OK;
    st = allocLists(pools, count);
    if (st != STATUS_OK) return st;
    return localKDTreeBuildNodes(pools, root, alpha, maxDepth, &rootBox);
}

}  // namespace

namespace {

// One build.  With threads > 1 the top of the tree leaves subtrees to that
// many threads and the result is kKDNeedsSerial whenever the parallel build
// cannot vouch for the serial build's outcome.
ZeltStatus buildOnce(const float* pVert, const int32_t* pTrnglIndex, int32_t numVert, int32_t numTrngl,
                     KDTreeNode** ppTree, int32_t* pSizeBytes, float alpha, uint32_t maxDepth, uint64_t budgetBytes,
                     const BoundBox* pClipBox, int32_t threads) {
    KDBuildContext* ctx = static_cast<KDBuildContext*>(ownAllocBytes(static_cast<int32_t>(sizeof(KDBuildContext))));
    if (ctx == nullptr) return STATUS_NO_MEMORY;
    KDBuildPools pools;
    localKDPoolsInit(&pools, ctx, pVert, numVert);
    ctx->remainingBytes = static_cast<int64_t>(budgetBytes) - kKDContextCharge;
    ctx->numTrngl = numTrngl;

    // The queue of subtrees: task records and the stage of their references
    // (not charged; a full stage only keeps a subtree at the top).
    KDDeferQueue queue{};
    ZeltStatus st = STATUS_OK;
    if (threads > 1) {
        queue.capTasks = kKDTaskCapacity;
        queue.tasks = static_cast<KDTask*>(
            ownAllocArray8(static_cast<int32_t>(sizeof(KDTask) * kKDTaskCapacity / 8)));
        const uint64_t stage = std::min<uint64_t>(kKDStageBytesPerTriangle * static_cast<uint64_t>(numTrngl) + 1048576,
                                                  INT32_MAX - 7);
        queue.stage = static_cast<uint8_t*>(ownAllocArray8(static_cast<int32_t>(stage / 8)));
        queue.stageCap = stage / 8 * 8;
        queue.maxCount = std::max<int32_t>(kKDTaskMinRefs, numTrngl / (2 * threads));
        if (queue.tasks == nullptr || queue.stage == nullptr) st = STATUS_NO_MEMORY;
        pools.defer = &queue;
    }

    uint32_t root = 0;
    int64_t remainingAtStart = 0;
    KDThreadTrees trees{nullptr, 0};
    if (st == STATUS_OK && threads > 1) st = localKDThreadsInit(&pools, &queue, threads, alpha, maxDepth, &trees);
    if (st == STATUS_OK && threads > 1) {
        // The top of the tree on one thread; the others build the subtrees
        // it leaves as it goes.
#pragma omp parallel num_threads(threads)
#pragma omp single
        st = buildWithPools(&pools, pVert, pTrnglIndex, numVert, numTrngl, alpha, maxDepth, pClipBox, &root,
                            &remainingAtStart);
    } else if (st == STATUS_OK) {
        st = buildWithPools(&pools, pVert, pTrnglIndex, numVert, numTrngl, alpha, maxDepth, pClipBox, &root,
                            &remainingAtStart);
    }
    if (threads > 1) {
        if (trees.states != nullptr) {
            uint64_t polyBytes = 0;
            const ZeltStatus fin = localKDThreadsFinish(&pools, &queue, &trees, &polyBytes);
            if (st == STATUS_OK || fin == STATUS_NO_MEMORY) st = fin;
            if (st == STATUS_OK && queue.numTasks > 0)
                st = localKDSerialFits(pools, pools.nodes(root), polyBytes, remainingAtStart);
        }
        // Whatever the top of the tree ran into, the serial build decides.
        if (st != STATUS_OK && st != STATUS_NO_MEMORY) st = kKDNeedsSerial;
        ownFreeBlock(queue.tasks);
        ownFreeBlock(queue.stage);
    }
    releaseWorking(&pools);
    if (st == STATUS_OK) st = localKDTreeSerialize(pools, pools.nodes(root), ppTree, pSizeBytes);
    localKDThreadRelease(&pools, &trees, true);
    releaseTree(&pools);
    return st;
}

}  // namespace

ZeltStatus localKDTreeBuildSAH(const float* pVert, const int32_t* pTrnglIndex, int32_t numVert, int32_t numTrngl,
                               KDTreeNode** ppTree, int32_t* pSizeBytes, float alpha, uint32_t maxDepth,
                               uint64_t budgetBytes, const BoundBox* pClipBox) {
    // Every vertex index must name a vertex of the array.
    for (int64_t k = 0; k < static_cast<int64_t>(numTrngl) * 4; k += 4)
        for (int j = 0; j < 3; ++j)
            if (static_cast<uint32_t>(pTrnglIndex[k + j]) >= static_cast<uint32_t>(numVert)) return STATUS_BAD_SIZE;
    const uint64_t estimate =
        12 * static_cast<uint64_t>(numVert) + 84 * static_cast<uint64_t>(numTrngl) + 33554676u;
    if (estimate > budgetBytes) return STATUS_NO_MEMORY;
    const int32_t threads = std::min(ownGetNumThreads(), kKDMaxBuildThreads);
    if (threads > 1 && numTrngl >= kKDParallelMinTriangles && maxDepth > 0) {
        const ZeltStatus st = buildOnce(pVert, pTrnglIndex, numVert, numTrngl, ppTree, pSizeBytes, alpha, maxDepth,
                                        budgetBytes, pClipBox, threads);
        if (st != kKDNeedsSerial) return st;
    }
    return buildOnce(pVert, pTrnglIndex, numVert, numTrngl, ppTree, pSizeBytes, alpha, maxDepth, budgetBytes,
                     pClipBox, 1);
}
