// Internal interface of the KD-tree: the block format (node and leaf readers,
// the packing test), the serialiser that turns a builder's tree into a block,
// the one-leaf build and the surface-area build.  None of this is exported.
//
// Block layout (byte offsets from the block start, every node 8-byte aligned):
//   0                      the root node
//   8                      two zero words
//   16                     child pairs of the interior nodes, in pre-order
//   nodeBytes              index lists of the general leaves, walk order
//   nodeBytes + listBytes  end of the reported size
// A KDTreeNode is two words:
//   interior      word0 = (offset to the child pair) | axis (bits 0-1),
//                 word1 = split coordinate (float32 bits)
//   general leaf  word0 = (node offset - list offset), negative, bits 0-1 zero,
//                 word1 = count (>= 0, bit 31 clear)
//   packed leaf   word0 = 0x80000000 | payload, word1 = 0x80000000 |
//                 (main << 2) | count, count 1 to 3 (see kdLeafIndices).
// Every offset inside a block stays below 2^31, which keeps bit 31 of word0
// free for the leaf mark.
#ifndef ZELT_RAYTRACE_KDTREE_H
#define ZELT_RAYTRACE_KDTREE_H

#include <cstdint>
#include <cstring>

#include "frame/frame.h"
#include "zelt.h"

// ---------------------------------------------------------------------------
// Node and leaf readers, used by every traversal.

constexpr uint32_t kKDLeafBit = 0x80000000u;     // word0: leaf
constexpr uint32_t kKDPackedBit = 0x80000000u;   // word1 of a leaf: packed
// Largest number of bytes a block may report: every offset must stay below
// 2^31, and the allocation is 8 bytes more than the size rounded down to 8.
constexpr int64_t kKDMaxBlockBytes = 0x7FFFFFF7;

inline bool kdIsLeaf(const KDTreeNode* n) { return (n->word0 & kKDLeafBit) != 0; }
// Interior nodes only.
inline uint32_t kdInteriorAxis(const KDTreeNode* n) { return n->word0 & 3u; }
inline const KDTreeNode* kdChildPair(const KDTreeNode* n) {
    return reinterpret_cast<const KDTreeNode*>(reinterpret_cast<const char*>(n) +
                                               (n->word0 & ~7u));
}
inline float kdSplit(const KDTreeNode* n) {
    float f;
    std::memcpy(&f, &n->word1, 4);
    return f;
}
// Leaves only.
inline bool kdIsPackedLeaf(const KDTreeNode* n) { return (n->word1 & kKDPackedBit) != 0; }
// Address of a general leaf's list: the node address minus the 32-bit offset
// in word0, sign-extended on 64-bit targets (so modulo 2^32 on 32-bit ones).
inline const int32_t* kdGeneralList(const KDTreeNode* n) {
    const int32_t off = static_cast<int32_t>(n->word0 & ~3u);
    return reinterpret_cast<const int32_t*>(reinterpret_cast<const char*>(n) -
                                            static_cast<intptr_t>(off));
}
// Reads a leaf: returns its index count and points *ppList at the indices,
// either the general list inside the block or packed[] (three slots) filled
// from the node words.
inline int32_t kdLeafIndices(const KDTreeNode* n, int32_t packed[3], const int32_t** ppList) {
    const uint32_t w0 = n->word0, w1 = n->word1;
    if ((w1 & kKDPackedBit) == 0) {
        *ppList = kdGeneralList(n);
        return static_cast<int32_t>(w1);
    }
    const int32_t count = static_cast<int32_t>(w1 & 3u);
    const int32_t main = static_cast<int32_t>((w1 & 0x7FFFFFFCu) >> 2);
    const uint32_t low = w0 & 0x7FFFFFFFu;
    if (count == 3) {
        packed[0] = main - static_cast<int32_t>(low >> 16);
        packed[1] = main;
        packed[2] = main + static_cast<int32_t>(w0 & 0xFFFFu);
    } else {
        packed[0] = static_cast<int32_t>(low);
        packed[1] = main;
    }
    *ppList = packed;
    return count;
}

// ---------------------------------------------------------------------------
// Packing test: true when a leaf of count indices (list order) fits the node
// itself; then *pWord0 and *pWord1 receive the packed words.  Leaves of 0 or
// of 4 and more indices never pack.
bool kdPackLeaf(const int32_t* list, int32_t count, uint32_t* pWord0, uint32_t* pWord1);

// ---------------------------------------------------------------------------
// The builder's node as the serialiser reads it: 12 bytes on both targets.
// kind: 0, 1, 2 interior split on x, y, z; 3 leaf.  splitOrCount: split
// coordinate bits (interior) or index count (leaf).  link: a 32-bit handle
// of the child pair (interior; the two children are consecutive records,
// lower side first) or of the leaf's int32 index list, resolved by a pool.
struct KDBuildNode {
    uint32_t kind;
    uint32_t splitOrCount;
    uint32_t link;
};
static_assert(sizeof(KDBuildNode) == 12, "KDBuildNode is three 32-bit words");
constexpr uint32_t kKDBuildLeaf = 3;

// A pool resolves handles:   const KDBuildNode* nodes(uint32_t link) const;
//                            const int32_t* list(uint32_t link) const;
// The simplest pool: handles are element indices into two arrays.
struct KDArrayPool {
    const KDBuildNode* nodeBase;
    const int32_t* listBase;
    const KDBuildNode* nodes(uint32_t link) const { return nodeBase + link; }
    const int32_t* list(uint32_t link) const { return listBase + link; }
};

// Sizing pass: adds 8 to *pNodeBytes for every node of the subtree at pNode
// (the node included) and 4 x count to *pListBytes for every leaf of it that
// is written in the general form.  64-bit sums, so no tree wraps them.
template <class Pool>
void localKDTreeSizeSubtree(const Pool& pool, const KDBuildNode* pNode, int64_t* pNodeBytes,
                            int64_t* pListBytes) {
    for (;;) {
        *pNodeBytes += 8;
        if (pNode->kind != kKDBuildLeaf) {
            const KDBuildNode* pair = pool.nodes(pNode->link);
            localKDTreeSizeSubtree(pool, pair, pNodeBytes, pListBytes);
            pNode = pair + 1;
            continue;
        }
        uint32_t w0, w1;
        const int32_t count = static_cast<int32_t>(pNode->splitOrCount);
        if (!kdPackLeaf(count > 0 ? pool.list(pNode->link) : nullptr, count, &w0, &w1))
            *pListBytes += 4 * static_cast<int64_t>(pNode->splitOrCount);
        return;
    }
}

// Writes one leaf into slot: packed when it fits, otherwise as a general leaf
// whose list goes to *pListCursor (advanced).
template <class Pool>
void localKDTreeWriteLeaf(const Pool& pool, const KDBuildNode* pNode, KDTreeNode* pSlot,
                          int32_t** pListCursor) {
    const int32_t count = static_cast<int32_t>(pNode->splitOrCount);
    const int32_t* list = count > 0 ? pool.list(pNode->link) : nullptr;
    uint32_t w0, w1;
    if (kdPackLeaf(list, count, &w0, &w1)) {
        pSlot->word0 = w0;
        pSlot->word1 = w1;
        return;
    }
    int32_t* dst = *pListCursor;
    pSlot->word1 = static_cast<uint32_t>(count);
    pSlot->word0 = static_cast<uint32_t>(reinterpret_cast<char*>(pSlot) - reinterpret_cast<char*>(dst));
    if (count > 0) std::memcpy(dst, list, 4 * static_cast<size_t>(count));
    *pListCursor = dst + (count > 0 ? count : 0);
}

// Writing pass: the subtree at pNode with its root node at pSlot.  Child
// pairs go to *pPairCursor in pre-order, general lists to *pListCursor (lower
// subtree before upper); both cursors are advanced.
template <class Pool>
void localKDTreeWriteSubtree(const Pool& pool, const KDBuildNode* pNode, KDTreeNode* pSlot,
                             int32_t** pListCursor, KDTreeNode** pPairCursor) {
    while (pNode->kind != kKDBuildLeaf) {
        pSlot->word1 = pNode->splitOrCount;
        KDTreeNode* pair = *pPairCursor;
        pSlot->word0 = static_cast<uint32_t>(reinterpret_cast<char*>(pair) - reinterpret_cast<char*>(pSlot)) |
                       (pNode->kind & 3u);
        *pPairCursor = pair + 2;
        const KDBuildNode* children = pool.nodes(pNode->link);
        localKDTreeWriteSubtree(pool, children, pair, pListCursor, pPairCursor);
        pNode = children + 1;
        pSlot = pair + 1;
    }
    localKDTreeWriteLeaf(pool, pNode, pSlot, pListCursor);
}

// Serialises the build tree at pRoot into one new block (allocated through
// ownAllocArray8).  On success stores the block and its reported size and
// returns STATUS_OK.  A block that cannot be allocated, or whose size would
// not fit the format's 31-bit offsets, gives STATUS_NO_MEMORY with neither
// output written.  The build tree is only read.
template <class Pool>
ZeltStatus localKDTreeSerialize(const Pool& pool, const KDBuildNode* pRoot, KDTreeNode** ppTree,
                                int32_t* pSizeBytes) {
    int64_t nodeBytes = 16, listBytes = 0;
    if (pRoot->kind != kKDBuildLeaf) {
        const KDBuildNode* pair = pool.nodes(pRoot->link);
        localKDTreeSizeSubtree(pool, pair, &nodeBytes, &listBytes);
        localKDTreeSizeSubtree(pool, pair + 1, &nodeBytes, &listBytes);
    } else {
        uint32_t w0, w1;
        const int32_t count = static_cast<int32_t>(pRoot->splitOrCount);
        if (!kdPackLeaf(count > 0 ? pool.list(pRoot->link) : nullptr, count, &w0, &w1))
            listBytes = 4 * static_cast<int64_t>(pRoot->splitOrCount);
    }
    const int64_t total = nodeBytes + listBytes;
    if (total > kKDMaxBlockBytes) return STATUS_NO_MEMORY;
    KDTreeNode* block = static_cast<KDTreeNode*>(ownAllocArray8(static_cast<int32_t>((total >> 3) + 1)));
    if (block == nullptr) return STATUS_NO_MEMORY;
    block[1].word0 = 0;
    block[1].word1 = 0;
    int32_t* listCursor = reinterpret_cast<int32_t*>(reinterpret_cast<char*>(block) + nodeBytes);
    if (pRoot->kind != kKDBuildLeaf) {
        block[0].word1 = pRoot->splitOrCount;
        block[0].word0 = 16u | (pRoot->kind & 3u);
        KDTreeNode* pairCursor = block + 4;
        const KDBuildNode* pair = pool.nodes(pRoot->link);
        localKDTreeWriteSubtree(pool, pair, block + 2, &listCursor, &pairCursor);
        localKDTreeWriteSubtree(pool, pair + 1, block + 3, &listCursor, &pairCursor);
    } else {
        localKDTreeWriteLeaf(pool, pRoot, block, &listCursor);
    }
    *ppTree = block;
    *pSizeBytes = static_cast<int32_t>(total);
    return STATUS_OK;
}

// ---------------------------------------------------------------------------
// Builds.

// The one-leaf block: a general root leaf holding 0 .. numTrngl - 1.
// STATUS_NO_MEMORY, outputs untouched, when the block cannot be allocated or
// its size 4 x numTrngl + 16 does not fit the format.
ZeltStatus localKDTreeBuildSimple(int32_t numTrngl, KDTreeNode** ppTree, int32_t* pSizeBytes);

// The surface-area build (parameters already checked by the front end).
ZeltStatus localKDTreeBuildSAH(const float* pVert, const int32_t* pTrnglIndex, int32_t numVert,
                               int32_t numTrngl, KDTreeNode** ppTree, int32_t* pSizeBytes, float alpha,
                               uint32_t maxDepth, uint64_t budgetBytes, const BoundBox* pClipBox);

// Largest depth a build accepts; the traversal stack holds this many entries.
constexpr uint32_t kKDMaxDepth = 50;

#endif  // ZELT_RAYTRACE_KDTREE_H
