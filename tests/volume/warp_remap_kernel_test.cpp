// The row kernels of the volume remap and warp against the per-voxel scalar
// model, bit for bit: nearest and trilinear on sizes 2 to 33 per axis, the
// 24 cubic kernels on sizes 4 to 33 (both paths); regions inside, clipped to
// the volume, one or two voxels wide at either end; points on bounds, at
// integers, halves and quarters, 0.001 outside, NaN and infinities; the
// rounding figures; reads that stay inside the volume.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>
#include <vector>

#include "support/page_guard.h"
#include "support/test_util.h"
#include "volume/warp_remap/warp_remap.h"
#include "warp_remap_model_helper.h"

namespace {

using wr_model::Bounds;
using wr_model::Rng;
using wr_model::Volume;

// The kernels of one element type, indexed by the interpolation code (0 and
// 3 empty).
template <class T>
struct Kernels;
#define WR_KERNELS(T, s)                                                                                        \
    template <>                                                                                                 \
    struct Kernels<T> {                                                                                         \
        static constexpr Remap3DRowKernel<T> remap[8] = {                                                       \
            nullptr, localRemap3DRowNearest_##s, localRemap3DRowLinear_##s, nullptr, localRemap3DRowCubic_##s<4>, \
            localRemap3DRowCubic_##s<5>, localRemap3DRowCubic_##s<6>, localRemap3DRowCubic_##s<7>};             \
        static constexpr Warp3DRowKernel<T> warp[8] = {nullptr,                                                 \
                                                       localWarpAffine3DRowNearest_##s,                         \
                                                       localWarpAffine3DRowLinear_##s,                          \
                                                       nullptr,                                                 \
                                                       localWarpAffine3DRowCubic_##s<4>,                        \
                                                       localWarpAffine3DRowCubic_##s<5>,                        \
                                                       localWarpAffine3DRowCubic_##s<6>,                        \
                                                       localWarpAffine3DRowCubic_##s<7>};                       \
    };
WR_KERNELS(uint8_t, 8u)
WR_KERNELS(uint16_t, 16u)
WR_KERNELS(float, 32f)

const int32_t kAllModes[] = {INTERP_NEAREST, INTERP_LINEAR, INTERP_CUBIC_LAGRANGE, INTERP_CUBIC_BSPLINE,
                             INTERP_CATMULL_ROM, INTERP_CUBIC_BC};

const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

// Coordinates of one axis worth trying for bounds lo .. hi: every cubic tap
// case near both ends, fractions of 0.25 and 0.255.
std::vector<float> axisPoints(int32_t lo, int32_t hi, Rng& r) {
    std::vector<float> v = {float(lo), float(hi), float(lo) - 0.001f, float(hi) + 0.001f, float(hi) + 0.25f,
                            float(lo) + 0.5f, kNaN, kInf, -kInf, -1.0f, float(hi) - 0.5f, float(hi) - 1.5f,
                            float(lo) + 0.3f};
    for (int32_t i = lo; i <= hi && i < lo + 6; ++i) v.push_back(float(i)), v.push_back(float(i) + 0.5f);
    for (int32_t i = 0; i < 4; ++i)
        for (float f : {0.25f, 0.255f, 0.99f}) {
            if (lo + i + f <= hi) v.push_back(float(lo + i) + f);
            if (hi - 2 - i + f >= lo) v.push_back(float(hi - 2 - i) + f);
        }
    for (int k = 0; k < 12; ++k) v.push_back(float(lo + (hi - lo + 1) * r.unit()));
    return v;
}

struct Region {
    const char* name;
    Bounds b;
};

std::vector<Region> regions(VolumeSize v, Rng& r) {
    const int32_t W = v.width, H = v.height, D = v.depth;
    std::vector<Region> out;
    out.push_back({"whole", {0, 0, 0, W - 1, H - 1, D - 1}});
    const int32_t x0 = r.range(0, W - 1), y0 = r.range(0, H - 1), z0 = r.range(0, D - 1);
    out.push_back({"inside", {x0, y0, z0, r.range(x0, W - 1), r.range(y0, H - 1), r.range(z0, D - 1)}});
    out.push_back({"one voxel at 0", {0, 0, 0, 0, 0, 0}});
    out.push_back({"one voxel at the far end", {W - 1, H - 1, D - 1, W - 1, H - 1, D - 1}});
    out.push_back({"one wide in x at 0", {0, 0, 0, 0, H - 1, D - 1}});
    out.push_back({"one high at the end", {0, H - 1, 0, W - 1, H - 1, D - 1}});
    out.push_back({"two voxels at 0", {0, 0, 0, 1, 1, 1}});
    if (W > 2 && H > 2 && D > 2) out.push_back({"from 1 to one before the end", {1, 1, 1, W - 2, H - 2, D - 2}});
    return out;
}

const VolumeSize kSizes[] = {{2, 2, 2}, {3, 5, 2}, {33, 2, 4}, {7, 33, 3}, {5, 6, 33}, {17, 9, 11},
                             {4, 4, 4}, {33, 4, 6}, {9, 21, 5}, {6, 5, 19}};

// The cubic codes only on volumes of 4 voxels or more on every axis.
bool modeFits(int32_t mode, VolumeSize v) { return mode < 4 || (v.width >= 4 && v.height >= 4 && v.depth >= 4); }

template <class T>
void checkRemapKernels(uint32_t seed) {
    Rng r(seed);
    for (const VolumeSize& v : kSizes) {
        const Volume<T> src(v, 3, seed + 7);
        for (const Region& reg : regions(v, r)) {
            const Bounds& b = reg.b;
            const std::vector<float> px = axisPoints(b.x0, b.x1, r), py = axisPoints(b.y0, b.y1, r),
                                     pz = axisPoints(b.z0, b.z1, r);
            // Every x value with random y and z, and so on for y and z.
            std::vector<float> mx, my, mz;
            auto pick = [&](const std::vector<float>& a) { return a[r.next() % a.size()]; };
            for (int axis = 0; axis < 3; ++axis)
                for (size_t k = 0; k < 40; ++k) {
                    mx.push_back(axis == 0 && k < px.size() ? px[k] : pick(px));
                    my.push_back(axis == 1 && k < py.size() ? py[k] : pick(py));
                    mz.push_back(axis == 2 && k < pz.size() ? pz[k] : pick(pz));
                }
            const int32_t n = static_cast<int32_t>(mx.size());
            for (int32_t mode : kAllModes) {
                if (!modeFits(mode, v)) continue;
                zelt_test::GuardedArray<T> dst(n, sizeof(T));
                dst.fillBytes(0x5C);
                std::vector<T> expect = dst.vec();
                Kernels<T>::remap[mode](src.constPlanes(), dst.data(), src.stepBytes / int32_t(sizeof(T)), b.x0, b.x1,
                                     b.y0, b.y1, b.z0, b.z1, n, mx.data(), my.data(), mz.data());
                for (int32_t i = 0; i < n; ++i) wr_model::remapVoxel(src, b, mode, mx[i], my[i], mz[i], &expect[i]);
                ASSERT_TRUE(dst.guardsIntact());
                const std::vector<T> got = dst.vec();
                // The written trilinear voxels also agree with the double-precision reference.
                if (mode == INTERP_LINEAR)
                    for (int32_t i = 0; i < n; ++i) {
                        T unused;
                        if (!wr_model::remapVoxel(src, b, mode, mx[i], my[i], mz[i], &unused)) continue;
                        const double want = wr_model::referenceLinear(src, b, mx[i], my[i], mz[i]);
                        // float32 sums of values up to 65535 lose a few 1e-3 before the rounding.
                        const double tol =
                            std::is_same_v<T, float> ? 1e-3 : 0.5 + 1e-6 * double(std::numeric_limits<T>::max());
                        ASSERT_NEAR(double(got[i]), want, tol)
                            << reg.name << " point (" << mx[i] << ", " << my[i] << ", " << mz[i] << ")";
                    }
                for (int32_t i = 0; i < n; ++i)
                    ASSERT_EQ(std::memcmp(&got[i], &expect[i], sizeof(T)), 0)
                        << reg.name << " mode " << mode << " size " << v.width << "x" << v.height << "x" << v.depth
                        << " point (" << mx[i] << ", " << my[i] << ", " << mz[i] << ") got " << double(got[i])
                        << " want " << double(expect[i]);
            }
        }
    }
}

TEST(VolumeRowKernels, RemapEqualsModel8u) { checkRemapKernels<uint8_t>(1); }
TEST(VolumeRowKernels, RemapEqualsModel16u) { checkRemapKernels<uint16_t>(2); }
TEST(VolumeRowKernels, RemapEqualsModel32f) { checkRemapKernels<float>(3); }

template <class T>
void checkWarpKernels(uint32_t seed) {
    Rng r(seed);
    const double incs[] = {0.5, 0.25, -0.75, 1.0 / 3.0, 0.0, 1e-3, -1.0, 0.1, 1.0 - 1e-9};
    for (const VolumeSize& v : kSizes) {
        const Volume<T> src(v, 1, seed + 11);
        for (const Region& reg : regions(v, r)) {
            const Bounds& b = reg.b;
            for (int trial = 0; trial < 24; ++trial) {
                // Start a few voxels before the region so that outside voxels
                // advance the point too; some starts exactly on bounds.
                double s[3], inc[3];
                const int32_t lo[3] = {b.x0, b.y0, b.z0}, hi[3] = {b.x1, b.y1, b.z1};
                for (int a = 0; a < 3; ++a) {
                    inc[a] = incs[r.next() % 9];
                    // Some starts just below an integer: the float32 fraction is 1.0.
                    const uint32_t k = r.next() % 5;
                    s[a] = k == 0   ? lo[a] - 2 * std::fabs(inc[a])
                           : k == 1 ? hi[a]
                           : k == 2 ? lo[a] + 0.5
                           : k == 3 ? lo[a] + 1 - 1e-9
                                    : lo[a] + (hi[a] - lo[a] + 1) * r.unit();
                }
                if (trial == 23) s[r.next() % 3] = std::numeric_limits<double>::quiet_NaN();
                const int32_t dstX0 = r.range(0, 4), dstX1 = dstX0 + r.range(-1, 40);
                for (int32_t mode : kAllModes) {
                    if (!modeFits(mode, v)) continue;
                    zelt_test::GuardedArray<T> dst(48, 4);
                    dst.fillBytes(0x3A);
                    std::vector<T> expect = dst.vec();
                    Kernels<T>::warp[mode](src.constPlanes(), dst.data(), src.stepBytes / int32_t(sizeof(T)), b.x0,
                                        b.x1, b.y0, b.y1, b.z0, b.z1, dstX0, dstX1, s[0], s[1], s[2], inc[0], inc[1],
                                        inc[2]);
                    double p[3] = {s[0], s[1], s[2]};
                    for (int32_t x = dstX0; x <= dstX1; ++x) {
                        wr_model::warpVoxel(src, b, mode, p[0], p[1], p[2], &expect[x]);
                        for (int a = 0; a < 3; ++a) p[a] += inc[a];
                    }
                    ASSERT_TRUE(dst.guardsIntact());
                    const std::vector<T> got = dst.vec();
                    for (size_t i = 0; i < got.size(); ++i)
                        ASSERT_EQ(std::memcmp(&got[i], &expect[i], sizeof(T)), 0)
                            << reg.name << " mode " << mode << " x " << i << " trial " << trial;
                }
            }
        }
    }
}

TEST(VolumeRowKernels, WarpEqualsModel8u) { checkWarpKernels<uint8_t>(4); }
TEST(VolumeRowKernels, WarpEqualsModel16u) { checkWarpKernels<uint16_t>(5); }
TEST(VolumeRowKernels, WarpEqualsModel32f) { checkWarpKernels<float>(6); }

// Nearest rounds ties to even: 2.5 selects 2 and 3.5 selects 4 in both
// interfaces; x1 + 0.25 and x0 - 0.001 are outside.
TEST(VolumeRowKernels, NearestTiesToEvenAndStrictBounds) {
    Volume<uint16_t> src(VolumeSize{8, 2, 2}, 0, 1);
    for (int32_t x = 0; x < 8; ++x) src.at(x, 0, 0) = uint16_t(100 + x);
    const float xs[] = {2.5f, 3.5f, 6.25f, 0.999f};
    const float zeros[4] = {0, 0, 0, 0};
    uint16_t d[4] = {7, 7, 7, 7};
    // Region x 1 .. 6.
    localRemap3DRowNearest_16u(src.constPlanes(), d, src.stepBytes / 2, 1, 6, 0, 1, 0, 1, 4, xs, zeros, zeros);
    EXPECT_EQ(d[0], 102);
    EXPECT_EQ(d[1], 104);
    EXPECT_EQ(d[2], 7);
    EXPECT_EQ(d[3], 7);
    uint16_t w[4] = {7, 7, 7, 7};
    localWarpAffine3DRowNearest_16u(src.constPlanes(), w, src.stepBytes / 2, 1, 6, 0, 1, 0, 1, 0, 1, 2.5, 0, 0, 1.0,
                                    0, 0);
    EXPECT_EQ(w[0], 102);
    EXPECT_EQ(w[1], 104);
    EXPECT_EQ(w[2], 7);
}

// 8u trilinear: interpolated 2.5 stores 2, 3.5 stores 4; a point on the
// upper bound takes the voxel at the bound; an integer point the voxel there.
TEST(VolumeRowKernels, LinearRoundingAndUpperBound) {
    Volume<uint8_t> src(VolumeSize{4, 2, 2}, 0, 1);
    src.fill(0);
    const uint8_t row[4] = {2, 3, 3, 4};
    for (int32_t y = 0; y < 2; ++y)
        for (int32_t z = 0; z < 2; ++z)
            for (int32_t x = 0; x < 4; ++x) src.at(x, y, z) = row[x];
    const float xs[] = {0.5f, 2.5f, 3.0f, 1.0f, 3.0f};
    const float ys[] = {0, 0, 1.0f, 0, 0.5f};
    const float zs[] = {0, 0, 1.0f, 1.0f, 1.0f};
    uint8_t d[5] = {9, 9, 9, 9, 9};
    localRemap3DRowLinear_8u(src.constPlanes(), d, src.stepBytes, 0, 3, 0, 1, 0, 1, 5, xs, ys, zs);
    EXPECT_EQ(d[0], 2);  // 2.5
    EXPECT_EQ(d[1], 4);  // 3.5
    EXPECT_EQ(d[2], 4);  // every axis on its upper bound
    EXPECT_EQ(d[3], 3);
    EXPECT_EQ(d[4], 4);
}

// Nothing, written or read, for an empty row.
TEST(VolumeRowKernels, EmptyRowsDoNothing) {
    const float* none = nullptr;
    float* dst = nullptr;
    const float* const* src = nullptr;
    localRemap3DRowLinear_32f(src, dst, 1, 0, 1, 0, 1, 0, 1, 0, none, none, none);
    localWarpAffine3DRowLinear_32f(src, dst, 1, 0, 1, 0, 1, 0, 1, 5, 4, 0, 0, 0, 1, 0, 0);
    SUCCEED();
}

// A region one voxel wide at index 0 on every axis: the trilinear taps of
// the point (0, 0, 0) are index 0 and 1 with weights 1 and 0; nothing before
// row 0 of plane 0, nor before the plane-pointer array, is read.  The
// source plane and the pointer array both start against an inaccessible
// page.
template <class T>
void checkGuardedCorner() {
    const int32_t W = 2, H = 2;
    zelt_test::PageStart<T> plane0(size_t(W) * H);
    zelt_test::PageStart<T> plane1(size_t(W) * H);
    for (int32_t i = 0; i < W * H; ++i) plane0.data[i] = T(10 + i), plane1.data[i] = T(20 + i);
    zelt_test::PageStart<const T*> planes(2);
    planes.data[0] = plane0.data;
    planes.data[1] = plane1.data;
    const float zero[1] = {0.0f};
    for (int m = INTERP_NEAREST; m <= INTERP_LINEAR; ++m) {
        T d[1] = {T(99)};
        Kernels<T>::remap[m](planes.data, d, W, 0, 0, 0, 0, 0, 0, 1, zero, zero, zero);
        EXPECT_EQ(d[0], T(10)) << "remap mode " << m;
        T w[1] = {T(99)};
        Kernels<T>::warp[m](planes.data, w, W, 0, 0, 0, 0, 0, 0, 0, 0, 0.0, 0.0, 0.0, 1.0, 1.0, 1.0);
        EXPECT_EQ(w[0], T(10)) << "warp mode " << m;
    }
}

TEST(VolumeRowKernels, OneVoxelRegionAtZeroReadsNothingBefore) {
    checkGuardedCorner<uint8_t>();
    checkGuardedCorner<uint16_t>();
    checkGuardedCorner<float>();
}

// Rows wider than 2^24 voxels: an upper bound that float32 cannot hold is
// rounded towards the region, so no point admitted lies past the last voxel
// (the row ends against an inaccessible page).  The last voxel is
// x = 2^24 + 3, which rounds to nearest as 2^24 + 4.
TEST(VolumeRowKernels, WideRowsAdmitNoPointPastTheLastVoxel) {
    const int32_t W = (1 << 24) + 4;
    zelt_test::PageEnd<uint8_t> row{size_t(W)};
    row.data[W - 4] = 7;
    const uint8_t* planes[2] = {row.data, row.data};
    const float xs[3] = {16777220.0f, 16777216.0f, 16777218.0f};
    const float zero[3] = {0, 0, 0};
    for (int m = INTERP_NEAREST; m <= INTERP_LINEAR; ++m) {
        uint8_t d[3] = {99, 99, 99};
        Kernels<uint8_t>::remap[m](planes, d, W, 0, W - 1, 0, 0, 0, 0, 3, xs, zero, zero);
        EXPECT_EQ(d[0], 99) << m;
        EXPECT_EQ(d[1], 7) << m;
        EXPECT_EQ(d[2], 0) << m;
    }
}

}  // namespace
