// A small median-split KD-tree builder for tests: it makes interior-node
// trees through the library's own serialiser before any production builder
// is involved, so traversal over interior nodes can be tested on its own.
#ifndef ZELT_TESTS_RAYTRACE_MEDIAN_BUILDER_HELPER_H
#define ZELT_TESTS_RAYTRACE_MEDIAN_BUILDER_HELPER_H

#include <cstdint>
#include <vector>

#include "raytrace/kdtree.h"

namespace zelt_test {

// A build tree in two arrays: nodes (children of an interior node are two
// consecutive records) and the leaves' index lists.  Links are element
// indices, resolved by KDArrayPool.
struct BuildTree {
    std::vector<KDBuildNode> nodes;
    std::vector<int32_t> lists;
    uint32_t root = 0;
    // Appends a leaf record's list and returns the node to store.
    KDBuildNode leaf(const std::vector<int32_t>& idx);
    // An interior record over the child pair at index pair.
    static KDBuildNode interior(uint32_t axis, float split, uint32_t pair);
};

// Serialises a build tree with localKDTreeSerialize.
ZeltStatus serializeBuildTree(const BuildTree& t, KDTreeNode** ppTree, int32_t* pSizeBytes);

// Median-split tree over the triangles: each node splits its widest axis (or
// cycles the axes when cycleAxes) at the median of the triangles' centres; a
// triangle goes to every side its bounding box touches.  A node becomes a
// leaf at maxLeaf triangles or fewer, at depth maxDepth, when every triangle
// would go to both sides, or when the two sides together would hold more
// than straddleLimit times its triangles (2 or more: never).
BuildTree medianBuildTree(const float* vert, const int32_t* tri, int32_t numTrngl, int32_t maxLeaf,
                          int32_t maxDepth, bool cycleAxes = false, double straddleLimit = 1.5);

}  // namespace zelt_test

#endif
