// The Lanczos-3 inner path: the worked figures (canaries of the build's
// float32 arithmetic), the SSE form against its scalar model for every
// element type and layout, a long-double reference, and guarded reads.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <type_traits>
#include <vector>

#include "plane/lanczos_model_helper.h"
#include "plane/remap_lanczos_smooth/lanczos.h"
#include "support/test_util.h"

namespace {

using lanczos::Layout;
using lanczos::LayoutTraits;
using zelt_test::bits;

const float kTinyBelow = -0x1p-23f;  // the offset of a coordinate just below an integer

float dec(const char* s) { return std::strtof(s, nullptr); }

// Both forms' twelve weights.
void simdWeights(float dx, float dy, float w[12]) {
    const lanczos::InnerWeights v = lanczos::innerWeights(dx, dy);
    zsimd::Vec4::storeU(w, v.a);
    zsimd::Vec4::storeU(w + 4, v.b);
    zsimd::Vec4::storeU(w + 8, v.c);
}

TEST(LanczosInnerWeights, HalfOffsetFigures) {
    const float* t = lanczos3Table_32f;
    const float u[6] = {t[250], t[150], t[50], t[50], t[150], t[250]};
    EXPECT_EQ(bits(((u[0] + u[4]) + (u[1] + u[5])) + (u[2] + u[3])), bits(dec("0.994298518")));
    EXPECT_EQ(bits(((u[0] + u[2]) + (u[1] + u[3])) + (u[4] + u[5])), bits(dec("0.994298458")));
    const char* cols[6] = {"0.0244565271", "-0.135869563", "0.611413062", "0.611413062", "-0.135869563", "0.0244565271"};
    const char* rows[6] = {"0.0244565289", "-0.135869578", "0.611413062", "0.611413062", "-0.135869578", "0.0244565289"};
    float wm[12], ws[12];
    lanczos::innerWeightsModel(0.5f, 0.5f, wm);
    simdWeights(0.5f, 0.5f, ws);
    for (int k = 0; k < 6; ++k) {
        EXPECT_EQ(bits(wm[k]), bits(dec(cols[k]))) << k;
        EXPECT_EQ(bits(wm[6 + k]), bits(dec(rows[k]))) << k;
    }
    for (int k = 0; k < 12; ++k) EXPECT_EQ(bits(ws[k]), bits(wm[k])) << k;
}

TEST(LanczosInnerWeights, IntegerAndJustBelow) {
    float w0[12], w[12], ws[12];
    lanczos::innerWeightsModel(0.0f, 0.0f, w0);
    for (int k = 0; k < 12; ++k) EXPECT_EQ(bits(w0[k]), bits(k % 6 == 2 ? 1.0f : 0.0f)) << k;
    lanczos::innerWeightsModel(kTinyBelow, kTinyBelow, w);
    simdWeights(kTinyBelow, kTinyBelow, ws);
    for (int k = 0; k < 12; ++k) {
        EXPECT_LT(std::fabs(w[k] - w0[k]), 2e-7f) << k;
        EXPECT_EQ(bits(ws[k]), bits(w[k])) << k;
    }
    for (int k : {4, 5, 10, 11}) EXPECT_EQ(bits(w[k]), 0u) << k;
    EXPECT_EQ(bits(w[8]), bits(dec("1.00000012")));
}

// The SSE weights equal the model's over offsets across [-2^-23, 1).
TEST(LanczosInnerWeights, VectorEqualsModel) {
    lanczos_model::Rng rng(7);
    for (int i = 0; i < 20000; ++i) {
        float e[2];
        for (float& v : e) {
            const int kind = rng.below(4);
            v = kind == 0 ? float(rng.below(100)) / 100.0f : kind == 1 ? kTinyBelow : float(rng.uniform(0.0, 1.0));
            if (v >= 1.0f) v = 0.0f;
        }
        float wm[12], ws[12];
        lanczos::innerWeightsModel(e[0], e[1], wm);
        simdWeights(e[0], e[1], ws);
        for (int k = 0; k < 12; ++k) ASSERT_EQ(bits(ws[k]), bits(wm[k])) << e[0] << " " << e[1] << " k " << k;
    }
}

// A source image holding one 6 x 6 tap block at (bx, by), one buffer per
// plane, and a destination pixel with sentinels on both sides.
template <class T, Layout L>
struct InnerFixture {
    typedef LayoutTraits<L> LT;
    static constexpr int32_t kPlanes = LT::kPlanar ? LT::kChannels : 1;
    static constexpr int32_t kStride = LT::kStride;
    static constexpr int32_t kW = 10, kH = 9;
    int32_t rowElems = kW * kStride + 3;  // padded rows
    int32_t step = rowElems * int32_t(sizeof(T));
    std::vector<T> src[kPlanes];
    T dst[kPlanes][8];

    InnerFixture() {
        for (auto& p : src) p.assign(size_t(rowElems) * kH, T(0));
    }
    T& at(int32_t p, int32_t x, int32_t y, int32_t c) { return src[p][size_t(y) * rowElems + x * kStride + c]; }
    // Tap (k, r) of channel (plane) ch of the block at (bx, by).
    T& tap(int32_t bx, int32_t by, int32_t k, int32_t r, int32_t ch) {
        return LT::kPlanar ? at(ch, bx + k, by + r, 0) : at(0, bx + k, by + r, ch);
    }
    void clearDst(T v) {
        for (auto& d : dst)
            for (T& e : d) e = v;
    }
    // Channel (plane) ch of the destination pixel.
    T out(int32_t ch) const { return LT::kPlanar ? dst[ch][3] : dst[0][2 + ch]; }

    template <bool kModel>
    void run(int32_t bx, int32_t by, float dx, float dy) {
        if constexpr (LT::kPlanar) {
            const T* planes[kPlanes];
            T* rows[kPlanes];
            for (int32_t p = 0; p < kPlanes; ++p) {
                planes[p] = src[p].data();
                rows[p] = dst[p] + 1;
            }
            const ptrdiff_t off = ptrdiff_t(by) * step + bx * ptrdiff_t(sizeof(T));
            if constexpr (kModel) lanczos::lanczosInnerModel<T, L>(planes, off, step, dx, dy, rows, 2);
            else lanczos::lanczosInner<T, L>(planes, off, step, dx, dy, rows, 2);
        } else {
            const T* tap0 = &at(0, bx, by, 0);
            if constexpr (kModel) lanczos::lanczosInnerModel<T, L>(tap0, step, dx, dy, dst[0] + 2);
            else lanczos::lanczosInner<T, L>(tap0, step, dx, dy, dst[0] + 2);
        }
    }
};

template <class T>
T sentinel() {
    if constexpr (std::is_same_v<T, float>) return -777.25f;
    else return T(0x5A);
}

template <class T>
T randomSample(lanczos_model::Rng& rng) {
    if constexpr (std::is_same_v<T, float>) return float(rng.uniform(-1000.0, 1000.0));
    else if constexpr (std::is_same_v<T, uint8_t>) return T(rng.below(256));
    else if constexpr (std::is_same_v<T, uint16_t>) return T(rng.below(65536));
    else return T(rng.below(65536) - 32768);
}

template <class T>
double asDouble(T v) {
    return double(v);
}

// Bit-equal element views.
template <class T>
bool same(T a, T b) {
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}

// SSE form against the model on random blocks, random and special offsets,
// and step patterns that land on exact halves; the result also lies within
// one unit (integers) of the long-double reference, AC4's fourth channel and
// the sentinels around the pixel stay.
template <class T, Layout L>
void vectorEqualsModel() {
    typedef InnerFixture<T, L> F;
    lanczos_model::Rng rng(uint32_t(static_cast<int32_t>(L) * 31 + sizeof(T) * 7 + std::is_signed_v<T>));
    const float specials[] = {0.0f, 0.5f, kTinyBelow, 0.25f, 0.01f, 0.99f, 0.75f};
    for (int iter = 0; iter < 400; ++iter) {
        F f;
        const int32_t bx = rng.below(F::kW - 5), by = rng.below(F::kH - 5);
        const int kind = rng.below(3);
        for (int32_t p = 0; p < F::kPlanes; ++p)
            for (T& e : f.src[p]) e = randomSample<T>(rng);
        if (kind == 1) {  // column steps: every row 0 .. 0, a .. a
            const int32_t edge = 1 + rng.below(5);
            for (int32_t ch = 0; ch < F::LT::kChannels; ++ch) {
                const T a = randomSample<T>(rng);
                for (int32_t r = 0; r < 6; ++r)
                    for (int32_t k = 0; k < 6; ++k) f.tap(bx, by, k, r, ch) = k < edge ? T(0) : a;
            }
        }
        float dx = kind == 2 ? specials[rng.below(7)] : float(rng.uniform(0.0, 1.0));
        float dy = kind == 1 ? 0.0f : kind == 2 ? specials[rng.below(7)] : float(rng.uniform(0.0, 1.0));
        if (kind == 1 && rng.below(2)) dx = 0.5f;
        if (dx >= 1.0f) dx = 0.0f;
        if (dy >= 1.0f) dy = 0.0f;

        f.clearDst(sentinel<T>());
        f.template run<true>(bx, by, dx, dy);
        T model[4];
        for (int32_t ch = 0; ch < F::LT::kChannels; ++ch) model[ch] = f.out(ch);
        f.clearDst(sentinel<T>());
        f.template run<false>(bx, by, dx, dy);
        for (int32_t ch = 0; ch < F::LT::kChannels; ++ch) {
            ASSERT_TRUE(same(f.out(ch), model[ch]))
                << "iter " << iter << " ch " << ch << " dx " << dx << " dy " << dy << ": " << asDouble(f.out(ch))
                << " vs model " << asDouble(model[ch]);
            // The table's linear interpolation is good to about 1e-4 of a
            // weight, so the reference bound is 1e-4 of the block's mass.
            double s[6][6], mass = 0;
            for (int32_t r = 0; r < 6; ++r)
                for (int32_t k = 0; k < 6; ++k) {
                    s[r][k] = asDouble(f.tap(bx, by, k, r, ch));
                    mass += std::fabs(s[r][k]);
                }
            const double ref = double(lanczos_model::reference(s, -2.0L - dx, -2.0L - dy));
            if constexpr (std::is_same_v<T, float>) {
                ASSERT_NEAR(f.out(ch), ref, 1e-4 * mass) << "iter " << iter;
            } else {
                const double lo = double(std::numeric_limits<T>::min()), hi = double(std::numeric_limits<T>::max());
                ASSERT_LE(std::fabs(asDouble(f.out(ch)) - std::min(hi, std::max(lo, ref))), 0.5 + 1e-4 * mass)
                    << "iter " << iter;
            }
        }
        // Nothing beside the channels computed is written.
        for (int32_t p = 0; p < F::kPlanes; ++p)
            for (int32_t e = 0; e < 8; ++e) {
                const bool written = F::LT::kPlanar ? e == 3 : (e >= 2 && e < 2 + F::LT::kChannels);
                if (!written) {
                    ASSERT_TRUE(same(f.dst[p][e], sentinel<T>())) << "element " << e;
                }
            }
    }
}

// fn(std::integral_constant<Layout, L>) for the six layouts.
template <class Fn>
void forEachLayout(Fn fn) {
    fn(std::integral_constant<Layout, Layout::C1>());
    fn(std::integral_constant<Layout, Layout::C3>());
    fn(std::integral_constant<Layout, Layout::AC4>());
    fn(std::integral_constant<Layout, Layout::P3>());
    fn(std::integral_constant<Layout, Layout::C4>());
    fn(std::integral_constant<Layout, Layout::P4>());
}

template <class T>
void allLayouts() {
    forEachLayout([](auto l) { vectorEqualsModel<T, decltype(l)::value>(); });
}

TEST(LanczosInner, VectorEqualsModel8u) { allLayouts<uint8_t>(); }
TEST(LanczosInner, VectorEqualsModel16u) { allLayouts<uint16_t>(); }
TEST(LanczosInner, VectorEqualsModel16s) { allLayouts<int16_t>(); }
TEST(LanczosInner, VectorEqualsModel32f) { allLayouts<float>(); }

// Every channel of a block set from one 6 x 6 pattern (rows[r][k]), both forms.
template <class T, Layout L>
void patternResult(const double pattern[6][6], float dx, float dy, T out[2]) {
    InnerFixture<T, L> f;
    for (int32_t ch = 0; ch < LayoutTraits<L>::kChannels; ++ch)
        for (int32_t r = 0; r < 6; ++r)
            for (int32_t k = 0; k < 6; ++k) f.tap(2, 1, k, r, ch) = T(pattern[r][k]);
    f.template run<false>(2, 1, dx, dy);
    out[0] = f.out(0);
    for (int32_t ch = 1; ch < LayoutTraits<L>::kChannels; ++ch) EXPECT_TRUE(same(f.out(ch), out[0])) << ch;
    f.template run<true>(2, 1, dx, dy);
    out[1] = f.out(0);
}

template <class T>
void expectAllLayouts(const double pattern[6][6], float dx, float dy, T expectOrderA, T expectOrderB) {
    T r[2];
#define ZELT_CHECK_LAYOUT(Lay, expect)                                                   \
    patternResult<T, Layout::Lay>(pattern, dx, dy, r);                                   \
    EXPECT_TRUE(same(r[0], expect) && same(r[1], expect))                                \
        << #Lay << ": " << asDouble(r[0]) << " / " << asDouble(r[1]) << " expected " << asDouble(expect);
    ZELT_CHECK_LAYOUT(C1, expectOrderA)
    ZELT_CHECK_LAYOUT(P3, expectOrderA)
    ZELT_CHECK_LAYOUT(P4, expectOrderA)
    ZELT_CHECK_LAYOUT(C3, expectOrderB)
    ZELT_CHECK_LAYOUT(C4, expectOrderB)
    ZELT_CHECK_LAYOUT(AC4, expectOrderB)
#undef ZELT_CHECK_LAYOUT
}

void rowsOf(double pattern[6][6], const double row[6]) {
    for (int r = 0; r < 6; ++r)
        for (int k = 0; k < 6; ++k) pattern[r][k] = row[k];
}

TEST(LanczosInner, WorkedBlocks) {
    double p[6][6];
    const double ones[6] = {1, 1, 1, 1, 1, 1};
    rowsOf(p, ones);
    expectAllLayouts<float>(p, 0.5f, 0.5f, 1.0f, 1.0f + 0x1p-22f);

    const double rise[6] = {0, 0, 255, 255, 255, 255};
    rowsOf(p, rise);
    float v[2];
    patternResult<float, Layout::C1>(p, 0.5f, 0.0f, v);
    EXPECT_NEAR(v[0], 283.41, 0.005);
    expectAllLayouts<uint8_t>(p, 0.5f, 0.0f, 255, 255);
    const double rise16[6] = {0, 0, 65535, 65535, 65535, 65535};
    rowsOf(p, rise16);
    expectAllLayouts<uint16_t>(p, 0.5f, 0.0f, 65535, 65535);

    const double fall[6] = {255, 255, 0, 0, 0, 0};
    rowsOf(p, fall);
    patternResult<float, Layout::C1>(p, 0.5f, 0.0f, v);
    EXPECT_NEAR(v[0], -28.41, 0.005);
    expectAllLayouts<uint8_t>(p, 0.5f, 0.0f, 0, 0);
    expectAllLayouts<uint16_t>(p, 0.5f, 0.0f, 0, 0);
    expectAllLayouts<int16_t>(p, 0.5f, 0.0f, -28, -28);

    // Exact halves go to the even neighbour.
    const double half[6] = {0, 0, 0, 255, 255, 255};
    rowsOf(p, half);
    expectAllLayouts<float>(p, 0.5f, 0.0f, 127.5f, 127.5f);
    expectAllLayouts<uint8_t>(p, 0.5f, 0.0f, 128, 128);

    // One 255 at tap (2, 2).
    std::memset(p, 0, sizeof p);
    p[2][2] = 255;
    expectAllLayouts<uint8_t>(p, 0.5f, 0.5f, 95, 95);
}

// dx = dy = 0 returns tap (2, 2); a constant integer block its constant.
TEST(LanczosInner, IntegerPointsAndConstants) {
    lanczos_model::Rng rng(3);
    for (int i = 0; i < 50; ++i) {
        double p[6][6];
        for (auto& row : p)
            for (double& e : row) e = rng.below(256);
        expectAllLayouts<uint8_t>(p, 0.0f, 0.0f, uint8_t(p[2][2]), uint8_t(p[2][2]));
        for (auto& row : p)
            for (double& e : row) e = rng.below(65536) - 32768;
        expectAllLayouts<int16_t>(p, 0.0f, 0.0f, int16_t(p[2][2]), int16_t(p[2][2]));
        for (auto& row : p)
            for (double& e : row) e = rng.uniform(-1e6, 1e6);
        expectAllLayouts<float>(p, 0.0f, 0.0f, float(p[2][2]), float(p[2][2]));

        const double c = rng.below(65536);
        for (auto& row : p)
            for (double& e : row) e = c;
        const float dx = float(rng.uniform(0, 1)), dy = float(rng.uniform(0, 1));
        expectAllLayouts<uint16_t>(p, dx, dy, uint16_t(c), uint16_t(c));
        for (auto& row : p)
            for (double& e : row) e = double(int(c) % 256);
        expectAllLayouts<uint8_t>(p, dx, dy, uint8_t(int(c) % 256), uint8_t(int(c) % 256));
    }
}

// AC4 drops channel 3: the source's has no effect (a NaN included) and the
// destination's is kept; channels 0 .. 2 equal C4's.  C1 equals each plane of
// P3 and P4.
TEST(LanczosInner, AlphaChannelAndPlanes) {
    lanczos_model::Rng rng(11);
    for (int i = 0; i < 50; ++i) {
        InnerFixture<float, Layout::AC4> a;
        InnerFixture<float, Layout::C4> c4;
        InnerFixture<float, Layout::C1> c1;
        InnerFixture<float, Layout::P4> p4;
        InnerFixture<float, Layout::P3> p3;
        for (size_t e = 0; e < a.src[0].size(); ++e) a.src[0][e] = c4.src[0][e] = float(rng.uniform(-10, 10));
        for (int32_t y = 0; y < a.kH; ++y)
            for (int32_t x = 0; x < a.kW; ++x) a.at(0, x, y, 3) = i % 2 ? NAN : float(rng.uniform(-1e30, 1e30));
        for (int32_t pl = 0; pl < 4; ++pl)
            for (size_t e = 0; e < p4.src[pl].size(); ++e) {
                p4.src[pl][e] = float(rng.uniform(-10, 10));
                if (pl < 3) p3.src[pl][e] = p4.src[pl][e];
            }
        const float dx = float(rng.uniform(0, 1)), dy = float(rng.uniform(0, 1));
        a.clearDst(-5.0f);
        a.run<false>(2, 2, dx, dy);
        c4.run<false>(2, 2, dx, dy);
        p4.run<false>(2, 2, dx, dy);
        p3.run<false>(2, 2, dx, dy);
        EXPECT_EQ(bits(a.dst[0][5]), bits(-5.0f));
        for (int32_t ch = 0; ch < 3; ++ch) EXPECT_EQ(bits(a.out(ch)), bits(c4.out(ch))) << ch;
        for (int32_t pl = 0; pl < 4; ++pl) {
            c1.src[0] = p4.src[pl];
            c1.run<false>(2, 2, dx, dy);
            EXPECT_EQ(bits(p4.out(pl)), bits(c1.out(0))) << pl;
            if (pl < 3) {
                EXPECT_EQ(bits(p3.out(pl)), bits(c1.out(0))) << pl;
            }
        }
    }
}

// A NaN or infinite sample anywhere in a 32f block, weight 0 or not, reaches
// the result, in every layout.
template <Layout L>
void nonFiniteSample() {
    for (float bad : {NAN, INFINITY}) {
        for (int32_t tap = 0; tap < 36; ++tap) {
            InnerFixture<float, L> f;
            f.tap(2, 1, tap % 6, tap / 6, 0) = bad;
            f.template run<false>(2, 1, 0.0f, 0.0f);  // only tap (2, 2) has a weight
            EXPECT_FALSE(std::isfinite(f.out(0))) << "tap " << tap;
        }
    }
}

// A block whose first and last elements touch an inaccessible page: no form
// reads outside the 6 x 6 taps (C3 reads three elements per tap).
template <class T, Layout L>
void guardedBlock() {
    typedef LayoutTraits<L> LT;
    const int32_t rowElems = 6 * LT::kStride;  // an AC4 tap is four elements, its alpha read and dropped
    const int32_t planes = LT::kPlanar ? LT::kChannels : 1;
    const size_t count = size_t(rowElems) * 6;
    for (bool atEnd : {true, false}) {
        lanczos_model::GuardedPlanes<T> g(planes, count, atEnd);
        const T* src[4] = {g.plane[0], g.plane[1], g.plane[2], g.plane[3]};
        const int32_t step = rowElems * int32_t(sizeof(T));
        T dst[4][4];
        T* rows[4] = {dst[0], dst[1], dst[2], dst[3]};
        for (int form = 0; form < 2; ++form) {
            if constexpr (LT::kPlanar) {
                if (form) lanczos::lanczosInner<T, L>(src, 0, step, 0.3f, 0.6f, rows, 1);
                else lanczos::lanczosInnerModel<T, L>(src, 0, step, 0.3f, 0.6f, rows, 1);
            } else {
                if (form) lanczos::lanczosInner<T, L>(src[0], step, 0.3f, 0.6f, dst[0]);
                else lanczos::lanczosInnerModel<T, L>(src[0], step, 0.3f, 0.6f, dst[0]);
            }
        }
    }
}

template <class T>
void guardedAllLayouts() {
    forEachLayout([](auto l) { guardedBlock<T, decltype(l)::value>(); });
}

TEST(LanczosInner, NonFiniteSampleReachesResult) {
    forEachLayout([](auto l) { nonFiniteSample<decltype(l)::value>(); });
}

TEST(LanczosInner, ReadsOnlyItsTaps) {
    guardedAllLayouts<uint8_t>();
    guardedAllLayouts<uint16_t>();
    guardedAllLayouts<int16_t>();
    guardedAllLayouts<float>();
}

}  // namespace

namespace {

// FNV-1a over bytes.
struct Fnv {
    uint64_t h = 1469598103934665603ull;
    void add(const void* p, size_t n) {
        for (size_t i = 0; i < n; ++i) h = (h ^ static_cast<const uint8_t*>(p)[i]) * 1099511628211ull;
    }
};

// A fixed workload of the inner path for every type and layout, offsets
// and samples drawn from integers only, so both targets make the same one.
template <class T, Layout L>
void hashWorkload(Fnv& fnv) {
    typedef InnerFixture<T, L> F;
    std::mt19937 gen(2024);
    for (int iter = 0; iter < 64; ++iter) {
        F f;
        for (int32_t p = 0; p < F::kPlanes; ++p)
            for (T& e : f.src[p]) {
                if constexpr (std::is_same_v<T, float>) e = float(int32_t(gen() % 2000001) - 1000000) * 0x1p-10f;
                else e = T(gen());
            }
        const float dx = float(gen() >> 8) * 0x1p-24f, dy = float(gen() >> 8) * 0x1p-24f;
        f.clearDst(sentinel<T>());
        f.template run<false>(2, 1, dx, dy);
        for (int32_t ch = 0; ch < F::LT::kChannels; ++ch) {
            const T v = f.out(ch);
            fnv.add(&v, sizeof v);
        }
    }
}

// The same bits on x86-64 and 32-bit x86 (the constant was taken from the
// first build; a change of the table, of a grouping or of the arithmetic
// the build flags choose shows here).
TEST(LanczosInner, GoldenHash) {
    Fnv fnv;
    forEachLayout([&](auto l) {
        hashWorkload<uint8_t, decltype(l)::value>(fnv);
        hashWorkload<uint16_t, decltype(l)::value>(fnv);
        hashWorkload<int16_t, decltype(l)::value>(fnv);
        hashWorkload<float, decltype(l)::value>(fnv);
    });
    EXPECT_EQ(fnv.h, 0x2e9b15c3161d8583ull) << std::hex << fnv.h;
}

}  // namespace
