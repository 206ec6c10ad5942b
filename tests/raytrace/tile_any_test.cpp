// Any-hit tile path (shadow rays): the same blocked rays as the per-ray
// kernel, every reported triangle really blocks its ray, masks and indices
// written only where the rules say, and the blocker cache.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

#include "frame/frame.h"
#include "raytrace/brute_force_helper.h"
#include "raytrace/intersect.h"
#include "raytrace/tile.h"
#include "raytrace/tile_fixture_helper.h"

namespace {

using namespace zelt_test;

void runTile(const TileScene& s, TileRays& r) {
    localIntersectAnySO_Tile(r.origin, &r.dirP, s.rec.accel.data(), s.tree, r.tri->data(), r.mask->data(), r.width,
                             r.height);
}
void runRay(const TileScene& s, TileRays& r) {
    localIntersectAnySO_Ray(r.origin, &r.dirP, s.rec.accel.data(), s.tree, r.tri->data(), r.mask->data(), r.width,
                            r.height);
}

RefRay refRay(const TileRays& r, size_t i) {
    RefRay ray;
    for (int a = 0; a < 3; ++a) {
        ray.o[a] = r.origin[a];
        ray.d[a] = (*r.dir[a])[i];
    }
    return ray;
}

// No blocker within 1e-4 of t = 0 or t = 1 and no edge within 1e-4.
// *pBlocked tells whether a triangle lies in 0 < t < 1 (double precision).
bool robust(const TileScene& s, const TileRays& r, size_t i, bool* pBlocked) {
    const RefRay ray = refRay(r, i);
    const Mesh& m = s.mesh;
    if (refNearest(m.vert.data(), m.tri.data(), m.numTrngl(), ray, -1e-3, 1.0 + 1e-3).edgeMargin < 1e-4) return false;
    *pBlocked = false;
    for (const RefLayerHit& h : refAllHits(m.vert.data(), m.tri.data(), m.numTrngl(), ray, -1e-3, 1.0 + 1e-3)) {
        if (std::fabs(h.t) < 1e-4 || std::fabs(h.t - 1.0) < 1e-4) return false;
        *pBlocked = *pBlocked || (h.t > 0.0 && h.t < 1.0);
    }
    return true;
}

// Masks with inactive rays (-1, INT32_MIN), large active values and one
// tile wholly inactive.
void mixMasks(TileRays& r, uint64_t seed) {
    SceneRng rng(seed);
    for (size_t i = 0; i < r.count(); ++i) {
        const int32_t k = rng.below(12);
        (*r.mask)[i] = k == 0 ? -1 : k == 1 ? INT32_MIN : k == 2 ? 0x7FFFFFFF : k == 3 ? (1 << 24) + 5 : 0;
    }
    for (int row = 4; row < 8; ++row)
        for (int c = 4; c < 8; ++c) (*r.mask)[static_cast<size_t>(row) * r.width + c] = -7;
}

struct Case {
    const char* name;
    int which;  // 0 soup, 1 spheres, 2 tiny components
    bool mixMasks;
};
class TileAnyScenes : public testing::TestWithParam<Case> {};

TEST_P(TileAnyScenes, SameBlockedRaysAsPerRay) {
    const Case& c = GetParam();
    std::unique_ptr<TileScene> s;
    RayBlock b;
    if (c.which == 0) {
        s = std::make_unique<TileScene>(randomSoup(41, 400, 3.0f, 0.6f));
        const float light[3] = {0.5f, 5.0f, 4.0f};
        b = randomRays(8, light, 32, 16, 3.0f);  // towards random points: t = 1 there
    } else if (c.which == 1) {
        s = std::make_unique<TileScene>(sphereField(3000, 2));
        const float light[3] = {2.0f, 1.0f, 6.0f}, target[3] = {0.0f, 0.0f, 0.0f};
        b = eyeRays(light, target, 32, 16, 0.6f);
        for (auto& p : b.dir)
            for (float& x : p) x *= 6.5f;  // ends below the spheres' plane
    } else {
        s = std::make_unique<TileScene>(gridTriangles({1.0f}, 10, -2.5f, 0.4f), 1, 30);
        const float o[3] = {0.13f, 0.11f, 0.0f};
        b = tinyComponentRays(o, 16, 8, 1.5f, 2.0f, 4);
    }
    TileRays in(b.width, b.height);
    in.setRays(b);
    if (c.mixMasks) mixMasks(in, 77);
    TileRays tile(b.width, b.height), ray(b.width, b.height);
    tile.copyFrom(in);
    ray.copyFrom(in);
    runTile(*s, tile);
    runRay(*s, ray);
    EXPECT_TRUE(tile.guardsIntact());
    int blocked = 0, compared = 0;
    for (size_t i = 0; i < in.count(); ++i) {
        SCOPED_TRACE(testing::Message() << "ray " << i << " (x " << i % b.width << ", y " << i / b.width << ")");
        const int32_t t = (*tile.tri)[i], m = (*tile.mask)[i], m0 = (*in.mask)[i];
        // Only active rays can be blocked; the others keep their mask.
        if (m0 < 0) {
            EXPECT_EQ(t, -1);
            EXPECT_EQ(m, m0);
            continue;
        }
        if (t < 0) {
            EXPECT_EQ(t, -1);
            EXPECT_EQ(m, m0);
        } else {
            ++blocked;
            EXPECT_EQ(m, -1);
            // The reported triangle blocks the ray (double precision).
            double tt, wa, wb, wc;
            ASSERT_TRUE(refRayTriangle(s->mesh.vert.data(), s->mesh.tri.data(), t, refRay(in, i), &tt, &wa, &wb, &wc));
            EXPECT_GT(tt, -1e-6);
            EXPECT_LT(tt, 1.0 + 1e-6);
            EXPECT_GE(std::fmin(wa, std::fmin(wb, wc)), -1e-5);
        }
        bool refBlocked;
        if (!robust(*s, in, i, &refBlocked)) continue;
        ++compared;
        EXPECT_EQ(t >= 0, refBlocked);
        EXPECT_EQ(m, (*ray.mask)[i]);
        EXPECT_EQ(t >= 0, (*ray.tri)[i] >= 0);
    }
    EXPECT_GT(compared, static_cast<int>(in.count() / 4));
    EXPECT_GT(blocked, 10);
    EXPECT_LT(blocked, static_cast<int>(in.count()));
}

INSTANTIATE_TEST_SUITE_P(Scenes, TileAnyScenes,
                         testing::Values(Case{"Soup", 0, false}, Case{"SoupMasked", 0, true},
                                         Case{"Spheres", 1, false}, Case{"SpheresMasked", 1, true},
                                         Case{"TinyComponents", 2, false}),
                         [](const testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

// An all-inactive block: every pTrngl -1, masks unchanged, no traversal
// (the tree pointer is never followed).
TEST(TileAny, InactiveBlockOnlyFills) {
    TileScene s(axisAlignedBoxScene(), 1, 4);
    TileRays r(8, 4);
    for (size_t i = 0; i < r.count(); ++i) {
        (*r.mask)[i] = -1 - static_cast<int32_t>(i);
        (*r.dir[0])[i] = 1.0f;
    }
    localIntersectAnySO_Tile(r.origin, &r.dirP, s.rec.accel.data(), nullptr, r.tri->data(), r.mask->data(), 8, 4);
    for (size_t i = 0; i < r.count(); ++i) {
        EXPECT_EQ((*r.tri)[i], -1);
        EXPECT_EQ((*r.mask)[i], -1 - static_cast<int32_t>(i));
    }
    EXPECT_TRUE(r.guardsIntact());
}

// Rays from the origin to the plane z = 1 over two tiles; a large blocker L
// (triangle 1) at z = 0.5 and a smaller one S (triangle 0, tested first in
// the leaf) at z = 0.6 in front of the second tile only.
//  - With L blocking every ray, the seed ray (row 3, column 0) puts L in the
//    cache, and the cache test settles both tiles with L, even where a walk
//    would have reported S.
//  - With L cut so that it misses the seed ray, the cache starts empty, the
//    first tile's rows 0-1 put L in it, its unblocked row 3 empties it again,
//    and the second tile is walked: S blocks all its rays first.
TEST(TileAny, BlockerCache) {
    for (bool cut : {false, true}) {
        SCOPED_TRACE(cut ? "seed ray unblocked" : "seed ray blocked");
        Mesh m;
        const int32_t s0 = m.addVertex(0.0f, -1.0f, 0.6f), s1 = m.addVertex(1.0f, -1.0f, 0.6f),
                      s2 = m.addVertex(0.0f, 1.0f, 0.6f);
        m.addTriangle(s0, s1, s2);
        int32_t l0, l1, l2;
        if (cut) {
            // Edge on x - y = -0.325 (at z = 0.5), which leaves out only the seed ray.
            l0 = m.addVertex(-5.325f, -5.0f, 0.5f), l1 = m.addVertex(4.675f, 5.0f, 0.5f),
            l2 = m.addVertex(10.0f, -10.0f, 0.5f);
        } else {
            l0 = m.addVertex(-10.0f, -10.0f, 0.5f), l1 = m.addVertex(10.0f, -10.0f, 0.5f),
            l2 = m.addVertex(0.0f, 10.0f, 0.5f);
        }
        m.addTriangle(l0, l1, l2);
        TileScene s(std::move(m), 4, 1);
        // One leaf listing S, then L.
        ownFreeBlock(s.tree);
        const KDTreeBuildParams simple{KDTREE_MODE_SIMPLE, 0, 0.0f, 0, nullptr};
        int32_t size;
        ASSERT_EQ(zeltKDTreeBuildAlloc(&s.tree, s.mesh.vert.data(), s.mesh.tri.data(), s.mesh.numVert(), 2, &size,
                                       &simple),
                  STATUS_OK);
        s.ctx.pRootNode = s.tree;
        TileRays r(8, 4);
        for (size_t i = 0; i < r.count(); ++i) {
            // Both tiles coherent: x < 0 in the first, x > 0 in the second, y > 0.
            (*r.dir[0])[i] = (static_cast<float>(i % 8) - 3.5f) * 0.1f;
            (*r.dir[1])[i] = (static_cast<float>(i / 8) + 0.5f) * 0.1f;
            (*r.dir[2])[i] = 1.0f;
        }
        runTile(s, r);
        for (size_t i = 0; i < r.count(); ++i) {
            SCOPED_TRACE(i);
            const bool seedRay = i == 3 * 8;
            if (cut && seedRay) {
                EXPECT_EQ((*r.tri)[i], -1);
                EXPECT_EQ((*r.mask)[i], 0);
                continue;
            }
            EXPECT_EQ((*r.mask)[i], -1);
            const bool secondTile = i % 8 >= 4;
            EXPECT_EQ((*r.tri)[i], secondTile && cut ? 0 : 1);
        }
    }
}

}  // namespace
