// Ray queries through the per-ray kernels: front-end checks, dispatch, the
// kernels against a float32 model of the triangle test (bit for bit), against
// a double-precision brute-force reference and, where available, Embree 3.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "raytrace/brute_force_helper.h"
#include "raytrace/intersect.h"
#include "raytrace/kdtree_decode_helper.h"
#include "raytrace/median_builder_helper.h"
#include "raytrace/scene_gen_helper.h"
#include "raytrace/tile_fixture_helper.h"
#include "support/test_util.h"

#if defined(ZELT_HAVE_EMBREE)
#include "raytrace/embree_ref_helper.h"
#endif

namespace {

using zelt_test::bits;
using zelt_test::BuildTree;
using zelt_test::fromBits;
using zelt_test::GuardedArray;
using zelt_test::Mesh;

constexpr uint32_t kSentinelBits = 0xA5A5A5A5u;

enum class TreeKind { kOneLeaf, kMedian, kMedianCycled };

// A mesh with its records, box and tree.
struct Scene {
    Mesh mesh;
    zelt_test::SceneRecords rec;
    KDTreeNode* tree = nullptr;
    int32_t treeSize = 0;
    RayTraceContext ctx{};

    Scene(Mesh m, TreeKind kind, int32_t maxLeaf = 3, double straddleLimit = 1.5) : mesh(std::move(m)) {
        rec = zelt_test::makeRecords(mesh);
        if (kind == TreeKind::kOneLeaf) {
            const KDTreeBuildParams p{KDTREE_MODE_SIMPLE, 0, 0, 0, nullptr};
            EXPECT_EQ(zeltKDTreeBuildAlloc(&tree, mesh.vert.data(), mesh.tri.data(), mesh.numVert(),
                                           mesh.numTrngl(), &treeSize, &p),
                      STATUS_OK);
        } else {
            const BuildTree bt = zelt_test::medianBuildTree(mesh.vert.data(), mesh.tri.data(), mesh.numTrngl(),
                                                            maxLeaf, 24, kind == TreeKind::kMedianCycled,
                                                            straddleLimit);
            EXPECT_EQ(zelt_test::serializeBuildTree(bt, &tree, &treeSize), STATUS_OK);
            const zelt_test::DecodedTree d = zelt_test::decodeKDTree(tree, treeSize, mesh.numTrngl());
            EXPECT_TRUE(d.ok()) << d.error;
            EXPECT_GT(d.interiorCount, 0);
        }
        ctx = RayTraceContext{&rec.box, rec.accel.data(), tree};
    }
    ~Scene() { zeltKDTreeFree(tree); }
    Scene(const Scene&) = delete;
};

// Output arrays of a query over n rays and layers, pre-filled with a sentinel.
struct Outputs {
    std::vector<float> dist, u, v;
    std::vector<int32_t> trngl, mask;
    Planes2f hit{};
    explicit Outputs(size_t n) : dist(n), u(n), v(n), trngl(n), mask(n, 0) {
        std::memset(u.data(), 0xA5, 4 * n);
        std::memset(v.data(), 0xA5, 4 * n);
        std::memset(trngl.data(), 0xA5, 4 * n);
        std::fill(dist.begin(), dist.end(), 1e30f);
        hit.plane[0] = u.data();
        hit.plane[1] = v.data();
    }
};

Planes3f planesOf(zelt_test::RayBlock& b) { return Planes3f{{b.dir[0].data(), b.dir[1].data(), b.dir[2].data()}}; }

// ---------------------------------------------------------------------------
// Float32 model of one ray's nearest hit, straight from the triangle-test
// formulas, over every triangle in index order (no tree, no box).
struct ModelHit {
    int32_t tri = -1;
    float t = 0, u = 0, v = 0;
};

bool modelTriangle(const TriangleAccel& r, const float o[3], const float d[3], float* t, float* u, float* v,
                   float* den) {
    if (r.axes == 0) return false;
    const int k = (r.axes >> 4) & 3, a1 = (r.axes >> 2) & 3, a2 = r.axes & 3;
    const float dn = (r.nu * d[a1] + r.nv * d[a2]) + d[k];
    const float num = ((r.ck + r.nu * (r.cu - o[a1])) + r.nv * (r.cv - o[a2])) - o[k];
    const float pu = num * d[a1] - dn * (r.cu - o[a1]);
    const float pv = num * d[a2] - dn * (r.cv - o[a2]);
    const float b = pu * r.e2v - pv * r.e2u;
    const float g = pv * r.e1u - pu * r.e1v;
    const float a = (dn - b) - g;
    if (!(a * b >= 0.0f && b * g >= 0.0f && a * g >= 0.0f)) return false;
    *t = num / dn;
    *u = b / dn;
    *v = g / dn;
    *den = dn;
    return true;
}

// grazing: the per-ray-origin query's extra rules.
ModelHit modelNearest(const Scene& s, const float o[3], const float d[3], float dist, bool grazing) {
    ModelHit h;
    for (int32_t i = 0; i < s.mesh.numTrngl(); ++i) {
        float t, u, v, den;
        if (!modelTriangle(s.rec.accel[i], o, d, &t, &u, &v, &den)) continue;
        if (grazing && !(std::fabs(den) >= 1.1920929e-6f)) continue;
        const float limit = grazing ? dist - 0.00001f : dist;
        if (!(0.0f < t && t < limit)) continue;
        dist = t;
        h = ModelHit{i, t, u, v};
    }
    return h;
}

// Checks a kernel's answer for one ray against the model: the same distance
// bits, a triangle the model also accepts at that distance, and that
// triangle's barycentric bits.
void expectModel(const Scene& s, const float o[3], const float d[3], const ModelHit& m, int32_t tri, float t,
                 float u, float v, size_t i) {
    SCOPED_TRACE(::testing::Message() << "ray " << i);
    if (m.tri < 0) {
        EXPECT_EQ(tri, -1);
        return;
    }
    ASSERT_GE(tri, 0) << "model hit " << m.tri << " at " << m.t;
    EXPECT_EQ(bits(t), bits(m.t)) << t << " vs " << m.t;
    float mt, mu, mv, den;
    ASSERT_TRUE(modelTriangle(s.rec.accel[tri], o, d, &mt, &mu, &mv, &den));
    EXPECT_EQ(bits(mt), bits(t));
    EXPECT_EQ(bits(mu), bits(u));
    EXPECT_EQ(bits(mv), bits(v));
}

zelt_test::RefRay refRay(const float o[3], const float d[3]) {
    return zelt_test::RefRay{{o[0], o[1], o[2]}, {d[0], d[1], d[2]}};
}

// True when the reference answer is unambiguous enough to compare.
bool clearCase(const zelt_test::RefHit& r) { return r.edgeMargin > 1e-4 && r.secondGap > 1e-4; }

void expectReference(const zelt_test::RefHit& r, int32_t tri, float t, float u, float v, size_t i) {
    SCOPED_TRACE(::testing::Message() << "ray " << i);
    EXPECT_EQ(tri, r.tri);
    if (r.tri < 0 || tri != r.tri) return;
    EXPECT_NEAR(t, r.t, 1e-4 * std::fabs(r.t));
    EXPECT_NEAR(u, r.u, 1e-4);
    EXPECT_NEAR(v, r.v, 1e-4);
}

// ---------------------------------------------------------------------------
// Front-end checks.

struct EyeCall {
    float origin[3] = {0, 0, -5};
    float dx[1] = {0}, dy[1] = {0}, dz[1] = {1};
    Planes3f dir{{dx, dy, dz}};
    float dist[1] = {fromBits(kSentinelBits)};
    float u[1] = {fromBits(kSentinelBits)}, v[1] = {fromBits(kSentinelBits)};
    Planes2f hit{{u, v}};
    int32_t trngl[1] = {static_cast<int32_t>(kSentinelBits)};
    int32_t mask[1] = {static_cast<int32_t>(kSentinelBits)};
    Planes3f originPlanes{{origin, origin + 1, origin + 2}};
    bool untouched() const {
        return bits(dist[0]) == kSentinelBits && bits(u[0]) == kSentinelBits && bits(v[0]) == kSentinelBits &&
               static_cast<uint32_t>(trngl[0]) == kSentinelBits && static_cast<uint32_t>(mask[0]) == kSentinelBits;
    }
};

enum Query { kEye, kMO, kAny, kMultiple };

// Calls a query with pointer argument p (in argument order; 99: none) set to
// null and width, height, layers as given.
ZeltStatus callQuery(Query q, EyeCall& c, const RayTraceContext* ctx, int nullArg, int32_t w, int32_t h,
                     int32_t layers) {
    auto P = [&](int k, auto* p) { return k == nullArg ? nullptr : p; };
    switch (q) {
        case kEye:
            return zeltIntersectEyeSO_32f(P(0, c.origin), P(1, &c.dir), P(2, c.dist), P(3, &c.hit), P(4, c.trngl),
                                          P(5, ctx), w, h);
        case kMO:
            return zeltIntersectMO_32f(P(0, &c.originPlanes), P(1, &c.dir), P(2, c.dist), P(3, &c.hit),
                                       P(4, c.trngl), P(5, ctx), w, h);
        case kAny:
            return zeltIntersectAnySO_32f(P(0, c.origin), P(1, &c.dir), P(2, c.trngl), P(3, c.mask), w, h,
                                          P(4, ctx));
        case kMultiple:
            return zeltIntersectMultipleSO_32f(P(0, c.origin), P(1, &c.dir), P(2, c.dist), P(3, &c.hit),
                                               P(4, c.trngl), w, h, layers, P(5, ctx));
    }
    return 1;
}

TEST(IntersectFrontEnd, NullPointersFirstThenSizes) {
    Mesh m;
    m.addVertex(-1, -1, 0), m.addVertex(1, -1, 0), m.addVertex(0, 1, 0);
    m.addTriangle(0, 1, 2);
    Scene s(std::move(m), TreeKind::kOneLeaf);
    const int pointerArgs[] = {6, 6, 5, 6};
    for (Query q : {kEye, kMO, kAny, kMultiple}) {
        SCOPED_TRACE(q);
        for (int k = 0; k < pointerArgs[q]; ++k) {
            EyeCall c;
            // A null pointer wins over a zero width.
            EXPECT_EQ(callQuery(q, c, &s.ctx, k, 0, 1, 1), STATUS_NULL_POINTER) << k;
            EXPECT_EQ(callQuery(q, c, &s.ctx, k, 1, 1, 1), STATUS_NULL_POINTER) << k;
            EXPECT_TRUE(c.untouched());
        }
        // Context fields: pBound (except the any-hit query), pAccel, pRootNode.
        for (int field = 0; field < 3; ++field) {
            RayTraceContext ctx = s.ctx;
            if (field == 0) ctx.pBound = nullptr;
            if (field == 1) ctx.pAccel = nullptr;
            if (field == 2) ctx.pRootNode = nullptr;
            EyeCall c;
            const ZeltStatus want = (q == kAny && field == 0) ? STATUS_OK : STATUS_NULL_POINTER;
            EXPECT_EQ(callQuery(q, c, &ctx, 99, 1, 1, 1), want) << field;
            if (want != STATUS_OK) {
                EXPECT_TRUE(c.untouched());
            }
        }
        // Sizes below 1: success with nothing written.
        const int32_t sizes[][3] = {{0, 1, 1}, {1, 0, 1}, {-3, 1, 1}, {1, INT32_MIN, 1}, {1, 1, 0}, {1, 1, -1}};
        for (const auto& sz : sizes) {
            if (q != kMultiple && sz[2] < 1) continue;
            EyeCall c;
            EXPECT_EQ(callQuery(q, c, &s.ctx, 99, sz[0], sz[1], sz[2]), STATUS_OK);
            EXPECT_TRUE(c.untouched());
        }
    }
}

// Blocks that the per-ray path serves give exactly what the kernels give.
TEST(IntersectFrontEnd, PerRayBlocksMatchTheKernels) {
    Scene s(zelt_test::randomSoup(7, 200, 5, 1.5f), TreeKind::kMedian);
    const float eye[3] = {0.3f, -14.0f, 1.0f}, target[3] = {0, 0, 0};
    zelt_test::RayBlock b = zelt_test::eyeRays(eye, target, 3, 4, 0.5f);
    Planes3f dir = planesOf(b);
    Outputs a(b.size()), k(b.size());
    std::fill(a.dist.begin(), a.dist.end(), 100.0f);
    k.dist = a.dist;
    ASSERT_EQ(zeltIntersectEyeSO_32f(b.origin, &dir, a.dist.data(), &a.hit, a.trngl.data(), &s.ctx, 3, 4),
              STATUS_OK);
    localIntersectEyeSO_Ray(b.origin, &dir, &s.rec.box, s.rec.accel.data(), s.tree, k.dist.data(), &k.hit,
                            k.trngl.data(), 3, 4);
    EXPECT_EQ(a.trngl, k.trngl);
    EXPECT_EQ(0, std::memcmp(a.dist.data(), k.dist.data(), 4 * b.size()));
    EXPECT_EQ(0, std::memcmp(a.u.data(), k.u.data(), 4 * b.size()));
    int hits = 0;
    for (int32_t t : a.trngl) hits += t >= 0;
    EXPECT_GT(hits, 0);
}

// ---------------------------------------------------------------------------
// Random scenes: per-ray kernels against the model and the reference.

struct RandomCase {
    uint64_t seed;
    int32_t triangles;
    float extent;  // triangle centres within [-extent, extent]^3
    float size;    // vertices within size of their centre
    TreeKind kind;
};

class IntersectRandom : public ::testing::TestWithParam<RandomCase> {};

TEST_P(IntersectRandom, NearestFromOneOrigin) {
    const RandomCase c = GetParam();
    Scene s(zelt_test::randomSoup(c.seed, c.triangles, c.extent, c.size), c.kind);
    const float eye[3] = {2.0f, -20.0f, 3.0f};
    zelt_test::RayBlock b = zelt_test::randomRays(c.seed + 1, eye, 33, 17, 7.0f);
    Planes3f dir = planesOf(b);
    Outputs out(b.size());
    // Distances: mostly unlimited, some short enough to cut hits off.
    for (size_t i = 0; i < b.size(); ++i) out.dist[i] = (i % 5 == 0) ? 18.0f / 20.0f : 1e30f;
    const std::vector<float> dist0 = out.dist;
    ASSERT_EQ(zeltIntersectEyeSO_32f(b.origin, &dir, out.dist.data(), &out.hit, out.trngl.data(), &s.ctx, b.width,
                                     b.height),
              STATUS_OK);
    int compared = 0, hits = 0;
    for (size_t i = 0; i < b.size(); ++i) {
        const float d[3] = {b.dir[0][i], b.dir[1][i], b.dir[2][i]};
        const ModelHit m = modelNearest(s, b.origin, d, dist0[i], false);
        expectModel(s, b.origin, d, m, out.trngl[i], out.dist[i], out.u[i], out.v[i], i);
        if (out.trngl[i] < 0) {  // misses keep the caller's distance and barycentrics
            EXPECT_EQ(bits(out.dist[i]), bits(dist0[i]));
            EXPECT_EQ(bits(out.u[i]), kSentinelBits);
            EXPECT_EQ(bits(out.v[i]), kSentinelBits);
        }
        const zelt_test::RefHit r = zelt_test::refNearest(s.mesh.vert.data(), s.mesh.tri.data(), s.mesh.numTrngl(),
                                                          refRay(b.origin, d), 0, dist0[i]);
        // Leave out rays whose nearest hit lies right at the distance limit.
        const zelt_test::RefHit rAll = zelt_test::refNearest(
            s.mesh.vert.data(), s.mesh.tri.data(), s.mesh.numTrngl(), refRay(b.origin, d), 0, 1e30);
        if (!clearCase(r) || (rAll.tri >= 0 && std::fabs(rAll.t - dist0[i]) < 1e-4 * dist0[i])) continue;
        ++compared;
        hits += r.tri >= 0;
        expectReference(r, out.trngl[i], out.dist[i], out.u[i], out.v[i], i);
    }
    EXPECT_GT(compared, static_cast<int>(b.size() / 2));
    EXPECT_GT(hits, 10);
}

TEST_P(IntersectRandom, NearestWithOriginPerRay) {
    const RandomCase c = GetParam();
    Scene s(zelt_test::randomSoup(c.seed, c.triangles, c.extent, c.size), c.kind);
    const int32_t w = 19, h = 13;
    const size_t n = static_cast<size_t>(w) * h;
    zelt_test::SceneRng rng(c.seed * 3 + 5);
    std::vector<float> op[3], dp[3];
    for (int a = 0; a < 3; ++a) op[a].resize(n), dp[a].resize(n);
    for (size_t i = 0; i < n; ++i)
        for (int a = 0; a < 3; ++a) {
            op[a][i] = rng.uniform(-6.5f, 6.5f);  // inside the box: no parallel-axis misses
            dp[a][i] = rng.uniform(-1.0f, 1.0f);
        }
    Planes3f origin{{op[0].data(), op[1].data(), op[2].data()}}, dir{{dp[0].data(), dp[1].data(), dp[2].data()}};
    Outputs out(n);
    const std::vector<float> dist0 = out.dist;
    ASSERT_EQ(zeltIntersectMO_32f(&origin, &dir, out.dist.data(), &out.hit, out.trngl.data(), &s.ctx, w, h),
              STATUS_OK);
    int compared = 0, hits = 0;
    for (size_t i = 0; i < n; ++i) {
        const float o[3] = {op[0][i], op[1][i], op[2][i]}, d[3] = {dp[0][i], dp[1][i], dp[2][i]};
        const ModelHit m = modelNearest(s, o, d, dist0[i], true);
        expectModel(s, o, d, m, out.trngl[i], out.dist[i], out.u[i], out.v[i], i);
        const zelt_test::RefHit r = zelt_test::refNearest(s.mesh.vert.data(), s.mesh.tri.data(), s.mesh.numTrngl(),
                                                          refRay(o, d), 0, 1e30);
        // Hits right at the origin depend on float32 rounding of t near 0.
        if (!clearCase(r) || (r.tri >= 0 && r.t < 1e-3)) continue;
        ++compared;
        hits += r.tri >= 0;
        expectReference(r, out.trngl[i], out.dist[i], out.u[i], out.v[i], i);
    }
    EXPECT_GT(compared, static_cast<int>(n / 2));
    EXPECT_GT(hits, 10);
}

TEST_P(IntersectRandom, AnyHitSegments) {
    const RandomCase c = GetParam();
    Scene s(zelt_test::randomSoup(c.seed, c.triangles, c.extent, c.size), c.kind);
    const float light[3] = {-3.0f, 9.0f, 11.0f};
    // Directions from the light to random points: t = 1 is the point.
    zelt_test::RayBlock b = zelt_test::randomRays(c.seed + 9, light, 21, 11, 6.0f);
    Planes3f dir = planesOf(b);
    Outputs out(b.size());
    for (size_t i = 0; i < b.size(); ++i) out.mask[i] = (i % 7 == 3) ? -5 : static_cast<int32_t>(i);
    const std::vector<int32_t> mask0 = out.mask;
    ASSERT_EQ(zeltIntersectAnySO_32f(light, &dir, out.trngl.data(), out.mask.data(), b.width, b.height, &s.ctx),
              STATUS_OK);
    int compared = 0, blocked = 0;
    for (size_t i = 0; i < b.size(); ++i) {
        SCOPED_TRACE(i);
        const float d[3] = {b.dir[0][i], b.dir[1][i], b.dir[2][i]};
        if (mask0[i] < 0) {
            EXPECT_EQ(out.trngl[i], -1);
            EXPECT_EQ(out.mask[i], mask0[i]);
            continue;
        }
        if (out.trngl[i] >= 0) {
            // The reported blocker is one the model accepts within (0, 1).
            float t, u, v, den;
            ASSERT_TRUE(modelTriangle(s.rec.accel[out.trngl[i]], light, d, &t, &u, &v, &den));
            EXPECT_TRUE(0.0f < t && t < 1.0f);
            EXPECT_EQ(out.mask[i], -1);
        } else {
            EXPECT_EQ(out.mask[i], mask0[i]);
            EXPECT_EQ(modelNearest(s, light, d, 1.0f, false).tri, -1);
        }
        const zelt_test::RefHit r = zelt_test::refNearest(s.mesh.vert.data(), s.mesh.tri.data(), s.mesh.numTrngl(),
                                                          refRay(light, d), 0, 1.0);
        if (!clearCase(r) || std::fabs(r.t - 1.0) < 1e-4) continue;
        ++compared;
        blocked += r.tri >= 0;
        EXPECT_EQ(out.trngl[i] >= 0, r.tri >= 0);
    }
    EXPECT_GT(compared, static_cast<int>(b.size() / 2));
    EXPECT_GT(blocked, 5);
}

TEST_P(IntersectRandom, MultipleLayersInDistanceOrder) {
    const RandomCase c = GetParam();
    Scene s(zelt_test::randomSoup(c.seed, c.triangles, c.extent, c.size), c.kind);
    const float eye[3] = {-1.0f, -19.0f, 0.5f};
    zelt_test::RayBlock b = zelt_test::randomRays(c.seed + 4, eye, 16, 9, 6.0f);
    Planes3f dir = planesOf(b);
    const int32_t layers = 5;
    const size_t n = b.size();
    Outputs out(n * layers);
    std::fill(out.dist.begin(), out.dist.end(), 0.0f);  // layers 1 and above are never read
    for (size_t i = 0; i < n; ++i) out.dist[i] = 1e30f;
    ASSERT_EQ(zeltIntersectMultipleSO_32f(eye, &dir, out.dist.data(), &out.hit, out.trngl.data(), b.width, b.height,
                                          layers, &s.ctx),
              STATUS_OK);
    int compared = 0, deep = 0;
    for (size_t i = 0; i < n; ++i) {
        SCOPED_TRACE(i);
        const float d[3] = {b.dir[0][i], b.dir[1][i], b.dir[2][i]};
        const zelt_test::RefRay ray = refRay(eye, d);
        std::vector<zelt_test::RefLayerHit> ref =
            zelt_test::refAllHits(s.mesh.vert.data(), s.mesh.tri.data(), s.mesh.numTrngl(), ray, 0, 1e30);
        const zelt_test::RefHit near = zelt_test::refNearest(s.mesh.vert.data(), s.mesh.tri.data(),
                                                             s.mesh.numTrngl(), ray, 0, 1e30);
        bool clear = near.edgeMargin > 1e-4;
        for (size_t k = 1; k < ref.size(); ++k) clear &= (ref[k].t - ref[k - 1].t) > 1e-3 * ref[k].t;
        // Layer 0 is the nearest hit, bit for bit the model's.
        const ModelHit m = modelNearest(s, eye, d, 1e30f, false);
        expectModel(s, eye, d, m, out.trngl[i], out.dist[i], out.u[i], out.v[i], i);
        const size_t hitsFound = [&] {
            size_t h = 0;
            while (h < static_cast<size_t>(layers) && out.trngl[h * n + i] >= 0) ++h;
            return h;
        }();
        for (size_t k = hitsFound; k < static_cast<size_t>(layers); ++k) EXPECT_EQ(out.trngl[k * n + i], -1);
        if (hitsFound < static_cast<size_t>(layers) && hitsFound > 0) {
            EXPECT_EQ(out.dist[hitsFound * n + i], FLT_MAX);
        }
        for (size_t k = 1; k < hitsFound; ++k) EXPECT_GT(out.dist[k * n + i], out.dist[(k - 1) * n + i]);
        if (!clear) continue;
        ++compared;
        const size_t want = std::min(ref.size(), static_cast<size_t>(layers));
        ASSERT_EQ(hitsFound, want);
        deep += want >= 2;
        for (size_t k = 0; k < want; ++k) {
            EXPECT_EQ(out.trngl[k * n + i], ref[k].tri) << "layer " << k;
            EXPECT_NEAR(out.dist[k * n + i], ref[k].t, 1e-4 * ref[k].t) << "layer " << k;
        }
    }
    EXPECT_GT(compared, static_cast<int>(n / 2));
    if (c.triangles > 1) {
        EXPECT_GT(deep, 5);
    }
}

INSTANTIATE_TEST_SUITE_P(Scenes, IntersectRandom,
                         ::testing::Values(RandomCase{11, 1, 0.5f, 7.0f, TreeKind::kOneLeaf},
                                           RandomCase{12, 60, 6.0f, 3.0f, TreeKind::kOneLeaf},
                                           RandomCase{13, 400, 6.0f, 1.0f, TreeKind::kMedian},
                                           RandomCase{14, 900, 6.0f, 0.7f, TreeKind::kMedianCycled},
                                           RandomCase{15, 150, 6.0f, 2.5f, TreeKind::kMedian}));

#if defined(ZELT_HAVE_EMBREE)
// Second reference: Embree 3 on the same rays: eye rays, secondary rays with
// one origin each, and shadow segments (a hit before t = 1 blocks).
TEST(IntersectEmbree, QueriesAgreeWithEmbree) {
    Scene s(zelt_test::sphereField(6000, 21), TreeKind::kMedian, 4);
    RTCDevice dev = rtcNewDevice(nullptr);
    ASSERT_NE(dev, nullptr);
    RTCScene scene = zelt_test::makeEmbreeScene(dev, s.mesh);
    RTCIntersectContext ictx;
    rtcInitIntersectContext(&ictx);

    const float eye[3] = {1.0f, -30.0f, 14.0f}, target[3] = {0, 0, 0};
    zelt_test::RayBlock b = zelt_test::eyeRays(eye, target, 40, 30, 0.1f);
    Planes3f dir = planesOf(b);
    Outputs out(b.size());
    ASSERT_EQ(zeltIntersectEyeSO_32f(eye, &dir, out.dist.data(), &out.hit, out.trngl.data(), &s.ctx, b.width,
                                     b.height),
              STATUS_OK);
    int compared = 0, hits = 0;
    for (size_t i = 0; i < b.size(); ++i) {
        const float d[3] = {b.dir[0][i], b.dir[1][i], b.dir[2][i]};
        const zelt_test::RefHit r = zelt_test::refNearest(s.mesh.vert.data(), s.mesh.tri.data(), s.mesh.numTrngl(),
                                                          refRay(eye, d), 0, 1e30);
        if (!clearCase(r)) continue;
        float et_t = 0, eu = 0, ev = 0;
        const int32_t et = zelt_test::embreeNearest(scene, &ictx, eye, d, INFINITY, &et_t, &eu, &ev);
        ++compared;
        hits += et >= 0;
        SCOPED_TRACE(i);
        EXPECT_EQ(out.trngl[i], et);
        if (et < 0 || out.trngl[i] != et) continue;
        EXPECT_NEAR(out.dist[i], et_t, 1e-4 * et_t);
        EXPECT_NEAR(out.u[i], eu, 1e-4);
        EXPECT_NEAR(out.v[i], ev, 1e-4);
    }
    EXPECT_GT(compared, static_cast<int>(b.size() * 9 / 10));
    EXPECT_GT(hits, 100);

    // Secondary rays from points among the spheres (origin per ray).
    const int32_t w = 37, h = 9;
    const size_t n = static_cast<size_t>(w) * h;
    zelt_test::SceneRng rng(77);
    std::vector<float> op[3], dp[3];
    for (int a = 0; a < 3; ++a) op[a].resize(n), dp[a].resize(n);
    for (size_t i = 0; i < n; ++i)
        for (int a = 0; a < 3; ++a) {
            op[a][i] = rng.uniform(-3.5f, 3.5f) * (a == 2 ? 0.3f : 1.0f);
            dp[a][i] = rng.uniform(-4.0f, 4.0f) * (a == 2 ? 0.3f : 1.0f);
        }
    Planes3f origin{{op[0].data(), op[1].data(), op[2].data()}}, sdir{{dp[0].data(), dp[1].data(), dp[2].data()}};
    Outputs mo(n);
    ASSERT_EQ(zeltIntersectMO_32f(&origin, &sdir, mo.dist.data(), &mo.hit, mo.trngl.data(), &s.ctx, w, h), STATUS_OK);
    int moCompared = 0, moHits = 0, anyCompared = 0, blocked = 0;
    for (size_t i = 0; i < n; ++i) {
        SCOPED_TRACE(i);
        const float o[3] = {op[0][i], op[1][i], op[2][i]}, d[3] = {dp[0][i], dp[1][i], dp[2][i]};
        const zelt_test::RefHit r = zelt_test::refNearest(s.mesh.vert.data(), s.mesh.tri.data(), s.mesh.numTrngl(),
                                                          refRay(o, d), 0, 1e30);
        if (!clearCase(r) || (r.tri >= 0 && r.t < 1e-3)) continue;
        float et = 0, eu = 0, ev = 0;
        const int32_t e = zelt_test::embreeNearest(scene, &ictx, o, d, INFINITY, &et, &eu, &ev);
        ++moCompared;
        moHits += e >= 0;
        EXPECT_EQ(mo.trngl[i], e);
        if (e >= 0 && mo.trngl[i] == e) {
            EXPECT_NEAR(mo.dist[i], et, 1e-4 * et);
            EXPECT_NEAR(mo.u[i], eu, 1e-4);
        }
    }
    EXPECT_GT(moCompared, static_cast<int>(n / 2));
    EXPECT_GT(moHits, 20);
    // Shadow test: one light above the field, towards the same points.
    const float light[3] = {0.5f, -0.5f, 4.0f};
    std::vector<float> lp[3];
    for (int a = 0; a < 3; ++a) {
        lp[a] = op[a];
        for (float& x : lp[a]) x -= light[a];
    }
    Planes3f ldir{{lp[0].data(), lp[1].data(), lp[2].data()}};
    Outputs any(n);
    ASSERT_EQ(zeltIntersectAnySO_32f(light, &ldir, any.trngl.data(), any.mask.data(), w, h, &s.ctx), STATUS_OK);
    for (size_t i = 0; i < n; ++i) {
        const float dd[3] = {lp[0][i], lp[1][i], lp[2][i]};
        const zelt_test::RefHit r = zelt_test::refNearest(s.mesh.vert.data(), s.mesh.tri.data(), s.mesh.numTrngl(),
                                                          refRay(light, dd), 0, 1.0);
        if (!clearCase(r)) continue;
        float et = 0, eu = 0, ev = 0;
        const int32_t e = zelt_test::embreeNearest(scene, &ictx, light, dd, 1.0f, &et, &eu, &ev);
        if (e >= 0 && std::fabs(et - 1.0f) < 1e-3f) continue;
        ++anyCompared;
        blocked += e >= 0;
        EXPECT_EQ(any.mask[i] == -1, e >= 0) << i;
    }
    EXPECT_GT(anyCompared, static_cast<int>(n / 2));
    EXPECT_GT(blocked, 20);
    rtcReleaseScene(scene);
    rtcReleaseDevice(dev);
}
#endif

// ---------------------------------------------------------------------------
// Edge cases on small hand-made scenes.

Mesh triangleAtZ2() {
    Mesh m;
    m.addVertex(-1, -1, 2), m.addVertex(1, -1, 2), m.addVertex(0, 1, 2);
    m.addTriangle(0, 1, 2);
    return m;
}

// One ray from the origin along +z onto a triangle at t = 2 exactly.
TEST(IntersectEdges, DistanceLimits) {
    Scene s(triangleAtZ2(), TreeKind::kOneLeaf);
    struct Case {
        bool perRayOrigin;
        float dist;
        bool hit;
    };
    const Case cases[] = {
        {false, 2.0f, false},  {false, std::nextafter(2.0f, 3.0f), true}, {false, 0.0f, false},
        {false, -1.0f, false}, {false, fromBits(0x7FC00000u), false},      {false, INFINITY, true},
        {true, 2.0f, false},   {true, 2.000005f, false},                   {true, 2.00001f, false},
        {true, 2.0001f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.perRayOrigin << " " << c.dist);
        EyeCall e;
        e.origin[2] = 0.0f;
        e.dist[0] = c.dist;
        const ZeltStatus st =
            c.perRayOrigin
                ? zeltIntersectMO_32f(&e.originPlanes, &e.dir, e.dist, &e.hit, e.trngl, &s.ctx, 1, 1)
                : zeltIntersectEyeSO_32f(e.origin, &e.dir, e.dist, &e.hit, e.trngl, &s.ctx, 1, 1);
        ASSERT_EQ(st, STATUS_OK);
        if (c.hit) {
            EXPECT_EQ(e.trngl[0], 0);
            EXPECT_EQ(e.dist[0], 2.0f);
            EXPECT_EQ(e.u[0] + e.v[0] <= 1.0f, true);
        } else {
            EXPECT_EQ(e.trngl[0], -1);
            EXPECT_EQ(bits(e.dist[0]), bits(c.dist));  // kept, NaN included
            EXPECT_EQ(bits(e.u[0]), kSentinelBits);
            EXPECT_EQ(bits(e.v[0]), kSentinelBits);
        }
    }
}

// A plane z = s x seen along +x: den = -s.  The per-ray-origin query drops
// |den| < 10 FLT_EPSILON; the shared-origin one accepts it.
TEST(IntersectEdges, GrazingTriangles) {
    for (float slope : {1e-6f, 2e-6f}) {
        SCOPED_TRACE(slope);
        Mesh m;
        m.addVertex(-1, -1, -slope), m.addVertex(3, 0, 3 * slope), m.addVertex(-1, 1, -slope);
        m.addTriangle(0, 1, 2);
        Scene s(std::move(m), TreeKind::kOneLeaf);
        for (bool perRay : {false, true}) {
            EyeCall e;
            e.origin[0] = -0.5f, e.origin[1] = 0.0f, e.origin[2] = 0.5f * slope;
            e.dx[0] = 1, e.dy[0] = 0, e.dz[0] = 0;
            e.dist[0] = 10.0f;
            ASSERT_EQ(perRay ? zeltIntersectMO_32f(&e.originPlanes, &e.dir, e.dist, &e.hit, e.trngl, &s.ctx, 1, 1)
                             : zeltIntersectEyeSO_32f(e.origin, &e.dir, e.dist, &e.hit, e.trngl, &s.ctx, 1, 1),
                      STATUS_OK);
            const bool want = !perRay || slope > 1.5e-6f;
            EXPECT_EQ(e.trngl[0], want ? 0 : -1) << perRay;
            if (want) {
                EXPECT_NEAR(e.dist[0], 1.0f, 1e-3f);
            }
        }
    }
}

// Parallel components: the shared-origin query leaves the segment alone,
// the per-ray-origin query needs lo < O < hi (strict).  The box is the
// caller's: here it ends at y = 0 while the triangle reaches y = -1.
TEST(IntersectEdges, ParallelAxisAgainstTheBox) {
    Mesh m;
    m.addVertex(1, -1, -1), m.addVertex(1, 1, -1), m.addVertex(1, 0, 1);
    m.addTriangle(0, 1, 2);
    Scene s(std::move(m), TreeKind::kOneLeaf);
    s.rec.box = BoundBox{-2, 0, -2, 2, 2, 2};
    const float ys[] = {0.0f, 1e-3f, -0.5f};
    for (float y : ys) {
        SCOPED_TRACE(y);
        for (bool perRay : {false, true}) {
            EyeCall e;
            e.origin[0] = 0, e.origin[1] = y, e.origin[2] = -0.5f;
            e.dx[0] = 1, e.dy[0] = 0, e.dz[0] = 0;
            e.dist[0] = 10.0f;
            ASSERT_EQ(perRay ? zeltIntersectMO_32f(&e.originPlanes, &e.dir, e.dist, &e.hit, e.trngl, &s.ctx, 1, 1)
                             : zeltIntersectEyeSO_32f(e.origin, &e.dir, e.dist, &e.hit, e.trngl, &s.ctx, 1, 1),
                      STATUS_OK);
            const bool want = !perRay || y > 0.0f;
            EXPECT_EQ(e.trngl[0], want ? 0 : -1) << perRay;
        }
    }
}

// Shadow rays from the origin onto a blocker at z = 2: t = 1 exactly is the
// shaded point itself and does not block.
TEST(IntersectEdges, AnyHitSegmentEnds) {
    Scene s(triangleAtZ2(), TreeKind::kOneLeaf);
    float dx[5] = {0, 0, 0, 0, 0}, dy[5] = {0, 0, 0, 0, 0};
    float dz[5] = {2.0f, 2.0f / 0.9999f, 1.0f, 3.0f, 3.0f};
    int32_t mask[5] = {0, 4, 9, -3, INT32_MIN};
    int32_t trngl[5] = {77, 77, 77, 77, 77};
    Planes3f dir{{dx, dy, dz}};
    const float light[3] = {0, 0, 0};
    ASSERT_EQ(zeltIntersectAnySO_32f(light, &dir, trngl, mask, 5, 1, &s.ctx), STATUS_OK);
    const int32_t wantTrngl[5] = {-1, -1, -1, -1, -1};
    const int32_t wantMask[5] = {0, 4, 9, -3, INT32_MIN};
    // dz = 2 / 0.9999: t = 0.9999 blocks; dz = 3: t = 2/3 blocks unless inactive.
    int32_t wt[5], wm[5];
    std::memcpy(wt, wantTrngl, sizeof wt);
    std::memcpy(wm, wantMask, sizeof wm);
    wt[1] = 0, wm[1] = -1;
    EXPECT_EQ(std::vector<int32_t>(trngl, trngl + 5), std::vector<int32_t>(wt, wt + 5));
    EXPECT_EQ(std::vector<int32_t>(mask, mask + 5), std::vector<int32_t>(wm, wm + 5));
    // dz = 1: t = 2 lies beyond the segment.
    EXPECT_EQ(trngl[2], -1);
}

// Tiny components (|d| <= FLT_EPSILON) take a positive substitute
// reciprocal and the child order of a positive component.  A hand-made tree
// splits y at the origin, listing blocker P only below and Q only above; the
// any-hit query reports whichever leaf it visits first.
TEST(IntersectEdges, TinyComponentsUsePositiveChildOrder) {
    Mesh m;
    for (float x : {0.5f, 0.25f}) {
        const int32_t a = m.addVertex(x, -1, -1), b = m.addVertex(x, 1, -1), c = m.addVertex(x, 0, 1);
        m.addTriangle(a, b, c);
    }
    const zelt_test::SceneRecords rec = zelt_test::makeRecords(m);
    BuildTree t;
    t.nodes.resize(3);
    t.nodes[0] = BuildTree::interior(1, 0.0f, 1);
    t.nodes[1] = t.leaf({0});  // P, below y = 0
    t.nodes[2] = t.leaf({1});  // Q, above
    KDTreeNode* tree = nullptr;
    int32_t size = 0;
    ASSERT_EQ(zelt_test::serializeBuildTree(t, &tree, &size), STATUS_OK);
    const RayTraceContext ctx{&rec.box, rec.accel.data(), tree};
    const float dys[] = {-1e-8f, 1e-8f, -1.1920929e-7f, 1e-3f, -1.2e-7f, -1e-3f};
    const int32_t want[] = {0, 0, 0, 0, 1, 1};
    for (size_t k = 0; k < 6; ++k) {
        float dx = 1, dy = dys[k], dz = 0;
        Planes3f dir{{&dx, &dy, &dz}};
        int32_t trngl = 5, mask = 0;
        const float o[3] = {0, 0, 0};
        ASSERT_EQ(zeltIntersectAnySO_32f(o, &dir, &trngl, &mask, 1, 1, &ctx), STATUS_OK);
        EXPECT_EQ(trngl, want[k]) << dys[k];
        EXPECT_EQ(mask, -1);
    }
    zeltKDTreeFree(tree);
}

// An origin exactly on a split plane, outside the box, with a tiny or zero
// component on the plane's axis: the ray drifts into (or runs along) the
// lower side, where its triangle lies, although the substitute reciprocal
// orders the children as for a positive component.  Both children must be
// traced over the whole segment; the upper side's triangle (sharing the edge
// x = 0) is not hit at x = -1e-8.
TEST(IntersectEdges, TinyComponentFromAnOriginOnASplitPlane) {
    Mesh m;
    const int32_t a = m.addVertex(-1, 0, -1), b = m.addVertex(0, 0, -1), c = m.addVertex(0, 0, 1),
                  d = m.addVertex(1, 0, -1), e = m.addVertex(1, 0, 1), f = m.addVertex(-1, 0, 1);
    m.addTriangle(a, b, c);  // lower side, x in [-1, 0]
    m.addTriangle(a, c, f);
    m.addTriangle(b, d, e);  // upper side, x in [0, 1]
    m.addTriangle(b, e, c);
    const zelt_test::SceneRecords rec = zelt_test::makeRecords(m);
    // The lower side splits again at the ground's plane y = 0 (the ground
    // below it, nothing above), so the lower child must be traced over the
    // whole segment, not only where the substitute reciprocal puts the plane.
    BuildTree t;
    t.nodes.resize(5);
    t.nodes[0] = BuildTree::interior(0, 0.0f, 1);
    t.nodes[1] = BuildTree::interior(1, 0.0f, 3);
    t.nodes[2] = t.leaf({2, 3});
    t.nodes[3] = t.leaf({0, 1});
    t.nodes[4] = t.leaf({});
    KDTreeNode* tree = nullptr;
    int32_t size = 0;
    ASSERT_EQ(zelt_test::serializeBuildTree(t, &tree, &size), STATUS_OK);
    const RayTraceContext ctx{&rec.box, rec.accel.data(), tree};
    for (float dx : {-1e-8f, -1.1920929e-7f, 0.0f, 1e-8f}) {
        SCOPED_TRACE(dx);
        float x = dx, y = -1.0f, z = 1.5f;
        Planes3f dir{{&x, &y, &z}};
        const float o[3] = {0.0f, 1.0f, -2.0f};
        float ox = o[0], oy = o[1], oz = o[2];
        Planes3f org{{&ox, &oy, &oz}};
        const zelt_test::RefHit ref = zelt_test::refNearest(m.vert.data(), m.tri.data(), m.numTrngl(),
                                                            zelt_test::RefRay{{o[0], o[1], o[2]}, {x, y, z}}, 0.0, 1e30);
        ASSERT_GE(ref.tri, 0);
        float dist = 100.0f, u = 0, v = 0;
        int32_t trngl = 7;
        Planes2f hit{{&u, &v}};
        ASSERT_EQ(zeltIntersectEyeSO_32f(o, &dir, &dist, &hit, &trngl, &ctx, 1, 1), STATUS_OK);
        EXPECT_EQ(trngl, ref.tri);
        EXPECT_NEAR(dist, 1.0f, 1e-6f);
        dist = 100.0f;
        trngl = 7;
        ASSERT_EQ(zeltIntersectMO_32f(&org, &dir, &dist, &hit, &trngl, &ctx, 1, 1), STATUS_OK);
        EXPECT_EQ(trngl, ref.tri);
        dist = 100.0f;
        trngl = 7;
        ASSERT_EQ(zeltIntersectMultipleSO_32f(o, &dir, &dist, &hit, &trngl, 1, 1, 1, &ctx), STATUS_OK);
        EXPECT_EQ(trngl, ref.tri);

        // The same ray sixteen times as an aligned 4 x 4 block: the tile paths.
        alignas(16) float bx[16], by[16], bz[16], box[16], boy[16], boz[16], bd[16], bu[16], bv[16];
        alignas(16) int32_t bt[16], bm[16];
        for (int k = 0; k < 16; ++k) {
            bx[k] = x, by[k] = y, bz[k] = z, box[k] = o[0], boy[k] = o[1], boz[k] = o[2];
            bd[k] = 100.0f, bt[k] = 7, bm[k] = 0;
        }
        Planes3f bdir{{bx, by, bz}}, borg{{box, boy, boz}};
        Planes2f bhit{{bu, bv}};
        ASSERT_EQ(zeltIntersectEyeSO_32f(o, &bdir, bd, &bhit, bt, &ctx, 4, 4), STATUS_OK);
        for (int k = 0; k < 16; ++k) EXPECT_EQ(bt[k], ref.tri) << "tile nearest, ray " << k;
        for (int k = 0; k < 16; ++k) bd[k] = 100.0f, bt[k] = 7;
        ASSERT_EQ(zeltIntersectMO_32f(&borg, &bdir, bd, &bhit, bt, &ctx, 4, 4), STATUS_OK);
        for (int k = 0; k < 16; ++k) EXPECT_EQ(bt[k], ref.tri) << "tile per-ray origins, ray " << k;
        for (int k = 0; k < 16; ++k) bd[k] = 100.0f, bt[k] = 7;
        ASSERT_EQ(zeltIntersectMultipleSO_32f(o, &bdir, bd, &bhit, bt, 4, 4, 1, &ctx), STATUS_OK);
        for (int k = 0; k < 16; ++k) EXPECT_EQ(bt[k], ref.tri) << "tile multiple hits, ray " << k;
        // A shadow segment from beyond the ground to the same point is blocked.
        for (int k = 0; k < 16; ++k) bx[k] = 2 * x, by[k] = 2 * y, bz[k] = 2 * z, bt[k] = 7, bm[k] = 0;
        ASSERT_EQ(zeltIntersectAnySO_32f(o, &bdir, bt, bm, 4, 4, &ctx), STATUS_OK);
        for (int k = 0; k < 16; ++k) EXPECT_EQ(bm[k], -1) << "tile any hit, ray " << k;
    }
    zeltKDTreeFree(tree);
}

// Two stacked triangles, three layers: hits in order, the second measured
// from the shared origin, the third layer closed with -1 and FLT_MAX.  A ray
// that misses keeps every distance; layers 1 and up are never read.
TEST(IntersectEdges, MultipleLayerLayout) {
    Mesh m;
    m.addVertex(-1, -1, 1), m.addVertex(1, -1, 1), m.addVertex(0, 1, 1);
    m.addVertex(-1, -1, 3), m.addVertex(1, -1, 3), m.addVertex(0, 1, 3);
    m.addTriangle(3, 4, 5);  // the far one first in the list
    m.addTriangle(0, 1, 2);
    Scene s(std::move(m), TreeKind::kOneLeaf);
    const int32_t w = 2, layers = 4;
    float dx[2] = {0, 1}, dy[2] = {0, 0}, dz[2] = {1, 0};
    Planes3f dir{{dx, dy, dz}};
    Outputs out(w * layers);
    std::fill(out.dist.begin(), out.dist.end(), 0.0f);
    out.dist[0] = out.dist[1] = 100.0f;
    const float o[3] = {0, 0, 0};
    ASSERT_EQ(zeltIntersectMultipleSO_32f(o, &dir, out.dist.data(), &out.hit, out.trngl.data(), w, 1, layers, &s.ctx),
              STATUS_OK);
    EXPECT_EQ(out.trngl, (std::vector<int32_t>{1, -1, 0, -1, -1, -1, -1, -1}));
    EXPECT_EQ(out.dist, (std::vector<float>{1.0f, 100.0f, 3.0f, 0.0f, FLT_MAX, 0.0f, 0.0f, 0.0f}));
    for (size_t k : {1u, 3u, 4u, 5u, 6u, 7u}) {
        EXPECT_EQ(bits(out.u[k]), kSentinelBits) << k;
        EXPECT_EQ(bits(out.v[k]), kSentinelBits) << k;
    }
    // Barycentrics of the hit at (0, 0): C weighs 1/2, A and B 1/4 each.
    EXPECT_NEAR(out.u[0], 0.25f, 1e-6f);
    EXPECT_NEAR(out.v[2], 0.25f, 1e-6f);
}

// A closed cube seen from inside leaks nowhere: every ray hits a wall,
// along the faces' diagonals, through edges and corners included.
TEST(IntersectEdges, ClosedCubeIsWatertightFromInside) {
    std::vector<std::array<float, 3>> dirs;
    for (int x = -1; x <= 1; ++x)
        for (int y = -1; y <= 1; ++y)
            for (int z = -1; z <= 1; ++z)
                if (x || y || z) dirs.push_back({float(x), float(y), float(z)});
    zelt_test::SceneRng rng(3);
    while (dirs.size() < 200) dirs.push_back({rng.uniform(-1, 1), rng.uniform(-1, 1), rng.uniform(-1, 1)});
    const int32_t nr = static_cast<int32_t>(dirs.size()) - 1;  // odd count: the per-ray path
    std::vector<float> dp[3], op[3];
    for (int a = 0; a < 3; ++a) {
        dp[a].resize(nr);
        op[a].resize(nr);
    }
    for (int32_t i = 0; i < nr; ++i)
        for (int a = 0; a < 3; ++a) {
            dp[a][i] = dirs[i][a];
            op[a][i] = i < 26 ? 0.0f : rng.uniform(-0.9f, 0.9f);
        }
    Planes3f dir{{dp[0].data(), dp[1].data(), dp[2].data()}}, origin{{op[0].data(), op[1].data(), op[2].data()}};
    for (TreeKind kind : {TreeKind::kOneLeaf, TreeKind::kMedianCycled}) {
        Scene s(zelt_test::axisAlignedBoxScene(), kind, 1, 2.0);
        const float centre[3] = {0, 0, 0};
        Outputs eye(nr), mo(nr), any(nr);
        ASSERT_EQ(zeltIntersectEyeSO_32f(centre, &dir, eye.dist.data(), &eye.hit, eye.trngl.data(), &s.ctx, nr, 1),
                  STATUS_OK);
        ASSERT_EQ(zeltIntersectMO_32f(&origin, &dir, mo.dist.data(), &mo.hit, mo.trngl.data(), &s.ctx, nr, 1),
                  STATUS_OK);
        // Shadow rays to twice as far as the walls (t = 1/2 there): all blocked.
        std::vector<float> far[3];
        for (int a = 0; a < 3; ++a) far[a].resize(nr);
        for (int32_t i = 0; i < nr; ++i) {
            const float m = std::max({std::fabs(dp[0][i]), std::fabs(dp[1][i]), std::fabs(dp[2][i])});
            for (int a = 0; a < 3; ++a) far[a][i] = dp[a][i] * (2.0f / m);
        }
        Planes3f farDir{{far[0].data(), far[1].data(), far[2].data()}};
        ASSERT_EQ(zeltIntersectAnySO_32f(centre, &farDir, any.trngl.data(), any.mask.data(), nr, 1, &s.ctx), STATUS_OK);
        for (int32_t i = 0; i < nr; ++i) {
            SCOPED_TRACE(::testing::Message() << "ray " << i << " (" << dp[0][i] << ", " << dp[1][i] << ", "
                                              << dp[2][i] << ")");
            EXPECT_GE(eye.trngl[i], 0);
            EXPECT_GE(mo.trngl[i], 0);
            EXPECT_EQ(any.mask[i], -1);
            // The wall is where the largest component reaches 1.
            const float m = std::max({std::fabs(dp[0][i]), std::fabs(dp[1][i]), std::fabs(dp[2][i])});
            EXPECT_NEAR(eye.dist[i], 1.0f / m, 1e-5f / m);
        }
    }
}

// Float32 model of the multiple-hit query over a one-leaf tree, straight
// from the layer rules.  allSlots: from layer 9 on compare with all eight
// ring slots; otherwise with slots 0 .. ((p - 1) & 7) - 1 only.
std::vector<ModelHit> modelLayers(const Scene& s, const float o0[3], const float d[3], float dist0, int32_t layers,
                                  bool allSlots) {
    std::vector<ModelHit> out;
    int32_t ring[8] = {-1, -1, -1, -1, -1, -1, -1, -1}, prev = -1;
    float o[3] = {o0[0], o0[1], o0[2]};
    float prevDist = 0;
    for (int32_t p = 1; p <= layers; ++p) {
        const int32_t nRing = allSlots ? std::min(p - 1, 8) : ((p - 1) & 7);
        float best = p == 1 ? dist0 : FLT_MAX;
        ModelHit h;
        for (int32_t i = 0; i < s.mesh.numTrngl(); ++i) {
            float t, u, v, den;
            if (!modelTriangle(s.rec.accel[i], o, d, &t, &u, &v, &den)) continue;
            if (!(0.0f < t && t < best) || i == prev) continue;
            bool inRing = false;
            for (int32_t k = 0; k < nRing; ++k) inRing |= ring[k] == i;
            if (inRing) continue;
            best = t;
            h = ModelHit{i, t, u, v};
        }
        if (h.tri < 0) break;
        const float t = h.t;
        if (p >= 2) h.t = t + prevDist;
        prevDist = h.t;
        for (int a = 0; a < 3; ++a) o[a] = o[a] + t * d[a];
        ring[(p - 1) & 7] = h.tri;
        prev = h.tri;
        out.push_back(h);
    }
    return out;
}

// Twelve copies of one tilted triangle, far from the origin on x.  After a
// hit the layer origin sits on the plane up to rounding; when it rests just
// in front of it, every copy is met again at the same tiny t, too small to
// move the origin.  Each layer then reports the next copy not excluded.
// From layer 9 on every candidate is compared with all eight ring slots and
// the previous hit, so no copy comes back within eight layers; the older rule
// (fewer slots after every eighth layer) would report copy 0 again at layer 9.
TEST(IntersectEdges, MultipleHitRingFromLayerNine) {
    Mesh m;
    const int32_t copies = 12;
    for (int32_t k = 0; k < copies; ++k) {
        const int32_t a = m.addVertex(999, -1, -0.9f), b = m.addVertex(1001, -1, 0.9f), c = m.addVertex(1000, 1, 0);
        m.addTriangle(a, b, c);
    }
    Scene s(std::move(m), TreeKind::kOneLeaf);
    const int32_t w = 63, h = 8, layers = 16;  // odd width: the per-ray path
    const size_t n = static_cast<size_t>(w) * h;
    zelt_test::SceneRng rng(99);
    std::vector<float> dp[3];
    const float o[3] = {995.0f, 0.1f, 0.0f};
    for (auto& p : dp) p.resize(n);
    for (size_t i = 0; i < n; ++i) {
        dp[0][i] = 1.0f;
        dp[1][i] = rng.uniform(-0.1f, 0.1f);
        dp[2][i] = rng.uniform(-0.1f, 0.1f);
    }
    Planes3f dir{{dp[0].data(), dp[1].data(), dp[2].data()}};
    Outputs out(n * layers);
    for (size_t i = 0; i < n; ++i) out.dist[i] = 1e30f;
    ASSERT_EQ(zeltIntersectMultipleSO_32f(o, &dir, out.dist.data(), &out.hit, out.trngl.data(), w, h, layers, &s.ctx),
              STATUS_OK);
    int differs = 0, deep = 0;
    for (size_t i = 0; i < n; ++i) {
        SCOPED_TRACE(i);
        const float d[3] = {dp[0][i], dp[1][i], dp[2][i]};
        const std::vector<ModelHit> want = modelLayers(s, o, d, 1e30f, layers, true);
        differs += modelLayers(s, o, d, 1e30f, layers, false).size() != want.size() ||
                   [&] {
                       const std::vector<ModelHit> old = modelLayers(s, o, d, 1e30f, layers, false);
                       for (size_t k = 0; k < want.size(); ++k)
                           if (old[k].tri != want[k].tri) return true;
                       return false;
                   }();
        deep += want.size() > 9;
        for (size_t k = 0; k < static_cast<size_t>(layers); ++k) {
            const size_t e = k * n + i;
            if (k < want.size()) {
                ASSERT_EQ(out.trngl[e], want[k].tri) << "layer " << k;
                EXPECT_EQ(bits(out.dist[e]), bits(want[k].t)) << "layer " << k;
                EXPECT_EQ(bits(out.u[e]), bits(want[k].u)) << "layer " << k;
                EXPECT_EQ(bits(out.v[e]), bits(want[k].v)) << "layer " << k;
                for (size_t back = 1; back <= 8 && back <= k; ++back)
                    EXPECT_NE(out.trngl[e], out.trngl[e - back * n]) << "layer " << k;
            } else {
                EXPECT_EQ(out.trngl[e], -1) << "layer " << k;
            }
        }
    }
    EXPECT_GT(deep, 10);
    EXPECT_GT(differs, 0);  // the fixture reaches the rule for layers 9 and up
}

// A foreign tree deeper than the traversal stack: a chain of 60 interior
// nodes whose planes every ray straddles, so each pushes its far child.
// Pushes onto the full stack are dropped; the near path is still traced.
TEST(IntersectEdges, DeepForeignTreeDoesNotOverrunTheStack) {
    Mesh m;
    m.addVertex(-0.5f, -1, -1), m.addVertex(-0.5f, 1, -1), m.addVertex(-0.5f, 0, 1);
    m.addTriangle(0, 1, 2);
    zelt_test::SceneRecords rec = zelt_test::makeRecords(m);
    rec.box = BoundBox{-2, -2, -2, 2, 2, 2};
    const int32_t chain = 60;
    BuildTree t;
    t.nodes.resize(1 + 2 * chain);
    for (int32_t k = 0; k < chain; ++k) {
        const uint32_t pair = 1 + 2 * k;
        t.nodes[pair - (k == 0 ? 1 : 2)] = BuildTree::interior(0, 0.0f, pair);
        t.nodes[pair + 1] = t.leaf({});  // far side: empty
    }
    t.nodes[2 * chain - 1] = t.leaf({0});
    KDTreeNode* tree = nullptr;
    int32_t size = 0;
    ASSERT_EQ(zelt_test::serializeBuildTree(t, &tree, &size), STATUS_OK);
    const zelt_test::DecodedTree d = zelt_test::decodeKDTree(tree, size, 1);
    EXPECT_FALSE(d.ok());  // deeper than any tree the library builds
    EXPECT_EQ(zelt_test::decodeKDTree(tree, size, 1, 100).maxDepth, chain);
    const RayTraceContext ctx{&rec.box, rec.accel.data(), tree};
    EyeCall e;
    e.origin[0] = -1, e.origin[1] = 0, e.origin[2] = 0;
    e.dx[0] = 1, e.dy[0] = 0, e.dz[0] = 0;
    e.dist[0] = 10;
    ASSERT_EQ(zeltIntersectEyeSO_32f(e.origin, &e.dir, e.dist, &e.hit, e.trngl, &ctx, 1, 1), STATUS_OK);
    EXPECT_EQ(e.trngl[0], 0);
    EXPECT_EQ(e.dist[0], 0.5f);
    e.dist[0] = 10;
    ASSERT_EQ(zeltIntersectMO_32f(&e.originPlanes, &e.dir, e.dist, &e.hit, e.trngl, &ctx, 1, 1), STATUS_OK);
    EXPECT_EQ(e.trngl[0], 0);
    e.dist[0] = 10;
    ASSERT_EQ(zeltIntersectMultipleSO_32f(e.origin, &e.dir, e.dist, &e.hit, e.trngl, 1, 1, 1, &ctx), STATUS_OK);
    EXPECT_EQ(e.trngl[0], 0);
    e.dx[0] = 2;  // the blocker at t = 0.25
    e.mask[0] = 0;
    ASSERT_EQ(zeltIntersectAnySO_32f(e.origin, &e.dir, e.trngl, e.mask, 1, 1, &ctx), STATUS_OK);
    EXPECT_EQ(e.trngl[0], 0);
    EXPECT_EQ(e.mask[0], -1);
    zeltKDTreeFree(tree);
}

// NaN, zero and infinite directions neither crash nor hang and report no
// hit or blocker; tiny directions (every component at most FLT_EPSILON) are
// traced as parallel on every axis and find the reference's hit at a large
// t, except in the per-ray-origin kernel, whose grazing rule (|den| below
// 10 FLT_EPSILON) rejects every triangle for them.  Both paths: the block as
// 4 x 4 (tile path) and as 16 x 1 (per-ray path) through the exports.
TEST(IntersectEdges, NonFiniteAndZeroDirections) {
    using zelt_test::Path;
    using ZQuery = zelt_test::Query;
    zelt_test::TileScene s(zelt_test::randomSoup(5, 300, 4, 1.0f));
    const float nan = fromBits(0x7FC00000u);
    const float rays[16][3] = {{nan, 0.1f, 0.2f}, {0.1f, nan, 1.0f},  {nan, nan, nan},        {0, 0, 0},
                               {-0.0f, 0, -0.0f}, {INFINITY, 0.5f, 0}, {-INFINITY, INFINITY, 1}, {1e-8f, -1e-8f, 0},
                               {0, 0, 1e-7f},     {-3e-8f, 2e-8f, 1e-8f}, {0.3f, 1, 0.2f},     {-1, 0.2f, 0.1f},
                               {0.5f, -0.4f, 1},  {0.1f, 0.1f, -1},    {-0.7f, -0.6f, 0.2f},   {0.2f, -1, -0.3f}};
    const int32_t noHit = 7, tiny = 10;  // rays 0..6 never hit; 7..9 are tiny
    const float o[3] = {0.1f, 0.2f, 0.3f};  // inside the soup
    const uint32_t sentinel = 0x7FC0DEADu;
    int tinyHits = 0;
    for (ZQuery q : zelt_test::kAllQueries)
        for (Path p : {Path::Tile, Path::Ray}) {
            SCOPED_TRACE(testing::Message() << zelt_test::queryName(q) << (p == Path::Tile ? " tile" : " per-ray"));
            const int32_t w = p == Path::Tile ? 4 : 16, h = p == Path::Tile ? 4 : 1;
            zelt_test::TileRays r(w, h, 2);
            for (int a = 0; a < 3; ++a) {
                r.origin[a] = o[a];
                for (size_t i = 0; i < 16; ++i) {
                    (*r.dir[a])[i] = rays[i][a];
                    (*r.org[a])[i] = o[a];
                }
            }
            r.fillOutputs(1e30f, sentinel);
            ASSERT_EQ(zelt_test::runQuery(q, Path::Export, s, r), STATUS_OK);
            for (size_t i = 0; i < 16; ++i) {
                SCOPED_TRACE(i);
                const float* d = rays[i];
                if (q == ZQuery::Any) {
                    // Nothing lies within t < 1 of such short or broken rays.
                    if (i < static_cast<size_t>(tiny)) {
                        EXPECT_EQ((*r.mask)[i], 0);
                    }
                    continue;
                }
                if (i < static_cast<size_t>(noHit)) {
                    EXPECT_EQ((*r.tri)[i], -1);
                    if (q == ZQuery::Multiple) {
                        EXPECT_EQ((*r.tri)[16 + i], -1);
                    }
                    EXPECT_EQ(bits((*r.dist)[i]), bits(1e30f));
                    if (p == Path::Ray) {
                        EXPECT_EQ(bits((*r.hu)[i]), sentinel);
                        EXPECT_EQ(bits((*r.hv)[i]), sentinel);
                    }
                    continue;
                }
                if (i >= static_cast<size_t>(tiny)) continue;
                const zelt_test::RefHit ref = zelt_test::refNearest(s.mesh.vert.data(), s.mesh.tri.data(),
                                                                    s.mesh.numTrngl(), refRay(o, d), 0, 1e30);
                ASSERT_TRUE(clearCase(ref));
                if (q == ZQuery::Origins && p == Path::Ray) {
                    EXPECT_EQ((*r.tri)[i], -1);
                    continue;
                }
                EXPECT_EQ((*r.tri)[i], ref.tri);
                if (ref.tri < 0) continue;
                ++tinyHits;
                EXPECT_NEAR((*r.dist)[i], ref.t, 1e-4 * ref.t);
            }
        }
    EXPECT_GE(tinyHits, 2 * 5);  // two tiny rays hit, on five of the paths
}

#if defined(__i386__)
TEST(IntersectFrontEnd, ExportsRemoveTheirArguments) {
    const uint32_t args[9] = {0, 0, 0, 0, 0, 0, 0, 0, 0};  // null pointers: refused at once
    EXPECT_EQ(zelt_test::calleePoppedBytes(reinterpret_cast<const void*>(&zeltIntersectEyeSO_32f), args, 8), 32);
    EXPECT_EQ(zelt_test::calleePoppedBytes(reinterpret_cast<const void*>(&zeltIntersectMO_32f), args, 8), 32);
    EXPECT_EQ(zelt_test::calleePoppedBytes(reinterpret_cast<const void*>(&zeltIntersectAnySO_32f), args, 7), 28);
    EXPECT_EQ(zelt_test::calleePoppedBytes(reinterpret_cast<const void*>(&zeltIntersectMultipleSO_32f), args, 9),
              36);
}
#endif

}  // namespace
