// Per-triangle intersection records and the scene box.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "raytrace/shading.h"
#include "support/test_util.h"

namespace {

using zelt_test::bits;
using zelt_test::GuardedArray;

uint32_t word(const TriangleAccel& r, int w) {
    uint32_t x;
    std::memcpy(&x, reinterpret_cast<const char*>(&r) + 4 * w, 4);
    return x;
}

// Builds the record of the triangle A, B, C through the export.
TriangleAccel recordOf(const float a[3], const float b[3], const float c[3]) {
    const float vert[9] = {a[0], a[1], a[2], b[0], b[1], b[2], c[0], c[1], c[2]};
    const int32_t idx[4] = {0, 1, 2, 0x7EADBEEF};  // the fourth word is never read
    TriangleAccel rec;
    std::memset(&rec, 0x5A, sizeof rec);
    EXPECT_EQ(zeltTriangleAccelInit(&rec, vert, idx, 1), STATUS_OK);
    return rec;
}

TEST(TriangleAccelGetSize, ReportsFortyBytes) {
    int32_t size = -1;
    EXPECT_EQ(zeltTriangleAccelGetSize(&size), STATUS_OK);
    EXPECT_EQ(size, 40);
    EXPECT_EQ(zeltTriangleAccelGetSize(nullptr), STATUS_NULL_POINTER);
}

TEST(TriangleAccelInit, NullPointersInOrderAndNothingWritten) {
    const float vert[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    const int32_t idx[4] = {0, 1, 2, 0};
    TriangleAccel rec;
    std::memset(&rec, 0x5A, sizeof rec);
    EXPECT_EQ(zeltTriangleAccelInit(nullptr, nullptr, nullptr, 1), STATUS_NULL_POINTER);
    EXPECT_EQ(zeltTriangleAccelInit(&rec, nullptr, idx, 1), STATUS_NULL_POINTER);
    EXPECT_EQ(zeltTriangleAccelInit(&rec, vert, nullptr, 1), STATUS_NULL_POINTER);
    EXPECT_EQ(zeltTriangleAccelInit(&rec, nullptr, idx, 0), STATUS_NULL_POINTER);
    for (int32_t n : {0, -1, INT32_MIN}) EXPECT_EQ(zeltTriangleAccelInit(&rec, vert, idx, n), STATUS_OK);
    for (int w = 0; w < 10; ++w) EXPECT_EQ(word(rec, w), 0x5A5A5A5Au) << w;
}

TEST(TriangleAccelInit, DegenerateTrianglesGetAllZeroRecords) {
    const float cases[][3][3] = {
        {{1, 2, 3}, {1, 2, 3}, {4, 5, 6}},   // A = B
        {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}},   // collinear
        {{5, 5, 5}, {5, 5, 5}, {5, 5, 5}},   // one point
    };
    for (const auto& c : cases) {
        TriangleAccel rec = recordOf(c[0], c[1], c[2]);
        for (int w = 0; w < 10; ++w) EXPECT_EQ(word(rec, w), 0u) << w;
    }
}

TEST(TriangleAccelInit, TriangleInAPlaneOfConstantZIsPerpendicular) {
    const float a[3] = {0, 0, 2}, b[3] = {3, 0, 2}, c[3] = {0, 4, 2};
    TriangleAccel rec = recordOf(a, b, c);
    EXPECT_EQ(word(rec, 0), 0x80000021u);
    EXPECT_EQ(bits(rec.nu), 0u);  // +0.0
    EXPECT_EQ(bits(rec.nv), 0u);
    EXPECT_EQ(rec.ck, 2.0f);
    EXPECT_EQ(rec.cu, 0.0f);
    EXPECT_EQ(rec.cv, 4.0f);
    // e1 = (0, -4, 0), e2 = (3, -4, 0), N = (0, 0, 12), s = +1.
    EXPECT_EQ(rec.e2u, static_cast<float>(3.0 / 12.0));
    EXPECT_EQ(rec.e2v, static_cast<float>(-4.0 / 12.0));
    EXPECT_EQ(rec.e1u, 0.0f);
    EXPECT_EQ(rec.e1v, static_cast<float>(-4.0 / 12.0));
}

// A tiny triangle whose in-plane normal components are below DBL_EPSILON
// counts as perpendicular, although it is tilted.
TEST(TriangleAccelInit, TinyTiltedTriangleCountsAsPerpendicular) {
    // N = (-1e-17, 0, 1e-16): N[z] dominates, the others are below DBL_EPSILON.
    const float a[3] = {1e-8f, 0, 1e-9f}, b[3] = {0, 1e-8f, 0}, c[3] = {0, 0, 0};
    TriangleAccel rec = recordOf(a, b, c);
    EXPECT_EQ(word(rec, 0), 0x80000021u);
    EXPECT_EQ(bits(rec.nu), 0u);
    EXPECT_EQ(bits(rec.nv), 0u);
}

struct AxisCase {
    const char* name;
    float e1[3], e2[3];   // A - C and B - C, with C = (0.5, -0.25, 2)
    uint32_t axes;
};

// Dominant-axis ties go to x before y and to x or y before z.
TEST(TriangleAccelInit, DominantAxisAndTies) {
    const AxisCase cases[] = {
        // N = (1, 1, 0): |Nx| = |Ny| > |Nz| -> k = x
        {"x=y>z", {0, 0, 1}, {1, -1, 0}, 0x06},
        // N = (1, 0, 1): |Nx| = |Nz| > |Ny| -> k = x
        {"x=z>y", {0, 1, 0}, {1, 0, -1}, 0x06},
        // N = (0, 1, 1): |Ny| = |Nz| > |Nx| -> k = y
        {"y=z>x", {1, 0, 0}, {0, -1, 1}, 0x12},
        // N = (1, -1, 1): all equal -> k = x
        {"x=y=z", {1, 1, 0}, {0, 1, 1}, 0x06},
        // N = (0, 0, 3) tilted slightly: k = z, not perpendicular
        {"z", {1, 0, 0.5f}, {0, 3, 0}, 0x21},
        // N = (0, -2, 0): k = y, perpendicular
        {"y perp", {1, 0, 0}, {0, 0, 2}, 0x80000012u},
        // N = (6, 0, 0): k = x, perpendicular
        {"x perp", {0, 2, 0}, {0, 0, 3}, 0x80000006u},
    };
    const float c[3] = {0.5f, -0.25f, 2.0f};
    for (const AxisCase& k : cases) {
        SCOPED_TRACE(k.name);
        float a[3], b[3];
        for (int i = 0; i < 3; ++i) {
            a[i] = c[i] + k.e1[i];
            b[i] = c[i] + k.e2[i];
        }
        TriangleAccel rec = recordOf(a, b, c);
        EXPECT_EQ(word(rec, 0), k.axes);
    }
}

// Words 6 to 9 are s * e / N[k]: negated for k = y only.
TEST(TriangleAccelInit, SignFactorForDominantY) {
    struct Case {
        float a[3], b[3], c[3];
        int k;
    };
    const Case cases[] = {
        {{1, 0.25f, 0}, {0, 0.5f, 3}, {0.125f, 0, 0.75f}, 1},     // N mostly along y
        {{0.3f, 1, 0}, {0.1f, 0, 1}, {0, 0.2f, 0.4f}, 0},         // N mostly along x
        {{1, 0.1f, 0.3f}, {0, 1, 0.2f}, {0.1f, 0.2f, 0}, 2},      // N mostly along z
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.k);
        double e1[3], e2[3];
        for (int i = 0; i < 3; ++i) {
            e1[i] = double(t.a[i]) - t.c[i];
            e2[i] = double(t.b[i]) - t.c[i];
        }
        const double N[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                             e1[0] * e2[1] - e1[1] * e2[0]};
        const int u = t.k == 0 ? 1 : 0, v = t.k == 2 ? 1 : 2;
        const double r = 1.0 / N[t.k];
        const double s = t.k == 1 ? -1.0 : 1.0;
        TriangleAccel rec = recordOf(t.a, t.b, t.c);
        EXPECT_EQ(word(rec, 0), uint32_t((t.k << 4) | (u << 2) | v));
        EXPECT_EQ(rec.nu, float(r * N[u]));
        EXPECT_EQ(rec.nv, float(r * N[v]));
        EXPECT_EQ(rec.ck, t.c[t.k]);
        EXPECT_EQ(rec.cu, t.c[u]);
        EXPECT_EQ(rec.cv, t.c[v]);
        EXPECT_EQ(rec.e2u, float(s * (r * e2[u])));
        EXPECT_EQ(rec.e2v, float(s * (r * e2[v])));
        EXPECT_EQ(rec.e1u, float(s * (r * e1[u])));
        EXPECT_EQ(rec.e1v, float(s * (r * e1[v])));
        if (t.k == 1) {
            EXPECT_EQ(rec.e1u, -float(r * e1[u]));
        }
    }
}

// The records reproduce a double-precision barycentric model: for points of
// the triangle's plane the words give the plane coordinate and the weights of
// A and B.  Records are written in triangle order from their own triangle.
TEST(TriangleAccelInit, RecordsReproduceBarycentricWeights) {
    std::mt19937 rng(20261226);
    std::uniform_real_distribution<float> coord(-10.0f, 10.0f);
    std::uniform_real_distribution<double> w01(-0.5, 1.5);
    const int numTrngl = 200;
    std::vector<float> vert(3 * 3 * numTrngl);
    for (float& x : vert) x = coord(rng);
    std::vector<int32_t> idx(4 * numTrngl);
    for (int t = 0; t < numTrngl; ++t) {
        // Vertices out of order and shared, to show each record reads its own.
        idx[4 * t + 0] = (3 * t + 2) % (3 * numTrngl);
        idx[4 * t + 1] = 3 * t;
        idx[4 * t + 2] = (3 * t + 4) % (3 * numTrngl);
        idx[4 * t + 3] = int32_t(rng());
    }
    GuardedArray<TriangleAccel> acc(numTrngl, 4);
    ASSERT_EQ(zeltTriangleAccelInit(acc.data(), vert.data(), idx.data(), numTrngl), STATUS_OK);
    EXPECT_TRUE(acc.guardsIntact());
    int checked = 0;
    for (int t = 0; t < numTrngl; ++t) {
        const float* A = &vert[3 * idx[4 * t]];
        const float* B = &vert[3 * idx[4 * t + 1]];
        const float* C = &vert[3 * idx[4 * t + 2]];
        const TriangleAccel& r = acc[t];
        const int k = (r.axes >> 4) & 3, u = (r.axes >> 2) & 3, v = r.axes & 3;
        // Skip slivers, whose weights are ill-conditioned.
        double e1[3], e2[3];
        for (int i = 0; i < 3; ++i) {
            e1[i] = double(A[i]) - C[i];
            e2[i] = double(B[i]) - C[i];
        }
        const double det = e1[u] * e2[v] - e1[v] * e2[u];
        const double l1 = std::hypot(e1[u], e1[v]), l2 = std::hypot(e2[u], e2[v]);
        if (std::fabs(det) < 0.05 * l1 * l2) continue;
        ++checked;
        for (int p = 0; p < 4; ++p) {
            const double wa = w01(rng), wb = w01(rng), wc = 1.0 - wa - wb;
            double P[3];
            for (int i = 0; i < 3; ++i) P[i] = wa * A[i] + wb * B[i] + wc * C[i];
            const double du = P[u] - r.cu, dv = P[v] - r.cv;
            const double pk = r.ck - double(r.nu) * du - double(r.nv) * dv;
            const double ga = double(r.e2v) * du - double(r.e2u) * dv;
            const double gb = double(r.e1u) * dv - double(r.e1v) * du;
            const double scale = 1e-5 * (1.0 + std::fabs(du) + std::fabs(dv));
            EXPECT_NEAR(pk, P[k], 40 * scale * (1 + std::fabs(r.nu) + std::fabs(r.nv))) << t;
            EXPECT_NEAR(ga, wa, 40 * scale * (std::fabs(r.e2u) + std::fabs(r.e2v))) << t;
            EXPECT_NEAR(gb, wb, 40 * scale * (std::fabs(r.e1u) + std::fabs(r.e1v))) << t;
            EXPECT_NEAR(1.0 - ga - gb, wc,
                        40 * scale * (std::fabs(r.e2u) + std::fabs(r.e2v) + std::fabs(r.e1u) + std::fabs(r.e1v)))
                << t;
        }
    }
    EXPECT_GT(checked, numTrngl / 2);
}

// --- Scene box -------------------------------------------------------------

// Scalar model straight from the definition.
BoundBox boxModel(const float* v, int32_t n) {
    float lo[3] = {FLT_MAX, FLT_MAX, FLT_MAX}, hi[3] = {-FLT_MAX, -FLT_MAX, -FLT_MAX};
    for (int32_t i = 0; i < n; ++i)
        for (int a = 0; a < 3; ++a) {
            if (v[3 * i + a] < lo[a]) lo[a] = v[3 * i + a];
            if (v[3 * i + a] > hi[a]) hi[a] = v[3 * i + a];
        }
    float big = FLT_MIN;
    for (int a = 0; a < 3; ++a) big = std::max(big, std::max(std::fabs(lo[a]), std::fabs(hi[a])));
    const float m = 0.0001f * big;
    return {lo[0] - m, lo[1] - m, lo[2] - m, hi[0] + m, hi[1] + m, hi[2] + m};
}

void expectBoxBits(const BoundBox& got, const BoundBox& want) {
    const float* g = &got.minX;
    const float* w = &want.minX;
    for (int i = 0; i < 6; ++i) EXPECT_EQ(bits(g[i]), bits(w[i])) << "field " << i << ": " << g[i] << " vs " << w[i];
}

TEST(SetBoundBox, NullPointersInOrder) {
    const float v[3] = {0, 0, 0};
    BoundBox box;
    std::memset(&box, 0x5A, sizeof box);
    EXPECT_EQ(zeltSetBoundBox_32f(nullptr, 1, nullptr), STATUS_NULL_POINTER);
    EXPECT_EQ(zeltSetBoundBox_32f(nullptr, 1, &box), STATUS_NULL_POINTER);
    EXPECT_EQ(zeltSetBoundBox_32f(v, 1, nullptr), STATUS_NULL_POINTER);
    EXPECT_EQ(bits(box.minX), 0x5A5A5A5Au);
}

TEST(SetBoundBox, EmptyInputGivesTheInvertedBox) {
    const float v[3] = {1, 2, 3};
    for (int32_t n : {0, -3}) {
        BoundBox box;
        ASSERT_EQ(zeltSetBoundBox_32f(v, n, &box), STATUS_OK);
        EXPECT_EQ(0.0001f * FLT_MAX, 3.4028233e34f);
        for (float f : {box.minX, box.minY, box.minZ}) EXPECT_EQ(f, 3.4024831e38f);
        for (float f : {box.maxX, box.maxY, box.maxZ}) EXPECT_EQ(f, -3.4024831e38f);
    }
}

TEST(SetBoundBox, SingleVertexAtTheOriginGetsASubnormalMargin) {
    const float v[3] = {0, 0, 0};
    BoundBox box;
    ASSERT_EQ(zeltSetBoundBox_32f(v, 1, &box), STATUS_OK);
    for (float f : {box.minX, box.minY, box.minZ}) EXPECT_EQ(bits(f), 0x80000347u);
    for (float f : {box.maxX, box.maxY, box.maxZ}) EXPECT_EQ(bits(f), 0x00000347u);
}

TEST(SetBoundBox, OneMarginForAllSides) {
    const float v[] = {-1, 0, 0, 100, 0, 0, 5, 0, 0};
    BoundBox box;
    ASSERT_EQ(zeltSetBoundBox_32f(v, 3, &box), STATUS_OK);
    const float m = 0.0001f * 100.0f;
    EXPECT_EQ(m, 0.0099999998f);
    EXPECT_EQ(box.minX, -1.0f - m);
    EXPECT_EQ(box.maxX, 100.0f + m);
    EXPECT_EQ(box.minY, -m);
    EXPECT_EQ(box.maxY, m);
    EXPECT_EQ(box.minZ, -m);
    EXPECT_EQ(box.maxZ, m);
}

// Blocks of eight and the tail give the same box as the plain loop, at any
// alignment and count; NaN coordinates never change a bound.
TEST(SetBoundBox, MatchesTheScalarModelAtAnyCountAndOffset) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> coord(-50.0f, 30.0f);
    for (int32_t n : {1, 2, 7, 8, 9, 15, 16, 17, 24, 100, 1001}) {
        for (size_t off : {0, 4, 12}) {
            SCOPED_TRACE(testing::Message() << "n " << n << " offset " << off);
            GuardedArray<float> v(3 * n, off);
            for (int32_t i = 0; i < 3 * n; ++i) v[i] = coord(rng);
            // NaNs in the first vertex and in lanes of every block.
            for (int32_t i = 0; i < 3 * n; i += 7) v[i] = NAN;
            BoundBox box;
            ASSERT_EQ(zeltSetBoundBox_32f(v.data(), n, &box), STATUS_OK);
            expectBoxBits(box, boxModel(v.data(), n));
            EXPECT_FALSE(std::isnan(box.minX + box.minY + box.minZ + box.maxX + box.maxY + box.maxZ));
        }
    }
}

TEST(SetBoundBox, AllNaNAxisKeepsTheEmptyBounds) {
    std::vector<float> v(3 * 12);
    for (int i = 0; i < 12; ++i) {
        v[3 * i] = NAN;
        v[3 * i + 1] = float(i);
        v[3 * i + 2] = -float(i);
    }
    BoundBox box;
    ASSERT_EQ(zeltSetBoundBox_32f(v.data(), 12, &box), STATUS_OK);
    // x saw only NaN: its bounds stay at +-FLT_MAX, which also sets the margin.
    const float m = 0.0001f * FLT_MAX;
    EXPECT_EQ(box.minX, FLT_MAX - m);
    EXPECT_EQ(box.maxX, -FLT_MAX + m);
    EXPECT_EQ(box.maxY, 11.0f + m);
    EXPECT_EQ(box.minZ, -11.0f - m);
}

#if defined(__i386__)
TEST(CallingConvention, SceneExportsRemoveTheirArguments) {
    int32_t size = 0;
    const uint32_t args[1] = {static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&size))};
    EXPECT_EQ(zelt_test::calleePoppedBytes(reinterpret_cast<const void*>(&zeltTriangleAccelGetSize), args, 1), 4);
    EXPECT_EQ(size, 40);
}
#endif

}  // namespace
