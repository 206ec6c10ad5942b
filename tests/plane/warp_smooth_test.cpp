// Edge smoothing of the warp: axis-aligned warps and polygons of fewer than
// three vertices change nothing, the worked blends of a steep edge in both
// orientations (AC4's fourth channel included), the whole warp with the
// flag against the scalar model of the pass over every format, and a
// sentinel frame around a destination region away from the image origin.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "plane/warp/warp.h"
#include "plane/warp_model_helper.h"

namespace {

using warp_model::allFormats;
using warp_model::formatName;
using warp_model::Image;



// Random bytes, except that float elements get finite values (random bits
// would make NaNs, whose blends compare unequal to themselves only as values).
void fillPlausible(Image& im, uint32_t seed) {
    im.fillRandom(seed);
    const int32_t type = im.formatCode >> 3;
    if (type != kWarp32f && type != kWarp64f) return;
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(-500, 500);
    for (int32_t p = 0; p < im.planes(); ++p)
        for (int32_t y = 0; y < im.height; ++y)
            for (int32_t x = 0; x < im.width; ++x)
                for (int32_t e = 0; e < warp_model::pixelStride(im.formatCode); ++e) {
                    const double v = u(rng);
                    if (type == kWarp32f) {
                        const float f = float(v);
                        std::memcpy(im.at(p, x, y, e), &f, 4);
                    } else {
                        std::memcpy(im.at(p, x, y, e), &v, 8);
                    }
                }
}

class WarpSmooth : public ::testing::TestWithParam<int32_t> {};

TEST_P(WarpSmooth, AxisAlignedWarpsAreUnchanged) {
    const int32_t fc = GetParam();
    const double matrices[][6] = {{1, 0, 3.25, 0, 1, -1.5},  {1.5, 0, 2, 0, 0.75, 4},  {0, -1, 20, 1, 0, 1},
                                  {-1, 0, 22, 0, -1, 17},    {0, 1, 2, -1, 0, 19},     {-1.25, 0, 24, 0, 1, 0.5}};
    for (const auto& a : matrices)
        for (int32_t mode : {INTERP_NEAREST, INTERP_LINEAR}) {
            Image src(fc, 16, 13), plain(fc, 26, 22), smooth(fc, 26, 22);
            fillPlausible(src, 3);
            plain.fillByte(0x4E);
            smooth.fillByte(0x4E);
            const ImageRect srcRoi{1, 1, 14, 11}, dstRoi{1, 2, 24, 19};
            ASSERT_EQ(localWarpAffine2D(src.arg(), ImageSize{16, 13}, src.step(), srcRoi, plain.arg(), plain.step(),
                                        dstRoi, fc, a, mode),
                      STATUS_OK);
            ASSERT_EQ(localWarpAffine2D(src.arg(), ImageSize{16, 13}, src.step(), srcRoi, smooth.arg(), smooth.step(),
                                        dstRoi, fc, a, mode | INTERP_SMOOTH_EDGE),
                      STATUS_OK);
            EXPECT_TRUE(smooth.sameBytes(plain)) << formatName(fc) << " mode " << mode << " a0 " << a[0];
        }
}

TEST_P(WarpSmooth, EqualsTheModelOfThePass) {
    const int32_t fc = GetParam();
    std::mt19937 rng(uint32_t(fc) * 13 + 5);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    int32_t changed = 0;
    for (int iter = 0; iter < 16; ++iter) {
        const int32_t sw = 19, sh = 15, dw = 34, dh = 30;
        Image src(fc, sw, sh, 1);
        fillPlausible(src, uint32_t(iter) + 1);
        // Rotations, shears and mirrors, some reaching past the region.
        const double ang = M_PI * u(rng), sc = 1.1 + 0.5 * u(rng), shear = 0.4 * u(rng);
        double a[6] = {sc * std::cos(ang), -sc * std::sin(ang) + shear, 0, sc * std::sin(ang), sc * std::cos(ang), 0};
        if (iter % 2) a[1] = -a[1], a[4] = -a[4];
        a[2] = dw / 2.0 + 6 * u(rng) - (a[0] * sw / 2.0 + a[1] * sh / 2.0);
        a[5] = dh / 2.0 + 6 * u(rng) - (a[3] * sw / 2.0 + a[4] * sh / 2.0);
        const ImageRect dstRoi{2, 3, dw - 5, dh - 4};
        const int32_t mode = (iter & 2) ? INTERP_LINEAR : INTERP_NEAREST;
        Image got(fc, dw, dh, 3), want(fc, dw, dh, 3), plain(fc, dw, dh, 3);
        for (Image* im : {&got, &want, &plain}) fillPlausible(*im, 77);
        const ImageRect srcRoi{0, 0, sw, sh};
        const ImageSize size{sw, sh};
        ASSERT_EQ(localWarpAffine2D(src.arg(), size, src.step(), srcRoi, got.arg(), got.step(), dstRoi, fc, a,
                                    mode | INTERP_SMOOTH_EDGE),
                  STATUS_OK);
        ASSERT_EQ(warp_model::warpModel(mode | INTERP_SMOOTH_EDGE, src, srcRoi, want, dstRoi, a), STATUS_OK);
        ASSERT_EQ(warp_model::warpModel(mode, src, srcRoi, plain, dstRoi, a), STATUS_OK);
        ASSERT_TRUE(got.guardsIntact());
        EXPECT_TRUE(got.sameBytes(want)) << formatName(fc) << " iter " << iter;
        changed += !want.sameBytes(plain);
    }
    EXPECT_GT(changed, 12);  // the pass did blend
}

INSTANTIATE_TEST_SUITE_P(AllFormats, WarpSmooth, ::testing::ValuesIn(allFormats()),
                         [](const auto& i) { return formatName(i.param); });

// A 10 x 6 8u destination whose columns 0..3 hold 255 and 4..9 hold 0, and
// the quadrangle (0, 0), (3, 0), (3.5, 2), (0, 2) or its reverse: the
// slanted edge crosses row 0 at 3.0, row 1 at 3.25 and row 2 at 3.5, with
// the interior to its left.
TEST(WarpSmoothFigures, SteepEdgeBlendsTheOuterPixel) {
    for (int32_t layout : {kLayoutC1, kLayoutAC4, kLayoutP3}) {
        for (int32_t positive : {1, 0}) {
            const int32_t fc = warpFormatCode(kWarp8u, layout);
            Image dst(fc, 10, 6);
            for (int32_t p = 0; p < dst.planes(); ++p)
                for (int32_t y = 0; y < 6; ++y)
                    for (int32_t x = 0; x < 10; ++x)
                        for (int32_t e = 0; e < warp_model::pixelStride(fc); ++e)
                            *dst.at(p, x, y, e) = x <= 3 ? 255 : 0;
            const double cw[8] = {0, 0, 3, 0, 3.5, 2, 0, 2}, ccw[8] = {0, 0, 0, 2, 3.5, 2, 3, 0};
            ASSERT_EQ(localQuadConvexity(positive ? cw : ccw), positive);
            localWarpAffineSmoothEdge(dst.arg(), dst.step(), fc, positive ? cw : ccw, 0, 0, 9, 5, positive);
            for (int32_t p = 0; p < dst.planes(); ++p)
                for (int32_t e = 0; e < warp_model::pixelStride(fc); ++e) {
                    SCOPED_TRACE(testing::Message() << formatName(fc) << " positive " << positive << " plane "
                                                    << p << " channel " << e);
                    EXPECT_EQ(*dst.at(p, 4, 0, e), 0);    // crossing at 3.0: nothing
                    EXPECT_EQ(*dst.at(p, 4, 1, e), 64);   // 0.75 x 0 + 0.25 x 255 = 63.75
                    EXPECT_EQ(*dst.at(p, 3, 1, e), 255);  // the inner pixel keeps its value
                    EXPECT_EQ(*dst.at(p, 4, 2, e), 128);  // 0.5 x 0 + 0.5 x 255
                    for (int32_t y = 3; y < 6; ++y) EXPECT_EQ(*dst.at(p, 4, y, e), 0);
                }
        }
    }
}

TEST(WarpSmoothFigures, CrossingOnAPixelCentreChangesNothing) {
    // An edge from (4.5, 0) to (5.5, 4) crosses row 2 at exactly 5.0.
    const int32_t fc = warpFormatCode(kWarp16u, kLayoutC1);
    Image dst(fc, 9, 5), before(fc, 9, 5);
    dst.fillRandom(4);
    before.fillRandom(4);
    const double q[8] = {0, 0, 4.5, 0, 5.5, 4, 0, 4};
    localWarpAffineSmoothEdge(dst.arg(), dst.step(), fc, q, 0, 0, 8, 4, 1);
    for (int32_t x = 0; x < 9; ++x) EXPECT_EQ(std::memcmp(dst.at(0, x, 2, 0), before.at(0, x, 2, 0), 2), 0) << x;
    EXPECT_FALSE(dst.sameBytes(before));  // rows 1 and 3 were blended
}

// A sharp corner: the kite (2, 9), (24, 2.4), (25.5, 3.1), (24.5, 4.2)
// has an angle of a few degrees at (2, 9), where the crossings of its two
// long edges meet the same pixels, which are then blended twice in edge
// order.  The pass equals the model in every format.
TEST(WarpSmoothFigures, SharpCornerBlendsTwiceInOrder) {
    const double q[8] = {2, 9, 24, 2.4, 25.5, 3.1, 24.5, 4.2};
    const int32_t positive = localQuadConvexity(q);
    ASSERT_GE(positive, 0);
    for (int32_t fc : allFormats()) {
        Image got(fc, 28, 12), want(fc, 28, 12);
        fillPlausible(got, 6);
        fillPlausible(want, 6);
        localWarpAffineSmoothEdge(got.arg(), got.step(), fc, q, 0, 0, 27, 11, positive);
        EXPECT_GT(warp_model::smoothEdge(fc, want.arg(), want.step(), q, 0, 0, 27, 11, positive), 0);
        EXPECT_TRUE(got.sameBytes(want)) << formatName(fc);
    }
}

TEST(WarpSmoothFigures, NoPolygonNoChange) {
    // Bounds (2, 2)..(9, 7).  Outside, touching at a corner only, touching
    // along the bottom row only, and lying on a line of pixels.
    const double quads[][8] = {{12, 1, 15, 2, 14, 6, 11, 5},    {-3, 7, 2, 2, 0, -1, -5, 3},
                               {3, 7, 6, 7, 7.5, 10, 2.5, 9.5}, {20, 20, 24, 21, 23, 25, 19, 24}};
    for (int32_t fc : allFormats())
        for (const auto& q : quads) {
            Image dst(fc, 12, 10), before(fc, 12, 10);
            dst.fillRandom(8);
            before.fillRandom(8);
            localWarpAffineSmoothEdge(dst.arg(), dst.step(), fc, q, 2, 2, 9, 7, localQuadConvexity(q));
            EXPECT_TRUE(dst.sameBytes(before)) << formatName(fc) << " quad " << q[0];
        }
}

// Random-looking quadrangles whose slanted edges run within 1e-12 of each
// bound (inside and outside it), and random matrices through the driver:
// nothing outside the region (2, 3, 17, 13) of a 24 x 20 image changes.
TEST(WarpSmoothBounds, SentinelFrameStaysIntact) {
    const int32_t x0 = 2, y0 = 3, x1 = 18, y1 = 15, w = 24, h = 20;
    std::mt19937 rng(21);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    auto frameIntact = [&](Image& dst, Image& before) {
        for (int32_t p = 0; p < dst.planes(); ++p)
            for (int32_t y = 0; y < h; ++y)
                for (int32_t x = 0; x < w; ++x) {
                    if (x >= x0 && x <= x1 && y >= y0 && y <= y1) continue;
                    const int32_t bytes =
                        warp_model::elementBytes(dst.formatCode) * warp_model::pixelStride(dst.formatCode);
                    if (std::memcmp(dst.at(p, x, y, 0), before.at(p, x, y, 0), bytes) != 0) return false;
                }
        return dst.guardsIntact();
    };
    int32_t changed = 0;
    for (int32_t fc : {warpFormatCode(kWarp8u, kLayoutC1), warpFormatCode(kWarp32f, kLayoutAC4),
                       warpFormatCode(kWarp16u, kLayoutP4), warpFormatCode(kWarp64f, kLayoutC3)}) {
        for (int iter = 0; iter < 400; ++iter) {
            Image dst(fc, w, h), before(fc, w, h);
            fillPlausible(dst, 9);
            fillPlausible(before, 9);
            // A slanted near-vertical or near-horizontal edge on bound `side`,
            // the other corners well inside or beyond.
            const int side = iter % 4;
            const double eps = (u(rng) - 0.5) * 2e-12, len = 3 + 9 * u(rng), off = 0.5 + 2 * u(rng);
            const double lean = (u(rng) - 0.5) * 1e-12;
            double q[8];
            if (side == 0) {  // left
                const double ya = y0 + off, yb = ya + len;
                const double v[8] = {x0 + eps, yb, x0 + eps + lean, ya, x1 - 1.3, y0 + 1.1, x1 - 0.7, y1 - 0.9};
                std::memcpy(q, v, sizeof q);
            } else if (side == 1) {  // right
                const double ya = y0 + off, yb = ya + len;
                const double v[8] = {x1 + eps, ya, x1 + eps + lean, yb, x0 + 0.7, y1 - 1.2, x0 + 1.4, y0 + 0.6};
                std::memcpy(q, v, sizeof q);
            } else if (side == 2) {  // top
                const double xa = x0 + off, xb = xa + len;
                const double v[8] = {xa, y0 + eps, xb, y0 + eps + lean, x1 - 1.1, y1 - 0.8, x0 + 0.4, y1 - 1.6};
                std::memcpy(q, v, sizeof q);
            } else {  // bottom
                const double xa = x0 + off, xb = xa + len;
                const double v[8] = {xb, y1 + eps, xa, y1 + eps + lean, x0 + 0.9, y0 + 0.7, x1 - 0.6, y0 + 1.3};
                std::memcpy(q, v, sizeof q);
            }
            const int32_t positive = localQuadConvexity(q);
            if (positive < 0) continue;
            localWarpAffineSmoothEdge(dst.arg(), dst.step(), fc, q, x0, y0, x1, y1, positive);
            ASSERT_TRUE(frameIntact(dst, before)) << formatName(fc) << " iter " << iter;
            changed += !dst.sameBytes(before);
        }
        for (int iter = 0; iter < 40; ++iter) {
            Image src(fc, 12, 10), dst(fc, w, h), before(fc, w, h);
            fillPlausible(src, uint32_t(iter));
            fillPlausible(dst, 10);
            fillPlausible(before, 10);
            const double ang = 2 * M_PI * u(rng), sc = 1 + u(rng);
            const double a[6] = {sc * std::cos(ang), -sc * std::sin(ang), 12 + 8 * (u(rng) - 0.5),
                                 sc * std::sin(ang), sc * std::cos(ang), 10 + 8 * (u(rng) - 0.5)};
            const ZeltStatus s = localWarpAffine2D(src.arg(), ImageSize{12, 10}, src.step(), ImageRect{0, 0, 12, 10},
                                                   dst.arg(), dst.step(), ImageRect{x0, y0, x1 - x0 + 1, y1 - y0 + 1},
                                                   fc, a, INTERP_LINEAR | INTERP_SMOOTH_EDGE);
            ASSERT_TRUE(s == STATUS_OK || s == STATUS_WARN_NO_OVERLAP);
            ASSERT_TRUE(frameIntact(dst, before)) << formatName(fc) << " matrix " << iter;
        }
    }
    EXPECT_GT(changed, 800);
}

// Edges that end exactly on the left or the top bound at an integer row or
// column, where the crossing rounds to just outside it (1.9999999999999998
// and 2.9999999999999996): the pair reaching past the bound is skipped.
// In 64f with far-apart neighbours even a weight of 2e-16 would show.
TEST(WarpSmoothBounds, CrossingsRoundedPastTheLeftAndTopBounds) {
    const int32_t x0 = 2, y0 = 3, x1 = 18, y1 = 15;
    const double left[8] = {3.951566880503612, 4.303669443152935, 2, 14, 12, 14.5, 14, 5};
    const double top[8] = {4.285361286329296, 6.433723697196159, 17, 3, 17.5, 12, 5, 14};
    ASSERT_LT((14 - left[1]) * ((left[2] - left[0]) / (14 - left[1])) + left[0], 2.0);
    ASSERT_LT((17 - top[0]) * ((top[3] - top[1]) / (17 - top[0])) + top[1], 3.0);
    for (int32_t fc : {warpFormatCode(kWarp64f, kLayoutC1), warpFormatCode(kWarp64f, kLayoutP3)})
        for (const double* q : {left, top}) {
            Image dst(fc, 22, 18), before(fc, 22, 18);
            for (Image* im : {&dst, &before})
                for (int32_t p = 0; p < im->planes(); ++p)
                    for (int32_t y = 0; y < 18; ++y)
                        for (int32_t x = 0; x < 22; ++x) {
                            const double v = x * 1e17 + y * 1e15 + p;
                            std::memcpy(im->at(p, x, y, 0), &v, 8);
                        }
            const int32_t positive = localQuadConvexity(q);
            ASSERT_GE(positive, 0);
            localWarpAffineSmoothEdge(dst.arg(), dst.step(), fc, q, x0, y0, x1, y1, positive);
            EXPECT_FALSE(dst.sameBytes(before));
            for (int32_t p = 0; p < dst.planes(); ++p)
                for (int32_t y = 0; y < 18; ++y)
                    for (int32_t x = 0; x < 22; ++x)
                        if (x < x0 || x > x1 || y < y0 || y > y1) {
                            ASSERT_EQ(std::memcmp(dst.at(p, x, y, 0), before.at(p, x, y, 0), 8), 0)
                                << formatName(fc) << " quad " << q[0] << " (" << x << ", " << y << ")";
                        }
        }
}

}  // namespace
