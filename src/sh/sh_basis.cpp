// Basis kernels: the closed form over all bands up to a given one, the
// three-term recurrence over the state's factor tables, and the single-band
// closed forms.
#include <array>

#include "sh/sh.h"
#include "sh/sh_poly.h"

namespace {

using shpoly::kY00;

// Float32 powers of the closed form: x^2 to x^8 (y alike), and z^2, z^3,
// z^4, z^5, z^6, z^8.
constexpr uint32_t kDirectXYMask = 0x1FCu;
constexpr uint32_t kDirectZMask = 0x17Cu;

// Float32 powers of the single-band evaluation of band L: x^k and y^k up to
// ceil(L/2) (none below band 3), and the powers of z listed per band.
constexpr uint32_t bandXYMask(int L) {
    const int top = L < 3 ? 1 : (L + 1) / 2;
    uint32_t m = 0;
    for (int k = 2; k <= top; ++k) m |= 1u << k;
    return m;
}
constexpr uint32_t bandZMask(int L) {
    if (L < 2) return 0;
    if (L < 6) return 0x4u;                       // z^2
    if (L < 9) return 0x5Cu;                      // z^2, z^3, z^4, z^6
    if (L < 10) return 0x7Cu;                     // z^2 to z^6
    if (L < 14) return 0x47Cu;                    // z^2 to z^6, z^10
    return 0x57Cu;                                // z^2 to z^6, z^8, z^10
}
static_assert(bandXYMask(2) == 0 && bandXYMask(4) == 0x4u && bandXYMask(15) == 0x1FCu);

// All bands 0 to kBand of one direction into out[0 .. (kBand + 1)^2 - 1],
// sharing the powers and the xy-parts between the bands.
template <int kBand>
inline void directOne(float x, float y, float z, float* out) {
    out[0] = kY00;
    if constexpr (kBand > 0) {
        double xp[kBand + 1], yp[kBand + 1], zp[kBand + 1];
        shpoly::powers<kDirectXYMask & ((2u << kBand) - 1), kBand>(x, xp);
        shpoly::powers<kDirectXYMask & ((2u << kBand) - 1), kBand>(y, yp);
        shpoly::powers<kDirectZMask & ((2u << kBand) - 1), kBand>(z, zp);
        double re[kBand + 1], im[kBand + 1];
        shpoly::xyParts<kBand>(xp, yp, re, im);
        [&]<int... L>(std::integer_sequence<int, L...>) {
            (shpoly::band<L + 1>(zp, re, im, out + (L + 1) * (L + 1)), ...);
        }(std::make_integer_sequence<int, kBand>{});
    }
}

template <int kBand>
void directRun(const float* pX, const float* pY, const float* pZ, int32_t len, float* pDst) {
    constexpr int K = (kBand + 1) * (kBand + 1);
    for (int32_t i = 0; i < len; ++i) directOne<kBand>(pX[i], pY[i], pZ[i], pDst + static_cast<intptr_t>(i) * K);
}

typedef void (*DirectRun)(const float*, const float*, const float*, int32_t, float*);

template <int... B>
constexpr auto makeDirectRuns(std::integer_sequence<int, B...>) {
    return std::array<DirectRun, sizeof...(B)>{&directRun<B>...};
}

// Band L of one direction with the float32 powers of that band.
template <int L>
void bandOne(float x, float y, float z, float* out) {
    if constexpr (L == 0) {
        out[0] = kY00;
    } else {
        double xp[L + 1], yp[L + 1], zp[L + 1];
        shpoly::powers<bandXYMask(L), L>(x, xp);
        shpoly::powers<bandXYMask(L), L>(y, yp);
        shpoly::powers<bandZMask(L), L>(z, zp);
        double re[L + 1], im[L + 1];
        shpoly::xyParts<L>(xp, yp, re, im);
        shpoly::band<L>(zp, re, im, out);
    }
}

constexpr std::array<DirectRun, kSHMaxEvalBand + 1> kDirectRuns =
    makeDirectRuns(std::make_integer_sequence<int, kSHMaxEvalBand + 1>{});
}  // namespace

const SHBandKernel kSHBandKernels[kSHMaxEvalBand + 1] = {
    &bandOne<0>,  &bandOne<1>,  &bandOne<2>,  &bandOne<3>,  &bandOne<4>,  &bandOne<5>,
    &bandOne<6>,  &bandOne<7>,  &bandOne<8>,  &bandOne<9>,  &bandOne<10>, &bandOne<11>,
    &bandOne<12>, &bandOne<13>, &bandOne<14>, &bandOne<15>,
};

ZeltStatus localSHDirect_32f(const float* pX, const float* pY, const float* pZ, int32_t len, float* pDst,
                             uint32_t band) {
    if (band > kSHMaxEvalBand) return STATUS_OUT_OF_RANGE;
    if (len < 1) return STATUS_OK;
    kDirectRuns[band](pX, pY, pZ, len, pDst);
    return STATUS_OK;
}

ZeltStatus localSHRecurrence_32f(const float* pA, const float* pB, const float* pX, const float* pY,
                                 const float* pZ, int32_t len, float* pDst, uint32_t band) {
    if (band > kSHMaxEvalBand) return STATUS_OUT_OF_RANGE;
    if (len < 1) return STATUS_OK;
    const int32_t K = static_cast<int32_t>((band + 1) * (band + 1));
    const int32_t top = static_cast<int32_t>(band);
    for (int32_t i = 0; i < len; ++i) {
        const float x = pX[i], y = pY[i], z = pZ[i];
        float* o = pDst + static_cast<intptr_t>(i) * K;
        o[0] = ownSHLoad(pA);
        if (top == 0) continue;
        const float a10 = ownSHLoad(pA + 1), a11 = ownSHLoad(pA + 2);
        o[1] = y * a11;
        o[2] = z * a10;
        o[3] = x * a11;
        for (int32_t l = 2; l <= top; ++l) {
            // c, p1, p2: order 0 of bands l, l - 1 and l - 2.
            const float* a = pA + l * (l + 1) / 2;
            const float* b = pB + l * (l + 1) / 2;
            float* c = o + l * l + l;
            const float* p1 = o + (l - 1) * l;
            const float* p2 = o + (l - 2) * (l - 1);
            const float s = p1[l - 1], t = p1[-(l - 1)];
            const float all = ownSHLoad(a + l);
            c[l] = (x * s - y * t) * all;
            c[-l] = (y * s + x * t) * all;
            const float za = z * ownSHLoad(a + l - 1);
            c[l - 1] = za * s;
            c[-(l - 1)] = za * t;
            c[0] = (z * ownSHLoad(a)) * p1[0] + ownSHLoad(b) * p2[0];
            for (int32_t m = 1; m <= l - 2; ++m) {
                const float zm = z * ownSHLoad(a + m), bm = ownSHLoad(b + m);
                c[m] = zm * p1[m] + bm * p2[m];
                c[-m] = zm * p1[-m] + bm * p2[-m];
            }
        }
    }
    return STATUS_OK;
}
