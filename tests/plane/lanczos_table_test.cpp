// The Lanczos-3 weight table and the clamped six-tap rule.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

#include "plane/remap_lanczos_smooth/lanczos.h"
#include "support/test_util.h"

namespace {

// Reference value in double precision: sinc(t) times sinc(t/3), the yardstick for the float table.
double lanczos3(double t) {
    // Without this case both quotients would be 0/0, giving NaN.
    if (t == 0.0) return 1.0;
    // The sine of a rounded multiple of pi is not exactly zero, so the end of the support is cut
    // off explicitly.
    if (std::fabs(t) >= 3.0) return 0.0;
    const double p = M_PI * t, q = M_PI * t / 3.0;
    return (std::sin(p) / p) * (std::sin(q) / q);
}

TEST(LanczosTable, WithinBoundOfTheKernel) {
    // Index k stands for a distance of k/100, so entry 150 is compared with the kernel at 1.5.
    for (int k = 0; k <= 300; ++k)
        EXPECT_LE(std::fabs(double(lanczos3Table_32f[k]) - lanczos3(k / 100.0)), 9e-8) << "k = " << k;
}

TEST(LanczosTable, SignsZerosAndExtremes) {
    const float* t = lanczos3Table_32f;
    EXPECT_EQ(zelt_test::bits(t[0]), zelt_test::bits(1.0f));
    // Comparing bits also rejects -0.0, which an ordinary float comparison would accept as equal
    // to zero.
    for (int k : {100, 200, 300, 301}) EXPECT_EQ(zelt_test::bits(t[k]), 0u) << k;  // +0.0 exactly
    int minAt = 0, maxSecondLobeAt = 201;
    for (int k = 0; k <= 301; ++k) {
        if (k < 100 || (k > 200 && k < 300)) {
            EXPECT_GT(t[k], 0.0f) << k;
        } else if (k > 100 && k < 200) {
            EXPECT_LT(t[k], 0.0f) << k;
        }
        // The strict comparison keeps the lowest index if two entries tie.
        if (t[k] < t[minAt]) minAt = k;
        if (k > 200 && t[k] > t[maxSecondLobeAt]) maxSecondLobeAt = k;
    }
    EXPECT_EQ(minAt, 137);
    EXPECT_EQ(maxSecondLobeAt, 231);
}

// The entries the worked figures rest on are the float32 nearest to these
// decimals (four of them are not the nearest float to the kernel's value).
TEST(LanczosTable, PinnedEntries) {
    const struct {
        int k;
        const char* decimal;
    } pins[] = {{50, "0.607927084"},   {72, "0.309271455"},   {137, "-0.147255003"},
                {150, "-0.135094911"}, {231, "0.0311567094"}, {250, "0.0243170895"}};
    for (const auto& p : pins)
        EXPECT_EQ(zelt_test::bits(lanczos3Table_32f[p.k]), zelt_test::bits(std::strtof(p.decimal, nullptr)))
            << "T[" << p.k << "]";
    // The entry is so small that the general 9e-8 bound would say little about it, hence the
    // tighter tolerance.
    EXPECT_NEAR(lanczos3Table_32f[299], 0.00001118, 5e-9);
}

struct TapsCase {
    double c;
    int32_t n;
    int32_t expect[6];
};

TEST(LanczosTaps, Cases) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Expected indices are the truncated centre minus 2 through plus 3, each clamped to 0..n-1:
    // 8.2 gives 6..11, so the last three become 9. The NaN, infinite and out-of-range rows match a
    // centre of INT32_MIN, where subtracting 2 or 1 wraps to a large positive index (9) and the
    // rest stay negative (0).
    const TapsCase cases[] = {
        {0.5, 10, {0, 0, 0, 1, 2, 3}},
        {8.2, 10, {6, 7, 8, 9, 9, 9}},
        {4.0, 10, {2, 3, 4, 5, 6, 7}},
        {3.9999999, 10, {2, 3, 4, 5, 6, 7}},  // the 1e-7 bias reaches the integer
        {-1.5, 10, {0, 0, 0, 0, 1, 2}},       // truncation toward zero
        {-7.0, 10, {0, 0, 0, 0, 0, 0}},
        {5.5, 1, {0, 0, 0, 0, 0, 0}},
        {nan, 10, {9, 9, 0, 0, 0, 0}},
        {inf, 10, {9, 9, 0, 0, 0, 0}},
        {-inf, 10, {9, 9, 0, 0, 0, 0}},
        {2147483648.0, 10, {9, 9, 0, 0, 0, 0}},
        {-2147483648.0, 10, {9, 9, 0, 0, 0, 0}},
        {2147483646.5, 10, {9, 9, 9, 9, 0, 0}},  // i - 2 + k wraps past INT32_MAX (no undefined overflow)
    };
    for (const auto& tc : cases) {
        // -5 is never a valid index, so an unwritten tap shows up; the two 77s catch writes past
        // the sixth.
        int32_t out[8] = {-5, -5, -5, -5, -5, -5, 77, 77};
        localLanczosTaps(tc.c, tc.n, out);
        for (int k = 0; k < 6; ++k) EXPECT_EQ(out[k], tc.expect[k]) << "c = " << tc.c << ", k = " << k;
        EXPECT_EQ(out[6], 77);
        EXPECT_EQ(out[7], 77);
    }
}

}  // namespace
