// Routing of the four ray queries between the tile and the per-ray paths:
// aligned blocks whose sizes are multiples of 4 take the tile path; a width
// or height of 6, or any one array the query passes off by 4 bytes, the
// per-ray path.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <vector>

#include "frame/frame.h"
#include "raytrace/intersect.h"
#include "raytrace/median_builder_helper.h"
#include "raytrace/tile.h"
#include "raytrace/tile_fixture_helper.h"

namespace {

using namespace zelt_test;

// Rays from a shared origin through a random soup; for the any-hit query
// they end beyond random points inside it, so most are blocked, often by
// several triangles.
void fill(TileRays& r, Query q) {
    const float o[3] = {0.4f, -7.0f, 0.5f};
    const RayBlock b = randomRays(13, o, r.width, r.height, 2.5f);
    r.setRays(b);
    SceneRng rng(21);
    for (size_t i = 0; i < r.count(); ++i)
        for (int a = 0; a < 3; ++a) (*r.org[a])[i] = o[a] + rng.uniform(-0.3f, 0.3f);
    if (q == Query::Any)
        for (int a = 0; a < 3; ++a)
            for (size_t i = 0; i < r.count(); ++i) (*r.dir[a])[i] *= 1.4f;
}

// The per-ray arrays a query passes to its kernel, which the front end
// tests for alignment.
std::vector<TileRays::Array> passedArrays(Query q) {
    using R = TileRays;
    switch (q) {
        case Query::Eye:
        case Query::Multiple:
            return {R::kDirX, R::kDirY, R::kDirZ, R::kDist, R::kHitU, R::kHitV, R::kTri};
        case Query::Origins:
            return {R::kOrgX, R::kOrgY, R::kOrgZ, R::kDist, R::kDirX, R::kDirY, R::kDirZ, R::kHitU, R::kHitV, R::kTri};
        case Query::Any:
            return {R::kTri, R::kMask, R::kDirX, R::kDirY, R::kDirZ};
    }
    return {};
}

struct Case {
    const char* name;
    Query q;
};
class TileDispatch : public testing::TestWithParam<Case> {};

TEST_P(TileDispatch, RoutesByAlignmentAndSize) {
    const Query q = GetParam().q;
    const int32_t layers = q == Query::Multiple ? 3 : 1;
    // One leaf holding every triangle: rays of the any-hit query meet several
    // blockers in it, and the paths report different ones.
    TileScene s(randomSoup(5, 300, 2.5f, 0.7f));
    ownFreeBlock(s.tree);
    const KDTreeBuildParams simple{KDTREE_MODE_SIMPLE, 0, 0.0f, 0, nullptr};
    int32_t size;
    ASSERT_EQ(zeltKDTreeBuildAlloc(&s.tree, s.mesh.vert.data(), s.mesh.tri.data(), s.mesh.numVert(),
                                   s.mesh.numTrngl(), &size, &simple),
              STATUS_OK);
    s.ctx.pRootNode = s.tree;
    // Sizes with every array aligned, then 8 x 8 blocks with one array at a
    // time 4 bytes off: the per-ray path exactly when the query passes that
    // array.
    struct Block {
        int32_t w, h;
        int moved;  // a TileRays::Array, or -1
    };
    std::vector<Block> blocks = {{8, 8, -1}, {6, 4, -1}, {4, 6, -1}, {12, 4, -1}};
    for (int a = 0; a < TileRays::kArrays; ++a) blocks.push_back({8, 8, a});
    const std::vector<TileRays::Array> passed = passedArrays(q);
    for (const Block& blk : blocks) {
        const bool tileSize = blk.w % 4 == 0 && blk.h % 4 == 0;
        const bool misaligned =
            blk.moved >= 0 && std::find(passed.begin(), passed.end(), blk.moved) != passed.end();
        const bool wantTile = tileSize && !misaligned;
        SCOPED_TRACE(testing::Message() << blk.w << "x" << blk.h << ", array " << blk.moved << " moved");
        TileRays viaExport(blk.w, blk.h, layers), tile(blk.w, blk.h, layers), ray(blk.w, blk.h, layers);
        fill(viaExport, q);
        if (blk.moved >= 0) viaExport.moveArray(static_cast<TileRays::Array>(blk.moved), 4);
        tile.copyFrom(viaExport);
        ray.copyFrom(viaExport);
        EXPECT_EQ(runQuery(q, Path::Export, s, viaExport), STATUS_OK);
        runQuery(q, Path::Ray, s, ray);
        if (tileSize) {
            EXPECT_EQ(runQuery(q, Path::Tile, s, tile), STATUS_OK);
            // The two paths differ on these rays, so the match tells which
            // one ran.
            EXPECT_FALSE(sameOutputs(tile, ray));
        }
        EXPECT_TRUE(sameOutputs(viaExport, wantTile ? tile : ray));
        EXPECT_TRUE(viaExport.guardsIntact());
    }
}

INSTANTIATE_TEST_SUITE_P(Queries, TileDispatch,
                         testing::Values(Case{"Eye", Query::Eye}, Case{"Origins", Query::Origins},
                                         Case{"Any", Query::Any}, Case{"Multiple", Query::Multiple}),
                         [](const testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

}  // namespace

namespace {

// Rays with NaN or infinite direction components neither crash nor hang any
// tile kernel, and never hit or block; the other rays of their tiles are
// traced as usual.
TEST(TilePaths, NonFiniteDirections) {
    TileScene s(randomSoup(9, 200, 2.0f, 0.6f));
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    for (Query q : {Query::Eye, Query::Origins, Query::Any, Query::Multiple}) {
        SCOPED_TRACE(static_cast<int>(q));
        TileRays tile(8, 8, q == Query::Multiple ? 3 : 1);
        fill(tile, q);
        std::vector<bool> bad(tile.count(), false);
        for (size_t i = 0; i < tile.count(); i += 5) {
            (*tile.dir[i % 3])[i] = (i / 5) % 3 == 0 ? nan : (i / 5) % 3 == 1 ? inf : -inf;
            bad[i] = true;
        }
        EXPECT_EQ(runQuery(q, Path::Tile, s, tile), STATUS_OK);
        int hits = 0;
        for (size_t i = 0; i < tile.count(); ++i) {
            if (bad[i]) {
                EXPECT_EQ((*tile.tri)[i], -1) << i;
                if (q == Query::Any) {
                    EXPECT_EQ((*tile.mask)[i], 0) << i;
                }
            } else if ((*tile.tri)[i] >= 0) {
                ++hits;
            }
        }
        EXPECT_GT(hits, 0);
        EXPECT_TRUE(tile.guardsIntact());
    }
}

}  // namespace

namespace {

// A foreign tree with 60 interior nodes on one path, every one of which the
// rays straddle: the tile kernels push at each of them, drop what does not
// fit their 50-entry stack, and still find the triangle at the bottom.
TEST(TilePaths, TreeDeeperThanTheStack) {
    Mesh m;
    const int32_t a = m.addVertex(0.2f, -1, -1), b = m.addVertex(0.2f, 1, -1), c = m.addVertex(0.2f, 0, 1);
    m.addTriangle(a, b, c);
    // Not in the tree; it stretches the scene box to x = 1.5.
    const int32_t d = m.addVertex(1.5f, -1, -1), e = m.addVertex(1.5f, 1, -1), f = m.addVertex(1.5f, 0, 1);
    m.addTriangle(d, e, f);
    TileScene s(std::move(m));
    ownFreeBlock(s.tree);
    // Node k splits x at 1 - 0.01 k; its lower child is node k + 1, its
    // upper child an empty leaf; the last lower child holds triangle 0.
    constexpr int kInterior = 60;
    BuildTree t;
    t.nodes.resize(1 + 2 * kInterior);
    t.nodes[0] = BuildTree::interior(0, 1.0f, 1);
    for (int k = 0; k < kInterior; ++k) {
        const uint32_t lower = 1 + 2 * k;
        t.nodes[lower] = k + 1 < kInterior ? BuildTree::interior(0, 1.0f - 0.01f * (k + 1), lower + 2) : t.leaf({0});
        t.nodes[lower + 1] = t.leaf({});
    }
    int32_t size;
    ASSERT_EQ(serializeBuildTree(t, &s.tree, &size), STATUS_OK);
    s.ctx.pRootNode = s.tree;
    for (Query q : {Query::Eye, Query::Origins, Query::Any, Query::Multiple}) {
        SCOPED_TRACE(static_cast<int>(q));
        TileRays r(4, 4, q == Query::Multiple ? 2 : 1);
        for (size_t i = 0; i < r.count(); ++i) {
            (*r.dir[0])[i] = 1.0f;
            (*r.dir[1])[i] = 0.01f * (static_cast<float>(i % 4) - 1.5f);
            (*r.dir[2])[i] = 0.01f * (static_cast<float>(i / 4) - 1.5f);
        }
        EXPECT_EQ(runQuery(q, Path::Tile, s, r), STATUS_OK);
        EXPECT_EQ(raysNotHitting(r, q, 0, 0.2f, 1e-6f), 0u);
    }
}

}  // namespace
