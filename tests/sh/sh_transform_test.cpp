// Forward and inverse transforms: checks, sums, three-channel forms against
// one-channel ones, the dot product's dealing, and the round trip on
// band-limited data over a quadrature grid.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <vector>

#include "sh/sh.h"
#include "sh/sh_model_helper.h"
#include "sh/sh_state_fixture.h"
#include "support/test_util.h"

namespace {

using zelt_test::bits;
using zelt_test::fromBits;
using zelt_test::GuardedArray;

using sh_test::coeffs;
using sh_test::State;

// Exercises the six forward and inverse transforms, mostly by comparing float bits rather than
// values. Argument checks run through a table of cases that alter one valid argument set, and the
// three-channel forms are held to the one-channel results. The inverse is compared with a model of
// its dot product, and a quadrature grid closes the loop from coefficients to values and back.
// Forward calls add to the coefficients already present, so those arrays need defined starting
// values, whereas inverse calls replace what the output held.
std::vector<float> randomFloats(size_t n, uint32_t seed, float lo = -1.0f, float hi = 1.0f) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> d(lo, hi);
    std::vector<float> v(n);
    for (float& f : v) f = d(rng);
    return v;
}

// ---------------------------------------------------------------------------
// Checks
// ---------------------------------------------------------------------------

enum Fn { kFwdC1I, kFwdC3P3I, kFwdP3I, kInvC1, kInvP3, kInvP3C3 };

// Every argument of the six transforms; a case changes one or two of them.
struct Args {
    // One set of members serves six signatures, so a given transform reads just part of it.
    // Nulling src, for instance, cannot affect the planar forward form, which is why each case
    // lists the functions it applies to.
    const float *px, *py, *pz;
    const float* src;       // C1 or C3 samples
    const Planes3f* srcP;   // planar samples
    float* co;              // C1 coefficients
    const Planes3f* coP;    // planar coefficients
    float* dst;             // C1 or C3 values
    const Planes3f* dstP;   // planar values
    int32_t len;
    uint32_t band;
    const SHState* st;
};

// Passes the arguments in the order each signature wants: forward forms take directions and
// samples first, inverse forms take coefficients and band first. The C1 and C3 forms share src and
// dst, so those arrays must be large enough for three interleaved channels.
ZeltStatus call(Fn fn, const Args& a) {
    switch (fn) {
        case kFwdC1I: return zeltSHTFwd_32f_C1I(a.px, a.py, a.pz, a.src, a.len, a.co, a.band, a.st);
        case kFwdC3P3I: return zeltSHTFwd_32f_C3P3I(a.px, a.py, a.pz, a.src, a.len, a.coP, a.band, a.st);
        case kFwdP3I: return zeltSHTFwd_32f_P3I(a.px, a.py, a.pz, a.srcP, a.len, a.coP, a.band, a.st);
        case kInvC1: return zeltSHTInv_32f_C1(a.co, a.band, a.px, a.py, a.pz, a.dst, a.len, a.st);
        case kInvP3: return zeltSHTInv_32f_P3(a.coP, a.band, a.px, a.py, a.pz, a.dstP, a.len, a.st);
        case kInvP3C3: return zeltSHTInv_32f_P3C3(a.coP, a.band, a.px, a.py, a.pz, a.dst, a.len, a.st);
    }
    return 0;
}

TEST(SHTransform, ChecksInOrderTouchNothing) {
    // The second state has maxBand 20 so that a request for band 16 lies within the state's own
    // range and can still be expected to fail.
    State direct(15, SH_METHOD_DIRECT), rec20(20, SH_METHOD_RECURRENCE);
    // A copy of a valid direct state with just the method changed. Its maxBand stays 15, so a
    // refusal at band 2 can come from the method alone.
    std::vector<uint8_t> garbageBlock(direct.block);
    SHState* garbage = reinterpret_cast<SHState*>(garbageBlock.data());
    garbage->method = 2;
    const std::vector<float> dx = {0.6f, 0.0f, 1.0f}, dy = {0.0f, 0.8f, 0.0f}, dz = {0.8f, 0.6f, 0.0f};
    // Every array starts as the sentinel and must still be after a refusal.
    GuardedArray<float> src(9), srcP0(3), srcP1(3), srcP2(3), co(256), co0(256), co1(256), co2(256), dst(9), dst0(3),
        dst1(3), dst2(3);
    // Inputs are listed along with outputs, so a write into samples or coefficients is noticed as
    // well as one into the values.
    GuardedArray<float>* all[] = {&src, &srcP0, &srcP1, &srcP2, &co, &co0, &co1, &co2, &dst, &dst0, &dst1, &dst2};
    const Planes3f srcPl{{srcP0.data(), srcP1.data(), srcP2.data()}};
    const Planes3f coPl{{co0.data(), co1.data(), co2.data()}};
    const Planes3f dstPl{{dst0.data(), dst1.data(), dst2.data()}};
    // The three incomplete plane sets have their null at index 1, 2 and 0 in turn, so between them
    // the cases cover each plane position.
    const Planes3f srcHole{{srcP0.data(), nullptr, srcP2.data()}};
    const Planes3f coHole{{co0.data(), co1.data(), nullptr}};
    const Planes3f dstHole{{nullptr, dst1.data(), dst2.data()}};
    // The baseline passes the checks with 3 directions and band 2, which uses 9 of the 256
    // coefficients. Each case starts from it and breaks one or two things.
    const Args valid{dx.data(), dy.data(), dz.data(), src.data(), &srcPl, co.data(), &coPl, dst.data(), &dstPl, 3, 2,
                     direct.get()};

    struct Case {
        const char* name;
        std::function<void(Args&)> change;
        ZeltStatus expected;
        std::vector<Fn> fns;
    };
    const std::vector<Fn> every = {kFwdC1I, kFwdC3P3I, kFwdP3I, kInvC1, kInvP3, kInvP3C3};
    // Cases with two bad arguments pin the order of the checks, since the expected status tells
    // which one wins. Length 0 with band 99 must report the size, so length 0 is tested before the
    // band; band 16 with length -1 must report the range, so the band is tested before a negative
    // length is accepted. Negative lengths alone return STATUS_OK and write nothing.
    const std::vector<Case> cases = {
        {"null x, len 0", [](Args& a) { a.px = nullptr; a.len = 0; }, STATUS_NULL_POINTER, every},
        {"null y", [](Args& a) { a.py = nullptr; }, STATUS_NULL_POINTER, every},
        {"null z, band 99", [](Args& a) { a.pz = nullptr; a.band = 99; }, STATUS_NULL_POINTER, every},
        {"null samples", [](Args& a) { a.src = nullptr; }, STATUS_NULL_POINTER, {kFwdC1I, kFwdC3P3I}},
        {"null sample planes", [](Args& a) { a.srcP = nullptr; }, STATUS_NULL_POINTER, {kFwdP3I}},
        {"null coefficients", [](Args& a) { a.co = nullptr; }, STATUS_NULL_POINTER, {kFwdC1I, kInvC1}},
        {"null coefficient planes", [](Args& a) { a.coP = nullptr; }, STATUS_NULL_POINTER,
         {kFwdC3P3I, kFwdP3I, kInvP3, kInvP3C3}},
        {"null values", [](Args& a) { a.dst = nullptr; }, STATUS_NULL_POINTER, {kInvC1, kInvP3C3}},
        {"null value planes", [](Args& a) { a.dstP = nullptr; }, STATUS_NULL_POINTER, {kInvP3}},
        {"null state, len 0", [](Args& a) { a.st = nullptr; a.len = 0; }, STATUS_NULL_POINTER, every},
        {"sample plane 1 null, len 0", [&](Args& a) { a.srcP = &srcHole; a.len = 0; }, STATUS_NULL_POINTER, {kFwdP3I}},
        {"coefficient plane 2 null, len 0", [&](Args& a) { a.coP = &coHole; a.len = 0; }, STATUS_NULL_POINTER,
         {kFwdC3P3I, kFwdP3I, kInvP3, kInvP3C3}},
        {"value plane 0 null, len 0", [&](Args& a) { a.dstP = &dstHole; a.len = 0; }, STATUS_NULL_POINTER, {kInvP3}},
        {"len 0, band 99", [](Args& a) { a.len = 0; a.band = 99; }, STATUS_BAD_SIZE, every},
        {"band above maxBand, len -1", [](Args& a) { a.band = 16; a.len = -1; }, STATUS_OUT_OF_RANGE, every},
        {"band 16 within maxBand 20", [&](Args& a) { a.band = 16; a.st = rec20.get(); }, STATUS_OUT_OF_RANGE, every},
        {"unknown method", [&](Args& a) { a.st = garbage; }, STATUS_OUT_OF_RANGE, every},
        {"unknown method, len -1", [&](Args& a) { a.st = garbage; a.len = -1; }, STATUS_OUT_OF_RANGE, every},
        {"len -1", [](Args& a) { a.len = -1; }, STATUS_OK, every},
        {"len min", [](Args& a) { a.len = INT32_MIN; }, STATUS_OK, every},
    };
    for (const Case& c : cases)
        for (Fn fn : c.fns) {
            SCOPED_TRACE(testing::Message() << c.name << ", function " << fn);
            // Refilled before each call, so a stray write by one function cannot be blamed on the
            // next.
            for (GuardedArray<float>* g : all) g->fillBytes(0xA5);
            // A fresh copy keeps a case's change from leaking into the next function or case.
            Args a = valid;
            c.change(a);
            EXPECT_EQ(call(fn, a), c.expected);
            for (GuardedArray<float>* g : all) {
                // Comparing bits checks for the exact fill pattern, with no floating-point
                // comparison rules involved.
                for (float v : g->vec()) ASSERT_EQ(bits(v), 0xA5A5A5A5u);
                ASSERT_TRUE(g->guardsIntact());
            }
        }
}

// ---------------------------------------------------------------------------
// Forward sums
// ---------------------------------------------------------------------------

TEST(SHTransform, ForwardAddsSampleTimesBasis) {
    State direct(15, SH_METHOD_DIRECT), rec(15, SH_METHOD_RECURRENCE);
    // At the pole x and y are 0, so the two band-1 functions of order -1 and 1 vanish and only
    // c[0] and c[2] can grow.
    const float x = 0.0f, y = 0.0f, z = 1.0f, s = 2.0f;
    for (SHState* st : {direct.get(), rec.get()}) {
        SCOPED_TRACE(st->method);
        float c[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        ASSERT_EQ(zeltSHTFwd_32f_C1I(&x, &y, &z, &s, 1, c, 1, st), STATUS_OK);
        // The methods differ in the last bit here: the recurrence table stores a band-1 constant
        // one unit above the nearest float, while the direct method is expected to use the nearest
        // float itself.
        const float y10 = st->method == SH_METHOD_RECURRENCE ? fromBits(0x3EFA2A1Du) : static_cast<float>(0.4886025119029199);
        // Doubling a float is exact at this size, so the expected bits follow directly from the
        // constant.
        EXPECT_EQ(bits(c[0]), bits(2.0f * fromBits(0x3E906EBBu)));
        EXPECT_EQ(bits(c[1]), 0u);  // -0.0 basis values add to +0.0
        EXPECT_EQ(bits(c[2]), bits(2.0f * y10));
        EXPECT_EQ(bits(c[3]), 0u);
        // Decimal anchors for the bit patterns: 2 / (2 sqrt(pi)) is about 0.5641896, and 2 sqrt(3
        // / (4 pi)) about 0.9772051.
        EXPECT_NEAR(c[0], 0.5641896f, 1e-7f);
        EXPECT_NEAR(c[2], 0.9772051f, 1e-7f);
        // A second call with the same samples doubles the sums.
        ASSERT_EQ(zeltSHTFwd_32f_C1I(&x, &y, &z, &s, 1, c, 1, st), STATUS_OK);
        // Adding 2v to 2v is exact too, so the accumulated sum must equal 4v to the bit.
        EXPECT_EQ(bits(c[0]), bits(4.0f * fromBits(0x3E906EBBu)));
        EXPECT_EQ(bits(c[2]), bits(4.0f * y10));
    }
}

// A zero sample adds +0.0 to every coefficient, even where the basis is
// NaN: -0.0 coefficients become +0.0, the others keep their bits.
TEST(SHTransform, ZeroSamplesAddPositiveZero) {
    State rec(6, SH_METHOD_RECURRENCE);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // One direction holds a NaN and the other an infinity. Multiplying such basis values by a zero
    // sample would give NaN, so the test fails if the product is formed and added as it stands.
    const float x[2] = {nan, 0.3f}, y[2] = {0.5f, std::numeric_limits<float>::infinity()}, z[2] = {0.1f, 0.2f};
    // Both signs of zero are covered, as -0.0 has to count as a zero sample too.
    const float samples[2] = {0.0f, -0.0f};
    std::vector<float> c = randomFloats(49, 4);
    c[3] = -0.0f;
    c[17] = -0.0f;
    // The transform works in place on c, so the starting values must be saved before the call.
    const std::vector<float> before = c;
    ASSERT_EQ(zeltSHTFwd_32f_C1I(x, y, z, samples, 2, c.data(), 6, rec.get()), STATUS_OK);
    // Adding +0.0 on the expected side turns -0.0 into +0.0 and leaves other finite values alone,
    // which is the same effect demanded of the transform.
    for (int k = 0; k < 49; ++k) EXPECT_EQ(bits(c[k]), bits(before[k] + 0.0f)) << k;
}

// ---------------------------------------------------------------------------
// Three channels against one
// ---------------------------------------------------------------------------

TEST(SHTransform, ThreeChannelFormsEqualOneChannelForms) {
    State direct(15, SH_METHOD_DIRECT), rec(15, SH_METHOD_RECURRENCE);
    // The 37 random directions are followed by 14 at and near the poles, so n is 51.
    const sh_model::Directions d = sh_model::randomDirections(37, 8);
    const int32_t n = d.size();
    for (SHState* st : {direct.get(), rec.get()})
        for (uint32_t band : {0u, 2u, 7u, 15u}) {
            SCOPED_TRACE(testing::Message() << "method " << st->method << " band " << band);
            const int32_t K = coeffs(band);
            // Samples are interleaved, with channel c of direction i at 3 * i + c; the loop below
            // splits them into planes so that the three forms see identical values.
            const std::vector<float> c3 = randomFloats(3 * n, band + 1, -2.0f, 2.0f);
            std::vector<float> plane[3];
            for (int c = 0; c < 3; ++c)
                for (int32_t i = 0; i < n; ++i) plane[c].push_back(c3[3 * i + c]);
            const Planes3f srcPl{{plane[0].data(), plane[1].data(), plane[2].data()}};
            // Coefficient arrays at different alignments, with starting sums.
            std::vector<float> start = randomFloats(K, 99);
            // For a given channel the three forms get differently aligned coefficient arrays.
            // Equal bits afterwards show that the forward sums do not depend on where the
            // coefficients lie.
            GuardedArray<float> one[3] = {GuardedArray<float>(K, 0), GuardedArray<float>(K, 4), GuardedArray<float>(K, 8)};
            GuardedArray<float> viaC3[3] = {GuardedArray<float>(K, 4), GuardedArray<float>(K, 8), GuardedArray<float>(K, 12)};
            GuardedArray<float> viaP3[3] = {GuardedArray<float>(K, 12), GuardedArray<float>(K, 0), GuardedArray<float>(K, 4)};
            for (int c = 0; c < 3; ++c) {
                // The same non-zero start goes into each array, because the forward forms
                // accumulate and a different start would change the rounding of the sums.
                one[c].assign(start);
                viaC3[c].assign(start);
                viaP3[c].assign(start);
                ASSERT_EQ(zeltSHTFwd_32f_C1I(d.x.data(), d.y.data(), d.z.data(), plane[c].data(), n, one[c].data(), band, st),
                          STATUS_OK);
            }
            const Planes3f c3Pl{{viaC3[0].data(), viaC3[1].data(), viaC3[2].data()}};
            const Planes3f p3Pl{{viaP3[0].data(), viaP3[1].data(), viaP3[2].data()}};
            ASSERT_EQ(zeltSHTFwd_32f_C3P3I(d.x.data(), d.y.data(), d.z.data(), c3.data(), n, &c3Pl, band, st), STATUS_OK);
            ASSERT_EQ(zeltSHTFwd_32f_P3I(d.x.data(), d.y.data(), d.z.data(), &srcPl, n, &p3Pl, band, st), STATUS_OK);
            for (int c = 0; c < 3; ++c) {
                EXPECT_TRUE(viaC3[c].guardsIntact() && viaP3[c].guardsIntact());
                for (int32_t k = 0; k < K; ++k) {
                    // The one-channel result is the expected value for both three-channel forms,
                    // with no tolerance, so the three must round alike at each step.
                    ASSERT_EQ(bits(viaC3[c][k]), bits(one[c][k])) << c << " " << k;
                    ASSERT_EQ(bits(viaP3[c][k]), bits(one[c][k])) << c << " " << k;
                }
            }
            // Inverse: the coefficients just made, read from the same arrays.
            const Planes3f coPl{{one[0].data(), one[1].data(), one[2].data()}};
            GuardedArray<float> v1[3] = {GuardedArray<float>(n), GuardedArray<float>(n), GuardedArray<float>(n)};
            GuardedArray<float> vp[3] = {GuardedArray<float>(n), GuardedArray<float>(n), GuardedArray<float>(n)};
            GuardedArray<float> vc3(3 * n);
            for (int c = 0; c < 3; ++c)
                ASSERT_EQ(zeltSHTInv_32f_C1(one[c].data(), band, d.x.data(), d.y.data(), d.z.data(), v1[c].data(), n, st),
                          STATUS_OK);
            const Planes3f vPl{{vp[0].data(), vp[1].data(), vp[2].data()}};
            // The inverse dot product deals its partial sums by coefficient address, so the planar
            // forms must read the very arrays the one-channel calls read. Equal copies at another
            // alignment could give different last bits.
            ASSERT_EQ(zeltSHTInv_32f_P3(&coPl, band, d.x.data(), d.y.data(), d.z.data(), &vPl, n, st), STATUS_OK);
            ASSERT_EQ(zeltSHTInv_32f_P3C3(&coPl, band, d.x.data(), d.y.data(), d.z.data(), vc3.data(), n, st), STATUS_OK);
            EXPECT_TRUE(vc3.guardsIntact());
            for (int c = 0; c < 3; ++c) {
                EXPECT_TRUE(vp[c].guardsIntact());
                for (int32_t i = 0; i < n; ++i) {
                    ASSERT_EQ(bits(vp[c][i]), bits(v1[c][i])) << c << " " << i;
                    // The interleaved form stores channel c of direction i at 3 * i + c, the same
                    // layout as the C3 samples.
                    ASSERT_EQ(bits(vc3[3 * i + c]), bits(v1[c][i])) << c << " " << i;
                }
            }
        }
}

// ---------------------------------------------------------------------------
// Inverse
// ---------------------------------------------------------------------------

// Each value is the dot product of the direction's basis (on a 16-byte
// boundary) with the coefficients, dealt into partial sums by where the
// coefficients lie.
TEST(SHTransform, InverseFollowsTheDotProductDealing) {
    State rec(15, SH_METHOD_RECURRENCE), direct(15, SH_METHOD_DIRECT);
    const sh_model::Directions d = sh_model::randomDirections(60, 17);
    const int32_t n = d.size();
    for (SHState* st : {rec.get(), direct.get()})
        for (uint32_t band : {1u, 2u, 3u, 5u, 15u}) {
            const int32_t K = coeffs(band);
            const std::vector<float> c = randomFloats(K, 5 + band);
            std::vector<std::vector<float>> results;
            // The four byte offsets are the possible positions of a float within a 16-byte block.
            // Offset 0 selects rounds of sixteen in the model, the other three rounds of twelve.
            for (size_t offset : {0u, 4u, 8u, 12u}) {
                SCOPED_TRACE(testing::Message() << "method " << st->method << " band " << band << " offset " << offset);
                GuardedArray<float> co(K, offset);
                co.assign(c);
                GuardedArray<float> out(n);
                ASSERT_EQ(zeltSHTInv_32f_C1(co.data(), band, d.x.data(), d.y.data(), d.z.data(), out.data(), n, st),
                          STATUS_OK);
                EXPECT_TRUE(out.guardsIntact());
                // The model looks at the addresses of both operands, so this copy must lie on a
                // 16-byte boundary like the basis inside the transform. Band 15 fills all 256
                // entries.
                alignas(32) float basis[256];
                for (int32_t i = 0; i < n; ++i) {
                    // Evaluating one direction at a time yields its K basis values contiguously,
                    // which is the operand dealtDot expects.
                    ASSERT_EQ(zeltSH_32f(&d.x[i], &d.y[i], &d.z[i], 1, basis, band, st), STATUS_OK);
                    ASSERT_EQ(bits(out[i]), bits(sh_model::dealtDot(basis, co.data(), K))) << "dir " << i;
                }
                // Stored in offset order: index 0 is the aligned run and index 1 the run at offset
                // 4.
                results.push_back(out.vec());
            }
            // From 16 coefficients on, where they lie changes some results.
            if (K >= 36) {
                // With 36 products the aligned run takes two rounds of 16 and a tail of 4, the
                // other takes 4, two rounds of 12 and a tail of 8. The sums are rounded
                // differently, and one differing value is enough for the vectors to compare
                // unequal. With 4 or 9 products the model ignores the addresses.
                EXPECT_NE(results[0], results[1]);
            }
        }
}

TEST(SHTransform, InverseOfZeroAndOfBandZero) {
    State direct(15, SH_METHOD_DIRECT);
    const sh_model::Directions d = sh_model::randomDirections(10, 2);
    // The output starts at 7, so a value the inverse fails to write cannot pass for a computed
    // zero.
    std::vector<float> zero(256, 0.0f), out(d.size(), 7.0f);
    ASSERT_EQ(zeltSHTInv_32f_C1(zero.data(), 15, d.x.data(), d.y.data(), d.z.data(), out.data(), d.size(), direct.get()),
              STATUS_OK);
    // The bit test demands +0.0; a result of -0.0 would compare equal as a float but fail here.
    for (float v : out) EXPECT_EQ(bits(v), 0u);
    const float c0 = 3.7f;
    ASSERT_EQ(zeltSHTInv_32f_C1(&c0, 0, d.x.data(), d.y.data(), d.z.data(), out.data(), d.size(), direct.get()), STATUS_OK);
    // Band 0 has a single constant basis function, so the value is one rounded product and is the
    // same for all directions.
    for (float v : out) EXPECT_EQ(bits(v), bits(c0 * fromBits(0x3E906EBBu)));
}

// ---------------------------------------------------------------------------
// Round trip
// ---------------------------------------------------------------------------

// Gauss-Legendre nodes and weights on [-1, 1].
void gaussLegendre(int n, std::vector<double>& x, std::vector<double>& w) {
    x.resize(n);
    w.resize(n);
    for (int i = 0; i < n; ++i) {
        // Start for Newton's method near the i-th root, counted from the largest. For n = 2 and i
        // = 0 it is cos(0.3 pi), about 0.588, and the root is about 0.577.
        double t = std::cos(M_PI * (i + 0.75) / (n + 0.5)), dp = 0.0;
        for (int it = 0; it < 100; ++it) {
            // The recurrence leaves P_n in p1 and P_{n-1} in p0, which the derivative formula
            // needs as a pair. For n = 1 the loop is skipped and the starting values already fit.
            double p0 = 1.0, p1 = t;
            for (int k = 2; k <= n; ++k) {
                const double p2 = ((2 * k - 1) * t * p1 - (k - 1) * p0) / k;
                p0 = p1;
                p1 = p2;
            }
            dp = n * (t * p1 - p0) / (t * t - 1.0);
            const double step = p1 / dp;
            t -= step;
            // The step may never fall below this bound because of rounding, so the loop count
            // above guarantees an end.
            if (std::fabs(step) < 1e-16) break;
        }
        x[i] = t;
        // The weight needs the derivative at the root, and dp comes from the last iteration. For n
        // = 2, dp squared is 3 and the weight 2 / ((2/3) * 3) = 1.
        w[i] = 2.0 / ((1.0 - t * t) * dp * dp);
    }
}

// Values synthesised from coefficients of bands up to B, weighted by an
// exact quadrature for degree 2B and projected again, give back the
// coefficients.
TEST(SHTransform, ForwardUndoesInverseOnBandLimitedData) {
    State direct(15, SH_METHOD_DIRECT), rec(15, SH_METHOD_RECURRENCE);
    struct Case { SHState* st; uint32_t band; float tol; };
    // The allowed error grows with the band, as more directions and coefficients contribute
    // rounding errors.
    const Case cases[] = {{direct.get(), 3, 1e-6f}, {direct.get(), 8, 5e-6f}, {rec.get(), 3, 1e-6f}, {rec.get(), 15, 1e-5f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "method " << c.st->method << " band " << c.band);
        // B + 1 Gauss nodes are exact up to degree 2B + 1, and 2B + 2 equal steps in phi integrate
        // orders up to 2B exactly. Products of two basis functions reach degree 2B, so fewer
        // points could break the orthogonality the test relies on. Band 3 uses 4 * 8 = 32
        // directions.
        const int nz = static_cast<int>(c.band) + 1, nphi = 2 * static_cast<int>(c.band) + 2;
        std::vector<double> gz, gw;
        gaussLegendre(nz, gz, gw);
        sh_model::Directions d;
        std::vector<float> w;
        for (int i = 0; i < nz; ++i)
            for (int j = 0; j < nphi; ++j) {
                // r is the radius of the circle at height gz[i], which puts the point on the unit
                // sphere.
                const double phi = 2.0 * M_PI * (j + 0.5) / nphi, r = std::sqrt(1.0 - gz[i] * gz[i]);
                d.x.push_back(static_cast<float>(r * std::cos(phi)));
                d.y.push_back(static_cast<float>(r * std::sin(phi)));
                d.z.push_back(static_cast<float>(gz[i]));
                // The Gauss weights sum to 2 and the phi steps to 2 pi, so the weights together
                // come to 4 pi, the area of the sphere.
                w.push_back(static_cast<float>(gw[i] * 2.0 * M_PI / nphi));
            }
        const int32_t n = d.size(), K = coeffs(c.band);
        const std::vector<float> coef = randomFloats(K, 31);
        // back must start at zero because the forward transform adds to it.
        std::vector<float> values(n), back(K, 0.0f);
        ASSERT_EQ(zeltSHTInv_32f_C1(coef.data(), c.band, d.x.data(), d.y.data(), d.z.data(), values.data(), n, c.st),
                  STATUS_OK);
        // The forward transform is a plain sum over directions, so the quadrature weights have to
        // be in the samples before the call. The sum then stands for the integral over the sphere,
        // which picks out one coefficient per orthonormal basis function.
        for (int32_t i = 0; i < n; ++i) values[i] *= w[i];
        ASSERT_EQ(zeltSHTFwd_32f_C1I(d.x.data(), d.y.data(), d.z.data(), values.data(), n, back.data(), c.band, c.st),
                  STATUS_OK);
        float worst = 0.0f;
        // The largest absolute error is kept rather than a relative one, since random coefficients
        // may lie close to 0.
        for (int32_t k = 0; k < K; ++k) worst = std::max(worst, std::fabs(back[k] - coef[k]));
        EXPECT_LE(worst, c.tol);
    }
}

}  // namespace
