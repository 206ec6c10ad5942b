// Catmull-Rom figures: the tap clamp, the double-precision edge pixels and
// their stores, and the row kernels' path choice, rounding, NaN points and
// the taps of the border path.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "plane/remap/remap.h"

namespace {

const double kNan = std::numeric_limits<double>::quiet_NaN();

TEST(CubicTaps, Table) {
    struct Case {
        double c;
        int32_t n, t[4];
    } cases[] = {
        {0.0, 10, {0, 0, 1, 2}},      {8.5, 10, {7, 8, 9, 9}},      {9.0, 10, {8, 9, 9, 9}},
        {3 - 5e-8, 10, {2, 3, 4, 5}}, {3 - 2e-7, 10, {1, 2, 3, 4}}, {-0.5, 10, {0, 0, 1, 2}},
        {-1.5, 10, {0, 0, 0, 1}},     {4.0, 1, {0, 0, 0, 0}},       {kNan, 10, {9, 0, 0, 0}},
        {1e300, 10, {9, 0, 0, 0}},    {-1e300, 10, {9, 0, 0, 0}},   {2147483644.0, 10, {9, 9, 9, 9}},
    };
    for (const Case& c : cases) {
        int32_t t[4] = {-7, -7, -7, -7};
        localCubicTaps(c.c, c.n, t);
        for (int k = 0; k < 4; ++k) EXPECT_EQ(t[k], c.t[k]) << c.c << " tap " << k;
    }
}

// A 4 x 4 block of one channel at consecutive taps.
template <class T, class F>
T pixel(const T (&b)[16], F fx, F fy) {
    const int32_t xo[4] = {0, 1, 2, 3}, yd[4] = {3, 1, 1, 1};
    T d{};
    if constexpr (sizeof(T) == 8) localCubicPixel_64f(b, 4 * sizeof(T), 1, &d, 1, fx, fy, xo, yd);
    else if constexpr (sizeof(T) == 4) localCubicPixel_32f(b, 4 * sizeof(T), 1, &d, 1, fx, fy, xo, yd);
    else if constexpr (sizeof(T) == 1) localCubicPixel_8u(b, 4, 1, &d, 1, fx, fy, xo, yd);
    else if constexpr (std::is_signed_v<T>) localCubicPixel_16s(b, 8, 1, &d, 1, fx, fy, xo, yd);
    else localCubicPixel_16u(b, 8, 1, &d, 1, fx, fy, xo, yd);
    return d;
}
// Every row (a, b, c, d); at fx = 0.5 the weights are -1/16, 9/16, 9/16, -1/16.
template <class T>
void rows(T (&b)[16], T a0, T a1, T a2, T a3) {
    for (int r = 0; r < 4; ++r) b[4 * r] = a0, b[4 * r + 1] = a1, b[4 * r + 2] = a2, b[4 * r + 3] = a3;
}

TEST(CubicPixel, Stores) {
    uint8_t b8[16];
    rows<uint8_t>(b8, 255, 255, 254, 254);  // 254.5
    EXPECT_EQ(pixel(b8, 0.5f, 0.0f), 255);
    rows<uint8_t>(b8, 0, 0, 1, 1);  // 0.5
    EXPECT_EQ(pixel(b8, 0.5f, 0.0f), 1);
    rows<uint8_t>(b8, 0, 255, 255, 0);  // 286.9
    EXPECT_EQ(pixel(b8, 0.5f, 0.0f), 255);
    rows<uint8_t>(b8, 255, 0, 0, 255);  // -31.9
    EXPECT_EQ(pixel(b8, 0.5f, 0.0f), 0);
    rows<uint8_t>(b8, 0, 7, 7, 0);  // 7.875
    EXPECT_EQ(pixel(b8, 0.5f, 0.0f), 8);
    EXPECT_EQ(pixel(b8, float(kNan), float(kNan)), 0);
    int16_t b16[16];
    rows<int16_t>(b16, -2, -2, -3, -3);  // -2.5
    EXPECT_EQ(pixel(b16, 0.5f, 0.0f), -2);
    rows<int16_t>(b16, -3, -3, -2, -2);  // -2.5 too
    EXPECT_EQ(pixel(b16, 0.5f, 0.0f), -2);
    rows<int16_t>(b16, 0, -3, -3, 1);  // -3.4375
    EXPECT_EQ(pixel(b16, 0.5f, 0.0f), -3);
    rows<int16_t>(b16, 32767, -32768, -32768, 32767);  // -40959.9
    EXPECT_EQ(pixel(b16, 0.5f, 0.0f), -32768);
    float bf[16];
    for (float v : {1e-39f, -1e-39f}) {
        rows<float>(bf, 0, v, 0, 0);
        const float d = pixel(bf, 0.0f, 0.0f);
        EXPECT_EQ(d, 0.0f);
        EXPECT_FALSE(std::signbit(d));
    }
    rows<float>(bf, 0, std::ldexp(1.0f, -126), 0, 0);
    EXPECT_EQ(pixel(bf, 0.0f, 0.0f), std::ldexp(1.0f, -126));
    EXPECT_TRUE(std::isnan(pixel(bf, float(kNan), 0.5f)));
}

// fx = fy = 0 gives tap (1, 1), fx = 1 tap (2, 1); a constant block stays.
TEST(CubicPixel, NodesAndConstants) {
    uint8_t b8[16];
    int16_t b16[16];
    float bf[16];
    double bd[16];
    for (int k = 0; k < 16; ++k) b8[k] = uint8_t(k * 17 + 3), b16[k] = int16_t(k * 1999 - 15000), bf[k] = k * 1.7f - 9, bd[k] = k * 2.3 - 11;
    EXPECT_EQ(pixel(b8, 0.0f, 0.0f), b8[5]);
    EXPECT_EQ(pixel(b16, 0.0f, 0.0f), b16[5]);
    EXPECT_EQ(pixel(bf, 0.0f, 0.0f), bf[5]);
    EXPECT_EQ(pixel(bd, 0.0, 0.0), bd[5]);
    EXPECT_EQ(pixel(b8, 1.0f, 0.0f), b8[6]);
    EXPECT_EQ(pixel(bf, 1.0f, 0.0f), bf[6]);
    for (int k = 0; k < 16; ++k) b8[k] = 77, b16[k] = -1, bf[k] = 3.25f, bd[k] = -0.1;
    for (float f : {0.0f, 0.125f, 0.3f, 0.5f, 0.77f, 0.999f})
        for (float g : {0.0f, 0.41f, 0.9f}) {
            EXPECT_EQ(pixel(b8, f, g), 77);
            EXPECT_EQ(pixel(b16, f, g), -1);
            EXPECT_EQ(pixel(bf, f, g), 3.25f);
            EXPECT_NEAR(pixel(bd, double(f), double(g)), -0.1, 1e-15);
        }
}

// AC4 leaves element 3; planar writes element dstIndex of each row only.
TEST(CubicPixel, ChannelsAndPlanes) {
    std::vector<uint8_t> src(4 * 4 * 4);
    for (size_t k = 0; k < src.size(); ++k) src[k] = uint8_t(k * 13);
    const int32_t xo[4] = {0, 1, 2, 3}, yd[4] = {3, 1, 1, 1};
    uint8_t d[4] = {9, 9, 9, 9};
    localCubicPixel_8u(src.data(), 16, 4, d, 3, 0.0f, 0.0f, xo, yd);
    EXPECT_EQ(d[0], src[16 + 4]);
    EXPECT_EQ(d[1], src[16 + 5]);
    EXPECT_EQ(d[2], src[16 + 6]);
    EXPECT_EQ(d[3], 9);
    std::vector<uint8_t> planes[4], rows[4];
    const uint8_t* sp[4];
    uint8_t* dp[4];
    for (int p = 0; p < 4; ++p) {
        planes[p].assign(16, 0);
        for (int k = 0; k < 16; ++k) planes[p][k] = uint8_t(p * 50 + k);
        rows[p].assign(5, 9);
        sp[p] = planes[p].data();
        dp[p] = rows[p].data();
    }
    localCubicPixel_8u_P(sp, 4, 0, dp, 2, 4, 0.0f, 0.0f, xo, yd);
    for (int p = 0; p < 4; ++p)
        for (int i = 0; i < 5; ++i) EXPECT_EQ(rows[p][i], i == 2 ? p * 50 + 5 : 9) << p << " " << i;
}

// One 8u C1 point on a 10 x 6 image (xLast 9, yLast 5).
uint8_t catmull8u(const std::vector<uint8_t>& img, float x, float y) {
    uint8_t d = 99;
    localRemapRowCatmullRom_8u_C1(img.data(), 10, &d, &x, &y, 1, 0, 0, 9, 5, 9, 5);
    return d;
}
std::vector<uint8_t> imageWithRow(std::initializer_list<std::pair<int, uint8_t>> cols) {
    std::vector<uint8_t> img(60, 0);
    for (int r = 0; r < 6; ++r)
        for (auto [c, v] : cols) img[r * 10 + c] = v;
    return img;
}

TEST(CatmullRomRow, PathChoiceAndRounding) {
    // Exact 2.5 from (5, 3, 2, 0) at ix - 1 .. ix + 2: the fast path (ix 1 .. 7
    // with y on row 2) rounds ties to even, the border path (y on row 0) up.
    for (int ix = 1; ix <= 7; ++ix) {
        const auto img = imageWithRow({{ix - 1, 5}, {ix, 3}, {ix + 1, 2}, {ix + 2, 0}});
        EXPECT_EQ(catmull8u(img, ix + 0.5f, 2.0f), 2) << ix;
        EXPECT_EQ(catmull8u(img, ix + 0.5f, 0.0f), 3) << ix;
        EXPECT_EQ(catmull8u(img, ix + 0.5f, 5.0f), 3) << ix;
    }
    // ix 0, 8: border path with the edge column repeated, exact 0.5 rounds up.
    EXPECT_EQ(catmull8u(imageWithRow({{0, 1}}), 0.5f, 2.0f), 1);
    EXPECT_EQ(catmull8u(imageWithRow({{9, 1}}), 8.5f, 2.0f), 1);
    EXPECT_EQ(catmull8u(imageWithRow({{9, 201}}), 9.0f, 2.0f), 201);
    // Just below an integer the nudge moves the base index up and the border
    // taps follow that index: (1 - 2^-23) and (2 - 2^-23) on row 0 sample the
    // column on their right, not the one to the left.
    EXPECT_EQ(catmull8u(imageWithRow({{1, 200}}), 1.0f - std::ldexp(1.0f, -23), 0.0f), 200);
    EXPECT_EQ(catmull8u(imageWithRow({{2, 200}}), 2.0f - std::ldexp(1.0f, -23), 0.0f), 200);
    EXPECT_EQ(catmull8u(imageWithRow({{1, 200}}), 0.99999994f, 2.0f), 200);
}

TEST(CatmullRomRow, NanPointsAndTheBorderFlush) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float xs[3] = {nan, 2.0f, nan}, ys[3] = {2.0f, nan, nan};
    std::vector<uint8_t> u8(60, 50);
    uint8_t d8[3] = {9, 9, 9};
    localRemapRowCatmullRom_8u_C1(u8.data(), 10, d8, xs, ys, 3, 0, 0, 9, 5, 9, 5);
    for (uint8_t v : d8) EXPECT_EQ(v, 0);
    std::vector<uint16_t> u16(60, 50);
    uint16_t d16[3] = {9, 9, 9};
    localRemapRowCatmullRom_16u_C1(u16.data(), 20, d16, xs, ys, 3, 0, 0, 9, 5, 9, 5);
    for (uint16_t v : d16) EXPECT_EQ(v, 0);
    // 1e-39 everywhere: the fast path stores the sum as computed, the border
    // path flushes it to +0.
    std::vector<float> f(60, 1e-39f);
    const float px[4] = {nan, 4.25f, 0.25f, 4.25f}, py[4] = {1.0f, 2.0f, 2.0f, 0.0f};
    float df[4] = {9, 9, 9, 9};
    localRemapRowCatmullRom_32f_C1(f.data(), 40, df, px, py, 4, 0, 0, 9, 5, 9, 5);
    EXPECT_TRUE(std::isnan(df[0]));
    EXPECT_NE(df[1], 0.0f);
    EXPECT_NEAR(df[1], 1e-39f, 1e-44f);
    EXPECT_EQ(df[2], 0.0f);
    EXPECT_FALSE(std::signbit(df[2]));
    EXPECT_EQ(df[3], 0.0f);
    std::vector<double> g(60, 3.0);
    const double gx[2] = {kNan, 1.0}, gy[2] = {1.0, kNan};
    double dg[2] = {9, 9};
    localRemapRowCatmullRom_64f_C1(g.data(), 80, dg, gx, gy, 2, 0, 0, 9, 5, 9, 5);
    EXPECT_TRUE(std::isnan(dg[0]) && std::isnan(dg[1]));
}

}  // namespace
