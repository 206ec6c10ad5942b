// Nearest-hit tile paths (one shared origin, one origin per ray): against a
// scalar model of the packet arithmetic (bit for bit), against the per-ray
// kernels (same triangle, values within 1e-5 relative), and the write rules.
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

// Scalar model of the nearest-hit tile path: which packet traces each ray,
// whether that packet writes, and each lane's nearest hit over all triangles
// with the packet's own formulas (no traversal, so it holds for rays whose
// answer is not ambiguous).
struct ModelRay {
    bool written = false;  // the ray's packet wrote its lanes
    int32_t tri = -1;
    float t = 0, u = 0, v = 0;
};

float modelInverse(float d) {
    if (std::fabs(d) > FLT_EPSILON) return tileRcpRefined(d);
    const float r = 838860800.0f;
    return (r + r) - (r * r) * 0.0f;
}

std::vector<ModelRay> modelNearest(const TileScene& s, const TileRays& rays, bool perRayOrigin) {
    std::vector<ModelRay> out(rays.count());
    const float lo[3] = {s.rec.box.minX, s.rec.box.minY, s.rec.box.minZ};
    const float hi[3] = {s.rec.box.maxX, s.rec.box.maxY, s.rec.box.maxZ};
    auto origin = [&](size_t i, int a) { return perRayOrigin ? (*rays.org[a])[i] : rays.origin[a]; };
    // Traces one packet: lanes are element indices; pair selects the grouping.
    auto packet = [&](const std::vector<size_t>& lanes, bool pair) {
        bool any = false;
        for (size_t i : lanes) {
            float tn = 0.0f, tf = (*rays.dist)[i];
            for (int a = 0; a < 3; ++a) {
                const float inv = modelInverse((*rays.dir[a])[i]);
                const float t1 = (lo[a] - origin(i, a)) * inv, t2 = (hi[a] - origin(i, a)) * inv;
                tn = maxF(tn, minF(t1, t2));
                tf = minF(tf, maxF(t1, t2));
            }
            any = any || tf > tn;
        }
        if (!any) return;
        for (size_t i : lanes) {
            ModelRay& m = out[i];
            m.written = true;
            float best = (*rays.dist)[i];
            const float o[3] = {origin(i, 0), origin(i, 1), origin(i, 2)};
            const float d[3] = {(*rays.dir[0])[i], (*rays.dir[1])[i], (*rays.dir[2])[i]};
            for (int32_t j = 0; j < s.mesh.numTrngl(); ++j) {
                float t, u, v;
                if (!tileModelTriangle(s.rec.accel[j], o, d, !pair, &t, &u, &v)) continue;
                if (best > t && t > 0.0f) {
                    best = t;
                    m.tri = j;
                    m.t = t;
                    m.u = u;
                    m.v = v;
                }
            }
        }
    };
    forEachTilePacket(rays, perRayOrigin, packet);
    return out;
}

// A ray whose answer float32 cannot make ambiguous: far from every edge it
// crosses and from a second hit.  *pRef receives the double-precision hit.
bool robust(const TileScene& s, const TileRays& rays, size_t i, bool perRayOrigin, RefHit* pRef) {
    RefRay r;
    for (int a = 0; a < 3; ++a) {
        r.o[a] = perRayOrigin ? (*rays.org[a])[i] : rays.origin[a];
        r.d[a] = (*rays.dir[a])[i];
    }
    const float dist = (*rays.dist)[i];
    *pRef = RefHit();
    if (!(dist > 0.0f)) return true;
    const RefHit h = refNearest(s.mesh.vert.data(), s.mesh.tri.data(), s.mesh.numTrngl(), r, 0.0, dist);
    *pRef = h;
    if (h.tri >= 0 && (h.t < 1e-3 || h.t > dist * (1 - 1e-4))) return false;
    return h.edgeMargin >= 1e-4 && h.secondGap >= 1e-4;
}

bool near(float a, float b) { return std::fabs(a - b) <= 1e-5f * std::fmax(std::fabs(a), std::fabs(b)); }
// Barycentric weights are compared relative to their sum, 1, widened by how
// far the hit lies from the origin compared with the triangle's size: both
// paths form the weights from differences of products of world coordinates,
// whose rounding is magnified by 1 / size.
bool nearWeight(float a, float b, double scale) { return std::fabs(a - b) <= 1e-5 * std::fmax(1.0, 0.1 * scale); }

// Distance of the hit from the origin over the triangle's shortest edge.
double weightScale(const Mesh& m, int32_t tri, float t, const float d[3]) {
    double p[3][3];
    for (int k = 0; k < 3; ++k)
        for (int a = 0; a < 3; ++a) p[k][a] = m.vert[3 * static_cast<size_t>(m.tri[4 * static_cast<size_t>(tri) + k]) + a];
    double shortest = INFINITY;
    for (int k = 0; k < 3; ++k) {
        const double* x = p[k];
        const double* y = p[(k + 1) % 3];
        shortest = std::fmin(shortest, std::sqrt((x[0] - y[0]) * (x[0] - y[0]) + (x[1] - y[1]) * (x[1] - y[1]) +
                                                 (x[2] - y[2]) * (x[2] - y[2])));
    }
    return t * std::sqrt(double(d[0]) * d[0] + double(d[1]) * d[1] + double(d[2]) * d[2]) / shortest;
}

void runTile(const TileScene& s, TileRays& r, bool mo) {
    if (mo)
        localIntersectMO_Tile(&r.orgP, &r.dirP, &s.rec.box, s.rec.accel.data(), s.tree, r.dist->data(), &r.hitP,
                              r.tri->data(), r.width, r.height);
    else
        localIntersectEyeSO_Tile(r.origin, &r.dirP, &s.rec.box, s.rec.accel.data(), s.tree, r.dist->data(), &r.hitP,
                                 r.tri->data(), r.width, r.height);
}
void runRay(const TileScene& s, TileRays& r, bool mo) {
    if (mo)
        localIntersectMO_Ray(&r.orgP, &r.dirP, &s.rec.box, s.rec.accel.data(), s.tree, r.dist->data(), &r.hitP,
                             r.tri->data(), r.width, r.height);
    else
        localIntersectEyeSO_Ray(r.origin, &r.dirP, &s.rec.box, s.rec.accel.data(), s.tree, r.dist->data(), &r.hitP,
                                r.tri->data(), r.width, r.height);
}

// Checks a tile run against the model (bit for bit on robust rays, the write
// rules on every ray) and against the per-ray kernel on robust rays.
// Returns the number of rays with a hit.
int checkAgainstModelAndPerRay(const TileScene& s, const TileRays& input, bool mo) {
    TileRays tile(input.width, input.height), ray(input.width, input.height);
    tile.copyFrom(input);
    ray.copyFrom(input);
    runTile(s, tile, mo);
    runRay(s, ray, mo);
    EXPECT_TRUE(tile.guardsIntact());
    const std::vector<ModelRay> model = modelNearest(s, input, mo);
    int hits = 0, compared = 0;
    for (size_t i = 0; i < input.count(); ++i) {
        const ModelRay& m = model[i];
        const int32_t ti = (*tile.tri)[i];
        const float td = (*tile.dist)[i], tu = (*tile.hu)[i], tv = (*tile.hv)[i];
        SCOPED_TRACE(testing::Message() << "ray " << i << " (x " << i % input.width << ", y " << i / input.width
                                        << ") model tri " << m.tri << " tile tri " << ti);
        // Write rules, every ray.
        if (!m.written) {
            EXPECT_EQ(ti, -1);
            EXPECT_EQ(bits(td), bits((*input.dist)[i]));
            EXPECT_EQ(bits(tu), kSentinel);
            EXPECT_EQ(bits(tv), kSentinel);
            continue;
        }
        if (ti < 0) {
            EXPECT_EQ(ti, -1);
            EXPECT_EQ(bits(td), bits((*input.dist)[i]));
            EXPECT_EQ(bits(tu), 0u);
            EXPECT_EQ(bits(tv), 0u);
        }
        RefHit ref;
        if (!robust(s, input, i, mo, &ref)) continue;
        ++compared;
        // Against the double-precision reference.
        EXPECT_EQ(ti, ref.tri);
        if (ti >= 0 && ti == ref.tri) {
            EXPECT_NEAR(td, ref.t, 1e-5 * ref.t);
        }
        // Bit for bit against the model.
        EXPECT_EQ(ti, m.tri);
        if (m.tri >= 0) {
            ++hits;
            EXPECT_EQ(bits(td), bits(m.t));
            EXPECT_EQ(bits(tu), bits(m.u));
            EXPECT_EQ(bits(tv), bits(m.v));
        }
        // Against the per-ray kernel.
        EXPECT_EQ(ti, (*ray.tri)[i]);
        if (ti >= 0 && ti == (*ray.tri)[i]) {
            EXPECT_TRUE(near(td, (*ray.dist)[i])) << td << " vs " << (*ray.dist)[i];
            const float d[3] = {(*input.dir[0])[i], (*input.dir[1])[i], (*input.dir[2])[i]};
            const double scale = weightScale(s.mesh, ti, td, d);
            EXPECT_TRUE(nearWeight(tu, (*ray.hu)[i], scale)) << tu << " vs " << (*ray.hu)[i];
            EXPECT_TRUE(nearWeight(tv, (*ray.hv)[i], scale)) << tv << " vs " << (*ray.hv)[i];
        }
    }
    EXPECT_GT(compared, static_cast<int>(input.count() / 4));
    return hits;
}

// Per-ray maximum distances with zeros, negatives and NaN mixed in, and one
// tile (the second) whose rays all have distance 0.
void mixDistances(TileRays& r, uint64_t seed) {
    SceneRng rng(seed);
    for (size_t i = 0; i < r.count(); ++i) {
        const int32_t k = rng.below(16);
        (*r.dist)[i] = k == 0 ? 0.0f : k == 1 ? -1.0f : k == 2 ? NAN : k == 3 ? 2.0f : 1000.0f;
    }
    for (int row = 0; row < 4; ++row)
        for (int c = 4; c < 8; ++c) (*r.dist)[static_cast<size_t>(row) * r.width + c] = 0.0f;
}

struct SceneCase {
    const char* name;
    bool mo;
    int which;  // 0 random soup and eye rays, 1 sphere field, 2 random directions (mixed octants)
};

class TileNearestScenes : public testing::TestWithParam<SceneCase> {};

TEST_P(TileNearestScenes, MatchesModelAndPerRay) {
    const SceneCase& c = GetParam();
    const float eye[3] = {0.3f, -9.0f, 0.7f}, target[3] = {0.0f, 0.0f, 0.0f};
    std::unique_ptr<TileScene> s;
    RayBlock b;
    if (c.which == 0) {
        s = std::make_unique<TileScene>(randomSoup(11, 400, 3.0f, 0.6f));
        b = eyeRays(eye, target, 32, 24, 0.4f);
    } else if (c.which == 1) {
        s = std::make_unique<TileScene>(sphereField(3000, 5));
        const float e2[3] = {2.0f, 1.0f, 9.0f}, t2[3] = {0.0f, 0.0f, 0.0f};
        b = eyeRays(e2, t2, 32, 32, 0.5f);
    } else {
        s = std::make_unique<TileScene>(randomSoup(23, 300, 3.0f, 0.8f));
        const float o[3] = {0.1f, 0.2f, -0.3f};
        b = randomRays(7, o, 24, 16, 3.0f);
    }
    TileRays in(b.width, b.height);
    in.setRays(b);
    if (c.mo) {
        // Per-ray origins scattered around the shared one.
        SceneRng rng(99);
        for (size_t i = 0; i < in.count(); ++i)
            for (int a = 0; a < 3; ++a) (*in.org[a])[i] = b.origin[a] + rng.uniform(-0.5f, 0.5f);
        mixDistances(in, 3);
    }
    EXPECT_GT(checkAgainstModelAndPerRay(*s, in, c.mo), 20);
}

INSTANTIATE_TEST_SUITE_P(Scenes, TileNearestScenes,
                         testing::Values(SceneCase{"EyeSoup", false, 0}, SceneCase{"EyeSpheres", false, 1},
                                         SceneCase{"EyeMixedOctants", false, 2}, SceneCase{"OriginsSoup", true, 0},
                                         SceneCase{"OriginsSpheres", true, 1},
                                         SceneCase{"OriginsMixedOctants", true, 2}),
                         [](const testing::TestParamInfo<SceneCase>& i) { return std::string(i.param.name); });

// Axis-aligned squares hit by rays whose components are 0, -0, tiny or
// exactly FLT_EPSILON: the tiny ones count as zero for the octant and the
// reciprocal, so the tile path finds what the per-ray path finds.
TEST(TileNearest, TinyComponentsFindThePerRayHits) {
    // A grid of small triangles in the plane z = 2 and a tree that splits x
    // and y many times, so a wrong near/far order on x or y loses hits.
    TileScene s(gridTriangles({2.0f}, 12, -3.0f, 0.45f), 1, 30);
    for (bool mo : {false, true}) {
        const float o[3] = {0.1f, 0.13f, -1.0f};
        TileRays in(16, 8);
        in.setRays(tinyComponentRays(o, 16, 8, 0.5f, 1.0f, 5));
        SceneRng rng(6);
        if (mo)
            for (size_t i = 0; i < in.count(); ++i)
                for (int a = 0; a < 2; ++a) (*in.org[a])[i] = rng.uniform(-2.9f, 2.9f);
        SCOPED_TRACE(mo ? "one origin per ray" : "shared origin");
        EXPECT_GT(checkAgainstModelAndPerRay(s, in, mo), 30);
    }
}

// A row packet writes exactly the lanes of its mask, the rest of the row
// keeps its bytes; a row pair whose 8 rays all miss the box writes nothing.
TEST(TileNearest, PacketsWriteOnlyTheirLanes) {
    TileScene s(axisAlignedBoxScene(), 1, 8);
    for (bool mo : {false, true}) {
        TileRays r(4, 4);
        for (size_t i = 0; i < r.count(); ++i) {
            (*r.dir[0])[i] = 0.05f * static_cast<float>(i % 4) + 0.05f;
            (*r.dir[1])[i] = 0.05f;
            (*r.dir[2])[i] = 1.0f;
        }
        const __m128 mask = _mm_castsi128_ps(_mm_setr_epi32(-1, 0, -1, 0));
        if (mo)
            localIntersectMO_Packet4(&r.orgP, &r.dirP, s.rec.accel.data(), &s.rec.box, s.tree, r.dist->data(), &r.hitP,
                                     r.tri->data(), 0, 0, mask);
        else
            localIntersectEyeSO_Packet4(r.origin, &r.dirP, s.rec.accel.data(), &s.rec.box, s.tree, r.dist->data(),
                                        &r.hitP, r.tri->data(), 0, 0, mask);
        for (int lane = 0; lane < 4; ++lane) {
            SCOPED_TRACE(lane);
            if (lane % 2 == 0) {
                EXPECT_GE((*r.tri)[lane], 0);
                EXPECT_NEAR((*r.dist)[lane], 1.0f, 1e-5f);  // the square at z = +1
            } else {
                EXPECT_EQ((*r.tri)[lane], 0x5EEDBEEF);
                EXPECT_EQ((*r.dist)[lane], 1000.0f);
                EXPECT_EQ(bits((*r.hu)[lane]), kSentinel);
                EXPECT_EQ(bits((*r.hv)[lane]), kSentinel);
            }
        }
        // Rows 1-3 were not the packet's.
        for (size_t i = 4; i < 16; ++i) EXPECT_EQ((*r.tri)[i], 0x5EEDBEEF);

        // Row pair entirely outside the box: nothing written at all.
        TileRays f(4, 4);
        for (size_t i = 0; i < f.count(); ++i) {
            f.origin[0] = 5.0f;
            (*f.org[0])[i] = 5.0f;
            (*f.dir[0])[i] = 1.0f;
            (*f.dir[1])[i] = 0.01f * static_cast<float>(i);
            (*f.dir[2])[i] = 0.02f;
        }
        TileRays before(4, 4);
        before.copyFrom(f);
        if (mo)
            localIntersectMO_Packet8(&f.orgP, &f.dirP, s.rec.accel.data(), &s.rec.box, s.tree, f.dist->data(), &f.hitP,
                                     f.tri->data(), 0, 4, 0);
        else
            localIntersectEyeSO_Packet8(f.origin, &f.dirP, s.rec.accel.data(), &s.rec.box, s.tree, f.dist->data(),
                                        &f.hitP, f.tri->data(), 0, 4, 0);
        EXPECT_TRUE(sameOutputs(f, before));
    }
}

// Edge rules of the nearest-hit packets: a hit beyond pDist is not taken and
// a ray with pDist 0 is never active; of two coincident triangles the
// one tested first is reported; a -0.0 component keeps its clear octant bit
// and a tile mixing -0.0 and -1 is traced as row packets.
TEST(TileNearest, DistanceLimitsAndTies) {
    Mesh m;
    // Two coincident squares at z = 1 (triangles 0-1 and 2-3).
    for (int copy = 0; copy < 2; ++copy) {
        const int32_t a = m.addVertex(-1, -1, 1), b = m.addVertex(1, -1, 1), c = m.addVertex(-1, 1, 1),
                      d = m.addVertex(1, 1, 1);
        m.addTriangle(a, b, c);
        m.addTriangle(b, d, c);
    }
    TileScene s(std::move(m), 4, 1);
    TileRays r(4, 4);
    const float dists[4] = {0.999f, 1.001f, 0.0f, 1000.0f};
    for (size_t i = 0; i < r.count(); ++i) {
        (*r.dir[0])[i] = (i % 4 == 3) ? -0.0f : 0.1f;  // -0.0: same octant as +0.1
        (*r.dir[1])[i] = 0.2f;
        (*r.dir[2])[i] = 1.0f;
        (*r.dist)[i] = dists[i / 4];
    }
    localIntersectEyeSO_Tile(r.origin, &r.dirP, &s.rec.box, s.rec.accel.data(), s.tree, r.dist->data(), &r.hitP,
                             r.tri->data(), 4, 4);
    for (size_t i = 0; i < 16; ++i) {
        SCOPED_TRACE(i);
        const int row = static_cast<int>(i / 4);
        if (row == 0 || row == 2) {
            // The squares lie at t = 1, beyond pDist 0.999; pDist 0 is never
            // active.  Both row pairs were traced, so u = v = 0 is written.
            EXPECT_EQ((*r.tri)[i], -1);
            EXPECT_EQ((*r.dist)[i], dists[row]);
            EXPECT_EQ(bits((*r.hu)[i]), 0u);
            EXPECT_EQ(bits((*r.hv)[i]), 0u);
        } else {
            // The first square's triangle comes first in the leaf.
            EXPECT_TRUE((*r.tri)[i] == 0 || (*r.tri)[i] == 1);
        }
    }
    // A tile mixing dx = -0.0 and dx = -1 is mixed: every ray is still traced once.
    TileRays x(4, 4);
    for (size_t i = 0; i < x.count(); ++i) {
        (*x.dir[0])[i] = (i % 2) ? -0.0f : -0.3f;
        (*x.dir[1])[i] = 0.1f;
        (*x.dir[2])[i] = 1.0f;
    }
    TileRays ref(4, 4);
    ref.copyFrom(x);
    localIntersectEyeSO_Tile(x.origin, &x.dirP, &s.rec.box, s.rec.accel.data(), s.tree, x.dist->data(), &x.hitP,
                             x.tri->data(), 4, 4);
    localIntersectEyeSO_Ray(ref.origin, &ref.dirP, &s.rec.box, s.rec.accel.data(), s.tree, ref.dist->data(),
                            &ref.hitP, ref.tri->data(), 4, 4);
    for (size_t i = 0; i < 16; ++i) {
        EXPECT_EQ((*x.tri)[i], (*ref.tri)[i]) << i;
        EXPECT_TRUE(near((*x.dist)[i], (*ref.dist)[i])) << i;
    }
}

}  // namespace
