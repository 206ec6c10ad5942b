// Bilinear rows of the warp: worked figures of the seven weightings, the
// last pixel at (xLast, yLast), a double-precision reference over every
// format, the layouts against each other (planes and channels sampled at
// one point, AC4's fourth channel untouched), the 8u C1 pair walk over odd
// and even spans, and taps kept inside the source when rounding is large.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "frame/frame.h"
#include "plane/warp/warp.h"
#include "plane/warp_model_helper.h"

namespace {

using warp_model::allFormats;
using warp_model::formatName;
using warp_model::Image;

Warp2DRowKernel linearKernel(int32_t fc) { return warp2DKernelTable[((fc >> 3) * 6 + (fc & 7)) * 4 + 1]; }

using warp_model::fillValues;
double get(Image& im, int32_t p, int32_t x, int32_t y, int32_t e) { return warp_model::getValue(im, p, x, y, e); }
void put(Image& im, int32_t p, int32_t x, int32_t y, int32_t e, double v) { warp_model::putValue(im, p, x, y, e, v); }



// One pixel of the kernel of fc: destination (0, 0) from the 2 x 2 source
// with the given samples of channel (or plane) 0 at point (fx, fy).
double onePixel(int32_t fc, const double s[4], double fx, double fy) {
    Image src(fc, 2, 2), dst(fc, 1, 1);
    src.fillByte(0);
    dst.fillByte(0);
    put(src, 0, 0, 0, 0, s[0]);
    put(src, 0, 1, 0, 0, s[1]);
    put(src, 0, 0, 1, 0, s[2]);
    put(src, 0, 1, 1, 0, s[3]);
    const int32_t span[2] = {0, 0};
    const double inv[6] = {0, 0, fx, 0, 0, fy};
    linearKernel(fc)(src.arg(), dst.arg(), src.step(), dst.step(), 0, 0, span, inv, 1, 1, nullptr);
    return get(dst, 0, 0, 0, 0);
}

TEST(WarpLinearFigures, WorkedValues) {
    const double halves[4] = {0, 255, 0, 255};
    // 14-bit weights 8192 each: top = bottom = 8160, (8160 x 16384 + 0x80000) >> 20.
    for (int32_t l : {kLayoutC3, kLayoutAC4, kLayoutP3, kLayoutC4, kLayoutP4})
        EXPECT_EQ(onePixel(warpFormatCode(kWarp8u, l), halves, 0.5, 0.5), 128) << formatName(l);
    // trunc(127.5 + 0.5f).
    EXPECT_EQ(onePixel(warpFormatCode(kWarp8u, kLayoutC1), halves, 0.5, 0.5), 128);
    // 16u C1 weights vertically first and lands on the other side of a half.
    const double s16[4] = {19960, 58489, 39279, 6611};
    const double fx = 0x1.1fc698p-1, fy = 0x1.229d4p-2;
    EXPECT_EQ(onePixel(warpFormatCode(kWarp16u, kLayoutC1), s16, fx, fy), 35742);
    for (int32_t l : {kLayoutC3, kLayoutAC4, kLayoutP3, kLayoutC4, kLayoutP4})
        EXPECT_EQ(onePixel(warpFormatCode(kWarp16u, l), s16, fx, fy), 35741) << formatName(l);
}

TEST(WarpLinearFigures, PointOnTheLastPixelTakesIt) {
    for (int32_t fc : allFormats()) {
        Image src(fc, 5, 4), dst(fc, 1, 1);
        fillValues(src, uint32_t(fc) + 1);
        dst.fillByte(0);
        const int32_t span[2] = {0, 0};
        const double inv[6] = {0, 0, 4, 0, 0, 3};
        linearKernel(fc)(src.arg(), dst.arg(), src.step(), dst.step(), 0, 0, span, inv, 4, 3, nullptr);
        // Exact where the weights are exact or the samples are integers; the
        // float and double lerps p + (q - p) 1 round twice on the way to q.
        const int32_t type = fc >> 3;
        const bool exact = type == kWarp8u || type == kWarp16u || fc == warpFormatCode(kWarp32f, kLayoutC1);
        const double ulps = type == kWarp32f ? 0x1p-22 : 0x1p-51;
        for (int32_t p = 0; p < src.planes(); ++p)
            for (int32_t e = 0; e < warp_model::channelsWritten(fc) / (src.planes() > 1 ? 3 : 1); ++e) {
                const double want = get(src, p, 4, 3, e);
                if (exact) EXPECT_EQ(get(dst, p, 0, 0, e), want) << formatName(fc) << " plane " << p << " " << e;
                else EXPECT_NEAR(get(dst, p, 0, 0, e), want, 1000 * ulps) << formatName(fc) << " " << p << " " << e;
            }
    }
}

// Bilinear value of one channel at (sx, sy) in double, with the taps'
// rule: truncated indices kept inside [0, xLast - 1] x [0, yLast - 1].
double reference(Image& src, int32_t p, int32_t e, double sx, double sy) {
    const int32_t i = std::clamp(int32_t(std::trunc(sx)), 0, src.width - 2);
    const int32_t j = std::clamp(int32_t(std::trunc(sy)), 0, src.height - 2);
    const double fx = sx - i, fy = sy - j;
    return (1 - fy) * ((1 - fx) * get(src, p, i, j, e) + fx * get(src, p, i + 1, j, e)) +
           fy * ((1 - fx) * get(src, p, i, j + 1, e) + fx * get(src, p, i + 1, j + 1, e));
}

class WarpLinearReference : public ::testing::TestWithParam<int32_t> {};

TEST_P(WarpLinearReference, AgreesWithDoublePrecision) {
    const int32_t fc = GetParam(), type = fc >> 3;
    const int32_t sw = 31, sh = 23, dw = 48, dh = 44;
    std::mt19937 rng(uint32_t(fc) * 7 + 3);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    int64_t compared = 0;
    for (int iter = 0; iter < 6; ++iter) {
        Image src(fc, sw, sh, 2), dst(fc, dw, dh, 3);
        fillValues(src, rng());
        dst.fillByte(0x3C);
        const double ang = M_PI * u(rng), sc = 1.0 + 0.5 * u(rng);
        double a[6] = {sc * std::cos(ang), -sc * std::sin(ang) + 0.2 * u(rng), 0,
                       sc * std::sin(ang), sc * std::cos(ang), 0};
        if (iter % 2) a[0] = -a[0], a[3] = -a[3];  // mirrored
        a[2] = dw / 2.0 - (a[0] * sw / 2.0 + a[1] * sh / 2.0);
        a[5] = dh / 2.0 - (a[3] * sw / 2.0 + a[4] * sh / 2.0);
        const ImageRect srcRoi{1, 2, sw - 1, sh - 3}, dstRoi{1, 1, dw - 2, dh - 2};
        ASSERT_EQ(localWarpAffine2D(src.arg(), ImageSize{sw, sh}, src.step(), srcRoi, dst.arg(), dst.step(), dstRoi, fc,
                                    a, INTERP_LINEAR),
                  STATUS_OK);
        // The engine's own spans and inverse say which pixels were filled.
        double quad[8], inv[6];
        int32_t positive, first, last, *spans = nullptr;
        ASSERT_EQ(localWarpAffineQuad(srcRoi, quad, a), STATUS_OK);
        ASSERT_EQ(localWarpAffineInverse(quad, srcRoi.x, srcRoi.y, srcRoi.width, srcRoi.height, inv, &positive),
                  STATUS_OK);
        ASSERT_EQ(localWarpAffineRowRanges(quad, ImageBounds{1, 1, dw - 2, dh - 2}, positive, &spans, &first, &last),
                  kSpansMade);
        const int32_t values = warp_model::planeCount(fc) ? 1 : warp_model::channelsWritten(fc);
        for (int32_t y = first; y <= last; ++y)
            for (int32_t x = spans[2 * (y - first)]; x <= spans[2 * (y - first) + 1]; ++x) {
                const double sx = inv[0] * x + inv[1] * y + inv[2], sy = inv[3] * x + inv[4] * y + inv[5];
                for (int32_t p = 0; p < dst.planes(); ++p)
                    for (int32_t e = 0; e < values; ++e) {
                        const double want = reference(src, p, e, sx, sy), got = get(dst, p, x, y, e);
                        // Integers within one unit; floats within 1e-5 of the samples' range.
                        const double tol = type == kWarp8u || type == kWarp16u ? 1.0 : 1e-5 * 1000;
                        ASSERT_NEAR(got, want, tol) << formatName(fc) << " iter " << iter << " (" << x << ", " << y
                                                    << ") plane " << p << " channel " << e;
                        ++compared;
                    }
            }
        ownFreeBlock(spans);
        EXPECT_TRUE(dst.guardsIntact());
    }
    EXPECT_GT(compared, 1500);
}

INSTANTIATE_TEST_SUITE_P(AllFormats, WarpLinearReference, ::testing::ValuesIn(allFormats()),
                         [](const auto& i) { return formatName(i.param); });

// C3, AC4, C4, P3 and P4 of one type share their weighting: the planes of
// P3 and P4 and channels 0..2 of every layout, taken from one image, come
// out bit for bit alike, and channel 3 of AC4 keeps its value.
TEST(WarpLinearLayouts, PlanesAndChannelsShareThePoint) {
    const double a[6] = {0.83, -0.41, 9.3, 0.37, 0.91, -2.2};
    const int32_t sw = 17, sh = 15, dw = 26, dh = 22;
    for (int32_t type = 0; type < 4; ++type) {
        Image c4(warpFormatCode(type, kLayoutC4), sw, sh);
        fillValues(c4, 40 + uint32_t(type));
        // The same pixels in every other layout.
        std::vector<Image> srcs, dsts;
        for (int32_t l : {kLayoutC3, kLayoutAC4, kLayoutP3, kLayoutC4, kLayoutP4}) {
            const int32_t fc = warpFormatCode(type, l);
            srcs.emplace_back(fc, sw, sh);
            dsts.emplace_back(fc, dw, dh);
            dsts.back().fillByte(0x6B);
            for (int32_t y = 0; y < sh; ++y)
                for (int32_t x = 0; x < sw; ++x)
                    for (int32_t c = 0; c < 4; ++c) {
                        if (l == kLayoutC3 && c == 3) continue;
                        if (l == kLayoutP3 && c == 3) continue;
                        const bool planar = l == kLayoutP3 || l == kLayoutP4;
                        put(srcs.back(), planar ? c : 0, x, y, planar ? 0 : c, get(c4, 0, x, y, c));
                    }
            ASSERT_EQ(
                localWarpAffine2D(srcs.back().arg(), ImageSize{sw, sh}, srcs.back().step(), ImageRect{0, 0, sw, sh},
                                  dsts.back().arg(), dsts.back().step(), ImageRect{0, 0, dw, dh}, fc, a, INTERP_LINEAR),
                STATUS_OK);
        }
        Image& c3 = dsts[0];
        Image& sentinel = dsts[1];  // AC4: only its channel 3 is compared with the fill
        int32_t written = 0;
        for (int32_t y = 0; y < dh; ++y)
            for (int32_t x = 0; x < dw; ++x) {
                written += *c3.at(0, x, y, 0) != 0x6B || *c3.at(0, x, y, 1) != 0x6B;
                for (int32_t c = 0; c < 3; ++c) {
                    const int32_t eb = warp_model::elementBytes(c3.formatCode);
                    for (size_t k = 1; k < dsts.size(); ++k) {
                        const bool planar = k == 2 || k == 4;
                        ASSERT_EQ(std::memcmp(c3.at(0, x, y, c), dsts[k].at(planar ? c : 0, x, y, planar ? 0 : c), eb),
                                  0)
                            << formatName(warpFormatCode(type, 0)) << " layout " << k << " (" << x << ", " << y
                            << ") channel " << c;
                    }
                }
                // Channel 3 (plane 3): C4 and P4 agree; AC4 keeps its fill.
                ASSERT_EQ(std::memcmp(dsts[3].at(0, x, y, 3), dsts[4].at(3, x, y, 0),
                                      warp_model::elementBytes(c3.formatCode)),
                          0);
                for (int32_t b = 0; b < warp_model::elementBytes(c3.formatCode); ++b)
                    ASSERT_EQ(sentinel.at(0, x, y, 3)[b], 0x6B);
            }
        EXPECT_GT(written, 100) << formatName(warpFormatCode(type, 0));
    }
}

// Direct kernel calls against the model: rows of 1 to 6 pixels starting at
// odd and even columns (the 8u C1 pairs and their odd last pixel), empty
// rows by one and by many columns, and one row alone.
TEST(WarpLinearRows, SpansOfEveryParityAndEmptyRows) {
    const int32_t spans[] = {2, 2, 3, 4, 4, 6, 5, 8, 0, 4, 1, 6, 7, 6, 9, 9, 5, -100, 0, 5, 1, 1, 2, 5};
    const int32_t rows = int32_t(sizeof(spans) / sizeof(spans[0]) / 2);
    const double inv[6] = {0.93, 0.17, 0.35, -0.12, 0.97, 0.41};
    for (int32_t fc : allFormats()) {
        Image src(fc, 14, 16), got(fc, 12, rows + 2), want(fc, 12, rows + 2);
        fillValues(src, uint32_t(fc) + 90);
        for (int32_t last : {1, rows}) {
            got.fillByte(0x2D);
            want.fillByte(0x2D);
            auto rowArg = [](Image& im, std::vector<uint8_t*>& v) -> void* {
                v.clear();
                for (int32_t p = 0; p < im.planes(); ++p) v.push_back(im.at(p, 0, 1, 0));
                return im.planes() > 1 ? static_cast<void*>(v.data()) : v[0];
            };
            std::vector<uint8_t*> g, w;
            linearKernel(fc)(src.arg(), rowArg(got, g), src.step(), got.step(), 1, last, spans, inv, 13, 15, nullptr);
            warp_model::linearRows(fc, src.arg(), rowArg(want, w), src.step(), want.step(), 1, last, spans, inv, 13,
                                   15);
            EXPECT_TRUE(got.sameBytes(want)) << formatName(fc) << " last row " << last;
            EXPECT_TRUE(got.guardsIntact());
            // Rows 0 and rows + 1, and the empty rows 7 and 9 (spans 6 and 8), keep the fill.
            for (int32_t y : {0, 7, 9, rows + 1})
                for (int32_t x = 0; x < 12; ++x) EXPECT_EQ(*got.at(0, x, y, 0), 0x2D) << formatName(fc) << " " << y;
        }
    }
}

// A point that rounding (here a deliberately inexact inverse) carries up
// to several pixels past the source reads its edge pixels, and integer
// results stay inside their type.
TEST(WarpLinearRows, TapsStayInsideTheSource) {
    for (int32_t fc : allFormats()) {
        Image src(fc, 4, 3), got(fc, 9, 1), want(fc, 9, 1);
        fillValues(src, uint32_t(fc) + 7);
        got.fillByte(0);
        want.fillByte(0);
        const int32_t span[2] = {0, 8};
        const double inv[6] = {1.0, 0, -3.5, 0.4, 0, -1.9};  // x from -3.5 to 4.5, y from -1.9 to 1.3
        linearKernel(fc)(src.arg(), got.arg(), src.step(), got.step(), 0, 0, span, inv, 3, 2, nullptr);
        warp_model::linearRows(fc, src.arg(), want.arg(), src.step(), want.step(), 0, 0, span, inv, 3, 2);
        EXPECT_TRUE(got.sameBytes(want)) << formatName(fc);
        EXPECT_TRUE(got.guardsIntact());
        // The fixed-point weights are kept inside [0, 16384]: the far left
        // pixel, whose fractions are -3.5 and -1.9, is source pixel (0, 0).
        if ((fc >> 3) == kWarp8u && (fc & 7) != kLayoutC1) {
            EXPECT_EQ(get(got, 0, 0, 0, 0), get(src, 0, 0, 0, 0)) << formatName(fc);
        }
    }
}

}  // namespace
