// Internal interface of the surface-area-heuristic KD-tree build: its
// records, memory pools, clipping, node construction, polygon splitting and
// split search.  None of this is exported.
//
// Every record the build charges or sizes holds 32-bit offsets, indices or
// handles instead of addresses, so the charges against the caller's budget,
// the statuses and the tree bytes are the same on x86-64 and on 32-bit x86.
// The addresses themselves live in KDBuildPools, a table on the driver's
// stack that resolves the handles.
//
// Handles:
//   vertex   an index; [0, numVert) is a caller vertex (pVert + 3 x index),
//            numVert + k the k-th vertex of the vertex pool
//   chunk    (slot << 24) | byte offset inside that chunk's data block; slot
//            0 is the list head, so handle 0 means "none"
//   refPool  byte offset inside the reference pool's block
#ifndef ZELT_RAYTRACE_KDTREE_SAH_H
#define ZELT_RAYTRACE_KDTREE_SAH_H

#include <omp.h>

#include <cstdint>

#include "raytrace/kdtree.h"
#include "zelt.h"

// ---------------------------------------------------------------------------
// Constants of the build.

constexpr uint32_t kKDChunkBytes = 16777216;     // data block of a chunk [bytes]
constexpr int64_t kKDChunkCharge = 16777236;     // header (20) + data block [bytes]
constexpr int64_t kKDContextCharge = 204;        // the context's charge [bytes]
constexpr int32_t kKDChunkSlots = 256;           // per list; slot 0 is the head
constexpr uint32_t kKDMaxPolyVerts = 9;          // free lists exist for 0 .. 9
constexpr int32_t kKDParallelMinRefs = 76;       // nodes from here search in parallel
constexpr int32_t kKDRadixMinKeys = 321;         // arrays from here are radix sorted
constexpr int32_t kKDStackStates = 50;           // pending nodes, one per depth level
constexpr float kKDMinExtent = 1e-5f;            // an axis narrower than this is not searched
constexpr double kKDEmptyCutFactor = static_cast<double>(0.7f);

// ---------------------------------------------------------------------------
// Records.

// A triangle reference: the triangle, its polygon inside the current node's
// box and that polygon's extreme vertices.  12 bytes on both targets.
//   extremes  bits 4a .. 4a+3    number of the vertex with the largest
//                                coordinate on axis a (0 x, 1 y, 2 z)
//             bits 12+4a .. 15+4a  number of the vertex with the smallest one
//             bits 24 .. 27      n, the polygon's vertex count (3 to 9)
//   poly      chunk handle of the polygon record: n vertex handles in order
// The triangle index has a word of its own, so every int32 index fits.
struct KDPrimRef {
    int32_t trngl;
    uint32_t extremes;
    uint32_t poly;
};
static_assert(sizeof(KDPrimRef) == 12, "KDPrimRef is three 32-bit words");

inline uint32_t kdRefVertCount(const KDPrimRef& r) { return (r.extremes >> 24) & 15u; }
inline uint32_t kdRefMaxVert(const KDPrimRef& r, int axis) { return (r.extremes >> (4 * axis)) & 15u; }
inline uint32_t kdRefMinVert(const KDPrimRef& r, int axis) { return (r.extremes >> (12 + 4 * axis)) & 15u; }

// A fixed block used as a stack: a request of s bytes succeeds when
// cursor + s < end (strictly).  Offsets from the block's start.
struct KDArena {
    uint32_t end;
    uint32_t cursor;
};

// Header of one chunk of a chunk list (and, with every field 0 but the
// links, the list head).  Circular, doubly linked by slot number.
//   base    the chunk's own slot (its handles are base << 24 | offset)
//   end     bytes in the data block (16 MiB, or a larger leaf list's size)
//   cursor  bytes handed out; space at the end is not revisited
struct KDChunk {
    uint32_t next;
    uint32_t prev;
    uint32_t base;
    uint32_t end;
    uint32_t cursor;
};
static_assert(sizeof(KDChunk) == 20, "KDChunk is five 32-bit words");

// The build's control record, allocated for one build.
struct KDBuildContext {
    int64_t remainingBytes;   // budget not yet charged [bytes]; may go negative
    uint32_t vertBase;        // first caller vertex handle (0)
    uint32_t vertEnd;         // numVert: handles from here are pool vertices
    KDArena refPool;          // KDPrimRef arrays
    KDArena vertPool;         // build-made vertices, 12 bytes each
    KDChunk nodeChunks;       // KDBuildNode pairs (24-byte requests)
    KDChunk listChunks;       // leaf index lists
    uint32_t polyFree[kKDMaxPolyVerts + 1];  // free polygon records per vertex count
    KDChunk polyChunks;       // polygon records (4 n bytes)
    int32_t numTrngl;         // entries of each axis array
};
static_assert(sizeof(KDBuildContext) == 136, "KDBuildContext holds no addresses");

// The node being worked on, and each pending one on the build stack.
struct KDBuildState {
    uint32_t node;       // chunk handle of its KDBuildNode
    float box[6];        // its box: boxMin x, y, z, then boxMax x, y, z
    int32_t depth;       // root 0
    uint32_t refMark;    // refPool cursor restored when the state is resumed
    uint32_t vertMark;   // vertPool cursor restored when the state is resumed
};
static_assert(sizeof(KDBuildState) == 40, "KDBuildState is ten 32-bit words");

// Result of one axis's search, and the decision for a node.
struct SplitCandidate {
    double cost;         // before an axis's search: the node's leaf cost
    float split;
    int32_t axis;        // decision only: 0, 1, 2, or -1 for a leaf
    int32_t countLeft;
    int32_t countRight;
    int32_t planarSide;  // references in the split plane go 0 lower, 1 upper
};

// A position and the number of its reference within the node's array.
struct KDListEntry {
    float key;
    int32_t idx;
};

// Sorted position lists of a block of count references, one set per axis
// in the block: keys then reference numbers, 2 x count of each; for axis a
// the first n[a] keys are the sorted minima of the references not planar on
// a, the next n[a] their sorted maxima, the last count - n[a] the sorted
// positions of the planar ones.  Equal keys are in no particular order
// (only -0.0 and +0.0 can differ there); the search puts zeros in the order
// the per-node sorts would give, or falls back to them.  A set takes 48
// bytes per reference; the set of the references at refPool offset P lives
// at listBlock + 4 P.
struct KDListSet {
    uint8_t* base;
    int32_t count;
    int32_t n[3];
    float* key(int axis) const { return reinterpret_cast<float*>(base + 16 * static_cast<size_t>(count) * axis); }
    int32_t* idx(int axis) const {
        return reinterpret_cast<int32_t*>(base + 16 * static_cast<size_t>(count) * axis + 8 * static_cast<size_t>(count));
    }
};
constexpr uint32_t kKDListBytesPerRefByte = 4;  // 48 list bytes per 12-byte reference
constexpr int32_t kKDParallelListRefs = 8192;   // nodes from here search and make lists one thread per axis

// Where the blocks of one chunk list are.
struct KDChunkDir {
    KDChunk* header[kKDChunkSlots];   // [0] is the head inside the context
    uint8_t* data[kKDChunkSlots];
    int32_t slots;                    // next slot to use (slots in use, the head included)
    int32_t slotEnd;                  // first slot this list may not use
};

// A subtree left by the top of a parallel build to one of its threads: the
// node (a leaf holding count references), its box and depth, its
// references staged (triangle, extremes, polygon vertices), and the
// reference and vertex pool cursors the serial build would have had there.
struct KDTask {
    uint32_t node;
    float box[6];
    int32_t depth;
    int32_t count;
    uint64_t stageOff;
    uint32_t refMark;
    uint32_t vertMark;
    // Filled by the thread that builds it.
    ZeltStatus status;
    uint64_t refNeed;
    uint64_t vertNeed;
    uint64_t polyBytes;
};

static_assert(sizeof(KDTask) <= 96, "the task records' memory is stated in the header");
constexpr uint32_t kKDStagedVertex = 0xFFFFFFFFu;  // in a stage: coordinates follow

struct KDBuildPools;

// Where the top of a parallel build leaves its subtrees.
struct KDDeferQueue {
    KDTask* tasks;
    int32_t numTasks;
    int32_t capTasks;
    uint8_t* stage;
    uint64_t stageUsed;
    uint64_t stageCap;
    int32_t maxCount;      // nodes of at most this many references are left to the threads
    int32_t largest;       // largest task
    // What the threads build the tasks with.
    KDBuildPools* shared;
    void* threadStates;
    float alpha;
    uint32_t maxDepth;
};

// Addresses of every block of a build; resolves the handles.  Lives on the
// driver's stack; the serialiser reads the finished tree through it.
struct KDBuildPools {
    KDBuildContext* ctx;
    const float* pVert;
    uint8_t* refBlock;
    uint8_t* vertBlock;
    float* axisArrays[12];            // axis a: minima, maxima, planar, scratch at 4a .. 4a+3
    uint8_t* listBlock;               // sorted position lists, 4 bytes per refPool byte (uncharged)
    int32_t* classBlock;              // 3 x the root count: where references went (uncharged)
    KDListEntry* pieceBlock;          // 6 x the root count: positions of cut parts (uncharged)
    KDChunkDir nodeDir;
    KDChunkDir listDir;
    KDChunkDir polyDir;

    uint32_t chunkBytes;              // data block of a new chunk (16 MiB, smaller for the threads' own lists)
    KDDeferQueue* defer;              // top of a parallel build: where subtrees are left; else null
    // The largest extents of the two pools that the build has needed, from
    // the cursors at its start (refStart, vertStart) to one past the last
    // byte: the serial build fits at pool cursors P and V when P + refNeed
    // and V + vertNeed are below the pools' ends.
    uint64_t refStart, refNeed;
    uint64_t vertStart, vertNeed;
    uint64_t polyBytes;               // bytes of every polygon record asked for

    static uint8_t* at(const KDChunkDir& d, uint32_t h) {
        return h == 0 ? nullptr : d.data[h >> 24] + (h & 0xFFFFFFu);
    }
    const KDBuildNode* nodes(uint32_t link) const {
        return reinterpret_cast<const KDBuildNode*>(at(nodeDir, link));
    }
    const int32_t* list(uint32_t link) const { return reinterpret_cast<const int32_t*>(at(listDir, link)); }
    int32_t* leafList(uint32_t link) { return reinterpret_cast<int32_t*>(at(listDir, link)); }
    KDBuildNode* node(uint32_t link) { return reinterpret_cast<KDBuildNode*>(at(nodeDir, link)); }
    uint32_t* poly(uint32_t h) const { return reinterpret_cast<uint32_t*>(at(polyDir, h)); }
    KDPrimRef* refs(uint32_t off) const { return reinterpret_cast<KDPrimRef*>(refBlock + off); }
    const float* vert(uint32_t h) const {
        return h < ctx->vertEnd ? pVert + 3 * static_cast<uintptr_t>(h)
                                : reinterpret_cast<const float*>(vertBlock + 12 * static_cast<uintptr_t>(h - ctx->vertEnd));
    }
    // Coordinate on axis of vertex k of a reference's polygon.
    float coord(const KDPrimRef& r, uint32_t k, int axis) const { return vert(poly(r.poly)[k])[axis]; }
};

// ---------------------------------------------------------------------------
// Pools (kdtree_sah_build.cpp).

// Sets up an empty pool table over ctx (all chunk lists and free lists empty).
void localKDPoolsInit(KDBuildPools* pools, KDBuildContext* ctx, const float* pVert, int32_t numVert);
// A request of bytes from a chunk list; *pHandle receives its handle.
// STATUS_BUILD_MEMORY_EXHAUSTED when a chunk is needed and the budget cannot
// cover one (or the list has no slot left), STATUS_NO_MEMORY when its
// allocation fails.  A request larger than a chunk gets a block of its own
// size, charged as header plus data.
ZeltStatus localKDChunkAlloc(KDBuildPools* pools, KDChunk* head, KDChunkDir* dir, uint32_t bytes,
                             uint32_t* pHandle);
// Releases every chunk of a list (data block, then header, in list order).
void localKDChunkRelease(KDChunk* head, KDChunkDir* dir);
// A polygon record of n (0 to 9) vertices: from the free list, else a chunk.
ZeltStatus localKDPolyAlloc(KDBuildPools* pools, uint32_t n, uint32_t* pHandle);
void localKDPolyRelease(KDBuildPools* pools, uint32_t n, uint32_t handle);
// A request of bytes from an arena; *pOffset receives its offset.
ZeltStatus localKDArenaTake(KDArena* arena, uint64_t bytes, uint32_t* pOffset);
// Extremes word of a polygon of n vertices given by coordinates.
uint32_t localKDExtremes(const float* const* v, uint32_t n);

// Clips every triangle to the box and makes the root references of the
// survivors (in triangle order) in refPool; *pFirst receives the offset of
// the first.  Triangles with a non-finite coordinate are left out.  Result
// STATUS_OK, STATUS_BUILD_MEMORY_EXHAUSTED, STATUS_NO_MEMORY, or
// STATUS_BUILD_INCONSISTENT for a polygon of more than nine vertices.
ZeltStatus localClipTrianglesToBox(KDBuildPools* pools, uint32_t* pFirst, int32_t* pCount,
                                   const int32_t* pTrnglIndex, int32_t numTrngl, const BoundBox* pClipBox);

// ---------------------------------------------------------------------------
// Node construction (kdtree_sah_nodes.cpp).

// Grows the tree from the root leaf (count at least 1, references in the
// home array) until every node is split or a finished leaf.
// The root may lie at startDepth (a subtree of a parallel build).  With
// pools->defer set, nodes of at most defer->maxCount references are staged
// as tasks instead of being built (when the queue has room).
ZeltStatus localKDTreeBuildNodes(KDBuildPools* pools, uint32_t root, float alpha, uint32_t maxDepth,
                                 const BoundBox* pRootBox, int32_t startDepth = 0);
// Deals the references of a node being split on d.axis at d.split to the
// lower and upper blocks (room for d.countLeft and d.countRight), cutting
// straddling polygons.  STATUS_BUILD_INCONSISTENT as soon as a side would get
// more references than the search counted, or ends with fewer.
// With cls (may be null; 3 x count entries) it records where each reference
// went, as localKDListsSplit reads it: cls[0..count) the positions, the
// lower and upper positions of the cut ones after them in pairs; *pCuts
// their number.
ZeltStatus localKDClassifyRefs(KDBuildPools* pools, const KDPrimRef* refs, int32_t count, const SplitCandidate& d,
                               KDPrimRef* lower, KDPrimRef* upper, int32_t* cls = nullptr, int32_t* pCuts = nullptr);
// Cuts the polygon of src, which straddles the plane, into the part below
// (*pLower) and the part above (*pUpper); src's record is released.
ZeltStatus localSplitPolygon(KDBuildPools* pools, const KDPrimRef& src, KDPrimRef* pLower, KDPrimRef* pUpper,
                             float split, int axis);

// ---------------------------------------------------------------------------
// Split search (kdtree_sah_split.cpp).

// Leaf-cost factor (10 - 9 alpha) x 0.5057569742202759, rounded to float32.
float localKDLeafCostFactor(float alpha);
// Leaf cost of N references in a box with extents d[3].
double localKDLeafCost(const float d[3], int32_t count);
// Picks the best axis from the three candidates and decides whether a split
// pays; writes the decision (axis -1: leaf).
void localKDDecideSplit(const SplitCandidate cand[3], double leafCost, float f, int32_t count,
                        SplitCandidate* pDecision);
// The search of a node: pDecision->cost holds the leaf cost on entry.  The
// parallel form runs one thread per searched axis on that axis's arrays;
// the serial form searches the axes in turn on the first axis's arrays.
// Both give the same decision.
void localFindBestSplitSortSearch_MT(SplitCandidate* pDecision, const KDBuildPools& pools, const KDPrimRef* refs,
                                     int32_t count, const float box[6], float* const axisArrays[12], float f);
void localFindBestSplitSortSearch(SplitCandidate* pDecision, const KDBuildPools& pools, const KDPrimRef* refs,
                                  int32_t count, const float box[6], float* const axisArrays[12], float f);
// Sweeps sorted positions of one axis (n non-planar, p planar) into *pCand.
void localKDSweepSorted(int axis, const float* minima, const float* maxima, const float* planar, int32_t n,
                        int32_t p, const float box[6], SplitCandidate* pCand);
// The axes the search looks at (wider than 1e-5 when another one is too).
int localKDSearchedAxes(const float box[6], int axes[3]);
void localKDInitCandidates(SplitCandidate cand[3], double leafCost);
// One axis: fills, sorts and sweeps the positions; arrays = minima, maxima,
// planar, scratch (count entries each).  pCand->cost holds the leaf cost.
void localSearchSplitAxis(int axis, const KDBuildPools& pools, const KDPrimRef* refs, int32_t count,
                          const float box[6], float* const arrays[4], SplitCandidate* pCand);
// Sweeps over sorted positions (n >= 1 non-planar).
void localSweepSplitCandidatesNoPlanar(const float* minima, const float* maxima, int32_t n, float b0, float b1,
                                       float a, float b, SplitCandidate* pCand);
// Sweeps with p >= 1 planar positions (n >= 0).
void localSweepSplitCandidates(const float* minima, const float* maxima, const float* planar, int32_t n,
                               int32_t p, float b0, float b1, float a, float b, SplitCandidate* pCand);
// Sorts keys ascending (float order, -0.0 before +0.0) through scratch.
ZeltStatus localRadixSort_32f(float* keys, float* scratch, int32_t n);
// Sorts in place ascending; STATUS_NULL_POINTER, STATUS_BAD_SIZE for n < 1.
ZeltStatus localQuickSort_32f(float* p, int32_t n);

// Runs job(0) .. job(jobs - 1), on up to jobs threads when parallel: as a
// parallel region of its own, or, inside the build's parallel region (where
// the top of the tree runs while threads build subtrees), as tasks that
// idle threads take up.  The jobs must be independent.
template <class Job>
void localKDRunJobs(int jobs, bool parallel, const Job& job) {
    if (!parallel) {
        for (int j = 0; j < jobs; ++j) job(j);
    } else if (omp_in_parallel()) {
        const Job* pj = &job;
#pragma omp taskgroup
        {
            for (int j = 1; j < jobs; ++j) {
#pragma omp task firstprivate(pj, j)
                (*pj)(j);
            }
            job(0);
        }
    } else {
#pragma omp parallel for num_threads(jobs) schedule(static)
        for (int j = 0; j < jobs; ++j) job(j);
    }
}

// ---------------------------------------------------------------------------
// Sorted position lists carried from a node to its children
// (kdtree_sah_lists.cpp).

// Fills and sorts the lists of the root's references; scratch arrays are the
// axis arrays (count entries each).
void localKDListsInit(const KDBuildPools& pools, const KDPrimRef* refs, int32_t count, KDListSet* set,
                      float* const axisArrays[12]);
// The split search of a node from its sorted lists: the same decision as
// localFindBestSplitSortSearch(_MT) on the same references.  Reorders runs of
// zeros inside the lists.
void localKDSearchLists(SplitCandidate* pDecision, const KDBuildPools& pools, const KDPrimRef* refs, int32_t count,
                        const float box[6], const KDListSet& set, float* const axisArrays[12], float f,
                        bool parallel);
// After classification (cls[r] = (position << 1) | side of reference r,
// side 0 lower, 1 upper, or -1 when it was cut; cutAt[2 k] and
// cutAt[2 k + 1] the lower and upper positions of the k-th cut one):
// the children's lists, the parent's dealt in order and the positions of
// the cut parts merged in.  pieces: 6 x numCuts entries.
void localKDListsSplit(const KDBuildPools& pools, const KDListSet& parent, const int32_t* cls, const int32_t* cutAt,
                       int32_t numCuts, const KDPrimRef* lowerRefs, const KDPrimRef* upperRefs, KDListSet* lower,
                       KDListSet* upper, KDListEntry* pieces);

// ---------------------------------------------------------------------------
// Parallel phase (kdtree_sah_parallel.cpp).

// Internal result: the parallel build cannot tell what the serial build
// would have given; the serial build must run.  Never returned to callers.
constexpr ZeltStatus kKDNeedsSerial = 0x7FFF0001;
constexpr int32_t kKDParallelMinTriangles = 4096;   // smaller builds stay serial
constexpr int32_t kKDMaxBuildThreads = 64;         // threads a build uses at most
constexpr int32_t kKDSharedSlots = 64;              // directory slots of the top of a parallel build
constexpr int32_t kKDTaskMinRefs = 256;             // subtrees left to threads hold up to this many or more
constexpr int32_t kKDTaskCapacity = 4096;           // subtrees one build may leave to threads
constexpr uint32_t kKDStageBytesPerTriangle = 96;   // stage of the subtrees' references

// The threads' own chunk lists, which hold parts of the tree until it is
// serialised.
struct KDThreadTrees {
    void* states;
    int32_t count;
};

// Bytes of one thread's working block for tasks of at most largest references.
uint64_t localKDThreadBytes(int32_t largest);
// The threads' pools for tasks of up to q->maxCount references; the top of
// the tree keeps the first kKDSharedSlots slots of each directory.
// STATUS_OK, STATUS_NO_MEMORY or kKDNeedsSerial.
ZeltStatus localKDThreadsInit(KDBuildPools* pools, KDDeferQueue* q, int32_t threads, float alpha, uint32_t maxDepth,
                              KDThreadTrees* pTrees);
// Builds task i on the calling thread of the build's parallel region.
void localKDRunTask(KDDeferQueue* q, int32_t i);
// After every task: one directory for the whole tree, the threads' working
// memory released; *pPolyBytes gets the bytes of all polygon records the
// serial build would have asked for.  STATUS_OK, STATUS_NO_MEMORY, or
// kKDNeedsSerial when a subtree failed or would not have fitted the serial
// build's pools.
ZeltStatus localKDThreadsFinish(KDBuildPools* pools, KDDeferQueue* q, KDThreadTrees* trees, uint64_t* pPolyBytes);
// Whether the chunks of the serial build of this tree (nodes and leaf
// lists exactly, polygon records at most polyBytes) fit the budget left
// after the pools: STATUS_OK or kKDNeedsSerial.
ZeltStatus localKDSerialFits(const KDBuildPools& pools, const KDBuildNode* root, uint64_t polyBytes,
                             int64_t remainingAtStart);
// Releases the threads' working blocks and polygon chunks, with all also
// their node and list chunks and the states.
void localKDThreadRelease(KDBuildPools* pools, KDThreadTrees* trees, bool all);

#endif  // ZELT_RAYTRACE_KDTREE_SAH_H
