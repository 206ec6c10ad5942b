// Masked primitives over the triangle-index mask: in-place product,
// multiply-add into three planes, distance attenuation and normal turning.
// Arrays at chosen offsets from a 64-byte boundary select each path; every
// path is compared bit for bit with a scalar model of that path.
#include <gtest/gtest.h>
#include <immintrin.h>

#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "frame/masked.h"
#include "support/test_util.h"

namespace {

using zelt_test::bits;
using zelt_test::fromBits;
using zelt_test::GuardedArray;

const float kInf = std::numeric_limits<float>::infinity();
const float kNaN = std::numeric_limits<float>::quiet_NaN();

typedef GuardedArray<float> Floats;
typedef GuardedArray<int32_t> Masks;

struct Planes {
    std::unique_ptr<Floats> p[3];
    Planes3f view;
    Planes(size_t n, const size_t off[3]) {
        for (int c = 0; c < 3; ++c) {
            p[c] = std::make_unique<Floats>(n, off[c]);
            view.plane[c] = p[c]->data();
        }
    }
    float& at(int c, int32_t i) { return (*p[c])[i]; }
    bool guardsIntact() const { return p[0]->guardsIntact() && p[1]->guardsIntact() && p[2]->guardsIntact(); }
};

// ---------------------------------------------------------------------------
// Which rule each element takes, written from the path rules: the 4-lane
// kernel for 16-byte-aligned arrays and a length that is a multiple of 4,
// else single elements up to the reference array's 32-byte boundary, blocks
// of 16 and single elements again.
// ---------------------------------------------------------------------------

enum Rule { kScalar, kBlock, kLane4 };
struct Step {
    Rule rule;
    int32_t group;  // first element of the element's block or group
};

std::vector<Step> rulesFor(bool lane4, const void* ref, int32_t len) {
    std::vector<Step> r(len, {kScalar, 0});
    if (lane4) {
        for (int32_t i = 0; i < len; ++i) r[i] = {kLane4, i / 4 * 4};
        return r;
    }
    const int32_t a = static_cast<int32_t>(reinterpret_cast<uintptr_t>(ref) % 32);
    if (len < 16 || a % 4 != 0) return r;
    const int32_t h = a == 0 ? 0 : (32 - a) / 4;
    if (len < h + 16) return r;
    const int32_t end = h + (len - h) / 16 * 16;
    for (int32_t i = h; i < end; ++i) r[i] = {kBlock, h + (i - h) / 16 * 16};
    return r;
}

bool aligned16(const void* p) { return reinterpret_cast<uintptr_t>(p) % 16 == 0; }

bool anyActive(const Masks& m, int32_t from, int32_t n) {
    for (int32_t i = from; i < from + n; ++i)
        if (const_cast<Masks&>(m)[i] >= 0) return true;
    return false;
}

float estimateRsqrt(float q) { return _mm256_cvtss_f32(_mm256_rsqrt_ps(_mm256_set1_ps(q))); }

// ---------------------------------------------------------------------------
// Scalar models of each function, per rule.  Results as bits.
// ---------------------------------------------------------------------------

uint32_t modelMul(float x, float s, bool active) { return bits((x * s) * (active ? 1.0f : 0.0f)); }

// One accumulator element; `groupActive` tells whether its block or group
// holds an active element.
uint32_t modelAddMulMul(Rule rule, bool groupActive, bool active, float k, float b, float s, float acc) {
    switch (rule) {
        case kScalar: return active ? bits(((k * b) * s) + acc) : bits(acc);
        case kBlock:
            if (!groupActive) return bits(acc);
            return bits(acc + (active ? (k * b) * s : 0.0f));
        case kLane4: return active && groupActive ? bits(((b * s) * k) + acc) : bits(acc);
    }
    return 0;
}

uint32_t modelDist(Rule rule, bool active, const float o[3], float px, float py, float pz) {
    const float dx = px - o[0], dy = py - o[1], dz = pz - o[2];
    const float q = ((dx * dx) + (dy * dy)) + (dz * dz);
    switch (rule) {
        case kScalar:
            if (!active || q < 1.0f) return bits(1.0f);
            return bits(std::sqrt(q));
        case kBlock: {
            if (!active || q < 1.0f) return bits(1.0f);
            const float y = estimateRsqrt(q);
            const float t = q * y;
            return bits((t * (t * y - 3.0f)) * -0.5f);
        }
        case kLane4: {
            const float qa = active ? q : 0.0f;
            return bits(std::sqrt(qa > 1.0f ? qa : 1.0f));
        }
    }
    return 0;
}

// Dot product and turned normal of one element (the same on every path).
struct Turned {
    uint32_t dot;
    uint32_t n[3];
};
Turned modelTurn(bool active, const float n[3], const float d[3]) {
    Turned t{0u, {bits(n[0]), bits(n[1]), bits(n[2])}};
    if (!active) return t;
    const float dot = (n[0] * d[0] + n[1] * d[1]) + n[2] * d[2];
    if (dot > 0.0f) {
        t.dot = bits(-dot);
        for (int c = 0; c < 3; ++c) t.n[c] = bits(-n[c]);
    } else {
        t.dot = bits(dot);
    }
    return t;
}

// ---------------------------------------------------------------------------
// Data
// ---------------------------------------------------------------------------

struct Gen {
    std::mt19937 rng;
    explicit Gen(uint32_t seed) : rng(seed) {}
    int32_t uniform(int32_t lo, int32_t hi) { return std::uniform_int_distribution<int32_t>(lo, hi)(rng); }
    // Ordinary values of assorted scale, some signed zeros and infinities.
    float value(int scale = 8) {
        const int kind = uniform(0, 29);
        const float sign = uniform(0, 1) ? -1.0f : 1.0f;
        if (kind == 0) return sign * 0.0f;
        if (kind == 1) return sign * kInf;
        if (kind == 2) return sign * 1.0f;
        return sign * std::ldexp(std::uniform_real_distribution<float>(1.0f, 2.0f)(rng), uniform(-scale, scale));
    }
    // Mask words: indices, -1 and other negatives; some blocks of 16 and
    // groups of 4 entirely inactive.
    void masks(Masks& m) {
        const int32_t n = static_cast<int32_t>(m.size());
        int32_t runEnd = 0;
        bool runInactive = false;
        for (int32_t i = 0; i < n; ++i) {
            if (i >= runEnd) {
                runEnd = i + (uniform(0, 1) ? 4 : 16);
                runInactive = uniform(0, 2) == 0;
            }
            const int k = uniform(0, 3);
            m[i] = runInactive || k == 0 ? (k < 2 ? -1 : INT32_MIN + uniform(0, 9)) : uniform(0, 100000) * (k - 2);
        }
    }
};

void fill(Floats& a, Gen& g, int scale = 8) {
    for (size_t i = 0; i < a.size(); ++i) a[i] = g.value(scale);
}

// Lengths and offsets that take every path: for the reference array every
// offset from a 64-byte boundary that is a multiple of 4 (heads of 0 to 7
// elements) and some that are not; lengths around 16 and head + 16; the
// other arrays either all on 16-byte boundaries (4-lane kernel where the
// length allows) or one of them off.
struct Layout {
    int32_t len;
    size_t ref, other, odd;  // reference offset, offset of the others, offset of one of them
    int oddIndex;            // which of the others takes `odd`
};

std::vector<Layout> layouts() {
    std::vector<Layout> v;
    for (size_t ref : {0, 4, 8, 12, 16, 20, 24, 28, 32, 48, 2, 33}) {
        const int32_t h = ref % 4 ? 0 : int32_t((32 - ref % 32) % 32 / 4);
        for (int32_t len : {1, 3, 4, 15, 16, 17, h + 15, h + 16, h + 31, h + 32, h + 33, 40, 61, 100, 259}) {
            const int oddIndex = static_cast<int>((len + ref) % 7);
            v.push_back({len, ref, 16 * (ref % 3), 16 * (ref % 3), oddIndex});  // all others aligned
            v.push_back({len, ref, 32, 36, oddIndex});                          // one other off
        }
    }
    return v;
}

// Offsets for the arrays of one function: `ref` for the reference array (k
// below 0), `odd` for the k-th other array when k is the layout's oddIndex,
// else `other` plus 16 k.
size_t offsetOf(const Layout& l, int k) { return k < 0 ? l.ref : (k == l.oddIndex ? l.odd : l.other + 16 * k); }

// ---------------------------------------------------------------------------
// Argument checks
// ---------------------------------------------------------------------------

TEST(MaskedSign, NullPointersInArgumentOrderAndEmptyLengths) {
    float a[8], b[8], c3[3] = {1, 2, 3};
    int32_t m[8] = {};
    for (float& f : a) f = 2.0f;
    for (float& f : b) f = 3.0f;
    Planes3f p{{a, a, a}}, q{{b, b, b}};
    for (int32_t len : {8, 0, -3}) {
        struct Case {
            const char* name;
            ZeltStatus got;
        } cases[] = {
            {"mul pSrc", zeltMul_32f_C1IM(nullptr, m, a, len)},
            {"mul pMask", zeltMul_32f_C1IM(b, nullptr, a, len)},
            {"mul pSrcDst", zeltMul_32f_C1IM(b, m, nullptr, len)},
            {"amm pCoef", zeltAddMulMul_32f_AC1P3IM(nullptr, b, &q, m, &p, len)},
            {"amm pSrc", zeltAddMulMul_32f_AC1P3IM(c3, nullptr, &q, m, &p, len)},
            {"amm pSrc3", zeltAddMulMul_32f_AC1P3IM(c3, b, nullptr, m, &p, len)},
            {"amm pMask", zeltAddMulMul_32f_AC1P3IM(c3, b, &q, nullptr, &p, len)},
            {"amm pSrcDst", zeltAddMulMul_32f_AC1P3IM(c3, b, &q, m, nullptr, len)},
            {"dist pOrigin", zeltDistAttenuationSO_32f_M(nullptr, &q, m, a, len)},
            {"dist pPoint", zeltDistAttenuationSO_32f_M(c3, nullptr, m, a, len)},
            {"dist pMask", zeltDistAttenuationSO_32f_M(c3, &q, nullptr, a, len)},
            {"dist pDst", zeltDistAttenuationSO_32f_M(c3, &q, m, nullptr, len)},
            {"turn pDir", zeltDotChangeNorm_32f_IM(nullptr, m, &p, a, len)},
            {"turn pMask", zeltDotChangeNorm_32f_IM(&q, nullptr, &p, a, len)},
            {"turn pNorm", zeltDotChangeNorm_32f_IM(&q, m, nullptr, a, len)},
            {"turn pDot", zeltDotChangeNorm_32f_IM(&q, m, &p, nullptr, len)},
        };
        for (const Case& c : cases) EXPECT_EQ(c.got, STATUS_NULL_POINTER) << c.name << " len " << len;
    }
    for (int32_t len : {0, -3}) {
        EXPECT_EQ(zeltMul_32f_C1IM(b, m, a, len), STATUS_OK);
        EXPECT_EQ(zeltAddMulMul_32f_AC1P3IM(c3, b, &q, m, &p, len), STATUS_OK);
        EXPECT_EQ(zeltDistAttenuationSO_32f_M(c3, &q, m, a, len), STATUS_OK);
        EXPECT_EQ(zeltDotChangeNorm_32f_IM(&q, m, &p, a, len), STATUS_OK);
    }
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(a[i], 2.0f);
        EXPECT_EQ(b[i], 3.0f);
    }
}

// ---------------------------------------------------------------------------
// Every path against its model
// ---------------------------------------------------------------------------

void expectBits(uint32_t want, float got, const char* what, int32_t i, const std::vector<Step>& r) {
    if (bits(got) != want)
        ADD_FAILURE() << what << " element " << i << " (rule " << r[i].rule << ", group " << r[i].group
                      << "): got 0x" << std::hex << bits(got) << " want 0x" << want;
}

TEST(MaskedSign, ProductMatchesModel) {
    Gen g(11);
    for (const Layout& l : layouts()) {
        SCOPED_TRACE(::testing::Message() << "len " << l.len << " ref " << l.ref << " other " << l.other);
        Floats s(l.len, offsetOf(l, 0)), x(l.len, offsetOf(l, -1));
        Masks m(l.len, offsetOf(l, 1));
        fill(s, g);
        fill(x, g);
        g.masks(m);
        std::vector<uint32_t> want(l.len);
        for (int32_t i = 0; i < l.len; ++i) want[i] = modelMul(x[i], s[i], m[i] >= 0);
        ASSERT_EQ(zeltMul_32f_C1IM(s.data(), m.data(), x.data(), l.len), STATUS_OK);
        const std::vector<Step> r = rulesFor(false, x.data(), l.len);
        for (int32_t i = 0; i < l.len; ++i) expectBits(want[i], x[i], "product", i, r);
        EXPECT_TRUE(x.guardsIntact());
    }
}

TEST(MaskedSign, MultiplyAddMatchesModel) {
    Gen g(12);
    int seen[3] = {0, 0, 0};
    for (const Layout& l : layouts()) {
        SCOPED_TRACE(::testing::Message() << "len " << l.len << " ref " << l.ref << " other " << l.other);
        // pSrc is the reference; pMask and the accumulator planes are tested
        // for alignment, the planes of pSrc3 are not (one of them is put off).
        const size_t accOff[3] = {offsetOf(l, 0), offsetOf(l, 2), offsetOf(l, 3)};
        const size_t bOff[3] = {offsetOf(l, 4) + 4, offsetOf(l, 5), offsetOf(l, 6)};
        Floats s(l.len, l.ref);
        Masks m(l.len, offsetOf(l, 1));
        Planes b(l.len, bOff), acc(l.len, accOff);
        const float k[3] = {g.value(), 0.75f, g.value()};
        fill(s, g);
        g.masks(m);
        for (int c = 0; c < 3; ++c) {
            fill(*b.p[c], g);
            fill(*acc.p[c], g, 30);
        }
        const bool lane4 = l.len % 4 == 0 && aligned16(s.data()) && aligned16(m.data()) &&
                           aligned16(acc.view.plane[0]) && aligned16(acc.view.plane[1]) &&
                           aligned16(acc.view.plane[2]);
        const std::vector<Step> r = rulesFor(lane4, s.data(), l.len);
        std::vector<uint32_t> want[3];
        for (int c = 0; c < 3; ++c)
            for (int32_t i = 0; i < l.len; ++i) {
                const bool groupActive = anyActive(m, r[i].group, r[i].rule == kBlock ? 16 : 4);
                want[c].push_back(modelAddMulMul(r[i].rule, groupActive, m[i] >= 0, k[c], b.at(c, i), s[i],
                                                 acc.at(c, i)));
            }
        EXPECT_EQ(ownTakesAddMulMulAligned(s.data(), m.data(), &acc.view, l.len), lane4);
        ASSERT_EQ(zeltAddMulMul_32f_AC1P3IM(k, s.data(), &b.view, m.data(), &acc.view, l.len), STATUS_OK);
        for (int c = 0; c < 3; ++c)
            for (int32_t i = 0; i < l.len; ++i) expectBits(want[c][i], acc.at(c, i), "accumulator", i, r);
        for (const Step& st : r) ++seen[st.rule];
        EXPECT_TRUE(acc.guardsIntact());
    }
    // The layouts reach all three rules.
    EXPECT_GT(seen[kScalar], 0);
    EXPECT_GT(seen[kBlock], 0);
    EXPECT_GT(seen[kLane4], 0);
}

TEST(MaskedSign, DistanceAttenuationMatchesModel) {
    Gen g(13);
    for (const Layout& l : layouts()) {
        SCOPED_TRACE(::testing::Message() << "len " << l.len << " ref " << l.ref << " other " << l.other);
        const size_t pOff[3] = {offsetOf(l, 0), offsetOf(l, 2), offsetOf(l, 3)};
        Planes pt(l.len, pOff);
        Masks m(l.len, offsetOf(l, 1));
        Floats dst(l.len, l.ref);
        dst.fillBytes(0x7F);
        const float o[3] = {0.5f, -1.0f, 2.0f};
        g.masks(m);
        // Points near the light (q below, at and above 1) and far from it.
        for (int32_t i = 0; i < l.len; ++i) {
            const bool unit = g.uniform(0, 9) == 0;
            for (int c = 0; c < 3; ++c) pt.at(c, i) = unit ? o[c] + (c == 0 ? 1.0f : 0.0f) : o[c] + g.value(4) * 0.5f;
        }
        const bool lane4 = l.len % 4 == 0 && aligned16(dst.data()) && aligned16(m.data()) &&
                           aligned16(pt.view.plane[0]) && aligned16(pt.view.plane[1]) &&
                           aligned16(pt.view.plane[2]);
        const std::vector<Step> r = rulesFor(lane4, dst.data(), l.len);
        std::vector<uint32_t> want;
        for (int32_t i = 0; i < l.len; ++i) {
            // A group of four inactive elements is filled with 1.0, which the
            // element rule gives too.
            want.push_back(modelDist(r[i].rule, m[i] >= 0, o, pt.at(0, i), pt.at(1, i), pt.at(2, i)));
        }
        EXPECT_EQ(ownTakesDistAttenuationAligned(&pt.view, m.data(), dst.data(), l.len), lane4);
        ASSERT_EQ(zeltDistAttenuationSO_32f_M(o, &pt.view, m.data(), dst.data(), l.len), STATUS_OK);
        for (int32_t i = 0; i < l.len; ++i) expectBits(want[i], dst[i], "attenuation", i, r);
        EXPECT_TRUE(dst.guardsIntact());
    }
}

TEST(MaskedSign, NormalTurningMatchesModel) {
    Gen g(14);
    for (const Layout& l : layouts()) {
        SCOPED_TRACE(::testing::Message() << "len " << l.len << " ref " << l.ref << " other " << l.other);
        const size_t nOff[3] = {offsetOf(l, 0), offsetOf(l, 2), l.ref};
        const size_t dOff[3] = {offsetOf(l, 3), offsetOf(l, 4), offsetOf(l, 5)};
        Planes n(l.len, nOff), d(l.len, dOff);
        Masks m(l.len, offsetOf(l, 1));
        Floats dot(l.len, offsetOf(l, 6));
        dot.fillBytes(0x7F);
        g.masks(m);
        for (int c = 0; c < 3; ++c) {
            fill(*n.p[c], g, 3);
            fill(*d.p[c], g, 3);
        }
        // Some dot products exactly 0.
        for (int32_t i = 0; i < l.len; i += 5) d.at(0, i) = d.at(1, i) = d.at(2, i) = 0.0f;
        std::vector<Turned> want;
        for (int32_t i = 0; i < l.len; ++i) {
            const float nv[3] = {n.at(0, i), n.at(1, i), n.at(2, i)}, dv[3] = {d.at(0, i), d.at(1, i), d.at(2, i)};
            want.push_back(modelTurn(m[i] >= 0, nv, dv));
        }
        const bool lane4 = l.len % 4 == 0 && aligned16(m.data()) && aligned16(dot.data()) &&
                           aligned16(n.view.plane[0]) && aligned16(n.view.plane[1]) && aligned16(n.view.plane[2]) &&
                           aligned16(d.view.plane[0]) && aligned16(d.view.plane[1]) && aligned16(d.view.plane[2]);
        EXPECT_EQ(ownTakesDotChangeNormAligned(&d.view, m.data(), &n.view, dot.data(), l.len), lane4);
        ASSERT_EQ(zeltDotChangeNorm_32f_IM(&d.view, m.data(), &n.view, dot.data(), l.len), STATUS_OK);
        const std::vector<Step> r = rulesFor(lane4, n.view.plane[2], l.len);
        for (int32_t i = 0; i < l.len; ++i) {
            expectBits(want[i].dot, dot[i], "dot", i, r);
            for (int c = 0; c < 3; ++c) expectBits(want[i].n[c], n.at(c, i), "normal", i, r);
        }
        EXPECT_TRUE(n.guardsIntact() && dot.guardsIntact() && d.guardsIntact());
    }
}

// ---------------------------------------------------------------------------
// Named cases
// ---------------------------------------------------------------------------

TEST(MaskedSign, InactiveProductKeepsItsSignOrBecomesNaN) {
    // len 40 with pSrcDst on a 32-byte boundary: blocks 0-31, single elements
    // 32-39; each case sits in a block (i) and among the single ones (32 + i).
    Floats x(40, 0), s(40, 0);
    Masks m(40, 0);
    const struct {
        float x, s;
        int32_t mask;
        uint32_t want;
    } cases[] = {
        {-3.0f, 2.0f, -1, bits(-0.0f)},
        {3.0f, 2.0f, -7, bits(0.0f)},
        {kInf, 2.0f, -1, 0u},  // NaN, checked apart
        {3.0f, 2.0f, 0, bits(6.0f)},
        {-3.0f, 2.0f, 12, bits(-6.0f)},
        {-0.0f, 5.0f, -1, bits(-0.0f)},
    };
    for (int32_t i = 0; i < 40; ++i) {
        x[i] = 1.0f;
        s[i] = 1.0f;
        m[i] = 0;
    }
    for (int k = 0; k < 6; ++k)
        for (int32_t i : {k, 32 + k}) {
            x[i] = cases[k].x;
            s[i] = cases[k].s;
            m[i] = cases[k].mask;
        }
    ASSERT_EQ(zeltMul_32f_C1IM(s.data(), m.data(), x.data(), 40), STATUS_OK);
    for (int k = 0; k < 6; ++k)
        for (int32_t i : {k, 32 + k}) {
            if (std::isinf(cases[k].x)) EXPECT_TRUE(std::isnan(x[i])) << i;
            else EXPECT_EQ(bits(x[i]), cases[k].want) << i;
        }
}

// Runs the distance attenuation of one point (element 5 of 16) on a chosen
// path: 4-lane kernel, one block of 16, or single elements.
float attenuationOn(Rule rule, const float o[3], float px, float py, float pz) {
    const size_t aligned[3] = {0, 16, 32};
    Planes p(16, aligned);
    Masks m(16, rule == kBlock ? 4 : 0);
    Floats dst(16, rule == kScalar ? 4 : 0);
    for (int32_t i = 0; i < 16; ++i) {
        p.at(0, i) = o[0] + 3.0f;
        p.at(1, i) = o[1];
        p.at(2, i) = o[2];
        m[i] = i;
    }
    p.at(0, 5) = px, p.at(1, 5) = py, p.at(2, 5) = pz;
    const std::vector<Step> r = rulesFor(ownTakesDistAttenuationAligned(&p.view, m.data(), dst.data(), 16),
                                         dst.data(), 16);
    EXPECT_EQ(r[5].rule, rule);
    EXPECT_EQ(zeltDistAttenuationSO_32f_M(o, &p.view, m.data(), dst.data(), 16), STATUS_OK);
    return dst[5];
}

TEST(MaskedSign, DistanceAttenuationPerPath) {
    const float o[3] = {1.0f, 2.0f, -3.0f};
    const struct {
        const char* name;
        float p[3];
        float scalar, block, lane4;  // NaN: a NaN result; 0: the model decides
    } cases[] = {
        {"0.5 away", {1.0f, 2.5f, -3.0f}, 1.0f, 1.0f, 1.0f},
        {"2.0 away", {1.0f, 2.0f, -1.0f}, 2.0f, 0.0f, 2.0f},
        {"at the light", {1.0f, 2.0f, -3.0f}, 1.0f, 1.0f, 1.0f},
        {"NaN coordinate", {kNaN, 2.0f, -3.0f}, kNaN, kNaN, 1.0f},
        {"infinite q", {kInf, 2.0f, -3.0f}, kInf, kNaN, kInf},
        {"q overflows", {1.0f, 2e19f, 2e19f}, kInf, kNaN, kInf},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const float want[3] = {c.scalar, c.block, c.lane4};
        for (Rule rule : {kScalar, kBlock, kLane4}) {
            const float got = attenuationOn(rule, o, c.p[0], c.p[1], c.p[2]);
            if (std::isnan(want[rule])) EXPECT_TRUE(std::isnan(got)) << rule;
            else if (want[rule] != 0.0f) EXPECT_EQ(bits(got), bits(want[rule])) << rule;
            else EXPECT_EQ(bits(got), modelDist(rule, true, o, c.p[0], c.p[1], c.p[2])) << rule;
        }
        // The refined estimate stays within a few units in the last place.
        if (std::string(c.name) == "2.0 away") {
            EXPECT_NEAR(attenuationOn(kBlock, o, c.p[0], c.p[1], c.p[2]), 2.0f, 8 * 2.4e-7f);
        }
    }
}

// Independent reference: blocks of 16 against the double-precision root of
// the same q.  One refinement of an estimate with relative error e leaves
// about 1.5 e^2 (3.4 x 2^-24 for e = 1.5 x 2^-12), plus the roundings of the
// four operations: at most 6 units in the last place.
TEST(MaskedSign, BlockRootIsCloseToTheTrueRoot) {
    const int32_t len = 4096;
    const size_t off[3] = {0, 0, 0};
    Planes p(len, off);
    Masks m(len, 4);  // keeps the 4-lane kernel out
    Floats dst(len, 0);
    std::mt19937 rng(3);
    const float o[3] = {0, 0, 0};
    for (int32_t i = 0; i < len; ++i) {
        m[i] = 0;
        for (int c = 0; c < 3; ++c)
            p.at(c, i) = std::ldexp(std::uniform_real_distribution<float>(-1.0f, 1.0f)(rng), int(rng() % 40) - 10);
    }
    ASSERT_EQ(zeltDistAttenuationSO_32f_M(o, &p.view, m.data(), dst.data(), len), STATUS_OK);
    for (int32_t i = 0; i < len; ++i) {
        const float q = (p.at(0, i) * p.at(0, i) + p.at(1, i) * p.at(1, i)) + p.at(2, i) * p.at(2, i);
        if (q < 1.0f) {
            ASSERT_EQ(dst[i], 1.0f);
            continue;
        }
        const float exact = static_cast<float>(std::sqrt(static_cast<double>(q)));
        ASSERT_LE(std::abs(static_cast<int32_t>(bits(dst[i]) - bits(exact))), 6) << "q " << q;
    }
}

TEST(MaskedSign, NormalsTurnOnlyForPositiveDots) {
    const struct {
        const char* name;
        float n[3], d[3];
        int32_t mask;
        float dot;
        bool turned;
    } cases[] = {
        {"dot 0", {1, 0, 0}, {0, 1, 0}, 0, 0.0f, false},
        {"dot 0.5", {0.5f, 0, -1}, {1, 0, 0}, 3, -0.5f, true},
        {"dot -0.5", {-0.5f, 0, -1}, {1, 0, 0}, 3, -0.5f, false},
        {"NaN dot", {kNaN, 1, 1}, {1, 1, 1}, 0, kNaN, false},
        {"inactive", {0.5f, 0, -1}, {1, 0, 0}, -1, 0.0f, false},
    };
    for (Rule rule : {kScalar, kBlock, kLane4}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(::testing::Message() << c.name << " rule " << rule);
            // Element 9 of 16: 4-lane kernel, one block (pMask off 16), or
            // single elements (plane 2 of pNorm off 32 with a head of 1 too long).
            const size_t nOff[3] = {0, 16, rule == kScalar ? size_t(4) : 32};
            const size_t dOff[3] = {48, 64, 80};
            Planes n(16, nOff), d(16, dOff);
            Masks m(16, rule == kBlock ? 4 : 0);
            Floats dot(16, 0);
            for (int32_t i = 0; i < 16; ++i) {
                for (int k = 0; k < 3; ++k) {
                    n.at(k, i) = i == 9 ? c.n[k] : 1.0f;
                    d.at(k, i) = i == 9 ? c.d[k] : -1.0f;
                }
                m[i] = i == 9 ? c.mask : -1;
            }
            const bool lane4 = ownTakesDotChangeNormAligned(&d.view, m.data(), &n.view, dot.data(), 16);
            ASSERT_EQ(rulesFor(lane4, n.view.plane[2], 16)[9].rule, rule);
            ASSERT_EQ(zeltDotChangeNorm_32f_IM(&d.view, m.data(), &n.view, dot.data(), 16), STATUS_OK);
            if (std::isnan(c.dot)) EXPECT_TRUE(std::isnan(dot[9]));
            else EXPECT_EQ(bits(dot[9]), bits(c.dot));
            for (int k = 0; k < 3; ++k) EXPECT_EQ(bits(n.at(k, 9)), bits(c.turned ? -c.n[k] : c.n[k])) << k;
            // Inactive neighbours store +0.0 and keep their normals.
            EXPECT_EQ(bits(dot[8]), 0u);
            EXPECT_EQ(n.at(0, 8), 1.0f);
        }
    }
}

TEST(MaskedSign, MultiplyAddBlocksRewriteInactiveZerosButSingleElementsDoNot) {
    // pSrc on a 32-byte boundary, pMask off a 16-byte boundary, len 40:
    // elements 0-31 form two blocks of 16, elements 32-39 take the scalar
    // rule.  Block 16-31 has no active element and is not written.
    const int32_t len = 40;
    const size_t accOff[3] = {0, 0, 0}, bOff[3] = {0, 0, 0};
    Floats s(len, 0);
    Masks m(len, 8);
    Planes acc(len, accOff), b(len, bOff);
    const float k[3] = {2.0f, 3.0f, 0.5f};
    for (int32_t i = 0; i < len; ++i) {
        s[i] = 1.5f;
        m[i] = i == 1 || i == 33 ? 7 : -1;
        for (int c = 0; c < 3; ++c) {
            b.at(c, i) = 1.0f;
            acc.at(c, i) = -0.0f;
        }
    }
    ASSERT_EQ(rulesFor(ownTakesAddMulMulAligned(s.data(), m.data(), &acc.view, len), s.data(), len)[31].rule, kBlock);
    ASSERT_EQ(zeltAddMulMul_32f_AC1P3IM(k, s.data(), &b.view, m.data(), &acc.view, len), STATUS_OK);
    for (int c = 0; c < 3; ++c) {
        SCOPED_TRACE(c);
        EXPECT_EQ(acc.at(c, 1), k[c] * 1.5f);
        EXPECT_EQ(acc.at(c, 33), k[c] * 1.5f);
        EXPECT_EQ(bits(acc.at(c, 0)), bits(0.0f));    // inactive, block with an active element
        EXPECT_EQ(bits(acc.at(c, 15)), bits(0.0f));
        EXPECT_EQ(bits(acc.at(c, 16)), bits(-0.0f));  // block without an active element
        EXPECT_EQ(bits(acc.at(c, 32)), bits(-0.0f));  // single elements
        EXPECT_EQ(bits(acc.at(c, 39)), bits(-0.0f));
    }
}

TEST(MaskedSign, MultiplyAddProductOrderFollowsThePath) {
    // Values for which (k * b) * s and (b * s) * k round apart.
    const float k = 1.01f, bv = 1.01f, sv = 1.7f;
    ASSERT_NE(bits((k * bv) * sv), bits((bv * sv) * k));
    for (bool lane4 : {true, false}) {
        SCOPED_TRACE(lane4);
        const int32_t len = 16;
        const size_t off[3] = {0, 16, 32};
        Floats s(len, 0);
        Masks m(len, lane4 ? 0 : 8);
        Planes acc(len, off), b(len, off);
        const float kk[3] = {k, k, k};
        for (int32_t i = 0; i < len; ++i) {
            s[i] = sv;
            m[i] = 0;
            for (int c = 0; c < 3; ++c) b.at(c, i) = bv, acc.at(c, i) = 0.0f;
        }
        ASSERT_EQ(zeltAddMulMul_32f_AC1P3IM(kk, s.data(), &b.view, m.data(), &acc.view, len), STATUS_OK);
        EXPECT_EQ(bits(acc.at(2, 7)), lane4 ? bits((bv * sv) * k) : bits((k * bv) * sv));
    }
}

// Independent reference: with small integers nothing rounds, so every path
// gives the exact double-precision value of the multiply-add and of the dot
// product (whose sign decides the turn).
TEST(MaskedSign, SmallIntegersGiveExactResultsOnEveryPath) {
    const int32_t len = 48;
    // 4-lane kernels; blocks of 16; single elements (reference arrays, pSrc
    // and plane 2 of pNorm, off a 4-byte boundary).
    const struct { size_t mask, ref; } layouts[] = {{0, 0}, {8, 0}, {0, 2}};
    for (const auto& l : layouts) {
        SCOPED_TRACE(::testing::Message() << "mask " << l.mask << " ref " << l.ref);
        const size_t off[3] = {0, 16, 32}, nOff[3] = {0, 16, 32 + l.ref};
        Floats s(len, l.ref), dot(len, 0);
        Masks m(len, l.mask);
        Planes acc(len, off), b(len, off), n(len, nOff), d(len, off);
        const float k[3] = {2.0f, -3.0f, 0.5f};
        for (int32_t i = 0; i < len; ++i) {
            s[i] = float(i % 7 - 3);
            m[i] = i % 5 == 0 ? -1 : i;
            for (int c = 0; c < 3; ++c) {
                b.at(c, i) = float((i + c) % 9 - 4);
                acc.at(c, i) = float(i - 20);
                n.at(c, i) = float((i * (c + 1)) % 5 - 2);
                d.at(c, i) = float((i + 2 * c) % 3 - 1);
            }
        }
        ASSERT_EQ(zeltAddMulMul_32f_AC1P3IM(k, s.data(), &b.view, m.data(), &acc.view, len), STATUS_OK);
        ASSERT_EQ(zeltDotChangeNorm_32f_IM(&d.view, m.data(), &n.view, dot.data(), len), STATUS_OK);
        for (int32_t i = 0; i < len; ++i) {
            double dd = 0;
            for (int c = 0; c < 3; ++c) {
                const double bi = (i + c) % 9 - 4, ni = (i * (c + 1)) % 5 - 2, di = (i + 2 * c) % 3 - 1;
                const double want = i % 5 == 0 ? i - 20 : i - 20 + double(k[c]) * bi * (i % 7 - 3);
                EXPECT_EQ(acc.at(c, i), want) << i << " plane " << c;
                dd += ni * di;
            }
            const bool active = i % 5 != 0;
            EXPECT_EQ(dot[i], active ? -std::fabs(dd) : 0.0) << i;
            const double n0 = (i % 5) - 2;
            EXPECT_EQ(n.at(0, i), active && dd > 0 ? -n0 : n0) << i;
        }
    }
}

#if defined(__i386__)
// The exports remove their own arguments on 32-bit x86 (five words here).
TEST(MaskedSign, ExportsPopTheirArguments) {
    const uint32_t args[5] = {0, 0, 0, 0, 4};
    EXPECT_EQ(zelt_test::calleePoppedBytes(reinterpret_cast<const void*>(&zeltDotChangeNorm_32f_IM), args, 5), 20);
    EXPECT_EQ(zelt_test::calleePoppedBytes(reinterpret_cast<const void*>(&zeltDiv_32f_C1IM), args, 4), 16);
}
#endif

}  // namespace
