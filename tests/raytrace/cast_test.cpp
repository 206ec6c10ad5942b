// Eye, reflection and shadow rays.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "raytrace/shading.h"
#include "raytrace/shading_planes.h"

namespace {

using zelt_test::bits;
using zelt_test::GuardedArray;
using zelt_test::kSentinelWord;
using P3 = zelt_test::GuardedPlanes<3>;

// --- Eye rays --------------------------------------------------------------

TEST(CastEye, NullPointersInOrderAndEmptyBlocks) {
    const float v[3] = {1, 2, 3};
    P3 dir(4);
    Planes3f d = dir.planes3();
    EXPECT_EQ(zeltCastEye_32f(nullptr, nullptr, nullptr, 0, 0, 2, 2, nullptr, 2, 2), STATUS_NULL_POINTER);
    EXPECT_EQ(zeltCastEye_32f(v, nullptr, v, 0, 0, 2, 2, &d, 2, 2), STATUS_NULL_POINTER);
    EXPECT_EQ(zeltCastEye_32f(v, v, nullptr, 0, 0, 2, 2, &d, 2, 2), STATUS_NULL_POINTER);
    // The size here is 0 x 0 as well, so the null status shows that pointers are tested before the
    // empty-block exit.
    EXPECT_EQ(zeltCastEye_32f(v, v, v, 0, 0, 2, 2, nullptr, 0, 0), STATUS_NULL_POINTER);
    // One dimension of zero or below is enough to make the call a successful no-op.
    EXPECT_EQ(zeltCastEye_32f(v, v, v, 0, 0, 2, 2, &d, 0, 2), STATUS_OK);
    EXPECT_EQ(zeltCastEye_32f(v, v, v, 0, 0, 2, 2, &d, 2, -1), STATUS_OK);
    EXPECT_TRUE(dir.untouched());
}

// Element (c, r) = rowBase_r + stepW * c, rowBase_0 = ((stepH * rowOffset) +
// corner) + stepW * colOffset, each later row base the previous plus stepH.
void eyeModel(const float* corner, const float* sw, const float* sh, float colOff, float rowOff,
              int32_t w, int32_t h, std::vector<float> out[3]) {
    for (int a = 0; a < 3; ++a) {
        out[a].assign(size_t(w) * h, 0.0f);
        // The grouping is part of the expected result: the comparison is bit for bit, and adding
        // the corner or the column term in another order can round differently.
        float b = ((sh[a] * rowOff) + corner[a]) + sw[a] * colOff;
        for (int32_t r = 0; r < h; ++r) {
            // The column term is a fresh product for each element, so rounding error does not
            // build up along a row as it does down the rows.
            for (int32_t c = 0; c < w; ++c) out[a][size_t(r) * w + c] = b + sw[a] * float(c);
            b = b + sh[a];
        }
    }
}

// One call's geometry. The block indices are scaled by blockWidth and blockHeight to find the
// first element, while width and height say how much is written and may be smaller.
struct EyeCase {
    int32_t blockX, blockY, blockWidth, blockHeight, width, height;
    size_t offset;
};

// Every width from the vector body to the scalar tail, at unaligned planes:
// bit for bit the model, close to a double-precision evaluation, and exactly
// width x height elements written.
TEST(CastEye, MatchesTheModelAndADoubleReference) {
    // Widths 1, 7, 8, 13, 16, 17 and 40 fall on and around multiples of 8. The last case has
    // negative block indices: its column offset is -2 * 7 = -14 and its row offset -1 * 3 = -3.
    const EyeCase cases[] = {
        {0, 0, 1, 1, 1, 1, 0},   {2, 0, 16, 4, 13, 4, 4},  {1, 3, 8, 8, 8, 8, 8},
        {5, 7, 16, 16, 16, 16, 12}, {3, 1, 17, 5, 17, 5, 0}, {0, 9, 40, 10, 40, 10, 4},
        {-2, -1, 7, 3, 7, 3, 0},
    };
    const float corner[3] = {-0.75f, 0.5f, 1.0f};
    const float sw[3] = {0.01f, 0.0f, -0.001f};
    const float sh[3] = {0.0f, -0.0125f, 0.003f};
    for (const EyeCase& k : cases) {
        SCOPED_TRACE(testing::Message() << "block " << k.blockX << "," << k.blockY << " size " << k.width << "x"
                                        << k.height);
        const size_t n = size_t(k.width) * k.height;
        P3 dir(n, k.offset);
        Planes3f d = dir.planes3();
        ASSERT_EQ(zeltCastEye_32f(corner, sw, sh, k.blockX, k.blockY, k.blockWidth, k.blockHeight, &d, k.width,
                                  k.height),
                  STATUS_OK);
        EXPECT_TRUE(dir.guardsIntact());
        std::vector<float> want[3];
        // For the case at block (2, 0) of 16 x 4 this gives column offset 32 and row offset 0,
        // although only 13 columns are written.
        const float colOff = float(k.blockWidth * k.blockX), rowOff = float(k.blockHeight * k.blockY);
        eyeModel(corner, sw, sh, colOff, rowOff, k.width, k.height, want);
        for (int a = 0; a < 3; ++a)
            for (size_t i = 0; i < n; ++i) {
                ASSERT_EQ(dir.bitsAt(a, i), bits(want[a][i])) << "axis " << a << " element " << i;
                // Elements are stored row by row, so at width 13 element 20 is column 7 of row 1.
                // This closed form has no running sum, hence a tolerance instead of a bit
                // comparison.
                const double ref = double(corner[a]) + (double(colOff) + double(i % k.width)) * sw[a] +
                                   (double(rowOff) + double(i / k.width)) * sh[a];
                EXPECT_NEAR(dir.at(a, i), ref, 1e-5);
            }
    }
}

TEST(CastEye, BlockOriginAndRunningRowSum) {
    // blockX = 2 of width 16: column offset 32.
    const float corner[3] = {1, 2, 3}, sw[3] = {0.5f, 0.25f, 0}, sh[3] = {0.1f, 0, 0};
    P3 dir(10);
    Planes3f d = dir.planes3();
    ASSERT_EQ(zeltCastEye_32f(corner, sw, sh, 2, 0, 16, 10, &d, 1, 10), STATUS_OK);
    // The first row base is 1 + 0.5 * 32 = 17, which is where the running sum below starts.
    EXPECT_EQ(dir.at(0, 0), ((0.1f * 0.0f) + 1.0f) + 0.5f * 32.0f);
    EXPECT_EQ(dir.at(1, 0), 2.0f + 8.0f);
    // Row 9 is the running sum of nine additions of 0.1f, not 9 x 0.1f.
    float b = 17.0f;
    for (int r = 1; r <= 9; ++r) b = b + 0.1f;
    EXPECT_EQ(dir.at(0, 9), b);
    EXPECT_NE(b, 17.0f + 9 * 0.1f);  // the two forms really differ here
}

// The block's first column is formed without wrapping: 65536 x 65536 is 2^32,
// not the 0 of a 32-bit product.
TEST(CastEye, LargeBlockOffsetsDoNotWrap) {
    const float corner[3] = {0, 0, 0}, sw[3] = {1, 0, 0}, sh[3] = {0, 1, 0};
    P3 dir(1);
    Planes3f d = dir.planes3();
    ASSERT_EQ(zeltCastEye_32f(corner, sw, sh, 65536, 3, 65536, 1 << 30, &d, 1, 1), STATUS_OK);
    // Both expected values are exact in float: 2^32 on this axis and 3 * 2^30 on the next. The
    // second is also beyond the int32 range and would wrap to -1073741824.
    EXPECT_EQ(dir.at(0, 0), 4294967296.0f);
    EXPECT_EQ(dir.at(1, 0), 3221225472.0f);
}

// --- Reflection ------------------------------------------------------------

float dotXYthenZ(const float* d, const float* n) { return (d[0] * n[0] + d[1] * n[1]) + d[2] * n[2]; }
// Equal to the function above in exact arithmetic but not in float. With d = (1, 1, 1) and n = (1,
// 2^-24, 2^-24), x + y first rounds back to 1 twice and gives 1, while y + z first gives 2^-23 and
// then 1 + 2^-23.
float dotYZthenX(const float* d, const float* n) { return (d[1] * n[1] + d[2] * n[2]) + n[0] * d[0]; }

// Rays whose two dot orders round differently: 1 + 2^-24 + 2^-24.
const float kTie = 5.9604645e-8f;  // 2^-24

// Fills random rays and normals, then overwrites a few fixed indices that the caller checks by
// number: ray 2 for the dot order, ray 5 for a masked NaN and ray 8 for an active one. Changing
// these indices or the mask pattern means changing those checks too.
void fillReflection(std::mt19937& rng, int32_t len, P3& d, P3& n, std::vector<int32_t>& mask) {
    std::uniform_real_distribution<float> x(-2.0f, 2.0f);
    mask.resize(len);
    for (int32_t i = 0; i < len; ++i) {
        for (int a = 0; a < 3; ++a) {
            d.at(a, i) = x(rng);
            n.at(a, i) = x(rng);
        }
        // Rays 1, 4 and 7 get the negative masks -2, -5 and -8. The others get 7 * i, so ray 0
        // covers mask 0, the smallest active value.
        mask[i] = (i % 3 == 1) ? -1 - i : 7 * i;
        if (i % 4 == 2) {
            // The order-sensitive ray.
            d.at(0, i) = d.at(1, i) = d.at(2, i) = 1.0f;
            n.at(0, i) = 1.0f;
            n.at(1, i) = n.at(2, i) = kTie;
        }
        // Ray 5 would otherwise be active with mask 35, so its mask has to be replaced along with
        // the NaN.
        if (i == 5) {
            d.at(1, i) = NAN;  // a masked ray: its NaN never shows
            mask[i] = -9;
        }
        // Ray 8 keeps its mask of 56. The NaN in z alone enters the dot product and from there
        // reaches all three output axes.
        if (i == 8) d.at(2, i) = NAN;  // an active ray: NaN outputs
    }
}

TEST(CastReflectionRay, NullPointersInOrderAndEmpty) {
    P3 d(4), n(4), r(4);
    Planes3f pd = d.planes3(), pn = n.planes3(), pr = r.planes3();
    const int32_t m[4] = {0, 0, 0, 0};
    EXPECT_EQ(zeltCastReflectionRay_32f(nullptr, nullptr, nullptr, nullptr, 4), STATUS_NULL_POINTER);
    EXPECT_EQ(zeltCastReflectionRay_32f(&pd, nullptr, &pn, &pr, 4), STATUS_NULL_POINTER);
    EXPECT_EQ(zeltCastReflectionRay_32f(&pd, m, nullptr, &pr, 4), STATUS_NULL_POINTER);
    EXPECT_EQ(zeltCastReflectionRay_32f(&pd, m, &pn, nullptr, 4), STATUS_NULL_POINTER);
    // Zero and negative lengths succeed without writing, which the untouched output planes
    // confirm.
    EXPECT_EQ(zeltCastReflectionRay_32f(&pd, m, &pn, &pr, 0), STATUS_OK);
    EXPECT_EQ(zeltCastReflectionRay_32f(&pd, m, &pn, &pr, -4), STATUS_OK);
    EXPECT_TRUE(r.untouched());
}

TEST(CastReflectionRay, MirrorAndMaskedRay) {
    // Lengths 2 and 4 take the two different dot orders, and both must give the same mirror result
    // here.
    for (int32_t len : {2, 4}) {
        P3 d(len), n(len), r(len);
        for (int32_t i = 0; i < len; ++i) {
            // With d = (1, -1, 0) and n = (0, 1, 0) the dot is -1, the doubled dot is -2, and d +
            // 2n gives (1, 1, 0).
            d.at(0, i) = 1; d.at(1, i) = -1; d.at(2, i) = 0;
            n.at(0, i) = 0; n.at(1, i) = 1; n.at(2, i) = 0;
        }
        std::vector<int32_t> m(len, 0);
        m[1] = -3;
        Planes3f pd = d.planes3(), pn = n.planes3(), pr = r.planes3();
        ASSERT_EQ(zeltCastReflectionRay_32f(&pd, m.data(), &pn, &pr, len), STATUS_OK);
        EXPECT_EQ(r.at(0, 0), 1.0f);
        EXPECT_EQ(r.at(1, 0), 1.0f);
        EXPECT_EQ(r.at(2, 0), 0.0f);
        // Compares bits because -0.0 would pass an ordinary float comparison with zero.
        for (int a = 0; a < 3; ++a) EXPECT_EQ(r.bitsAt(a, 1), 0u);  // +0.0
    }
}

// len a multiple of 4 sums x + y first, any other len y + z first; both
// also run in place.
TEST(CastReflectionRay, DotOrderFollowsTheLength) {
    std::mt19937 rng(3);
    for (int32_t len : {1, 3, 4, 6, 7, 8, 12, 13, 64}) {
        for (bool inPlace : {false, true}) {
            SCOPED_TRACE(testing::Message() << "len " << len << (inPlace ? " in place" : ""));
            P3 d(len, 4), n(len, 8), r(len, 12);
            std::vector<int32_t> mask;
            fillReflection(rng, len, d, n, mask);
            std::vector<float> want[3];
            // The order is chosen once for the whole call: at length 6 even the first four rays
            // sum y + z first.
            const bool fourLane = len % 4 == 0;
            for (int a = 0; a < 3; ++a) want[a].resize(len);
            // The expected values must be worked out before the call, since the in-place run
            // overwrites the directions they are read from.
            for (int32_t i = 0; i < len; ++i) {
                const float dv[3] = {d.at(0, i), d.at(1, i), d.at(2, i)};
                const float nv[3] = {n.at(0, i), n.at(1, i), n.at(2, i)};
                const float dot = fourLane ? dotXYthenZ(dv, nv) : dotYZthenX(dv, nv);
                const float k = dot + dot;
                for (int a = 0; a < 3; ++a) want[a][i] = mask[i] < 0 ? 0.0f : dv[a] - k * nv[a];
            }
            Planes3f pd = d.planes3(), pn = n.planes3(), pr = r.planes3();
            Planes3f* out = inPlace ? &pd : &pr;
            ASSERT_EQ(zeltCastReflectionRay_32f(&pd, mask.data(), &pn, out, len), STATUS_OK);
            P3& got = inPlace ? d : r;
            EXPECT_TRUE(got.guardsIntact());
            for (int32_t i = 0; i < len; ++i)
                for (int a = 0; a < 3; ++a) ASSERT_EQ(got.bitsAt(a, i), bits(want[a][i])) << "ray " << i << " axis " << a;
            // Ray 2 exists from length 3 on and has d.x = n.x = 1. A dot of 1 gives 1 - 2 = -1,
            // and a dot of 1 + 2^-23 gives -1 - 2^-22, the second constant.
            if (len > 2) {
                // The order-sensitive ray tells the two orders apart.
                EXPECT_EQ(got.at(0, 2), fourLane ? -1.0f : -1.0f - 2.3841858e-7f);
            }
            // Rays 5 and 8 are both present only from length 9 on. The masked NaN must come out as
            // +0.0 and the active one must show on the x axis, whose own input is finite.
            if (len > 8) {
                EXPECT_EQ(got.bitsAt(1, 5), 0u);
                EXPECT_TRUE(std::isnan(got.at(0, 8)));
            }
        }
    }
}

// --- Shadow rays -----------------------------------------------------------

struct ShadowRays {
    // Passed to the kernel as the ray count, so it must not exceed the size the buffers were built
    // with.
    int32_t len;
    P3 hit, norm, dir;
    GuardedArray<float> dotRay, dotLight;
    GuardedArray<int32_t> mask;
    // The same offset shifts all buffers, so one object tests one placement for inputs and outputs
    // together.
    explicit ShadowRays(int32_t n, size_t off = 0)
        : len(n), hit(n, off), norm(n, off), dir(n, off), dotRay(n, off), dotLight(n, off), mask(n, off) {}
    // The mask buffer is both input and output: the call replaces the masks of unlit rays.
    // Expected values that depend on the masks must therefore be computed before this runs, and a
    // second run would start from the results of the first.
    ZeltStatus run(const float* light) {
        Planes3f h = hit.planes3(), nn = norm.planes3(), sd = dir.planes3();
        return zeltCastShadowSO_32f(light, dotRay.data(), &nn, &h, mask.data(), dotLight.data(), &sd, len);
    }
};

// Expected outputs for a single ray. A lit ray keeps its input mask and has a nonzero dotLight.
struct ShadowWant {
    int32_t mask;
    float dotLight, dir[3];
};

// Straight from the rules: blocks of 8, then the tail one by one.
ShadowWant shadowModel(const float* L, const float* P, const float* n, float dotRay, int32_t mask, bool tail) {
    // Starts from the unlit result, so each rule below only has to state when it departs from it.
    ShadowWant w{-1, 0.0f, {0.0f, 0.0f, 0.0f}};
    // Only the tail passes a negative mask through: -5 stays -5 there, while in a block it ends as
    // -1.
    if (tail && mask < 0) {
        w.mask = mask;
        return w;
    }
    // Points from the light to the hit point and is not normalised, so c below scales with the
    // distance to the light.
    const float s[3] = {P[0] - L[0], P[1] - L[1], P[2] - L[2]};
    // Sums x + y first at every length, unlike the reflection kernel, whose order depends on the
    // length.
    float c = (s[0] * n[0] + s[1] * n[1]) + s[2] * n[2];
    // The comparison is strict, and c set to zero makes the product below fail its test, so a
    // grazing ray is unlit.
    if (std::fabs(c) < 0.0017453292f) c = 0.0f;
    // The product is positive only when both dots have the same sign, meaning viewer and light are
    // on the same side of the surface. A NaN dotRay fails the comparison and leaves the ray unlit.
    if (mask >= 0 && dotRay * c > 0.0f) {
        w = {mask, std::fabs(c), {s[0], s[1], s[2]}};
    }
    return w;
}

TEST(CastShadow, NullPointersInOrderAndEmpty) {
    ShadowRays s(4);
    const float L[3] = {0, 0, 0};
    Planes3f h = s.hit.planes3(), n = s.norm.planes3(), d = s.dir.planes3();
    float* dr = s.dotRay.data();
    float* dl = s.dotLight.data();
    int32_t* m = s.mask.data();
    // Each of these calls passes exactly one null pointer, so every argument's check is exercised
    // separately.
    EXPECT_EQ(zeltCastShadowSO_32f(nullptr, dr, &n, &h, m, dl, &d, 4), STATUS_NULL_POINTER);
    EXPECT_EQ(zeltCastShadowSO_32f(L, nullptr, &n, &h, m, dl, &d, 4), STATUS_NULL_POINTER);
    EXPECT_EQ(zeltCastShadowSO_32f(L, dr, nullptr, &h, m, dl, &d, 4), STATUS_NULL_POINTER);
    EXPECT_EQ(zeltCastShadowSO_32f(L, dr, &n, nullptr, m, dl, &d, 4), STATUS_NULL_POINTER);
    EXPECT_EQ(zeltCastShadowSO_32f(L, dr, &n, &h, nullptr, dl, &d, 4), STATUS_NULL_POINTER);
    EXPECT_EQ(zeltCastShadowSO_32f(L, dr, &n, &h, m, dl, nullptr, 4), STATUS_NULL_POINTER);
    EXPECT_EQ(zeltCastShadowSO_32f(L, dr, &n, &h, m, nullptr, &d, 4), STATUS_NULL_POINTER);
    EXPECT_EQ(zeltCastShadowSO_32f(L, dr, &n, &h, m, dl, &d, 0), STATUS_OK);
    EXPECT_TRUE(s.dir.untouched());
    for (int i = 0; i < 4; ++i) {
        // The mask and dotLight buffers still hold their fill word, so neither the failed calls
        // nor the empty one wrote to them.
        EXPECT_EQ(uint32_t(s.mask[i]), kSentinelWord);
        EXPECT_EQ(bits(s.dotLight[i]), kSentinelWord);
    }
}

// The listed cases, each placed both in a block of 8 and in the tail.
TEST(CastShadow, LitAndUnlitRulesInBlocksAndTail) {
    const float L[3] = {1, 1, 1};
    // P is the hit point and n the normal. For unlit cases the expected dotLight is 0 and the
    // expected mask is -1, so only lit cases use k.mask as an output.
    struct Case {
        const char* name;
        float P[3], n[3], dotRay;
        int32_t mask;
        bool lit;
        float dotLight;
    };
    const Case cases[] = {
        // s = (0, 0, -2), n = (0, 0, 1): c = -2
        {"lit, both negative", {1, 1, -1}, {0, 0, 1}, -0.5f, 4, true, 2.0f},
        {"lit, both positive", {1, 1, 3}, {0, 0, 0.5f}, 0.25f, 0, true, 1.0f},
        {"viewer on the other side", {1, 1, 3}, {0, 0, 1}, -1.0f, 2, false, 0},
        // c = 0.001: below pi / 1800, so unlit whatever pDotRay says
        {"grazing", {1, 1, 2}, {0, 0, 0.001f}, 1.0f, 3, false, 0},
        {"grazing, negative", {1, 1, 2}, {0, 0, -0.001f}, -1.0f, 3, false, 0},
        {"NaN dot", {1, 1, 3}, {0, 0, 1}, NAN, 1, false, 0},
        {"zero dot", {1, 1, 3}, {0, 0, 1}, 0.0f, 1, false, 0},
        // 2^24 + 1 cannot pass through a float; the mask keeps it exactly.
        {"large index", {1, 1, 3}, {0, 0, 1}, 1.0f, 16777217, true, 2.0f},
    };
    for (const Case& k : cases) {
        // Of ten rays, 0 to 7 form the block and 8 and 9 the tail, so position 3 tests the block
        // and 9 the tail. The neighbour checked at the end, pos ^ 1, is ray 2 or 8, in the same
        // part as the ray under test.
        for (int32_t pos : {3, 9}) {
            SCOPED_TRACE(testing::Message() << k.name << " at ray " << pos);
            ShadowRays s(10);
            // All rays start out lit, so a wrong result at pos cannot hide among unlit neighbours,
            // and a case that spills over shows up.
            for (int32_t i = 0; i < 10; ++i) {
                for (int a = 0; a < 3; ++a) {
                    s.hit.at(a, i) = 5.0f;
                    s.norm.at(a, i) = 1.0f;
                }
                s.dotRay[i] = 1.0f;
                s.mask[i] = 0;
            }
            for (int a = 0; a < 3; ++a) {
                s.hit.at(a, pos) = k.P[a];
                s.norm.at(a, pos) = k.n[a];
            }
            s.dotRay[pos] = k.dotRay;
            s.mask[pos] = k.mask;
            ASSERT_EQ(s.run(L), STATUS_OK);
            // Every case has a mask of zero or above, so an unlit ray becomes -1 in the tail as
            // well as in the block.
            EXPECT_EQ(s.mask[pos], k.lit ? k.mask : -1);
            EXPECT_EQ(s.dotLight[pos], k.dotLight);
            for (int a = 0; a < 3; ++a) {
                const float want = k.lit ? k.P[a] - L[a] : 0.0f;
                EXPECT_EQ(s.dir.bitsAt(a, pos), bits(want)) << a;
            }
            // The neighbours are lit: s = (4, 4, 4), c = 12.
            EXPECT_EQ(s.dotLight[pos ^ 1], 12.0f);
        }
    }
}

TEST(CastShadow, NegativeMasksInBlocksBecomeMinusOneInTheTailStay) {
    ShadowRays s(10);
    // With the light at the origin each ray has s = (1, 1, 1) and c = 3, so only the masks set
    // below make a ray unlit.
    const float L[3] = {0, 0, 0};
    for (int32_t i = 0; i < 10; ++i) {
        for (int a = 0; a < 3; ++a) {
            s.hit.at(a, i) = 1.0f;
            s.norm.at(a, i) = 1.0f;
        }
        s.dotRay[i] = 1.0f;
        s.mask[i] = i;
    }
    // Ray 3 lies in the block of 8 and ray 9 in the tail, and both start from the same value.
    s.mask[3] = -5;
    s.mask[9] = -5;
    ASSERT_EQ(s.run(L), STATUS_OK);
    EXPECT_EQ(s.mask[3], -1);
    EXPECT_EQ(s.mask[9], -5);
    for (int32_t i : {3, 9}) {
        EXPECT_EQ(bits(s.dotLight[i]), 0u);
        for (int a = 0; a < 3; ++a) EXPECT_EQ(s.dir.bitsAt(a, i), 0u);
    }
    // One lit ray from the block and one from the tail keep their masks.
    for (int32_t i : {0, 8}) EXPECT_EQ(s.mask[i], i);
}

// Random rays at every length around the block size: the model bit for bit,
// nothing written beyond len.
TEST(CastShadow, MatchesTheModelAtAnyLength) {
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> x(-3.0f, 3.0f);
    const float L[3] = {0.25f, 2.0f, -1.0f};
    for (int32_t len : {1, 5, 7, 8, 9, 10, 15, 16, 17, 33}) {
        for (size_t off : {0, 4}) {
            SCOPED_TRACE(testing::Message() << "len " << len << " offset " << off);
            ShadowRays s(len, off);
            for (int32_t i = 0; i < len; ++i) {
                for (int a = 0; a < 3; ++a) {
                    s.hit.at(a, i) = x(rng);
                    s.norm.at(a, i) = x(rng);
                }
                // The components of s sum to between -10.25 and 7.75, so |c| stays below about
                // 0.00103, under the grazing limit, and these rays are never lit.
                if (i % 5 == 4) s.norm.at(0, i) = s.norm.at(1, i) = s.norm.at(2, i) = 1e-4f;  // near grazing
                s.dotRay[i] = x(rng);
                // Every fourth ray is masked. Clearing the top bit keeps the other masks
                // non-negative while covering the full 31-bit range, including values a float
                // could not hold.
                s.mask[i] = (i % 4 == 3) ? -1 - i : int32_t(rng() & 0x7FFFFFFF);
            }
            std::vector<ShadowWant> want(len);
            // Done before the run because the kernel overwrites the masks that the model reads.
            for (int32_t i = 0; i < len; ++i) {
                const float P[3] = {s.hit.at(0, i), s.hit.at(1, i), s.hit.at(2, i)};
                const float n[3] = {s.norm.at(0, i), s.norm.at(1, i), s.norm.at(2, i)};
                // len & ~7 is the index of the first tail ray: 8 for length 10, 0 for length 5,
                // where all rays are tail, and 16 for length 16, which has no tail.
                want[i] = shadowModel(L, P, n, s.dotRay[i], s.mask[i], i >= (len & ~7));
            }
            ASSERT_EQ(s.run(L), STATUS_OK);
            EXPECT_TRUE(s.dir.guardsIntact());
            EXPECT_TRUE(s.mask.guardsIntact());
            EXPECT_TRUE(s.dotLight.guardsIntact());
            int lit = 0;
            for (int32_t i = 0; i < len; ++i) {
                ASSERT_EQ(s.mask[i], want[i].mask) << i;
                ASSERT_EQ(bits(s.dotLight[i]), bits(want[i].dotLight)) << i;
                for (int a = 0; a < 3; ++a) ASSERT_EQ(s.dir.bitsAt(a, i), bits(want[i].dir[a])) << i;
                lit += want[i].mask >= 0;
            }
            // Guards against a run in which nothing is lit and the comparison covers only zeros.
            // Shorter lengths are exempt, as so few random rays may all be unlit.
            if (len >= 8) {
                EXPECT_GT(lit, 0);
            }
        }
    }
}

}  // namespace
