// Triangle normals and per-ray flat and smooth surface normals.
#include <gtest/gtest.h>
#include <immintrin.h>

#include <cfloat>
#include <cmath>
#include <random>
#include <vector>

#if defined(__x86_64__)
#include <sys/mman.h>
#endif

#include "raytrace/shading.h"
#include "raytrace/shading_planes.h"
#include "support/zelcore_double.h"

namespace {

namespace core = zeltcore_double;
using zelt_test::bits;
using zelt_test::fromBits;
using zelt_test::GuardedArray;
using zelt_test::kSentinelWord;
using P2 = zelt_test::GuardedPlanes<2>;
using P3 = zelt_test::GuardedPlanes<3>;

// --- Triangle normals ------------------------------------------------------

// Straight from the definition, in double precision.
void triangleNormalModel(const float* A, const float* B, const float* C, float out[3]) {
    const double e1[3] = {double(A[0]) - C[0], double(A[1]) - C[1], double(A[2]) - C[2]};
    const double e2[3] = {double(B[0]) - C[0], double(B[1]) - C[1], double(B[2]) - C[2]};
    const double N[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                         e1[0] * e2[1] - e1[1] * e2[0]};
    const double q = (N[0] * N[0] + N[1] * N[1]) + N[2] * N[2];
    for (int a = 0; a < 3; ++a) out[a] = q < DBL_EPSILON ? 0.0f : float(N[a] / std::sqrt(q));
}

TEST(TriangleNormal, NullPointersInOrderAndNoTriangles) {
    core::Scope scope;
    const float v[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    const int32_t idx[4] = {0, 1, 2, 0};
    GuardedArray<float> out(3);
    EXPECT_EQ(zeltTriangleNormal_32f(nullptr, nullptr, nullptr, 1), STATUS_NULL_POINTER);
    EXPECT_EQ(zeltTriangleNormal_32f(v, nullptr, out.data(), 1), STATUS_NULL_POINTER);
    EXPECT_EQ(zeltTriangleNormal_32f(v, idx, nullptr, 1), STATUS_NULL_POINTER);
    EXPECT_EQ(core::counters().threadQueries, 0);
    for (int32_t n : {0, -1}) EXPECT_EQ(zeltTriangleNormal_32f(v, idx, out.data(), n), STATUS_OK);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(bits(out[i]), kSentinelWord);
    EXPECT_TRUE(out.guardsIntact());
}

TEST(TriangleNormal, UnitNormalsOfRegularDegenerateAndTinyTriangles) {
    struct Case {
        const char* name;
        float A[3], B[3], C[3], want[3];
    };
    const Case cases[] = {
        {"unit right triangle", {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
        {"collinear", {0, 0, 0}, {1, 1, 1}, {2, 2, 2}, {0, 0, 0}},
        {"two equal vertices", {3, 1, 2}, {3, 1, 2}, {0, 5, 1}, {0, 0, 0}},
        // Edges of 1e-5: q is about 1e-20, below DBL_EPSILON.
        {"tiny", {1e-5f, 0, 0}, {0, 1e-5f, 0}, {0, 0, 0}, {0, 0, 0}},
        {"scaled", {0, 0, 0}, {0, 0, 4}, {0, 3, 0}, {-1, 0, 0}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const float v[9] = {k.A[0], k.A[1], k.A[2], k.B[0], k.B[1], k.B[2], k.C[0], k.C[1], k.C[2]};
        const int32_t idx[4] = {0, 1, 2, -12345};
        float out[3];
        ASSERT_EQ(zeltTriangleNormal_32f(v, idx, out, 1), STATUS_OK);
        for (int a = 0; a < 3; ++a) EXPECT_EQ(bits(out[a]), bits(k.want[a])) << a;
    }
}

// A random mesh: the double model bit for bit, unit length against a long
// double evaluation, and identical output for every thread count.
TEST(TriangleNormal, RandomMeshAtEveryThreadCount) {
    core::Scope scope;
    std::mt19937 rng(42);
    std::uniform_real_distribution<float> x(-5.0f, 5.0f);
    const int32_t numVert = 600, numTrngl = 1001;
    std::vector<float> v(3 * numVert);
    for (float& f : v) f = x(rng);
    std::vector<int32_t> idx(4 * numTrngl);
    for (int32_t t = 0; t < numTrngl; ++t) {
        for (int k = 0; k < 3; ++k) idx[4 * t + k] = int32_t(rng() % numVert);
        idx[4 * t + 3] = int32_t(rng());
    }
    idx[4 * 7 + 1] = idx[4 * 7 + 0];  // one degenerate triangle
    // NaN vertices, in a group of four and in the last, lone triangle.
    v[3 * idx[4 * 9 + 2] + 1] = NAN;
    v[3 * idx[4 * 1000] + 2] = NAN;
    std::vector<float> want(3 * numTrngl);
    for (int32_t t = 0; t < numTrngl; ++t)
        triangleNormalModel(&v[3 * idx[4 * t]], &v[3 * idx[4 * t + 1]], &v[3 * idx[4 * t + 2]], &want[3 * t]);
    for (int32_t threads : {1, 2, 3, 8}) {
        SCOPED_TRACE(testing::Message() << threads << " threads");
        core::setNumThreads(threads);
        const int64_t queries = core::counters().threadQueries;
        GuardedArray<float> out(3 * numTrngl, 4);
        ASSERT_EQ(zeltTriangleNormal_32f(v.data(), idx.data(), out.data(), numTrngl), STATUS_OK);
        EXPECT_EQ(core::counters().threadQueries, queries + 1);
        EXPECT_TRUE(out.guardsIntact());
        for (int32_t i = 0; i < 3 * numTrngl; ++i) ASSERT_EQ(bits(out[i]), bits(want[i])) << "word " << i;
    }
    for (int32_t t = 0; t < numTrngl; ++t) {
        const float *A = &v[3 * idx[4 * t]], *B = &v[3 * idx[4 * t + 1]], *C = &v[3 * idx[4 * t + 2]];
        long double e1[3], e2[3];
        for (int a = 0; a < 3; ++a) {
            e1[a] = (long double)A[a] - C[a];
            e2[a] = (long double)B[a] - C[a];
        }
        const long double N[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                                  e1[0] * e2[1] - e1[1] * e2[0]};
        const long double len = std::sqrt(N[0] * N[0] + N[1] * N[1] + N[2] * N[2]);
        if (std::isnan(len)) {
            EXPECT_TRUE(std::isnan(want[3 * t]));
            continue;
        }
        for (int a = 0; a < 3; ++a) {
            const double ref = len == 0 ? 0.0 : double(N[a] / len);
            EXPECT_NEAR(want[3 * t + a], ref, 1e-7) << t;
        }
    }
}

// --- Flat normals ----------------------------------------------------------

TEST(SurfFlatNormal, NullPointersInOrderAndEmpty) {
    const float tn[3] = {1, 0, 0};
    const int32_t tr[4] = {0, 0, 0, 0};
    P3 out(4);
    Planes3f o = out.planes3();
    EXPECT_EQ(zeltSurfFlatNormal_32f(nullptr, nullptr, nullptr, 4), STATUS_NULL_POINTER);
    EXPECT_EQ(zeltSurfFlatNormal_32f(tn, nullptr, &o, 4), STATUS_NULL_POINTER);
    EXPECT_EQ(zeltSurfFlatNormal_32f(tn, tr, nullptr, 4), STATUS_NULL_POINTER);
    EXPECT_EQ(zeltSurfFlatNormal_32f(tn, tr, &o, 0), STATUS_OK);
    EXPECT_EQ(zeltSurfFlatNormal_32f(tn, tr, &o, -4), STATUS_OK);
    EXPECT_TRUE(out.untouched());
}

// Both paths copy the triangle's normal bit for bit (a NaN payload too) and
// give +0.0 to rays without a hit; groups of four rays cover all-miss,
// one-triangle and mixed groups.
TEST(SurfFlatNormal, CopiesTheTriangleNormalOnBothPaths) {
    const int32_t numTrngl = 6;
    GuardedArray<float> tn(3 * numTrngl);
    for (int32_t i = 0; i < 3 * numTrngl; ++i) tn[i] = 0.125f * float(i + 1) - 1.0f;
    tn[3 * 4 + 1] = fromBits(0x7FA00001u);  // a signalling NaN, kept as bits
    tn[3 * 5 + 2] = -0.0f;
    const std::vector<int32_t> rays = {-1, 3, 5, 4, 2, 2, 2, 2, -1, -7, -1, -2, 4, -1, 0, 1, 5, 5, 5, 5};
    struct PathCase {
        int32_t len;
        size_t off;
    };
    for (PathCase p : {PathCase{20, 0}, PathCase{19, 0}, PathCase{20, 4}, PathCase{2, 0}, PathCase{4, 0}}) {
        SCOPED_TRACE(testing::Message() << "len " << p.len << " offset " << p.off);
        GuardedArray<int32_t> tr(p.len, p.off);
        for (int32_t i = 0; i < p.len; ++i) tr[i] = rays[i];
        P3 out(p.len, p.off);
        Planes3f o = out.planes3();
        ASSERT_EQ(zeltSurfFlatNormal_32f(tn.data(), tr.data(), &o, p.len), STATUS_OK);
        EXPECT_TRUE(out.guardsIntact());
        for (int32_t i = 0; i < p.len; ++i)
            for (int a = 0; a < 3; ++a)
                ASSERT_EQ(out.bitsAt(a, i), rays[i] < 0 ? 0u : bits(tn[3 * rays[i] + a])) << "ray " << i;
    }
}

// --- Smooth normals --------------------------------------------------------

// Scalar loop: square root and divisions, +0.0 below FLT_EPSILON.
void smoothScalarModel(const float N0[3], const float N1[3], const float N2[3], float u, float v, float out[3]) {
    const float w = (1.0f - u) - v;
    float n[3];
    for (int a = 0; a < 3; ++a) n[a] = (u * N0[a] + v * N1[a]) + w * N2[a];
    const float q = (n[0] * n[0] + n[1] * n[1]) + n[2] * n[2];
    for (int a = 0; a < 3; ++a) out[a] = q < FLT_EPSILON ? 0.0f : n[a] / std::sqrt(q);
}

// Four-ray kernel: the processor's estimate, cleared unless q > FLT_EPSILON,
// and one Newton step.
void smoothEstimateModel(const float N0[3], const float N1[3], const float N2[3], float u, float v,
                         float out[3]) {
    const float w = (1.0f - u) - v;
    float n[3];
    for (int a = 0; a < 3; ++a) n[a] = (u * N0[a] + v * N1[a]) + w * N2[a];
    const float q = (n[0] * n[0] + n[1] * n[1]) + n[2] * n[2];
    float r = _mm_cvtss_f32(_mm_rsqrt_ss(_mm_set_ss(q)));
    if (!(q > FLT_EPSILON)) r = 0.0f;
    const float r1 = (r * -0.5f) * ((q * r) * r - 3.0f);
    for (int a = 0; a < 3; ++a) out[a] = n[a] * r1;
}

// A smooth-normal scene: vertex normals, normal numbers with a stride, ray
// triangles and barycentric planes, every array at one byte offset.
struct SmoothRays {
    int32_t len, stride;
    GuardedArray<float> vn;
    GuardedArray<int32_t> ni, tr;
    P2 hit;
    P3 out;
    SmoothRays(int32_t n, int32_t numNorm, int32_t numTrngl, int32_t idxStride, size_t off)
        : len(n), stride(idxStride), vn(3 * numNorm, off), ni(idxStride * numTrngl + 3, off), tr(n, off),
          hit(n, off), out(n, off) {}
    ZeltStatus run() {
        Planes2f h = hit.planes2();
        Planes3f o = out.planes3();
        return zeltSurfSmoothNormal_32f(vn.data(), ni.data(), tr.data(), &h, &o, len, stride);
    }
    const float* normal(int32_t ray, int k) { return &vn[3 * ni[tr[ray] * stride + k]]; }
};

TEST(SurfSmoothNormal, NullPointersInOrderAndEmpty) {
    SmoothRays s(4, 3, 1, 4, 0);
    Planes2f h = s.hit.planes2();
    Planes3f o = s.out.planes3();
    const float* vn = s.vn.data();
    const int32_t *ni = s.ni.data(), *tr = s.tr.data();
    EXPECT_EQ(zeltSurfSmoothNormal_32f(nullptr, nullptr, nullptr, nullptr, nullptr, 4, 4), STATUS_NULL_POINTER);
    EXPECT_EQ(zeltSurfSmoothNormal_32f(vn, nullptr, tr, &h, &o, 4, 4), STATUS_NULL_POINTER);
    EXPECT_EQ(zeltSurfSmoothNormal_32f(vn, ni, nullptr, &h, &o, 4, 4), STATUS_NULL_POINTER);
    EXPECT_EQ(zeltSurfSmoothNormal_32f(vn, ni, tr, nullptr, &o, 4, 4), STATUS_NULL_POINTER);
    EXPECT_EQ(zeltSurfSmoothNormal_32f(vn, ni, tr, &h, nullptr, 4, 4), STATUS_NULL_POINTER);
    EXPECT_EQ(zeltSurfSmoothNormal_32f(vn, ni, tr, &h, &o, 0, 4), STATUS_OK);
    EXPECT_EQ(zeltSurfSmoothNormal_32f(vn, ni, tr, &h, &o, -1, 4), STATUS_OK);
    EXPECT_TRUE(s.out.untouched());
}

// The listed blends, on the four-ray path (len 4, aligned) and the scalar
// path (len 3): u = 1 picks N0, equal normals normalise, a cancelling blend
// gives zeros, and a tiny blend gives +0 on the scalar path but zeros with
// n's signs on the four-ray path.
TEST(SurfSmoothNormal, BlendCasesOnBothPaths) {
    struct Case {
        const char* name;
        float N[3][3], u, v, want[3];
        float tol;
        bool signedZeros;
    };
    const Case cases[] = {
        {"u = 1 gives N0", {{0, 3, 4}, {1, 0, 0}, {0, 0, 1}}, 1.0f, 0.0f, {0, 0.6f, 0.8f}, 2e-7f, false},
        {"equal normals", {{0, 0, 2}, {0, 0, 2}, {0, 0, 2}}, 0.25f, 0.5f, {0, 0, 1}, 2e-7f, false},
        {"cancelling blend", {{0, 0, 1}, {0, 0, -1}, {5, 5, 5}}, 0.5f, 0.5f, {0, 0, 0}, 0, false},
        {"tiny blend", {{-1e-5f, 0, 2e-5f}, {-1e-5f, 0, 2e-5f}, {-1e-5f, 0, 2e-5f}}, 0.5f, 0.25f, {0, 0, 0}, 0, true},
    };
    for (const Case& k : cases) {
        for (int32_t len : {4, 3}) {
            SCOPED_TRACE(testing::Message() << k.name << ", len " << len);
            SmoothRays s(len, 3, 1, 4, 0);
            for (int j = 0; j < 3; ++j)
                for (int a = 0; a < 3; ++a) s.vn[3 * j + a] = k.N[j][a];
            s.ni[0] = 0; s.ni[1] = 1; s.ni[2] = 2; s.ni[3] = 99;
            for (int32_t i = 0; i < len; ++i) {
                s.tr[i] = 0;
                s.hit.at(0, i) = k.u;
                s.hit.at(1, i) = k.v;
            }
            ASSERT_EQ(s.run(), STATUS_OK);
            for (int32_t i = 0; i < len; ++i)
                for (int a = 0; a < 3; ++a) {
                    EXPECT_NEAR(s.out.at(a, i), k.want[a], k.tol);
                    if (k.tol == 0) {
                        // x of the tiny blend is negative: -0.0 on the four-ray path only.
                        const bool negZero = k.signedZeros && len == 4 && a == 0;
                        EXPECT_EQ(s.out.bitsAt(a, i), negZero ? 0x80000000u : 0u) << a;
                    }
                }
        }
    }
}

// Random rays on both paths: each matches its own model bit for bit (the
// four-ray model uses the same estimate instruction), and both are close to
// a double-precision normalisation.  The triangle index array serves as the
// normal numbers (stride 4); a stride of 3 uses a separate list.
TEST(SurfSmoothNormal, MatchesTheModelsOnBothPaths) {
    std::mt19937 rng(9);
    std::uniform_real_distribution<float> x(-1.0f, 1.0f);
    std::uniform_real_distribution<float> w(0.0f, 1.0f);
    const int32_t numNorm = 40, numTrngl = 30;
    struct PathCase {
        int32_t len;
        size_t off;
        int32_t stride;
        bool fourRay;
    };
    const PathCase paths[] = {{64, 0, 4, true}, {64, 0, 3, true}, {63, 0, 4, false},
                              {64, 4, 4, false}, {8, 0, 4, true}, {7, 0, 3, false}};
    for (const PathCase& p : paths) {
        SCOPED_TRACE(testing::Message() << "len " << p.len << " offset " << p.off << " stride " << p.stride);
        SmoothRays s(p.len, numNorm, numTrngl, p.stride, p.off);
        for (int32_t i = 0; i < 3 * numNorm; ++i) s.vn[i] = x(rng);
        for (int32_t i = 0; i < p.stride * numTrngl + 3; ++i) s.ni[i] = int32_t(rng() % numNorm);
        for (int32_t i = 0; i < p.len; ++i) {
            // Groups: mixed, all on one triangle, all misses, partly missing.
            const int32_t g = (i / 4) % 4;
            s.tr[i] = g == 1 ? 17 : g == 2 ? -1 : (g == 3 && i % 2) ? -3 : int32_t(rng() % numTrngl);
            const float u = w(rng), v = w(rng) * (1.0f - u);
            s.hit.at(0, i) = u;
            s.hit.at(1, i) = v;
        }
        ASSERT_EQ(s.run(), STATUS_OK);
        EXPECT_TRUE(s.out.guardsIntact());
        for (int32_t i = 0; i < p.len; ++i) {
            float want[3] = {0.0f, 0.0f, 0.0f};
            if (s.tr[i] >= 0) {
                const float u = s.hit.at(0, i), v = s.hit.at(1, i);
                if (p.fourRay) smoothEstimateModel(s.normal(i, 0), s.normal(i, 1), s.normal(i, 2), u, v, want);
                else smoothScalarModel(s.normal(i, 0), s.normal(i, 1), s.normal(i, 2), u, v, want);
                double n[3], q = 0;
                for (int a = 0; a < 3; ++a) {
                    n[a] = u * double(s.normal(i, 0)[a]) + v * double(s.normal(i, 1)[a]) +
                           (1.0 - u - v) * double(s.normal(i, 2)[a]);
                    q += n[a] * n[a];
                }
                for (int a = 0; a < 3; ++a) {
                    if (q > 1e-6) {
                        EXPECT_NEAR(s.out.at(a, i), n[a] / std::sqrt(q), 2e-6) << "ray " << i;
                    }
                }
            }
            for (int a = 0; a < 3; ++a) ASSERT_EQ(s.out.bitsAt(a, i), bits(want[a])) << "ray " << i << " axis " << a;
        }
    }
}

#if defined(__x86_64__)
// Triangle numbers whose offsets (3 t, t x normIndexStride) exceed the int32
// range reach the right elements instead of wrapping.  The arrays are
// reserved address space; only the pages touched are backed.
TEST(SurfNormals, LargeTriangleOffsetsDoNotWrap) {
    const size_t reserve = size_t(20) << 30;
    void* mem = mmap(nullptr, reserve, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (mem == MAP_FAILED) GTEST_SKIP() << "cannot reserve 20 GiB of address space";
    int32_t* normIndex = static_cast<int32_t*>(mem);
    float* trnglNorm = static_cast<float*>(mem);
    const float vertNorm[9] = {1, 0, 0, 0, 2, 0, 0, 0, 3};

    // Smooth: t = 2^20, stride 2^12, j = 2^32 (0 as a 32-bit product).
    const int32_t t = 1 << 20, stride = 1 << 12;
    const size_t j = size_t(t) * stride;
    normIndex[0] = 0; normIndex[1] = 0; normIndex[2] = 0;  // what a wrapped product would read
    normIndex[j] = 2; normIndex[j + 1] = 2; normIndex[j + 2] = 2;
    alignas(16) int32_t tr[4] = {t, t, t, t};
    alignas(16) float u[4] = {0.5f, 0.5f, 0.5f, 0.5f}, v[4] = {0.25f, 0.25f, 0.25f, 0.25f};
    alignas(16) float nx[4], ny[4], nz[4];
    Planes2f h{{u, v}};
    Planes3f o{{nx, ny, nz}};
    for (int32_t len : {4, 3}) {
        ASSERT_EQ(zeltSurfSmoothNormal_32f(vertNorm, normIndex, tr, &h, &o, len, stride), STATUS_OK);
        EXPECT_EQ(nz[0], 1.0f) << len;
        EXPECT_EQ(nx[0], 0.0f) << len;
    }

    // Flat: t = 0x30000000, 3 t = 2415919104 (negative as a 32-bit product).
    const int32_t tf = 0x30000000;
    const size_t e = 3 * size_t(tf);
    trnglNorm[e] = 0.5f; trnglNorm[e + 1] = -0.5f; trnglNorm[e + 2] = 0.25f;
    alignas(16) int32_t trf[4] = {tf, tf, tf, tf};
    for (int32_t len : {4, 3}) {
        ASSERT_EQ(zeltSurfFlatNormal_32f(trnglNorm, trf, &o, len), STATUS_OK);
        EXPECT_EQ(nx[0], 0.5f) << len;
        EXPECT_EQ(ny[0], -0.5f) << len;
        EXPECT_EQ(nz[0], 0.25f) << len;
    }
    munmap(mem, reserve);
}
#endif

}  // namespace
