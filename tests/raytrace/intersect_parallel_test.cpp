// Rays with a parallel direction component (|d| <= FLT_EPSILON on an axis)
// whose origin lies beside a split plane of that axis: on both paths of the
// four queries they stay on their origin's side of every plane they do not
// cross, and so find the hits and blockers of an exact reference.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "frame/frame.h"
#include "raytrace/brute_force_helper.h"
#include "raytrace/kdtree.h"
#include "raytrace/median_builder_helper.h"
#include "raytrace/tile_fixture_helper.h"

#if defined(ZELT_HAVE_EMBREE)
#include "raytrace/embree_ref_helper.h"
#endif

namespace {

using namespace zelt_test;

// 4 x 4 rays from one origin (also every ray's own origin) with one direction.
void sameRays(TileRays& r, const float o[3], const float d[3], float dist) {
    for (int a = 0; a < 3; ++a) {
        r.origin[a] = o[a];
        for (size_t i = 0; i < r.count(); ++i) {
            (*r.dir[a])[i] = d[a];
            (*r.org[a])[i] = o[a];
        }
    }
    r.fillOutputs(dist);
    r.mask->fillBytes(0);
}

// Direction (1, dy, 0) from the origin, one triangle P across the ray at
// x = 0.75.  The tree splits x at 0.5 (lower child an empty leaf), then y at
// a gap beside the origin; P sits in the child on the origin's side only (a
// format-valid tree).  The segment reaches the y split at t >= 0.5 (tnear
// from the x split, or from the box at x = 0.75), where a substitute
// reciprocal puts the plane at t = gap x substitute, before the segment for
// the gaps below: the ray was sent to the far, empty side.
TEST(ParallelRays, SplitBesideTheOriginKeepsTheOriginsSide) {
    Mesh m;
    const int32_t a = m.addVertex(0.75f, -1, -1), b = m.addVertex(0.75f, 1, -1), c = m.addVertex(0.75f, 0, 1);
    m.addTriangle(a, b, c);
    const float o[3] = {0, 0, 0};
    const float gaps[] = {1.25e-5f, 5e-6f, 1e-4f, 5e-10f, 1e-12f, 1e-30f, -5e-6f, -1e-12f};
    for (float gap : gaps) {
        TileScene s{Mesh(m)};
        ownFreeBlock(s.tree);
        BuildTree t;
        t.nodes.resize(5);
        t.nodes[0] = BuildTree::interior(0, 0.5f, 1);
        t.nodes[1] = t.leaf({});
        t.nodes[2] = BuildTree::interior(1, o[1] + gap, 3);
        t.nodes[3] = gap > 0 ? t.leaf({0}) : t.leaf({});
        t.nodes[4] = gap > 0 ? t.leaf({}) : t.leaf({0});
        int32_t size;
        ASSERT_EQ(serializeBuildTree(t, &s.tree, &size), STATUS_OK);
        s.ctx.pRootNode = s.tree;
        for (float dy : {0.0f, -0.0f, 1e-8f, -1e-8f, 1.1920929e-7f}) {
            const float d[3] = {1, dy, 0};
            for (Query q : kAllQueries)
                for (Path p : {Path::Tile, Path::Ray}) {
                    SCOPED_TRACE(testing::Message() << "gap " << gap << ", dy " << dy << ", " << queryName(q)
                                                    << (p == Path::Tile ? " tile" : " per-ray"));
                    TileRays r(4, 4);
                    sameRays(r, o, d, 10.0f);
                    EXPECT_EQ(runQuery(q, p, s, r), STATUS_OK);
                    EXPECT_EQ(raysNotHitting(r, q, 0, 0.75f, 1e-6f), 0u);
                }
        }
    }
}

// Axis-aligned boxes (12 triangles each) at random places, as in scenes of
// rooms and furniture: a surface-area tree puts many of its split planes on
// their faces.
struct Box3 {
    float lo[3], hi[3];
};
Mesh boxField(uint64_t seed, int32_t count, std::vector<Box3>* boxes) {
    Mesh m;
    SceneRng rng(seed);
    for (int32_t b = 0; b < count; ++b) {
        Box3 x;
        for (int a = 0; a < 3; ++a) {
            x.lo[a] = rng.uniform(-3.0f, 2.5f);
            x.hi[a] = x.lo[a] + rng.uniform(0.2f, 0.6f);
        }
        boxes->push_back(x);
        int32_t v[8];
        for (int k = 0; k < 8; ++k)
            v[k] = m.addVertex(k & 1 ? x.hi[0] : x.lo[0], k & 2 ? x.hi[1] : x.lo[1], k & 4 ? x.hi[2] : x.lo[2]);
        // Two triangles per face: the faces x = lo/hi, y = lo/hi, z = lo/hi.
        const int face[6][4] = {{0, 2, 4, 6}, {1, 3, 5, 7}, {0, 1, 4, 5}, {2, 3, 6, 7}, {0, 1, 2, 3}, {4, 5, 6, 7}};
        for (const auto& f : face) {
            m.addTriangle(v[f[0]], v[f[1]], v[f[2]]);
            m.addTriangle(v[f[1]], v[f[3]], v[f[2]]);
        }
    }
    return m;
}

// The split planes of a tree: (axis, split) of every interior node.
struct Split {
    int axis;
    float at;
};
void collectSplits(const KDTreeNode* n, std::vector<Split>* out) {
    if (kdIsLeaf(n)) return;
    out->push_back({static_cast<int>(kdInteriorAxis(n)), kdSplit(n)});
    collectSplits(kdChildPair(n), out);
    collectSplits(kdChildPair(n) + 1, out);
}

// True when float32 cannot make the reference answer ambiguous.  The rays
// run exactly (or within 1e-8) along a face's plane, so their crossing
// points' weights are exact to far below the margin.
bool clear(const RefHit& h) { return h.edgeMargin > 4e-6 && h.secondGap > 1e-4; }

// Origins on and within 1e-4 of the split planes that lie on box faces, rays
// with a zero, -0 or tiny component on the plane's axis towards points of
// the box at the origin's level (so they meet its side walls just beside the
// face's edge, or pass just beside the box), every query on both paths
// against the double-precision brute-force reference (and the nearest hits
// against Embree where it is available).
TEST(ParallelRays, OriginsBesideSplitPlanesFindTheReferenceHits) {
    std::vector<Box3> boxes;
    TileScene s(boxField(31, 40, &boxes), 3, 30, true);
    ASSERT_TRUE(s.sah);
    std::vector<Split> splits;
    collectSplits(s.tree, &splits);
    // Splits on a face, with the box whose face it is.
    struct FaceSplit {
        Split sp;
        size_t box;
    };
    std::vector<FaceSplit> onFaces;
    for (const Split& sp : splits)
        for (size_t b = 0; b < boxes.size(); ++b)
            if (boxes[b].lo[sp.axis] == sp.at || boxes[b].hi[sp.axis] == sp.at) {
                onFaces.push_back({sp, b});
                break;
            }
    ASSERT_GT(onFaces.size(), 12u);
    const float offsets[] = {0.0f, 1e-4f, -1e-4f, 1.25e-5f, -1.25e-5f, 1e-6f, -1e-6f, 1e-7f, -1e-7f};
    const float parallel[] = {0.0f, -0.0f, 1e-8f, -1e-8f};
    SceneRng rng(5);
    int compared[4] = {0, 0, 0, 0}, found[4] = {0, 0, 0, 0};
#if defined(ZELT_HAVE_EMBREE)
    // Embree as a second reference for the nearest hits.
    RTCDevice dev = rtcNewDevice(nullptr);
    ASSERT_NE(dev, nullptr);
    RTCScene scene = makeEmbreeScene(dev, s.mesh);
    RTCIntersectContext ictx;
    rtcInitIntersectContext(&ictx);
    int embreeCompared = 0;
#endif
    const size_t nFaces = onFaces.size() < 24 ? onFaces.size() : 24;
    for (size_t k = 0; k < nFaces; ++k) {
        const FaceSplit& fs = onFaces[k * onFaces.size() / nFaces];
        const int a0 = fs.sp.axis, a1 = (a0 + 1) % 3, a2 = (a0 + 2) % 3;
        const Box3& box = boxes[fs.box];
        for (float off : offsets) {
            // From beside the box on axis a1, at the plane's level plus off.
            float o[3];
            o[a0] = fs.sp.at + off;
            o[a1] = box.lo[a1] - rng.uniform(0.3f, 2.0f);
            o[a2] = rng.uniform(box.lo[a2], box.hi[a2]);
            TileRays base(4, 4, 2);
            for (int a = 0; a < 3; ++a) base.origin[a] = o[a];
            for (size_t i = 0; i < base.count(); ++i) {
                float target[3];
                target[a0] = o[a0];
                target[a1] = rng.uniform(box.lo[a1], box.hi[a1]);
                target[a2] = rng.uniform(box.lo[a2], box.hi[a2]);
                for (int a = 0; a < 3; ++a) {
                    (*base.dir[a])[i] = a == a0 ? parallel[i % 4] : target[a] - o[a];
                    (*base.org[a])[i] = o[a];
                }
            }
            base.fillOutputs(1e30f);
            for (Query q : kAllQueries) {
                for (Path p : {Path::Tile, Path::Ray}) {
                    SCOPED_TRACE(testing::Message() << "split " << a0 << " at " << fs.sp.at << ", offset " << off << ", "
                                                    << queryName(q) << (p == Path::Tile ? " tile" : " per-ray"));
                    TileRays r(4, 4, 2);
                    r.copyFrom(base);
                    if (q == Query::Any)  // segments to 1.5 times the target
                        for (int a = 0; a < 3; ++a)
                            for (size_t i = 0; i < r.count(); ++i) (*r.dir[a])[i] *= 1.5f;
                    EXPECT_EQ(runQuery(q, p, s, r), STATUS_OK);
                    const int qi = static_cast<int>(q);
                    for (size_t i = 0; i < r.count(); ++i) {
                        const RefRay ray{{o[0], o[1], o[2]}, {(*r.dir[0])[i], (*r.dir[1])[i], (*r.dir[2])[i]}};
                        const double tMax = q == Query::Any ? 1.0 : 1e30;
                        const RefHit h =
                            refNearest(s.mesh.vert.data(), s.mesh.tri.data(), s.mesh.numTrngl(), ray, 0.0, tMax);
                        if (!clear(h) || (h.tri >= 0 && (h.t < 1e-3 || (q == Query::Any && h.t > 1 - 1e-3)))) continue;
                        ++compared[qi];
                        found[qi] += h.tri >= 0;
                        if (q == Query::Any) {
                            EXPECT_EQ((*r.mask)[i], h.tri >= 0 ? -1 : 0) << i;
                            continue;
                        }
                        EXPECT_EQ((*r.tri)[i], h.tri) << i;
#if defined(ZELT_HAVE_EMBREE)
                        if (q == Query::Eye && p == Path::Ray) {
                            const float dd[3] = {(*r.dir[0])[i], (*r.dir[1])[i], (*r.dir[2])[i]};
                            float et, eu, ev;
                            EXPECT_EQ(embreeNearest(scene, &ictx, o, dd, INFINITY, &et, &eu, &ev), h.tri) << i;
                            ++embreeCompared;
                        }
#endif
                        if (h.tri >= 0 && (*r.tri)[i] == h.tri) {
                            EXPECT_NEAR((*r.dist)[i], h.t, 1e-4 * h.t) << i;
                        }
                        if (q != Query::Multiple || h.tri < 0) continue;
                        // Layer 1: the next triangle along the ray.
                        const std::vector<RefLayerHit> all =
                            refAllHits(s.mesh.vert.data(), s.mesh.tri.data(), s.mesh.numTrngl(), ray, 0.0, 1e30);
                        if (all.size() > 1 && all[1].t - h.t < 1e-3 * all[1].t) continue;
                        EXPECT_EQ((*r.tri)[r.count() + i], all.size() > 1 ? all[1].tri : -1) << i;
                    }
                }
            }
        }
    }
    for (int q = 0; q < 4; ++q) {
        EXPECT_GT(compared[q], 500) << queryName(kAllQueries[q]);
        EXPECT_GT(found[q], 200) << queryName(kAllQueries[q]);
    }
#if defined(ZELT_HAVE_EMBREE)
    EXPECT_EQ(embreeCompared, compared[static_cast<int>(Query::Eye)] / 2);
    rtcReleaseScene(scene);
    rtcReleaseDevice(dev);
#endif
}

}  // namespace
