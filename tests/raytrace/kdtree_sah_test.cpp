// Surface-area KD-tree build: pools and charges, clipping, polygon cutting,
// classification, the budget thresholds, failure injection, and the trees
// themselves (decoder invariants, ray queries equal to the one-leaf tree,
// thread-count invariance and a stored hash equal on both targets).
#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "raytrace/intersect.h"
#include "raytrace/kdtree_decode_helper.h"
#include "raytrace/kdtree_sah.h"
#include "raytrace/sah_pool_helper.h"
#include "raytrace/scene_gen_helper.h"
#include "support/test_util.h"
#include "support/zelcore_double.h"

namespace {

using zelt_test::bits;
using zelt_test::Mesh;
using zelt_test::SahPoolFixture;
using zelt_test::SceneRng;
using zelt_test::join;
using zelt_test::staircase;

// Drives the KD-tree builder at two levels. Whole builds go through one helper that calls the
// exported function, copies the finished block and frees the original, so a decoder, a ray caster
// or a hash can work on the copy. Lower-level tests call the chunk, clip, cut and classify
// routines directly on a fixture that owns the pools and the build context, and compare the
// results with double-precision versions written here. Tests that count or fail allocations open a
// counter scope before the first build, because they compare against values read at that point.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
// Sentinel for the tree output, never dereferenced. A failed build must leave it as it was, which
// also catches a builder that stores null on error.
KDTreeNode* const kUntouchedTree = reinterpret_cast<KDTreeNode*>(0x5150);
constexpr int32_t kUntouchedSize = -12345;

// ---------------------------------------------------------------------------
// Builds through the export.

struct Built {
    ZeltStatus status = STATUS_OK;
    int32_t size = 0;
    // 64-bit elements give the copied nodes 8-byte alignment, which a byte vector would not
    // promise for the cast in root(). After a failed build the vector is empty, so root() must not
    // be read then.
    std::vector<uint64_t> block;  // a copy (the format is position independent)
    const KDTreeNode* root() const { return reinterpret_cast<const KDTreeNode*>(block.data()); }
};

struct BuildOpts {
    uint32_t maxDepth = 50;
    float alpha = 0.5f;
    uint32_t memMB = 256;
    const BoundBox* clip = nullptr;
    uint32_t mode = KDTREE_MODE_SAH;
};

// Runs one build and checks the failure contract for every caller: a status other than STATUS_OK
// must leave both outputs at their sentinels. On success the tree is copied and freed before
// returning, so allocation counts read by a test after this call already include the release.
Built build(const Mesh& m, const BuildOpts& o = BuildOpts()) {
    Built b;
    KDTreeNode* tree = kUntouchedTree;
    int32_t size = kUntouchedSize;
    const KDTreeBuildParams params{o.mode, o.maxDepth, o.alpha, o.memMB, o.clip};
    // data() of an empty vector may be null, so an empty mesh passes these dummies instead. The
    // counts passed along still come from the mesh and stay 0.
    static const float noVert[3] = {0, 0, 0};
    static const int32_t noTri[4] = {0, 0, 0, 0};
    b.status = zeltKDTreeBuildAlloc(&tree, m.vert.empty() ? noVert : m.vert.data(),
                                    m.tri.empty() ? noTri : m.tri.data(), m.numVert(), m.numTrngl(), &size, &params);
    if (b.status != STATUS_OK) {
        EXPECT_EQ(tree, kUntouchedTree);
        EXPECT_EQ(size, kUntouchedSize);
        return b;
    }
    b.size = size;
    // Size divided by 8 plus one word covers a size that is not a multiple of 8 and leaves a
    // zeroed tail: 816 bytes take 103 words, 824 bytes. Comparisons and hashes must therefore use
    // size, not the length of the vector.
    b.block.assign(static_cast<size_t>(size) / 8 + 1, 0);
    std::memcpy(b.block.data(), tree, static_cast<size_t>(size));
    zeltKDTreeFree(tree);
    return b;
}

// Extends over 0..1 in x and y and 0..0.5 in z, so it has a nonzero extent on each axis and lies
// far from the clip box at 10..11 used below.
Mesh oneTriangle() {
    Mesh m;
    m.addVertex(0, 0, 0);
    m.addVertex(1, 0, 0);
    m.addVertex(0, 1, 0.5f);
    m.addTriangle(0, 1, 2);
    return m;
}

// Decodes the tree and returns the triangle indices leaf by leaf, in the decoder's order. A
// triangle that crosses a cut can appear in several leaves, so callers count occurrences as "more
// than zero", not "exactly one".
std::vector<std::vector<int32_t>> leavesOf(const Built& b, int32_t numTrngl, int32_t maxDepth = 50) {
    const zelt_test::DecodedTree d = zelt_test::decodeKDTree(b.root(), b.size, numTrngl, maxDepth);
    // A gtest ASSERT needs a void function, so a decoding error is only recorded here and the
    // caller goes on with whatever leaves were decoded.
    EXPECT_TRUE(d.ok()) << d.error;
    std::vector<std::vector<int32_t>> out;
    for (const auto& l : d.leaves) out.push_back(l.idx);
    return out;
}

// ---------------------------------------------------------------------------
// Budget and charges.

TEST(SahBuild, BudgetThresholds) {
    struct Case {
        const char* name;
        bool oneTri;
        uint32_t memMB;
        ZeltStatus want;
    };
    // Neighbouring sizes pin the exact limit: an empty build fails at 48 MiB and passes at 49, one
    // triangle fails at 80 and passes at 81. The two failures differ in kind, since 32 MiB is
    // refused with STATUS_NO_MEMORY and the sizes just under the limit run out during the build.
    const Case cases[] = {
        {"empty, 32 MiB", false, 32, STATUS_NO_MEMORY},
        {"empty, 48 MiB", false, 48, STATUS_BUILD_MEMORY_EXHAUSTED},
        {"empty, 49 MiB", false, 49, STATUS_OK},
        {"one triangle, 32 MiB", true, 32, STATUS_NO_MEMORY},
        {"one triangle, 80 MiB", true, 80, STATUS_BUILD_MEMORY_EXHAUSTED},
        {"one triangle, 81 MiB", true, 81, STATUS_OK},
    };
    for (const Case& c : cases) {
        zeltcore_double::Scope scope;
        const int64_t before = zeltcore_double::counters().outstanding;
        BuildOpts o;
        o.memMB = c.memMB;
        const Built b = build(c.oneTri ? oneTriangle() : Mesh(), o);
        EXPECT_EQ(b.status, c.want) << c.name;
        // Holds for failed and successful builds alike: a failure has to release its own working
        // blocks, and the tree of a successful build was freed inside build().
        EXPECT_EQ(zeltcore_double::counters().outstanding, before) << c.name;
        // The small budget must be turned down before the first allocation, not discovered halfway
        // through.
        if (c.want == STATUS_NO_MEMORY) {
            EXPECT_EQ(zeltcore_double::counters().mallocCalls, 0) << c.name;
        }
    }
}

TEST(SahBuild, EmptyResultsAreTheSixteenByteLeaf) {
    const BoundBox away{10, 10, 10, 11, 11, 11};
    BuildOpts clipped;
    clipped.clip = &away;
    // Two ways to end with nothing: no triangles at all, and a triangle that the clip box removes
    // completely. Both must give the same four words.
    for (const Built& b : {build(Mesh()), build(oneTriangle(), clipped)}) {
        ASSERT_EQ(b.status, STATUS_OK);
        EXPECT_EQ(b.size, 16);
        const KDTreeNode* n = b.root();
        EXPECT_EQ(n[0].word0, 0xFFFFFFF0u);
        EXPECT_EQ(n[0].word1, 0u);
        EXPECT_EQ(n[1].word0, 0u);
        EXPECT_EQ(n[1].word1, 0u);
    }
}

// Follows the byte budget and the block count through a series of requests. The steps depend on
// each other: later charges are measured from the first reading of the budget, and the handle of
// the third request is compared with that of the first.
TEST(SahPools, ChunkRequestsAndCharges) {
    zeltcore_double::Scope scope;
    const int64_t before = zeltcore_double::counters().outstanding;
    {
        SahPoolFixture fx(3);
        KDBuildContext& ctx = fx.ctx;
        const int64_t budget = ctx.remainingBytes;
        uint32_t a, b, c;
        ASSERT_EQ(localKDChunkAlloc(&fx.pools, &ctx.listChunks, &fx.pools.listDir, 400, &a), STATUS_OK);
        // The first request pays for a whole chunk although it asks for 400 bytes. Later small
        // requests are served from that chunk.
        EXPECT_EQ(ctx.remainingBytes, budget - kKDChunkCharge);
        // A list larger than a chunk gets a block of its own size, charged
        // as header plus data; the chunk in use keeps serving.
        const uint32_t big = kKDChunkBytes + 4096;
        ASSERT_EQ(localKDChunkAlloc(&fx.pools, &ctx.listChunks, &fx.pools.listDir, big, &b), STATUS_OK);
        EXPECT_EQ(ctx.remainingBytes, budget - kKDChunkCharge - 20 - big);
        std::memset(const_cast<int32_t*>(fx.pools.list(b)), 0x5A, big);  // all of it is ours
        ASSERT_EQ(localKDChunkAlloc(&fx.pools, &ctx.listChunks, &fx.pools.listDir, 400, &c), STATUS_OK);
        // A handle carries the chunk in its upper 8 bits and the byte offset in the lower 24. The
        // third request lands in the first chunk at offset 400, directly behind the 400 bytes of
        // the first, so the oversized block in between did not replace the current chunk.
        EXPECT_EQ(c >> 24, a >> 24);
        EXPECT_EQ(c & 0xFFFFFFu, 400u);
        // Two of the four blocks are the ordinary chunk and the oversized one requested above. The
        // other two belong to the fixture, which was constructed after the starting count was
        // read.
        EXPECT_EQ(zeltcore_double::counters().outstanding, before + 4);
        // No chunk once the budget cannot cover one.
        ctx.remainingBytes = kKDChunkCharge - 1;
        const int64_t calls = zeltcore_double::counters().mallocCalls;
        uint32_t d;
        // The node list has no chunk yet, so even 24 bytes need a full chunk charge, and the
        // budget is one byte short of it. The unchanged call count shows that the budget is tested
        // before memory is requested.
        EXPECT_EQ(localKDChunkAlloc(&fx.pools, &ctx.nodeChunks, &fx.pools.nodeDir, 24, &d),
                  STATUS_BUILD_MEMORY_EXHAUSTED);
        EXPECT_EQ(zeltcore_double::counters().mallocCalls, calls);
        // Exactly enough: taken, and the arena test is strict.
        ctx.remainingBytes = kKDChunkCharge;
        EXPECT_EQ(localKDChunkAlloc(&fx.pools, &ctx.nodeChunks, &fx.pools.nodeDir, 24, &d), STATUS_OK);
        KDArena arena{36, 0};
        uint32_t off;
        EXPECT_EQ(localKDArenaTake(&arena, 24, &off), STATUS_OK);
        // 24 + 12 = 36 would end exactly at the arena's limit, and that is already refused: the
        // end of a request must stay below the limit.
        EXPECT_EQ(localKDArenaTake(&arena, 12, &off), STATUS_BUILD_MEMORY_EXHAUSTED);
    }
    // Read after the inner block has closed, so the destruction of the fixture and the release of
    // its chunks are part of the check.
    EXPECT_EQ(zeltcore_double::counters().outstanding, before);
}

// Every allocation of a build fails in turn: each gives STATUS_NO_MEMORY,
// writes nothing and leaves no block behind.
TEST(SahBuild, FailureInjectionSweep) {
    const BoundBox clip{-3, -3, -3, 3, 2, 3};
    struct Case {
        const char* name;
        Mesh mesh;
        const BoundBox* clip;
    };
    const Case cases[] = {
        {"soup", zelt_test::randomSoup(11, 300, 5, 1.5f), nullptr},
        {"soup clipped", zelt_test::randomSoup(12, 300, 5, 1.5f), &clip},
        {"empty", Mesh(), nullptr},
    };
    for (const Case& c : cases) {
        zeltcore_double::Scope scope;
        const int64_t before = zeltcore_double::counters().outstanding;
        BuildOpts o;
        o.clip = c.clip;
        int64_t k = 1;
        // The sweep finds its own end. If a build makes 8 allocations, k = 1 to 8 each hit one and
        // must fail; at k = 9 the injected failure is never reached, calls (8) is below k, and the
        // build must succeed.
        for (;; ++k) {
            zeltcore_double::reset();
            zeltcore_double::failAllocationAt(k);
            const Built b = build(c.mesh, o);
            const int64_t calls = zeltcore_double::counters().mallocCalls;
            EXPECT_EQ(zeltcore_double::counters().outstanding, before) << c.name << " k " << k;
            if (calls < k) {
                EXPECT_EQ(b.status, STATUS_OK) << c.name;
                break;
            }
            EXPECT_EQ(b.status, STATUS_NO_MEMORY) << c.name << " k " << k;
            // Bounds the sweep, so a builder whose allocation count keeps growing ends the test
            // instead of looping forever.
            ASSERT_LT(k, 200);
        }
        // The loop stopped one past the last allocation, so k above 5 means at least five
        // allocations were failed. Without this a build that hardly allocates would pass
        // unnoticed.
        EXPECT_GT(k, 5) << c.name;
    }
}

// ---------------------------------------------------------------------------
// Input the build refuses or leaves out.

TEST(SahBuild, VertexIndicesAreCheckedBeforeAnything) {
    struct Case {
        const char* name;
        int32_t numVert;
        int32_t idx[3];
    };
    // The accepted range is 0 <= index < numVert. Three cases put one bad index at different
    // corners of the triangle; the third has no vertices, so that even index 0 is out of range.
    const Case cases[] = {
        {"negative", 3, {0, -1, 2}},
        {"equal to numVert", 3, {0, 1, 3}},
        {"no vertices", 0, {0, 0, 0}},
        {"most negative", 3, {INT32_MIN, 1, 2}},
    };
    for (const Case& c : cases) {
        zeltcore_double::Scope scope;
        Mesh m;
        m.vert = {0, 0, 0, 1, 0, 0, 0, 1, 0};
        m.vert.resize(3 * static_cast<size_t>(c.numVert));
        m.tri = {c.idx[0], c.idx[1], c.idx[2], 0};
        BuildOpts o;
        // This budget alone would give STATUS_NO_MEMORY, as the threshold test shows, so getting
        // STATUS_BAD_SIZE proves the order of the two checks.
        o.memMB = 32;  // the index check comes first
        EXPECT_EQ(build(m, o).status, STATUS_BAD_SIZE) << c.name;
        EXPECT_EQ(zeltcore_double::counters().mallocCalls, 0) << c.name;
    }
}

TEST(SahBuild, NonFiniteTrianglesAreLeftOut) {
    Mesh m = zelt_test::randomSoup(3, 40, 4, 1);
    const float bad[] = {kNaN, INFINITY, -INFINITY};
    std::vector<int32_t> badTris;
    // Each added triangle has one bad x coordinate and shares vertices 0 and 1 with the soup. Only
    // the new triangles (40, 41 and 42) may disappear; the good ones using the shared vertices
    // must stay.
    for (float f : bad) {
        const int32_t v = m.addVertex(f, 0, 0);
        badTris.push_back(m.numTrngl());
        m.addTriangle(0, v, 1);
    }
    const BoundBox clip{-2, -2, -2, 2, 2, 2};
    // The cast gives both list elements the same type, which the deduction of the loop's
    // initializer list requires.
    for (const BoundBox* c : {static_cast<const BoundBox*>(nullptr), &clip}) {
        BuildOpts o;
        o.clip = c;
        const Built b = build(m, o);
        ASSERT_EQ(b.status, STATUS_OK);
        std::vector<int32_t> seen;
        for (const auto& l : leavesOf(b, m.numTrngl())) seen.insert(seen.end(), l.begin(), l.end());
        for (int32_t t : badTris) EXPECT_EQ(std::count(seen.begin(), seen.end(), t), 0);
        // Presence is required only without a clip box, because clipping may rightly remove good
        // triangles as well.
        if (c == nullptr) {
            for (int32_t t = 0; t < 40; ++t) EXPECT_GT(std::count(seen.begin(), seen.end(), t), 0) << t;
        }
    }
}

// Geometry in one corner of a large clip box: the first cuts separate empty
// space, leaving empty leaves beside the geometry.
TEST(SahBuild, EmptySpaceIsCutOffFirst) {
    const Mesh m = zelt_test::randomSoup(6, 100, 1, 0.3f);
    const BoundBox clip{-2, -2, -2, 30, 30, 30};
    BuildOpts o;
    o.clip = &clip;
    const Built b = build(m, o);
    ASSERT_EQ(b.status, STATUS_OK);
    const zelt_test::DecodedTree d = zelt_test::decodeKDTree(b.root(), b.size, m.numTrngl());
    ASSERT_TRUE(d.ok()) << d.error;
    ASSERT_GE(d.leaves.size(), 2u);
    bool emptyAtDepth1 = false;
    // Depth 1 is a direct child of the root, so an empty leaf there means the very first cut
    // separated empty space.
    for (const auto& l : d.leaves) emptyAtDepth1 |= l.depth == 1 && l.idx.empty();
    EXPECT_TRUE(emptyAtDepth1);
    EXPECT_EQ(b.root()->word0 & 0x80000000u, 0u);  // the root is interior
}

// A depth limit of 0 and a NaN alpha must both end in one leaf that lists all triangles in input
// order. That leaf takes 16 bytes plus 4 per index, here 816.
TEST(SahBuild, SingleLeafWhenNothingMaySplit) {
    const Mesh m = zelt_test::randomSoup(4, 200, 5, 1);
    BuildOpts depth0;
    depth0.maxDepth = 0;
    BuildOpts nanAlpha;
    nanAlpha.alpha = kNaN;
    for (const BuildOpts& o : {depth0, nanAlpha}) {
        const Built b = build(m, o);
        ASSERT_EQ(b.status, STATUS_OK);
        const auto leaves = leavesOf(b, m.numTrngl());
        ASSERT_EQ(leaves.size(), 1u);
        ASSERT_EQ(leaves[0].size(), 200u);
        for (int32_t t = 0; t < 200; ++t) EXPECT_EQ(leaves[0][t], t);  // triangle order
        EXPECT_EQ(b.size, 16 + 4 * 200);
    }
}

// ---------------------------------------------------------------------------
// Clipping.

// Double-precision polygon clipping of a triangle against the six half
// spaces of a box (x then y then z, lower face first).
std::vector<std::array<double, 3>> refClip(const float* v0, const float* v1, const float* v2, const BoundBox& b) {
    // Each face turns the current polygon into a new one. Points on a face count as inside, so a
    // triangle touching a face at one vertex comes out as three coincident points, not as empty: t
    // is 0 on the way out and 1 on the way back. The builder drops such triangles, so they are
    // tested by hand-made cases and not against this function.
    std::vector<std::array<double, 3>> poly = {{v0[0], v0[1], v0[2]}, {v1[0], v1[1], v1[2]}, {v2[0], v2[1], v2[2]}};
    const float lo[3] = {b.minX, b.minY, b.minZ}, hi[3] = {b.maxX, b.maxY, b.maxZ};
    for (int a = 0; a < 3; ++a) {
        for (int side = 0; side < 2; ++side) {
            auto inside = [&](const std::array<double, 3>& p) { return side == 0 ? p[a] >= lo[a] : p[a] <= hi[a]; };
            const double c = side == 0 ? lo[a] : hi[a];
            std::vector<std::array<double, 3>> out;
            for (size_t k = 0; k < poly.size(); ++k) {
                const auto& p = poly[k];
                const auto& q = poly[(k + 1) % poly.size()];
                if (inside(p)) out.push_back(p);
                // A crossing is made only when the ends lie on different sides, so q[a] - p[a]
                // cannot be zero. For p = 0, q = 2 and a face at 1, t is 0.5.
                if (inside(p) != inside(q)) {
                    const double t = (c - p[a]) / (q[a] - p[a]);
                    std::array<double, 3> x;
                    for (int o = 0; o < 3; ++o) x[o] = p[o] + (q[o] - p[o]) * t;
                    // Interpolation may miss the face by a rounding error; storing the face
                    // coordinate keeps the point inside for the faces that follow.
                    x[a] = c;
                    out.push_back(x);
                }
            }
            poly = out;
        }
    }
    return poly;
}

// Same cyclic sequence of points within tol.
bool samePolygon(const std::vector<float>& got, const std::vector<std::array<double, 3>>& want, double tol) {
    // The starting vertex may differ but the winding may not: a reversed polygon fails. Two empty
    // polygons also compare as false, because there is no rotation to try, so callers skip the
    // empty case beforehand. A NaN coordinate fails the tolerance test.
    const size_t n = want.size();
    if (got.size() != 3 * n) return false;
    for (size_t rot = 0; rot < n; ++rot) {
        bool ok = true;
        for (size_t k = 0; k < n && ok; ++k)
            for (int a = 0; a < 3; ++a)
                ok = ok && std::fabs(got[3 * k + a] - want[(k + rot) % n][a]) <= tol;
        if (ok) return true;
    }
    return false;
}

TEST(SahClip, MatchesDoublePrecisionClipping) {
    SceneRng rng(31);
    SahPoolFixture fx(3 * 2000, 1u << 20, 1u << 20);
    std::vector<int32_t> tri;
    for (int32_t t = 0; t < 2000; ++t) {
        for (int k = 0; k < 3; ++k) {
            const uint32_t v = fx.addVertex(rng.uniform(-2, 2), rng.uniform(-2, 2), rng.uniform(-2, 2));
            tri.push_back(static_cast<int32_t>(v));
        }
        tri.push_back(-1);
    }
    // The six bounds differ enough between the axes that a mixed-up axis or face changes the
    // result.
    const BoundBox box{-1.0f, -0.75f, -1.25f, 1.0f, 1.5f, 0.5f};
    uint32_t first;
    int32_t count;
    ASSERT_EQ(localClipTrianglesToBox(&fx.pools, &first, &count, tri.data(), 2000, &box), STATUS_OK);
    const KDPrimRef* refs = fx.pools.refs(first);
    int32_t r = 0, cut = 0;
    for (int32_t t = 0; t < 2000; ++t) {
        const float* v[3];
        for (int k = 0; k < 3; ++k) v[k] = &fx.vert[3 * static_cast<size_t>(tri[4 * t + k])];
        const auto want = refClip(v[0], v[1], v[2], box);
        // The triangle lies outside, so no reference is expected and r stays where it is. A
        // reference made for it anyway would break the index check of a later triangle or the
        // final count.
        if (want.size() < 3) continue;
        ASSERT_LT(r, count);
        ASSERT_EQ(refs[r].trngl, t);
        EXPECT_TRUE(samePolygon(fx.polygon(refs[r]), want, 1e-5)) << "triangle " << t;
        // Counts triangles whose clipped form is no longer a triangle. The minimum at the end
        // shows that real cuts were compared and not just untouched triangles.
        cut += want.size() != 3;
        // Points made on a face lie on it exactly.
        const std::vector<float> p = fx.polygon(refs[r]);
        for (size_t k = 0; k < p.size(); k += 3)
            for (int a = 0; a < 3; ++a) {
                EXPECT_GE(p[k + a], (&box.minX)[a]);
                EXPECT_LE(p[k + a], (&box.maxX)[a]);
            }
        ++r;
    }
    EXPECT_EQ(r, count);
    EXPECT_GT(cut, 200);
}

TEST(SahClip, FacesAndTouchingTriangles) {
    const BoundBox box{-1, -1, -1, 1, 1, 1};
    struct Case {
        const char* name;
        float v[9];
        int32_t wantVerts;  // 0: dropped
        int32_t wantNew;    // vertices made
    };
    // Contact from outside at a vertex or an edge is dropped, while a triangle lying wholly in a
    // face is kept uncut. For the crossing case only the vertex at x = 2 is outside: its two edges
    // give two new vertices, which with the two kept ones make four.
    const Case cases[] = {
        {"inside", {0, 0, 0, 0.5f, 0, 0, 0, 0.5f, 0.25f}, 3, 0},
        {"crosses x = 1", {0, 0, 0, 2, 0.25f, 0, 0, 0.5f, 0.5f}, 4, 2},
        {"touches at a vertex", {1, 0, 0, 2, 0.5f, 0, 2, -0.5f, 0}, 0, 0},
        {"touches along an edge", {1, -0.5f, 0, 1, 0.5f, 0, 2, 0, 0}, 0, 0},
        {"lies in the face x = 1", {1, -0.5f, -0.5f, 1, 0.5f, -0.5f, 1, 0, 0.5f}, 3, 0},
        {"vertex on lo counts inside", {-1, 0, 0, 0, 0.5f, 0, 0, 0, 0.5f}, 3, 0},
    };
    for (const Case& c : cases) {
        SahPoolFixture fx(3);
        for (int k = 0; k < 3; ++k) fx.addVertex(c.v[3 * k], c.v[3 * k + 1], c.v[3 * k + 2]);
        const int32_t tri[4] = {0, 1, 2, 7};
        uint32_t first;
        int32_t count;
        ASSERT_EQ(localClipTrianglesToBox(&fx.pools, &first, &count, tri, 1, &box), STATUS_OK);
        EXPECT_EQ(count, c.wantVerts ? 1 : 0) << c.name;
        // The cursor counts bytes, 12 for the three floats of a vertex. A dropped triangle must
        // leave it at 0, so no vertices are made and then abandoned.
        EXPECT_EQ(fx.ctx.vertPool.cursor, 12u * c.wantNew) << c.name;
        if (count == 0) continue;
        const KDPrimRef& r = *fx.pools.refs(first);
        ASSERT_EQ(kdRefVertCount(r), static_cast<uint32_t>(c.wantVerts)) << c.name;
        int32_t callerVerts = 0;
        for (int32_t k = 0; k < c.wantVerts; ++k) {
            const uint32_t h = fx.pools.poly(r.poly)[k];
            // Handles 0 to 2 are the caller's own vertices; larger ones were made by the clipping.
            if (h < 3) ++callerVerts;
            else EXPECT_EQ(fx.pools.vert(h)[0], 1.0f) << c.name;  // made on the face exactly
        }
        EXPECT_EQ(callerVerts, c.wantVerts - c.wantNew) << c.name;
    }
}

// ---------------------------------------------------------------------------
// Polygon cutting and classification.

// Double-precision half of a polygon (below or above the plane).
std::vector<std::array<double, 3>> refHalf(const std::vector<float>& poly, int axis, float split, bool lower) {
    std::vector<std::array<double, 3>> out;
    const size_t n = poly.size() / 3;
    // Both halves include the plane, so a vertex on it belongs to both. The crossing test below is
    // strict at both ends, so such a vertex is not added a second time as an intersection.
    auto side = [&](size_t k) { return lower ? poly[3 * k + axis] <= split : poly[3 * k + axis] >= split; };
    for (size_t k = 0; k < n; ++k) {
        const size_t q = (k + 1) % n;
        if (side(k)) out.push_back({poly[3 * k], poly[3 * k + 1], poly[3 * k + 2]});
        const double pa = poly[3 * k + axis], qa = poly[3 * q + axis];
        if ((pa < split && qa > split) || (pa > split && qa < split)) {
            const double t = (split - pa) / (qa - pa);
            std::array<double, 3> x;
            for (int o = 0; o < 3; ++o) x[o] = poly[3 * k + o] + (static_cast<double>(poly[3 * q + o]) - poly[3 * k + o]) * t;
            x[axis] = split;
            out.push_back(x);
        }
    }
    return out;
}

TEST(SahSplitPolygon, PartsMatchDoublePrecisionHalves) {
    SceneRng rng(8);
    for (int32_t it = 0; it < 500; ++it) {
        SahPoolFixture fx(3);
        for (int k = 0; k < 3; ++k) fx.addVertex(rng.uniform(-2, 2), rng.uniform(-2, 2), rng.uniform(-2, 2));
        const int32_t tri[4] = {0, 1, 2, 0};
        const BoundBox box{-1, -1, -1, 1, 1, 1};
        uint32_t first;
        int32_t count;
        ASSERT_EQ(localClipTrianglesToBox(&fx.pools, &first, &count, tri, 1, &box), STATUS_OK);
        if (count == 0) continue;
        // Reference and coordinates are copied before the cut, because the cut gives the source
        // polygon record back and its contents can no longer be relied on.
        const KDPrimRef src = *fx.pools.refs(first);
        const int axis = rng.below(3);
        const float lo = fx.pools.coord(src, kdRefMinVert(src, axis), axis);
        const float hi = fx.pools.coord(src, kdRefMaxVert(src, axis), axis);
        const float split = lo + (hi - lo) * rng.uniform(0.05f, 0.95f);
        // Rounding, or a polygon flat on this axis, can put the plane on an end of the extent.
        // Only planes strictly inside are cut here, so both parts exist.
        if (!(lo < split && split < hi)) continue;
        const std::vector<float> poly = fx.polygon(src);
        KDPrimRef parts[2];
        ASSERT_EQ(localSplitPolygon(&fx.pools, src, &parts[0], &parts[1], split, axis), STATUS_OK);
        for (int s = 0; s < 2; ++s) {
            EXPECT_EQ(parts[s].trngl, 0);
            EXPECT_TRUE(samePolygon(fx.polygon(parts[s]), refHalf(poly, axis, split, s == 0), 1e-5)) << it;
            const float e0 = fx.pools.coord(parts[s], kdRefMinVert(parts[s], axis), axis);
            const float e1 = fx.pools.coord(parts[s], kdRefMaxVert(parts[s], axis), axis);
            // Exact, without tolerance: the lower part must end at the plane and the upper part
            // must begin there, so that the two bounds leave no gap.
            EXPECT_EQ(s == 0 ? e1 : e0, split);
        }
        // The source record went back to its free list.
        EXPECT_EQ(fx.ctx.polyFree[kdRefVertCount(src)], src.poly);
    }
}

TEST(SahSplitPolygon, SharesVerticesOnThePlaneAndKeepsLargeIndices) {
    SahPoolFixture fx(3);
    fx.addVertex(0, 0, 0);
    fx.addVertex(1, 1, 0);
    fx.addVertex(2, 0, 0);
    const uint32_t v[3] = {0, 1, 2};
    // The index is close to the largest int32_t, so any step that packs or shortens it would show
    // in the parts.
    const KDPrimRef src = fx.makeRef(0x7FFFFFF0, v, 3);
    KDPrimRef lo, up;
    ASSERT_EQ(localSplitPolygon(&fx.pools, src, &lo, &up, 1.0f, 0), STATUS_OK);
    EXPECT_EQ(fx.ctx.vertPool.cursor, 12u);  // one new vertex, on the edge v2 -> v0
    EXPECT_EQ(lo.trngl, 0x7FFFFFF0);
    EXPECT_EQ(up.trngl, 0x7FFFFFF0);
    ASSERT_EQ(kdRefVertCount(lo), 3u);
    ASSERT_EQ(kdRefVertCount(up), 3u);
    const uint32_t* pl = fx.pools.poly(lo.poly);
    const uint32_t* pu = fx.pools.poly(up.poly);
    EXPECT_EQ(pl[0], 0u);
    EXPECT_EQ(pl[1], 1u);  // the vertex on the plane, in both parts
    EXPECT_EQ(pu[0], 1u);
    EXPECT_EQ(pu[1], 2u);
    // Equal handles, not merely equal coordinates: the new vertex is stored once and used by both
    // parts.
    EXPECT_EQ(pl[2], pu[2]);
    EXPECT_EQ(fx.pools.vert(pl[2])[0], 1.0f);
}

// A nine-vertex polygon cut near one vertex leaves ten on the other side,
// more than any free list holds.
TEST(SahSplitPolygon, TooManyVerticesIsInconsistent) {
    SahPoolFixture fx(9);
    uint32_t v[9];
    // Vertex 0 lies at x = 1 and its neighbours at cos 40° = 0.77, so a plane at 0.95 cuts off
    // vertex 0 alone. The lower side keeps 8 vertices and gains 2.
    for (int k = 0; k < 9; ++k) {
        const double a = 2 * 3.14159265358979 * k / 9;
        v[k] = fx.addVertex(static_cast<float>(std::cos(a)), static_cast<float>(std::sin(a)), 0);
    }
    const KDPrimRef src = fx.makeRef(1, v, 9);
    // The -7 markers show that the failed cut writes neither output.
    KDPrimRef lo{-7, 0, 0}, up{-7, 0, 0};
    EXPECT_EQ(localSplitPolygon(&fx.pools, src, &lo, &up, 0.95f, 0), STATUS_BUILD_INCONSISTENT);
    EXPECT_EQ(lo.trngl, -7);
    EXPECT_EQ(up.trngl, -7);
}

// Counts that disagree with the references stop the classification before
// anything lands beyond the blocks.
TEST(SahClassify, CountsBeyondTheSearchStopTheBuild) {
    struct Case {
        const char* name;
        int32_t left, right, planarSide;
        ZeltStatus want;
    };
    // References: below, above, straddling, planar at the split.
    const Case cases[] = {
        {"exact, planar lower", 3, 2, 0, STATUS_OK},
        {"exact, planar upper", 2, 3, 1, STATUS_OK},
        {"upper short", 3, 1, 0, STATUS_BUILD_INCONSISTENT},
        {"lower short", 2, 2, 0, STATUS_BUILD_INCONSISTENT},
        {"upper long", 3, 3, 0, STATUS_BUILD_INCONSISTENT},
    };
    for (const Case& c : cases) {
        SahPoolFixture fx(12);
        // With the plane at x = 2, triangle 0 lies below, 1 above, 2 reaches from 1 to 3 and goes
        // to both sides, and 3 lies in the plane. Lower therefore needs 2 slots and upper 2, plus
        // one on the side chosen for the planar triangle.
        const float tris[4][9] = {{0, 0, 0, 1, 0, 0, 0, 1, 0},
                                  {3, 0, 0, 4, 0, 0, 3, 1, 0},
                                  {1, 0, 0, 3, 0, 0, 1, 1, 0},
                                  {2, 0, 0, 2, 1, 0, 2, 0, 1}};
        std::vector<KDPrimRef> refs;
        for (int t = 0; t < 4; ++t) {
            uint32_t v[3];
            for (int k = 0; k < 3; ++k) v[k] = fx.addVertex(tris[t][3 * k], tris[t][3 * k + 1], tris[t][3 * k + 2]);
            refs.push_back(fx.makeRef(t, v, 3));
        }
        const SplitCandidate d{0, 2.0f, 0, c.left, c.right, c.planarSide};
        // Eight slots hold one guard in front, at most 3 + 3 results and at least one guard
        // behind. A count that is too small must be noticed before the extra reference overwrites
        // its neighbour block or a guard.
        std::vector<KDPrimRef> out(8, KDPrimRef{-9, 0, 0});
        // Lower block at 1, upper right after it; guards around both.
        const ZeltStatus st = localKDClassifyRefs(&fx.pools, refs.data(), 4, d, &out[1], &out[1 + c.left]);
        EXPECT_EQ(st, c.want) << c.name;
        EXPECT_EQ(out[0].trngl, -9) << c.name;
        for (size_t k = 1 + c.left + c.right; k < out.size(); ++k) EXPECT_EQ(out[k].trngl, -9) << c.name;
        if (st == STATUS_OK) {
            // The planar reference (3) goes to the side the search chose.
            std::vector<int32_t> wantLo = {0, 2}, wantUp = {1, 2};
            (c.planarSide == 0 ? wantLo : wantUp).push_back(3);
            for (int32_t k = 0; k < c.left; ++k) EXPECT_EQ(out[1 + k].trngl, wantLo[k]) << c.name;
            for (int32_t k = 0; k < c.right; ++k) EXPECT_EQ(out[1 + c.left + k].trngl, wantUp[k]) << c.name;
        }
    }
}

// ---------------------------------------------------------------------------
// Trees: invariants and ray queries against the one-leaf tree.

struct Hits {
    std::vector<int32_t> tri;
    std::vector<float> dist;
};

Hits castRays(const zelt_test::RayBlock& rays, const zelt_test::SceneRecords& rec, const KDTreeNode* root,
              const BoundBox& bound) {
    const size_t n = rays.size();
    Hits h;
    // The markers are the same for each run, so a ray whose outputs are left unwritten compares
    // equal between two trees and is not counted as a hit.
    h.tri.assign(n, -7);
    h.dist.assign(n, 1e30f);
    std::vector<float> u(n), v(n);
    // The plane structure takes writable pointers, so the directions are copied. The caller casts
    // the same rays again for another tree and needs them unchanged.
    std::vector<float> d0 = rays.dir[0], d1 = rays.dir[1], d2 = rays.dir[2];
    const Planes3f dir{{d0.data(), d1.data(), d2.data()}};
    const Planes2f hit{{u.data(), v.data()}};
    localIntersectEyeSO_Ray(rays.origin, &dir, &bound, rec.accel.data(), root, h.dist.data(), &hit, h.tri.data(),
                            rays.width, rays.height);
    return h;
}

struct SceneCase {
    const char* name;
    Mesh mesh;
    float eye[3];
};

TEST(SahTree, InvariantsAndRayQueriesMatchTheOneLeafTree) {
    const SceneCase scenes[] = {
        {"soup", zelt_test::randomSoup(21, 3000, 10, 1.0f), {0, -30, 4}},
        {"spheres", zelt_test::sphereField(4000, 22), {3, -25, 12}},
        {"axis aligned", zelt_test::axisAlignedBoxScene(), {0.3f, -5, 0.2f}},
        {"staircase", staircase(24), {-6, -7, 9}},
    };
    for (const SceneCase& s : scenes) {
        const zelt_test::SceneRecords rec = zelt_test::makeRecords(s.mesh);
        BuildOpts simple;
        // The simple build gives the one-leaf tree, whose answers serve as the reference for the
        // split trees of the same mesh.
        simple.mode = KDTREE_MODE_SIMPLE;
        const Built leaf = build(s.mesh, simple);
        ASSERT_EQ(leaf.status, STATUS_OK);
        // The centre of the scene's bounds; both ray sets are made around it so that a good share
        // of the rays hits something.
        const float target[3] = {rec.box.minX + (rec.box.maxX - rec.box.minX) * 0.5f,
                                 rec.box.minY + (rec.box.maxY - rec.box.minY) * 0.5f,
                                 rec.box.minZ + (rec.box.maxZ - rec.box.minZ) * 0.5f};
        const zelt_test::RayBlock rays[2] = {zelt_test::eyeRays(s.eye, target, 61, 47, 0.6f),
                                             zelt_test::randomRays(9, target, 41, 23, 20.0f)};
        Hits want[2];
        for (int r = 0; r < 2; ++r) want[r] = castRays(rays[r], rec, leaf.root(), rec.box);
        for (uint32_t depth : {50u, 7u, 1u}) {
            for (float alpha : {0.0f, 0.5f, 1.0f}) {
                BuildOpts o;
                o.maxDepth = depth;
                o.alpha = alpha;
                const Built b = build(s.mesh, o);
                ASSERT_EQ(b.status, STATUS_OK) << s.name;
                const zelt_test::DecodedTree d =
                    zelt_test::decodeKDTree(b.root(), b.size, s.mesh.numTrngl(), static_cast<int32_t>(depth));
                ASSERT_TRUE(d.ok()) << s.name << ": " << d.error;
                EXPECT_LE(d.maxDepth, static_cast<int32_t>(depth));
                // Applies only at full depth, because a tree of depth 1 has at most one interior
                // node and one of depth 7 at most 127. It shows that the larger scenes really are
                // split.
                if (depth == 50 && s.mesh.numTrngl() > 1000) {
                    EXPECT_GT(d.interiorCount, 100) << s.name;
                }
                // Without a clip box no triangle may get lost, so each index must turn up in at
                // least one leaf.
                std::vector<char> seen(s.mesh.numTrngl(), 0);
                for (const auto& l : d.leaves)
                    for (int32_t t : l.idx) seen[t] = 1;
                EXPECT_EQ(std::count(seen.begin(), seen.end(), 0), 0) << s.name;
                int32_t hits = 0;
                for (int r = 0; r < 2; ++r) {
                    const Hits got = castRays(rays[r], rec, b.root(), rec.box);
                    for (size_t i = 0; i < got.tri.size(); ++i) {
                        ASSERT_EQ(got.tri[i], want[r].tri[i]) << s.name << " depth " << depth << " ray " << i;
                        // Distances are compared by bit pattern, and the triangle index must match
                        // too. Traversal order may therefore not change the result, even between
                        // triangles at equal distance.
                        ASSERT_EQ(bits(got.dist[i]), bits(want[r].dist[i])) << s.name << " ray " << i;
                        hits += got.tri[i] >= 0;
                    }
                }
                // Guards against a comparison made up almost entirely of misses.
                EXPECT_GT(hits, 100) << s.name;
            }
        }
    }
}

// Rays inside the clip box see the same triangles as the one-leaf tree.
TEST(SahTree, ClippedTreeAnswersInsideTheClipBox) {
    const Mesh m = join(zelt_test::randomSoup(41, 2000, 6, 1.2f), staircase(8));
    const BoundBox clip{-2.5f, -3.0f, -1.5f, 3.0f, 2.0f, 2.5f};
    const zelt_test::SceneRecords rec = zelt_test::makeRecords(m);
    BuildOpts simple;
    simple.mode = KDTREE_MODE_SIMPLE;
    const Built leaf = build(m, simple);
    BuildOpts o;
    o.clip = &clip;
    const Built b = build(m, o);
    ASSERT_EQ(b.status, STATUS_OK);
    ASSERT_TRUE(zelt_test::decodeKDTree(b.root(), b.size, m.numTrngl()).ok());
    const float origin[3] = {0.1f, -0.2f, 0.3f};
    const zelt_test::RayBlock rays = zelt_test::randomRays(3, origin, 53, 31, 10.0f);
    // Both trees are cast with the clip box as bound, so the starting interval of each ray is the
    // same and only the tree differs.
    const Hits want = castRays(rays, rec, leaf.root(), clip);
    const Hits got = castRays(rays, rec, b.root(), clip);
    // The one-leaf tree also reports hits beyond the box; compare the rays
    // whose hit lies well inside it.
    int32_t hits = 0;
    for (size_t i = 0; i < got.tri.size(); ++i) {
        if (want.tri[i] < 0) continue;
        const float t = want.dist[i];
        bool inside = true;
        for (int a = 0; a < 3; ++a) {
            const float p = origin[a] + t * rays.dir[a][i];
            // The margin of 0.001 leaves out hits near a face, where rounding could put the point
            // on either side of the clip box.
            inside = inside && p > (&clip.minX)[a] + 1e-3f && p < (&clip.maxX)[a] - 1e-3f;
        }
        if (!inside) continue;
        ASSERT_EQ(got.tri[i], want.tri[i]) << "ray " << i;
        ASSERT_EQ(bits(got.dist[i]), bits(want.dist[i])) << "ray " << i;
        ++hits;
    }
    EXPECT_GT(hits, 100);
}

// ---------------------------------------------------------------------------
// Determinism.

uint64_t fnv1a(const void* p, size_t n) {
    const uint8_t* b = static_cast<const uint8_t*>(p);
    uint64_t h = 1469598103934665603ull;
    // Bytes are mixed in one by one, in order, and the multiplication wraps modulo 2^64, which is
    // defined for unsigned integers. The stored values below depend on both constants here.
    for (size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 1099511628211ull;
    return h;
}

// Shared by both tests below. Changing a seed, a count or either generator changes the stored
// sizes and hashes.
Mesh hashMesh() { return join(zelt_test::randomSoup(2718, 3000, 8, 0.7f), staircase(12)); }

TEST(SahTree, BlockDoesNotDependOnGrantedThreads) {
    const Mesh m = hashMesh();
    const Built many = build(m);
    const int levels = omp_get_max_active_levels();
    omp_set_max_active_levels(0);  // every parallel region runs on the caller alone
    const Built one = build(m);
    // Restored before the first assertion, because a failing ASSERT returns at once and would
    // leave later tests in this process without parallel regions.
    omp_set_max_active_levels(levels);
    ASSERT_EQ(many.status, STATUS_OK);
    ASSERT_EQ(one.status, STATUS_OK);
    // Has to stop the test on a mismatch, since the memcmp reads many.size bytes from both blocks.
    ASSERT_EQ(many.size, one.size);
    EXPECT_EQ(std::memcmp(many.block.data(), one.block.data(), static_cast<size_t>(many.size)), 0);
}

// The same constants on x86-64 and on 32-bit x86, unclipped and clipped.
TEST(SahTree, StoredHashOfAFixedMesh) {
    const Mesh m = hashMesh();
    const Built b = build(m);
    ASSERT_EQ(b.status, STATUS_OK);
    // The size is checked apart from the hash, so a failure tells a tree of a different shape from
    // one with equal length and different contents.
    EXPECT_EQ(b.size, 42116);
    EXPECT_EQ(fnv1a(b.block.data(), static_cast<size_t>(b.size)), 0xa52fa1d1a4ded913ull);
    // An uneven box that cuts through the mesh, so the second hash also covers the vertices made
    // by clipping.
    const BoundBox clip{-6.0f, -5.25f, -4.0f, 7.5f, 8.0f, 2.25f};
    BuildOpts o;
    o.clip = &clip;
    const Built c = build(m, o);
    ASSERT_EQ(c.status, STATUS_OK);
    EXPECT_EQ(c.size, 12888);
    EXPECT_EQ(fnv1a(c.block.data(), static_cast<size_t>(c.size)), 0xabb840bd86b4616dull);
}

}  // namespace
