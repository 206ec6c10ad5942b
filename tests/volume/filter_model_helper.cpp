// Scalar model of the volume filter and its test volumes.
#include "volume/filter_model_helper.h"

#include <cmath>
#include <cstdlib>

namespace filter_model {

namespace {

// Computes the filter's expected output voxel by voxel in scalar arithmetic and builds the buffers
// it runs on. path picks the arithmetic from the kernel and the width; filter then sums each voxel
// that way and passes the sum to one of three scale functions, which bring it into 16 bits.
// sourceFor sizes a Volume to exactly the voxels filter reads, and Dest surrounds its output with
// canaries that canariesIntact checks afterwards.
int32_t sat16(int64_t v) { return v > 32767 ? 32767 : v < -32768 ? -32768 : static_cast<int32_t>(v); }

// Round half to even in the default rounding mode, then saturate.
int32_t roundSat(double v) {
    // Clamping comes before the cast, since converting an out-of-range double to int32_t is
    // undefined. 32766.5 passes both tests and rounds to the even 32766.
    if (v >= 32767.0) return 32767;
    if (v <= -32768.0) return -32768;
    return static_cast<int32_t>(std::nearbyint(v));
}

bool powerOfTwo(int32_t d) { return d > 1 && (d & (d - 1)) == 0; }

int32_t log2of(int32_t d) {
    int32_t s = 0;
    while ((1 << s) != d) ++s;
    return s;
}

// Source voxel of the convolution.
int32_t src(const int16_t* const* p, ptrdiff_t step, int32_t x, int32_t y, int32_t z) {
    return p[z][static_cast<ptrdiff_t>(y) * step + x];
}

}  // namespace

Path path(const int32_t* k, int32_t kw, int32_t kh, int32_t kd, int32_t w) {
    const bool cube3 = kw == 3 && kh == 3 && kd == 3, cube5 = kw == 5 && kh == 5 && kd == 5;
    int64_t sum = 0, mag = 0;
    bool inRange = true;
    for (int64_t i = 0, n = int64_t(kw) * kh * kd; i < n; ++i) {
        sum += k[i];
        mag += std::llabs(k[i]);
        inRange = inRange && k[i] >= -32767 && k[i] <= 32766;
    }
    bool packed = inRange && sum <= 98301 && w >= 16;
    if (!cube3 && !cube5) packed = packed && kw >= 3 && kh >= 3 && kd >= 3;
    // Magnitudes adding to 65535 bound the sum by 65535 * 32768 = 2147450880, which still fits
    // int32_t. For 3x3x3 at w >= 16, coefficients all 2000 (sum 54000) give kPacked3, all 3000
    // (81000) kWide, all 4000 (108000) kFloat.
    if (packed) return mag > 65535 ? kWide : cube3 ? kPacked3 : cube5 ? kPacked5 : kPackedGeneral;
    return cube3 || cube5 ? kFloat : kWide;
}

int32_t scale32s(int32_t a, float scale, int32_t shift) {
    if (shift > 0) {
        const int64_t v = a;
        // The bias is half minus one, plus one when the floored quotient is odd, so ties go to
        // even: with shift 1, 3 gives (3 + 0 + 1) >> 1 = 2 and 5 gives (5 + 0 + 0) >> 1 = 2.
        return sat16((v + ((int64_t(1) << (shift - 1)) - 1) + ((v >> shift) & 1)) >> shift);
    }
    if (scale == 1.0f) return sat16(a);
    return roundSat(static_cast<float>(a) * scale);
}

int32_t scale32f(float f, float scale) { return roundSat(f * scale); }

int32_t scale64(int64_t sum, int32_t divisor) {
    if (divisor == 1) return sat16(sum);
    if (powerOfTwo(divisor)) {
        const int32_t s = log2of(divisor);
        int64_t q = sum >> s;
        const int64_t r2 = 2 * (sum - q * divisor);  // twice the remainder, 0 .. 2d - 2
        // The shift floors, so the remainder is never negative. With divisor 8, 12 gives q 1, r2 8
        // and moves up to 2; -12 gives q -2, r2 8 and stays.
        if (r2 > divisor || (r2 == divisor && (q & 1))) ++q;
        return sat16(q);
    }
    // Divides in double, where scale32s multiplies by a float reciprocal, but by the divisor as
    // rounded to float.
    return roundSat(static_cast<double>(sum) / static_cast<double>(static_cast<float>(divisor)));
}

void row(const int16_t* s, const int32_t* c, int32_t n, int32_t w, int32_t* out) {
    for (int32_t x = 0; x < w; ++x) {
        uint32_t v = 0;
        for (int32_t i = 0; i < n; ++i) v += static_cast<uint32_t>(c[i]) * static_cast<uint32_t>(int32_t(s[x + i]));
        out[x] = static_cast<int32_t>(v);
    }
}

void filter(const int16_t* const* pSrc, ptrdiff_t srcStep, int16_t* const* pDst, ptrdiff_t dstStep, int32_t w,
            int32_t h, int32_t d, const int32_t* K, int32_t kw, int32_t kh, int32_t kd, int32_t ax, int32_t ay,
            int32_t az, int32_t divisor, Path p) {
    const float recip = 1.0f / static_cast<float>(divisor);
    const float scale = divisor == 1 || powerOfTwo(divisor) ? 1.0f : recip;
    const int32_t shift = powerOfTwo(divisor) ? log2of(divisor) : 0;
    auto coef = [&](int32_t i, int32_t j, int32_t k) { return K[(int64_t(k) * kh + j) * kw + i]; };
    for (int32_t z = 0; z < d; ++z)
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) {
                int32_t out;
                if (p == kFloat) {
                    // Kernel steps in order: planes and rows from the kernel's
                    // end, each row's partial sum exact, then added in float.
                    float F = 0.0f;
                    for (int32_t k = kd - 1; k >= 0; --k)
                        for (int32_t j = kh - 1; j >= 0; --j) {
                            int64_t t = 0;
                            for (int32_t i = kw - 1; i >= 0; --i)
                                t += int64_t(coef(i, j, k)) * src(pSrc, srcStep, x + ax - i, y + ay - j, z + az - k);
                            // t is rounded to float once per kernel row and F again at each
                            // addition, so another loop order could change the result.
                            F += static_cast<float>(t);
                        }
                    out = scale32f(F, recip);
                } else {
                    int64_t s = 0;
                    for (int32_t k = 0; k < kd; ++k)
                        for (int32_t j = 0; j < kh; ++j)
                            for (int32_t i = 0; i < kw; ++i)
                                s += int64_t(coef(i, j, k)) * src(pSrc, srcStep, x + ax - i, y + ay - j, z + az - k);
                    // The packed paths keep the low 32 bits of the sum, which loses nothing for
                    // kernels that path sends there.
                    out = p == kWide ? scale64(s, divisor) : scale32s(static_cast<int32_t>(static_cast<uint32_t>(s)), scale, shift);
                }
                pDst[z][static_cast<ptrdiff_t>(y) * dstStep + x] = static_cast<int16_t>(out);
            }
}

Volume::Volume(int32_t x0_, int32_t x1_, int32_t y0_, int32_t y1_, int32_t z0_, int32_t z1_, ptrdiff_t step_,
               bool pointersFromPage)
    : x0(x0_), x1(x1_), y0(y0_), y1(y1_), z0(z0_), z1(z1_), step(step_) {
    const ptrdiff_t a = step < 0 ? -step : step;
    // The last row counts only its x1 - x0 + 1 voxels, without step padding, so its final voxel
    // lies right at the page.
    const size_t count = static_cast<size_t>((y1 - y0) * a + (x1 - x0) + 1);
    const size_t n = static_cast<size_t>(z1 - z0 + 1);
    if (pointersFromPage) {
        ptrStart.reset(new zelt_test::PageStart<const int16_t*>(n));
        ptrs = ptrStart->data;
    } else {
        ptrEnd.reset(new zelt_test::PageEnd<const int16_t*>(n));
        ptrs = ptrEnd->data;
    }
    for (size_t p = 0; p < n; ++p) {
        blocks.emplace_back(new zelt_test::PageEnd<int16_t>(count));
        int16_t* b = blocks.back()->data;
        // Biases each entry so that [y * step + x] takes volume coordinates. With a positive step
        // (x0, y0) lands on b; with a negative one (x0, y1) does, and row y0 comes last in memory.
        ptrs[p] = step > 0 ? b - static_cast<ptrdiff_t>(y0) * step - x0 : b + static_cast<ptrdiff_t>(y1) * a - x0;
    }
}

std::unique_ptr<Volume> sourceFor(int32_t w, int32_t h, int32_t d, int32_t kw, int32_t kh, int32_t kd, int32_t ax,
                                  int32_t ay, int32_t az, ptrdiff_t extraStep, bool negativeStep,
                                  bool pointersFromPage) {
    // filter reads column x + ax - i for i in 0 .. kw - 1. With w 16, kw 3 and ax 1 that spans -1
    // .. 16, a step of 18 before extraStep.
    const int32_t x0 = ax - kw + 1, x1 = w - 1 + ax;
    const ptrdiff_t step = (x1 - x0 + 1) + extraStep;
    return std::unique_ptr<Volume>(new Volume(x0, x1, ay - kh + 1, h - 1 + ay, az - kd + 1, d - 1 + az,
                                              negativeStep ? -step : step, pointersFromPage));
}

Dest::Dest(int32_t w_, int32_t h_, int32_t d_, ptrdiff_t step_, bool negativeStep) : w(w_), h(h_), d(d_) {
    step = negativeStep ? -step_ : step_;
    for (int32_t z = 0; z < d; ++z) {
        // kTail canaries stand before the rows as well as after them, and the padding between rows
        // holds canaries too.
        planesData.emplace_back(static_cast<size_t>(h * step_ + 2 * kTail), kCanary);
        int16_t* b = planesData.back().data() + kTail;
        ptrs.push_back(negativeStep ? b + (h - 1) * step_ : b);
    }
}

bool Dest::canariesIntact() const {
    const ptrdiff_t a = step < 0 ? -step : step;
    for (int32_t z = 0; z < d; ++z) {
        const std::vector<int16_t>& v = planesData[z];
        for (size_t i = 0; i < v.size(); ++i) {
            const ptrdiff_t e = static_cast<ptrdiff_t>(i) - kTail;  // element from the lowest row's start
            // e follows memory order, so one test serves both step signs. With w 5 and a step of
            // 8, e 13 is padding, since 13 % 8 = 5.
            const bool voxel = e >= 0 && e < h * a && e % a < w;
            if (!voxel && v[i] != kCanary) return false;
        }
    }
    return true;
}

}  // namespace filter_model
