// 8-bit fixed-point trilinear resize: the row kernels against their scalar
// formulas at every width from 1 to 40 and several alignments, the Parts'
// fixed-point figures, the Q14 weights, and the whole path against the
// per-voxel model over the sampled grid.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "resize_cubic_model_helper.h"
#include "support/test_util.h"
#include "volume/resize/resize_8u.h"
#include "volume/resize/resize_8u_driver.h"
#include "zelt.h"

namespace {

using zelt_test::GuardedArray;

// Row kernels: every lane of the 8-wide (32-wide) blocks and every tail
// equals the scalar formula, with weights over the whole Q14 range.
TEST(Resize8uKernels, RowKernelsEqualScalarAtEveryWidth) {
    std::mt19937 rng(7);
    for (int32_t n = 1; n <= 40; ++n)
        for (size_t off : {size_t(0), size_t(2), size_t(6)}) {
            GuardedArray<uint8_t> row(n + 2, off + 1);
            for (int32_t k = 0; k < n + 2; ++k) row[k] = static_cast<uint8_t>(rng());
            std::vector<int32_t> xi(n);
            std::vector<int16_t> xw(2 * n);
            for (int32_t k = 0; k < n; ++k) {
                xi[k] = static_cast<int32_t>(rng() % static_cast<uint32_t>(n + 1));
                const int32_t f = k == 0 ? 16384 : k == 1 ? 0 : static_cast<int32_t>(rng() % 16385);
                xw[2 * k] = static_cast<int16_t>(16384 - f);
                xw[2 * k + 1] = static_cast<int16_t>(f);
            }
            GuardedArray<int16_t> q6(n, off), upper(n, off + 2), lower(n, off), blended(n, off + 4);
            GuardedArray<uint8_t> bytes(n, off + 3);
            localRowLinearX_8u(row.data(), n, xi.data(), xw.data(), q6.data());
            for (int32_t k = 0; k < n; ++k) {
                const int32_t want = (row[xi[k]] * xw[2 * k] + row[xi[k] + 1] * xw[2 * k + 1] + 128) >> 8;
                ASSERT_EQ(q6[k], want) << "x pass n " << n << " k " << k;
                upper[k] = static_cast<int16_t>(rng() % 16321);
                lower[k] = static_cast<int16_t>(k % 3 == 0 ? 16320 : rng() % 16321);
            }
            for (int32_t w : {0, 1, 5461, 8192, 16383, 16384}) {
                localRowBlend_8u_Q6(blended.data(), n, w, upper.data(), lower.data());
                localRowBlendTo_8u(bytes.data(), n, w, upper.data(), lower.data());
                for (int32_t k = 0; k < n; ++k) {
                    const int32_t sum = upper[k] * (16384 - w) + lower[k] * w;
                    ASSERT_EQ(blended[k], (sum + 8192) >> 14) << "Q6 blend n " << n << " k " << k << " w " << w;
                    const int32_t b = (sum + 524288) >> 20;
                    ASSERT_EQ(bytes[k], b > 255 ? 255 : b) << "8u blend n " << n << " k " << k << " w " << w;
                }
            }
            EXPECT_TRUE(q6.guardsIntact() && blended.guardsIntact() && bytes.guardsIntact()) << n;
        }
}

// The fixed-point figures: a single-plane interior voxel of rows (10, 20)
// and (30, 40) is 28 (27.5 rounded half up), the two-plane one with rows
// (50, 60), (70, 80) in the next plane 48 (47.5); a top-row frame voxel of
// taps 0 and 255 at f = 8192 is 128, and so is its z blend with itself.
TEST(Resize8uKernels, FixedPointFigures) {
    const uint8_t plane0[4] = {10, 20, 30, 40}, plane1[4] = {50, 60, 70, 80};
    const int32_t xi[1] = {0}, yRow[1] = {0};
    const int16_t xw[2] = {12288, 4096}, yw[1] = {12288};
    int16_t rc0[8], rc1[8], in0[1], in1[1];
    uint8_t dst = 0;
    localResizeLinearPlaneInner_8u(plane0, &dst, 2, 1, 1, 1, yRow, xi, yw, xw, rc0, rc1);
    EXPECT_EQ(dst, 28);
    localRowLinearX_8u(plane0, 1, xi, xw, rc0);
    localRowLinearX_8u(plane0 + 2, 1, xi, xw, rc1);
    EXPECT_EQ(rc0[0], 800);
    EXPECT_EQ(rc1[0], 2080);
    localResizeLinearInner_8u(plane0, in0, 2, 1, 1, 1, yRow, xi, yw, xw, rc0, rc1);
    localResizeLinearInner_8u(plane1, in1, 2, 1, 1, 1, yRow, xi, yw, xw, rc0, rc1);
    EXPECT_EQ(in0[0], 1760);
    EXPECT_EQ(in1[0], 4320);
    localResizeBlendZInner_8u(&dst, 1, 1, 1, 8192, in0, in1, 1);
    EXPECT_EQ(dst, 48);

    // A top row of one voxel between taps 0 and 255; then its z blend.
    const uint8_t edge[2] = {0, 255};
    const int16_t half[2] = {8192, 8192};
    int16_t frame[4];
    localResizeLinearFrame_8u(edge, frame, 2, 2, 1, 1, 1, yRow, xi, yw, half, 1, 0, 0, 0);
    EXPECT_EQ(frame[0], 128);
    for (int32_t w : {0, 3000, 16384}) {
        localResizeBlendZFrame_8u(&dst, 1, 1, 1, w, frame, frame, 1, 0, 0, 0);
        EXPECT_EQ(dst, 128) << w;
    }
}

// Q14 weights: f = trunc(16384 * fraction + 1e-7); a fraction within about
// 6e-12 of 1 puts the whole weight on the upper tap.
TEST(Resize8uKernels, Q14Weights) {
    const struct {
        double fraction;
        int32_t f;
    } table[] = {{0.25, 4096}, {0.5, 8192}, {1.0 / 3.0, 5461}, {0.99999999999, 16383}, {0.9999999999999996, 16384}};
    for (const auto& c : table) {
        // invFactor 0: every position has s = offset - 0.5 = 1 + fraction.
        int32_t index[2];
        int16_t pair[4], single[2];
        localResizeAxisQ14(0.0, 1.5 + c.fraction, 0, 2, 10, index, pair, true);
        localResizeAxisQ14(0.0, 1.5 + c.fraction, 0, 2, 10, index, single, false);
        EXPECT_EQ(index[1], 1);
        EXPECT_EQ(pair[2], 16384 - c.f) << c.fraction;
        EXPECT_EQ(pair[3], c.f) << c.fraction;
        EXPECT_EQ(single[1], c.f) << c.fraction;
    }
}

// Whole path against the per-voxel model.
TEST(Resize8uLinear, GridMatchesModel) {
    for (const resize_model::GridCase& k : resize_model::makeGrid(811, 120, INTERP_LINEAR)) {
        resize_model::ExtOptions o;
        o.layout = k.layout;
        o.steps = k.steps;
        o.bufferOffset = k.bufferOffset;
        o.seed = 5;
        resize_model::ExtRun r = resize_model::runExtended<uint8_t>(k.g, o);
        if (r.status == STATUS_WARN_EMPTY_OR_ZERO && resize_model::modelBox(k.g).empty) continue;
        ASSERT_EQ(r.status, STATUS_OK) << k.describe();
        EXPECT_EQ(r.mismatches, 0) << k.describe() << ": " << r.firstMismatch;
        EXPECT_TRUE(r.outsideIntact) << k.describe();
        EXPECT_TRUE(r.guardsIntact) << k.describe();
    }
}

// Source width 1, depth 1, large factors (frames of every size fit their
// room, since each group is stored once).
TEST(Resize8uLinear, ChosenGeometriesMatchModel) {
    const struct {
        VolumeSize v;
        double f[3], s[3];
    } cases[] = {
        {{1, 9, 6}, {3, 1.5, 1}, {0, 0, 0}},    {{9, 7, 1}, {1.5, 2, 4}, {0, 0.25, 0}},
        {{4, 4, 3}, {30, 25, 2}, {0, 0, 0}},    {{2, 150, 2}, {16, 1, 1.5}, {0.5, 0, 0}},
        {{33, 20, 7}, {1.5, 0.5, 3}, {0, 0, -0.5}},
    };
    for (const auto& c : cases)
        for (resize_model::Layout layout : {resize_model::Layout::kPlanar, resize_model::Layout::kContiguous}) {
            resize_model::Geometry g{};
            g.srcVolume = c.v;
            g.srcVoi = Cuboid{0, 0, 0, c.v.width, c.v.height, c.v.depth};
            for (int a = 0; a < 3; ++a) g.factor[a] = c.f[a], g.shift[a] = c.s[a];
            g.mode = INTERP_LINEAR;
            ASSERT_EQ(zeltGetResizeCuboid(g.srcVoi, &g.dstVoi, c.f[0], c.f[1], c.f[2], c.s[0], c.s[1], c.s[2], 2),
                      STATUS_OK);
            resize_model::ExtOptions o;
            o.layout = layout;
            o.steps = resize_model::Steps{-1, -1, 1, -1};
            resize_model::ExtRun r = resize_model::runExtended<uint8_t>(g, o);
            ASSERT_EQ(r.status, STATUS_OK);
            EXPECT_EQ(r.mismatches, 0) << r.firstMismatch;
            EXPECT_TRUE(r.outsideIntact && r.guardsIntact);
        }
}

}  // namespace
