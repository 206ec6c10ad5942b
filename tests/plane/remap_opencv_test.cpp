// The nearest and bilinear members against cv::remap (OpenCV 4.6,
// BORDER_TRANSPARENT) for every type OpenCV has, C1, C3 and C4, on points
// well inside the image.  Nearest away from .5 ties must agree exactly;
// bilinear within OpenCV's 1/32 quantisation of the fractions (and the 8u
// kernels' truncation).  x86-64 only, where Debian's OpenCV is linked.
#include <gtest/gtest.h>

#if defined(ZELT_HAVE_OPENCV)
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <random>

#include "plane/remap/remap.h"
#include "plane/remap_table_helper.h"

namespace {
using namespace remap_test;

int cvDepth(Remap2DType t) {
    switch (t) {
        case kRemap8u: return CV_8U;
        case kRemap16u: return CV_16U;
        case kRemap16s: return CV_16S;
        case kRemap32f: return CV_32F;
        case kRemap64f: return CV_64F;
    }
    return -1;
}

// Wraps the image's own memory without copying or owning it, so the Image must outlive the Mat,
// and what OpenCV writes appears in the Image. It wraps plane 0 alone, which suits only the
// interleaved layouts; the explicit step accounts for row padding.
cv::Mat view(Image& im) {
    return cv::Mat(im.height(), im.width(), CV_MAKETYPE(cvDepth(im.info().type), im.info().elements),
                   im.at(0, 0, 0), static_cast<size_t>(im.step()));
}

class RemapOpenCV : public ::testing::TestWithParam<int32_t> {};

// Compares nearest (column 0), then bilinear (column 1), on one random source. The generator is
// not reseeded between them, so each mode gets its own points.
TEST_P(RemapOpenCV, AgreesWellInside) {
    const int32_t row = GetParam();
    const RowInfo ri = rowInfo(row);
    constexpr int32_t kW = 40, kH = 30, kDW = 64, kDH = 16;
    std::mt19937 rng(99 + row);
    // Eight spare elements per row make the step differ from the packed width, so both sides must
    // walk rows by step.
    Image src(row, kW, kH, 8 * ri.elemSize);
    src.fillRandom(rng());
    if (ri.type == kRemap16s || ri.type == kRemap16u) {
        // Keep the 16-bit samples moderate so float32 blends stay exact-ish.
        for (int32_t r = 0; r < kH; ++r)
            for (int32_t c = 0; c < kW; ++c)
                for (int32_t v = 0; v < ri.values; ++v) src.set(c, r, v, std::fmod(src.get(c, r, v), 4000.0));
    }
    for (int32_t column : {0, 1}) {
        Map mx(ri.mapSize, kDW, kDH), my(ri.mapSize, kDW, kDH);
        cv::Mat cmx(kDH, kDW, CV_32F), cmy(kDH, kDW, CV_32F);
        // Points span 1 to 38 by 1 to 28, so the right and lower neighbours, at most 39 and 29,
        // still lie in the 40 x 30 source. Drawing floats lets a float64 map hold exactly the
        // point that OpenCV's CV_32F map holds.
        std::uniform_real_distribution<float> ux(1.0f, kW - 2.0f), uy(1.0f, kH - 2.0f);
        for (int32_t j = 0; j < kDH; ++j)
            for (int32_t i = 0; i < kDW; ++i) {
                float x = ux(rng), y = uy(rng);
                // For example, 7.495 becomes 7.595, and both sides pick pixel 8.
                if (column == 0) {
                    // Away from the .5 ties, where trunc(x + 0.5) and OpenCV's rounding differ.
                    if (std::fabs(x - std::floor(x) - 0.5f) < 0.01f) x += 0.1f;
                    if (std::fabs(y - std::floor(y) - 0.5f) < 0.01f) y += 0.1f;
                }
                mx.set(i, j, x), my.set(i, j, y);
                cmx.at<float>(j, i) = x, cmy.at<float>(j, i) = y;
            }
        Image ours(row, kDW, kDH), theirs(row, kDW, kDH);
        ours.fillBytes(0);
        theirs.fillBytes(0);
        ASSERT_EQ(remapThroughTable(src, {0, 0, kW, kH}, mx, my, ours, {kDW, kDH},
                                    column ? INTERP_LINEAR : INTERP_NEAREST),
                  STATUS_OK);
        // The header already has the size and type cv::remap needs, so OpenCV keeps this buffer
        // and the result lands in theirs.
        cv::Mat out = view(theirs);
        cv::remap(view(src), out, cmx, cmy, column ? cv::INTER_LINEAR : cv::INTER_NEAREST, cv::BORDER_TRANSPARENT);
        const bool integer = ri.type != kRemap32f && ri.type != kRemap64f;
        for (int32_t j = 0; j < kDH; ++j)
            for (int32_t i = 0; i < kDW; ++i)
                for (int32_t v = 0; v < ri.values; ++v) {
                    const double a = ours.get(i, j, v), b = theirs.get(i, j, v);
                    if (column == 0) {
                        ASSERT_EQ(a, b) << rowName(row) << " nearest at (" << mx.get(i, j) << ", " << my.get(i, j) << ")";
                        continue;
                    }
                    // The fraction moves by at most 1/64 under OpenCV's quantisation.
                    const int32_t c0 = static_cast<int32_t>(mx.get(i, j)), r0 = static_cast<int32_t>(my.get(i, j));
                    const double t[4] = {src.get(c0, r0, v), src.get(c0 + 1, r0, v), src.get(c0, r0 + 1, v),
                                         src.get(c0 + 1, r0 + 1, v)};
                    const double spread = *std::max_element(t, t + 4) - *std::min_element(t, t + 4);
                    // Along one axis a blend changes by at most the spread per unit, so 1/64 on
                    // each of two axes gives spread / 32. Samples 0 and 255 allow 255 / 32 + 1,
                    // about 8.97; the added 1 absorbs the integer types' rounding or truncation.
                    const double tol = spread / 32.0 + (integer ? 1.0 : 1e-3);
                    ASSERT_LE(std::fabs(a - b), tol) << rowName(row) << " linear at (" << mx.get(i, j) << ", "
                                                     << my.get(i, j) << ") ours " << a << " OpenCV " << b;
                }
    }
}

// The planar layouts are left out because view() wraps a single plane.
std::vector<int32_t> openCVRows() {
    std::vector<int32_t> rows;
    for (Remap2DType t : {kRemap8u, kRemap16u, kRemap16s, kRemap32f, kRemap64f})
        for (Remap2DLayout l : {kRemapC1, kRemapC3, kRemapC4}) rows.push_back(remap2DRow(t, l));
    return rows;
}

INSTANTIATE_TEST_SUITE_P(Rows, RemapOpenCV, ::testing::ValuesIn(openCVRows()),
                         [](const ::testing::TestParamInfo<int32_t>& p) { return rowName(p.param); });

}  // namespace

#else

TEST(RemapOpenCV, NotAvailable) { GTEST_SKIP() << "OpenCV is linked only into the x86-64 tests"; }

#endif
