// KD-tree block format: packing of small leaves, the serialiser's layout,
// the readers, the size limit and the release.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "raytrace/kdtree.h"
#include "raytrace/kdtree_decode_helper.h"
#include "raytrace/median_builder_helper.h"
#include "raytrace/scene_gen_helper.h"
#include "support/test_util.h"
#include "support/zelcore_double.h"

namespace {

using zelt_test::BuildTree;
using zelt_test::bits;

std::vector<uint32_t> blockWords(const KDTreeNode* b, int32_t size) {
    const uint32_t* w = reinterpret_cast<const uint32_t*>(b);
    return std::vector<uint32_t>(w, w + size / 4);
}

// Serialises a tree that is one root leaf.
struct RootLeaf {
    KDTreeNode* tree = nullptr;
    int32_t size = -1;
    ZeltStatus st;
    explicit RootLeaf(const std::vector<int32_t>& idx) {
        BuildTree t;
        t.nodes.push_back(t.leaf(idx));
        st = zelt_test::serializeBuildTree(t, &tree, &size);
    }
    ~RootLeaf() { zeltKDTreeFree(tree); }
};

struct LeafCase {
    std::vector<int32_t> idx;
    std::vector<uint32_t> words;     // the whole block
    std::vector<int32_t> readBack;   // indices in reader order
};

TEST(KDTreeFormat, RootLeafBlocks) {
    const LeafCase cases[] = {
        {{}, {0xFFFFFFF0u, 0, 0, 0}, {}},
        {{5}, {0x80000005u, 0x80000001u, 0, 0}, {5}},
        {{0x7FFFFFFF}, {0xFFFFFFFFu, 0x80000001u, 0, 0}, {0x7FFFFFFF}},
        {{7, 3, 9}, {0x80040002u, 0x8000001Fu, 0, 0}, {3, 7, 9}},
        {{10, 10, 10}, {0x80000000u, 0x8000002Bu, 0, 0}, {10, 10, 10}},
        {{0x20000000, 5}, {0xA0000000u, 0x80000016u, 0, 0}, {0x20000000, 5}},
        {{5, 0x20000000}, {0xA0000000u, 0x80000016u, 0, 0}, {0x20000000, 5}},
        {{1, 2}, {0x80000002u, 0x80000006u, 0, 0}, {2, 1}},
        // Packing limits of three: mid - lo 32767 and hi - mid 65535 still pack.
        {{100, 100 + 32767, 100 + 32767 + 65535},
         {0x80000000u | (32767u << 16) | 65535u, 0x80000000u | ((100u + 32767u) << 2) | 3u, 0, 0},
         {100, 100 + 32767, 100 + 32767 + 65535}},
        // General leaves: lists at offset 16.
        {{0, 40000, 40001}, {0xFFFFFFF0u, 3, 0, 0, 0, 40000, 40001}, {0, 40000, 40001}},
        {{0, 32768, 32769}, {0xFFFFFFF0u, 3, 0, 0, 0, 32768, 32769}, {0, 32768, 32769}},
        {{0, 1, 65537}, {0xFFFFFFF0u, 3, 0, 0, 0, 1, 65537}, {0, 1, 65537}},
        {{0x20000000, 0x20000001}, {0xFFFFFFF0u, 2, 0, 0, 0x20000000, 0x20000001}, {0x20000000, 0x20000001}},
        {{1, 0x20000000, 0x20000001}, {0xFFFFFFF0u, 3, 0, 0, 1, 0x20000000, 0x20000001},
         {1, 0x20000000, 0x20000001}},
        {{-1}, {0xFFFFFFF0u, 1, 0, 0, 0xFFFFFFFFu}, {-1}},
        {{4, -2}, {0xFFFFFFF0u, 2, 0, 0, 4, 0xFFFFFFFEu}, {4, -2}},
        {{1, 2, 3, 4}, {0xFFFFFFF0u, 4, 0, 0, 1, 2, 3, 4}, {1, 2, 3, 4}},
    };
    for (const LeafCase& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.idx));
        zeltcore_double::Scope scope;
        RootLeaf r(c.idx);
        ASSERT_EQ(r.st, STATUS_OK);
        EXPECT_EQ(r.size, static_cast<int32_t>(4 * c.words.size()));
        EXPECT_EQ(blockWords(r.tree, r.size), c.words);
        // One allocation of ((size >> 3) + 1) 8-byte elements.
        EXPECT_EQ(zeltcore_double::counters().mallocCalls, 1);
        EXPECT_EQ(zeltcore_double::counters().lastRequest, 8 * ((r.size >> 3) + 1));
        ASSERT_TRUE(kdIsLeaf(r.tree));
        int32_t packed[3];
        const int32_t* list;
        const int32_t n = kdLeafIndices(r.tree, packed, &list);
        EXPECT_EQ(std::vector<int32_t>(list, list + n), c.readBack);
    }
}

TEST(KDTreeFormat, PackingTestAgreesWithTheLimits) {
    struct Case {
        std::vector<int32_t> idx;
        bool packs;
    };
    const Case cases[] = {
        {{0}, true},         {{-5}, false},          {{0x1FFFFFFF, 0x7FFFFFFF}, true},
        {{0x7FFFFFFF, 0x1FFFFFFF}, true},  {{0x20000000, 0x20000000}, false},
        {{3, 0x1FFFFFFF, 0x1FFFFFFF + 65535}, false},
        {{0x1FFFFFFF - 1, 0x1FFFFFFF, 0x1FFFFFFF}, true}, {{0, 0x20000000, 0x20000000}, false},
        {{9, 2, 5}, true},   {{5, -1, 6}, false},     {{0, 0, 65536}, false},
    };
    for (const Case& c : cases) {
        uint32_t w0 = 0, w1 = 0;
        const bool got = kdPackLeaf(c.idx.data(), static_cast<int32_t>(c.idx.size()), &w0, &w1);
        EXPECT_EQ(got, c.packs) << ::testing::PrintToString(c.idx);
        if (!got) continue;
        // A packed node reads back as the sorted (three) or listed indices.
        KDTreeNode n{w0, w1};
        int32_t packed[3];
        const int32_t* list;
        const int32_t cnt = kdLeafIndices(&n, packed, &list);
        std::vector<int32_t> got3(list, list + cnt), want = c.idx;
        std::sort(got3.begin(), got3.end());
        std::sort(want.begin(), want.end());
        EXPECT_EQ(got3, want) << ::testing::PrintToString(c.idx);
    }
}

// Interior root on x whose lower child splits on z: the lower child's pair
// follows at 32, the upper leaf's list after all nodes.
TEST(KDTreeFormat, InteriorLayoutInPreOrder) {
    BuildTree t;
    t.nodes.resize(5);
    t.nodes[0] = BuildTree::interior(0, 1.5f, 1);
    t.nodes[1] = BuildTree::interior(2, -2.0f, 3);
    t.nodes[2] = t.leaf({0, 1, 2, 3});  // general
    t.nodes[3] = t.leaf({7});          // packed
    t.nodes[4] = t.leaf({});           // empty general leaf
    KDTreeNode* tree = nullptr;
    int32_t size = 0;
    ASSERT_EQ(zelt_test::serializeBuildTree(t, &tree, &size), STATUS_OK);
    // Nodes: root, zero pair, pair(16: lower interior, 24: upper leaf), pair(32, 40); lists from 48.
    const std::vector<uint32_t> want = {
        16u | 0u, bits(1.5f), 0, 0,
        16u | 2u, bits(-2.0f),                 // node 16: pair at 32
        static_cast<uint32_t>(24 - 48), 4,     // node 24: general leaf, list at 48
        0x80000007u, 0x80000001u,              // node 32
        static_cast<uint32_t>(40 - 48), 0,     // node 40: empty, walked before node 24
        0, 1, 2, 3};
    EXPECT_EQ(size, 64);
    EXPECT_EQ(blockWords(tree, size), want);
    EXPECT_FALSE(kdIsLeaf(tree));
    EXPECT_EQ(kdInteriorAxis(tree), 0u);
    EXPECT_EQ(kdChildPair(tree), tree + 2);
    EXPECT_EQ(kdSplit(tree), 1.5f);
    EXPECT_EQ(kdChildPair(tree + 2), tree + 4);
    int32_t packed[3];
    const int32_t* list;
    EXPECT_EQ(kdLeafIndices(tree + 3, packed, &list), 4);
    EXPECT_EQ(list, reinterpret_cast<const int32_t*>(tree + 6));
    EXPECT_EQ(kdLeafIndices(tree + 5, packed, &list), 0);
    const zelt_test::DecodedTree d = zelt_test::decodeKDTree(tree, size, 8);
    EXPECT_TRUE(d.ok()) << d.error;
    EXPECT_EQ(d.interiorCount, 2);
    EXPECT_EQ(d.maxDepth, 2);
    zeltKDTreeFree(tree);
}

// Median-split trees over random soups decode cleanly, and every triangle
// whose box lies in a leaf's cell is listed there (here: each triangle is
// in at least one leaf).
TEST(KDTreeFormat, MedianTreesDecode) {
    for (int32_t n : {1, 2, 3, 7, 64, 500}) {
        SCOPED_TRACE(n);
        const zelt_test::Mesh m = zelt_test::randomSoup(1000 + n, n, 10.0f, 1.5f);
        const BuildTree bt = zelt_test::medianBuildTree(m.vert.data(), m.tri.data(), n, 2, 20);
        KDTreeNode* tree = nullptr;
        int32_t size = 0;
        ASSERT_EQ(zelt_test::serializeBuildTree(bt, &tree, &size), STATUS_OK);
        const zelt_test::DecodedTree d = zelt_test::decodeKDTree(tree, size, n);
        ASSERT_TRUE(d.ok()) << d.error;
        std::vector<int> seen(n, 0);
        bool anyPacked = false;
        for (const auto& leaf : d.leaves) {
            anyPacked |= leaf.packed;
            for (int32_t i : leaf.idx) seen[i] = 1;
        }
        EXPECT_EQ(std::count(seen.begin(), seen.end(), 1), n);
        if (n >= 3) {
            EXPECT_TRUE(anyPacked);
        }
        zeltKDTreeFree(tree);
    }
}

// A leaf whose list would push the block past 31-bit offsets is refused
// before anything is allocated (the sizing pass never reads long lists).
TEST(KDTreeFormat, OversizedBlockIsRefusedUntouched) {
    zeltcore_double::Scope scope;
    const uint32_t counts[] = {0x1FFFFFFEu, 0x20000000u, 0x40000000u, 0xFFFFFFF0u};
    for (uint32_t count : counts) {
        KDBuildNode nodes[3] = {{1, bits(0.0f), 1}, {kKDBuildLeaf, 0, 0}, {kKDBuildLeaf, count, 0}};
        const int32_t dummy = 0;
        const KDArrayPool pool{nodes, &dummy};
        KDTreeNode* tree = reinterpret_cast<KDTreeNode*>(0x1234);
        int32_t size = -77;
        EXPECT_EQ(localKDTreeSerialize(pool, &nodes[0], &tree, &size), STATUS_NO_MEMORY) << count;
        EXPECT_EQ(localKDTreeSerialize(pool, &nodes[2], &tree, &size), STATUS_NO_MEMORY) << count;
        EXPECT_EQ(tree, reinterpret_cast<KDTreeNode*>(0x1234));
        EXPECT_EQ(size, -77);
    }
    EXPECT_EQ(zeltcore_double::counters().mallocCalls, 0);
}

TEST(KDTreeFormat, AllocationFailureAndRelease) {
    zeltcore_double::Scope scope;
    const int64_t before = zeltcore_double::counters().outstanding;
    zeltcore_double::failAllocationAt(1);
    {
        KDTreeNode* tree = reinterpret_cast<KDTreeNode*>(0x1234);
        int32_t size = -77;
        BuildTree t;
        t.nodes.push_back(t.leaf({1, 2, 3, 4, 5}));
        EXPECT_EQ(zelt_test::serializeBuildTree(t, &tree, &size), STATUS_NO_MEMORY);
        EXPECT_EQ(tree, reinterpret_cast<KDTreeNode*>(0x1234));
        EXPECT_EQ(size, -77);
    }
    {
        RootLeaf r({1, 2, 3, 4, 5});
        ASSERT_EQ(r.st, STATUS_OK);
        EXPECT_EQ(zeltcore_double::counters().outstanding, before + 1);
    }
    EXPECT_EQ(zeltcore_double::counters().outstanding, before);
    zeltKDTreeFree(nullptr);  // a no-op
    EXPECT_EQ(zeltcore_double::counters().outstanding, before);
}

// A general leaf's list lies after its node; the reader subtracts the
// negative 32-bit offset, sign-extended on 64-bit targets.
TEST(KDTreeFormat, GeneralListAddressIsSignExtended) {
    alignas(8) uint32_t block[12] = {0};
    block[0] = static_cast<uint32_t>(-40);  // list at byte 40
    block[1] = 2;
    block[10] = 11;
    block[11] = 12;
    const KDTreeNode* n = reinterpret_cast<const KDTreeNode*>(block);
    EXPECT_EQ(kdGeneralList(n), reinterpret_cast<const int32_t*>(block + 10));
    int32_t packed[3];
    const int32_t* list;
    ASSERT_EQ(kdLeafIndices(n, packed, &list), 2);
    EXPECT_EQ(list[0], 11);
    EXPECT_EQ(list[1], 12);
}

}  // namespace
