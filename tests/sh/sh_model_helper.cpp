// Models of the spherical-harmonic kernels; see sh_model_helper.h.
#include "sh/sh_model_helper.h"

#include <cmath>
#include <cstring>
#include <random>

namespace sh_model {

// Computes expected values for the spherical-harmonic kernels along separate routes that tests can
// compare bit by bit or within a tolerance. Tables from fillTables feed recurrence, which
// therefore needs them filled to at least its own band; they are triangular, indexed l(l+1)/2 + m,
// while basis output is indexed l*l + l + m. reference and closedForm evaluate one basis function
// without those tables. The functions share no state, so results depend on the arguments alone,
// including the addresses passed to dealtDot.
Directions randomDirections(int32_t count, uint32_t seed) {
    Directions d;
    std::mt19937 rng(seed);
    std::normal_distribution<double> n(0.0, 1.0);
    auto add = [&](double x, double y, double z) {
        const double r = std::sqrt(x * x + y * y + z * z);
        d.x.push_back(static_cast<float>(x / r));
        d.y.push_back(static_cast<float>(y / r));
        d.z.push_back(static_cast<float>(z / r));
    };
    for (int32_t i = 0; i < count; ++i) {
        // Separate declarators fix the order of the three draws; as arguments of one call their
        // order would be unspecified and a seed could give different directions.
        double x = n(rng), y = n(rng), z = n(rng);
        add(x, y, z);
    }
    // The poles and their neighbourhood, where the recurrence errs most.
    add(0, 0, 1);
    add(0, 0, -1);
    // Four distances with three directions each, plus the two poles, add 14 entries: a count of 20
    // returns 34 directions.
    for (double e : {1e-3, 3e-4, 1e-4, 3e-5}) {
        add(e, 0.5 * e, 1);
        add(-0.3 * e, e, -1);
        add(0.7 * e, -0.7 * e, 1);
    }
    return d;
}

void fillTables(uint32_t maxBand, std::vector<float>& a, std::vector<float>& b) {
    const size_t T = (static_cast<size_t>(maxBand) + 1) * (maxBand + 2) / 2;
    // The three constants below are written whatever maxBand is, so a needs three entries even
    // when T is 1.
    a.assign(T < 3 ? 3 : T, 0.0f);
    b.assign(T, 0.0f);
    uint32_t u;
    u = 0x3E906EBBu; std::memcpy(&a[0], &u, 4);
    u = 0x3EFA2A1Du; std::memcpy(&a[1], &u, 4);
    u = 0xBEFA2A1Du; std::memcpy(&a[2], &u, 4);
    for (int64_t l = 2; l <= maxBand; ++l) {
        float* A = &a[l * (l + 1) / 2];
        float* B = &b[l * (l + 1) / 2];
        A[l] = static_cast<float>(-std::sqrt((2.0 * l + 1.0) / (2.0 * l)));
        A[0] = static_cast<float>(std::sqrt(static_cast<double>(4 * l * l) - 1.0) / static_cast<double>(l));
        // This quotient is rounded to float32 before the double square root; computing it in
        // double could change the last bit. For l = 2 it is 5 and B[0] = -0.5 * sqrt(5), about
        // -1.118.
        float q = static_cast<float>(2 * l + 1) / static_cast<float>(2 * l - 3);
        B[0] = static_cast<float>((1.0 / static_cast<double>(l) - 1.0) * std::sqrt(static_cast<double>(q)));
        for (int64_t m = 1; m <= l - 1; ++m) {
            float quotient = static_cast<float>(4 * l * l - 1) / static_cast<float>(l * l - m * m);
            A[m] = std::sqrt(quotient);
            // At m = l - 1 the numerator is 0. For l = 3, m = 1 it is 7 * 3 = 21 over 3 * 8 = 24,
            // so f = 0.875.
            int64_t num = (2 * l + 1) * ((l - 1) * (l - 1) - m * m);
            int64_t den = (2 * l - 3) * (l * l - m * m);
            float f = static_cast<float>(num) / static_cast<float>(den);
            // Subtracting from 0.0 keeps a zero root at +0.0, where a unary minus would store
            // -0.0.
            B[m] = static_cast<float>(0.0 - std::sqrt(static_cast<double>(f)));
        }
    }
}

void recurrence(const std::vector<float>& a, const std::vector<float>& b, float x, float y, float z,
                uint32_t band, float* out) {
    auto Y = [&](int l, int m) -> float& { return out[l * l + l + m]; };
    auto A = [&](int l, int m) { return a[l * (l + 1) / 2 + m]; };
    auto B = [&](int l, int m) { return b[l * (l + 1) / 2 + m]; };
    Y(0, 0) = A(0, 0);
    if (band == 0) return;
    Y(1, -1) = y * A(1, 1);
    Y(1, 0) = z * A(1, 0);
    Y(1, 1) = x * A(1, 1);
    // Bands must ascend, because each one reads the finished values of the two bands below it.
    for (int l = 2; l <= static_cast<int>(band); ++l) {
        float xs = x * Y(l - 1, l - 1);
        float yt = y * Y(l - 1, -(l - 1));
        Y(l, l) = (xs - yt) * A(l, l);
        float ys = y * Y(l - 1, l - 1);
        float xt = x * Y(l - 1, -(l - 1));
        Y(l, -l) = (ys + xt) * A(l, l);
        float za = z * A(l, l - 1);
        // Order l - 1 does not exist in band l - 2, so there is no second term; Y(0, 1) would
        // index entry 1, which belongs to band 1.
        Y(l, l - 1) = za * Y(l - 1, l - 1);
        Y(l, -(l - 1)) = za * Y(l - 1, -(l - 1));
        for (int m = 0; m <= l - 2; ++m) {
            float zm = z * A(l, m);
            for (int s : {1, -1}) {
                // Order 0 has no negative twin; both signs address the same entry.
                if (m == 0 && s == -1) continue;
                float p = zm * Y(l - 1, s * m);
                float q = B(l, m) * Y(l - 2, s * m);
                Y(l, s * m) = p + q;
            }
        }
    }
}

double reference(int l, int m, float xf, float yf, float zf) {
    const double x = xf, y = yf, z = zf;
    const int am = m < 0 ? -m : m;
    // Rounding can leave z just outside [-1, 1], where acos returns NaN.
    const double theta = std::acos(z < -1.0 ? -1.0 : (z > 1.0 ? 1.0 : z));
    const double p = std::sph_legendre(l, am, theta);
    if (am == 0) return p;
    const double rho = std::sqrt(x * x + y * y);
    if (rho == 0.0) return 0.0;
    const double s = rho / std::sqrt((1.0 - z) * (1.0 + z));
    const double phi = std::atan2(y, x);
    const double trig = m > 0 ? std::cos(am * phi) : std::sin(am * phi);
    return std::sqrt(2.0) * p * std::pow(s, am) * trig;
}

namespace {

// k-th powers of v: the masked ones as float32 products, the rest long
// double products of two lower ones (two float32 powers where possible).
void modelPowers(float v, uint32_t mask, long double* out) {
    float f[16] = {1.0f, v};
    auto isF = [&](int k) { return k <= 1 || ((mask >> k) & 1u); };
    out[0] = 1.0L;
    out[1] = v;
    for (int k = 2; k < 16; ++k) {
        if (isF(k)) {
            // Both factors come from f, so a masked power needs its two halves masked too (power 1
            // counts as such): bit 6 needs bit 3, and bit 3 needs bit 2.
            f[k] = f[k / 2] * f[k - k / 2];
            out[k] = f[k];
            continue;
        }
        // Without a pair of float32 powers the near-even split stays. With bits 2 and 4 set, k = 5
        // rejects 3 + 2 and takes 4 + 1.
        int split = k - k / 2;
        for (int s = k - k / 2; s < k; ++s)
            if (isF(s) && isF(k - s)) { split = s; break; }
        out[k] = out[split] * out[k - split];
    }
}

}  // namespace

// Multiplies a normalisation constant, the |m|-th derivative of P_l at z, and the real or
// imaginary part of (x + iy)^|m|. The power arrays end at 15, so l must not exceed 15.
long double closedForm(int l, int m, float x, float y, float z, uint32_t xyMask, uint32_t zMask) {
    // Legendre polynomials by (k + 1) P_{k+1} = (2k + 1) z P_k - k P_{k-1}.
    long double P[17][17] = {};
    P[0][0] = 1.0L;
    P[1][1] = 1.0L;
    for (int k = 1; k < 15; ++k)
        for (int j = 0; j <= k + 1; ++j)
            P[k + 1][j] = ((j > 0 ? (2 * k + 1) * P[k][j - 1] : 0.0L) - k * P[k - 1][j]) / (k + 1);
    const int am = m < 0 ? -m : m;
    long double d[17] = {};
    for (int j = 0; j <= l; ++j) d[j] = P[l][j];
    // Ascending j reads d[j + 1] before it is overwritten. For l = 2, {-0.5, 0, 1.5} becomes {0,
    // 3, 0}.
    for (int r = 0; r < am; ++r)
        for (int j = 0; j <= l; ++j) d[j] = j + 1 <= l ? (j + 1) * d[j + 1] : 0.0L;
    long double zp[16], xp[16], yp[16];
    modelPowers(z, zMask, zp);
    modelPowers(x, xyMask, xp);
    modelPowers(y, xyMask, yp);
    long double zpart = 0.0L;
    for (int j = 0; j <= l - am; ++j) zpart += d[j] * zp[j];
    // Re or Im of (x + iy)^|m| by the binomial expansion.
    long double xy = am == 0 ? 1.0L : 0.0L;
    if (am > 0) {
        long double binom = 1.0L;
        for (int j = 0; j <= am; ++j) {
            // The binomial must advance before the parity test skips a term, since the next term
            // builds on it. For m = -2 only j = 1 survives, giving 2xy.
            if (j > 0) binom = binom * (am - j + 1) / j;
            const bool real = (j % 2) == 0;
            if (real != (m > 0)) continue;
            const long double sign = ((j / 2) % 2) ? -1.0L : 1.0L;
            xy += sign * binom * xp[am - j] * yp[j];
        }
    }
    long double k2 = (2.0L * l + 1.0L) / (4.0L * 3.14159265358979323846264338327950288L);
    // Divides by (l + |m|)! / (l - |m|)! without forming factorials: l = 2, |m| = 1 divides by 2
    // and 3.
    for (int i = l - am + 1; i <= l + am; ++i) k2 /= i;
    long double c = std::sqrt(k2);
    if (am > 0) c *= std::sqrt(2.0L);
    if (am % 2) c = -c;
    return c * zpart * xy;
}

float dealtDot(const float* a, const float* b, int32_t n) {
    float S[16] = {};
    auto p = [&](int32_t i) { return a[i] * b[i]; };
    auto at = [](const float* q) { return reinterpret_cast<uintptr_t>(q); };
    if (n <= 15) {
        int32_t i = 0;
        for (; i + 2 <= n; i += 2) {
            S[0] += p(i);
            S[1] += p(i + 1);
        }
        // An odd last product joins S[1] before the two sums meet: n = 3 gives (p1 + p2) + p0.
        return (n & 1) ? (S[1] + p(n - 1)) + S[0] : S[1] + S[0];
    }
    int32_t i = 0;
    const bool a16 = at(a) % 16 == 0, b16 = at(b) % 16 == 0;
    const bool a4 = at(a) % 4 == 0, b4 = at(b) % 4 == 0;
    auto by16 = [&] {
        for (; n - i >= 16; i += 16)
            for (int j = 0; j < 16; ++j) S[j] += p(i + j);
    };
    if (a16 && b16) {
        by16();
    } else if (a4 && b4) {
        bool both = false;
        if (!a16 && !b16) {
            while (at(b + i) % 16 != 0) S[0] += p(i++);
            both = at(a + i) % 16 == 0;
        }
        if (both) {
            by16();
        } else {
            // With 36 products and only a on a 16-byte boundary, 4 go here, two rounds take 12
            // each, and 8 are left for the tail.
            for (int j = 0; j < 4; ++j) S[j] += p(i + j);
            i += 4;
            for (; n - i >= 16; i += 12)
                for (int j = 0; j < 12; ++j) S[j] += p(i + j);
        }
    }
    for (int32_t t = 0; i < n; ++i, ++t) S[t % 2] += p(i);
    float B[4];
    // Float addition is not associative, so the order of this fold is part of the modelled result.
    for (int j = 0; j < 4; ++j) B[j] = (S[j] + S[j + 4]) + (S[j + 8] + S[j + 12]);
    return (B[1] + B[3]) + (B[0] + B[2]);
}

}  // namespace sh_model
