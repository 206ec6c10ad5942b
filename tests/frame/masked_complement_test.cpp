// Masked primitives with complement masking: division, planar dot product
// and three-plane scaling, against scalar models of their block structure
// (bit for bit) and against double-precision references.
#include <gtest/gtest.h>
#include <immintrin.h>

#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <vector>

#include "frame/masked.h"
#include "support/test_util.h"

namespace {

using zelt_test::bits;
using zelt_test::fromBits;
using zelt_test::GuardedArray;

const float kInf = std::numeric_limits<float>::infinity();
const float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr uint32_t kZeroDivNaN = 0x7FBFFFFFu;

typedef GuardedArray<float> Floats;
typedef GuardedArray<int32_t> Masks;

// Three guarded planes at their own byte offsets, and their Planes3f view.
struct Planes {
    std::unique_ptr<Floats> p[3];
    Planes3f view;
    Planes(size_t n, size_t o0, size_t o1, size_t o2) {
        const size_t off[3] = {o0, o1, o2};
        for (int c = 0; c < 3; ++c) {
            p[c] = std::make_unique<Floats>(n, off[c]);
            view.plane[c] = p[c]->data();
        }
    }
    bool guardsIntact() const { return p[0]->guardsIntact() && p[1]->guardsIntact() && p[2]->guardsIntact(); }
};

// ---------------------------------------------------------------------------
// Scalar models
// ---------------------------------------------------------------------------

// The processor's reciprocal estimate, from the same instruction the kernel
// runs.
float estimateRcp(float d) { return _mm256_cvtss_f32(_mm256_rcp_ps(_mm256_set1_ps(d))); }

// Quotient of one element, as bits (an x87 return would quiet 0x7FBFFFFF on
// the 32-bit target).
uint32_t modelQuotient(float x, float d) {
    if (d == 0.0f) {
        if (x == 0.0f || std::isnan(x)) return kZeroDivNaN;
        return 0x7F800000u | ((bits(x) ^ bits(d)) & 0x80000000u);
    }
    const float ad = std::fabs(d);
    if (ad < 0x1p-126f || ad >= 0x1p125f) return bits(x / d);
    const float r = estimateRcp(d);
    const float e = 1.0f - d * r;
    const float q0 = r * x;
    const float q = q0 + (q0 * e + q0) * e;
    // A refinement that leaves the finite range (overflow, infinite
    // dividend) gives way to the IEEE quotient unless an operand is a NaN.
    if (!std::isfinite(q) && !std::isnan(x) && !std::isnan(d)) return bits(x / d);
    return bits(q);
}

bool allNegative(const std::vector<int32_t>& m, int32_t from, int32_t n) {
    for (int32_t i = from; i < from + n; ++i)
        if (m[i] >= 0) return false;
    return true;
}

// Division over the blocks: 16s always computed, one 8 skipped when its
// masks are all negative, then the tail.  Returns the flag.
int modelDiv(const std::vector<float>& d, const std::vector<int32_t>& m, std::vector<uint32_t>& x) {
    const int32_t len = static_cast<int32_t>(d.size());
    const int32_t n16 = len / 16 * 16;
    const bool skip8 = len - n16 >= 8 && allNegative(m, n16, 8);
    int flag = 0;
    for (int32_t i = 0; i < len; ++i) {
        if (skip8 && i >= n16 && i < n16 + 8) {
            x[i] = 0;
            continue;
        }
        flag |= d[i] == 0.0f;
        x[i] = modelQuotient(fromBits(x[i]), d[i]) & ~static_cast<uint32_t>(m[i]);
    }
    return flag;
}

// Blocks of 8 from element 0 whose masks are all negative give +0.0; every
// other element (the tail always) gets result(i) with complement masking.
template <class Result>
void modelBlocksOf8(const std::vector<int32_t>& m, std::vector<uint32_t>& out, Result result) {
    const int32_t len = static_cast<int32_t>(m.size());
    for (int32_t i = 0; i < len; ++i) {
        const int32_t b = i / 8 * 8;
        out[i] = b + 8 <= len && allNegative(m, b, 8) ? 0u : bits(result(i)) & ~static_cast<uint32_t>(m[i]);
    }
}

// ---------------------------------------------------------------------------
// Reproducible data: mostly ordinary floats, some signed zeros, infinities,
// denormals and values near the float range; NaN inputs are left to the
// special-case tables (which NaN a NaN operation keeps depends on operand
// order, which the compiler may pick for the scalar model).
// ---------------------------------------------------------------------------

struct Gen {
    std::mt19937 rng;
    explicit Gen(uint32_t seed) : rng(seed) {}
    int32_t uniform(int32_t lo, int32_t hi) { return std::uniform_int_distribution<int32_t>(lo, hi)(rng); }
    float value() {
        const int kind = uniform(0, 39);
        const float sign = uniform(0, 1) ? -1.0f : 1.0f;
        switch (kind) {
            case 0: return sign * 0.0f;
            case 1: return sign * kInf;
            case 2: return sign * fromBits(static_cast<uint32_t>(uniform(1, 0x7FFFFF)));
            case 3: return sign * 3.0e38f;
            case 4: return sign * (uniform(0, 1) ? 0x1p126f : 0x1p125f);
            case 5: return sign * 0x1p-126f;
            case 6: return sign * 1.0f;
            default: return sign * std::ldexp(std::uniform_real_distribution<float>(1.0f, 2.0f)(rng), uniform(-20, 20));
        }
    }
    // Mask words: hit indices, -1, other negatives, 0x80000000; some blocks
    // of 8 entirely negative.
    std::vector<int32_t> masks(int32_t n) {
        std::vector<int32_t> m(n);
        for (int32_t b = 0; b < n; b += 8) {
            const bool allNeg = uniform(0, 3) == 0;
            for (int32_t i = b; i < n && i < b + 8; ++i) {
                const int k = uniform(0, 5);
                if (allNeg || k == 0) m[i] = k < 3 ? -1 : -uniform(2, 1000);
                else if (k == 1) m[i] = INT32_MIN;
                else if (k == 2) m[i] = uniform(1, 70000);
                else m[i] = 0;
            }
        }
        return m;
    }
};

void fill(Floats& a, Gen& g) {
    for (size_t i = 0; i < a.size(); ++i) a[i] = g.value();
}
void fill(Planes& p, Gen& g) {
    for (auto& a : p.p) fill(*a, g);
}
std::vector<uint32_t> bitsOf(const Floats& a) {
    std::vector<uint32_t> v(a.size());
    std::memcpy(v.data(), a.data(), 4 * a.size());
    return v;
}

void expectBitsEqual(const std::vector<uint32_t>& want, const Floats& got, const char* what) {
    for (size_t i = 0; i < want.size(); ++i) {
        const uint32_t g = bits(const_cast<Floats&>(got)[i]);
        if (g != want[i]) {
            ADD_FAILURE() << what << " element " << i << " of " << want.size() << ": got 0x" << std::hex << g
                          << " want 0x" << want[i];
            return;
        }
    }
}

// ---------------------------------------------------------------------------
// Argument checks
// ---------------------------------------------------------------------------

TEST(MaskedComplement, NullPointersInArgumentOrderAndEmptyLengths) {
    float a[8], b[8];
    int32_t m[8] = {};
    for (float& f : a) f = 2.0f;
    for (float& f : b) f = 3.0f;
    Planes3f p{{a, a, a}}, q{{b, b, b}};
    const auto untouched = [&] {
        for (int i = 0; i < 8; ++i)
            if (a[i] != 2.0f || b[i] != 3.0f) return false;
        return true;
    };
    struct Case {
        const char* name;
        ZeltStatus got;
        ZeltStatus want;
    };
    for (int32_t len : {8, 0, -5}) {
        const Case cases[] = {
            {"div pSrc", zeltDiv_32f_C1IM(nullptr, nullptr, nullptr, len), STATUS_NULL_POINTER},
            {"div pMask", zeltDiv_32f_C1IM(a, nullptr, b, len), STATUS_NULL_POINTER},
            {"div pSrcDst", zeltDiv_32f_C1IM(a, m, nullptr, len), STATUS_NULL_POINTER},
            {"dot pSrc1", zeltDot_32f_P3C1M(nullptr, &q, m, a, len), STATUS_NULL_POINTER},
            {"dot pSrc2", zeltDot_32f_P3C1M(&p, nullptr, m, a, len), STATUS_NULL_POINTER},
            {"dot pMask", zeltDot_32f_P3C1M(&p, &q, nullptr, a, len), STATUS_NULL_POINTER},
            {"dot pDst", zeltDot_32f_P3C1M(&p, &q, m, nullptr, len), STATUS_NULL_POINTER},
            {"mul pSrc", zeltMul_32f_C1P3IM(nullptr, m, &q, len), STATUS_NULL_POINTER},
            {"mul pMask", zeltMul_32f_C1P3IM(a, nullptr, &q, len), STATUS_NULL_POINTER},
            {"mul pSrcDst", zeltMul_32f_C1P3IM(a, m, nullptr, len), STATUS_NULL_POINTER},
        };
        for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.name << " len " << len;
        EXPECT_TRUE(untouched()) << len;
    }
    // Empty lengths do nothing, whatever the data (even zero divisors).
    for (int32_t len : {0, -5}) {
        EXPECT_EQ(zeltDiv_32f_C1IM(b, m, a, len), STATUS_OK);
        std::fill(b, b + 8, 0.0f);
        EXPECT_EQ(zeltDiv_32f_C1IM(b, m, a, len), STATUS_OK);
        std::fill(b, b + 8, 3.0f);
        EXPECT_EQ(zeltDot_32f_P3C1M(&p, &q, m, b, len), STATUS_OK);
        EXPECT_EQ(zeltMul_32f_C1P3IM(b, m, &p, len), STATUS_OK);
        EXPECT_TRUE(untouched()) << len;
    }
}

// ---------------------------------------------------------------------------
// Every length class (blocks of 16, the single block of 8, tails of 1 to 7)
// at assorted byte offsets, bit for bit against the models.  The three
// functions have no address-dependent path, so the offsets (some off a
// 4-byte boundary) only show that nothing depends on them and that the
// lane-masked tails touch nothing beyond len.
// ---------------------------------------------------------------------------

struct Layout {
    int32_t len;
    size_t off[4];
};

std::vector<Layout> layouts() {
    std::vector<Layout> v;
    const size_t offs[] = {0, 4, 12, 28, 32, 2, 60, 8, 1, 20};
    int k = 0;
    for (int32_t len = 1; len <= 41; ++len, ++k)
        v.push_back({len, {offs[k % 10], offs[(k + 3) % 10], offs[(k + 5) % 10], offs[(k + 7) % 10]}});
    for (int32_t len : {47, 48, 56, 63, 64, 1000, 1031})
        v.push_back({len, {offs[k % 10], offs[(k + 1) % 10], offs[(k + 4) % 10], offs[(++k + 2) % 10]}});
    return v;
}

TEST(MaskedComplement, DivisionMatchesModel) {
    Gen g(101);
    for (const Layout& l : layouts()) {
        SCOPED_TRACE(::testing::Message() << "len " << l.len << " offsets " << l.off[0] << "," << l.off[1] << ","
                                          << l.off[2]);
        Floats d(l.len, l.off[0]), x(l.len, l.off[1]);
        Masks m(l.len, l.off[2]);
        fill(d, g);
        fill(x, g);
        // A few zero divisors in places that count and in places that do not.
        if (g.uniform(0, 2) == 0) d[g.uniform(0, l.len - 1)] = g.uniform(0, 1) ? 0.0f : -0.0f;
        const std::vector<int32_t> mv = g.masks(l.len);
        m.assign(mv);
        std::vector<uint32_t> want = bitsOf(x);
        const int flag = modelDiv(d.vec(), mv, want);
        EXPECT_EQ(zeltDiv_32f_C1IM(d.data(), m.data(), x.data(), l.len), flag ? STATUS_WARN_EMPTY_OR_ZERO : STATUS_OK);
        expectBitsEqual(want, x, "quotient");
        EXPECT_TRUE(d.guardsIntact() && x.guardsIntact() && m.guardsIntact());
        EXPECT_EQ(m.vec(), mv);
    }
}

TEST(MaskedComplement, DotAndScalingMatchModels) {
    Gen g(202);
    for (const Layout& l : layouts()) {
        SCOPED_TRACE(::testing::Message() << "len " << l.len);
        Planes x(l.len, l.off[0], l.off[1], l.off[2]), y(l.len, l.off[3], l.off[2], l.off[0]);
        Masks m(l.len, l.off[1]);
        Floats dst(l.len, l.off[3]), s(l.len, l.off[0]);
        fill(x, g);
        fill(y, g);
        fill(s, g);
        const std::vector<int32_t> mv = g.masks(l.len);
        m.assign(mv);

        std::vector<uint32_t> want(l.len);
        modelBlocksOf8(mv, want, [&](int32_t i) {
            return (x.p[0]->udata()[i] * y.p[0]->udata()[i] + x.p[1]->udata()[i] * y.p[1]->udata()[i]) +
                   x.p[2]->udata()[i] * y.p[2]->udata()[i];
        });
        EXPECT_EQ(zeltDot_32f_P3C1M(&x.view, &y.view, m.data(), dst.data(), l.len), STATUS_OK);
        expectBitsEqual(want, dst, "dot");
        EXPECT_TRUE(dst.guardsIntact());

        std::vector<uint32_t> wantPlane[3];
        for (int c = 0; c < 3; ++c) {
            wantPlane[c].resize(l.len);
            modelBlocksOf8(mv, wantPlane[c], [&](int32_t i) { return x.p[c]->udata()[i] * s[i]; });
        }
        EXPECT_EQ(zeltMul_32f_C1P3IM(s.data(), m.data(), &x.view, l.len), STATUS_OK);
        for (int c = 0; c < 3; ++c) expectBitsEqual(wantPlane[c], *x.p[c], "scaled plane");
        EXPECT_TRUE(x.guardsIntact() && s.guardsIntact() && m.guardsIntact());
    }
}

// ---------------------------------------------------------------------------
// Complement masking on chosen mask words
// ---------------------------------------------------------------------------

TEST(MaskedComplement, MaskWordsClearTheirBitsOfTheResult) {
    // len 9: one block of 8 (not all negative) and a tail of 1.
    const float above1 = std::nextafter(1.0f, 2.0f);
    float s[9] = {1, 1, 1, 1, 1, 1, 1, 1, 1};
    struct Case {
        float value;
        int32_t mask;
        uint32_t want;
    } cases[9] = {
        {1.0f, 5, bits(1.0f)},                 // bits 0 and 2 of 1.0 are clear already
        {above1, 5, bits(1.0f)},               // the next float above 1.0 loses bit 0
        {fromBits(0x3F800007u), 5, 0x3F800002u},
        {-2.5f, INT32_MIN, bits(2.5f)},        // only the sign goes
        {-2.5f, -1, 0u},                       // +0.0
        {-2.5f, 0, bits(-2.5f)},               // kept
        {kInf, 0x7F000000, 0x00800000u},       // an index clears exponent bits too
        {3.0f, -2, bits(3.0f) & 1u},
        {above1, 5, bits(1.0f)},               // the same in the lane-masked tail
    };
    float p0[9], p1[9], p2[9], dst[9];
    int32_t m[9];
    for (int i = 0; i < 9; ++i) {
        p0[i] = cases[i].value;
        p1[i] = 1.0f;
        p2[i] = 0.0f;
        m[i] = cases[i].mask;
    }
    // The dot product (v * 1 + 1 * 0) + 0 * 1 is v exactly for finite v.
    Planes3f a{{p0, p1, p2}}, b{{s, p2, s}};
    ASSERT_EQ(zeltDot_32f_P3C1M(&a, &b, m, dst, 9), STATUS_OK);
    for (int i = 0; i < 9; ++i) {
        if (std::isfinite(cases[i].value)) {
            EXPECT_EQ(bits(dst[i]), cases[i].want) << i;
        }
    }
    // Scaling by 1.0 keeps every value, infinities too.
    ASSERT_EQ(zeltMul_32f_C1P3IM(s, m, &a, 9), STATUS_OK);
    for (int i = 0; i < 9; ++i) EXPECT_EQ(bits(p0[i]), cases[i].want) << i;
    // The quotient by 1.0 (through the estimate) is masked the same way.
    float x[9];
    for (int i = 0; i < 9; ++i) x[i] = cases[i].value;
    ASSERT_EQ(zeltDiv_32f_C1IM(s, m, x, 9), STATUS_OK);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(bits(x[i]), modelQuotient(cases[i].value, 1.0f) & ~static_cast<uint32_t>(m[i])) << i;
}

TEST(MaskedComplement, AllNegativeBlockOf8IsZeroButTheTailIsComputed) {
    for (int32_t len : {8, 7}) {
        SCOPED_TRACE(len);
        float s[8], x[8], p0[8], p1[8], p2[8], dst[8];
        int32_t m[8];
        for (int i = 0; i < 8; ++i) {
            s[i] = 1.0f;
            x[i] = p0[i] = fromBits(0x40400001u + 2 * i);  // odd bit patterns near 3.0
            p1[i] = p2[i] = 0.0f;
            m[i] = -2;
            dst[i] = 99.0f;
        }
        Planes3f a{{p0, p1, p2}}, b{{s, s, s}};
        ASSERT_EQ(zeltDot_32f_P3C1M(&a, &b, m, dst, len), STATUS_OK);
        ASSERT_EQ(zeltDiv_32f_C1IM(s, m, x, len), STATUS_OK);
        ASSERT_EQ(zeltMul_32f_C1P3IM(s, m, &a, len), STATUS_OK);
        // The block of 8 is +0.0; in the tail the word -2 keeps bit 0 only.
        for (int i = 0; i < len; ++i) {
            const uint32_t odd = len == 8 ? 0u : 1u;
            EXPECT_EQ(bits(dst[i]), odd) << i;
            EXPECT_EQ(bits(x[i]), len == 8 ? 0u : modelQuotient(fromBits(0x40400001u + 2 * i), 1.0f) & 1u) << i;
            EXPECT_EQ(bits(p0[i]), odd) << i;
            EXPECT_EQ(bits(p1[i]), 0u) << i;
        }
        if (len == 7) {
            EXPECT_EQ(dst[7], 99.0f);
            EXPECT_EQ(bits(x[7]), 0x4040000Fu);
        }
    }
}

// ---------------------------------------------------------------------------
// Division: special divisors and dividends, one element per case so that
// the status belongs to it; each case runs in a block of 16, the block of 8
// and the tail.
// ---------------------------------------------------------------------------

TEST(MaskedComplement, DivisionSpecialCases) {
    const float denorm = fromBits(0x00000003u);
    struct Case {
        const char* name;
        float x, d;
        uint32_t want;
        bool warns;
    };
    const Case cases[] = {
        {"6 / +0", 6.0f, 0.0f, bits(kInf), true},
        {"-6 / +0", -6.0f, 0.0f, bits(-kInf), true},
        {"0 / +0", 0.0f, 0.0f, kZeroDivNaN, true},
        {"-0 / +0", -0.0f, 0.0f, kZeroDivNaN, true},
        {"NaN / +0", kNaN, 0.0f, kZeroDivNaN, true},
        {"inf / +0", kInf, 0.0f, bits(kInf), true},
        // A -0.0 divisor is a zero divisor too: the IEEE sign of the quotient.
        {"6 / -0", 6.0f, -0.0f, bits(-kInf), true},
        {"-6 / -0", -6.0f, -0.0f, bits(kInf), true},
        {"-inf / -0", -kInf, -0.0f, bits(kInf), true},
        {"0 / -0", 0.0f, -0.0f, kZeroDivNaN, true},
        {"NaN / -0", -kNaN, -0.0f, kZeroDivNaN, true},
        // Infinite divisors give the IEEE quotient.
        {"6 / inf", 6.0f, kInf, bits(0.0f), false},
        {"-6 / inf", -6.0f, kInf, bits(-0.0f), false},
        {"6 / -inf", 6.0f, -kInf, bits(-0.0f), false},
        {"0 / inf", 0.0f, kInf, bits(0.0f), false},
        {"3e38 / -inf", 3e38f, -kInf, bits(-0.0f), false},
        // Divisors outside [2^-126, 2^126): the correctly rounded quotient.
        {"1 / 2^126", 1.0f, 0x1p126f, bits(0x1p-126f), false},
        {"3 / 2^127", 3.0f, 0x1p127f, bits(3.0f / 0x1p127f), false},
        {"6e37 / 3e38", 6e37f, 3e38f, bits(6e37f / 3e38f), false},
        {"-1e30 / -3.4e38", -1e30f, -3.4e38f, bits(-1e30f / -3.4e38f), false},
        {"1e-40 / 1e-40", 1e-40f, 1e-40f, bits(1.0f), false},
        {"3e-44 / denorm", 3e-44f, denorm, bits(3e-44f / denorm), false},
        {"1 / denorm", 1.0f, denorm, bits(kInf), false},
        {"-1e-30 / denorm", -1e-30f, denorm, bits(-1e-30f / denorm), false},
        {"0 / denorm", 0.0f, -denorm, bits(-0.0f), false},
        // The smallest normal divisor still takes the estimate.
        {"1 / 0x1p-126", 1.0f, 0x1p-126f, modelQuotient(1.0f, 0x1p-126f), false},
        // Large finite quotients keep the refinement's bits.
        {"1e25 / 1e-10", 1e25f, 1e-10f, modelQuotient(1e25f, 1e-10f), false},
        {"-3e38 / 1.5", -3e38f, 1.5f, modelQuotient(-3e38f, 1.5f), false},
        // Overflowing quotients and infinite dividends: the IEEE infinity.
        {"3e38 / 0.5", 3e38f, 0.5f, bits(kInf), false},
        {"-1e30 / 1e-10", -1e30f, 1e-10f, bits(-kInf), false},
        {"inf / -3", kInf, -3.0f, bits(-kInf), false},
        {"-inf / 1e-30", -kInf, 1e-30f, bits(-kInf), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(modelQuotient(c.x, c.d), c.want);
        // In a block of 16, in the tail of 4 after two blocks of 16, and in
        // the block of 8 after one block of 16.
        const struct { int32_t len, at; } places[] = {{36, 5}, {36, 35}, {24, 17}};
        for (const auto& pl : places) {
            std::vector<float> d(pl.len, 2.0f), x(pl.len, 1.0f);
            std::vector<int32_t> m(pl.len, 0);
            d[pl.at] = c.d;
            x[pl.at] = c.x;
            EXPECT_EQ(zeltDiv_32f_C1IM(d.data(), m.data(), x.data(), pl.len),
                      c.warns ? STATUS_WARN_EMPTY_OR_ZERO : STATUS_OK)
                << "at " << pl.at << " len " << pl.len;
            EXPECT_EQ(bits(x[pl.at]), c.want) << "at " << pl.at << " len " << pl.len;
            EXPECT_EQ(bits(x[0]), modelQuotient(1.0f, 2.0f));
        }
    }
    // A NaN divisor gives a NaN; an infinite dividend an infinity.
    float d[2] = {kNaN, 2.0f}, x[2] = {3.0f, kInf};
    int32_t m[2] = {0, 0};
    EXPECT_EQ(zeltDiv_32f_C1IM(d, m, x, 2), STATUS_OK);
    EXPECT_TRUE(std::isnan(x[0]));
    EXPECT_EQ(bits(x[1]), bits(kInf));
}

// Quotients that leave the float range, and infinite dividends over finite
// non-zero divisors, are the IEEE quotients (infinities of the right sign)
// on every block kind; finite quotients of the same divisors stay within
// two units of the double-precision one.  Divisors from 2^125 on take the
// true quotient.
TEST(MaskedComplement, DivisionOverflowAndInfiniteDividendsGiveInfinities) {
    std::mt19937 rng(11);
    const int32_t len = 4096 + 8 + 5;  // blocks of 16, one of 8, a tail
    std::vector<float> d(len), x(len);
    std::vector<int32_t> m(len, 0);
    for (int32_t i = 0; i < len; ++i) {
        const float sign = rng() & 1 ? -1.0f : 1.0f;
        switch (i % 4) {
            case 0:  // 3e38 / d, d in [0.5, 1): a quotient near or past FLT_MAX
            case 1:
                d[i] = sign * std::uniform_real_distribution<float>(0.5f, 1.0f)(rng);
                x[i] = (rng() & 1 ? -1.0f : 1.0f) * (i % 4 ? 3.4e38f : 3e38f);
                break;
            case 2:  // +-inf over a finite divisor of any magnitude
                d[i] = sign * std::ldexp(std::uniform_real_distribution<float>(1.0f, 2.0f)(rng), int(rng() % 250) - 125);
                x[i] = rng() & 1 ? -kInf : kInf;
                break;
            default:  // near the switch to the true quotient
                d[i] = sign * std::ldexp(std::uniform_real_distribution<float>(1.0f, 2.0f)(rng), 123 + int(rng() % 4));
                x[i] = std::ldexp(std::uniform_real_distribution<float>(1.0f, 2.0f)(rng), int(rng() % 250) - 125);
        }
    }
    std::vector<float> q = x;
    ASSERT_EQ(zeltDiv_32f_C1IM(d.data(), m.data(), q.data(), len), STATUS_OK);
    int infinities = 0;
    for (int32_t i = 0; i < len; ++i) {
        const double exact = static_cast<double>(x[i]) / d[i];
        const float want = static_cast<float>(exact);  // +-inf past the float range
        ASSERT_EQ(bits(q[i]), modelQuotient(x[i], d[i])) << x[i] << " / " << d[i];
        ASSERT_FALSE(std::isnan(q[i])) << x[i] << " / " << d[i];
        if (std::isinf(want) || std::isinf(q[i])) {
            ++infinities;
            ASSERT_EQ(bits(q[i]), bits(want)) << x[i] << " / " << d[i];
        } else {
            ASSERT_LE(std::abs(static_cast<int32_t>(bits(q[i]) - bits(want))), 2) << x[i] << " / " << d[i];
        }
        if (std::fabs(d[i]) >= 0x1p125f) {
            ASSERT_EQ(bits(q[i]), bits(x[i] / d[i])) << x[i] << " / " << d[i];
        }
    }
    EXPECT_GT(infinities, len / 4);
}

TEST(MaskedComplement, ZeroDivisorWarningFollowsTheBlocks) {
    struct Case {
        const char* name;
        int32_t len;
        int32_t zeroAt;
        float zero;
        int32_t negFrom, negTo;  // mask words -1 for [negFrom, negTo)
        ZeltStatus want;
    };
    const Case cases[] = {
        {"skipped block of 8", 24, 20, 0.0f, 16, 24, STATUS_OK},
        {"skipped block of 8, -0", 24, 16, -0.0f, 16, 24, STATUS_OK},
        {"block of 8 with one active", 24, 20, 0.0f, 16, 23, STATUS_WARN_EMPTY_OR_ZERO},
        {"block of 16 under -1", 24, 3, 0.0f, 0, 24, STATUS_WARN_EMPTY_OR_ZERO},
        {"block of 16 under -1, -0", 40, 31, -0.0f, 0, 40, STATUS_WARN_EMPTY_OR_ZERO},
        {"tail under -1", 27, 26, 0.0f, 0, 27, STATUS_WARN_EMPTY_OR_ZERO},
        {"tail of 1", 1, 0, -0.0f, 0, 1, STATUS_WARN_EMPTY_OR_ZERO},
        {"no zero, tails read no zeros beyond len", 5, -1, 0.0f, 0, 0, STATUS_OK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Floats d(c.len, 4), x(c.len, 8);
        Masks m(c.len, 12);
        for (int32_t i = 0; i < c.len; ++i) {
            d[i] = 2.0f;
            x[i] = 6.0f;
            m[i] = i >= c.negFrom && i < c.negTo ? -1 : 0;
        }
        if (c.zeroAt >= 0) d[c.zeroAt] = c.zero;
        EXPECT_EQ(zeltDiv_32f_C1IM(d.data(), m.data(), x.data(), c.len), c.want);
        // Under -1 every stored value is +0.0, the special quotient included.
        for (int32_t i = 0; i < c.len; ++i) EXPECT_EQ(bits(x[i]), m[i] == -1 ? 0u : modelQuotient(6.0f, d[i])) << i;
        EXPECT_TRUE(x.guardsIntact());
    }
}

// Independent reference: finite quotients of ordinary divisors lie within
// two units in the last place of the correctly rounded one (the estimate's
// error after one refinement), on every processor.
TEST(MaskedComplement, DivisionIsCloseToTheTrueQuotient) {
    std::mt19937 rng(7);
    const int32_t len = 4099;
    std::vector<float> d(len), x(len);
    std::vector<int32_t> m(len, 0);
    for (int32_t i = 0; i < len; ++i) {
        d[i] = std::ldexp(std::uniform_real_distribution<float>(1.0f, 2.0f)(rng), int(rng() % 120) - 60) *
               (rng() & 1 ? 1.0f : -1.0f);
        x[i] = std::ldexp(std::uniform_real_distribution<float>(1.0f, 2.0f)(rng), int(rng() % 100) - 50);
    }
    std::vector<float> q = x;
    ASSERT_EQ(zeltDiv_32f_C1IM(d.data(), m.data(), q.data(), len), STATUS_OK);
    int32_t worst = 0;
    for (int32_t i = 0; i < len; ++i) {
        const float exact = static_cast<float>(static_cast<double>(x[i]) / d[i]);
        const int32_t ulps = std::abs(static_cast<int32_t>(bits(q[i]) - bits(exact)));
        worst = std::max(worst, ulps);
        ASSERT_LE(ulps, 2) << x[i] << " / " << d[i] << " gave " << q[i] << ", want " << exact;
    }
    RecordProperty("worst_ulps", worst);
}

// Independent reference for the dot product: where no rounding happens
// (small integers) the result is the exact value.
TEST(MaskedComplement, DotOfSmallIntegersIsExact) {
    const int32_t len = 37;
    std::vector<float> a0(len), a1(len), a2(len), b0(len), b1(len), b2(len), dst(len);
    std::vector<int32_t> m(len, 0);
    for (int32_t i = 0; i < len; ++i) {
        a0[i] = float(i - 10), a1[i] = float(3 * i % 7), a2[i] = -2.0f;
        b0[i] = 2.0f, b1[i] = float(i % 5), b2[i] = float(i);
    }
    Planes3f a{{a0.data(), a1.data(), a2.data()}}, b{{b0.data(), b1.data(), b2.data()}};
    ASSERT_EQ(zeltDot_32f_P3C1M(&a, &b, m.data(), dst.data(), len), STATUS_OK);
    for (int32_t i = 0; i < len; ++i)
        EXPECT_EQ(dst[i], double(i - 10) * 2 + double(3 * i % 7) * (i % 5) - 2.0 * i) << i;
}

}  // namespace
