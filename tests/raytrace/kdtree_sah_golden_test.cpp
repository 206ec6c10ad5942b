// Surface-area KD-tree build: stored hashes of the tree bytes over a varied
// set of scenes (fixed meshes, random soups, sphere fields, axis-aligned
// scenes with many planar triangles and mixed signed zeros), with and without
// a clip box, at several depths and weights, for several thread counts.  The
// constants were taken from the straightforward per-node-sort build; any
// faster build must reproduce them bit for bit on both targets.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "raytrace/kdtree.h"
#include "raytrace/kdtree_sah.h"
#include "raytrace/scene_gen_helper.h"
#include "support/zelcore_double.h"

namespace {

using zelt_test::Mesh;
using zelt_test::SceneRng;
using zelt_test::join;
using zelt_test::staircase;

uint64_t fnv1a(const void* p, size_t n) {
    const uint8_t* b = static_cast<const uint8_t*>(p);
    uint64_t h = 1469598103934665603ull;
    for (size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 1099511628211ull;
    return h;
}

// A signed zero or a small integer coordinate, chosen by the generator:
// keeps many references planar and many positions equal up to their sign.
float gridCoord(SceneRng& rng, int32_t range) {
    const int32_t r = rng.below(2 * range + 3);
    if (r == 0) return -0.0f;
    if (r == 1) return 0.0f;
    return static_cast<float>(r - 2 - range);
}

// Axis-aligned squares and walls on an integer grid through the origin,
// every zero coordinate drawn as +0 or -0 at random (also within a square).
Mesh signedZeroGrid(uint64_t seed, int32_t count, int32_t range) {
    SceneRng rng(seed);
    Mesh m;
    for (int32_t t = 0; t < count; ++t) {
        const int axis = rng.below(3);
        const float c = gridCoord(rng, range);
        const float u0 = gridCoord(rng, range), v0 = gridCoord(rng, range);
        const float du = static_cast<float>(1 + rng.below(3)), dv = static_cast<float>(1 + rng.below(3));
        int32_t v[4];
        for (int k = 0; k < 4; ++k) {
            float p[3];
            // The plane coordinate itself may flip its zero sign per vertex.
            p[axis] = (c == 0.0f && rng.below(2)) ? -c : c;
            const float u = (k & 1) ? u0 + du : u0, w = (k & 2) ? v0 + dv : v0;
            p[(axis + 1) % 3] = u == 0.0f ? (rng.below(2) ? -0.0f : 0.0f) : u;
            p[(axis + 2) % 3] = w == 0.0f ? (rng.below(2) ? -0.0f : 0.0f) : w;
            v[k] = m.addVertex(p[0], p[1], p[2]);
        }
        m.addTriangle(v[0], v[1], v[2]);
        m.addTriangle(v[1], v[3], v[2]);
    }
    return m;
}

// Copies of the six-square box scene on a grid, some flattened to planes.
Mesh boxGrid(int32_t side) {
    const Mesh box = zelt_test::axisAlignedBoxScene();
    Mesh m;
    for (int32_t i = 0; i < side; ++i)
        for (int32_t j = 0; j < side; ++j) {
            Mesh b = box;
            for (size_t k = 0; k < b.vert.size(); k += 3) {
                b.vert[k] += 3.0f * static_cast<float>(i);
                b.vert[k + 1] += 3.0f * static_cast<float>(j);
                if ((i + j) % 4 == 0) b.vert[k + 2] = 0.0f;
            }
            m = join(m, b);
        }
    return m;
}

struct Scene {
    const char* name;
    Mesh mesh;
};

const std::vector<Scene>& scenes() {
    static const std::vector<Scene> s = {
        {"fixed soup + staircase", join(zelt_test::randomSoup(2718, 3000, 8, 0.7f), staircase(12))},
        {"small soup", zelt_test::randomSoup(5, 60, 2, 1.0f)},
        {"soup 5000 large triangles", zelt_test::randomSoup(77, 5000, 10, 3.0f)},
        {"soup 20000 small triangles", zelt_test::randomSoup(78, 20000, 20, 0.3f)},
        {"sphere field", zelt_test::sphereField(24000, 3)},
        {"signed-zero grid", signedZeroGrid(91, 3000, 6)},
        {"signed-zero grid dense", signedZeroGrid(92, 800, 3)},
        {"box grid", boxGrid(9)},
        {"staircase + sphere field", join(staircase(20), zelt_test::sphereField(3000, 4))},
    };
    return s;
}

struct Variant {
    const char* name;
    uint32_t maxDepth;
    float alpha;
    bool clip;
};
const Variant kVariants[] = {
    {"default", 50, 0.5f, false},
    {"clipped", 50, 0.5f, true},
    {"shallow", 7, 0.5f, false},
    {"alpha 1", 50, 1.0f, false},
    {"alpha 0 clipped", 50, 0.0f, true},
};

// A clip box over part of the scene, with a signed zero on one face.
BoundBox clipBoxOf(const Mesh& m) {
    BoundBox b;
    zeltSetBoundBox_32f(m.vert.data(), m.numVert(), &b);
    const float cx = 0.5f * (b.minX + b.maxX), cy = 0.5f * (b.minY + b.maxY);
    return BoundBox{b.minX + 0.1f * (b.maxX - b.minX), cy - 0.3f * (b.maxY - b.minY), -0.0f,
                    cx + 0.25f * (b.maxX - b.minX), b.maxY, b.maxZ};
}

struct Golden {
    int32_t size;
    uint64_t hash;
};

// One row per scene, one column per variant.
const Golden kGolden[][5] = {
    {{42116, 0xa52fa1d1a4ded913ull}, {15712, 0x12d24ed5b9649c7full}, {19620, 0x4ba4d0a377a4c39full}, {258360, 0x9398203b28c46de3ull}, {11480, 0x0b8e2c7323be089dull}},
    {{816, 0xe0aec11f0b0cd61aull}, {268, 0x6e6a0622ff306706ull}, {792, 0xec347f92c0a6693dull}, {4992, 0x245eee0e3bfbbb4eull}, {252, 0xf728bb7370574d45ull}},
    {{254456, 0x9c1d734676280557ull}, {94500, 0xe1346701a6b9be99ull}, {60736, 0x0a1d1b74b3609b42ull}, {1419088, 0x82fab9c206bf62e5ull}, {63256, 0x676d9876e37dc4bbull}},
    {{186564, 0xc28d9b7e4d1b5a9full}, {50256, 0x4af5a7b60bfe809full}, {86228, 0x58fcb90e6e4181b2ull}, {1583904, 0xe53d0e3b0b3feb9aull}, {34848, 0x7a259916fd32754dull}},
    {{338196, 0x8d633abc5126c3baull}, {94712, 0xbf4cc3f0f1842bc2ull}, {100524, 0x8670b44bc6bde282ull}, {1202544, 0x54f90dbb64677e2full}, {65888, 0xf81bc387e87492b3ull}},
    {{94256, 0x864af3d842a33698ull}, {43876, 0x935104fd16d39006ull}, {29404, 0x411392a4e79c226dull}, {833540, 0x817daebfe9cb30c3ull}, {31392, 0xcbefa4f46d36a3eaull}},
    {{31768, 0xa8049d2ce9a69b2dull}, {21224, 0xbc7d1a353986b752ull}, {9336, 0x2fff31ff30512773ull}, {571640, 0xf9809f45de6ed3d4ull}, {12160, 0xcc9efe1bc79133fcull}},
    {{9176, 0x9aba3a651355a2e4ull}, {4464, 0xe5a5e25101654a84ull}, {5488, 0x6962f27d3486b774ull}, {14464, 0x6faf0e07795d2ea9ull}, {3056, 0x25905777ad744cbfull}},
    {{51708, 0xd77b1bcae4d897a6ull}, {7768, 0xdbd5e0ce99639621ull}, {17672, 0xecf72f42ac5052f4ull}, {162460, 0x4429ced6f4ac3592ull}, {4992, 0xefd63275181f288full}},
};

// Status, size and hash of one build (size -1 and hash 0 on failure).
struct Outcome {
    ZeltStatus status;
    Golden g;
};

Outcome buildOutcome(const Mesh& m, const Variant& v, uint32_t memMB = 4096) {
    const BoundBox clip = clipBoxOf(m);
    const KDTreeBuildParams params{KDTREE_MODE_SAH, v.maxDepth, v.alpha, memMB, v.clip ? &clip : nullptr};
    KDTreeNode* tree = nullptr;
    int32_t size = 0;
    const ZeltStatus st =
        zeltKDTreeBuildAlloc(&tree, m.vert.data(), m.tri.data(), m.numVert(), m.numTrngl(), &size, &params);
    if (st != STATUS_OK) return Outcome{st, Golden{-1, 0}};
    const Golden g{size, fnv1a(tree, static_cast<size_t>(size))};
    zeltKDTreeFree(tree);
    return Outcome{st, g};
}

Golden buildHash(const Mesh& m, const Variant& v) {
    const Outcome o = buildOutcome(m, v);
    EXPECT_EQ(o.status, STATUS_OK);
    return o.g;
}

TEST(SahGolden, TreeBytesMatchTheStoredHashes) {
    const auto& s = scenes();
    ASSERT_EQ(s.size(), sizeof(kGolden) / sizeof(kGolden[0]));
    std::string table;
    bool same = true;
    for (size_t i = 0; i < s.size(); ++i) {
        table += "    {";
        for (size_t v = 0; v < 5; ++v) {
            const Golden g = buildHash(s[i].mesh, kVariants[v]);
            char buf[64];
            std::snprintf(buf, sizeof(buf), "%s{%d, 0x%016llxull}", v ? ", " : "", g.size,
                          static_cast<unsigned long long>(g.hash));
            table += buf;
            EXPECT_EQ(g.size, kGolden[i][v].size) << s[i].name << ", " << kVariants[v].name;
            EXPECT_EQ(g.hash, kGolden[i][v].hash) << s[i].name << ", " << kVariants[v].name;
            same = same && g.size == kGolden[i][v].size && g.hash == kGolden[i][v].hash;
        }
        table += "},\n";
    }
    if (!same) std::printf("measured:\n%s", table.c_str());
}

// The block does not depend on the number of threads the core library
// allows (each count also checks against the stored hashes).
TEST(SahGolden, SameBytesForEveryThreadCount) {
    const auto& s = scenes();
    const size_t pick[] = {0, 2, 4, 5, 8};
    const size_t variants[] = {0, 1, 2, 3, 4};
    for (int32_t threads : {1, 2, 3, 8, 15}) {
        zeltcore_double::Scope scope;
        zeltcore_double::setNumThreads(threads);
        for (size_t i : pick)
            for (size_t v : variants) {
                const Golden g = buildHash(s[i].mesh, kVariants[v]);
                EXPECT_EQ(g.size, kGolden[i][v].size) << s[i].name << ", " << kVariants[v].name << ", " << threads;
                EXPECT_EQ(g.hash, kGolden[i][v].hash) << s[i].name << ", " << kVariants[v].name << ", " << threads;
            }
    }
}

// Around the budget edges (the smallest accepted budget, the edge between
// exhausted and built) a build that may use threads gives the status, the
// tree and the blocks left behind of the build on one thread: where the
// threads' tree would not have fitted the serial build, the serial build
// decides.
TEST(SahGolden, BudgetEdgesGiveTheSerialOutcome) {
    const auto& s = scenes();
    auto serialAt = [&](size_t i, size_t v, uint32_t mb) {
        zeltcore_double::Scope scope;
        zeltcore_double::setNumThreads(1);
        return buildOutcome(s[i].mesh, kVariants[v], mb);
    };
    for (size_t i : {size_t(2), size_t(5)}) {
        for (size_t v : {size_t(0), size_t(1)}) {
            // The serial edge: the smallest budget that builds.
            uint32_t lo = 32, hi = 200;
            ASSERT_EQ(serialAt(i, v, hi).status, STATUS_OK);
            while (lo + 1 < hi) {
                const uint32_t mid = (lo + hi) / 2;
                (serialAt(i, v, mid).status == STATUS_OK ? hi : lo) = mid;
            }
            EXPECT_GT(hi, 48u) << s[i].name;
            for (uint32_t mb : {32u, 33u, 34u, 35u, hi - 17, hi - 2, hi - 1, hi, hi + 1, hi + 16}) {
                const Outcome serial = serialAt(i, v, mb);
                zeltcore_double::Scope scope;
                const int64_t before = zeltcore_double::counters().outstanding;
                for (int32_t threads : {2, 8}) {
                    zeltcore_double::setNumThreads(threads);
                    const Outcome threaded = buildOutcome(s[i].mesh, kVariants[v], mb);
                    EXPECT_EQ(threaded.status, serial.status) << s[i].name << ", " << kVariants[v].name << ", " << mb;
                    EXPECT_EQ(threaded.g.size, serial.g.size) << s[i].name << ", " << mb;
                    EXPECT_EQ(threaded.g.hash, serial.g.hash) << s[i].name << ", " << mb;
                    EXPECT_EQ(zeltcore_double::counters().outstanding, before);
                }
            }
        }
    }
}

// Every allocation of a build on several threads fails in turn: each gives
// STATUS_NO_MEMORY, writes nothing and leaves no block behind.
TEST(SahGolden, FailureInjectionWithThreads) {
    const Mesh& m = scenes()[2].mesh;
    for (size_t v : {size_t(0), size_t(1)}) {
        zeltcore_double::Scope scope;
        const int64_t before = zeltcore_double::counters().outstanding;
        int64_t k = 1;
        for (;; ++k) {
            zeltcore_double::reset();
            zeltcore_double::setNumThreads(4);
            zeltcore_double::failAllocationAt(k);
            const Outcome o = buildOutcome(m, kVariants[v]);
            const int64_t calls = zeltcore_double::counters().mallocCalls;
            EXPECT_EQ(zeltcore_double::counters().outstanding, before) << kVariants[v].name << " k " << k;
            if (calls < k) {
                EXPECT_EQ(o.status, STATUS_OK);
                EXPECT_EQ(o.g.hash, kGolden[2][v].hash);
                break;
            }
            EXPECT_EQ(o.status, STATUS_NO_MEMORY) << kVariants[v].name << " k " << k;
            ASSERT_LT(k, 400);
        }
        EXPECT_GT(k, 20);
    }
}

// The working memory beyond the charges stays within the figures the
// header states: everything a build asks for is at most the budget (which
// the charged blocks cannot exceed), the context, the tree block and the
// stated extra memory; and a build on eight threads asks for at most the
// stated thread memory more than one on one thread (which also shows that
// it kept its own tree instead of running the serial build after it).
TEST(SahGolden, ExtraMemoryWithinTheStatedBounds) {
    const Mesh& m = scenes()[2].mesh;
    const uint64_t t = static_cast<uint64_t>(m.numTrngl());
    const uint32_t memMB = 160;
    uint64_t requested[2] = {0, 0};
    for (int k = 0; k < 2; ++k) {
        zeltcore_double::Scope scope;
        zeltcore_double::setNumThreads(k == 0 ? 1 : 8);
        const Outcome o = buildOutcome(m, kVariants[0], memMB);
        ASSERT_EQ(o.status, STATUS_OK);
        requested[k] = static_cast<uint64_t>(zeltcore_double::counters().bytesRequested);
        const uint64_t bound = uint64_t(memMB) * 1048576 + sizeof(KDBuildContext) + static_cast<uint64_t>(o.g.size) +
                               8 + ZELT_KDTREE_SAH_EXTRA_BYTES_PER_TRIANGLE * t + ZELT_KDTREE_SAH_EXTRA_FIXED_BYTES;
        if (k == 0) {
            EXPECT_LE(requested[0], bound);
        }
    }
    EXPECT_LE(requested[1], requested[0] + ZELT_KDTREE_SAH_THREAD_BYTES_PER_TRIANGLE * t +
                                ZELT_KDTREE_SAH_THREAD_FIXED_BYTES + 8 * uint64_t(ZELT_KDTREE_SAH_PER_THREAD_BYTES));
    EXPECT_GT(requested[1], requested[0]);
}

}  // namespace
