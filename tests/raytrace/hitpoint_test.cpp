// Hit points from one shared origin and from one origin per ray.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "raytrace/shading.h"
#include "raytrace/shading_planes.h"
#include "support/page_guard.h"

namespace {

using zelt_test::bits;
using zelt_test::GuardedArray;
using zelt_test::PageEnd;
using P3 = zelt_test::GuardedPlanes<3>;

// Rays of one call; origins per ray are filled for both forms (S0 reads only
// element 0's values through a separate three-float origin).
struct HitRays {
    // A negative len is never stored here: the empty and negative lengths are passed straight to
    // the calls in the null-pointer test.
    int32_t len;
    P3 origin, dir, out;
    GuardedArray<float> dist;
    GuardedArray<int32_t> mask;
    // The three axes differ, so a result built from the wrong axis of the origin shows up as a
    // wrong value.
    float shared[3] = {1.0f, 2.0f, 3.0f};
    HitRays(int32_t n, size_t off = 0) : len(n), origin(n, off), dir(n, off), out(n, off), dist(n, off), mask(n, off) {}
    // The plane structs are built afresh from the guarded arrays on each call. Both forms share
    // direction, distance, mask and output, and differ only in where the origin comes from.
    ZeltStatus run(bool perRay, float eps) {
        Planes3f o = origin.planes3(), d = dir.planes3(), h = out.planes3();
        return perRay ? zeltHitPoint3DEpsM0_32f_M(&o, &d, dist.data(), mask.data(), &h, len, eps)
                      : zeltHitPoint3DEpsS0_32f_M(shared, &d, dist.data(), mask.data(), &h, len, eps);
    }
    // The expected value has to take its origin from the same place as run() does for that form,
    // or the comparison would mix the two.
    float originOf(bool perRay, int a, int32_t i) { return perRay ? origin.at(a, i) : shared[a]; }
};

TEST(HitPoint, NullPointersInOrderAndEmpty) {
    for (bool perRay : {false, true}) {
        SCOPED_TRACE(perRay ? "M0" : "S0");
        HitRays r(4);
        Planes3f o = r.origin.planes3(), d = r.dir.planes3(), h = r.out.planes3();
        const float* dist = r.dist.data();
        const int32_t* m = r.mask.data();
        // The two forms take different origin types, so the origin travels as an untyped pointer
        // and is cast back by perRay. What goes in must therefore match the form under test.
        auto call = [&](const void* origin, const Planes3f* dir, const float* ds, const int32_t* mk,
                        const Planes3f* hp, int32_t len) {
            return perRay ? zeltHitPoint3DEpsM0_32f_M(static_cast<const Planes3f*>(origin), dir, ds, mk, hp, len, 1.0f)
                          : zeltHitPoint3DEpsS0_32f_M(static_cast<const float*>(origin), dir, ds, mk, hp, len, 1.0f);
        };
        const void* org = perRay ? static_cast<const void*>(&o) : static_cast<const void*>(r.shared);
        // pDist, pMask, pDir, pHitPoint, then pOrigin last.
        EXPECT_EQ(call(nullptr, nullptr, nullptr, nullptr, nullptr, 4), STATUS_NULL_POINTER);
        EXPECT_EQ(call(org, &d, nullptr, m, &h, 4), STATUS_NULL_POINTER);
        EXPECT_EQ(call(org, &d, dist, nullptr, &h, 4), STATUS_NULL_POINTER);
        EXPECT_EQ(call(org, nullptr, dist, m, &h, 4), STATUS_NULL_POINTER);
        EXPECT_EQ(call(org, &d, dist, m, nullptr, 4), STATUS_NULL_POINTER);
        // Each call from the second on drops a single pointer, so its status can come only from
        // that one.
        EXPECT_EQ(call(nullptr, &d, dist, m, &h, 4), STATUS_NULL_POINTER);
        // The null check comes before the length check: an empty call with a null origin still
        // reports the null pointer.
        EXPECT_EQ(call(nullptr, &d, dist, m, &h, 0), STATUS_NULL_POINTER);
        EXPECT_EQ(call(org, &d, dist, m, &h, 0), STATUS_OK);
        // A negative length counts as empty and succeeds, just as zero does.
        EXPECT_EQ(call(org, &d, dist, m, &h, -8), STATUS_OK);
        // Checked once after all the calls, so neither the failing nor the empty ones may have
        // written a hit point.
        EXPECT_TRUE(r.out.untouched());
    }
}

TEST(HitPoint, PointAlongTheScaledDistance) {
    for (bool perRay : {false, true}) {
        // Zero and any positive mask value both mean an active ray; only the sign matters.
        for (int32_t mask : {0, 77}) {
            HitRays r(1);
            // With the per-ray origin equal to the shared one, both forms must give the same
            // point.
            for (int a = 0; a < 3; ++a) r.origin.at(a, 0) = r.shared[a];
            // The direction is not of unit length and is not normalised: z = 2 * 5 * 0.5 + 3 = 8,
            // while the zero components leave x and y at the origin's 1 and 2.
            r.dir.at(0, 0) = 0; r.dir.at(1, 0) = 0; r.dir.at(2, 0) = 2;
            r.dist[0] = 5.0f;
            r.mask[0] = mask;
            ASSERT_EQ(r.run(perRay, 0.5f), STATUS_OK);
            EXPECT_EQ(r.out.at(0, 0), 1.0f);
            EXPECT_EQ(r.out.at(1, 0), 2.0f);
            EXPECT_EQ(r.out.at(2, 0), 8.0f);
        }
    }
}

// The rays with negative masks get +0.0 whatever their inputs hold (NaN
// included); the others follow ((dir * dist) * eps) + origin bit for bit.
// Lengths cover full blocks, partial blocks and all-masked blocks, and
// nothing beyond len is read into the result or written.
TEST(HitPoint, MatchesTheModelUnderTheMask) {
    // The fixed seed gives the same rays on every run, so a failure can be repeated.
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> x(-4.0f, 4.0f);
    for (bool perRay : {false, true}) {
        for (int32_t len : {1, 5, 7, 8, 9, 13, 16, 21, 24}) {
            for (size_t off : {0, 4, 20}) {
                for (float eps : {0.99999f, 1.0f, 1.00001f}) {
                    SCOPED_TRACE(testing::Message() << (perRay ? "M0" : "S0") << " len " << len << " offset " << off
                                                    << " eps " << eps);
                    HitRays r(len, off);
                    for (int32_t i = 0; i < len; ++i) {
                        for (int a = 0; a < 3; ++a) {
                            r.origin.at(a, i) = x(rng);
                            r.dir.at(a, i) = x(rng);
                        }
                        r.dist[i] = std::fabs(x(rng)) * 10.0f;
                        // Rays 8 .. 15 all masked: a whole block of misses.
                        const bool miss = (i >= 8 && i < 16) || rng() % 3 == 0;
                        // The cast comes before the minus sign because rng() is unsigned. Misses
                        // get -1 to -9 and hits 0 to 999, so the code cannot rely on -1 alone.
                        r.mask[i] = miss ? -int32_t(1 + rng() % 9) : int32_t(rng() % 1000);
                        // Only odd misses carry NaN. Since NaN times zero is still NaN, the zero
                        // result has to come from selecting by the mask, not from multiplying.
                        if (miss && i % 2) {
                            r.dist[i] = NAN;
                            r.dir.at(1, i) = NAN;
                        }
                    }
                    ASSERT_EQ(r.run(perRay, eps), STATUS_OK);
                    EXPECT_TRUE(r.out.guardsIntact());
                    for (int32_t i = 0; i < len; ++i)
                        for (int a = 0; a < 3; ++a) {
                            // The grouping is part of the contract: each product is rounded in
                            // float, so scaling the distance by eps first could change the last
                            // bit.
                            const float want = r.mask[i] < 0
                                                   ? 0.0f
                                                   : ((r.dir.at(a, i) * r.dist[i]) * eps) + r.originOf(perRay, a, i);
                            // Comparing bits also tells +0.0 from -0.0, which a float comparison
                            // treats as equal.
                            ASSERT_EQ(r.out.bitsAt(a, i), bits(want)) << "ray " << i << " axis " << a;
                        }
                }
            }
        }
    }
}

// A NaN factor spoils only the active rays.
TEST(HitPoint, NaNFactorLeavesMaskedRaysZero) {
    HitRays r(3);
    // The per-ray origins stay unset, as the S0 form run below takes the shared one.
    for (int32_t i = 0; i < 3; ++i) {
        for (int a = 0; a < 3; ++a) r.dir.at(a, i) = 1.0f;
        r.dist[i] = 1.0f;
    }
    // The active ray sits between two masked ones, so NaN and zero results must come out side by
    // side from one call.
    r.mask[0] = -1; r.mask[1] = 0; r.mask[2] = -7;
    ASSERT_EQ(r.run(false, NAN), STATUS_OK);
    for (int a = 0; a < 3; ++a) {
        EXPECT_EQ(r.out.bitsAt(a, 0), 0u);
        EXPECT_TRUE(std::isnan(r.out.at(a, 1)));
        EXPECT_EQ(r.out.bitsAt(a, 2), 0u);
    }
}

// The masked last block touches only its own rays: every array ends at an
// inaccessible page.
TEST(HitPoint, LastBlockStopsAtTheEndOfEveryArray) {
    // No length is a multiple of 8, so there is a partial block at the end each time; 13 is one
    // full block and 5 rays.
    for (int32_t len : {1, 5, 7, 13}) {
        SCOPED_TRACE(len);
        PageEnd<float> dist(len), o[3] = {PageEnd<float>(len), PageEnd<float>(len), PageEnd<float>(len)},
                                  d[3] = {PageEnd<float>(len), PageEnd<float>(len), PageEnd<float>(len)},
                                  h[3] = {PageEnd<float>(len), PageEnd<float>(len), PageEnd<float>(len)};
        PageEnd<int32_t> mask(len);
        for (int32_t i = 0; i < len; ++i) {
            dist.data[i] = 2.0f;
            // Odd rays are masked, and even ones carry their own index as the mask: 0, -1, 2, -1,
            // 4 and so on.
            mask.data[i] = i % 2 ? -1 : i;
            for (int a = 0; a < 3; ++a) {
                // An active ray ends at 1 * 2 * 1 + a on axis a, which is 2, 3 and 4 for x, y and
                // z.
                o[a].data[i] = float(a);
                d[a].data[i] = 1.0f;
            }
        }
        Planes3f po{{o[0].data, o[1].data, o[2].data}}, pd{{d[0].data, d[1].data, d[2].data}},
            ph{{h[0].data, h[1].data, h[2].data}};
        // Same values as the per-ray origins, so the expected points hold for both forms.
        const float shared[3] = {0, 1, 2};
        ASSERT_EQ(zeltHitPoint3DEpsM0_32f_M(&po, &pd, dist.data, mask.data, &ph, len, 1.0f), STATUS_OK);
        for (int32_t i = 0; i < len; ++i) EXPECT_EQ(h[2].data[i], i % 2 ? 0.0f : 4.0f);
        ASSERT_EQ(zeltHitPoint3DEpsS0_32f_M(shared, &pd, dist.data, mask.data, &ph, len, 1.0f), STATUS_OK);
        for (int32_t i = 0; i < len; ++i) EXPECT_EQ(h[1].data[i], i % 2 ? 0.0f : 3.0f);
    }
}

}  // namespace
