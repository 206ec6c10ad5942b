// Closed-form polynomials of the real spherical harmonics, bands 0 to 15,
// generated at compile time, and the straight-line evaluation of one band
// that the closed-form basis and the single-band kernels share.
//
// Y_l^m  = cRe[l][m] * Z_l^m(z) * R_m(x, y)     (0 <= m <= l)
// Y_l^-m = cIm[l][m] * Z_l^m(z) * I_m(x, y)     (1 <= m <= l)
// Z_l^m: the m-th derivative of the Legendre polynomial P_l with its
//        coefficients made coprime integers (leading one positive);
// R_m, I_m: Re and Im of (x + iy)^m with the common factor of their
//        binomial coefficients divided out;
// cRe, cIm: the normalisation sqrt((2l + 1)/(4 pi) (l - m)!/(l + m)!), times
//        sqrt(2) for m > 0, the sign (-1)^m and every integer factor divided
//        out of the two parts.
#ifndef ZELT_SH_SH_POLY_H
#define ZELT_SH_SH_POLY_H

#include <bit>
#include <cstdint>
#include <utility>

namespace shpoly {

constexpr int kBands = 16;

// The band-0 value 1/(2 sqrt(pi)) as the library stores it.
constexpr float kY00 = std::bit_cast<float>(0x3E906EBBu);

// ---------------------------------------------------------------------------
// Compile-time arithmetic
// ---------------------------------------------------------------------------

// Square root by Newton's method in long double; the argument is first
// scaled by powers of 4 into [1, 4), which is exact.
constexpr long double cxSqrt(long double v) {
    if (v <= 0.0L) return 0.0L;
    long double scale = 1.0L;
    while (v >= 4.0L) { v /= 4.0L; scale *= 2.0L; }
    while (v < 1.0L) { v *= 4.0L; scale /= 2.0L; }
    long double y = 1.5L;
    for (int i = 0; i < 12; ++i) y = 0.5L * (y + v / y);
    return y * scale;
}

constexpr long double kPi = 3.14159265358979323846264338327950288L;

// Integers of the polynomials are products of factorials of at most 30, kept
// as exponents of the primes up to 31 so that no intermediate overflows.
constexpr int kPrimes[] = {2, 3, 5, 7, 11, 13, 17, 19, 23, 29, 31};
constexpr int kNumPrimes = 11;

// Exponent of prime p in n! (Legendre's formula).
constexpr int factorialExponent(int n, int p) {
    int e = 0;
    for (int q = p; q <= n; q *= p) e += n / q;
    return e;
}

constexpr int64_t ipow(int64_t b, int e) {
    int64_t r = 1;
    for (int i = 0; i < e; ++i) r *= b;
    return r;
}

constexpr int64_t binomial(int n, int k) {
    int64_t r = 1;
    for (int i = 1; i <= k; ++i) r = r * (n - k + i) / i;
    return r;
}

constexpr int64_t gcd64(int64_t a, int64_t b) {
    if (a < 0) a = -a;
    if (b < 0) b = -b;
    while (b != 0) {
        int64_t t = a % b;
        a = b;
        b = t;
    }
    return a;
}

// ---------------------------------------------------------------------------
// The polynomial data
// ---------------------------------------------------------------------------

struct PolyData {
    // zc[l][m][k]: coefficient of z^(l - m - 2k) in Z_l^m, k = 0 .. (l - m)/2.
    double zc[kBands][kBands][kBands / 2];
    // Constants of Y_l^m and Y_l^-m (cIm unused for m = 0).
    double cRe[kBands][kBands];
    double cIm[kBands][kBands];
    // re[m][j]: coefficient of x^(m - 2j) y^(2j) in R_m;
    // im[m][j]: coefficient of x^(m - 2j - 1) y^(2j + 1) in I_m.
    double re[kBands][kBands / 2 + 1];
    double im[kBands][kBands / 2 + 1];
};

constexpr PolyData makePolyData() {
    PolyData d{};
    // Re and Im of (x + iy)^m: binomial coefficients with alternating signs.
    int64_t gRe[kBands] = {}, gIm[kBands] = {};
    for (int m = 0; m < kBands; ++m) {
        int64_t g = 0;
        for (int j = 0; 2 * j <= m; ++j) g = gcd64(g, binomial(m, 2 * j));
        gRe[m] = g;
        for (int j = 0; 2 * j <= m; ++j)
            d.re[m][j] = static_cast<double>((j % 2 ? -1 : 1) * binomial(m, 2 * j) / g);
        g = 0;
        for (int j = 0; 2 * j + 1 <= m; ++j) g = gcd64(g, binomial(m, 2 * j + 1));
        gIm[m] = g == 0 ? 1 : g;
        for (int j = 0; 2 * j + 1 <= m; ++j)
            d.im[m][j] = static_cast<double>((j % 2 ? -1 : 1) * binomial(m, 2 * j + 1) / gIm[m]);
    }
    for (int l = 0; l < kBands; ++l) {
        for (int m = 0; m <= l; ++m) {
            // The m-th derivative of P_l = 2^-l sum_k (-1)^k N_k z^(l - m - 2k)
            // with N_k = (2l - 2k)! / (k! (l - k)! (l - 2k - m)!).
            const int terms = (l - m) / 2 + 1;
            int e[kBands / 2 + 1][kNumPrimes] = {};
            int emin[kNumPrimes] = {};
            for (int p = 0; p < kNumPrimes; ++p) emin[p] = 1 << 20;
            for (int k = 0; k < terms; ++k)
                for (int p = 0; p < kNumPrimes; ++p) {
                    const int q = kPrimes[p];
                    e[k][p] = factorialExponent(2 * l - 2 * k, q) - factorialExponent(k, q) -
                              factorialExponent(l - k, q) - factorialExponent(l - 2 * k - m, q);
                    if (e[k][p] < emin[p]) emin[p] = e[k][p];
                }
            for (int k = 0; k < terms; ++k) {
                int64_t c = 1;
                for (int p = 0; p < kNumPrimes; ++p) c *= ipow(kPrimes[p], e[k][p] - emin[p]);
                d.zc[l][m][k] = static_cast<double>(k % 2 ? -c : c);
            }
            long double gz = 1.0L;
            for (int p = 0; p < kNumPrimes; ++p)
                for (int i = 0; i < emin[p]; ++i) gz *= kPrimes[p];
            // K_l^m^2 (times 2 for m > 0) = (2l + 1) / (4 pi) * (l - m)! / (l + m)!.
            long double k2 = (2.0L * l + 1.0L) / (4.0L * kPi);
            for (int i = l - m + 1; i <= l + m; ++i) k2 /= i;
            if (m > 0) k2 *= 2.0L;
            long double c = cxSqrt(k2) * gz;
            for (int i = 0; i < l; ++i) c /= 2.0L;
            if (m % 2) c = -c;
            d.cRe[l][m] = static_cast<double>(c * gRe[m]);
            d.cIm[l][m] = m > 0 ? static_cast<double>(c * gIm[m]) : 0.0;
        }
    }
    return d;
}

inline constexpr PolyData kPoly = makePolyData();

// ---------------------------------------------------------------------------
// Powers
// ---------------------------------------------------------------------------

// Bit k of a power mask: the k-th power is a float32 value, the float32
// product of the powers floor(k/2) and ceil(k/2), which must themselves be
// float32 values (or the coordinate itself).
constexpr bool isFloatPower(uint32_t mask, int k) { return k <= 1 || ((mask >> k) & 1u); }

constexpr bool powerMaskIsClosed(uint32_t mask) {
    for (int k = 2; k < 32; ++k)
        if (((mask >> k) & 1u) && !(isFloatPower(mask, k / 2) && isFloatPower(mask, k - k / 2))) return false;
    return (mask & 3u) == 0;
}

// Split of a power formed in double: prefer two float32 factors.
constexpr int powerSplit(uint32_t mask, int k) {
    for (int a = k - k / 2; a < k; ++a)
        if (isFloatPower(mask, a) && isFloatPower(mask, k - a)) return a;
    return k - k / 2;
}

// The powers 0 to kMax of v as doubles: powers in kMask are float32
// products, the others double products of two lower ones.
template <uint32_t kMask, int kMax>
inline void powers(float v, double* out) {
    static_assert(powerMaskIsClosed(kMask), "float32 powers must be formed from float32 powers");
    float f[kMax + 2] = {};
    f[0] = 1.0f;
    f[1] = v;
    out[0] = 1.0;
    out[1] = static_cast<double>(v);
    [&]<int... K>(std::integer_sequence<int, K...>) {
        (
            [&] {
                constexpr int k = K + 2;
                if constexpr (isFloatPower(kMask, k)) {
                    f[k] = f[k / 2] * f[k - k / 2];
                    out[k] = static_cast<double>(f[k]);
                } else {
                    constexpr int a = powerSplit(kMask, k);
                    out[k] = out[a] * out[k - a];
                }
            }(),
            ...);
    }(std::make_integer_sequence<int, (kMax >= 2 ? kMax - 1 : 0)>{});
}

// ---------------------------------------------------------------------------
// One band
// ---------------------------------------------------------------------------

// R_M and I_M from the powers of x and y.
template <int M>
inline double realPart(const double* xp, const double* yp) {
    return [&]<int... J>(std::integer_sequence<int, J...>) {
        return (... + ((kPoly.re[M][J] * xp[M - 2 * J]) * yp[2 * J]));
    }(std::make_integer_sequence<int, M / 2 + 1>{});
}
template <int M>
inline double imagPart(const double* xp, const double* yp) {
    return [&]<int... J>(std::integer_sequence<int, J...>) {
        return (... + ((kPoly.im[M][J] * xp[M - 2 * J - 1]) * yp[2 * J + 1]));
    }(std::make_integer_sequence<int, (M + 1) / 2>{});
}

// R_m and I_m for m = 1 to kMaxM into re[m], im[m].
template <int kMaxM>
inline void xyParts(const double* xp, const double* yp, double* re, double* im) {
    [&]<int... M>(std::integer_sequence<int, M...>) {
        ((re[M + 1] = realPart<M + 1>(xp, yp), im[M + 1] = imagPart<M + 1>(xp, yp)), ...);
    }(std::make_integer_sequence<int, kMaxM>{});
}

// Z_L^M from the powers of z.
template <int L, int M>
inline double zPart(const double* zp) {
    return [&]<int... K>(std::integer_sequence<int, K...>) {
        return (... + (kPoly.zc[L][M][K] * zp[L - M - 2 * K]));
    }(std::make_integer_sequence<int, (L - M) / 2 + 1>{});
}

// The 2L + 1 values of band L, orders -L to L, at out[0 .. 2L]; each is
// evaluated in double and rounded to float32 once, when stored.
template <int L>
inline void band(const double* zp, const double* re, const double* im, float* out) {
    if constexpr (L == 0) {
        out[0] = kY00;
    } else {
        [&]<int... M>(std::integer_sequence<int, M...>) {
            (
                [&] {
                    const double zm = zPart<L, M>(zp);
                    if constexpr (M == 0) {
                        out[L] = static_cast<float>(kPoly.cRe[L][0] * zm);
                    } else {
                        out[L + M] = static_cast<float>((kPoly.cRe[L][M] * zm) * re[M]);
                        out[L - M] = static_cast<float>((kPoly.cIm[L][M] * zm) * im[M]);
                    }
                }(),
                ...);
        }(std::make_integer_sequence<int, L + 1>{});
    }
}

}  // namespace shpoly

#endif  // ZELT_SH_SH_POLY_H
