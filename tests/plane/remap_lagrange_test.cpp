// Lagrange-cubic figures: the Q14 table and the 32f coefficients, the 8u
// weights, rounding and table index at telling points, the window at the
// image's edges, exact samples on pixel positions.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "plane/remap/remap.h"

namespace {

TEST(LagrangeTable, TellingEntriesAndSums) {
    const int32_t telling[][3] = {{0, 16384, 0}, {512, 0, 16384}, {768, -1024, 9216}, {1024, 0, 0}, {1536, 0, 0}};
    for (const auto& e : telling) {
        EXPECT_EQ(lagrangeQ14Table[e[0]][0], e[1]) << e[0];
        EXPECT_EQ(lagrangeQ14Table[e[0]][1], e[2]) << e[0];
    }
    int32_t below = 0, above = 0, other = 0;
    for (int64_t t = 0; t <= 1536; ++t) {
        // Exact values: a = -(t-512)(t-1024)(t-1536) / 49152, b = t(t-1024)(t-1536) / 16384;
        // none lies halfway, and the stored entry is the nearest integer.
        const int64_t na = -(t - 512) * (t - 1024) * (t - 1536), nb = t * (t - 1024) * (t - 1536);
        EXPECT_NE(std::llabs(2 * na) % (2 * 49152), 49152) << t;
        EXPECT_NE(std::llabs(2 * nb) % (2 * 16384), 16384) << t;
        EXPECT_LE(std::fabs(double(lagrangeQ14Table[t][0]) - double(na) / 49152), 0.5) << t;
        EXPECT_LE(std::fabs(double(lagrangeQ14Table[t][1]) - double(nb) / 16384), 0.5) << t;
        const int32_t s = lagrangeQ14Table[t][0] + lagrangeQ14Table[t][1] + lagrangeQ14Table[1536 - t][1] +
                          lagrangeQ14Table[1536 - t][0];
        below += s == 16383;
        above += s == 16385;
        other += s != 16383 && s != 16384 && s != 16385;
    }
    EXPECT_EQ(below, 230);
    EXPECT_EQ(above, 230);
    EXPECT_EQ(other, 0);
}

TEST(LagrangeTable, CoefficientsOfThe32fForm) {
    const float want[5][4] = {{1, 1, 1, 1},
                              {0, 1, 0, 0},
                              {-1.0f / 3, -0.5f, 1, -1.0f / 6},
                              {0.5f, -1, 0.5f, 0},
                              {-1.0f / 6, 0.5f, -0.5f, 1.0f / 6}};
    for (int r = 0; r < 5; ++r)
        for (int k = 0; k < 4; ++k) EXPECT_EQ(lagrangeCoeffTable_32f[r][k], want[r][k]) << r << " " << k;
}

// One 8u point on an 8 x 4 image whose row 1 is `row` (other rows 0); y = 1
// puts all row weight on row 1.
int32_t lagrange8u(const std::vector<uint8_t>& row, float x, float y = 1.0f) {
    const int32_t w = static_cast<int32_t>(row.size());
    std::vector<uint8_t> img(static_cast<size_t>(w) * 4, 0);
    for (int32_t c = 0; c < w; ++c) img[w + c] = row[c];
    uint8_t d = 99;
    localRemapRowLagrange_8u_C1(img.data(), w, &d, &x, &y, 1, 0, 0, w - 1, 3, w - 1, 3);
    return d;
}

// Row value of four taps with Q14 weights, then the column pass at weight 16384.
int32_t q14Value(const int32_t w[4], const int32_t p[4]) {
    const int32_t r = (w[0] * p[0] + w[1] * p[1] + w[2] * p[2] + w[3] * p[3]) >> 8;
    const int32_t v = (r * 16384 + 0x80000) >> 20;
    return v < 0 ? 0 : v > 255 ? 255 : v;
}

TEST(Lagrange8u, WeightsAtTheEdges) {
    const std::vector<uint8_t> row = {200, 17, 90, 250, 3, 140, 66, 181};
    const int32_t left[4] = {row[0], row[1], row[2], row[3]}, right[4] = {row[4], row[5], row[6], row[7]};
    const int32_t w05[4] = {5120, 15360, -5120, 1024}, w15[4] = {-1024, 9216, 9216, -1024},
                  w25[4] = {1024, -5120, 15360, 5120};
    EXPECT_EQ(lagrange8u(row, 0.5f), q14Value(w05, left));
    EXPECT_EQ(lagrange8u(row, 1.5f), q14Value(w15, left));
    EXPECT_EQ(lagrange8u(row, 6.5f), q14Value(w25, right));  // xLast - 0.5
    EXPECT_EQ(lagrange8u(row, 7.0f), row[7]);                 // xLast: all weight on it
    for (int32_t c = 0; c < 8; ++c) EXPECT_EQ(lagrange8u(row, float(c)), row[c]) << c;
}

TEST(Lagrange8u, RoundingAndIndex) {
    EXPECT_EQ(lagrange8u({0, 0, 253, 253, 0, 0}, 1.5f), 127);  // 126.5 up
    EXPECT_EQ(lagrange8u({0, 0, 255, 255, 0, 0}, 1.5f), 128);  // 127.5 up
    EXPECT_EQ(lagrange8u({0, 255, 255, 255, 0, 0}, 1.5f), 255);  // 270.9 saturates
    // 512 u = 0.5 gives index 0 (tap 0 alone), 1.5 gives index 2 (ties to even).
    EXPECT_EQ(lagrange8u({0, 255, 0, 0, 0, 0}, 0.5f / 512), 0);
    EXPECT_EQ(lagrange8u({0, 255, 0, 0, 0, 0}, 1.5f / 512), 3);  // index 1 would give 1
    EXPECT_EQ(lagrange8u({0, 255, 0, 0, 0, 0}, 1.0f / 512), 1);
}

// Exact samples on pixel positions for the integer types; overshoot saturates.
TEST(LagrangeInteger, PixelPositionsAndSaturation) {
    const int32_t w = 6, h = 5;
    std::vector<uint16_t> u(w * h);
    std::vector<int16_t> s(w * h);
    for (int32_t k = 0; k < w * h; ++k) u[k] = static_cast<uint16_t>(k * 2183 + 7), s[k] = static_cast<int16_t>(k * 2183 - 30000);
    for (int32_t r = 0; r < h; ++r)
        for (int32_t c = 0; c < w; ++c) {
            const float x = float(c), y = float(r);
            uint16_t du = 0;
            int16_t ds = 0;
            localRemapRowLagrange_16u_C1(u.data(), 2 * w, &du, &x, &y, 1, 0, 0, w - 1, h - 1, w - 1, h - 1);
            localRemapRowLagrange_16s_C1(s.data(), 2 * w, &ds, &x, &y, 1, 0, 0, w - 1, h - 1, w - 1, h - 1);
            EXPECT_EQ(du, u[r * w + c]);
            EXPECT_EQ(ds, s[r * w + c]);
        }
    // A step 0, 65535, 65535, 0 along x undershoots and overshoots.
    const uint16_t stepU[4 * 4] = {0, 0, 65535, 65535, 0, 0, 65535, 65535, 0, 0, 65535, 65535, 0, 0, 65535, 65535};
    const int16_t stepS[4 * 4] = {-32768, -32768, 32767, 32767, -32768, -32768, 32767, 32767,
                                  -32768, -32768, 32767, 32767, -32768, -32768, 32767, 32767};
    const float xs[2] = {0.5f, 2.5f}, ys[2] = {1.0f, 1.0f};
    uint16_t du[2];
    int16_t ds[2];
    localRemapRowLagrange_16u_C1(stepU, 8, du, xs, ys, 2, 0, 0, 3, 3, 3, 3);
    localRemapRowLagrange_16s_C1(stepS, 8, ds, xs, ys, 2, 0, 0, 3, 3, 3, 3);
    EXPECT_EQ(du[0], 0);
    EXPECT_EQ(du[1], 65535);
    EXPECT_EQ(ds[0], -32768);
    EXPECT_EQ(ds[1], 32767);
}

}  // namespace
