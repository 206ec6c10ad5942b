// Threads of the surface-area build: the subtrees that the top of the tree
// leaves as tasks (while it goes on splitting) are built by the other
// threads of the build's parallel region, each thread from its own pools,
// into the one tree; afterwards the charges and pool extents that the
// serial build would have needed are worked out from the finished tree, so
// the caller gets this tree only when the serial build would have ended
// with the same tree.  Every subtree is built exactly as the serial build
// builds it (the same references in the same order), so the tree bytes do
// not depend on the number of threads or on which thread built which
// subtree.
#include <omp.h>

#include <cstring>

#include "raytrace/kdtree_sah.h"

namespace {

constexpr uint32_t kThreadChunkBytes = 4194304;  // threads' own chunks (not charged)
constexpr uint32_t kThreadPoolSlack = 65536;     // beyond the per-reference sizes [bytes]
constexpr uint32_t kNodeRequestsPerChunk = 699050;  // 24-byte requests a 16 MiB chunk serves

// A request of bytes on a simulated chunk list, as localKDChunkAlloc serves
// it: the charge and the chunk count grow when a chunk is added.
struct ChunkModel {
    bool hasLast = false;
    uint64_t cursor = 0, end = 0;
    uint64_t charge = 0;
    int64_t chunks = 0;
    void request(uint64_t bytes) {
        if (hasLast && cursor + bytes < end) {
            cursor += bytes;
            return;
        }
        const bool own = bytes >= kKDChunkBytes;
        charge += own ? 20 + bytes : static_cast<uint64_t>(kKDChunkCharge);
        ++chunks;
        if (own && hasLast) return;  // linked in before the last chunk, which keeps serving
        hasLast = true;
        cursor = bytes;
        end = own ? bytes : kKDChunkBytes;
    }
};

// Leaf lists in the order the serial build makes them: the upper child's
// subtree before the lower child's.  Counts the child pairs on the way.
void walkSerialOrder(const KDBuildPools& pools, const KDBuildNode* node, ChunkModel* lists, uint64_t* pairs) {
    while (node->kind != kKDBuildLeaf) {
        ++*pairs;
        const KDBuildNode* pair = pools.nodes(node->link);
        walkSerialOrder(pools, &pair[1], lists, pairs);
        node = &pair[0];
    }
    if (node->splitOrCount > 0) lists->request(4 * static_cast<uint64_t>(node->splitOrCount));
}

struct ThreadState {
    KDBuildContext ctx;
    KDBuildPools pools;
    uint8_t* block;        // one block for the arenas, lists and arrays of the thread
    int32_t firstSlot[3];  // of its ranges in the node, list and polygon directories
};

// Slots of the three directories: the top of the tree keeps [1,
// kKDSharedSlots), thread t gets its own run of the rest.  A thread
// resolves the top's slots it needs (its task's node) when it starts a task.
void threadDirs(ThreadState* ts, int32_t t, int32_t threads) {
    KDChunkDir* td[3] = {&ts->pools.nodeDir, &ts->pools.listDir, &ts->pools.polyDir};
    const int32_t per = (kKDChunkSlots - kKDSharedSlots) / threads;
    for (int l = 0; l < 3; ++l) {
        td[l]->slots = ts->firstSlot[l] = kKDSharedSlots + t * per;
        td[l]->slotEnd = kKDSharedSlots + (t + 1) * per;
    }
}

// Makes the task's references in the thread's pools (caller vertices where
// they are, the others copied to the thread's vertex pool) and builds its
// subtree.
void buildTask(KDBuildPools* tp, const KDDeferQueue& q, KDTask* task, float alpha, uint32_t maxDepth) {
    KDBuildContext* ctx = tp->ctx;
    ctx->refPool.cursor = 0;
    ctx->vertPool.cursor = 0;
    uint32_t home;
    ZeltStatus st = localKDArenaTake(&ctx->refPool, 12 * static_cast<uint64_t>(task->count), &home);
    const uint8_t* r = q.stage + task->stageOff;
    KDPrimRef* refs = tp->refs(home);
    for (int32_t k = 0; st == STATUS_OK && k < task->count; ++k) {
        KDPrimRef& ref = refs[k];
        std::memcpy(&ref.trngl, r, 4);
        std::memcpy(&ref.extremes, r + 4, 4);
        r += 8;
        const uint32_t n = kdRefVertCount(ref);
        st = localKDPolyAlloc(tp, n, &ref.poly);
        if (st != STATUS_OK) break;
        uint32_t* rec = tp->poly(ref.poly);
        for (uint32_t j = 0; st == STATUS_OK && j < n; ++j) {
            uint32_t h;
            std::memcpy(&h, r, 4);
            r += 4;
            if (h == kKDStagedVertex) {
                uint32_t off;
                st = localKDArenaTake(&ctx->vertPool, 12, &off);
                if (st != STATUS_OK) break;
                std::memcpy(tp->vertBlock + off, r, 12);
                r += 12;
                h = ctx->vertEnd + off / 12;
            }
            rec[j] = h;
        }
    }
    if (st == STATUS_OK) {
        *tp->node(task->node) = KDBuildNode{kKDBuildLeaf, static_cast<uint32_t>(task->count), home};
        tp->polyBytes = 0;
        const BoundBox box{task->box[0], task->box[1], task->box[2], task->box[3], task->box[4], task->box[5]};
        st = localKDTreeBuildNodes(tp, task->node, alpha, maxDepth, &box, task->depth);
    }
    task->status = st;
    task->refNeed = tp->refNeed;
    task->vertNeed = tp->vertNeed;
    task->polyBytes = tp->polyBytes;
}

}  // namespace

uint64_t localKDThreadBytes(int32_t largest) {
    const uint64_t l = static_cast<uint64_t>(largest);
    const uint64_t ref = 48 * l + kThreadPoolSlack, vert = 156 * l + kThreadPoolSlack;
    return ref + vert + kKDListBytesPerRefByte * ref + 12 * l + 48 * l + 48 * l + 64;
}

ZeltStatus localKDThreadsInit(KDBuildPools* pools, KDDeferQueue* q, int32_t threads, float alpha, uint32_t maxDepth,
                              KDThreadTrees* pTrees) {
    pTrees->states = nullptr;
    pTrees->count = 0;
    const uint64_t bytes = localKDThreadBytes(q->maxCount);
    if (bytes > INT32_MAX || (kKDChunkSlots - kKDSharedSlots) / threads < 2) return kKDNeedsSerial;
    ThreadState* ts = static_cast<ThreadState*>(
        ownAllocBytes(static_cast<int32_t>(sizeof(ThreadState) * static_cast<size_t>(threads))));
    if (ts == nullptr) return STATUS_NO_MEMORY;
    pTrees->states = ts;
    pTrees->count = threads;
    q->shared = pools;
    q->threadStates = ts;
    q->alpha = alpha;
    q->maxDepth = maxDepth;
    pools->nodeDir.slotEnd = pools->listDir.slotEnd = pools->polyDir.slotEnd = kKDSharedSlots;
    const uint64_t l = static_cast<uint64_t>(q->maxCount);
    for (int32_t t = 0; t < threads; ++t) {
        ThreadState* s = &ts[t];
        localKDPoolsInit(&s->pools, &s->ctx, pools->pVert, static_cast<int32_t>(pools->ctx->vertEnd));
        s->pools.chunkBytes = kThreadChunkBytes;
        s->ctx.remainingBytes = INT64_MAX / 4;  // the threads' chunks are not charged
        s->ctx.numTrngl = static_cast<int32_t>(l);
        s->block = nullptr;
        threadDirs(s, t, threads);
    }
    for (int32_t t = 0; t < threads; ++t) {
        ThreadState* s = &ts[t];
        s->block = static_cast<uint8_t*>(ownAllocArray8(static_cast<int32_t>((bytes + 7) / 8)));
        if (s->block == nullptr) return STATUS_NO_MEMORY;
        uint8_t* p = s->block;
        const uint32_t ref = static_cast<uint32_t>(48 * l + kThreadPoolSlack);
        const uint32_t vert = static_cast<uint32_t>(156 * l + kThreadPoolSlack);
        s->pools.refBlock = p;
        s->ctx.refPool = KDArena{ref, 0};
        p += ref;
        s->pools.vertBlock = p;
        s->ctx.vertPool = KDArena{vert, 0};
        p += vert;
        s->pools.listBlock = p;
        p += kKDListBytesPerRefByte * static_cast<size_t>(ref);
        s->pools.classBlock = reinterpret_cast<int32_t*>(p);
        p += 12 * l;
        s->pools.pieceBlock = reinterpret_cast<KDListEntry*>(p);
        p += 48 * l;
        for (int i = 0; i < 12; ++i) s->pools.axisArrays[i] = reinterpret_cast<float*>(p + 4 * l * i);
    }
    return STATUS_OK;
}

void localKDRunTask(KDDeferQueue* q, int32_t i) {
    ThreadState* s = &static_cast<ThreadState*>(q->threadStates)[omp_get_thread_num()];
    KDTask* task = &q->tasks[i];
    // The task's node lies in a chunk of the top of the tree.
    const uint32_t slot = task->node >> 24;
    s->pools.nodeDir.header[slot] = q->shared->nodeDir.header[slot];
    s->pools.nodeDir.data[slot] = q->shared->nodeDir.data[slot];
    buildTask(&s->pools, *q, task, q->alpha, q->maxDepth);
}

ZeltStatus localKDThreadsFinish(KDBuildPools* pools, KDDeferQueue* q, KDThreadTrees* trees, uint64_t* pPolyBytes) {
    // One directory resolves every thread's chunks; the threads' working
    // memory and polygon records go.
    ThreadState* ts = static_cast<ThreadState*>(trees->states);
    for (int32_t t = 0; t < trees->count; ++t) {
        ThreadState* s = &ts[t];
        KDChunkDir* sd[3] = {&pools->nodeDir, &pools->listDir, &pools->polyDir};
        KDChunkDir* td[3] = {&s->pools.nodeDir, &s->pools.listDir, &s->pools.polyDir};
        for (int d = 0; d < 3; ++d)
            for (int32_t slot = s->firstSlot[d]; slot < td[d]->slots; ++slot) {
                sd[d]->header[slot] = td[d]->header[slot];
                sd[d]->data[slot] = td[d]->data[slot];
            }
    }
    localKDThreadRelease(pools, trees, false);

    // Did the serial build fit the pools?  Each subtree at the pool cursors
    // it would have had there.
    uint64_t polyBytes = pools->polyBytes;
    ZeltStatus st = STATUS_OK;
    for (int32_t i = 0; i < q->numTasks; ++i) {
        const KDTask& k = q->tasks[i];
        if (k.status == STATUS_NO_MEMORY) return STATUS_NO_MEMORY;
        if (k.status != STATUS_OK) st = kKDNeedsSerial;
        if (k.refMark + k.refNeed >= pools->ctx->refPool.end) st = kKDNeedsSerial;
        if (k.vertNeed > 0 && k.vertMark + k.vertNeed >= pools->ctx->vertPool.end) st = kKDNeedsSerial;
        polyBytes += k.polyBytes;
    }
    *pPolyBytes = polyBytes;
    return st;
}

ZeltStatus localKDSerialFits(const KDBuildPools& pools, const KDBuildNode* root, uint64_t polyBytes,
                             int64_t remainingAtStart) {
    ChunkModel lists;
    uint64_t pairs = 1;  // the root's own request
    walkSerialOrder(pools, root, &lists, &pairs);
    const uint64_t nodeChunks = (pairs + kNodeRequestsPerChunk - 1) / kNodeRequestsPerChunk;
    const uint64_t polyChunks = polyBytes == 0 ? 0 : polyBytes / (kKDChunkBytes - 36) + 1;
    if (nodeChunks >= kKDChunkSlots || lists.chunks >= kKDChunkSlots || polyChunks >= kKDChunkSlots)
        return kKDNeedsSerial;
    const uint64_t charge = (nodeChunks + polyChunks) * static_cast<uint64_t>(kKDChunkCharge) + lists.charge;
    if (remainingAtStart < 0 || charge > static_cast<uint64_t>(remainingAtStart)) return kKDNeedsSerial;
    return STATUS_OK;
}

void localKDThreadRelease(KDBuildPools* pools, KDThreadTrees* trees, bool all) {
    ThreadState* ts = static_cast<ThreadState*>(trees->states);
    if (ts == nullptr) return;
    for (int32_t t = 0; t < trees->count; ++t) {
        ThreadState* s = &ts[t];
        ownFreeBlock(s->block);
        s->block = nullptr;
        localKDChunkRelease(&s->ctx.polyChunks, &pools->polyDir);
        if (all) {
            localKDChunkRelease(&s->ctx.listChunks, &pools->listDir);
            localKDChunkRelease(&s->ctx.nodeChunks, &pools->nodeDir);
        }
    }
    if (all) {
        ownFreeBlock(ts);
        trees->states = nullptr;
        trees->count = 0;
    }
}
