// The tile paths at the ends of their number range: the reciprocal of very
// large values, rays whose directions are scaled far beyond the scene
// (above 1e19), and hits exactly at the distance limit (pDist, and t = 1 for
// shadow rays), where the refined reciprocal can fall an ulp short.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <vector>

#include "raytrace/brute_force_helper.h"
#include "raytrace/tile.h"
#include "raytrace/tile_fixture_helper.h"

namespace {

using namespace zelt_test;

// The plain estimate-and-refine form, (r + r) - (r * r) * x.
float plainRefined(float x) {
    const float r = _mm_cvtss_f32(_mm_rcp_ss(_mm_set_ss(x)));
    return (r + r) - (r * r) * x;
}

float ulpDistance(float a, float b) {
    int32_t ia, ib;
    std::memcpy(&ia, &a, 4);
    std::memcpy(&ib, &b, 4);
    return static_cast<float>(std::abs(static_cast<int64_t>(ia) - ib));
}

// Below 2^60 (and for infinities and NaN) the kernels' reciprocal keeps the
// bits of the plain refined estimate; from 2^60 on it is the quotient, where
// the plain form has lost its accuracy (r * r subnormal, or the estimate
// flushed to zero).
TEST(TileReciprocal, DividesFromTwoToTheSixty) {
    std::vector<float> xs = {1.0f, 3.0f, 1e-30f, 1.1920929e-7f, 1e19f, 0x1p60f, 1e20f, 1e22f, 1e30f, 1e38f, FLT_MAX,
                             INFINITY, NAN, std::nextafter(0x1p60f, 0.0f)};
    SceneRng rng(3);
    for (int k = 0; k < 2000; ++k) xs.push_back(std::ldexp(rng.uniform(1.0f, 2.0f), rng.below(250) - 125));
    int plainOff = 0;
    for (float x0 : xs)
        for (float x : {x0, -x0}) {
            alignas(16) float out[4];
            _mm_store_ps(out, localTileRcpRefined(_mm_set1_ps(x)));
            const bool large = std::fabs(x) >= 0x1p60f && std::fabs(x) <= FLT_MAX;
            if (!large) {
                const float want = plainRefined(x);
                EXPECT_EQ(std::memcmp(&out[0], &want, 4), 0) << x;
                continue;
            }
            EXPECT_EQ(out[0], 1.0f / x) << x;
            plainOff += ulpDistance(plainRefined(x), 1.0f / x) > 1;
        }
    EXPECT_GT(plainOff, 100);  // the range really needs it
}

// True when float32 cannot make the reference answer ambiguous.
bool clear(const RefHit& h) { return h.edgeMargin > 1e-4 && h.secondGap > 1e-4; }

// Directions scaled by 1e20, 1e22 and 1e30: the same triangle, t and u, v on
// the tile and the per-ray path of every query (t within 1e-5 relative),
// and the reference's hit; t scales by the inverse of the factor.  Before
// the tile reciprocal divided for such values, r * r was subnormal and t
// came out 2 % to 100 % off.
TEST(TileLimits, HugeDirectionsMatchThePerRayPath) {
    TileScene s(randomSoup(17, 300, 3.0f, 0.8f));
    const float o[3] = {0.3f, -6.0f, 0.4f};
    const RayBlock b = randomRays(23, o, 16, 8, 3.0f);
    for (float scale : {1e20f, 1e22f, 1e30f}) {
        for (Query q : kAllQueries) {
            SCOPED_TRACE(testing::Message() << "scale " << scale << ", " << queryName(q));
            TileRays tile(16, 8, 2), ray(16, 8, 2);
            tile.setRays(b);
            // Shadow rays end at 1.3 times the random targets.
            const float f = q == Query::Any ? 1.3f * scale : scale;
            for (int a = 0; a < 3; ++a)
                for (size_t i = 0; i < tile.count(); ++i) (*tile.dir[a])[i] *= f;
            tile.fillOutputs(1e30f);
            ray.copyFrom(tile);
            EXPECT_EQ(runQuery(q, Path::Tile, s, tile), STATUS_OK);
            EXPECT_EQ(runQuery(q, Path::Ray, s, ray), STATUS_OK);
            int hits = 0, compared = 0;
            for (size_t i = 0; i < tile.count(); ++i) {
                const double d[3] = {(*tile.dir[0])[i], (*tile.dir[1])[i], (*tile.dir[2])[i]};
                const RefRay rr{{o[0], o[1], o[2]}, {d[0], d[1], d[2]}};
                const RefHit h = refNearest(s.mesh.vert.data(), s.mesh.tri.data(), s.mesh.numTrngl(), rr, 0.0,
                                            q == Query::Any ? 1.0 : 1e30);
                if (!clear(h) || (q == Query::Any && h.tri >= 0 && h.t > 1 - 1e-3)) continue;
                // The per-ray-origin kernel takes a hit only 1e-5 (in t) before
                // the one it holds, so at these scales it keeps the first it
                // meets: compare it on rays that cross one triangle only.
                if (q == Query::Origins &&
                    refAllHits(s.mesh.vert.data(), s.mesh.tri.data(), s.mesh.numTrngl(), rr, 0.0, 1e30).size() > 1)
                    continue;
                ++compared;
                if (q == Query::Any) {
                    hits += h.tri >= 0;
                    EXPECT_EQ((*tile.mask)[i], h.tri >= 0 ? -1 : 0) << i;
                    EXPECT_EQ((*ray.mask)[i], h.tri >= 0 ? -1 : 0) << i;
                    continue;
                }
                EXPECT_EQ((*tile.tri)[i], h.tri) << i;
                EXPECT_EQ((*ray.tri)[i], h.tri) << i;
                if (h.tri < 0 || (*tile.tri)[i] != h.tri || (*ray.tri)[i] != h.tri) continue;
                ++hits;
                const float tt = (*tile.dist)[i], rt = (*ray.dist)[i];
                EXPECT_NEAR(tt, rt, 1e-5f * rt) << i;
                EXPECT_NEAR(tt, h.t, 1e-4 * h.t) << i;
                EXPECT_NEAR((*tile.hu)[i], (*ray.hu)[i], 1e-4f) << i;
                EXPECT_NEAR((*tile.hv)[i], (*ray.hv)[i], 1e-4f) << i;
                EXPECT_NEAR((*tile.hu)[i], h.u, 1e-4) << i;
                EXPECT_NEAR((*tile.hv)[i], h.v, 1e-4) << i;
                if (q == Query::Multiple) {
                    EXPECT_EQ((*tile.tri)[tile.count() + i], (*ray.tri)[ray.count() + i]) << i;
                }
            }
            EXPECT_GT(compared, 30);
            EXPECT_GT(hits, 10);
        }
    }
}

// One triangle in the plane z = 2, rays from the origin (0, 0, oz).  pDist
// is the exact t, (2 - oz) / dz, as the per-ray path computes it: that path
// rejects the hit.  The tile path forms t = num x refined reciprocal, which
// may lie an ulp below: it takes the hit exactly when its t is below pDist,
// and with pDist set to its own t it rejects it.  Shadow rays ending on the
// triangle (t = 1 exactly): blocked on the tile path only when its t falls
// below 1.
TEST(TileLimits, HitsAtTheDistanceLimit) {
    Mesh m;
    m.addTriangle(m.addVertex(-10, -10, 2), m.addVertex(10, -10, 2), m.addVertex(0, 10, 2));
    TileScene s(std::move(m));
    const TriangleAccel& rec = s.rec.accel[0];
    struct Ray {
        float oz, dz;
    };
    const Ray rays[] = {{0, 1},     {0, 2},     {0, 3},       {0, 0.7f},   {1.25f, 0.3f}, {-1, 1.5f},
                        {0, 5e19f}, {0, 1e22f}, {0, 3.3e30f}, {-1e20f, 1e20f}};
    int tileTook = 0;
    for (const Ray& ry : rays) {
        const float reach = ry.dz / (2.0f - ry.oz);  // the hit at (0.3, -0.6, 2)
        const float o[3] = {0, 0, ry.oz}, d[3] = {0.3f * reach, -0.6f * reach, ry.dz};
        float tModel, uModel, vModel;
        ASSERT_TRUE(tileModelTriangle(rec, o, d, false, &tModel, &uModel, &vModel));
        const float exact = (2.0f - ry.oz) / ry.dz;
        EXPECT_LE(ulpDistance(tModel, exact), 1.0f) << ry.dz;
        for (Query q : {Query::Eye, Query::Origins, Query::Multiple}) {
            for (bool ownT : {false, true}) {
                SCOPED_TRACE(testing::Message() << "oz " << ry.oz << ", dz " << ry.dz << ", " << queryName(q)
                                                << (ownT ? ", pDist = tile t" : ", pDist = exact t"));
                TileRays tile(4, 4), ray(4, 4);
                for (size_t i = 0; i < tile.count(); ++i)
                    for (int a = 0; a < 3; ++a) {
                        (*tile.dir[a])[i] = d[a];
                        (*tile.org[a])[i] = o[a];
                    }
                for (int a = 0; a < 3; ++a) tile.origin[a] = o[a];
                const float limit = ownT ? tModel : exact;
                tile.fillOutputs(limit);
                ray.copyFrom(tile);
                EXPECT_EQ(runQuery(q, Path::Tile, s, tile), STATUS_OK);
                EXPECT_EQ(runQuery(q, Path::Ray, s, ray), STATUS_OK);
                const bool take = tModel < limit;
                tileTook += take;
                for (size_t i = 0; i < tile.count(); ++i) {
                    EXPECT_EQ((*ray.tri)[i], -1) << i;
                    EXPECT_EQ((*tile.tri)[i], take ? 0 : -1) << i;
                    EXPECT_EQ((*tile.dist)[i], take ? tModel : limit) << i;
                }
            }
        }
        // The shadow ray from the same origin that ends on the triangle.
        if (2.0f - ry.oz != ry.dz) continue;
        SCOPED_TRACE(testing::Message() << "shadow ray, oz " << ry.oz << ", dz " << ry.dz);
        TileRays tile(4, 4), ray(4, 4);
        for (size_t i = 0; i < tile.count(); ++i)
            for (int a = 0; a < 3; ++a) (*tile.dir[a])[i] = d[a];
        for (int a = 0; a < 3; ++a) tile.origin[a] = o[a];
        ray.copyFrom(tile);
        EXPECT_EQ(runQuery(Query::Any, Path::Tile, s, tile), STATUS_OK);
        EXPECT_EQ(runQuery(Query::Any, Path::Ray, s, ray), STATUS_OK);
        for (size_t i = 0; i < tile.count(); ++i) {
            EXPECT_EQ((*ray.mask)[i], 0) << i;
            EXPECT_EQ((*tile.mask)[i], tModel < 1.0f ? -1 : 0) << i;
        }
    }
    EXPECT_GT(tileTook, 0);  // the ulp-short case does occur
}

}  // namespace
