// Trilinear resize of 16u and 32f volumes: the whole pipeline against the
// per-voxel model and the clamped-tap reference, the phases and frames, the
// conversions, and the row kernels' vector lanes against their formulas.
#include <gtest/gtest.h>

#if defined(__x86_64__)
#include <sys/mman.h>
#endif

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "resize_model_helper.h"
#include "support/test_util.h"
#include "volume/resize/resize.h"

namespace {

using namespace resize_model;

Geometry geometry(VolumeSize vol, Cuboid voi, Cuboid dst, double fx, double fy, double fz, double sx = 0,
                  double sy = 0, double sz = 0, int32_t mode = INTERP_LINEAR) {
    return Geometry{vol, voi, dst, {fx, fy, fz}, {sx, sy, sz}, mode};
}

template <class T>
void checkGrid(uint32_t seed, int count, double tolerance) {
    for (const GridCase& c : makeGrid(seed, count, INTERP_LINEAR)) {
        Outcome o = runResize<T>(c.g, c.layout, c.steps, seed, c.bufferOffset);
        Box b = modelBox(c.g);
        ASSERT_EQ(o.status, b.empty ? STATUS_WARN_EMPTY_OR_ZERO : STATUS_OK) << c.describe();
        EXPECT_EQ(o.mismatches, 0) << c.describe() << ": " << o.firstMismatch;
        EXPECT_TRUE(o.outsideIntact) << c.describe();
        EXPECT_TRUE(o.bufferGuardIntact) << c.describe();
        EXPECT_LE(o.maxRefError, tolerance) << c.describe();
    }
}

// 32f values lie in [-50, 1000]: a few float32 roundings of that size.
TEST(ResizeLinear, Grid32fMatchesModelAndReference) { checkGrid<float>(11, 800, 2e-3); }
// 16u: the interior truncates and the frame rounds, so up to 1 from the
// exact value, plus the float32 rounding of values up to 65535.
TEST(ResizeLinear, Grid16uMatchesModelAndReference) { checkGrid<uint16_t>(12, 800, 1.05); }

// Large factors make wide frames; they stay inside the queried buffer (the
// runner puts canaries behind it), also when the whole plane is frame.
TEST(ResizeLinear, LargeFactorsStayInsideTheQueriedBuffer) {
    for (double f : {5.0, 8.0, 16.0})
        for (int32_t w : {1, 3}) {
            Geometry g = geometry({w, 3, 3}, {0, 0, 0, w, 3, 3}, {0, 0, 0, int32_t(w * f), int32_t(3 * f), int32_t(3 * f)},
                                  f, f, f);
            for (Layout l : {Layout::kPlanar, Layout::kContiguous}) {
                Outcome o = runResize<float>(g, l, Steps{1, 1, 1, 1}, 3, 4);
                EXPECT_EQ(o.status, STATUS_OK);
                EXPECT_EQ(o.mismatches, 0) << f << " " << o.firstMismatch;
                EXPECT_TRUE(o.bufferGuardIntact) << f;
                EXPECT_TRUE(o.outsideIntact) << f;
            }
        }
}

// Extreme factors keep every coordinate within a voxel of the volume: an
// infinite inverse factor (not-a-number coordinates), a huge factor, and a
// centre inside the box's rounding margin past the end.
TEST(ResizeLinear, ExtremeFactorsReadOnlyInsideTheVolume) {
    struct Case {
        double f, s;
        int32_t n;
    } cases[] = {{1e-320, 0.5, 10}, {1e300, 0.0, 10}, {(0.5 - 5e-11) / 1000.0, 0.0, 1000}, {1e-300, 0.5, 7}};
    for (const Case& c : cases) {
        Geometry g = geometry({c.n, 3, 2}, {0, 0, 0, c.n, 3, 2}, {0, 0, 0, 4, 6, 4}, c.f, 2, 2, c.s);
        for (Layout l : {Layout::kPlanar, Layout::kContiguous}) {
            Outcome o = runResize<float>(g, l, Steps{1, 1, 1, 1}, 2);
            ASSERT_EQ(o.status, STATUS_OK) << c.f;
            EXPECT_EQ(o.mismatches, 0) << c.f << " " << o.firstMismatch;
            EXPECT_TRUE(o.outsideIntact) << c.f;
            EXPECT_TRUE(o.bufferGuardIntact) << c.f;
        }
    }
}

// Resizes a 32f volume (planar, dense, no shifts) and returns the destination volume.
std::vector<float> resize32f(const std::vector<float>& src, VolumeSize vol, Cuboid voi, VolumeSize dvol, double fx,
                             double fy, double fz, ZeltStatus* st) {
    const double f[3] = {fx, fy, fz}, s[3] = {0, 0, 0};
    return resize_model::resizeDense32f(src, vol, voi, dvol, f, s, INTERP_LINEAR, -7.0f, st);
}

std::vector<float> randomFloats(size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<float> v(n);
    for (auto& x : v) x = std::uniform_real_distribution<float>(0.0f, 100.0f)(rng);
    return v;
}

// zFactor 2: plane 0 (s = -0.25) uses source plane 0 alone and the last plane
// (s = n - 0.75) the last source plane alone: they equal the resize of that
// plane as a volume of depth 1, while the planes between blend two planes.
TEST(ResizeLinear, FrontAndBackPlanesUseOneSourcePlane) {
    const VolumeSize vol{9, 7, 4};
    std::vector<float> src = randomFloats(size_t(9) * 7 * 4, 5);
    ZeltStatus st;
    std::vector<float> all = resize32f(src, vol, {0, 0, 0, 9, 7, 4}, {18, 14, 8}, 2, 2, 2, &st);
    ASSERT_EQ(st, STATUS_OK);
    const size_t plane = size_t(18) * 14;
    for (int z : {0, 3}) {
        std::vector<float> one(src.begin() + size_t(z) * 63, src.begin() + size_t(z + 1) * 63);
        std::vector<float> flat = resize32f(one, {9, 7, 1}, {0, 0, 0, 9, 7, 1}, {18, 14, 1}, 2, 2, 2, &st);
        ASSERT_EQ(st, STATUS_OK);
        size_t k = z == 0 ? 0 : 7;
        EXPECT_EQ(std::memcmp(all.data() + k * plane, flat.data(), plane * 4), 0) << "plane " << k;
    }
    // A blended plane differs from both neighbours' single-plane resamples.
    EXPECT_NE(std::memcmp(all.data() + plane, all.data(), plane * 4), 0);
}

// Depth 1: every destination plane is the same 2-D resample of plane 0.
TEST(ResizeLinear, DepthOneGivesTheSamePlaneEverywhere) {
    std::vector<float> src = randomFloats(size_t(6) * 5, 6);
    ZeltStatus st;
    std::vector<float> dst = resize32f(src, {6, 5, 1}, {0, 0, 0, 6, 5, 1}, {9, 10, 3}, 1.5, 2, 3, &st);
    ASSERT_EQ(st, STATUS_OK);
    for (int z = 1; z < 3; ++z) EXPECT_EQ(std::memcmp(dst.data() + z * 90, dst.data(), 90 * 4), 0) << z;
}

// A source one voxel wide: every column is frame and holds the interpolation
// along y and z of that one column.
TEST(ResizeLinear, SourceWidthOneIsAllFrame) {
    const VolumeSize vol{1, 4, 3};
    std::vector<float> src = randomFloats(12, 7);
    ZeltStatus st;
    std::vector<float> dst = resize32f(src, vol, {0, 0, 0, 1, 4, 3}, {3, 8, 6}, 3, 2, 2, &st);
    ASSERT_EQ(st, STATUS_OK);
    Geometry g = geometry(vol, {0, 0, 0, 1, 4, 3}, {0, 0, 0, 3, 8, 6}, 3, 2, 2);
    SrcView<float> view{{src.data(), src.data() + 4, src.data() + 8}, 1};
    for (int z = 0; z < 6; ++z)
        for (int y = 0; y < 8; ++y) {
            const float* row = dst.data() + (z * 8 + y) * 3;
            for (int x = 0; x < 3; ++x) EXPECT_NEAR(row[x], referenceLinear(view, g, 0, y, z), 1e-3) << x;
        }
}

// A one-voxel region in a wider volume: the box covers columns 2 and 3
// (s = 0.75 and 1.25) and their taps read columns 0 to 2, outside the region.
TEST(ResizeLinear, TapsOutsideTheRegionInsideTheVolume) {
    const VolumeSize vol{3, 1, 1};
    std::vector<float> src{10.0f, 20.0f, 40.0f};
    ZeltStatus st;
    std::vector<float> dst = resize32f(src, vol, {1, 0, 0, 1, 1, 1}, {6, 2, 2}, 2, 2, 2, &st);
    ASSERT_EQ(st, STATUS_OK);
    // Row 0 of plane 0: columns 0, 1 and 4, 5 are outside the box.
    EXPECT_EQ(dst[0], -7.0f);
    EXPECT_EQ(dst[1], -7.0f);
    EXPECT_FLOAT_EQ(dst[2], 17.5f);   // 0.25 * 10 + 0.75 * 20
    EXPECT_FLOAT_EQ(dst[3], 25.0f);   // 0.75 * 20 + 0.25 * 40
    EXPECT_EQ(dst[4], -7.0f);
    EXPECT_EQ(dst[5], -7.0f);
}

#if defined(__x86_64__)
// Element offsets beyond the int32 range: an 8u plane 3 GiB from the first
// (nearest) and a 16u row 2 billion elements into its plane (trilinear), in
// address space reserved without backing; only the touched pages are used.
TEST(ResizeLinear, VolumesBeyondTwoGiBAreAddressed) {
    const size_t reserve = size_t(6) << 30;
    void* mem = mmap(nullptr, reserve, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (mem == MAP_FAILED) GTEST_SKIP() << "no 6 GiB of address space";
    uint8_t* base = static_cast<uint8_t*>(mem);
    {
        const int32_t planeStep = 1610612736;  // 1.5 GiB
        for (int z = 0; z < 3; ++z)
            for (int x = 0; x < 4; ++x) base[size_t(z) * planeStep + x] = uint8_t(10 * z + x + 1);
        std::vector<uint8_t> dst(12, 0), buf(4096);
        Cuboid voi{0, 0, 0, 4, 1, 3};
        ASSERT_EQ(zeltResize_8u_C1V(base, {4, 1, 3}, 16, planeStep, voi, dst.data(), 4, 4, voi, 1, 1, 1, 0, 0, 0,
                                    INTERP_NEAREST, buf.data()),
                  STATUS_OK);
        for (int z = 0; z < 3; ++z)
            for (int x = 0; x < 4; ++x) EXPECT_EQ(dst[z * 4 + x], 10 * z + x + 1) << z << " " << x;
    }
    {
        const int32_t rowStep = 2147483640;  // 1,073,741,820 elements
        uint16_t* p = reinterpret_cast<uint16_t*>(base);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 4; ++x) p[size_t(y) * (rowStep / 2) + x] = uint16_t(1000 * y + 7 * x);
        std::vector<uint16_t> dst(12, 0);
        std::vector<uint8_t> buf(8192);
        Cuboid voi{0, 0, 0, 4, 3, 1};
        ASSERT_EQ(zeltResize_16u_C1V(p, {4, 3, 1}, rowStep, 0, voi, dst.data(), 8, 24, voi, 1, 1, 1, 0, 0, 0,
                                     INTERP_LINEAR, buf.data()),
                  STATUS_OK);
        // Factor 1 reproduces the source: every fraction is 0.
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 4; ++x) EXPECT_EQ(dst[y * 4 + x], 1000 * y + 7 * x) << y << " " << x;
    }
    munmap(mem, reserve);
}
#endif

// ---------------------------------------------------------------------------
// Kernels: the figures of the 16u conversions and exact z blends
// ---------------------------------------------------------------------------

// A constant 1000 stays 1000 in the frame and in one-plane interiors, but a
// two-plane interior voxel with y fraction 0.28808149695396423 and z fraction
// 0 truncates (1 - f)*1000 + f*1000 = 999.99994 to 999.
TEST(ResizeLinearKernels, Constant1000GivesOneInteriorVoxelOf999) {
    std::vector<uint16_t> plane(4 * 4, 1000);
    const int32_t yRow[1] = {1}, xIndex[1] = {1};
    const float yFrac[1] = {0.28808149695396423f}, xFrac[1] = {0.5f};
    float rc0[8], rc1[8], inner[64], inner1[64];
    localResizeLinearInner_16u(plane.data(), inner, 4, 64, 1, 1, yRow, xIndex, yFrac, xFrac, rc0, rc1);
    std::memcpy(inner1, inner, sizeof inner1);
    uint16_t out = 0;
    localResizeBlendZInner_16u(&out, 1, 1, 1, 0.0f, inner, inner1, 64);
    EXPECT_EQ(out, 999);
    localResizeLinearPlaneInner_16u(plane.data(), &out, 4, 1, 1, 1, yRow, xIndex, yFrac, xFrac, rc0, rc1);
    EXPECT_EQ(out, 1000);
    // A frame of one top row blended along z.
    float f0[1], f1[1];
    localResizeLinearFrame_16u(plane.data(), f0, 4, 4, 4, 1, 1, yRow, xIndex, yFrac, xFrac, 1, 0, 0, 0);
    std::memcpy(f1, f0, sizeof f1);
    localResizeBlendZFrame_16u(&out, 1, 1, 1, 0.3f, f0, f1, 1, 0, 0, 0);
    EXPECT_EQ(out, 1000);
}

TEST(ResizeLinearKernels, SixteenBitConversionsByRegion) {
    struct Case {
        float v;
        uint16_t inner, frame;
    } cases[] = {{0.5f, 0, 1},         {2.4999999f, 2, 3}, {2.49999f, 2, 2},     {-3.0f, 0, 0},
                 {70000.0f, 65535, 65535}, {NAN, 0, 0},    {65534.9f, 65534, 65535}};
    for (const Case& c : cases) {
        float p[1] = {c.v}, q[1] = {123.0f};
        uint16_t out = 7;
        localResizeBlendZInner_16u(&out, 1, 1, 1, 0.0f, p, q, 1);
        EXPECT_EQ(out, c.inner) << c.v;
        localResizeBlendZFrame_16u(&out, 1, 1, 1, 0.0f, p, q, 1, 0, 0, 0);
        EXPECT_EQ(out, c.frame) << c.v;
    }
}

TEST(ResizeLinearKernels, FloatZBlendEndsAreExact) {
    std::vector<float> p(24), q(24);
    std::mt19937 rng(4);
    for (int i = 0; i < 24; ++i) p[i] = float(rng()) / 7.0f, q[i] = float(rng()) / 3.0f;
    std::vector<float> out(24);
    localResizeBlendZInner_32f(out.data(), 24, 24, 1, 0.0f, p.data(), q.data(), 24);
    EXPECT_EQ(out, p);
    localResizeBlendZInner_32f(out.data(), 24, 24, 1, 1.0f, p.data(), q.data(), 24);
    EXPECT_EQ(out, q);
}

// Every vector lane of the row kernels computes the scalar formula, for every
// width and start of a row.
TEST(ResizeLinearKernels, RowLanesEqualTheScalarFormula) {
    std::mt19937 rng(9);
    std::vector<float> src32(64), up(48), lo(48);
    std::vector<uint16_t> src16(64);
    for (int i = 0; i < 64; ++i) src32[i] = float(rng() % 100000) / 97.0f, src16[i] = uint16_t(rng());
    for (int i = 0; i < 48; ++i) up[i] = float(rng() % 70000), lo[i] = float(rng() % 70000);
    std::vector<int32_t> idx(48);
    std::vector<float> frac(48);
    for (int i = 0; i < 48; ++i) idx[i] = int32_t(rng() % 62), frac[i] = float(rng() % 1000) / 1000.0f;
    const float w = 0.3125f;
    for (int n = 1; n <= 40; ++n)
        for (int start = 0; start < 3; ++start) {
            std::vector<float> o32(48, -1), o16f(48, -1);
            std::vector<uint16_t> ob(48, 7);
            localRowLinearX_32f(src32.data(), n, idx.data() + start, frac.data() + start, o32.data());
            localRowLinearX_16u(src16.data(), n, idx.data() + start, frac.data() + start, o16f.data());
            for (int k = 0; k < n; ++k) {
                int32_t i = idx[start + k];
                float f = frac[start + k];
                float a = src32[i], b = src32[i + 1];
                EXPECT_EQ(zelt_test::bits(o32[k]), zelt_test::bits(a + (b - a) * f)) << n << " " << k;
                float a16 = src16[i], b16 = src16[i + 1];
                EXPECT_EQ(zelt_test::bits(o16f[k]), zelt_test::bits(a16 + (b16 - a16) * f)) << n << " " << k;
            }
            EXPECT_EQ(o32[n], -1.0f);
            localRowBlend_32f(o32.data(), n, w, up.data() + start, lo.data() + start);
            localRowBlendTo_16u(ob.data(), n, w, up.data() + start, lo.data() + start);
            for (int k = 0; k < n; ++k) {
                float u = up[start + k], l = lo[start + k];
                EXPECT_EQ(zelt_test::bits(o32[k]), zelt_test::bits((1.0f - w) * u + w * l)) << n << " " << k;
                float v = u + (l - u) * w;
                EXPECT_EQ(ob[k], v >= 65535.0f ? 65535 : uint16_t(int32_t(v))) << n << " " << k;
            }
            EXPECT_EQ(ob[n], 7);
        }
}

}  // namespace
