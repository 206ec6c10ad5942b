// The Lanczos-3 pixel routines with analytic weights: the border routines of
// 8u, 16u, 16s and 32f and the float64 routines, against the scalar model
// (same sine, same order) bit for bit and a long-double reference; the
// stored-value rules, clamped taps, counts of 0 and guarded reads.
#include <gtest/gtest.h>
#include <sys/mman.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>
#include <vector>

#include "plane/lanczos_model_helper.h"
#include "plane/remap_lanczos_smooth/lanczos.h"

namespace {

namespace lm = lanczos_model;

// The routines of one element type; D is the type of the tap distances.
template <class T>
struct Routines;
#define ZELT_ROUTINES(T, S, Dist)                                       \
    template <>                                                         \
    struct Routines<T> {                                                \
        typedef Dist D;                                                 \
        static constexpr auto pixel = localLanczosPixel_##S;            \
        static constexpr auto planar = localLanczosPixel_##S##_P;       \
        static T store(double v) { return lm::store##S(v); }            \
    };
ZELT_ROUTINES(uint8_t, 8u, float)
ZELT_ROUTINES(uint16_t, 16u, float)
ZELT_ROUTINES(int16_t, 16s, float)
ZELT_ROUTINES(float, 32f, float)
ZELT_ROUTINES(double, 64f, double)
#undef ZELT_ROUTINES

template <class T>
bool same(T a, T b) {
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}

template <class T>
T sentinel() {
    return std::is_floating_point_v<T> ? T(-777.25) : T(0x5A);
}

template <class T>
T randomSample(lm::Rng& rng) {
    if constexpr (std::is_floating_point_v<T>) return T(rng.uniform(-1000.0, 1000.0));
    else return T(rng.below(int32_t(std::numeric_limits<T>::max()) - std::numeric_limits<T>::min() + 1) +
                  std::numeric_limits<T>::min());
}

// The layouts as the callers pass them.
struct Shape {
    bool planar;
    int32_t stride;    // elements per pixel (interleaved)
    int32_t channels;  // channels or planes
};
const Shape kShapes[] = {{false, 1, 1}, {false, 3, 3}, {false, 4, 4}, {false, 4, 3}, {true, 1, 3}, {true, 1, 4}};

// A W x H source of the shape (one buffer per plane) with padded rows, and a
// destination pixel with sentinels around it.
template <class T>
struct Image {
    Shape shape;
    int32_t w, h, rowElems, step;
    std::vector<T> planes[4];
    T dst[4][8];

    Image(Shape s, int32_t width, int32_t height, lm::Rng& rng) : shape(s), w(width), h(height) {
        rowElems = w * s.stride + rng.below(3);
        step = rowElems * int32_t(sizeof(T));
        for (int32_t p = 0; p < (s.planar ? s.channels : 1); ++p) {
            planes[p].resize(size_t(rowElems) * h);
            for (T& e : planes[p]) e = randomSample<T>(rng);
        }
        for (auto& d : dst)
            for (T& e : d) e = sentinel<T>();
    }
    T sample(int32_t x, int32_t y, int32_t ch) const {
        return shape.planar ? planes[ch][size_t(y) * rowElems + x] : planes[0][size_t(y) * rowElems + x * shape.stride + ch];
    }
    T out(int32_t ch) const { return shape.planar ? dst[ch][2] : dst[0][2 + ch]; }

    // Calls the routine for the clamped taps tx, ty with the given distances
    // (count: the channels or planes argument).
    void call(const int32_t tx[6], const int32_t ty[6], typename Routines<T>::D d0x, typename Routines<T>::D d0y,
              int32_t count) {
        int32_t xOffsets[6], yDeltas[6];
        xOffsets[0] = tx[0];  // not read
        yDeltas[0] = ty[5] - ty[0];
        for (int k = 1; k < 6; ++k) {
            xOffsets[k] = tx[k] - tx[0];
            yDeltas[k] = ty[k] - ty[k - 1];
        }
        if (shape.planar) {
            const T* src[4] = {planes[0].data(), planes[1].data(), planes[2].data(), planes[3].data()};
            T* rows[4] = {dst[0], dst[1], dst[2], dst[3]};
            const ptrdiff_t off = ptrdiff_t(ty[0]) * step + ptrdiff_t(tx[0]) * ptrdiff_t(sizeof(T));
            Routines<T>::planar(src, step, off, rows, 2, count, d0x, d0y, xOffsets, yDeltas);
        } else {
            const T* tap0 = planes[0].data() + size_t(ty[0]) * rowElems + tx[0] * shape.stride;
            Routines<T>::pixel(tap0, step, shape.stride, dst[0] + 2, count, d0x, d0y, xOffsets, yDeltas);
        }
    }
    bool othersIntact() const {
        for (int32_t p = 0; p < 4; ++p)
            for (int32_t e = 0; e < 8; ++e) {
                const bool written = shape.planar ? (p < shape.channels && e == 2) : (p == 0 && e >= 2 && e < 2 + shape.channels);
                if (!written && !same(dst[p][e], sentinel<T>())) return false;
            }
        return true;
    }
};

// Integer part and tap-0 distance of a coordinate as the row kernels form
// them: float32 for the border routines, double for the 64f ones.
template <class D>
void split(D c, int32_t& i, D& d0) {
    const D biased = c + D(1e-7);
    i = std::is_same_v<D, float> ? _mm_cvtt_ss2si(_mm_set_ss(float(biased))) : _mm_cvttsd_si32(_mm_set_sd(double(biased)));
    d0 = D(-2) - (c - D(i));
}

// Random points over and around small images (1 and 2 pixels wide
// included), clamped taps; the routine against the model bit for bit and
// against the long-double reference.
template <class T>
void againstModel() {
    typedef typename Routines<T>::D D;
    lm::Rng rng(uint32_t(sizeof(T) * 13 + std::is_signed_v<T> + 5 * std::is_floating_point_v<T>));
    for (const Shape& shape : kShapes) {
        for (int iter = 0; iter < 300; ++iter) {
            const int32_t w = 1 + rng.below(9), h = 1 + rng.below(9);
            Image<T> img(shape, w, h, rng);
            D x = D(rng.uniform(-0.49, w - 0.51)), y = D(rng.uniform(-0.49, h - 0.51));
            if (iter % 5 == 0) {  // on a pixel
                x = D(rng.below(w));
                y = D(rng.below(h));
            }
            int32_t ix, iy, tx[6], ty[6];
            D d0x, d0y;
            split(x, ix, d0x);
            split(y, iy, d0y);
            localLanczosTaps(double(ix), w, tx);
            localLanczosTaps(double(iy), h, ty);
            img.call(tx, ty, d0x, d0y, shape.channels);
            ASSERT_TRUE(img.othersIntact()) << "iter " << iter;

            double nx[6], ny[6];
            if constexpr (std::is_same_v<D, float>) {
                lm::borderWeights(d0x, nx);
                lm::borderWeights(d0y, ny);
            } else {
                lm::weights64f(d0x, nx);
                lm::weights64f(d0y, ny);
            }
            for (int32_t ch = 0; ch < shape.channels; ++ch) {
                double s[6][6], mass = 0;
                for (int r = 0; r < 6; ++r)
                    for (int k = 0; k < 6; ++k) {
                        s[r][k] = double(img.sample(tx[k], ty[r], ch));
                        mass += std::fabs(s[r][k]);
                    }
                const T model = Routines<T>::store(lm::combine(s, nx, ny, shape.planar));
                ASSERT_TRUE(same(img.out(ch), model))
                    << "iter " << iter << " ch " << ch << " x " << x << " y " << y << ": " << double(img.out(ch))
                    << " vs model " << double(model);
                const long double ref = lm::reference(s, d0x, d0y);
                if constexpr (std::is_same_v<T, double>) {
                    ASSERT_NEAR(img.out(ch), double(ref), 1e-12 * mass) << "iter " << iter;
                } else if constexpr (std::is_same_v<T, float>) {
                    ASSERT_NEAR(img.out(ch), double(ref), 1e-6 * mass) << "iter " << iter;
                } else {
                    const long double lo = std::numeric_limits<T>::min(), hi = std::numeric_limits<T>::max();
                    ASSERT_LE(std::fabs(double(img.out(ch)) - double(std::min(hi, std::max(lo, ref)))), 1.0);
                    if (x == D(ix) && y == D(iy)) {
                        ASSERT_EQ(img.out(ch), img.sample(tx[2], ty[2], ch));  // a point on a pixel
                    }
                }
            }
        }
    }
}

TEST(LanczosBorder, AgainstModel8u) { againstModel<uint8_t>(); }
TEST(LanczosBorder, AgainstModel16u) { againstModel<uint16_t>(); }
TEST(LanczosBorder, AgainstModel16s) { againstModel<int16_t>(); }
TEST(LanczosBorder, AgainstModel32f) { againstModel<float>(); }
TEST(LanczosBorder, AgainstModel64f) { againstModel<double>(); }

// Every tap clamped onto one pixel gives that pixel (float64 within
// rounding); a NaN distance gives 0 (integers) or NaN; a count of 0 reads
// and writes nothing.
template <class T>
void degenerateBlocks() {
    typedef typename Routines<T>::D D;
    lm::Rng rng(99);
    const int32_t same6[6] = {0, 0, 0, 0, 0, 0};
    for (const Shape& shape : kShapes) {
        for (int iter = 0; iter < 40; ++iter) {
            Image<T> img(shape, 3, 3, rng);
            const D d0x = D(-2.0 - rng.uniform(0, 1)), d0y = D(-2.0 - rng.uniform(0, 1));
            int32_t one[6];
            for (int32_t& t : one) t = 1;
            img.call(one, one, d0x, d0y, shape.channels);
            for (int32_t ch = 0; ch < shape.channels; ++ch) {
                if constexpr (std::is_same_v<T, double>) {
                    EXPECT_NEAR(img.out(ch), img.sample(1, 1, ch), 1e-13 * std::fabs(img.sample(1, 1, ch)));
                } else {
                    EXPECT_TRUE(same(img.out(ch), img.sample(1, 1, ch))) << double(img.out(ch));
                }
            }
            // Columns all clamped onto column 1, rows apart: each row reduces
            // to its pixel and the rows are interpolated alone.
            const int32_t rows[6] = {0, 0, 0, 1, 2, 2};
            img.call(one, rows, d0x, d0y, shape.channels);
            double ny[6];
            if constexpr (std::is_same_v<D, float>) lm::borderWeights(d0y, ny);
            else lm::weights64f(d0y, ny);
            for (int32_t ch = 0; ch < shape.channels; ++ch) {
                double v = 0, mass = 0;
                for (int r = 0; r < 6; ++r) {
                    v += ny[r] * double(img.sample(1, rows[r], ch));
                    mass += std::fabs(double(img.sample(1, rows[r], ch)));
                }
                const double stored = double(Routines<T>::store(v));
                EXPECT_NEAR(double(img.out(ch)), stored, std::is_floating_point_v<T> ? 1e-6 * mass : 1.0);
            }
            img.call(same6, same6, D(NAN), d0y, shape.channels);
            for (int32_t ch = 0; ch < shape.channels; ++ch) {
                if constexpr (std::is_floating_point_v<T>) EXPECT_TRUE(std::isnan(img.out(ch)));
                else EXPECT_EQ(img.out(ch), T(0));
            }
            img.call(same6, same6, d0x, D(NAN), shape.channels);
            for (int32_t ch = 0; ch < shape.channels; ++ch) {
                if constexpr (std::is_floating_point_v<T>) EXPECT_TRUE(std::isnan(img.out(ch)));
                else EXPECT_EQ(img.out(ch), T(0));
            }
            EXPECT_TRUE(img.othersIntact());
        }
        // A count of 0 or below: the source is never touched (null here).
        for (int32_t count : {0, -1}) {
            Image<T> img(shape, 1, 1, rng);
            const int32_t zero[6] = {0, 0, 0, 0, 0, 0};
            T* rows[4] = {img.dst[0], img.dst[1], img.dst[2], img.dst[3]};
            if (shape.planar) Routines<T>::planar(nullptr, 4, 0, rows, 2, count, D(-2.5), D(-2.5), zero, zero);
            else Routines<T>::pixel(nullptr, 4, shape.stride, img.dst[0] + 2, count, D(-2.5), D(-2.5), zero, zero);
            for (auto& d : img.dst)
                for (T e : d) EXPECT_TRUE(same(e, sentinel<T>()));
        }
    }
}

TEST(LanczosBorder, DegenerateBlocks8u) { degenerateBlocks<uint8_t>(); }
TEST(LanczosBorder, DegenerateBlocks16u) { degenerateBlocks<uint16_t>(); }
TEST(LanczosBorder, DegenerateBlocks16s) { degenerateBlocks<int16_t>(); }
TEST(LanczosBorder, DegenerateBlocks32f) { degenerateBlocks<float>(); }
TEST(LanczosBorder, DegenerateBlocks64f) { degenerateBlocks<double>(); }

// The stored value of v by element type.
TEST(LanczosBorder, StoredValues) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        double v;
        int32_t u8, u16, s16;
    } cases[] = {
        {255.3, 255, 255, 255},        {254.5, 255, 255, 255},      {-0.2, 0, 0, 0},
        {-1.7, 0, 0, -2},              {-1.5, 0, 0, -1},            {-0.7, 0, 0, -1},
        {-0.5, 0, 0, 0},               {-0.0, 0, 0, 0},             {2.5, 3, 3, 3},
        {-32768.0, 0, 0, -32768},      {-32768.5, 0, 0, -32768},    {32766.5, 255, 32767, 32767},
        {32767.6, 255, 32768, 32767},  {65534.5, 255, 65535, 32767}, {65535.4, 255, 65535, 32767},
        {1e300, 255, 65535, 32767},    {-1e300, 0, 0, -32768},      {nan, 0, 0, 0},
    };
    for (const auto& c : cases) {
        uint8_t u8 = 7;
        uint16_t u16 = 7;
        int16_t s16 = 7;
        lanczos::storeBorder(c.v, &u8);
        lanczos::storeBorder(c.v, &u16);
        lanczos::storeBorder(c.v, &s16);
        EXPECT_EQ(u8, c.u8) << c.v;
        EXPECT_EQ(u16, c.u16) << c.v;
        EXPECT_EQ(s16, c.s16) << c.v;
        EXPECT_EQ(u8, lm::store8u(c.v));
        EXPECT_EQ(u16, lm::store16u(c.v));
        EXPECT_EQ(s16, lm::store16s(c.v));
    }
    const struct {
        double v;
        uint32_t bits;
    } floats[] = {
        {-0.0, 0u},                     // loses its sign
        {1e-39, 0u},                    {-1e-39, 0u}, {0x1.fffffp-127, 0u},
        {0x1p-126, 0x00800000u},        // the smallest normal float stays
        {-0x1p-126, 0x80800000u},       {0.1, 0x3dcccccdu},  // rounded to nearest
        {1e39, 0x7f800000u},            {-1e39, 0xff800000u},  // no clamp
    };
    for (const auto& c : floats) {
        float f = 7.0f;
        lanczos::storeBorder(c.v, &f);
        uint32_t b;
        std::memcpy(&b, &f, 4);
        EXPECT_EQ(b, c.bits) << c.v;
    }
    float f = 0.0f;
    lanczos::storeBorder(nan, &f);
    EXPECT_TRUE(std::isnan(f));
}

// A 32f block of denormal samples gives +0.0, whatever their signs.
TEST(LanczosBorder, TinyFloatResultIsPositiveZero) {
    lm::Rng rng(5);
    Image<float> img({false, 1, 1}, 6, 6, rng);
    for (float& e : img.planes[0]) e = (rng.below(2) ? -1.0f : 1.0f) * 1e-39f;
    const int32_t taps[6] = {0, 1, 2, 3, 4, 5};
    img.call(taps, taps, -2.3f, -2.6f, 1);
    uint32_t b;
    const float out = img.out(0);
    std::memcpy(&b, &out, 4);
    EXPECT_EQ(b, 0u);
}

// The float64 weights at d0x = -2.5: symmetric, the worked figures.
TEST(LanczosPixel64f, HalfWayWeights) {
    double n[6];
    lanczos::analyticWeights(-2.5, n);
    const double expect[6] = {0.024457, -0.135870, 0.611413, 0.611413, -0.135870, 0.024457};
    for (int k = 0; k < 6; ++k) {
        EXPECT_NEAR(n[k], expect[k], 5e-7) << k;
        EXPECT_EQ(n[k], n[5 - k]) << k;
    }
    lanczos::analyticWeights(-2.0, n);  // on a tap: 1 there, 0 at distance 3, tiny elsewhere
    EXPECT_EQ(n[2], 1.0);
    EXPECT_EQ(n[5], 0.0);
    for (int k : {0, 1, 3, 4}) EXPECT_LT(std::fabs(n[k]), 1e-16) << k;
    lanczos::analyticWeights(-3.0, n);  // tap 0 at distance -3 has weight 0
    EXPECT_EQ(n[0], 0.0);
    EXPECT_EQ(n[3], 1.0);
}

// The inner float64 routines equal the general ones given consecutive taps.
TEST(LanczosPixel64f, InnerEqualsGeneral) {
    lm::Rng rng(17);
    const int32_t cols[6] = {0, 1, 2, 3, 4, 5}, rows[6] = {5, 1, 1, 1, 1, 1};
    for (const Shape& shape : kShapes) {
        for (int iter = 0; iter < 100; ++iter) {
            Image<double> a(shape, 8, 8, rng);
            const int32_t bx = rng.below(3), by = rng.below(3);
            const double d0x = -2.0 - rng.uniform(0, 1), d0y = -2.0 - rng.uniform(0, 1);
            double general[4][8], inner[4][8];
            double* gRows[4] = {general[0], general[1], general[2], general[3]};
            double* iRows[4] = {inner[0], inner[1], inner[2], inner[3]};
            if (shape.planar) {
                const double* src[4] = {a.planes[0].data(), a.planes[1].data(), a.planes[2].data(), a.planes[3].data()};
                const ptrdiff_t off = ptrdiff_t(by) * a.step + bx * 8;
                localLanczosPixel_64f_P(src, a.step, off, gRows, 1, shape.channels, d0x, d0y, cols, rows);
                localLanczosPixelInner_64f_P(src, a.step, off, iRows, 1, shape.channels, d0x, d0y);
                for (int32_t p = 0; p < shape.channels; ++p) EXPECT_TRUE(same(general[p][1], inner[p][1]));
            } else {
                const double* tap0 = a.planes[0].data() + size_t(by) * a.rowElems + bx * shape.stride;
                localLanczosPixel_64f(tap0, a.step, shape.stride, general[0], shape.channels, d0x, d0y, cols, rows);
                localLanczosPixelInner_64f(tap0, a.step, shape.stride, inner[0], shape.channels, d0x, d0y);
                for (int32_t c = 0; c < shape.channels; ++c) EXPECT_TRUE(same(general[0][c], inner[0][c]));
            }
        }
    }
}

// Blocks whose first and last elements touch an inaccessible page: the
// routines read only the taps' channels (C3 three elements per tap, AC4
// not the last tap's fourth).
template <class T>
void guardedBlock(const Shape& shape) {
    typedef typename Routines<T>::D D;
    const int32_t rowElems = 6 * shape.stride;
    const size_t count = size_t(rowElems) * 6 - size_t(shape.stride - shape.channels) * !shape.planar;
    const int32_t cols[6] = {0, 1, 2, 3, 4, 5}, rows[6] = {5, 1, 1, 1, 1, 1};
    for (bool atEnd : {true, false}) {
        lm::GuardedPlanes<T> g(shape.planar ? shape.channels : 1, count, atEnd);
        const T* src[4] = {g.plane[0], g.plane[1], g.plane[2], g.plane[3]};
        T dst[4][2];
        T* dstRows[4] = {dst[0], dst[1], dst[2], dst[3]};
        const int32_t step = rowElems * int32_t(sizeof(T));
        if (shape.planar) {
            Routines<T>::planar(src, step, 0, dstRows, 1, shape.channels, D(-2.4), D(-2.7), cols, rows);
            if constexpr (std::is_same_v<T, double>)
                localLanczosPixelInner_64f_P(src, step, 0, dstRows, 1, shape.channels, -2.4, -2.7);
        } else {
            Routines<T>::pixel(src[0], step, shape.stride, dst[0], shape.channels, D(-2.4), D(-2.7), cols, rows);
            if constexpr (std::is_same_v<T, double>)
                localLanczosPixelInner_64f(src[0], step, shape.stride, dst[0], shape.channels, -2.4, -2.7);
        }
    }
}

#if defined(__x86_64__)
// Taps beyond 2 GiB from the source origin and row steps summing past
// 2^31 bytes: a reserved 12 GiB range of which only the tap rows' pages are
// touched.
TEST(LanczosBorder, OffsetsBeyondTwoGiB) {
    const size_t span = size_t(12) << 30;
    void* base = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (base == MAP_FAILED) GTEST_SKIP() << "no 12 GiB address range";
    const int32_t step = 1 << 30;
    uint8_t* img = static_cast<uint8_t*>(base);
    for (int32_t y = 2; y < 10; ++y)
        for (int32_t k = 0; k < 6; ++k) img[size_t(y) * step + k] = uint8_t(y * 29 + k * 7);
    // The border routines read rows 2, 4, 6, 7, 8, 9 (steps of 2^31 bytes
    // among them), the inner path rows 2 .. 7; the same taps copied near.
    const int32_t cols[6] = {0, 1, 2, 3, 4, 5}, deltas[6] = {7, 2, 2, 1, 1, 1}, near[6] = {5, 1, 1, 1, 1, 1};
    const int32_t borderRows[6] = {2, 4, 6, 7, 8, 9};
    uint8_t borderCopy[6][6], innerCopy[6][6];
    for (int32_t r = 0; r < 6; ++r)
        for (int32_t k = 0; k < 6; ++k) {
            borderCopy[r][k] = img[size_t(borderRows[r]) * step + k];
            innerCopy[r][k] = img[size_t(2 + r) * step + k];
        }
    const ptrdiff_t off = ptrdiff_t(2) * step;
    const uint8_t* plane[1] = {img};
    uint8_t far = 0, farP = 1, expect = 2, farInner = 3, expectInner = 4;
    uint8_t* rowFar[1] = {&farP};
    localLanczosPixel_8u(img + off, step, 1, &far, 1, -2.3f, -2.6f, cols, deltas);
    localLanczosPixel_8u_P(plane, step, off, rowFar, 0, 1, -2.3f, -2.6f, cols, deltas);
    localLanczosPixel_8u(&borderCopy[0][0], 6, 1, &expect, 1, -2.3f, -2.6f, cols, near);
    lanczos::lanczosInner<uint8_t, lanczos::Layout::C1>(img + off, step, 0.3f, 0.6f, &farInner);
    lanczos::lanczosInner<uint8_t, lanczos::Layout::C1>(&innerCopy[0][0], 6, 0.3f, 0.6f, &expectInner);
    EXPECT_EQ(far, expect);
    EXPECT_EQ(farP, expect);
    EXPECT_EQ(farInner, expectInner);
    munmap(base, span);
}
#endif

TEST(LanczosBorder, ReadsOnlyItsTaps) {
    for (const Shape& shape : kShapes) {
        guardedBlock<uint8_t>(shape);
        guardedBlock<uint16_t>(shape);
        guardedBlock<int16_t>(shape);
        guardedBlock<float>(shape);
        guardedBlock<double>(shape);
    }
}

}  // namespace
