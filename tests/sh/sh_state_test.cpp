// State block: size query, checks, placement of the factor tables at any
// start address, table values, and the limits of the size arithmetic.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "sh/sh.h"
#include "sh/sh_model_helper.h"
#include "support/test_util.h"

namespace {

using zelt_test::bits;
using zelt_test::GuardedArray;

constexpr bool k32 = sizeof(void*) == 4;

// The header of a block that may start at any address.
SHState header(const uint8_t* block) {
    SHState h;
    std::memcpy(&h, block, sizeof h);
    return h;
}

int32_t sizeOf(uint32_t maxBand, SHMethod method) {
    int32_t s = -1;
    EXPECT_EQ(zeltSHGetSize_32f(maxBand, method, &s), STATUS_OK);
    return s;
}

TEST(SHState, SizesPerTarget) {
    // The header is 16 bytes on 32-bit x86 and 24 on x86-64, rounded up to
    // 32 in front of the tables there.
    struct Case { uint32_t maxBand; int32_t size32, size64; };
    const Case cases[] = {{0, 48, 64}, {1, 48, 64}, {2, 80, 96}, {6, 240, 256}, {15, 1104, 1120}, {16, 1264, 1280},
                          {23168, 2147302960, 2147302976}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.maxBand);
        EXPECT_EQ(sizeOf(c.maxBand, SH_METHOD_RECURRENCE), k32 ? c.size32 : c.size64);
    }
    for (uint32_t b : {0u, 7u, 15u}) EXPECT_EQ(sizeOf(b, SH_METHOD_DIRECT), k32 ? 16 : 24);
}

TEST(SHState, ChecksInOrderWriteNothing) {
    struct Case { uint32_t maxBand; uint32_t method; ZeltStatus expected; };
    const Case cases[] = {
        {16, SH_METHOD_DIRECT, STATUS_BAD_SIZE},
        {0xFFFFFFFFu, SH_METHOD_DIRECT, STATUS_BAD_SIZE},
        {0, 2, STATUS_OUT_OF_RANGE},
        {100000, 7, STATUS_OUT_OF_RANGE},
        {0xFFFFFFFFu, 0xFFFFFFFFu, STATUS_OUT_OF_RANGE},
        // Sizes beyond the int32 range are refused, never wrapped.
        {23169, SH_METHOD_RECURRENCE, STATUS_BAD_SIZE},
        {65535, SH_METHOD_RECURRENCE, STATUS_BAD_SIZE},
        {65536, SH_METHOD_RECURRENCE, STATUS_BAD_SIZE},
        {92681, SH_METHOD_RECURRENCE, STATUS_BAD_SIZE},
        {0xFFFFFFFFu, SH_METHOD_RECURRENCE, STATUS_BAD_SIZE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.maxBand << " " << c.method);
        int32_t s = 12345;
        EXPECT_EQ(zeltSHGetSize_32f(c.maxBand, c.method, &s), c.expected);
        EXPECT_EQ(s, 12345);
        EXPECT_EQ(zeltSHGetSize_32f(c.maxBand, c.method, nullptr), STATUS_NULL_POINTER);
        GuardedArray<uint8_t> block(64);
        block.fillBytes(0xCC);
        EXPECT_EQ(zeltSHInit_32f(reinterpret_cast<SHState*>(block.data()), c.maxBand, c.method), c.expected);
        for (uint8_t v : block.vec()) ASSERT_EQ(v, 0xCC);
        EXPECT_TRUE(block.guardsIntact());
        EXPECT_EQ(zeltSHInit_32f(nullptr, c.maxBand, c.method), STATUS_NULL_POINTER);
    }
}

TEST(SHState, DirectStateHasNoTables) {
    GuardedArray<uint8_t> block(sizeOf(15, SH_METHOD_DIRECT), 4);
    block.fillBytes(0xCC);
    ASSERT_EQ(zeltSHInit_32f(reinterpret_cast<SHState*>(block.data()), 15, SH_METHOD_DIRECT), STATUS_OK);
    const SHState h = header(block.data());
    EXPECT_EQ(h.maxBand, 15u);
    EXPECT_EQ(h.method, SH_METHOD_DIRECT);
    EXPECT_EQ(h.pFactorA, nullptr);
    EXPECT_EQ(h.pFactorB, nullptr);
    EXPECT_TRUE(block.guardsIntact());
}

// The factor tables in closed form, in double: A_l[m] = sqrt((4l^2 - 1) /
// (l^2 - m^2)) for m < l, A_l[l] = -sqrt((2l + 1) / (2l)), B_l[m] =
// -sqrt((2l + 1)((l - 1)^2 - m^2) / ((2l - 3)(l^2 - m^2))) for m < l, B_l[l]
// = 0; bands 0 and 1 the basis constants 1 / (2 sqrt(pi)) and
// +-sqrt(3 / (4 pi)).
double closedA(int64_t l, int64_t m) {
    const double pi = 3.14159265358979323846;
    if (l == 0) return 0.5 / std::sqrt(pi);
    if (l == 1) return (m == 0 ? 1.0 : -1.0) * std::sqrt(3.0 / (4.0 * pi));
    if (m == l) return -std::sqrt((2.0 * l + 1.0) / (2.0 * l));
    return std::sqrt((4.0 * l * l - 1.0) / static_cast<double>(l * l - m * m));
}
double closedB(int64_t l, int64_t m) {
    if (l < 2 || m >= l - 1) return 0.0;
    return -std::sqrt((2.0 * l + 1.0) * static_cast<double>((l - 1) * (l - 1) - m * m) /
                      ((2.0 * l - 3.0) * static_cast<double>(l * l - m * m)));
}

// Units in the last place between a stored float and a double value.
int64_t ulpsFrom(float got, double want) {
    const float w = static_cast<float>(want);
    if (got == w) return 0;
    if ((got < 0) != (w < 0)) return INT64_MAX;
    return std::llabs(static_cast<int64_t>(bits(got)) - static_cast<int64_t>(bits(w)));
}

// At every start offset the tables lie at the fixed offsets and hold the
// closed forms (within the few units in the last place that the float32
// steps and the estimates of the blocks of eight leave; exact zeros where
// the closed form is 0), every other byte of the block is zero, and nothing
// past the reported size is touched.
TEST(SHState, RecurrenceTablesAtAnyStart) {
    const int64_t H = k32 ? 16 : 32;
    for (uint32_t maxBand : {0u, 1u, 2u, 5u, 6u, 15u, 16u, 20u}) {
        const int64_t T = (maxBand + 1) * (maxBand + 2) / 2;
        const int64_t TA = T < 3 ? 3 : T;  // with maxBand 0 band 1 of A lies in the gap before B
        const int64_t offA = H, offB = H + ((4 * T + 15) & ~15);
        const int32_t size = sizeOf(maxBand, SH_METHOD_RECURRENCE);
        ASSERT_LE(offB + 4 * T, size);
        if (maxBand == 6) {
            EXPECT_EQ(offB + 4 * T, size);  // table B ends exactly at the reported size
        }
        for (size_t start = 0; start < 16; ++start) {
            SCOPED_TRACE(testing::Message() << "maxBand " << maxBand << " start " << start);
            GuardedArray<uint8_t> block(size, start);
            block.fillBytes(0xCC);
            uint8_t* base = block.data();
            ASSERT_EQ(zeltSHInit_32f(reinterpret_cast<SHState*>(base), maxBand, SH_METHOD_RECURRENCE), STATUS_OK);
            ASSERT_TRUE(block.guardsIntact());
            const SHState h = header(base);
            EXPECT_EQ(h.maxBand, maxBand);
            EXPECT_EQ(h.method, SH_METHOD_RECURRENCE);
            ASSERT_EQ(reinterpret_cast<uint8_t*>(h.pFactorA), base + offA);
            ASSERT_EQ(reinterpret_cast<uint8_t*>(h.pFactorB), base + offB);
            std::vector<float> a(TA), b(T);
            std::memcpy(a.data(), base + offA, 4 * TA);
            std::memcpy(b.data(), base + offB, 4 * T);
            for (int64_t l = 0; l <= std::max<int64_t>(maxBand, 1); ++l) {
                for (int64_t m = 0; m <= l; ++m) {
                    const int64_t i = l * (l + 1) / 2 + m;
                    EXPECT_LE(ulpsFrom(a[i], closedA(l, m)), 4) << "A " << l << " " << m << ": " << a[i];
                    if (l > maxBand) continue;
                    if (closedB(l, m) == 0.0) {
                        EXPECT_EQ(bits(b[i]), 0u) << "B " << l << " " << m;
                    } else {
                        EXPECT_LE(ulpsFrom(b[i], closedB(l, m)), 4) << "B " << l << " " << m << ": " << b[i];
                    }
                }
            }
            // The stored band-1 constant is one unit above the nearest float.
            EXPECT_EQ(bits(a[1]), 0x3EFA2A1Du);
            EXPECT_EQ(bits(a[2]), 0xBEFA2A1Du);
            // Everything but the header and the tables is zero.
            for (int64_t k = sizeof(SHState); k < size; ++k) {
                if ((k >= offA && k < offA + 4 * TA) || (k >= offB && k < offB + 4 * T)) continue;
                ASSERT_EQ(base[k], 0) << "byte " << k;
            }
        }
    }
}

// A state at any start address serves the evaluation and the transforms
// exactly as an aligned one.
TEST(SHState, StatesAtAnyStartEvaluateAlike) {
    const sh_model::Directions d = sh_model::randomDirections(20, 1);
    const int32_t size = sizeOf(15, SH_METHOD_RECURRENCE);
    std::vector<float> ref(static_cast<size_t>(d.size()) * 256), out(ref.size());
    float refSum = 0.0f;
    for (size_t start : {0u, 1u, 2u, 3u, 6u, 13u}) {
        SCOPED_TRACE(start);
        GuardedArray<uint8_t> block(size, start);
        const SHState* st = reinterpret_cast<const SHState*>(block.data());
        ASSERT_EQ(zeltSHInit_32f(reinterpret_cast<SHState*>(block.data()), 15, SH_METHOD_RECURRENCE), STATUS_OK);
        std::vector<float>& dst = start == 0 ? ref : out;
        ASSERT_EQ(zeltSH_32f(d.x.data(), d.y.data(), d.z.data(), d.size(), dst.data(), 15, st), STATUS_OK);
        std::vector<float> c(256, 0.0f);
        ASSERT_EQ(zeltSHTFwd_32f_C1I(d.x.data(), d.y.data(), d.z.data(), d.z.data(), d.size(), c.data(), 15, st),
                  STATUS_OK);
        float sum = 0.0f;
        ASSERT_EQ(zeltSHTInv_32f_C1(c.data(), 15, d.x.data(), d.y.data(), d.z.data(), &sum, 1, st), STATUS_OK);
        if (start == 0) refSum = sum;
        EXPECT_EQ(bits(sum), bits(refSum));
        for (size_t i = 0; i < ref.size(); ++i) ASSERT_EQ(bits(dst[i]), bits(ref[i])) << i;
        EXPECT_TRUE(block.guardsIntact());
    }
}

TEST(SHState, SampleTableValues) {
    std::vector<uint8_t> block(sizeOf(15, SH_METHOD_RECURRENCE));
    SHState* st = reinterpret_cast<SHState*>(block.data());
    ASSERT_EQ(zeltSHInit_32f(st, 15, SH_METHOD_RECURRENCE), STATUS_OK);
    auto A = [&](int l, int m) { return st->pFactorA[l * (l + 1) / 2 + m]; };
    auto B = [&](int l, int m) { return st->pFactorB[l * (l + 1) / 2 + m]; };
    struct Entry { int l, m; uint32_t a, b; };
    // float32 bits of the fill, computed independently.
    const Entry entries[] = {
        {0, 0, 0x3E906EBBu, 0}, {1, 0, 0x3EFA2A1Du, 0}, {1, 1, 0xBEFA2A1Du, 0},
        {2, 0, 0x3FF7DEF6u, 0xBF8F1BBDu}, {2, 1, 0x400F1BBDu, 0}, {2, 2, 0xBF8F1BBDu, 0},
        {3, 0, 0x3FFC6B5Eu, 0xBF82594Cu}, {3, 1, 0x4005DD98u, 0xBF6F7751u}, {3, 2, 0x402953FDu, 0},
        {3, 3, 0xBF8A417Cu, 0}, {4, 2, 0x4012A476u, 0xBF5DB3D7u}, {4, 3, 0x40400000u, 0},
        {4, 4, 0xBF87C3B6u, 0}, {15, 0, 0x3FFFDB95u, 0xBF8002B3u}, {15, 7, 0x4010A520u, 0xBF7AB145u},
        {15, 13, 0x408036D0u, 0xBF3E7858u}, {15, 14, 0x40B22B20u, 0}, {15, 15, 0xBF821DA8u, 0},
    };
    for (const Entry& e : entries) {
        SCOPED_TRACE(testing::Message() << "l " << e.l << " m " << e.m);
        EXPECT_EQ(bits(A(e.l, e.m)), e.a);
        EXPECT_EQ(bits(B(e.l, e.m)), e.b);
    }
    // A_l[l-1] is sqrt(2l + 1) to float precision, and B_l[l-1] is +0.0.
    for (int l = 2; l <= 15; ++l) {
        EXPECT_EQ(A(l, l - 1), std::sqrt(static_cast<float>(2 * l + 1))) << l;
        EXPECT_EQ(bits(B(l, l - 1)), 0u) << l;
        EXPECT_EQ(bits(B(l, l)), 0u) << l;
    }
}

// The integer products of the fill are 64-bit: bands whose products pass
// 2^31 (from band 1025) still hold the closed-form factors.
TEST(SHState, LargeBandsKeepTheirFactors) {
    const uint32_t maxBand = 1060;
    std::vector<uint8_t> block(sizeOf(maxBand, SH_METHOD_RECURRENCE));
    SHState* st = reinterpret_cast<SHState*>(block.data());
    ASSERT_EQ(zeltSHInit_32f(st, maxBand, SH_METHOD_RECURRENCE), STATUS_OK);
    for (int64_t l : {1024, 1025, 1040, 1060}) {
        const float* a = st->pFactorA + l * (l + 1) / 2;
        const float* b = st->pFactorB + l * (l + 1) / 2;
        for (int64_t m = 0; m < l; m += 7) {
            const double L = static_cast<double>(l), M = static_cast<double>(m);
            const double ea = std::sqrt((4 * L * L - 1) / (L * L - M * M));
            const double eb = -std::sqrt((2 * L + 1) * ((L - 1) * (L - 1) - M * M) / ((2 * L - 3) * (L * L - M * M)));
            ASSERT_NEAR(a[m], ea, 4e-7 * std::fabs(ea)) << l << " " << m;
            ASSERT_NEAR(b[m], eb, 4e-7 * std::fabs(eb) + 1e-30) << l << " " << m;
        }
    }
}

TEST(SHState, ReinitialisingRewritesTheBlock) {
    std::vector<uint8_t> block(sizeOf(6, SH_METHOD_RECURRENCE), 0xCC);
    SHState* st = reinterpret_cast<SHState*>(block.data());
    ASSERT_EQ(zeltSHInit_32f(st, 6, SH_METHOD_RECURRENCE), STATUS_OK);
    ASSERT_EQ(zeltSHInit_32f(st, 6, SH_METHOD_DIRECT), STATUS_OK);
    EXPECT_EQ(st->pFactorA, nullptr);
    EXPECT_EQ(st->method, SH_METHOD_DIRECT);
    ASSERT_EQ(zeltSHInit_32f(st, 2, SH_METHOD_RECURRENCE), STATUS_OK);
    EXPECT_EQ(st->maxBand, 2u);
    EXPECT_EQ(st->pFactorB[3], st->pFactorA[5]);  // B_2[0] == A_2[2] == -sqrt(5/4)
}

#if defined(__i386__)
TEST(SHState, ExportsRemoveTheirArguments) {
    int32_t size = 0;
    const uint32_t args[3] = {6u, SH_METHOD_RECURRENCE, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&size))};
    EXPECT_EQ(zelt_test::calleePoppedBytes(reinterpret_cast<const void*>(&zeltSHGetSize_32f), args, 3), 12);
    EXPECT_EQ(size, 240);
}
#endif

}  // namespace
