// Cubic resize of 8u, 16u and 32f volumes: the library against the per-voxel
// model bit for bit over the sampled grid and over chosen geometries (phase
// boundaries along z, frame-only planes, narrow sources, banded frames), the
// clamped-tap double reference, and the kernels' conversions and groupings.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "resize_cubic_model_helper.h"
#include "support/test_util.h"
#include "volume/resize/resize.h"
#include "volume/resize/resize_cubic.h"
#include "volume/resize/resize_weights.h"
#include "zelt.h"

namespace {

using resize_model::ExtOptions;
using resize_model::ExtRun;
using resize_model::Geometry;
using resize_model::Layout;
using zelt_test::bits;

const int32_t kCubicModes[] = {INTERP_CUBIC_LAGRANGE, INTERP_CUBIC_BSPLINE, INTERP_CATMULL_ROM, INTERP_CUBIC_BC};

// A geometry whose destination region is the whole mapped source volume.
Geometry wholeVolume(VolumeSize v, double fx, double fy, double fz, double sx, double sy, double sz, int32_t mode) {
    Geometry g{};
    g.srcVolume = v;
    g.srcVoi = Cuboid{0, 0, 0, v.width, v.height, v.depth};
    g.factor[0] = fx, g.factor[1] = fy, g.factor[2] = fz;
    g.shift[0] = sx, g.shift[1] = sy, g.shift[2] = sz;
    g.mode = mode;
    Cuboid c{};
    EXPECT_EQ(zeltGetResizeCuboid(g.srcVoi, &c, fx, fy, fz, sx, sy, sz, mode), STATUS_OK);
    g.dstVoi = c;
    return g;
}

std::string describe(const Geometry& g) {
    resize_model::GridCase k{};
    k.g = g;
    return k.describe();
}

template <class T>
void expectModel(const Geometry& g, const ExtOptions& o, const std::string& what) {
    ExtRun r = resize_model::runExtended<T>(g, o);
    // A sampled region can map to no whole destination voxel: nothing written.
    if (r.status == STATUS_WARN_EMPTY_OR_ZERO && resize_model::modelBox(g).empty) {
        EXPECT_TRUE(r.outsideIntact) << what;
        return;
    }
    ASSERT_EQ(r.status, STATUS_OK) << what;
    EXPECT_EQ(r.mismatches, 0) << what << ": " << r.firstMismatch;
    EXPECT_TRUE(r.outsideIntact) << what;
    EXPECT_TRUE(r.guardsIntact) << what;
}

// ---------------------------------------------------------------------------
// Sampled grid: source sizes {1, 2, 3, 7, 33}, factors 0.3 to 8, shifts,
// regions at the edges, both layouts, negative and zero steps, offsets.
// ---------------------------------------------------------------------------

template <class T>
void gridFor(int32_t mode, uint32_t seed, int count) {
    for (const resize_model::GridCase& k : resize_model::makeGrid(seed, count, mode)) {
        ExtOptions o;
        o.layout = k.layout;
        o.steps = k.steps;
        o.bufferOffset = k.bufferOffset;
        o.seed = seed;
        expectModel<T>(k.g, o, k.describe());
    }
}

TEST(ResizeCubic, GridMatchesModel8u) {
    for (int32_t m : kCubicModes) gridFor<uint8_t>(m, 100 + m, 30);
}
TEST(ResizeCubic, GridMatchesModel16u) {
    for (int32_t m : kCubicModes) gridFor<uint16_t>(m, 200 + m, 30);
}
TEST(ResizeCubic, GridMatchesModel32f) {
    for (int32_t m : kCubicModes) gridFor<float>(m, 300 + m, 30);
}

// ---------------------------------------------------------------------------
// Chosen geometries
// ---------------------------------------------------------------------------

struct CaseGeometry {
    const char* name;
    VolumeSize v;
    double f[3];
    double s[3];
};

const CaseGeometry kCases[] = {
    // zFactor 4: planes 0-1 front-outer, 2-5 front-inner, 6 on main phase.
    {"zFactor 4", {9, 8, 8}, {1.5, 1, 4}, {0, 0, 0}},
    // The source index advancing by 2, and by 5, per destination plane.
    {"zFactor 0.5", {7, 9, 33}, {1, 1.5, 0.5}, {0, 0.25, 0}},
    {"zFactor 0.2", {7, 6, 33}, {2, 1, 0.2}, {0, 0, 0.5}},
    // Height 3 and width 3: every row (column) is a frame row (column).
    {"height 3", {12, 3, 6}, {1.5, 2, 1.5}, {0, 0, 0}},
    {"width 3", {3, 12, 6}, {2, 1.5, 1}, {0.5, 0, 0}},
    // Narrow sources: the near and far groups overlap.
    {"width 1", {1, 9, 7}, {3, 1.5, 1}, {0, 0, 0}},
    {"width 2", {2, 9, 7}, {5, 1, 2}, {0.5, 0, 0}},
    {"height 1", {9, 1, 7}, {1.5, 4, 1}, {0, 0, 0}},
    {"height 2", {9, 2, 7}, {1, 3, 1.5}, {0, -0.5, 0}},
    {"depth 1", {8, 7, 1}, {1.5, 1, 6}, {0, 0, 0}},
    {"depth 2", {8, 7, 2}, {1, 1.5, 5}, {0, 0, 0.25}},
    {"all narrow", {2, 1, 2}, {7, 9, 4}, {0, 0, 0}},
    // Frames larger than their room: large factors, and a narrow width that
    // makes every column a frame column of a tall plane.
    {"factor 12", {5, 6, 4}, {12, 12, 2}, {0, 0, 0}},
    {"factor 20 x", {3, 40, 3}, {20, 1.5, 1}, {0, 0, 0}},
    {"factor 30", {4, 4, 2}, {30, 30, 1}, {0, 0, 0}},
    {"narrow tall", {2, 200, 2}, {16, 1, 1}, {0, 0, 0}},
};

template <class T>
void casesFor(const ExtOptions& base) {
    for (const CaseGeometry& c : kCases)
        for (int32_t m : kCubicModes) {
            Geometry g = wholeVolume(c.v, c.f[0], c.f[1], c.f[2], c.s[0], c.s[1], c.s[2], m);
            expectModel<T>(g, base, std::string(c.name) + ": " + describe(g));
        }
}

TEST(ResizeCubic, ChosenGeometriesMatchModel) {
    ExtOptions planar;
    casesFor<uint8_t>(planar);
    casesFor<uint16_t>(planar);
    casesFor<float>(planar);
    // Contiguous, rows and planes in reverse memory order, unaligned buffer.
    ExtOptions reversed;
    reversed.layout = Layout::kContiguous;
    reversed.steps = resize_model::Steps{-1, -1, -1, 1};
    reversed.bufferOffset = 4;
    casesFor<uint16_t>(reversed);
    casesFor<float>(reversed);
}

// Sources of one or two voxels along an axis: every destination voxel is the
// cubic interpolation with each tap clamped into the volume.  The source is
// surrounded by NaN, so a read outside the volume would show.
TEST(ResizeCubic, NarrowSourcesEqualClampedTapReference) {
    const CaseGeometry narrow[] = {
        {"x1", {1, 6, 5}, {3, 1.5, 1}, {0, 0, 0}},  {"x2", {2, 6, 5}, {4, 1, 1.5}, {0.5, 0, 0}},
        {"y1", {6, 1, 5}, {1, 3, 1.5}, {0, 0, 0}},  {"y2", {6, 2, 5}, {1.5, 4, 1}, {0, 0.25, 0}},
        {"z1", {6, 5, 1}, {1.5, 1, 3}, {0, 0, 0}},  {"z2", {6, 5, 2}, {1, 1.5, 4}, {0, 0, -0.5}},
        {"xyz", {2, 1, 2}, {5, 6, 3}, {0, 0, 0}},
    };
    for (const CaseGeometry& c : narrow)
        for (int32_t m : kCubicModes) {
            Geometry g = wholeVolume(c.v, c.f[0], c.f[1], c.f[2], c.s[0], c.s[1], c.s[2], m);
            ExtOptions o;
            o.reference = true;
            ExtRun r = resize_model::runExtended<float>(g, o);
            ASSERT_EQ(r.status, STATUS_OK) << c.name;
            EXPECT_EQ(r.mismatches, 0) << c.name << " mode " << m << ": " << r.firstMismatch;
            // Values up to 150: float32 sums of 64 products.
            EXPECT_LE(r.maxRefError, 2e-4) << c.name << " mode " << m;
            EXPECT_TRUE(r.outsideIntact) << c.name;
        }
}

// Factor 1 without shift: Catmull-Rom reproduces the source in every frame
// group and in the interior, for every element type.
TEST(ResizeCubic, CatmullRomAtFactorOneReproducesSource) {
    ExtOptions o;
    o.reference = true;  // the reference at fraction 0 is the source voxel itself
    for (VolumeSize v : {VolumeSize{11, 9, 7}, VolumeSize{3, 3, 3}, VolumeSize{2, 5, 1}}) {
        Geometry g = wholeVolume(v, 1, 1, 1, 0, 0, 0, INTERP_CATMULL_ROM);
        EXPECT_EQ(resize_model::runExtended<uint8_t>(g, o).maxRefError, 0.0);
        EXPECT_EQ(resize_model::runExtended<uint16_t>(g, o).maxRefError, 0.0);
        ExtRun f = resize_model::runExtended<float>(g, o);
        EXPECT_EQ(f.maxRefError, 0.0);
        EXPECT_EQ(f.mismatches, 0) << f.firstMismatch;
    }
}

// B-spline at factor 1 against the double reference: the float32 weights
// (1/6, 2/3, 1/6) smooth every voxel with its clamped neighbours.
TEST(ResizeCubic, BSplineAgreesWithReference) {
    ExtOptions o;
    o.reference = true;
    Geometry g = wholeVolume(VolumeSize{10, 9, 8}, 1, 1.5, 2, 0, 0.5, 0, INTERP_CUBIC_BSPLINE);
    ExtRun r = resize_model::runExtended<float>(g, o);
    EXPECT_EQ(r.mismatches, 0) << r.firstMismatch;
    EXPECT_LE(r.maxRefError, 1e-4);
}

// zFactor 4 without shift over a source of 8 planes: planes 0 and 1
// (s = -0.375, -0.125) are front-outer, 2 to 5 front-inner, 6 (s = 1.125) the
// first main-phase plane; at the back 26 to 29 are back-inner, 30 and 31
// back-outer.
TEST(ResizeCubic, ZFactorFourPhaseBoundaries) {
    int32_t index[32];
    float fraction[32];
    const ResizeAxisCounts c = localResizeAxisTable(0.25, 0.0, 0, 32, 8, index, fraction);
    EXPECT_EQ(c.clampLow, 2);
    EXPECT_EQ(c.cubicLow, 6);
    EXPECT_EQ(c.cubicHigh, 6);
    EXPECT_EQ(c.clampHigh, 2);
    EXPECT_EQ(index[6], 1);
    EXPECT_EQ(fraction[6], 0.125f);
}

// ---------------------------------------------------------------------------
// Kernels
// ---------------------------------------------------------------------------

// Frame voxels round (+ 0.5000001), interior voxels truncate; both clamp and
// turn not-a-number into 0.
TEST(ResizeCubicKernels, ConversionsOfFrameAndInterior) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Conv {
        float v;
        int32_t inner8, frame8, inner16, frame16;
    };
    const Conv table[] = {
        {7.5f, 7, 8, 7, 8},
        {0.4999999f, 0, 1, 0, 1},
        {0.4999998f, 0, 0, 0, 0},
        {254.6f, 254, 255, 254, 255},
        {-3.0f, 0, 0, 0, 0},
        {-0.7f, 0, 0, 0, 0},
        {300.0f, 255, 255, 300, 300},
        {65535.6f, 255, 255, 65535, 65535},
        {1e10f, 255, 255, 65535, 65535},
        {-1e10f, 0, 0, 0, 0},
        {nan, 0, 0, 0, 0},
    };
    const float zw[4] = {1, 0, 0, 0};
    for (const Conv& c : table) {
        // One frame voxel (a single top row of width 1) and interior rows of
        // 9 voxels, so both the vector lanes and the scalar tail convert.
        std::vector<float> a(9, c.v), zero(9, 0.0f);
        uint8_t f8 = 77, i8[9];
        uint16_t f16 = 77, i16[9];
        localResizeCubicZFrame_8u(&f8, 1, 1, 1, zw, a.data(), zero.data(), zero.data(), zero.data(), 0, 0, 0, 0, 1, 0,
                                  0, 0);
        localResizeCubicZFrame_16u(&f16, 1, 1, 1, zw, a.data(), zero.data(), zero.data(), zero.data(), 0, 0, 0, 0, 1,
                                   0, 0, 0);
        localResizeCubicZInner_8u(i8, 9, 9, 1, zw, a.data(), zero.data(), zero.data(), zero.data(), 16);
        localResizeCubicZInner_16u(i16, 9, 9, 1, zw, a.data(), zero.data(), zero.data(), zero.data(), 16);
        EXPECT_EQ(f8, c.frame8) << c.v;
        EXPECT_EQ(f16, c.frame16) << c.v;
        for (int k = 0; k < 9; ++k) {
            EXPECT_EQ(i8[k], c.inner8) << c.v << " lane " << k;
            EXPECT_EQ(i16[k], c.inner16) << c.v << " lane " << k;
        }
    }
}

// The x pass groups its four products by position: blocks of four outputs
// sum (p0 + p1) + (p2 + p3), the last n mod 4 outputs (p0 + p2) + (p1 + p3).
// The weights make the two groupings differ: (3e8 + 1) + (-3e8 + 1) = 0 but
// (3e8 - 3e8) + (1 + 1) = 2 in float32.
TEST(ResizeCubicKernels, XPassGroupingDependsOnPosition) {
    const float w4[4] = {1e8f, 1.0f, -1e8f, 1.0f};
    for (int32_t n : {3, 5, 6, 8, 11}) {
        std::vector<float> w;
        std::vector<int32_t> xi;
        for (int32_t k = 0; k < n; ++k) {
            w.insert(w.end(), w4, w4 + 4);
            xi.push_back(1);  // taps 0 .. 3 of the row
        }
        const uint8_t r8[4] = {3, 1, 3, 1};
        const uint16_t r16[4] = {3, 1, 3, 1};
        const float r32[4] = {3, 1, 3, 1};
        std::vector<float> o8(n), o16(n), o32(n);
        localRowCubicX_8u(r8, n, xi.data(), w.data(), o8.data());
        localRowCubicX_16u(r16, n, xi.data(), w.data(), o16.data());
        localRowCubicX_32f(r32, n, xi.data(), w.data(), o32.data());
        for (int32_t k = 0; k < n; ++k) {
            const float want = k < n - n % 4 ? 0.0f : 2.0f;
            EXPECT_EQ(o8[k], want) << "n " << n << " k " << k;
            EXPECT_EQ(o16[k], want) << "n " << n << " k " << k;
            EXPECT_EQ(o32[k], want) << "n " << n << " k " << k;
        }
    }
}

// The y pass (and the z pass of the interior) give the scalar formula in
// every lane and in the tail, at any alignment.
TEST(ResizeCubicKernels, YPassLanesEqualScalar) {
    const float w[4] = {-0.0703125f, 0.8671875f, 0.2265625f, -0.0234375f};
    for (int32_t n = 1; n <= 40; ++n)
        for (size_t off : {size_t(0), size_t(4), size_t(12)}) {
            zelt_test::GuardedArray<float> r[4] = {zelt_test::GuardedArray<float>(n, off),
                                                   zelt_test::GuardedArray<float>(n, off + 4),
                                                   zelt_test::GuardedArray<float>(n, off),
                                                   zelt_test::GuardedArray<float>(n, 8)};
            for (int j = 0; j < 4; ++j)
                for (int32_t k = 0; k < n; ++k) r[j][k] = static_cast<float>((k * 37 + j * 11) % 101) * 1.37f - 40.0f;
            zelt_test::GuardedArray<float> out(n, off);
            localRowCubicY_32f(out.data(), n, w, r[0].data(), r[1].data(), r[2].data(), r[3].data());
            for (int32_t k = 0; k < n; ++k) {
                const float want = (w[0] * r[0][k] + w[1] * r[1][k]) + (w[2] * r[2][k] + w[3] * r[3][k]);
                ASSERT_EQ(bits(out[k]), bits(want)) << "n " << n << " k " << k;
            }
            EXPECT_TRUE(out.guardsIntact()) << n;
        }
}

}  // namespace
