// The cubic volume remap and warp: the four weight tables against their
// construction rule evaluated here through exact decimal conversion; the
// weight, tap, path and store figures; reads that stay inside the volume and
// the plane-pointer array.  (The 24 kernels against the per-voxel model are
// in warp_remap_kernel_test.cpp.)
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <type_traits>
#include <vector>

#include "support/page_guard.h"
#include "support/test_util.h"
#include "volume/cubic_elem.h"
#include "volume/warp_remap/cubic_weights.h"
#include "volume/warp_remap/warp_remap.h"
#include "volume/warp_remap/warp_remap_cubic.h"
#include "warp_remap_model_helper.h"

namespace {

using warp_remap::kCubicWeightTables;
using wr_model::Bounds;
using wr_model::Volume;

const float kNaN = std::numeric_limits<float>::quiet_NaN();

uint32_t bitsOf(float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

// ---------------------------------------------------------------------------
// Tables
// ---------------------------------------------------------------------------

// The kernels in double, written out here once more, term by term.
double kernelHere(int mode, double x) {
    if (x >= 2) return 0;
    if (mode == 4) return x < 1 ? 0.5 * x * x * x - x * x - 0.5 * x + 1 : -x * x * x / 6 + x * x - 11 * x / 6 + 1;
    if (mode == 5) return x < 1 ? 0.5 * x * x * x - x * x + 2.0 / 3 : (2 - x) * (2 - x) * (2 - x) / 6;
    if (mode == 6) return x < 1 ? 1.5 * x * x * x - 2.5 * x * x + 1 : -0.5 * x * x * x + 2.5 * x * x - 4 * x + 2;
    return x < 1 ? (5.7 * x * x * x - 10.2 * x * x + 5) / 6 : (-2.3 * x * x * x + 12 * x * x - 20.4 * x + 11.2) / 6;
}

// The entry by the rule: x_j from the decimal j/100 through strtof, the
// double value printed exactly rounded to eight decimals, read back to the
// nearest float32, zero as +0.
float entryHere(int mode, int j) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%d.%02d", j / 100, j % 100);
    const float x = std::strtof(buf, nullptr);
    std::snprintf(buf, sizeof buf, "%.8f", kernelHere(mode, x));
    const float v = std::strtof(buf, nullptr);
    return v == 0.0f ? 0.0f : v;
}

TEST(VolumeCubicTables, EveryEntryFollowsTheRule) {
    for (int mode = 4; mode <= 7; ++mode) {
        const float* t = kCubicWeightTables[mode - 4].v;
        for (int j = 0; j < 208; ++j) {
            const float want = j < 200 ? entryHere(mode, j) : 0.0f;
            ASSERT_EQ(bitsOf(t[j]), bitsOf(want)) << "mode " << mode << " j " << j << " got " << t[j];
        }
    }
}

// The telling entries, as eight-decimal texts read to the nearest float32.
TEST(VolumeCubicTables, TellingEntries) {
    struct Row {
        int j;
        const char* v[4];
    };
    const Row rows[] = {
        {0, {"1.00000000", "0.66666667", "1.00000000", "0.83333333"}},
        {1, {"0.99490050", "0.66656717", "0.99975150", "0.83316428"}},
        {30, {"0.77349999", nullptr, nullptr, nullptr}},
        {50, {"0.56250000", "0.47916667", "0.56250000", "0.52708333"}},
        {100, {"0", "0.16666667", "0", "0.08333333"}},
        {101, {"-0.00328350", "0.16171650", "-0.00490050", "0.07791796"}},
        {150, {"-0.06250000", "0.02083333", "-0.06250000", "-0.02708333"}},
        {199, {"-0.00166650", "0.00000017", "-0.00004950", "-0.00002962"}},
    };
    for (const Row& r : rows)
        for (int m = 0; m < 4; ++m) {
            if (r.v[m] == nullptr) continue;
            EXPECT_EQ(bitsOf(kCubicWeightTables[m].v[r.j]), bitsOf(std::strtof(r.v[m], nullptr)))
                << "mode " << m + 4 << " j " << r.j;
        }
    // Zeros are +0, also where the double evaluation leaves a residue (mode 4
    // at j = 100) and in the padding.
    for (int m = 0; m < 4; ++m)
        for (int j = 200; j < 208; ++j) EXPECT_EQ(bitsOf(kCubicWeightTables[m].v[j]), 0u);
    EXPECT_NE(kernelHere(4, 1.0), 0.0);
    EXPECT_EQ(bitsOf(kCubicWeightTables[0].v[100]), 0u);
    EXPECT_EQ(bitsOf(kCubicWeightTables[2].v[100]), 0u);
}


template <class T>
struct CubicKernels {
    Remap3DRowKernel<T> remap[4];
    Warp3DRowKernel<T> warp[4];
};
#define WR_CUBIC_KERNELS(T, s)                                                                                  \
    CubicKernels<T> cubicKernels(T) {                                                                          \
        return {{localRemap3DRowCubic_##s<4>, localRemap3DRowCubic_##s<5>, localRemap3DRowCubic_##s<6>,          \
                 localRemap3DRowCubic_##s<7>},                                                                 \
                {localWarpAffine3DRowCubic_##s<4>, localWarpAffine3DRowCubic_##s<5>,                           \
                 localWarpAffine3DRowCubic_##s<6>, localWarpAffine3DRowCubic_##s<7>}};                         \
    }
WR_CUBIC_KERNELS(uint8_t, 8u)
WR_CUBIC_KERNELS(uint16_t, 16u)
WR_CUBIC_KERNELS(float, 32f)

// ---------------------------------------------------------------------------
// Figures
// ---------------------------------------------------------------------------

TEST(VolumeCubicKernels, WeightsFromTheTable) {
    using warp_remap::cubicWeights;
    auto lanes = [](__m128 v) {
        std::vector<float> out(4);
        _mm_storeu_ps(out.data(), v);
        return out;
    };
    for (int m = 0; m < 4; ++m) {
        const float* t = kCubicWeightTables[m].v;
        // f = 0: taps at distances 1, 0, 1, 2.
        std::vector<float> w = lanes(cubicWeights(t, _mm_set1_ps(0.0f)));
        EXPECT_EQ(bitsOf(w[0]), bitsOf(t[100]));
        EXPECT_EQ(bitsOf(w[1]), bitsOf(t[0]));
        EXPECT_EQ(bitsOf(w[2]), bitsOf(t[100]));
        EXPECT_EQ(bitsOf(w[3]), 0u);  // distance 2 weighs 0
        // f = 0.25: u = 125, 25, 75, 175, the entries themselves.
        w = lanes(cubicWeights(t, _mm_set1_ps(0.25f)));
        EXPECT_EQ(w[0], t[125]);
        EXPECT_EQ(w[1], t[25]);
        EXPECT_EQ(w[2], t[75]);
        EXPECT_EQ(w[3], t[175]);
        // f = 0.255: halfway between neighbouring entries.
        w = lanes(cubicWeights(t, _mm_set1_ps(0.255f)));
        const int js[4] = {125, 25, 74, 174};
        for (int q = 0; q < 4; ++q) EXPECT_NEAR(w[q], 0.5 * (t[js[q]] + t[js[q] + 1]), 2e-6) << m << " " << q;
        // The warp's fraction of 1.0: the tap at -1 lies at distance 2.
        w = lanes(cubicWeights(t, _mm_set1_ps(1.0f)));
        EXPECT_EQ(bitsOf(w[0]), 0u);
        EXPECT_EQ(bitsOf(w[1]), bitsOf(t[100]));
        EXPECT_EQ(bitsOf(w[2]), bitsOf(t[0]));
        EXPECT_EQ(bitsOf(w[3]), bitsOf(t[100]));
        // NaN: four zero weights.
        w = lanes(cubicWeights(t, _mm_set1_ps(kNaN)));
        for (float x : w) EXPECT_EQ(bitsOf(x), 0u);
    }
}

TEST(VolumeCubicKernels, TapCases) {
    int32_t t[4];
    auto taps = [&](int32_t i, int32_t last) {
        const bool b = warp_remap::cubicTaps(i, last, t);
        return std::vector<int32_t>{t[0], t[1], t[2], t[3], b ? 1 : 0};
    };
    using V = std::vector<int32_t>;
    EXPECT_EQ(taps(0, 9), (V{0, 0, 1, 2, 1}));
    EXPECT_EQ(taps(0, 0), (V{0, 0, 1, 2, 1}));  // a region one voxel wide at 0
    EXPECT_EQ(taps(0, 1), (V{0, 0, 1, 2, 1}));
    EXPECT_EQ(taps(INT32_MIN, 9), (V{0, 0, 1, 2, 1}));  // NaN
    EXPECT_EQ(taps(8, 9), (V{7, 8, 9, 9, 1}));
    EXPECT_EQ(taps(9, 9), (V{8, 9, 9, 9, 1}));
    EXPECT_EQ(taps(5, 9), (V{4, 5, 6, 7, 0}));  // sx = 5.3 in a region from 5
    EXPECT_EQ(taps(1, 9), (V{0, 1, 2, 3, 0}));
}

TEST(VolumeCubicKernels, StoresByPath) {
    using volume_cubic::toFrame;
    using warp_remap::cubicInnerStore;
    const float below = 0.49999994f;
    EXPECT_EQ(cubicInnerStore<uint8_t>(_mm_set_ss(2.5f)), 2);
    EXPECT_EQ(toFrame<uint8_t>(2.5f), 3);
    EXPECT_EQ(cubicInnerStore<uint8_t>(_mm_set_ss(below)), 0);
    EXPECT_EQ(toFrame<uint8_t>(below), 1);
    EXPECT_EQ(cubicInnerStore<uint8_t>(_mm_set_ss(-3.7f)), 0);
    EXPECT_EQ(toFrame<uint8_t>(-3.7f), 0);
    EXPECT_EQ(cubicInnerStore<uint8_t>(_mm_set_ss(300.2f)), 255);
    EXPECT_EQ(toFrame<uint8_t>(300.2f), 255);
    EXPECT_EQ(cubicInnerStore<uint16_t>(_mm_set_ss(70000.0f)), 65535);
    EXPECT_EQ(toFrame<uint16_t>(70000.0f), 65535);
    EXPECT_EQ(cubicInnerStore<uint16_t>(_mm_set_ss(-1.0f)), 0);
    EXPECT_EQ(cubicInnerStore<uint16_t>(_mm_set_ss(3.5f)), 4);
    EXPECT_EQ(cubicInnerStore<float>(_mm_set_ss(1.3f)), 1.3f);
    EXPECT_EQ(toFrame<float>(1.3f), 1.3f);
}

// A 6x6x6 8u volume, region whole: x = i + 0.5 along a row (5, 2, 3, 0) with
// mode 4 gives the exact total 2.5 (weights -1/16, 9/16, 9/16, -1/16); the
// interior stores 2, the same point with y at last - 1 is a border voxel and
// stores 3.  Integer points reproduce the voxel for modes 4 and 6.
TEST(VolumeCubicKernels, PathDecidesTheRounding) {
    Volume<uint8_t> src(VolumeSize{6, 6, 6}, 0, 3);
    src.fill(0);
    const uint8_t row[4] = {5, 2, 3, 0};
    for (int32_t z = 0; z < 6; ++z)
        for (int32_t y = 0; y < 6; ++y)
            for (int32_t x = 0; x < 4; ++x) src.at(x + 1, y, z) = row[x];
    const float xs[] = {2.5f, 2.5f, 2.0f, 3.0f};
    const float ys[] = {2.0f, 4.0f, 2.0f, 5.0f};
    const float zs[] = {2.0f, 2.0f, 2.0f, 0.0f};
    uint8_t d[4] = {99, 99, 99, 99};
    localRemap3DRowCubic_8u<4>(src.constPlanes(), d, src.stepBytes, 0, 5, 0, 5, 0, 5, 4, xs, ys, zs);
    EXPECT_EQ(d[0], 2);
    EXPECT_EQ(d[1], 3);
    EXPECT_EQ(d[2], 2);
    EXPECT_EQ(d[3], 3);
    uint8_t w[2] = {99, 99};
    localWarpAffine3DRowCubic_8u<6>(src.constPlanes(), w, src.stepBytes, 0, 5, 0, 5, 0, 5, 0, 1, 2.0, 1.0, 3.0,
                                    1.0, 0.0, 0.0);
    EXPECT_EQ(w[0], 2);
    EXPECT_EQ(w[1], 3);
}

// A region from x0 = 5: the point sx = 5.3 reads voxels 4 to 7 (4 lies
// outside the region) on the interior path; voxel 8 plays no part.
TEST(VolumeCubicKernels, TapsBelowTheRegionStart) {
    Volume<float> src(VolumeSize{10, 6, 6}, 0, 4);
    const float x[1] = {5.3f}, yz[1] = {2.5f};
    auto run = [&] {
        float d[1] = {0.0f};
        localRemap3DRowCubic_32f<7>(src.constPlanes(), d, 10, 5, 9, 0, 5, 0, 5, 1, x, yz, yz);
        return d[0];
    };
    const float base = run();
    float want;
    wr_model::remapVoxel(src, Bounds{5, 0, 0, 9, 5, 5}, 7, x[0], yz[0], yz[0], &want);
    EXPECT_EQ(bitsOf(base), bitsOf(want));
    for (int32_t z = 0; z < 6; ++z)
        for (int32_t y = 0; y < 6; ++y) src.at(8, y, z) += 100.0f;
    EXPECT_EQ(bitsOf(run()), bitsOf(base));
    for (int32_t z = 0; z < 6; ++z)
        for (int32_t y = 0; y < 6; ++y) src.at(4, y, z) += 100.0f;
    EXPECT_NE(run(), base);
}

// Integer points, interior and border: modes 4 and 6 take the voxel, modes 5
// and 7 weight the voxel and its neighbours with T[100], T[0], T[100] on
// every axis (checked against the model, which reads those entries).  A NaN
// coordinate writes 0; 32f keeps an unrounded total.
TEST(VolumeCubicKernels, IntegerPointsAndNaN) {
    const Volume<float> src(VolumeSize{7, 6, 5}, 2, 9);
    const Bounds b{0, 0, 0, 6, 5, 4};
    const float xs[] = {3, 0, 6, 2, kNaN, 1};
    const float ys[] = {2, 5, 1, 2, 1, kNaN};
    const float zs[] = {2, 3, 4, 1, 1, 1};
    const CubicKernels<float> k = cubicKernels(float());
    for (int m = 0; m < 4; ++m) {
        float d[6];
        for (float& v : d) v = 12345.0f;
        k.remap[m](src.constPlanes(), d, src.stepBytes / 4, 0, 6, 0, 5, 0, 4, 6, xs, ys, zs);
        for (int i = 0; i < 4; ++i) {
            float want;
            wr_model::remapVoxel(src, b, m + 4, xs[i], ys[i], zs[i], &want);
            EXPECT_EQ(bitsOf(d[i]), bitsOf(want)) << m << " " << i;
            if (m == 0 || m == 2)
                EXPECT_EQ(d[i], src.at(int32_t(xs[i]), int32_t(ys[i]), int32_t(zs[i]))) << m << " " << i;
        }
        EXPECT_EQ(bitsOf(d[4]), 0u);
        EXPECT_EQ(bitsOf(d[5]), 0u);
    }
    // Mode 5 at an interior integer point of a volume that is 1 at one voxel:
    // the product of the three centre weights.
    Volume<float> one(VolumeSize{5, 5, 5}, 0, 1);
    one.fill(0.0f);
    one.at(2, 2, 2) = 1.0f;
    const float c[1] = {2.0f};
    float d[1] = {7.0f};
    localRemap3DRowCubic_32f<5>(one.constPlanes(), d, 5, 0, 4, 0, 4, 0, 4, 1, c, c, c);
    const float w0 = kCubicWeightTables[1].v[0];
    EXPECT_FLOAT_EQ(d[0], w0 * w0 * w0);
    // A 32f total of 1.3 is stored as it is on both paths (mode 4, integer points).
    one.at(2, 2, 2) = 1.3f;
    one.at(0, 0, 0) = 1.3f;
    const float p[2] = {2.0f, 0.0f};
    float e[2] = {0, 0};
    localRemap3DRowCubic_32f<4>(one.constPlanes(), e, 5, 0, 4, 0, 4, 0, 4, 2, p, p, p);
    EXPECT_EQ(e[0], 1.3f);
    EXPECT_EQ(e[1], 1.3f);
}

// Negative lobes and overshoot (Catmull-Rom, fraction 0.5, weights -1/16,
// 9/16, 9/16, -1/16): along a step from 255 (x <= 2) to 0, taps 255, 0, 0, 0
// give -255/16, stored 0, and taps 255, 255, 255, 0 give 255 * 17/16, stored
// 255; the step the other way round the same mirrored.  Interior and border.
TEST(VolumeCubicKernels, LobesSaturate) {
    for (int up = 0; up < 2; ++up) {
        Volume<uint16_t> src(VolumeSize{8, 6, 6}, 0, 3);
        const uint16_t hi = 65535;
        for (int32_t z = 0; z < 6; ++z)
            for (int32_t y = 0; y < 6; ++y)
                for (int32_t x = 0; x < 8; ++x) src.at(x, y, z) = (x <= 2) != (up == 1) ? hi : 0;
        Volume<uint8_t> src8(VolumeSize{8, 6, 6}, 0, 3);
        for (int32_t z = 0; z < 6; ++z)
            for (int32_t y = 0; y < 6; ++y)
                for (int32_t x = 0; x < 8; ++x) src8.at(x, y, z) = src.at(x, y, z) ? 255 : 0;
        const float xs[] = {3.5f, 1.5f};
        const float yz[] = {2.0f, 2.0f};
        for (int border = 0; border < 2; ++border) {
            const int32_t last = border ? 3 : 5;  // y = 2 is last - 1 in the second round
            uint16_t d[2] = {99, 99};
            uint8_t e[2] = {99, 99};
            localRemap3DRowCubic_16u<6>(src.constPlanes(), d, 8, 0, 7, 0, last, 0, 5, 2, xs, yz, yz);
            localRemap3DRowCubic_8u<6>(src8.constPlanes(), e, 8, 0, 7, 0, last, 0, 5, 2, xs, yz, yz);
            EXPECT_EQ(d[0], up ? hi : 0) << border;
            EXPECT_EQ(d[1], up ? 0 : hi) << border;
            EXPECT_EQ(e[0], up ? 255 : 0) << border;
            EXPECT_EQ(e[1], up ? 0 : 255) << border;
        }
    }
}

// A region one voxel wide at index 0 on every axis of a 4x4x4 volume: the
// point (0, 0, 0) reads voxels 0, 1 and 2 only; the planes start and end
// against inaccessible pages, and so does the plane-pointer array.
template <class T>
void checkGuardedCubic() {
    const int32_t W = 4, H = 4, D = 4;
    std::vector<std::unique_ptr<zelt_test::PageStart<T>>> lows;
    std::vector<std::unique_ptr<zelt_test::PageEnd<T>>> highs;
    zelt_test::PageStart<const T*> lowPlanes(D);
    zelt_test::PageEnd<const T*> highPlanes(D);
    for (int32_t z = 0; z < D; ++z) {
        lows.emplace_back(new zelt_test::PageStart<T>(size_t(W) * H));
        highs.emplace_back(new zelt_test::PageEnd<T>(size_t(W) * H));
        for (int32_t i = 0; i < W * H; ++i) lows.back()->data[i] = highs.back()->data[i] = T(10 + i + 16 * z);
        lowPlanes.data[z] = lows.back()->data;
        highPlanes.data[z] = highs.back()->data;
    }
    const CubicKernels<T> k = cubicKernels(T());
    const float pts[3] = {0.0f, 3.0f, kNaN};
    for (int m = 0; m < 4; ++m) {
        for (const T* const* planes : {lowPlanes.data, highPlanes.data}) {
            T d[3] = {T(99), T(99), T(99)};
            k.remap[m](planes, d, W, 0, 3, 0, 3, 0, 3, 3, pts, pts, pts);
            T w[2] = {T(99), T(99)};
            k.warp[m](planes, w, W, 0, 3, 0, 3, 0, 3, 0, 1, 0.0, 0.0, 0.0, 3.0, 3.0, 3.0);
            EXPECT_EQ(std::memcmp(&w[0], &d[0], sizeof(T)), 0) << m;
            EXPECT_EQ(std::memcmp(&w[1], &d[1], sizeof(T)), 0) << m;
            EXPECT_EQ(d[2], T(0));
        }
        // One voxel wide at 0: the same taps as the whole volume's point 0.
        T a[1] = {T(99)}, b[1] = {T(99)};
        k.remap[m](lowPlanes.data, a, W, 0, 0, 0, 0, 0, 0, 1, pts, pts, pts);
        k.remap[m](lowPlanes.data, b, W, 0, 3, 0, 3, 0, 3, 1, pts, pts, pts);
        EXPECT_EQ(std::memcmp(a, b, sizeof(T)), 0) << m;
    }
}

TEST(VolumeCubicKernels, ReadsStayInsideTheVolume) {
    checkGuardedCubic<uint8_t>();
    checkGuardedCubic<uint16_t>();
    checkGuardedCubic<float>();
}

}  // namespace
