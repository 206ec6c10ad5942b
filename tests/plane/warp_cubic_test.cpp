// Lagrange and Catmull-Rom rows of the warp: whole warps of every format
// against the scalar models (Lagrange: the remap Lagrange kernel fed with the
// float32 points of the double chain; Catmull-Rom: interior in float32 in
// its order, border through the pixel routines), a double-precision
// Catmull-Rom reference, worked figures at the path boundaries and integral
// points, the coordinate buffer's layout, planar rows with odd steps, reads
// kept inside the source at its four corners (guard pages), and a stored hash
// of fixed warps that both targets must reproduce.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "plane/remap/remap.h"
#include "plane/warp/warp.h"
#include "plane/warp_model_helper.h"
#include "support/page_guard.h"

namespace {

using warp_model::allFormats;
using warp_model::formatName;
using warp_model::Image;

Warp2DRowKernel kernelOf(int32_t fc, int32_t column) {
    return warp2DKernelTable[((fc >> 3) * 6 + (fc & 7)) * 4 + column];
}

using warp_model::fillValues;
double get(Image& im, int32_t p, int32_t x, int32_t y, int32_t e) { return warp_model::getValue(im, p, x, y, e); }
void put(Image& im, int32_t p, int32_t x, int32_t y, int32_t e, double v) { warp_model::putValue(im, p, x, y, e, v); }

struct WarpCase {
    ImageSize src;
    ImageRect srcRoi;
    ImageSize dst;
    ImageRect dstRoi;
    double c[6];
};

// Rotations, scalings, a mirror and shears; sources from 2 x 2 up, one 4 wide.
const WarpCase kCases[] = {
    {{13, 11}, {0, 0, 13, 11}, {20, 18}, {0, 0, 20, 18}, {1.21, 0.35, 1.5, -0.3, 1.1, 2.25}},
    {{9, 12}, {1, 2, 7, 9}, {17, 15}, {2, 1, 14, 13}, {-1.3, 0.2, 14.5, 0.15, 1.2, 0.5}},
    {{4, 9}, {0, 0, 4, 9}, {15, 14}, {0, 0, 15, 14}, {2.7, 0.6, 0.25, -0.4, 1.3, 1.0}},
    {{8, 4}, {0, 0, 8, 4}, {16, 12}, {0, 0, 16, 12}, {1.6, -0.2, 0.5, 0.1, 2.4, 0.75}},
    {{3, 3}, {0, 0, 3, 3}, {11, 11}, {0, 0, 11, 11}, {3.1, 0.9, 0.5, -0.7, 2.9, 3.25}},
    {{2, 2}, {0, 0, 2, 2}, {9, 9}, {0, 0, 9, 9}, {4.0, 1.0, 0.5, -1.0, 3.5, 3.0}},
    {{16, 10}, {0, 0, 16, 10}, {12, 8}, {1, 0, 10, 8}, {0.7, 0.05, 0.3, -0.04, 0.75, 0.1}},
    {{12, 12}, {0, 0, 12, 12}, {12, 12}, {0, 0, 12, 12}, {1, 0, 0, 0, 1, 0}},
};

ZeltStatus runWarp(int32_t mode, const Image& src, const WarpCase& wc, Image& dst) {
    Image& s = const_cast<Image&>(src);
    return localWarpAffine2D(s.arg(), wc.src, s.step(), wc.srcRoi, dst.arg(), dst.step(), wc.dstRoi, s.formatCode,
                             wc.c, mode);
}

TEST(WarpCubic, EveryFormatMatchesTheModelBitForBit) {
    for (int32_t mode : {INTERP_CUBIC_LAGRANGE, INTERP_CATMULL_ROM})
        for (int32_t fc : allFormats())
            for (size_t k = 0; k < sizeof(kCases) / sizeof(kCases[0]); ++k) {
                const WarpCase& wc = kCases[k];
                Image src(fc, wc.src.width, wc.src.height, 3, 5);
                fillValues(src, uint32_t(100 + k));
                Image dst(fc, wc.dst.width, wc.dst.height, 2, 3), want(fc, wc.dst.width, wc.dst.height, 2, 3);
                dst.fillRandom(7);
                want.fillRandom(7);
                const ZeltStatus s = runWarp(mode, src, wc, dst);
                const ZeltStatus m = warp_model::warpModel(mode, src, wc.srcRoi, want, wc.dstRoi, wc.c);
                ASSERT_EQ(s, m) << formatName(fc) << " case " << k;
                ASSERT_EQ(s, STATUS_OK);
                EXPECT_TRUE(dst.sameBytes(want)) << "mode " << mode << " " << formatName(fc) << " case " << k;
                EXPECT_TRUE(dst.guardsIntact());
            }
}

// Catmull-Rom in double over replicated edge taps.
double catmullReference(Image& src, int32_t p, int32_t e, double sx, double sy) {
    auto w = [](double t, double* o) {
        o[0] = -0.5 * t * (t - 1) * (t - 1);
        o[1] = 1.5 * t * t * t - 2.5 * t * t + 1;
        o[2] = -1.5 * t * t * t + 2 * t * t + 0.5 * t;
        o[3] = 0.5 * t * t * (t - 1);
    };
    const double ix = std::floor(sx), iy = std::floor(sy);
    double wx[4], wy[4];
    w(sx - ix, wx);
    w(sy - iy, wy);
    double v = 0;
    for (int b = 0; b < 4; ++b)
        for (int a = 0; a < 4; ++a) {
            const int32_t x = std::clamp(int32_t(ix) - 1 + a, 0, src.width - 1);
            const int32_t y = std::clamp(int32_t(iy) - 1 + b, 0, src.height - 1);
            v += wx[a] * wy[b] * get(src, p, x, y, e);
        }
    return v;
}

TEST(WarpCubic, CatmullRomIsCloseToADoublePrecisionReference) {
    // x' = 1.3 x + 0.2 y + 0.5, y' = -0.25 x + 1.1 y + 3: its inverse in double.
    const double c[6] = {1.3, 0.2, 0.5, -0.25, 1.1, 3.0};
    const double det = c[0] * c[4] - c[1] * c[3];
    for (int32_t fc : allFormats()) {
        Image src(fc, 14, 12);
        fillValues(src, 31);
        Image dst(fc, 24, 22), before(fc, 24, 22);
        dst.fillRandom(3);
        before.fillRandom(3);
        ASSERT_EQ(localWarpAffine2D(src.arg(), ImageSize{14, 12}, src.step(), ImageRect{0, 0, 14, 12}, dst.arg(),
                                    dst.step(), ImageRect{0, 0, 24, 22}, fc, c, INTERP_CATMULL_ROM),
                  STATUS_OK);
        const int32_t type = fc >> 3;
        int32_t checked = 0;
        for (int32_t y = 0; y < 22; ++y)
            for (int32_t x = 0; x < 24; ++x) {
                const double u = x - c[2], v = y - c[5];
                const double sx = (c[4] * u - c[1] * v) / det, sy = (-c[3] * u + c[0] * v) / det;
                // Pixels well inside the quadrangle (the spans cover them).
                if (sx < 0.01 || sy < 0.01 || sx > 12.99 || sy > 10.99) continue;
                ++checked;
                for (int32_t p = 0; p < dst.planes(); ++p)
                    for (int32_t e = 0; e < warp_model::channelsWritten(fc); ++e) {
                        const double ref = catmullReference(src, p, e, sx, sy), got = get(dst, p, x, y, e);
                        if (type == kWarp8u || type == kWarp16u) {
                            const double hi = type == kWarp8u ? 255 : 65535;
                            ASSERT_LE(std::fabs(got - std::clamp(ref, 0.0, hi)), 1.0)
                                << formatName(fc) << " (" << x << ", " << y << ")";
                        } else {
                            // Float points: the fraction carries float32 rounding.
                            ASSERT_LE(std::fabs(got - ref), 1e-5 * std::max(std::fabs(ref), 1000.0))
                                << formatName(fc) << " (" << x << ", " << y << ")";
                        }
                    }
                // AC4: channel 3 keeps its value.
                if ((fc & 7) == kLayoutAC4) ASSERT_EQ(std::memcmp(dst.at(0, x, y, 3), before.at(0, x, y, 3), 1 << 0), 0);
            }
        EXPECT_GT(checked, 150) << formatName(fc);
    }
}

// One pixel of the kernel of fc at source point (sx, sy) (a one-pixel span
// and a constant inverse), destination prefilled with 0x5A.
Image onePixel(int32_t column, Image& src, double sx, double sy) {
    const int32_t fc = src.formatCode;
    Image dst(fc, 1, 1);
    dst.fillByte(0x5A);
    const int32_t span[2] = {0, 0};
    const double inv[6] = {0, 0, sx, 0, 0, sy};
    float coords[2];
    kernelOf(fc, column)(src.arg(), dst.arg(), src.step(), dst.step(), 0, 0, span, inv, src.width - 1,
                         src.height - 1, coords);
    return dst;
}

TEST(WarpCubic, CatmullRomPathBoundariesAndRounding) {
    // 8u, one source row (the point's row 3, fy = 0) per case, f = 0.5 in x
    // (points from 2 on, where q = x + 1e-7 rounds back to x in float32):
    // taps 255, 255, 254, 254 give exactly 254.5, which the interior path
    // rounds to 254 (ties to even) and the border path to 255 (half up).
    // i = xLast - 2 = 5 is interior, xLast - 1 = 6 border (the clamped taps
    // repeat the edge column).
    const int32_t fc8 = warpFormatCode(kWarp8u, kLayoutC1);
    struct TieCase {
        double row[8];
        double x;
        double want;
    };
    const TieCase ties[] = {
        {{0, 255, 255, 254, 254, 0, 0, 0}, 2.5, 254},    // i = 2: interior
        {{0, 0, 0, 0, 255, 255, 254, 254}, 5.5, 254},    // i = 5: interior
        {{0, 0, 0, 0, 0, 255, 255, 254}, 6.5, 255},      // i = 6: taps 5, 6, 7, 7
        {{0, 0, 251, 255, 255, 251, 0, 0}, 3.5, 255},    // 255.5: 256 saturated
    };
    for (const TieCase& t : ties) {
        Image src(fc8, 8, 8);
        src.fillByte(0);
        for (int32_t x = 0; x < 8; ++x) put(src, 0, x, 3, 0, t.row[x]);
        Image d = onePixel(3, src, t.x, 3.0);
        EXPECT_EQ(get(d, 0, 0, 0, 0), t.want) << t.x;
    }

    // 64f: the left edge with f = 0.25 puts w0 + w1 = 0.796875 on column 0.
    const int32_t fc64 = warpFormatCode(kWarp64f, kLayoutC1);
    Image s64(fc64, 8, 8);
    s64.fillByte(0);
    for (int32_t y = 0; y < 8; ++y) put(s64, 0, 0, y, 0, 1.0);
    Image d64 = onePixel(3, s64, 0.25, 3.0);
    EXPECT_DOUBLE_EQ(get(d64, 0, 0, 0, 0), 0.796875);

    // Points near the boundaries and within 1e-7 below integers, against
    // the model on random data for every type.
    const double pts[] = {1.0, 5.0, 0.0, 6.0, 1.0 - 5e-8, 1.0 - 2e-7, 3.0 - 3e-8, 6.0 - 5e-8};
    for (int32_t type : {kWarp8u, kWarp16u, kWarp32f, kWarp64f}) {
        const int32_t fc = warpFormatCode(type, kLayoutC3);
        Image r(fc, 8, 8);
        fillValues(r, 9);
        for (double x : pts) {
            Image got = onePixel(3, r, x, 3.0 + 0.25);
            Image want(fc, 1, 1);
            want.fillByte(0x5A);
            const int32_t span[2] = {0, 0};
            const double inv[6] = {0, 0, x, 0, 0, 3.25};
            warp_model::catmullRows(fc, r.arg(), want.arg(), r.step(), want.step(), 0, 0, span, inv, 7, 7);
            EXPECT_TRUE(got.sameBytes(want)) << formatName(fc) << " " << x;
        }
    }
}

TEST(WarpCubic, CatmullRomPairStraddlingTheBoundaryTakesTheBorderPath) {
    // 32f C1: pixels at x = 0.75 (border) and 1.75 (interior) form one pair;
    // both go through the double border routine.  Pixel 1 alone would take
    // the float path: the results differ on this data in the last bits.
    const int32_t fc = warpFormatCode(kWarp32f, kLayoutC1);
    Image src(fc, 10, 10);
    fillValues(src, 12);
    int32_t differs = 0;
    for (double x0 : {0.75, 0.6180339887, 0.3333333}) {
        Image pair(fc, 2, 1), single(fc, 1, 1);
        pair.fillByte(0);
        single.fillByte(0);
        const int32_t span2[2] = {0, 1}, span1[2] = {0, 0};
        const double inv2[6] = {1, 0, x0, 0, 0, 4.3};
        const double inv1[6] = {0, 0, x0 + 1, 0, 0, 4.3};
        kernelOf(fc, 3)(src.arg(), pair.arg(), src.step(), pair.step(), 0, 0, span2, inv2, 9, 9, nullptr);
        kernelOf(fc, 3)(src.arg(), single.arg(), src.step(), single.step(), 0, 0, span1, inv1, 9, 9, nullptr);
        // The pair's second pixel equals the border routine's value.
        Image border(fc, 1, 1);
        border.fillByte(0);
        int32_t tx[4], ty[4];
        localCubicTaps(x0 + 1, 10, tx);
        localCubicTaps(4.3, 10, ty);
        const int32_t xo[4] = {tx[0], tx[1] - tx[0], tx[2] - tx[0], tx[3] - tx[0]};
        const int32_t yd[4] = {ty[3] - ty[0], ty[1] - ty[0], ty[2] - ty[1], ty[3] - ty[2]};
        const float fx = float(x0 + 1 + 1e-7) - float(int32_t(x0 + 1 + 1e-7));
        const float fy = float(4.3 + 1e-7) - 4.0f;
        localCubicPixel_32f(reinterpret_cast<const float*>(src.at(0, tx[0], ty[0], 0)), src.step(), 1,
                            reinterpret_cast<float*>(border.at(0, 0, 0, 0)), 1, fx, fy, xo, yd);
        EXPECT_EQ(std::memcmp(pair.at(0, 1, 0, 0), border.at(0, 0, 0, 0), 4), 0) << x0;
        differs += std::memcmp(pair.at(0, 1, 0, 0), single.at(0, 0, 0, 0), 4) != 0;
    }
    EXPECT_GT(differs, 0);
}

TEST(WarpCubic, Lagrange64fWeightsAtIntegralPoints) {
    // An impulse at column col; the result at x (y on row 3, t = 0) is the
    // weight of that tap.
    const int32_t fc = warpFormatCode(kWarp64f, kLayoutC1);
    auto weight = [&](double x, int32_t col) {
        Image src(fc, 8, 8);
        src.fillByte(0);
        for (int32_t y = 0; y < 8; ++y) put(src, 0, col, y, 0, 1.0);
        Image d = onePixel(2, src, x, 3.0);
        return get(d, 0, 0, 0, 0);
    };
    EXPECT_EQ(weight(3.0, 3), 1.0);  // t = 0: (0, 1, 0, -0)
    EXPECT_EQ(weight(3.0, 2), 0.0);
    EXPECT_EQ(weight(3.0, 4), 0.0);
    EXPECT_EQ(weight(0.0, 0), 1.0);  // t = -1: (1, -0, 0, -0)
    EXPECT_EQ(weight(0.0, 1), 0.0);
    EXPECT_EQ(weight(6.0, 4), 5.551115123125783e-17);  // t = 1, window 4..7
    EXPECT_EQ(weight(6.0, 6), 1.0);
    EXPECT_EQ(weight(7.0, 4), 1.1102230246251565e-16);  // t = 2
    EXPECT_EQ(weight(7.0, 7), 1.0);
    // Integral interior points return the sample.
    Image src(fc, 8, 8);
    fillValues(src, 5);
    for (int32_t y = 0; y <= 5; ++y)
        for (int32_t x = 0; x <= 5; ++x) {
            Image d = onePixel(2, src, x, y);
            EXPECT_EQ(get(d, 0, 0, 0, 0), get(src, 0, x, y, 0)) << x << "," << y;
        }
}

TEST(WarpCubic, LagrangeCoordinateRowsAndOutsidePoints) {
    // A one-pixel row writes x at element 0 and y at element 1.
    const int32_t fc = warpFormatCode(kWarp32f, kLayoutC1);
    Image src(fc, 6, 6), dst(fc, 4, 2);
    fillValues(src, 8);
    float coords[8];
    std::fill(coords, coords + 8, std::numeric_limits<float>::quiet_NaN());
    const int32_t spans[4] = {0, 2, 3, 3};  // three pixels, then one
    const double inv[6] = {0.5, 0.25, 1.0, -0.125, 0.75, 2.0};
    kernelOf(fc, 2)(src.arg(), dst.arg(), src.step(), dst.step(), 0, 1, spans, inv, 5, 5, coords);
    const double sx = 3 * inv[0] + (inv[1] + inv[2]), sy = 3 * inv[3] + (inv[4] + inv[5]);
    EXPECT_EQ(coords[0], float(sx));
    EXPECT_EQ(coords[1], float(sy));
    EXPECT_TRUE(std::isnan(coords[6]) && std::isnan(coords[7]));  // never written

    // Points 1 pixel outside the image are interpolated (bounds -1 and W),
    // beyond that left alone; the 64f member alike.
    for (int32_t f : {warpFormatCode(kWarp8u, kLayoutC1), warpFormatCode(kWarp16u, kLayoutC3),
                      warpFormatCode(kWarp32f, kLayoutP4), warpFormatCode(kWarp64f, kLayoutAC4)}) {
        Image s(f, 5, 4);
        fillValues(s, 4);
        Image d(f, 9, 1), before(f, 9, 1);
        d.fillByte(0x5A);
        before.fillByte(0x5A);
        const int32_t span[2] = {0, 8};
        const double b[6] = {1.0, 0, -2.0, 0, 0, 1.5};  // x from -2 to 6
        float buf[18];
        kernelOf(f, 2)(s.arg(), d.arg(), s.step(), d.step(), 0, 0, span, b, 4, 3, buf);
        for (int32_t x = 0; x < 9; ++x) {
            const bool same = std::memcmp(d.at(0, x, 0, 0), before.at(0, x, 0, 0), warp_model::elementBytes(f)) == 0;
            if (x == 0 || x == 8) EXPECT_TRUE(same) << formatName(f) << " x " << x;
        }
        EXPECT_TRUE(d.guardsIntact() && s.guardsIntact());
    }
}

// Planar rows with a destination step of no multiple of the element size
// equal C1 warps of each plane.  (Not 64f: the remap engine's planar and
// interleaved border routines sum their rows in different orders.)
TEST(WarpCubic, PlanarOddStepsEqualC1PlaneByPlane) {
    const WarpCase& wc = kCases[0];
    for (int32_t mode : {INTERP_CUBIC_LAGRANGE, INTERP_CATMULL_ROM})
        for (int32_t type : {kWarp8u, kWarp16u, kWarp32f}) {
            const int32_t fp = warpFormatCode(type, kLayoutP3), f1 = warpFormatCode(type, kLayoutC1);
            Image src(fp, wc.src.width, wc.src.height, 3);
            fillValues(src, 21);
            Image dst(fp, wc.dst.width, wc.dst.height, 1);
            dst.fillRandom(2);
            ASSERT_EQ(runWarp(mode, src, wc, dst), STATUS_OK);
            for (int32_t p = 0; p < 3; ++p) {
                Image s1(f1, wc.src.width, wc.src.height, 3), d1(f1, wc.dst.width, wc.dst.height, 1);
                std::memcpy(s1.plane(0), src.plane(p), size_t(src.step()) * wc.src.height);
                Image pre(fp, wc.dst.width, wc.dst.height, 1);
                pre.fillRandom(2);
                std::memcpy(d1.plane(0), pre.plane(p), size_t(pre.step()) * wc.dst.height);
                ASSERT_EQ(runWarp(mode, s1, wc, d1), STATUS_OK);
                EXPECT_EQ(std::memcmp(d1.plane(0), dst.plane(p), size_t(dst.step()) * wc.dst.height), 0)
                    << "mode " << mode << " type " << type << " plane " << p;
            }
        }
}

// Sources whose first byte follows a protected page and whose last byte
// precedes one: warps that reach all four corners, for both columns.
TEST(WarpCubic, ReadsStayInsideTheSourceAtItsCorners) {
    for (int32_t mode : {INTERP_CUBIC_LAGRANGE, INTERP_CATMULL_ROM})
        for (int32_t fc : allFormats()) {
            const int32_t w = 7, h = 5, planes = warp_model::planeCount(fc) ? warp_model::planeCount(fc) : 1;
            const int32_t step = w * warp_model::pixelStride(fc) * warp_model::elementBytes(fc);
            const size_t bytes = size_t(step) * h;
            for (int guard = 0; guard < 2; ++guard) {
                std::vector<std::unique_ptr<zelt_test::PageEnd<uint8_t>>> ends;
                std::vector<std::unique_ptr<zelt_test::PageStart<uint8_t>>> starts;
                std::vector<uint8_t*> ptr;
                for (int32_t p = 0; p < planes; ++p) {
                    uint8_t* q;
                    if (guard == 0) {
                        ends.push_back(std::make_unique<zelt_test::PageEnd<uint8_t>>(bytes));
                        q = ends.back()->data;
                    } else {
                        starts.push_back(std::make_unique<zelt_test::PageStart<uint8_t>>(bytes));
                        q = starts.back()->data;
                    }
                    std::mt19937 rng(p + 1);
                    for (size_t i = 0; i < bytes; ++i) q[i] = uint8_t(rng() % 64);  // finite floats
                    ptr.push_back(q);
                }
                void* srcArg = warp_model::planeCount(fc) ? static_cast<void*>(ptr.data()) : ptr[0];
                Image dst(fc, 30, 30);
                // A rotation by 180 degrees scaled up: the corners of the
                // image land on the corners of the covered region.
                static const double kTurn[6] = {-3.5, 0, 25, 0, -4.25, 20}, kShear[6] = {2.9, 0.1, 1, -0.1, 3.7, 1.5};
                for (const double* c : {kTurn, kShear}) {
                    EXPECT_EQ(localWarpAffine2D(srcArg, ImageSize{w, h}, step, ImageRect{0, 0, w, h}, dst.arg(),
                                                dst.step(), ImageRect{0, 0, 30, 30}, fc, c, mode),
                              STATUS_OK);
                }
                // Kernel calls at -1 and W, H (the Lagrange bounds) and beyond.
                const int32_t span[2] = {0, 11};
                const double inv[6] = {1.0, 0, -2.0, 0, 0, guard ? -1.0 : double(h)};
                float buf[24];
                kernelOf(fc, mode >> 1)(srcArg, dst.arg(), step, dst.step(), 0, 0, span, inv, w - 1, h - 1, buf);
                EXPECT_TRUE(dst.guardsIntact()) << formatName(fc);
            }
        }
}

uint64_t fnv(uint64_t h, const uint8_t* p, size_t n) {
    for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
    return h;
}

TEST(WarpCubic, StoredHashOfFixedWarpsIsTheSameOnBothTargets) {
    uint64_t h = 14695981039346656037ull;
    for (int32_t mode : {INTERP_NEAREST, INTERP_LINEAR, INTERP_CUBIC_LAGRANGE, INTERP_CATMULL_ROM})
        for (int32_t fc : allFormats())
            for (size_t k : {size_t(0), size_t(1), size_t(4)}) {
                const WarpCase& wc = kCases[k];
                Image src(fc, wc.src.width, wc.src.height);
                fillValues(src, uint32_t(k + 3));
                Image dst(fc, wc.dst.width, wc.dst.height);
                dst.fillByte(0x11);
                ASSERT_EQ(runWarp(mode, src, wc, dst), STATUS_OK);
                for (int32_t p = 0; p < dst.planes(); ++p)
                    h = fnv(h, dst.plane(p), size_t(dst.step()) * dst.height);
            }
    EXPECT_EQ(h, 11086920196624509498ull) << h;
}

}  // namespace
