// The nearest and bilinear warps against OpenCV's warpAffine (with the
// inverse map given), where Debian ships OpenCV for the target, 2 px inside
// the quadrangle (OpenCV fills outside it with its border).  OpenCV rounds
// the source point in 1/1024 steps, so nearest pixels are compared where the
// point lies more than 1/256 from a half in both coordinates.  Its bilinear
// weights sit on a 1/32 grid: the first bilinear test keeps every point on
// that grid (dyadic matrices, and a source of 2^5 + 1 pixels a side, whose
// inverse the warp forms exactly), the second rotates a smooth image.
#include <gtest/gtest.h>

#if defined(ZELT_HAVE_OPENCV)

#include <cmath>
#include <cstring>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <random>

#include "plane/warp/warp.h"

namespace {

struct Format {
    int32_t type;     // warp element type
    int32_t layout;   // C1, C3 or C4
    int cvDepth;      // CV_8U, CV_16U, CV_32F
    int channels;
};

// Distance of (x, y) inside the convex quadrangle q (positive inside).
double insideDistance(const double q[8], bool positive, double x, double y) {
    double d = INFINITY;
    for (int i = 0; i < 4; ++i) {
        const double ax = q[2 * i], ay = q[2 * i + 1], bx = q[(2 * i + 2) % 8], by = q[(2 * i + 3) % 8];
        double c = ((bx - ax) * (y - ay) - (by - ay) * (x - ax)) / std::hypot(bx - ax, by - ay);
        d = std::fmin(d, positive ? c : -c);
    }
    return d;
}

bool nearHalf(double v) { return std::fabs((v - std::floor(v)) - 0.5) <= 1.0 / 256; }

TEST(WarpOpenCV, NearestAgreesInsideTheQuadrangle) {
    const Format formats[] = {{kWarp8u, kLayoutC1, CV_8U, 1},   {kWarp8u, kLayoutC3, CV_8U, 3},
                              {kWarp8u, kLayoutC4, CV_8U, 4},   {kWarp16u, kLayoutC1, CV_16U, 1},
                              {kWarp16u, kLayoutC3, CV_16U, 3}, {kWarp16u, kLayoutC4, CV_16U, 4},
                              {kWarp32f, kLayoutC1, CV_32F, 1}, {kWarp32f, kLayoutC3, CV_32F, 3},
                              {kWarp32f, kLayoutC4, CV_32F, 4}};
    cv::setRNGSeed(11);
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    for (const Format& f : formats) {
        for (int iter = 0; iter < 12; ++iter) {
            const int sw = 20 + int(rng() % 40), sh = 20 + int(rng() % 40), dw = 70, dh = 60;
            cv::Mat src(sh, sw, CV_MAKETYPE(f.cvDepth, f.channels));
            cv::randu(src, cv::Scalar::all(0), cv::Scalar::all(f.cvDepth == CV_8U ? 256 : 65536));
            // Rotation, scale and shear about the source centre onto the destination centre.
            const double ang = 2 * M_PI * u(rng), sc = 0.6 + u(rng), sh2 = 0.4 * u(rng) - 0.2;
            const double c = std::cos(ang) * sc, s = std::sin(ang) * sc;
            double a[6] = {c, -s + sh2, 0, s, c, 0};
            a[2] = dw / 2.0 - (a[0] * sw / 2.0 + a[1] * sh / 2.0);
            a[5] = dh / 2.0 - (a[3] * sw / 2.0 + a[4] * sh / 2.0);
            // The inverse for OpenCV, formed independently from a0..a5.
            const double det = a[0] * a[4] - a[1] * a[3];
            const double m[6] = {a[4] / det, -a[1] / det, (a[1] * a[5] - a[4] * a[2]) / det,
                                 -a[3] / det, a[0] / det, (a[3] * a[2] - a[0] * a[5]) / det};
            cv::Mat ref(dh, dw, src.type(), cv::Scalar::all(0));
            cv::warpAffine(src, ref, cv::Mat(2, 3, CV_64F, const_cast<double*>(m)), ref.size(),
                           cv::INTER_NEAREST | cv::WARP_INVERSE_MAP, cv::BORDER_CONSTANT);
            cv::Mat got(dh, dw, src.type(), cv::Scalar::all(0));
            ASSERT_EQ(localWarpAffine2D(src.data, ImageSize{sw, sh}, int32_t(src.step), ImageRect{0, 0, sw, sh},
                                        got.data, int32_t(got.step), ImageRect{0, 0, dw, dh},
                                        warpFormatCode(f.type, f.layout), a, INTERP_NEAREST),
                      STATUS_OK);
            double q[8];
            localAffineQuad2D(a, 0, 0, sw - 1, sh - 1, q);
            const bool positive = localQuadConvexity(q) == 1;
            const size_t pix = src.elemSize();
            int compared = 0;
            for (int y = 0; y < dh; ++y) {
                for (int x = 0; x < dw; ++x) {
                    if (insideDistance(q, positive, x, y) <= 2.0) continue;
                    const double sx = m[0] * x + m[1] * y + m[2], sy = m[3] * x + m[4] * y + m[5];
                    if (nearHalf(sx) || nearHalf(sy)) continue;
                    ++compared;
                    ASSERT_EQ(std::memcmp(got.ptr(y) + x * pix, ref.ptr(y) + x * pix, pix), 0)
                        << "depth " << f.cvDepth << " channels " << f.channels << " iter " << iter << " pixel (" << x
                        << ", " << y << ") source (" << sx << ", " << sy << ")";
                }
            }
            EXPECT_GT(compared, 100);
        }
    }
}

// The inverse of a for OpenCV, formed independently from a0..a5.
void inverseOf(const double a[6], double m[6]) {
    const double det = a[0] * a[4] - a[1] * a[3];
    const double v[6] = {a[4] / det, -a[1] / det, (a[1] * a[5] - a[4] * a[2]) / det,
                         -a[3] / det, a[0] / det, (a[3] * a[2] - a[0] * a[5]) / det};
    for (int i = 0; i < 6; ++i) m[i] = v[i];
}

// Warps src by a with both libraries into dw x dh and compares the pixels
// 2 px inside the quadrangle, within tol (integers) or tol relative (floats).
int compareLinear(const cv::Mat& src, const Format& f, const double a[6], int dw, int dh, double tol) {
    double m[6];
    inverseOf(a, m);
    cv::Mat ref(dh, dw, src.type(), cv::Scalar::all(0)), got(dh, dw, src.type(), cv::Scalar::all(0));
    cv::warpAffine(src, ref, cv::Mat(2, 3, CV_64F, m), ref.size(), cv::INTER_LINEAR | cv::WARP_INVERSE_MAP,
                   cv::BORDER_CONSTANT);
    EXPECT_EQ(localWarpAffine2D(src.data, ImageSize{src.cols, src.rows}, int32_t(src.step),
                                ImageRect{0, 0, src.cols, src.rows}, got.data, int32_t(got.step),
                                ImageRect{0, 0, dw, dh}, warpFormatCode(f.type, f.layout), a, INTERP_LINEAR),
              STATUS_OK);
    double q[8];
    localAffineQuad2D(a, 0, 0, src.cols - 1, src.rows - 1, q);
    const bool positive = localQuadConvexity(q) == 1;
    cv::Mat g, r;
    got.convertTo(g, CV_64F);
    ref.convertTo(r, CV_64F);
    int compared = 0;
    for (int y = 0; y < dh; ++y)
        for (int x = 0; x < dw; ++x) {
            if (insideDistance(q, positive, x, y) <= 2.0) continue;
            for (int c = 0; c < f.channels; ++c) {
                const double gv = g.ptr<double>(y)[x * f.channels + c], rv = r.ptr<double>(y)[x * f.channels + c];
                const double t = f.cvDepth == CV_32F ? tol * std::fabs(rv) : tol;
                EXPECT_NEAR(gv, rv, t) << "depth " << f.cvDepth << " channels " << f.channels << " pixel (" << x
                                       << ", " << y << ") channel " << c;
                if (std::fabs(gv - rv) > t) return compared;
                ++compared;
            }
        }
    return compared;
}

const Format kLinearFormats[] = {{kWarp8u, kLayoutC1, CV_8U, 1},   {kWarp8u, kLayoutC3, CV_8U, 3},
                                 {kWarp8u, kLayoutC4, CV_8U, 4},   {kWarp16u, kLayoutC1, CV_16U, 1},
                                 {kWarp16u, kLayoutC3, CV_16U, 3}, {kWarp16u, kLayoutC4, CV_16U, 4},
                                 {kWarp32f, kLayoutC1, CV_32F, 1}, {kWarp32f, kLayoutC3, CV_32F, 3},
                                 {kWarp32f, kLayoutC4, CV_32F, 4}};

TEST(WarpOpenCV, LinearAgreesOnTheOneThirtySecondGrid) {
    // Linear parts of determinant +-1, 1/4 and 1 with dyadic inverses, and
    // quarter-pixel translations: every source point is a multiple of 1/16.
    const double matrices[][6] = {{1.5, 0.25, 5, 0.5, 0.75, 3},   {0.5, 0, 10.25, 0, 0.5, 12.5},
                                  {1, 0.5, 4, 0, 1, 8},           {0, -1, 50, 1, 0, 10.75},
                                  {-1, 0.5, 50, 0.5, 0.75, 4.25}, {1, 0, 3.5, 0, 1, 2.25}};
    cv::setRNGSeed(12);
    for (const Format& f : kLinearFormats) {
        cv::Mat src(33, 33, CV_MAKETYPE(f.cvDepth, f.channels));
        if (f.cvDepth == CV_32F) cv::randu(src, cv::Scalar::all(0.5), cv::Scalar::all(1.5));
        else cv::randu(src, cv::Scalar::all(0), cv::Scalar::all(f.cvDepth == CV_8U ? 256 : 65536));
        for (const auto& a : matrices) {
            SCOPED_TRACE(testing::Message() << "matrix " << a[0] << " " << a[1] << " " << a[3] << " " << a[4]);
            EXPECT_GT(compareLinear(src, f, a, 70, 60, f.cvDepth == CV_32F ? 1e-6 : 1.0), 100);
        }
    }
}

TEST(WarpOpenCV, LinearRotationOfASmoothImage) {
    // Gradients below 16 levels per pixel; rotation by 10 degrees about the centre.
    const int n = 61;
    const double t = 10.0 * M_PI / 180.0, c = std::cos(t), s = std::sin(t), h = (n - 1) / 2.0;
    const double a[6] = {c, -s, h - (c * h - s * h) + 4, s, c, h - (s * h + c * h) + 3};
    for (int channels : {1, 3, 4}) {
        cv::Mat src(n, n, CV_8UC(channels));
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x)
                for (int k = 0; k < channels; ++k)
                    src.ptr<uint8_t>(y)[x * channels + k] =
                        uint8_t(std::lround(127.5 + 120 * std::sin(0.09 * x + 0.7 * k) * std::cos(0.07 * y - 0.3 * k)));
        const Format f{kWarp8u, channels == 1 ? kLayoutC1 : channels == 3 ? kLayoutC3 : kLayoutC4, CV_8U, channels};
        EXPECT_GT(compareLinear(src, f, a, n + 8, n + 6, 2.0), 1000) << channels;
    }
}

}  // namespace

#else

TEST(WarpOpenCV, NotAvailableForThisTarget) { GTEST_SKIP() << "OpenCV is not available for this target"; }

#endif
