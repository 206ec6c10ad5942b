// Conversions of the filter's sums into 16-bit voxels: the listed figures
// of each mode, and the vector steps against the scalar model for every
// width up to 40.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <random>
#include <vector>

#include "volume/filter/filter.h"
#include "volume/filter_model_helper.h"

namespace {

// Checks the library's conversions of filter sums to 16 bits in two ways: against listed results
// for ties, saturation and range ends, and against filter_model on random input. The two row
// wrappers run a library row function on a buffer with spare elements at its end and return only
// the converted part. Single 64-bit sums go through a FilterScaling that localFilterScaling builds
// from the divisor, and the last test checks the fields of that record.
constexpr int16_t kSentinel = 0x7A5A;

std::vector<int16_t> scale32s(const std::vector<int32_t>& a, float scale, int32_t shift) {
    std::vector<int16_t> d(a.size() + 8, kSentinel);
    localScaleRow_32s16s(a.data(), d.data(), scale, shift, static_cast<int32_t>(a.size()));
    // A vector store running past the requested width would overwrite one of the 8 spare elements.
    for (size_t i = a.size(); i < d.size(); ++i) EXPECT_EQ(d[i], kSentinel);
    d.resize(a.size());
    return d;
}

std::vector<int16_t> scale32f(const std::vector<float>& f, float scale) {
    std::vector<int16_t> d(f.size() + 8, kSentinel);
    localScaleRow_32f16s(f.data(), d.data(), static_cast<int32_t>(f.size()), scale);
    for (size_t i = f.size(); i < d.size(); ++i) EXPECT_EQ(d[i], kSentinel);
    d.resize(f.size());
    return d;
}

// Each figure repeated 19 times so that it passes through the 16-, 8- and
// 4-wide steps and the single tail.
struct Figure32s {
    int32_t a;
    float scale;
    int32_t shift;
    int16_t expect;
};

TEST(FilterScale, SumRowFigures) {
    const float third = 1.0f / 3.0f;
    // With shift 1, 5 is the tie 2.5 and goes to 2, while -1 is -0.5 and goes to 0. With shift 30,
    // 3 << 29 is 1.5 and gives 2, and 1 << 29 is 0.5 and gives 0.
    const Figure32s figures[] = {
        {3, 1, 1, 2}, {5, 1, 1, 2}, {-1, 1, 1, 0}, {-3, 1, 1, -2}, {-5, 1, 1, -2},
        {40000, 1, 0, 32767}, {-40000, 1, 0, -32768},
        {3, third, 0, 1}, {-100000, third, 0, -32768},
        {12345, -1.0f, 0, -12345}, {-32768, -1.0f, 0, 32767}, {INT32_MIN, -1.0f, 0, 32767}, {INT32_MAX, -1.0f, 0, -32768},
        // The rounding of a shift cannot wrap near the top of the range.
        {INT32_MAX, 1, 1, 32767}, {INT32_MAX, 1, 30, 2}, {INT32_MIN, 1, 30, -2}, {INT32_MIN, 1, 1, -32768},
        {(3 << 29), 1, 30, 2}, {(1 << 29), 1, 30, 0},
    };
    for (const Figure32s& f : figures) {
        SCOPED_TRACE(testing::Message() << "a " << f.a << " scale " << f.scale << " shift " << f.shift);
        for (int16_t v : scale32s(std::vector<int32_t>(19, f.a), f.scale, f.shift)) ASSERT_EQ(v, f.expect);
        // Holds the model to the same literals, so that the comparisons in the next test rest on
        // checked rounding.
        EXPECT_EQ(filter_model::scale32s(f.a, f.scale, f.shift), f.expect);
    }
}

TEST(FilterScale, SumRowStepsEqualTheModelForEveryWidth) {
    std::mt19937 rng(3);
    std::uniform_int_distribution<int32_t> wide(INT32_MIN, INT32_MAX), near(-80000, 80000);
    // A shift of 30 leaves only results from -2 to 2, so it tests rounding, while scale 1 with
    // shift 0 tests plain saturation.
    const struct { float scale; int32_t shift; } modes[] = {
        {1.0f, 0}, {1.0f, 1}, {1.0f, 3}, {1.0f, 30}, {1.0f / 6.0f, 0}, {-0.5f, 0}, {1.0f / 14.0f, 0}, {-1.0f, 0}};
    for (const auto& m : modes)
        for (int32_t w = 1; w <= 40; ++w) {
            std::vector<int32_t> a(w);
            // Every third value spans all of int32_t and mostly saturates at the larger scales;
            // its neighbours stay within 80000, so clamped and unclamped lanes meet in one vector.
            for (int32_t x = 0; x < w; ++x) a[x] = x % 3 == 0 ? wide(rng) : near(rng);
            const std::vector<int16_t> d = scale32s(a, m.scale, m.shift);
            for (int32_t x = 0; x < w; ++x)
                ASSERT_EQ(d[x], filter_model::scale32s(a[x], m.scale, m.shift))
                    << "w " << w << " x " << x << " a " << a[x] << " shift " << m.shift << " scale " << m.scale;
        }
}

TEST(FilterScale, FloatRowFiguresAndEveryWidth) {
    // 0.49999997f is the float just below one half: adding 0.5f in single precision would round up
    // to 1, so a step that adds half and truncates fails here. 32766.5f is a tie that goes down to
    // the even 32766.
    const float in[] = {2.5f, -2.5f, 3.5f, 32766.5f, 40000.0f, -40000.0f, 0.5f, -0.5f, 1.5f, 0.49999997f};
    const int16_t out[] = {2, -2, 4, 32766, 32767, -32768, 0, 0, 2, 0};
    for (size_t i = 0; i < sizeof in / sizeof in[0]; ++i)
        for (int16_t v : scale32f(std::vector<float>(11, in[i]), 1.0f)) ASSERT_EQ(v, out[i]) << in[i];

    std::mt19937 rng(9);
    std::uniform_int_distribution<int32_t> half(-90000, 90000);
    std::uniform_real_distribution<float> any(-50000.0f, 50000.0f);
    for (float scale : {1.0f, 0.125f, 1.0f / 27.0f, -1.0f / 6.0f})
        for (int32_t w = 1; w <= 40; ++w) {
            std::vector<float> f(w);
            // Even positions hold multiples of 0.5, so at scale 1 about half of them are exact
            // ties, which purely random floats would seldom hit.
            for (int32_t x = 0; x < w; ++x) f[x] = x & 1 ? any(rng) : 0.5f * static_cast<float>(half(rng));
            const std::vector<int16_t> d = scale32f(f, scale);
            for (int32_t x = 0; x < w; ++x)
                ASSERT_EQ(d[x], filter_model::scale32f(f[x], scale)) << "w " << w << " f " << f[x];
        }
}

TEST(FilterScale, SingleSumFigures) {
    // Divisor 14 gives ties without being a power of two: 91 / 14 = 6.5 goes to 6 and 105 / 14 =
    // 7.5 goes to 8.
    const struct { int32_t divisor; int64_t sum; int32_t expect; } figures[] = {
        {2, 7, 4}, {2, 5, 2}, {2, -5, -2}, {14, 91, 6}, {14, 105, 8}, {14, -91, -6}, {14, -105, -8},
        {1, 40000, 32767}, {1, -40000, -32768}, {1, INT64_C(1) << 40, 32767},
        {-1, -32768, 32767}, {-1, 5, -5}, {8, -(INT64_C(1) << 40), -32768}, {8, 12, 2}, {8, 20, 2}, {8, -12, -2},
        {3, 1, 0}, {3, -1, 0}, {6, 9, 2}, {6, 15, 2}, {INT32_MIN, INT64_C(3) << 31, -3}, {1024, 1536, 2},
    };
    for (const auto& f : figures) {
        const FilterScaling s = localFilterScaling(f.divisor);
        EXPECT_EQ(localScaleSum64_16s(&s, f.sum), f.expect) << f.divisor << " " << f.sum;
        EXPECT_EQ(filter_model::scale64(f.sum, f.divisor), f.expect) << f.divisor << " " << f.sum;
    }
    std::mt19937 rng(2);
    std::uniform_int_distribution<int64_t> sums(-(INT64_C(1) << 33), INT64_C(1) << 33);
    // 123456789 has no exact float and becomes 123456792, so library and model must round the
    // divisor alike.
    for (int32_t divisor : {1, 2, 8, 1 << 30, 3, 14, -2, -7, INT32_MIN, 123456789})
        for (int i = 0; i < 2000; ++i) {
            // Odd rounds use sums up to 2^33, beyond 32 bits; even rounds shift them down to at
            // most 2^17, so that small divisors also give results that do not saturate.
            const int64_t sum = i & 1 ? sums(rng) : sums(rng) >> 16;
            const FilterScaling s = localFilterScaling(divisor);
            ASSERT_EQ(localScaleSum64_16s(&s, sum), filter_model::scale64(sum, divisor)) << divisor << " " << sum;
        }
}

TEST(FilterScale, DivisorModes) {
    // Only positive powers of two from 2 up take the shift; -2, -8 and INT32_MIN go by reciprocal.
    const struct { int32_t d, mode, shift; } cases[] = {
        {1, FILTER_SCALE_NONE, 0}, {2, FILTER_SCALE_SHIFT, 1}, {8, FILTER_SCALE_SHIFT, 3},
        {1 << 30, FILTER_SCALE_SHIFT, 30}, {6, FILTER_SCALE_RECIPROCAL, 0}, {-2, FILTER_SCALE_RECIPROCAL, 0},
        {-8, FILTER_SCALE_RECIPROCAL, 0}, {-1, FILTER_SCALE_RECIPROCAL, 0}, {INT32_MIN, FILTER_SCALE_RECIPROCAL, 0}};
    for (const auto& c : cases) {
        const FilterScaling s = localFilterScaling(c.d);
        EXPECT_EQ(s.scaleMode, c.mode) << c.d;
        EXPECT_EQ(s.shift, c.shift) << c.d;
        EXPECT_EQ(s.divisorF, static_cast<float>(c.d));
        // roundHalf is compared in shift mode only, as 1 << (shift - 1) has no meaning for shift
        // 0. For divisor 8 it is 4.
        if (c.mode == FILTER_SCALE_SHIFT) {
            EXPECT_EQ(s.roundHalf, 1 << (c.shift - 1));
        }
        EXPECT_EQ(s.scale, c.mode == FILTER_SCALE_RECIPROCAL ? 1.0f / static_cast<float>(c.d) : 1.0f);
    }
}

}  // namespace
