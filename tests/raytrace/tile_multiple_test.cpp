// Multiple-hit tile path: against a scalar model of its layer handling and
// packet arithmetic (bit for bit), against the per-ray kernel, and the
// entries it writes after a ray's last hit.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>

#include "raytrace/brute_force_helper.h"
#include "raytrace/intersect.h"
#include "raytrace/tile.h"
#include "raytrace/tile_fixture_helper.h"

namespace {

using namespace zelt_test;

constexpr uint32_t kSentinel = 0x7FC0DEADu;

inline float minF(float p, float q) { return p < q ? p : q; }
inline float maxF(float p, float q) { return p > q ? p : q; }

float modelInverse(float d) {
    const float dd = std::fabs(d) > FLT_EPSILON ? d : 1.1920929e-5f;
    return tileRcpRefined(dd);
}

// Scalar model: the tile walk, each packet's layer loop as the kernel runs
// it, and each lane's hit per layer over all triangles (no traversal).
void modelMultiple(const TileScene& s, TileRays& m) {
    const size_t plane = m.count();
    const int32_t L = m.layers;
    float* dist = m.dist->data();
    float* hu = m.hu->data();
    float* hv = m.hv->data();
    int32_t* tri = m.tri->data();
    for (size_t i = 0; i < plane * L; ++i) tri[i] = -1;
    const float lo[3] = {s.rec.box.minX, s.rec.box.minY, s.rec.box.minZ};
    const float hi[3] = {s.rec.box.maxX, s.rec.box.maxY, s.rec.box.maxZ};
    auto packet = [&](const std::vector<size_t>& lanes, bool pair) {
        const size_t n = lanes.size();
        std::vector<float> o(3 * n), d(3 * n), inv(3 * n);
        std::vector<bool> live(n);
        std::vector<int32_t> excl(4 * n, -1);
        bool any = false;
        for (size_t k = 0; k < n; ++k) {
            const size_t i = lanes[k];
            float tn = 0.0f, tf = dist[i];
            for (int a = 0; a < 3; ++a) {
                o[3 * k + a] = m.origin[a];
                d[3 * k + a] = (*m.dir[a])[i];
                inv[3 * k + a] = modelInverse(d[3 * k + a]);
                if (!(std::fabs(d[3 * k + a]) > FLT_EPSILON)) continue;  // a parallel slab does not limit
                const float t1 = (lo[a] - m.origin[a]) * inv[3 * k + a], t2 = (hi[a] - m.origin[a]) * inv[3 * k + a];
                tn = maxF(tn, minF(t1, t2));
                tf = minF(tf, maxF(t1, t2));
            }
            live[k] = tf + 0.0001f > tn;
            any = any || live[k];
        }
        if (!any) return;
        for (int32_t layer = 0;; ++layer) {
            const size_t base = plane * layer;
            for (size_t k = 0; k < n; ++k) {
                if (!live[k]) continue;
                const size_t i = base + lanes[k];
                const float* ok = &o[3 * k];
                const float* dk = &d[3 * k];
                for (int32_t j = 0; j < s.mesh.numTrngl(); ++j) {
                    float t, u, v;
                    if (!tileModelTriangle(s.rec.accel[j], ok, dk, false, &t, &u, &v)) continue;
                    bool seen = false;
                    for (int e = 0; e < 4; ++e) seen = seen || excl[4 * k + e] == j;
                    if (seen || !(dist[i] > t && t > 0.0f)) continue;
                    dist[i] = t;
                    hu[i] = u;
                    hv[i] = v;
                    tri[i] = j;
                }
            }
            bool anyHit = false;
            for (size_t k = 0; k < n; ++k) anyHit = anyHit || tri[base + lanes[k]] >= 0;
            if (!anyHit) return;
            for (size_t k = 0; k < n; ++k) {
                const size_t i = base + lanes[k];
                live[k] = live[k] && tri[i] >= 0;
                if (!live[k]) continue;
                const float t = dist[i];
                for (int a = 0; a < 3; ++a) o[3 * k + a] = o[3 * k + a] + t * d[3 * k + a];
                if (layer >= 1) dist[i] = t + dist[i - plane];
            }
            if (layer + 1 == L) return;
            for (size_t k = 0; k < n; ++k) {
                excl[4 * k + (layer & 3)] = tri[base + lanes[k]];
                float& next = dist[base + plane + lanes[k]];
                if (live[k])
                    next = FLT_MAX;
                else if (pair)
                    next = 0.0f;
            }
        }
    };
    forEachTilePacket(m, true, packet);
}

void runTile(const TileScene& s, TileRays& r) {
    localIntersectMultipleSO_Tile(r.origin, &r.dirP, &s.rec.box, s.rec.accel.data(), s.tree, r.dist->data(), &r.hitP,
                                  r.tri->data(), r.width, r.height, r.layers);
}
void runRay(const TileScene& s, TileRays& r) {
    localIntersectMultipleSO_Ray(r.origin, &r.dirP, &s.rec.box, s.rec.accel.data(), s.tree, r.dist->data(), &r.hitP,
                                 r.tri->data(), r.width, r.height, r.layers);
}

// Every hit along the ray is far from the edges it crosses and from the
// next hit.  *pAll receives the double-precision hits in order.
bool robust(const TileScene& s, const TileRays& r, size_t i, std::vector<RefLayerHit>* pAll) {
    RefRay ray;
    for (int a = 0; a < 3; ++a) {
        ray.o[a] = r.origin[a];
        ray.d[a] = (*r.dir[a])[i];
    }
    const double tMax = 1e6;
    const RefHit h = refNearest(s.mesh.vert.data(), s.mesh.tri.data(), s.mesh.numTrngl(), ray, 0.0, tMax);
    if (h.edgeMargin < 1e-4) return false;
    *pAll = refAllHits(s.mesh.vert.data(), s.mesh.tri.data(), s.mesh.numTrngl(), ray, 0.0, tMax);
    const std::vector<RefLayerHit>& all = *pAll;
    for (size_t k = 0; k < all.size(); ++k) {
        if (all[k].t < 1e-3) return false;
        if (k > 0 && all[k].t - all[k - 1].t < 1e-3 * all[k].t) return false;
    }
    return true;
}

struct Case {
    const char* name;
    int which;  // 0 random soup, 1 sphere field, 2 stacked grids with tiny components
};
class TileMultipleScenes : public testing::TestWithParam<Case> {};

TEST_P(TileMultipleScenes, MatchesModelAndPerRay) {
    std::unique_ptr<TileScene> s;
    RayBlock b;
    const int32_t layers = 6;
    if (GetParam().which == 0) {
        s = std::make_unique<TileScene>(randomSoup(31, 300, 3.0f, 0.7f));
        const float o[3] = {0.2f, -0.1f, 0.3f};
        b = randomRays(17, o, 16, 16, 3.0f);  // mixed octants: row packets
    } else if (GetParam().which == 1) {
        s = std::make_unique<TileScene>(sphereField(2000, 9));
        const float e[3] = {1.0f, -8.0f, 3.0f}, t[3] = {0.0f, 0.0f, 0.0f};
        b = eyeRays(e, t, 24, 16, 0.4f);  // coherent tiles: row pairs
    } else {
        s = std::make_unique<TileScene>(gridTriangles({1.0f, 1.7f, 2.3f, 3.1f}, 8, -2.0f, 0.45f), 1, 30);
        const float o[3] = {0.11f, 0.07f, 0.0f};
        b = tinyComponentRays(o, 16, 8, 0.4f, 1.0f, 3);
    }
    TileRays in(b.width, b.height, layers);
    in.setRays(b);
    TileRays tile(b.width, b.height, layers), model(b.width, b.height, layers), ray(b.width, b.height, layers);
    tile.copyFrom(in);
    model.copyFrom(in);
    ray.copyFrom(in);
    runTile(*s, tile);
    modelMultiple(*s, model);
    runRay(*s, ray);
    EXPECT_TRUE(tile.guardsIntact());
    const size_t plane = in.count();
    int compared = 0, deep = 0;
    for (size_t i = 0; i < plane; ++i) {
        SCOPED_TRACE(testing::Message() << "ray " << i << " (x " << i % b.width << ", y " << i / b.width << ")");
        // A triangle is never reported again within the next four layers.
        for (int32_t l = 1; l < layers; ++l)
            for (int32_t e = l - 4 < 0 ? 0 : l - 4; e < l; ++e)
                if ((*tile.tri)[l * plane + i] >= 0) {
                    EXPECT_NE((*tile.tri)[l * plane + i], (*tile.tri)[e * plane + i]);
                }
        std::vector<RefLayerHit> ref;
        if (!robust(*s, in, i, &ref)) continue;
        ++compared;
        // Up to and including the first layer without a hit the entries
        // depend on the ray alone.
        for (int32_t l = 0; l < layers; ++l) {
            const size_t k = l * plane + i;
            SCOPED_TRACE(testing::Message() << "layer " << l);
            EXPECT_EQ((*tile.tri)[k], (*model.tri)[k]);
            EXPECT_EQ(bits((*tile.dist)[k]), bits((*model.dist)[k]));
            EXPECT_EQ(bits((*tile.hu)[k]), bits((*model.hu)[k]));
            EXPECT_EQ(bits((*tile.hv)[k]), bits((*model.hv)[k]));
            EXPECT_EQ((*tile.tri)[k], (*ray.tri)[k]);
            // Against the double-precision hits along the ray.
            EXPECT_EQ((*tile.tri)[k], static_cast<size_t>(l) < ref.size() ? ref[l].tri : -1);
            if ((*tile.tri)[k] >= 0 && static_cast<size_t>(l) < ref.size()) {
                EXPECT_NEAR((*tile.dist)[k], ref[l].t, 1e-5 * ref[l].t);
            }
            if ((*tile.tri)[k] < 0) {
                EXPECT_EQ((*ray.dist)[k], l == 0 ? 1000.0f : FLT_MAX);
                break;
            }
            if (l >= 1) ++deep;
            EXPECT_NEAR((*tile.dist)[k], (*ray.dist)[k], 1e-5f * (*ray.dist)[k]);
        }
    }
    EXPECT_GT(compared, static_cast<int>(plane / 4));
    EXPECT_GT(deep, 10);
}

INSTANTIATE_TEST_SUITE_P(Scenes, TileMultipleScenes,
                         testing::Values(Case{"SoupMixedOctants", 0}, Case{"SpheresCoherent", 1},
                                         Case{"TinyComponents", 2}),
                         [](const testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

// Squares parallel to z = 0 at the given heights, each covering x in
// [x0, 2] and y in [-2, 2].
Mesh stackedSquares(const std::vector<float>& z, const std::vector<float>& x0) {
    Mesh m;
    for (size_t k = 0; k < z.size(); ++k) {
        const int32_t a = m.addVertex(x0[k], -2, z[k]), b = m.addVertex(2, -2, z[k]), c = m.addVertex(x0[k], 2, z[k]),
                      d = m.addVertex(2, 2, z[k]);
        m.addTriangle(a, b, c);
        m.addTriangle(b, d, c);
    }
    return m;
}

// Two parallel squares and numLayers 3: the near one, the far one measured
// from the shared origin, then -1 and FLT_MAX; a layer-1 hit may lie beyond
// the caller's distance; a tile whose distances are all 0 gets only the fill.
TEST(TileMultiple, LayersOfTwoSquares) {
    TileScene s(stackedSquares({1.0f, 2.5f}, {-2.0f, -2.0f}), 2, 6);
    TileRays r(4, 8, 3);
    for (size_t i = 0; i < r.count(); ++i) {
        (*r.dir[0])[i] = 0.01f * static_cast<float>(i % 4) + 0.03f;
        (*r.dir[1])[i] = 0.02f * static_cast<float>(i / 4) + 0.13f;  // off the squares' diagonals
        (*r.dir[2])[i] = 1.0f;
        (*r.dist)[i] = i < 16 ? 1.5f : 0.0f;  // the second tile: all 0
    }
    TileRays ray(4, 8, 3);
    ray.copyFrom(r);
    runTile(s, r);
    runRay(s, ray);
    const size_t plane = r.count();
    for (size_t i = 0; i < 16; ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE((*r.tri)[i] == 0 || (*r.tri)[i] == 1);
        EXPECT_TRUE((*r.tri)[plane + i] == 2 || (*r.tri)[plane + i] == 3);
        EXPECT_NEAR((*r.dist)[i], 1.0f, 1e-6f);
        EXPECT_NEAR((*r.dist)[plane + i], 2.5f, 2e-6f);  // beyond pDist 1.5: only layer 0 is limited
        EXPECT_EQ((*r.tri)[2 * plane + i], -1);
        EXPECT_EQ((*r.dist)[2 * plane + i], FLT_MAX);
        EXPECT_EQ(bits((*r.hu)[2 * plane + i]), kSentinel);
        for (int l = 0; l < 3; ++l) EXPECT_EQ((*r.tri)[l * plane + i], (*ray.tri)[l * plane + i]);
    }
    for (size_t i = 16; i < 32; ++i)
        for (int l = 0; l < 3; ++l) {
            const size_t k = l * plane + i;
            EXPECT_EQ((*r.tri)[k], -1);
            EXPECT_EQ(bits((*r.dist)[k]), l == 0 ? 0u : kSentinel);
            EXPECT_EQ(bits((*r.hu)[k]), kSentinel);
            EXPECT_EQ(bits((*r.hv)[k]), kSentinel);
        }
    EXPECT_TRUE(r.guardsIntact());
}

// numLayers 4, ray A hit in layers 0 and 1 only, ray B of the same row pair
// in layers 0 to 3: A's layer 2 holds FLT_MAX and its layer 3 0.0; traced
// by row packets (a mixed tile) A's layer 3 keeps the caller's value.
TEST(TileMultiple, EntriesAfterTheLastHit) {
    TileScene s(stackedSquares({1.0f, 2.0f, 3.0f, 4.0f}, {-2.0f, -2.0f, 0.2f, 0.2f}), 2, 8);
    for (bool mixed : {false, true}) {
        SCOPED_TRACE(mixed ? "row packets" : "row pairs");
        TileRays r(4, 4, 4);
        r.origin[0] = -1.0f;
        for (size_t i = 0; i < r.count(); ++i) {
            const bool rayA = i / 4 == 0;
            (*r.dir[0])[i] = rayA ? 0.05f : 0.5f;  // A stays at x < 0.2 up to z = 4
            (*r.dir[1])[i] = 0.01f * static_cast<float>(i % 4) + 0.1f;  // off the diagonals
            (*r.dir[2])[i] = 1.0f;
        }
        if (mixed) (*r.dir[2])[15] = -1.0f;  // another octant in row 3
        runTile(s, r);
        const size_t plane = r.count();
        for (size_t i = 0; i < 4; ++i) {
            SCOPED_TRACE(i);
            EXPECT_GE((*r.tri)[i], 0);
            EXPECT_GE((*r.tri)[plane + i], 0);
            EXPECT_EQ((*r.tri)[2 * plane + i], -1);
            EXPECT_EQ((*r.dist)[2 * plane + i], FLT_MAX);
            EXPECT_EQ((*r.tri)[3 * plane + i], -1);
            if (mixed)
                EXPECT_EQ(bits((*r.dist)[3 * plane + i]), kSentinel);
            else
                EXPECT_EQ(bits((*r.dist)[3 * plane + i]), 0u);
            // Ray B below it in the pair was hit in every layer.
            EXPECT_GE((*r.tri)[3 * plane + 4 + i], 0);
            EXPECT_NEAR((*r.dist)[3 * plane + 4 + i], 4.0f, 1e-5f);
        }
        EXPECT_TRUE(r.guardsIntact());
    }
}

}  // namespace
