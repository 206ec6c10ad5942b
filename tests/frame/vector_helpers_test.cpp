// Internal vector helpers: checks, clears, copies, scaling, adding and the
// address-dependent dealing of the dot product.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "frame/frame.h"
#include "support/test_util.h"
#include "support/zelcore_double.h"

namespace {

using zelt_test::bits;
using zelt_test::fromBits;
using zelt_test::GuardedArray;
namespace core = zeltcore_double;

TEST(VectorHelpers, ChecksInOrder) {
    float f[4] = {1, 2, 3, 4}, g[4] = {5, 6, 7, 8};
    int16_t s[4] = {1, 2, 3, 4};
    float r = 42.0f;
    for (int32_t n : {0, -1}) {
        EXPECT_EQ(ownZero_16s(s, n), STATUS_BAD_SIZE);
        EXPECT_EQ(ownZero_32f(f, n), STATUS_BAD_SIZE);
        EXPECT_EQ(ownCopy_32f(f, g, n), STATUS_BAD_SIZE);
        EXPECT_EQ(ownCopy_8u(reinterpret_cast<uint8_t*>(f), reinterpret_cast<uint8_t*>(g), n), STATUS_BAD_SIZE);
        EXPECT_EQ(ownScaleInPlace_32f(2.0f, f, n), STATUS_BAD_SIZE);
        EXPECT_EQ(ownScale_32f(f, 2.0f, g, n), STATUS_BAD_SIZE);
        EXPECT_EQ(ownAddInPlace_32f(f, g, n), STATUS_BAD_SIZE);
        EXPECT_EQ(ownDotProd_32f(f, g, n, &r), STATUS_BAD_SIZE);
        // Null is tested before the size.
        EXPECT_EQ(ownZero_16s(nullptr, n), STATUS_NULL_POINTER);
        EXPECT_EQ(ownZero_32f(nullptr, n), STATUS_NULL_POINTER);
        EXPECT_EQ(ownCopy_32f(nullptr, g, n), STATUS_NULL_POINTER);
        EXPECT_EQ(ownCopy_32f(f, nullptr, n), STATUS_NULL_POINTER);
        EXPECT_EQ(ownCopy_8u(nullptr, reinterpret_cast<uint8_t*>(g), n), STATUS_NULL_POINTER);
        EXPECT_EQ(ownScaleInPlace_32f(2.0f, nullptr, n), STATUS_NULL_POINTER);
        EXPECT_EQ(ownScale_32f(f, 2.0f, nullptr, n), STATUS_NULL_POINTER);
        EXPECT_EQ(ownAddInPlace_32f(nullptr, g, n), STATUS_NULL_POINTER);
        EXPECT_EQ(ownDotProd_32f(f, g, n, nullptr), STATUS_NULL_POINTER);
        EXPECT_EQ(ownDotProd_32f(f, nullptr, n, &r), STATUS_NULL_POINTER);
    }
    EXPECT_EQ(ownDotProd_32f(f, g, 4, nullptr), STATUS_NULL_POINTER);
    // Nothing was written by any failing call.
    EXPECT_EQ(f[0], 1.0f);
    EXPECT_EQ(g[3], 8.0f);
    EXPECT_EQ(s[0], 1);
    EXPECT_EQ(r, 42.0f);
}

TEST(VectorHelpers, ScaleSpecialFactors) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    float a[5] = {-5.0f, inf, nan, -0.0f, 3.0f};
    uint32_t before[5];
    for (int i = 0; i < 5; ++i) before[i] = bits(a[i]);
    // 1.0 leaves NaNs and -0.0 untouched.
    EXPECT_EQ(ownScaleInPlace_32f(1.0f, a, 5), STATUS_OK);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(bits(a[i]), before[i]);
    // ownScale_32f with 1.0 copies payloads and signs bit for bit.
    float c[5];
    a[2] = fromBits(0x7FC01234u);
    EXPECT_EQ(ownScale_32f(a, 1.0f, c, 5), STATUS_OK);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(bits(c[i]), bits(a[i]));
    // -0.0 clears to +0.0, whatever the element held.
    EXPECT_EQ(ownScale_32f(a, -0.0f, c, 5), STATUS_OK);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(bits(c[i]), 0u);
    EXPECT_EQ(ownScaleInPlace_32f(-0.0f, a, 5), STATUS_OK);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(bits(a[i]), 0u);
}

// Scaling and adding at every destination offset and many lengths equal one
// float32 operation per element, and touch nothing outside the range.
TEST(VectorHelpers, ScaleAndAddElementwise) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> d(-100.0f, 100.0f);
    for (size_t off : {0u, 4u, 8u, 12u, 20u, 28u, 2u}) {
        for (int32_t n : {1, 7, 15, 16, 17, 23, 24, 31, 33, 40, 100, 257}) {
            SCOPED_TRACE(testing::Message() << "offset " << off << " n " << n);
            std::vector<float> x(n), y(n);
            for (int i = 0; i < n; ++i) { x[i] = d(rng); y[i] = d(rng); }
            GuardedArray<float> dst(n, off);
            dst.assign(y);
            ASSERT_EQ(ownScaleInPlace_32f(1.7f, dst.data(), n), STATUS_OK);
            for (int i = 0; i < n; ++i) ASSERT_EQ(bits(dst[i]), bits(1.7f * y[i]));
            ASSERT_EQ(ownScale_32f(x.data(), -3.1f, dst.data(), n), STATUS_OK);
            for (int i = 0; i < n; ++i) ASSERT_EQ(bits(dst[i]), bits(-3.1f * x[i]));
            dst.assign(y);
            ASSERT_EQ(ownAddInPlace_32f(x.data(), dst.data(), n), STATUS_OK);
            for (int i = 0; i < n; ++i) ASSERT_EQ(bits(dst[i]), bits(x[i] + y[i]));
            EXPECT_TRUE(dst.guardsIntact());
        }
    }
}

// Scalar model of the dot product's dealing of products into partial sums.
float dotModel(const float_u* a, const float_u* b, int32_t n) {
    auto A = [](const void* p) { return reinterpret_cast<uintptr_t>(p); };
    float S[16] = {0};
    if (n <= 15) {
        int32_t k = 0;
        for (; k + 2 <= n; k += 2) {
            S[0] += a[k] * b[k];
            S[1] += a[k + 1] * b[k + 1];
        }
        if (n & 1) return (S[1] + a[n - 1] * b[n - 1]) + S[0];
        return S[1] + S[0];
    }
    int32_t i = 0;
    auto block = [&](int len) {
        for (int j = 0; j < len; ++j) S[j] += a[i + j] * b[i + j];
        i += len;
    };
    bool a16 = A(a) % 16 == 0, b16 = A(b) % 16 == 0;
    if (a16 && b16) {
        while (n - i >= 16) block(16);
    } else if (A(a) % 4 != 0 || A(b) % 4 != 0) {
    } else {
        bool case1 = false;
        if (!a16 && !b16) {
            while (A(b + i) % 16 != 0) { S[0] += a[i] * b[i]; ++i; }
            case1 = A(a + i) % 16 == 0;
        }
        if (case1) {
            while (n - i >= 16) block(16);
        } else {
            block(4);
            while (n - i >= 16) block(12);
        }
    }
    for (int32_t t = 0; i < n; ++i, ++t) S[t % 2] += a[i] * b[i];
    float B[4];
    for (int j = 0; j < 4; ++j) B[j] = (S[j] + S[j + 4]) + (S[j + 8] + S[j + 12]);
    return (B[1] + B[3]) + (B[0] + B[2]);
}

TEST(DotProduct, MatchesTheDealingModelAtEveryOffset) {
    std::mt19937 rng(11);
    // Values of very different magnitudes make the order of additions visible.
    std::uniform_real_distribution<float> mant(1.0f, 2.0f);
    std::uniform_int_distribution<int> ex(-20, 20);
    std::vector<int32_t> lengths;
    for (int32_t n = 1; n <= 40; ++n) lengths.push_back(n);
    lengths.push_back(100);
    lengths.push_back(1001);
    const size_t offsets[] = {0, 4, 8, 12, 2};
    int differing = 0;
    for (size_t oa : offsets)
        for (size_t ob : offsets)
            for (int32_t n : lengths) {
                GuardedArray<float> a(n, oa), b(n, ob);
                for (int i = 0; i < n; ++i) {
                    a[i] = std::ldexp(mant(rng), ex(rng)) * (rng() & 1 ? 1.0f : -1.0f);
                    b[i] = std::ldexp(mant(rng), ex(rng));
                }
                float r = 0;
                ASSERT_EQ(ownDotProd_32f(a.data(), b.data(), n, &r), STATUS_OK);
                float m = dotModel(a.data(), b.data(), n);
                ASSERT_EQ(bits(r), bits(m)) << "offsets " << oa << "," << ob << " n " << n;
                // The result depends on the addresses: compare with the
                // aligned dealing of the same data.
                if (oa != 0 || ob != 0) {
                    GuardedArray<float> a0(n, 0), b0(n, 0);
                    a0.assign(a.vec());
                    b0.assign(b.vec());
                    if (bits(dotModel(a0.data(), b0.data(), n)) != bits(m)) ++differing;
                }
            }
    EXPECT_GT(differing, 0);
}

TEST(DotProduct, SmallFigures) {
    float a[17], b[17];
    for (int i = 0; i < 17; ++i) { a[i] = 1.0f; b[i] = 1.0f; }
    float r;
    // A product of -0.0 gives +0.0.
    a[0] = -0.0f;
    ASSERT_EQ(ownDotProd_32f(a, b, 1, &r), STATUS_OK);
    EXPECT_EQ(bits(r), 0u);
    // n = 3: (p1 + p2) + p0.
    a[0] = 1e8f; a[1] = 1.0f; a[2] = -1e8f;
    ASSERT_EQ(ownDotProd_32f(a, b, 3, &r), STATUS_OK);
    EXPECT_EQ(r, (1.0f + -1e8f) + 1e8f);
    // n = 17 on 16-byte-aligned arrays: p16 joins S[0] after p0.
    alignas(16) float x[17], y[17];
    for (int i = 0; i < 17; ++i) { x[i] = 0.0f; y[i] = 1.0f; }
    x[0] = 1e8f; x[16] = 1.0f; x[8] = -1e8f;
    ASSERT_EQ(ownDotProd_32f(x, y, 17, &r), STATUS_OK);
    float S0 = 1e8f + 1.0f;
    EXPECT_EQ(r, (0.0f + 0.0f) + ((S0 + 0.0f) + (-1e8f + 0.0f)));
}

TEST(Clear, SixteenBitClearThresholdConsultsTheCache) {
    core::Scope scope;
    // Exactly 2 MiB uses the ordinary clear; one element more asks the cache.
    std::vector<int16_t> v(1048577, 7);
    EXPECT_EQ(ownZero_16s(v.data(), 1048576), STATUS_OK);
    EXPECT_EQ(core::counters().cacheQueries, 0);
    EXPECT_EQ(v[1048575], 0);
    EXPECT_EQ(v[1048576], 7);
    EXPECT_EQ(ownZero_16s(v.data(), 1048577), STATUS_OK);
    EXPECT_EQ(core::counters().cacheQueries, 1);
    EXPECT_EQ(v[1048576], 0);
}

// Every clear path zeroes exactly its range: small, forward, backward,
// non-temporal (cache reported smaller than the range), failed cache query.
TEST(Clear, EveryPathClearsExactlyItsRange) {
    struct Case { int32_t bytes; int32_t cacheStatus; int32_t cacheSize; bool streamed; };
    const Case cases[] = {
        {1, 0, 0, false}, {31, 0, 0, false}, {255, 0, 0, false}, {256, 0, 0, false}, {1000, 0, 0, false},
        {32767, 0, 0, false}, {32800, 0, 0, false}, {100001, 0, 0, false},
        {2097152, 0, 1 << 20, false},     // 2 MiB: the ordinary clear without asking
        {2097153, 0, 1 << 20, true},      // non-temporal
        {2097152 + 77, 0, 1 << 20, true}, // non-temporal with a ragged end
        {2097153, -1, 1 << 20, false},    // the query fails: ordinary clear
        {2097153, 0, 4 << 20, false},     // the cache is larger: ordinary clear
    };
    for (const Case& c : cases)
        for (size_t off : {0u, 1u, 3u, 17u, 33u}) {
            SCOPED_TRACE(testing::Message() << c.bytes << " bytes at offset " << off);
            core::Scope scope;
            core::setMaxCache(c.cacheStatus, c.cacheSize);
            GuardedArray<uint8_t> buf(c.bytes, off);
            buf.fillBytes(0x5C);
            EXPECT_EQ(ownZeroBytesLarge(buf.data(), c.bytes), c.streamed);
            for (int32_t i = 0; i < c.bytes; ++i) ASSERT_EQ(buf[i], 0) << i;
            EXPECT_TRUE(buf.guardsIntact());
            EXPECT_EQ(core::counters().cacheQueries, c.bytes > 2097152 ? 1 : 0);
        }
}

TEST(Copy, EveryPathCopiesExactly) {
    std::mt19937 rng(3);
    for (int32_t n : {1, 2, 3, 63, 64, 65, 1000, 32767, 32768, 32769, 70001})
        for (size_t so : {0u, 1u, 2u, 3u})
            for (size_t dof : {0u, 1u, 2u, 3u}) {
                SCOPED_TRACE(testing::Message() << n << " bytes, offsets " << so << "," << dof);
                GuardedArray<uint8_t> src(n, so), dst(n, dof);
                for (int32_t i = 0; i < n; ++i) src[i] = static_cast<uint8_t>(rng());
                ASSERT_EQ(ownCopy_8u(src.data(), dst.data(), n), STATUS_OK);
                ASSERT_EQ(std::memcmp(src.data(), dst.data(), n), 0);
                EXPECT_TRUE(dst.guardsIntact());
                EXPECT_TRUE(src.guardsIntact());
            }
}

// The string-move kernel copies forwards whatever the direction flag, and
// leaves the flag as it found it: entered with the flag set (as a caller in
// the middle of its own backward moves might), it clears it for its moves
// and sets it again.  A kernel that moved with the flag set would copy
// backwards into the guard bytes before the destination.
bool directionFlag() {
    uintptr_t flags;
    __asm__ __volatile__("pushf\n\tpop %0" : "=r"(flags));
    return (flags >> 10) & 1;
}
__attribute__((noinline)) bool copyWithDirectionFlag(const uint8_t* s, uint8_t* d, int32_t n, bool set) {
    if (set) __asm__ __volatile__("std" ::: "memory");
    ownCopyBytesRep(s, d, n);
    const bool after = directionFlag();
    __asm__ __volatile__("cld" ::: "memory");
    return after;
}

TEST(Copy, StringMovesRestoreTheDirectionFlag) {
    // Offsets that take each unit: words, 2-byte units, single bytes.
    for (size_t dof : {0u, 1u, 2u, 3u})
        for (size_t so : {0u, 1u, 2u})
            for (bool set : {false, true}) {
                SCOPED_TRACE(testing::Message() << "offsets " << so << "," << dof << " flag " << set);
                const int32_t n = 203;
                GuardedArray<uint8_t> src(n, so), dst(n, dof);
                for (int32_t i = 0; i < n; ++i) src[i] = static_cast<uint8_t>(i * 7 + 1);
                EXPECT_EQ(copyWithDirectionFlag(src.data(), dst.data(), n, set), set);
                EXPECT_FALSE(directionFlag());
                EXPECT_EQ(std::memcmp(src.data(), dst.data(), n), 0);
                EXPECT_TRUE(dst.guardsIntact());
            }
}

}  // namespace
