/*
 * Walks a serialised block from its root node and rebuilds its leaves, stopping at the first
 * broken rule. After checks on the size and the words at 8 and 12, the recursive walkNodes follows
 * the child pairs, moves pairCursor along and notes in listOffsets where each general leaf's list
 * starts. The end of the node area is known once that walk is done, so a second loop then compares
 * the noted offsets with a gap-free sequence. On failure the result keeps the error and whatever
 * was decoded before it.
 */
#include "raytrace/kdtree_decode_helper.h"

#include <cstring>

namespace zelt_test {

namespace {

struct Decoder {
    const uint8_t* base;
    int64_t size;
    int32_t numTrngl, depthLimit;
    int64_t pairCursor = 32;
    int64_t listCursor = 0;
    DecodedTree out;

    bool fail(const std::string& what, int64_t off) {
        // The first message wins; the false result then unwinds the recursion through the && in
        // walkNodes.
        if (out.error.empty()) out.error = what + " at node offset " + std::to_string(off);
        return false;
    }
    void words(int64_t off, uint32_t* w0, uint32_t* w1) const {
        std::memcpy(w0, base + off, 4);
        std::memcpy(w1, base + off + 4, 4);
    }
    bool checkIndex(int32_t i, int64_t off) {
        if (i < 0 || i >= numTrngl) return fail("index " + std::to_string(i) + " out of range", off);
        return true;
    }
    // First walk: node layout; lists are checked once nodeBytes is known.
    bool walkNodes(int64_t off, int32_t depth) {
        if (depth > depthLimit) return fail("depth " + std::to_string(depth) + " beyond limit", off);
        uint32_t w0, w1;
        words(off, &w0, &w1);
        // Bit 31 clear means an interior node: bits 0 and 1 are the axis, bit 2 must be zero, the
        // rest is the distance to the child pair. A word of 18 gives axis 2 and distance 16.
        if ((w0 & 0x80000000u) == 0) {
            const int64_t rel = w0 & ~7u;
            if ((w0 & 3u) == 3u) return fail("axis 3", off);
            if (w0 & 4u) return fail("offset not a multiple of 8", off);
            if (rel <= 0) return fail("non-positive child offset", off);
            const int64_t pair = off + rel;
            // Pairs sit in pre-order: the root's at 16, the others from 32 on.
            const int64_t expect = off == 0 ? 16 : pairCursor;
            if (pair != expect) return fail("child pair not in pre-order", off);
            if (off != 0) pairCursor += 16;
            // Tested before descending, because words reads both children without a bounds check.
            if (pair + 16 > size) return fail("child pair outside the block", off);
            ++out.interiorCount;
            return walkNodes(pair, depth + 1) && walkNodes(pair + 8, depth + 1);
        }
        DecodedLeaf leaf{{}, depth, (w1 & 0x80000000u) != 0, static_cast<uint32_t>(off)};
        if (depth > out.maxDepth) out.maxDepth = depth;
        if (leaf.packed) {
            const uint32_t count = w1 & 3u, main = (w1 & 0x7FFFFFFCu) >> 2, low = w0 & 0x7FFFFFFFu;
            if (count == 0) return fail("packed leaf of count 0", off);
            if (count == 1) {
                if (main != 0) return fail("packed single leaf with a main field", off);
                leaf.idx = {static_cast<int32_t>(low)};
            } else if (count == 2) {
                leaf.idx = {static_cast<int32_t>(low), static_cast<int32_t>(main)};
            } else {
                // Example: w0 0x80040002 and w1 0x8000001F give main 7, dlo 4 and dhi 2, so the
                // indices are 3, 7 and 9.
                const uint32_t dlo = low >> 16, dhi = w0 & 0xFFFFu;
                if (dlo > main) return fail("packed triple below zero", off);
                leaf.idx = {static_cast<int32_t>(main - dlo), static_cast<int32_t>(main),
                            static_cast<int32_t>(main + dhi)};
            }
        } else {
            if (w0 & 3u) return fail("general leaf offset with low bits", off);
            const int64_t rel = static_cast<int32_t>(w0);  // negative
            const int64_t list = off - rel;
            const int32_t count = static_cast<int32_t>(w1);
            // Bit 31 of w1 is clear here, so count is not negative, and the 64-bit sum cannot wrap
            // for a huge count.
            if (list < 16 || list + 4 * static_cast<int64_t>(count) > size)
                return fail("general list outside the block", off);
            for (int32_t i = 0; i < count; ++i) {
                int32_t x;
                std::memcpy(&x, base + list + 4 * i, 4);
                leaf.idx.push_back(x);
            }
            listOffsets.push_back(list);
        }
        for (int32_t i : leaf.idx)
            if (!checkIndex(i, off)) return false;
        out.leaves.push_back(leaf);
        return true;
    }
    std::vector<int64_t> listOffsets;
};

}  // namespace

DecodedTree decodeKDTree(const KDTreeNode* block, int32_t sizeBytes, int32_t numTrngl, int32_t maxDepth) {
    Decoder d{reinterpret_cast<const uint8_t*>(block), sizeBytes, numTrngl, maxDepth, 32, 0, {}, {}};
    if (sizeBytes < 16 || (sizeBytes & 3)) {
        d.out.error = "block size " + std::to_string(sizeBytes);
        return d.out;
    }
    uint32_t z0, z1;
    d.words(8, &z0, &z1);
    if (z0 != 0 || z1 != 0) {
        d.out.error = "words at 8 and 12 not zero";
        return d.out;
    }
    if (!d.walkNodes(0, 0)) return d.out;
    uint32_t r0, r1;
    d.words(0, &r0, &r1);
    // A root leaf has no child pair, so its node area ends after the two zero words.
    const int64_t nodeBytes = (r0 & 0x80000000u) ? 16 : d.pairCursor;
    d.out.nodeBytes = static_cast<int32_t>(nodeBytes);
    // General lists: in walk order, one after another, from nodeBytes on.
    int64_t cursor = nodeBytes;
    size_t k = 0;
    for (const DecodedLeaf& leaf : d.out.leaves) {
        if (leaf.packed) continue;
        if (d.listOffsets[k] != cursor) {
            d.fail("general list not at the list cursor", leaf.offset);
            return d.out;
        }
        cursor += 4 * static_cast<int64_t>(leaf.idx.size());
        // listOffsets has one entry per general leaf, empty ones included, so k skips the packed
        // leaves.
        ++k;
    }
    // Without lists the cursor is still nodeBytes, so spare bytes behind the nodes are caught too.
    if (cursor != sizeBytes) d.out.error = "lists end at " + std::to_string(cursor) + ", size " +
                                           std::to_string(sizeBytes);
    return d.out;
}

}  // namespace zelt_test
