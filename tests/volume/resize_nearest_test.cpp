// Nearest resize: gathers and plane copies against the per-voxel model, the
// mapping figures, indices that never leave the volume, and destinations
// whose planes overlap.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "resize_model_helper.h"
#include "volume/resize/resize.h"

namespace {

using namespace resize_model;

template <class T>
void checkGrid(uint32_t seed, int count) {
    for (const GridCase& c : makeGrid(seed, count, INTERP_NEAREST)) {
        Outcome o = runResize<T>(c.g, c.layout, c.steps, seed, c.bufferOffset);
        Box b = modelBox(c.g);
        ASSERT_EQ(o.status, b.empty ? STATUS_WARN_EMPTY_OR_ZERO : STATUS_OK) << c.describe();
        EXPECT_EQ(o.mismatches, 0) << c.describe() << ": " << o.firstMismatch;
        EXPECT_TRUE(o.outsideIntact) << c.describe();
        EXPECT_TRUE(o.bufferGuardIntact) << c.describe();
    }
}

TEST(ResizeNearest, Grid8uMatchesModel) { checkGrid<uint8_t>(21, 500); }
TEST(ResizeNearest, Grid16uMatchesModel) { checkGrid<uint16_t>(22, 500); }
TEST(ResizeNearest, Grid32fMatchesModel) { checkGrid<float>(23, 500); }

// A dense planar 32f resize; returns the destination (sentinel -1 outside).
std::vector<float> nearest32f(const std::vector<float>& src, VolumeSize vol, Cuboid voi, VolumeSize dvol,
                              const double f[3], const double s[3], ZeltStatus* st) {
    return resize_model::resizeDense32f(src, vol, voi, dvol, f, s, INTERP_NEAREST, -1.0f, st);
}

std::vector<float> ramp(size_t n) {
    std::vector<float> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = float(i);
    return v;
}

// zFactor 3 over 4 planes: planes 0 to 11 take source planes 0,0,0,1,1,1,...
// (the repeats are copies of the previous plane) and equal a plane-by-plane
// gather; factor 0.5 along x takes source column 2c (a centre on a voxel
// boundary goes to the lower voxel).
TEST(ResizeNearest, RepeatedPlanesAndHalfFactor) {
    const VolumeSize vol{8, 3, 4};
    std::vector<float> src = ramp(96);
    const double f[3] = {0.5, 1, 3}, s[3] = {0, 0, 0};
    ZeltStatus st;
    std::vector<float> dst = nearest32f(src, vol, {0, 0, 0, 8, 3, 4}, {4, 3, 12}, f, s, &st);
    ASSERT_EQ(st, STATUS_OK);
    for (int z = 0; z < 12; ++z)
        for (int y = 0; y < 3; ++y)
            for (int c = 0; c < 4; ++c)
                EXPECT_EQ(dst[(z * 3 + y) * 4 + c], src[((z / 3) * 3 + y) * 8 + 2 * c]) << z << " " << y << " " << c;
}

// Indices stay inside the volume whatever the factor: a centre inside the
// box's 1e-10 margin past the end (factor below 1), a factor so small that
// its inverse is infinite, and one so large that the box is one voxel.
TEST(ResizeNearest, IndicesNeverLeaveTheVolume) {
    struct Case {
        double fx, sx;
        int32_t n;
        float want;  // source column expected in the box's first voxel
    } cases[] = {
        {(0.5 - 5e-11) / 1000.0, 0.0, 1000, 999.0f},  // mapped centre lands on column n without the limit
        {1e-320, 0.5, 10, 0.0f},                       // infinite inverse factor: not-a-number coordinates
        {1e300, 0.0, 10, 0.0f},
    };
    for (const Case& c : cases) {
        std::vector<float> src = ramp(size_t(c.n));
        const double f[3] = {c.fx, 1, 1}, s[3] = {c.sx, 0, 0};
        ZeltStatus st;
        std::vector<float> dst = nearest32f(src, {c.n, 1, 1}, {0, 0, 0, c.n, 1, 1}, {4, 1, 1}, f, s, &st);
        ASSERT_EQ(st, STATUS_OK) << c.fx;
        EXPECT_EQ(dst[0], c.want) << c.fx;
    }
}

// Destination planes that overlap in memory (a plane step of two rows for
// planes of four rows, and a plane step of 0): a repeated plane is gathered
// again rather than copied from memory the current plane overwrites, so the
// result equals writing every plane's gather in order.
TEST(ResizeNearest, OverlappingDestinationPlanesAreGathered) {
    const VolumeSize vol{5, 4, 2};
    std::vector<float> src = ramp(40);
    for (int32_t planeRows : {2, 0}) {
        const int32_t W = 5, H = 4, D = 4, rowStep = 7;
        std::vector<float> dst(size_t(rowStep) * (H + planeRows * (D - 1)) + 8, -1.0f);
        std::vector<float> want = dst;
        Cuboid voi{0, 0, 0, 5, 4, 2}, dvoi{0, 0, 0, W, H, D};
        int32_t size = 0;
        zeltResizeGetBufSize(voi, dvoi, 1, INTERP_NEAREST, &size);
        std::vector<uint8_t> buf(static_cast<size_t>(size));
        ZeltStatus st = zeltResize_32f_C1V(src.data(), vol, 20, 80, voi, dst.data(), rowStep * 4,
                                           planeRows * rowStep * 4, dvoi, 1, 1, 2, 0, 0, 0, INTERP_NEAREST,
                                           buf.data());
        ASSERT_EQ(st, STATUS_OK);
        for (int z = 0; z < D; ++z)
            for (int y = 0; y < H; ++y)
                for (int x = 0; x < W; ++x) want[size_t(z * planeRows + y) * rowStep + x] = src[((z / 2) * 4 + y) * 5 + x];
        EXPECT_EQ(dst, want) << planeRows;
    }
}

TEST(ResizeNearestKernels, GatherSizes) {
    const float src[4] = {1, 2, 3, 4};
    const int32_t idx[2] = {3, 1}, row[1] = {0};
    float dst[3] = {-1, -1, -1};
    localResizeNearestPlane_32f(src, 4, dst, 3, 0, 1, row, idx);
    localResizeNearestPlane_32f(src, 4, dst, 3, 1, 0, row, idx);
    EXPECT_EQ(dst[0], -1.0f);
    localResizeNearestPlane_32f(src, 4, dst, 3, 1, 1, row, idx);
    EXPECT_EQ(dst[0], 4.0f);
    EXPECT_EQ(dst[1], -1.0f);
}

}  // namespace
