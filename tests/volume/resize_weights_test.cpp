// Cubic weight generators: exact values at the nodes and at chosen fractions,
// NaN and count handling, and agreement with the closed forms of the kernels.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "support/test_util.h"
#include "volume/resize/resize_weights.h"
#include "zelt.h"

namespace {

using zelt_test::bits;

struct WeightCase {
    int32_t mode;
    float t;
    double w[4];  // the expected float32 values, written as doubles
};

// Exact float32 results, including the last-bit effects of the operation order
// (Lagrange's 2^-53 at d = 1) and the cut-off of d = 2.
const WeightCase kCases[] = {
    {INTERP_CATMULL_ROM, 0.0f, {0, 1, 0, 0}},
    {INTERP_CUBIC_BSPLINE, 0.0f, {0.1666666716337204, 0.6666666865348816, 0.1666666716337204, 0}},
    {INTERP_CUBIC_BC, 0.0f, {0.0833333358168602, 0.8333333134651184, 0.0833333358168602, 0}},
    {INTERP_CUBIC_LAGRANGE, 0.0f, {1.1102230246251565e-16, 1, 1.1102230246251565e-16, 0}},
    {INTERP_CUBIC_LAGRANGE, 0.5f, {-0.0625, 0.5625, 0.5625, -0.0625}},
    {INTERP_CATMULL_ROM, 0.5f, {-0.0625, 0.5625, 0.5625, -0.0625}},
    {INTERP_CUBIC_BSPLINE, 0.5f, {0.02083333395421505, 0.4791666567325592, 0.4791666567325592, 0.02083333395421505}},
    {INTERP_CUBIC_BC, 0.5f, {-0.02708333358168602, 0.5270833373069763, 0.5270833373069763, -0.02708333358168602}},
    {INTERP_CUBIC_LAGRANGE, 0.25f, {-0.0546875, 0.8203125, 0.2734375, -0.0390625}},
    {INTERP_CATMULL_ROM, 0.25f, {-0.0703125, 0.8671875, 0.2265625, -0.0234375}},
    // The largest float below 1: x0 rounds to -2, distances (-2, -1, 0, 1).
    {INTERP_CATMULL_ROM, 0.99999994f, {0, 0, 1, 0}},
};

TEST(CubicWeights, ExactTable) {
    for (const WeightCase& c : kCases) {
        float w[4];
        localCubicWeightsFor(c.mode)(&c.t, 1, w);
        for (int j = 0; j < 4; ++j)
            EXPECT_EQ(bits(w[j]), bits(static_cast<float>(c.w[j])))
                << "mode " << c.mode << " t " << c.t << " tap " << j << ": " << w[j];
    }
}

// Mitchell-Netravali general form (and the Lagrange polynomial) in long
// double: the generators must agree to float32 rounding plus a little.
long double referenceWeight(int32_t mode, long double x) {
    long double d = std::fabs(x);
    if (mode == INTERP_CUBIC_LAGRANGE) {
        if (d < 1) return d * d * d / 2 - d * d - d / 2 + 1;
        if (d < 2) return -d * d * d / 6 + d * d - 11 * d / 6 + 1;
        return 0;
    }
    long double B = mode == INTERP_CUBIC_BSPLINE ? 1 : mode == INTERP_CATMULL_ROM ? 0 : 0.5L;
    long double C = mode == INTERP_CUBIC_BSPLINE ? 0 : mode == INTERP_CATMULL_ROM ? 0.5L : 0.3L;
    if (d < 1) return ((12 - 9 * B - 6 * C) * d * d * d + (-18 + 12 * B + 6 * C) * d * d + (6 - 2 * B)) / 6;
    if (d < 2)
        return ((-B - 6 * C) * d * d * d + (6 * B + 30 * C) * d * d + (-12 * B - 48 * C) * d + (8 * B + 24 * C)) / 6;
    return 0;
}

TEST(CubicWeights, AgreeWithClosedFormsAndSumToOne) {
    std::vector<float> t;
    for (int i = 0; i < 1000; ++i) t.push_back(static_cast<float>(i) / 1000.0f);
    std::vector<float> w(4 * t.size());
    for (int32_t mode : {4, 5, 6, 7}) {
        localCubicWeightsFor(mode)(t.data(), static_cast<int32_t>(t.size()), w.data());
        for (size_t k = 0; k < t.size(); ++k) {
            // The generators work from x0 = -1 - t rounded to float32.
            float x0 = -1.0f - t[k];
            long double sum = 0;
            for (int j = 0; j < 4; ++j) {
                long double ref = referenceWeight(mode, static_cast<long double>(x0) + j);
                EXPECT_NEAR(w[4 * k + j], static_cast<double>(ref), 1e-7) << "mode " << mode << " t " << t[k];
                sum += w[4 * k + j];
            }
            EXPECT_NEAR(static_cast<double>(sum), 1.0, 4e-7) << "mode " << mode << " t " << t[k];
        }
    }
}

TEST(CubicWeights, SymmetricAtHalf) {
    const float t = 0.5f;
    for (int32_t mode : {4, 5, 6, 7}) {
        float w[4];
        localCubicWeightsFor(mode)(&t, 1, w);
        EXPECT_EQ(bits(w[0]), bits(w[3])) << mode;
        EXPECT_EQ(bits(w[1]), bits(w[2])) << mode;
    }
}

TEST(CubicWeights, NotANumberGivesOnesAndCountBelowOneWritesNothing) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (int32_t mode : {4, 5, 6, 7}) {
        float w[8] = {7, 7, 7, 7, 7, 7, 7, 7};
        const float t[2] = {nan, 0.0f};
        localCubicWeightsFor(mode)(t, 1, w);
        for (int j = 0; j < 4; ++j) EXPECT_EQ(w[j], 1.0f);
        for (int j = 4; j < 8; ++j) EXPECT_EQ(w[j], 7.0f) << "only count entries are written";
        for (int32_t count : {0, -3}) {
            float u[4] = {7, 7, 7, 7};
            localCubicWeightsFor(mode)(nullptr, count, u);
            for (float v : u) EXPECT_EQ(v, 7.0f);
        }
    }
    EXPECT_EQ(localCubicWeightsFor(INTERP_LINEAR), nullptr);
}

}  // namespace
