// Decoder of a KD-tree block, written from the block format independently of
// the library's readers.  It checks every invariant a traversal relies on and
// lists the leaves in walk order.
#ifndef ZELT_TESTS_RAYTRACE_KDTREE_DECODE_HELPER_H
#define ZELT_TESTS_RAYTRACE_KDTREE_DECODE_HELPER_H

#include <cstdint>
#include <string>
#include <vector>

#include "zelt.h"

namespace zelt_test {

struct DecodedLeaf {
    std::vector<int32_t> idx;
    int32_t depth;
    bool packed;
    uint32_t offset;  // byte offset of the leaf node
};

struct DecodedTree {
    std::string error;          // empty when every invariant holds
    int32_t nodeBytes = 0;      // end of the node area
    int32_t interiorCount = 0;
    int32_t maxDepth = 0;       // deepest leaf (root = 0)
    std::vector<DecodedLeaf> leaves;
    bool ok() const { return error.empty(); }
};

// Checks: the two zero words; interior offsets positive, multiples of 8, the
// child pairs in pre-order right after one another; general-leaf lists after
// the node area, in walk order, without gaps, ending at sizeBytes; packed
// leaves well formed; every index in [0, numTrngl); depth at most maxDepth.
DecodedTree decodeKDTree(const KDTreeNode* block, int32_t sizeBytes, int32_t numTrngl, int32_t maxDepth = 50);

}  // namespace zelt_test

#endif
