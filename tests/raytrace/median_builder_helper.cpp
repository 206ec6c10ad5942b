/*
 * Builds a KD-tree top-down from a triangle mesh and hands it to the library's serialiser.
 * medianBuildTree reserves the root slot, then Builder recurses, each call filling a slot its
 * caller has already allocated. Nodes and leaf lists grow in one shared BuildTree and refer to
 * each other by index, so serializeBuildTree turns them into pointers only once the tree is
 * complete.
 */
#include "raytrace/median_builder_helper.h"

#include <algorithm>
#include <cstring>

namespace zelt_test {

KDBuildNode BuildTree::leaf(const std::vector<int32_t>& idx) {
    // The list's start is read before the insert: with 5 entries stored and 3 in idx, the record
    // holds count 3 and start 5.
    KDBuildNode n{kKDBuildLeaf, static_cast<uint32_t>(idx.size()), static_cast<uint32_t>(lists.size())};
    lists.insert(lists.end(), idx.begin(), idx.end());
    return n;
}

KDBuildNode BuildTree::interior(uint32_t axis, float split, uint32_t pair) {
    uint32_t b;
    // Stores the float's bit pattern, not its rounded value: 1.0f becomes 0x3F800000.
    std::memcpy(&b, &split, 4);
    return KDBuildNode{axis, b, pair};
}

ZeltStatus serializeBuildTree(const BuildTree& t, KDTreeNode** ppTree, int32_t* pSizeBytes) {
    const KDArrayPool pool{t.nodes.data(), t.lists.data()};
    return localKDTreeSerialize(pool, &t.nodes[t.root], ppTree, pSizeBytes);
}

namespace {

struct Builder {
    const float* vert;
    const int32_t* tri;
    int32_t maxLeaf, maxDepth;
    bool cycle;
    double straddleLimit;
    BuildTree out;

    float coord(int32_t t, int k, int a) const {
        // Index records are four ints wide, with the corners in the first three.
        return vert[3 * static_cast<size_t>(tri[4 * static_cast<size_t>(t) + k]) + a];
    }
    float lo(int32_t t, int a) const { return std::min({coord(t, 0, a), coord(t, 1, a), coord(t, 2, a)}); }
    float hi(int32_t t, int a) const { return std::max({coord(t, 0, a), coord(t, 1, a), coord(t, 2, a)}); }

    // Fills out.nodes[slot] with the subtree over idx.
    void build(uint32_t slot, const std::vector<int32_t>& idx, int32_t depth) {
        if (static_cast<int32_t>(idx.size()) <= maxLeaf || depth >= maxDepth) {
            out.nodes[slot] = out.leaf(idx);
            return;
        }
        int axis = depth % 3;
        if (!cycle) {
            float ext[3];
            for (int a = 0; a < 3; ++a) {
                float mn = 1e30f, mx = -1e30f;
                for (int32_t t : idx) mn = std::min(mn, lo(t, a)), mx = std::max(mx, hi(t, a));
                ext[a] = mx - mn;
            }
            // Strict comparisons let the lower axis win ties.
            axis = ext[1] > ext[0] ? 1 : 0;
            if (ext[2] > ext[axis]) axis = 2;
        }
        std::vector<float> centre;
        for (int32_t t : idx) centre.push_back(0.5f * (lo(t, axis) + hi(t, axis)));
        std::nth_element(centre.begin(), centre.begin() + centre.size() / 2, centre.end());
        // For an even count this is the upper median: of 4 centres, the third smallest.
        const float split = centre[centre.size() / 2];
        std::vector<int32_t> below, above;
        for (int32_t t : idx) {
            // Both tests include equality, so a triangle lying in the plane goes to both sides.
            if (lo(t, axis) <= split) below.push_back(t);
            if (hi(t, axis) >= split) above.push_back(t);
        }
        // Stop where many triangles straddle the plane: splitting on would
        // only copy them into ever smaller cells.
        const bool allBoth = below.size() == idx.size() && above.size() == idx.size();
        // With 10 triangles and a limit of 1.5, 15 references still split but 16 make a leaf.
        if (allBoth || static_cast<double>(below.size() + above.size()) > straddleLimit * idx.size()) {
            out.nodes[slot] = out.leaf(idx);
            return;
        }
        const uint32_t pair = static_cast<uint32_t>(out.nodes.size());
        // Both children are allocated before recursing, which keeps them adjacent. The resize may
        // move the array, so slots are passed as indices, not references.
        out.nodes.resize(out.nodes.size() + 2);
        out.nodes[slot] = BuildTree::interior(static_cast<uint32_t>(axis), split, pair);
        build(pair, below, depth + 1);
        build(pair + 1, above, depth + 1);
    }
};

}  // namespace

BuildTree medianBuildTree(const float* vert, const int32_t* tri, int32_t numTrngl, int32_t maxLeaf,
                          int32_t maxDepth, bool cycleAxes, double straddleLimit) {
    Builder b{vert, tri, maxLeaf, maxDepth, cycleAxes, straddleLimit, {}};
    b.out.nodes.resize(1);
    b.out.root = 0;
    std::vector<int32_t> all(numTrngl > 0 ? numTrngl : 0);
    for (int32_t i = 0; i < numTrngl; ++i) all[i] = i;
    b.build(0, all, 0);
    return b.out;
}

}  // namespace zelt_test
