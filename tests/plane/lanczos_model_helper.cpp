/*
 * Computes Lanczos-3 pixel values in plain scalar arithmetic. Distances of tap 0 become six
 * normalised weights per axis, combine folds a 6 x 6 block with them into one double, and the
 * store functions turn that into an element value. The long-double reference shares none of these
 * helpers, so it is an independent check. No state is kept between calls.
 */
#include "plane/lanczos_model_helper.h"

#include <cmath>

namespace lanczos_model {

namespace {

// sin(pi t) / (pi t) with pi = 3.141592653589793; 1 where pi t is zero.
double sinc(double t) {
    double p = 3.141592653589793 * t;
    if (p == 0.0) return 1.0;
    return std::sin(p) / p;
}

void normalise(const double w[6], double n[6]) {
    double sum = w[0] + w[2];
    sum = sum + (w[1] + w[3]);
    sum = sum + w[4];
    sum = sum + w[5];
    for (int k = 0; k < 6; ++k) n[k] = w[k] / sum;
}

}  // namespace

namespace {

template <class D>
void weightsOf(D d0, double n[6]) {
    double w[6];
    for (int k = 0; k < 6; ++k) {
        D u = d0 + D(k);
        // A NaN distance fails both comparisons, so all six weights are 0 and normalise divides 0
        // by 0, giving NaN weights.
        w[k] = (u > D(-3) && u < D(3)) ? sinc(u) * sinc(u / D(3)) : 0.0;
    }
    normalise(w, n);
}

}  // namespace

void borderWeights(float d0, double n[6]) { weightsOf<float>(d0, n); }
void weights64f(double d0, double n[6]) { weightsOf<double>(d0, n); }

double combine(const double s[6][6], const double nx[6], const double ny[6], bool planar) {
    double h[6];
    for (int r = 0; r < 6; ++r) {
        // Zero-weight taps are still multiplied, so a NaN or infinite sample reaches the result.
        h[r] = nx[0] * s[r][0];
        for (int k = 1; k < 6; ++k) h[r] += nx[k] * s[r][k];
    }
    if (planar) {
        double v = h[0] * ny[0];
        for (int r = 1; r < 6; ++r) v += h[r] * ny[r];
        return v;
    }
    double v = h[5] * ny[5] + h[0] * ny[0];
    for (int r = 1; r < 5; ++r) v += h[r] * ny[r];
    return v;
}

uint8_t store8u(double v) {
    if (v > 255.0) return 255;
    // NaN passes both range comparisons, and converting it to an integer would be undefined.
    if (v < 0.0 || std::isnan(v)) return 0;
    return uint8_t(std::trunc(v + 0.5));
}
uint16_t store16u(double v) {
    if (v > 65535.0) return 65535;
    if (v < 0.0 || std::isnan(v)) return 0;
    return uint16_t(std::trunc(v + 0.5));
}
int16_t store16s(double v) {
    if (v > 32767.0) return 32767;
    if (v < -32768.0) return -32768;
    if (std::isnan(v)) return 0;
    // Floor keeps halves rounding upward below zero: -2.5 gives -2 and -2.6 gives -3, where trunc
    // would give -2.
    return int16_t(std::floor(v + 0.5));
}
float store32f(double v) {
    // Subnormal magnitudes and -0.0 become +0.0; NaN fails the comparison and is passed on.
    if (std::fabs(v) < 0x1p-126) return 0.0f;
    return float(v);
}

long double reference(const double s[6][6], long double d0x, long double d0y) {
    const long double pi = 3.14159265358979323846264338327950288L;
    auto weight = [&](long double u) -> long double {
        if (!(u > -3.0L && u < 3.0L)) return 0.0L;
        if (u == 0.0L) return 1.0L;
        return (sinl(pi * u) / (pi * u)) * (sinl(pi * u / 3.0L) / (pi * u / 3.0L));
    };
    long double wx[6], wy[6], sx = 0, sy = 0;
    for (int k = 0; k < 6; ++k) {
        wx[k] = weight(d0x + k);
        wy[k] = weight(d0y + k);
        sx += wx[k];
        sy += wy[k];
    }
    long double v = 0;
    for (int r = 0; r < 6; ++r)
        for (int k = 0; k < 6; ++k) v += (wx[k] / sx) * (wy[r] / sy) * s[r][k];
    return v;
}

}  // namespace lanczos_model
