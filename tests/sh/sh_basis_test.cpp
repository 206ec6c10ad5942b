// Basis evaluation (closed form and recurrence) and single-band evaluation:
// checks, special directions, bit-exact models, and agreement with a
// double-precision reference on std::sph_legendre.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "sh/sh.h"
#include "sh/sh_model_helper.h"
#include "sh/sh_state_fixture.h"
#include "support/test_util.h"

namespace {

using zelt_test::bits;
using zelt_test::fromBits;
using zelt_test::GuardedArray;

constexpr uint32_t kSentinelBits = 0xA5A5A5A5u;

using sh_test::coeffs;
using sh_test::State;

// Largest deviation of the closed form from the exact values per band, for
// unit directions (values of order 1): a few float32 units up to band 5, then
// growing through the cancellation of large terms built from the float32
// powers of z, about 1.5e-6 at band 6, 1e-5 at 8, 2e-4 at 11 and 4e-3 at 15
// (geometric in between).  The bounds are those figures with a margin of 1.5.
constexpr double kClosedFormBound[16] = {1e-6,   1e-6,   1e-6,   1e-6,   1e-6,   1e-6,   2.3e-6, 5.9e-6,
                                         1.5e-5, 4e-5,   1.1e-4, 3e-4,   6.3e-4, 1.3e-3, 2.9e-3, 6e-3};
// The recurrence follows its formulas exactly and stays below this at every band.
constexpr double kRecurrenceBound = 5e-6;

TEST(SHBasis, ChecksInOrderWriteNothing) {
    State direct(15, SH_METHOD_DIRECT), rec20(20, SH_METHOD_RECURRENCE);
    float x[2] = {0.6f, 0.0f}, y[2] = {0.0f, 0.8f}, z[2] = {0.8f, 0.6f};
    std::vector<uint8_t> garbageBlock(direct.block);
    SHState* garbage = reinterpret_cast<SHState*>(garbageBlock.data());
    garbage->method = 3;
    struct Case {
        const char* name;
        const float *px, *py, *pz;
        int32_t len;
        bool dst;
        uint32_t band;
        const SHState* state;
        ZeltStatus expected;
    };
    const Case cases[] = {
        {"null x", nullptr, y, z, 0, true, 16, direct.get(), STATUS_NULL_POINTER},
        {"null y", x, nullptr, z, 2, true, 1, direct.get(), STATUS_NULL_POINTER},
        {"null z", x, y, nullptr, 2, true, 1, direct.get(), STATUS_NULL_POINTER},
        {"null dst", x, y, z, 2, false, 1, direct.get(), STATUS_NULL_POINTER},
        {"null state before len", x, y, z, 0, true, 1, nullptr, STATUS_NULL_POINTER},
        {"len 0", x, y, z, 0, true, 99, direct.get(), STATUS_BAD_SIZE},
        {"band above maxBand", x, y, z, 2, true, 16, direct.get(), STATUS_OUT_OF_RANGE},
        {"band 16 within maxBand 20", x, y, z, 2, true, 16, rec20.get(), STATUS_OUT_OF_RANGE},
        {"unknown method", x, y, z, 2, true, 2, garbage, STATUS_OUT_OF_RANGE},
        {"len -1", x, y, z, -1, true, 2, direct.get(), STATUS_OK},
        {"len min", x, y, z, INT32_MIN, true, 15, rec20.get(), STATUS_OK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GuardedArray<float> dst(2 * 289);
        dst.fillBytes(0xA5);
        EXPECT_EQ(zeltSH_32f(c.px, c.py, c.pz, c.len, c.dst ? dst.data() : nullptr, c.band, c.state), c.expected);
        for (float v : dst.vec()) ASSERT_EQ(bits(v), kSentinelBits);
        EXPECT_TRUE(dst.guardsIntact());
    }
}

TEST(SHBasis, SpecialDirections) {
    State direct(15, SH_METHOD_DIRECT), rec(15, SH_METHOD_RECURRENCE);
    for (SHState* st : {direct.get(), rec.get()}) {
        SCOPED_TRACE(st->method);
        const bool isRec = st->method == SH_METHOD_RECURRENCE;
        float out[256];
        // Band 0 is the one constant whatever the direction, also (0, 0, 0).
        const float x0[3] = {0.0f, 3.0f, -1.0f}, y0[3] = {0.0f, 4.0f, 0.0f}, z0[3] = {0.0f, 0.0f, 0.0f};
        ASSERT_EQ(zeltSH_32f(x0, y0, z0, 3, out, 0, st), STATUS_OK);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(bits(out[i]), 0x3E906EBBu);
        // The origin: the constant term of Y_2^0.
        ASSERT_EQ(zeltSH_32f(x0, y0, z0, 1, out, 2, st), STATUS_OK);
        EXPECT_NEAR(out[6], -0.3153916f, 1e-7f);
        // The pole: Y_l^0 = sqrt((2l + 1) / (4 pi)), every other order 0.
        const float px = 0.0f, py = 0.0f, pz = 1.0f;
        ASSERT_EQ(zeltSH_32f(&px, &py, &pz, 1, out, 15, st), STATUS_OK);
        for (int l = 0; l <= 15; ++l)
            for (int m = -l; m <= l; ++m) {
                const double expect = m == 0 ? std::sqrt((2.0 * l + 1.0) / (4.0 * M_PI)) : 0.0;
                EXPECT_NEAR(out[l * l + l + m], expect, isRec ? 2e-6 : 4e-7 * (1 + l)) << l << " " << m;
            }
        // The x axis: Y_1^1 is the band-1 factor itself for the recurrence.
        const float ex = 1.0f, ey = 0.0f, ez = 0.0f;
        ASSERT_EQ(zeltSH_32f(&ex, &ey, &ez, 1, out, 2, st), STATUS_OK);
        EXPECT_EQ(bits(out[3]), isRec ? 0xBEFA2A1Du : bits(-0.48860252f));
        EXPECT_EQ(out[8], 0.54627424f);
        // Values are not checked: a NaN reaches exactly the values whose
        // polynomials contain x (those of z alone stay finite).
        const float nx = std::numeric_limits<float>::quiet_NaN(), ny = 0.5f, nz = 0.5f;
        ASSERT_EQ(zeltSH_32f(&nx, &ny, &nz, 1, out, 3, st), STATUS_OK);
        for (int l = 0; l <= 3; ++l)
            for (int m = -l; m <= l; ++m) {
                const bool hasX = m != 0 && (m > 0 || -m >= 2);
                EXPECT_EQ(std::isnan(out[l * l + l + m]), hasX) << l << " " << m;
            }
    }
}

// The recurrence equals a float32 model of its formulas bit for bit, for
// unit and other vectors, with directions back to back and nothing written
// past them.
TEST(SHBasis, RecurrenceMatchesFloatModel) {
    State rec(20, SH_METHOD_RECURRENCE);
    std::vector<float> a, b;
    sh_model::fillTables(20, a, b);
    sh_model::Directions d = sh_model::randomDirections(300, 11);
    for (float s : {2.5f, 1e-3f}) {  // vectors not of unit length pass as they are
        d.x.push_back(0.3f * s);
        d.y.push_back(-0.5f * s);
        d.z.push_back(0.7f * s);
    }
    for (uint32_t band : {0u, 1u, 2u, 3u, 7u, 15u}) {
        SCOPED_TRACE(band);
        const int32_t K = coeffs(band);
        GuardedArray<float> out(static_cast<size_t>(d.size()) * K, 4);
        ASSERT_EQ(zeltSH_32f(d.x.data(), d.y.data(), d.z.data(), d.size(), out.data(), band, rec.get()), STATUS_OK);
        EXPECT_TRUE(out.guardsIntact());
        std::vector<float> model(K);
        for (int32_t i = 0; i < d.size(); ++i) {
            sh_model::recurrence(a, b, d.x[i], d.y[i], d.z[i], band, model.data());
            for (int32_t k = 0; k < K; ++k) ASSERT_EQ(bits(out[i * K + k]), bits(model[k])) << "dir " << i << " k " << k;
        }
    }
}

struct Deviation {
    double maxAbs = 0.0;
    int l = 0, m = 0;
};

// Largest deviation per band of one method from the reference.
std::vector<Deviation> deviations(SHState* st, const sh_model::Directions& d) {
    std::vector<float> out(static_cast<size_t>(d.size()) * 256);
    EXPECT_EQ(zeltSH_32f(d.x.data(), d.y.data(), d.z.data(), d.size(), out.data(), 15, st), STATUS_OK);
    std::vector<Deviation> dev(16);
    for (int32_t i = 0; i < d.size(); ++i)
        for (int l = 0; l <= 15; ++l)
            for (int m = -l; m <= l; ++m) {
                const double e = std::fabs(out[i * 256 + l * l + l + m] - sh_model::reference(l, m, d.x[i], d.y[i], d.z[i]));
                if (e > dev[l].maxAbs) dev[l] = {e, l, m};
            }
    return dev;
}

TEST(SHBasis, BothMethodsAgreeWithReference) {
    State direct(15, SH_METHOD_DIRECT), rec(15, SH_METHOD_RECURRENCE);
    const sh_model::Directions d = sh_model::randomDirections(2000, 5);
    const std::vector<Deviation> dd = deviations(direct.get(), d), dr = deviations(rec.get(), d);
    for (int l = 0; l <= 15; ++l) {
        SCOPED_TRACE(l);
        EXPECT_LE(dr[l].maxAbs, kRecurrenceBound) << "m " << dr[l].m;
        EXPECT_LE(dd[l].maxAbs, kClosedFormBound[l]) << "m " << dd[l].m;
    }
}


// Float32 powers of the closed form (bit k: the k-th power): x^2 to x^8, y
// alike, and z^2, z^3, z^4, z^5, z^6, z^8.
constexpr uint32_t kClosedXY = 0x1FCu, kClosedZ = 0x17Cu;

// |lib - model| within one float32 unit of the model, or the double rounding
// of the terms where the value is far below them.
void expectNearModel(float lib, long double model, const char* what, int32_t i, int l, int m) {
    const float mf = static_cast<float>(model);
    const double ulp = std::fabs(std::nextafter(mf, std::numeric_limits<float>::infinity()) - mf);
    const double tol = std::max(ulp, 1e-11);
    ASSERT_LE(std::fabs(lib - static_cast<double>(model)), tol)
        << what << " dir " << i << " l " << l << " m " << m << " lib " << lib << " model " << static_cast<double>(model);
}

// The closed form evaluates the polynomials in double over exactly the
// float32 powers above: it matches a long-double model built independently
// (Legendre recurrence, binomial expansion) to within one float32 unit.
TEST(SHBasis, ClosedFormMatchesPolynomialModel) {
    State direct(15, SH_METHOD_DIRECT);
    sh_model::Directions d = sh_model::randomDirections(400, 23);
    d.x.push_back(1.7f); d.y.push_back(-0.4f); d.z.push_back(0.9f);  // not of unit length
    std::vector<float> out(static_cast<size_t>(d.size()) * 256);
    ASSERT_EQ(zeltSH_32f(d.x.data(), d.y.data(), d.z.data(), d.size(), out.data(), 15, direct.get()), STATUS_OK);
    for (int32_t i = 0; i < d.size(); ++i)
        for (int l = 0; l <= 15; ++l)
            for (int m = -l; m <= l; ++m) {
                const long double model = sh_model::closedForm(l, m, d.x[i], d.y[i], d.z[i], kClosedXY, kClosedZ);
                expectNearModel(out[i * 256 + l * l + l + m], model, "closed form", i, l, m);
            }
}

// Lower bands of a call are the same values as a call for that band alone,
// and the two methods differ no more than their accuracies allow.
TEST(SHBasis, MethodsAndBandsAreConsistent) {
    State direct(15, SH_METHOD_DIRECT), rec(15, SH_METHOD_RECURRENCE);
    const sh_model::Directions d = sh_model::randomDirections(500, 3);
    const int32_t n = d.size();
    std::vector<float> full(n * 256), rfull(n * 256);
    ASSERT_EQ(zeltSH_32f(d.x.data(), d.y.data(), d.z.data(), n, full.data(), 15, direct.get()), STATUS_OK);
    ASSERT_EQ(zeltSH_32f(d.x.data(), d.y.data(), d.z.data(), n, rfull.data(), 15, rec.get()), STATUS_OK);
    for (uint32_t band : {1u, 4u, 9u}) {
        const int32_t K = coeffs(band);
        std::vector<float> part(n * K), rpart(n * K);
        ASSERT_EQ(zeltSH_32f(d.x.data(), d.y.data(), d.z.data(), n, part.data(), band, direct.get()), STATUS_OK);
        ASSERT_EQ(zeltSH_32f(d.x.data(), d.y.data(), d.z.data(), n, rpart.data(), band, rec.get()), STATUS_OK);
        for (int32_t i = 0; i < n; ++i)
            for (int32_t k = 0; k < K; ++k) {
                ASSERT_EQ(bits(part[i * K + k]), bits(full[i * 256 + k])) << band << " " << i << " " << k;
                ASSERT_EQ(bits(rpart[i * K + k]), bits(rfull[i * 256 + k])) << band << " " << i << " " << k;
            }
    }
    int differing = 0;
    for (int32_t i = 0; i < n; ++i)
        for (int l = 0; l <= 15; ++l)
            for (int m = -l; m <= l; ++m) {
                const int32_t k = i * 256 + l * l + l + m;
                ASSERT_LE(std::fabs(full[k] - rfull[k]), kClosedFormBound[l] + kRecurrenceBound) << i << " " << l << " " << m;
                differing += bits(full[k]) != bits(rfull[k]);
            }
    EXPECT_GT(differing, 0);  // the methods round differently
}

// ---------------------------------------------------------------------------
// Single band
// ---------------------------------------------------------------------------

// Float32 powers of the single-band evaluation of band L: x^k and y^k up to
// k = ceil(L/2) from band 3 on; the powers of z by band.
uint32_t bandXYMask(int L) {
    uint32_t m = 0;
    for (int k = 2; L >= 3 && k <= (L + 1) / 2; ++k) m |= 1u << k;
    return m;
}
uint32_t bandZMask(int L) {
    const uint32_t z2 = 1u << 2, z3 = 1u << 3, z4 = 1u << 4, z5 = 1u << 5, z6 = 1u << 6, z8 = 1u << 8, z10 = 1u << 10;
    if (L < 2) return 0;
    if (L <= 5) return z2;
    if (L <= 8) return z2 | z3 | z4 | z6;
    if (L == 9) return z2 | z3 | z4 | z5 | z6;
    if (L <= 13) return z2 | z3 | z4 | z5 | z6 | z10;
    return z2 | z3 | z4 | z5 | z6 | z8 | z10;
}

TEST(SHBand, ChecksInOrderWriteNothing) {
    float x = 0.6f, y = 0.0f, z = 0.8f;
    struct Case {
        const char* name;
        const float *px, *py, *pz;
        bool dst;
        int32_t len;
        uint32_t band;
        ZeltStatus expected;
    };
    const Case cases[] = {
        {"null x", nullptr, &y, &z, true, 1, 2, STATUS_NULL_POINTER},
        {"null y", &x, nullptr, &z, true, 1, 2, STATUS_NULL_POINTER},
        {"null z", &x, &y, nullptr, true, 1, 2, STATUS_NULL_POINTER},
        {"null dst before band", &x, &y, &z, false, 1, 16, STATUS_NULL_POINTER},
        {"band before len", &x, &y, &z, true, 0, 16, STATUS_OUT_OF_RANGE},
        {"band max", &x, &y, &z, true, 1, 0xFFFFFFFFu, STATUS_OUT_OF_RANGE},
        {"len 0", &x, &y, &z, true, 0, 3, STATUS_BAD_SIZE},
        {"len -5", &x, &y, &z, true, -5, 3, STATUS_OK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GuardedArray<float> dst(64);
        dst.fillBytes(0xA5);
        EXPECT_EQ(zeltSHBand_32f(c.px, c.py, c.pz, c.len, c.dst ? dst.data() : nullptr, c.band), c.expected);
        for (float v : dst.vec()) ASSERT_EQ(bits(v), kSentinelBits);
        EXPECT_TRUE(dst.guardsIntact());
    }
}

TEST(SHBand, SpecialDirections) {
    const float x[3] = {0.0f, 0.3f, 5.0f}, y[3] = {0.0f, -0.4f, 1.0f}, z[3] = {1.0f, 0.0f, 0.0f};
    GuardedArray<float> out(3 * 31);
    ASSERT_EQ(zeltSHBand_32f(x, y, z, 3, out.data(), 0), STATUS_OK);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(bits(out[i]), 0x3E906EBBu);
    for (size_t i = 3; i < out.size(); ++i) EXPECT_EQ(bits(out[i]), kSentinelBits);
    // The pole in band 15: sqrt(31 / (4 pi)) for order 0, zero elsewhere.
    ASSERT_EQ(zeltSHBand_32f(x, y, z, 1, out.data(), 15), STATUS_OK);
    for (int m = -15; m <= 15; ++m) EXPECT_NEAR(out[15 + m], m == 0 ? 1.5706373f : 0.0f, 2e-6f) << m;
    EXPECT_TRUE(out.guardsIntact());
}

// Each band matches the long-double model over that band's float32 powers,
// and the closed form of the basis within their accuracies; the two
// functions round differently for some of the values.
TEST(SHBand, MatchesModelAndClosedForm) {
    State direct(15, SH_METHOD_DIRECT);
    const sh_model::Directions d = sh_model::randomDirections(300, 9);
    const int32_t n = d.size();
    std::vector<float> full(n * 256);
    ASSERT_EQ(zeltSH_32f(d.x.data(), d.y.data(), d.z.data(), n, full.data(), 15, direct.get()), STATUS_OK);
    for (int L = 0; L <= 15; ++L) {
        SCOPED_TRACE(L);
        const int32_t w = 2 * L + 1;
        GuardedArray<float> out(static_cast<size_t>(n) * w, 8);
        ASSERT_EQ(zeltSHBand_32f(d.x.data(), d.y.data(), d.z.data(), n, out.data(), L), STATUS_OK);
        EXPECT_TRUE(out.guardsIntact());
        int differing = 0;
        for (int32_t i = 0; i < n; ++i)
            for (int m = -L; m <= L; ++m) {
                const float v = out[i * w + L + m];
                const long double model = sh_model::closedForm(L, m, d.x[i], d.y[i], d.z[i], bandXYMask(L), bandZMask(L));
                expectNearModel(v, model, "band", i, L, m);
                const float c = full[i * 256 + L * L + L + m];
                ASSERT_LE(std::fabs(v - c), 2 * kClosedFormBound[L]) << i << " " << m;
                differing += bits(v) != bits(c);
            }
        if (L >= 2) EXPECT_GT(differing, 0);
        else EXPECT_EQ(differing, 0);
    }
}

}  // namespace
