// Models of the spherical-harmonic kernels for the tests and benchmarks:
// float32 models of the factor tables, the recurrence and the dot product's
// dealing, a long-double model of the closed forms, a double reference on
// std::sph_legendre, and reproducible direction sets.
#ifndef ZELT_TESTS_SH_SH_MODEL_HELPER_H
#define ZELT_TESTS_SH_SH_MODEL_HELPER_H

#include <cstdint>
#include <vector>

namespace sh_model {

struct Directions {
    std::vector<float> x, y, z;
    int32_t size() const { return static_cast<int32_t>(x.size()); }
};

// count unit directions (normalised in double, rounded to float32) from a
// fixed seed, followed by the poles and directions within 1e-3 of them.
Directions randomDirections(int32_t count, uint32_t seed);

// Factor tables of bands 0 to maxBand, straight from the fill rules, T
// entries each (band l from entry l(l+1)/2); a has room for the two band-1
// entries also when maxBand is 0.
void fillTables(uint32_t maxBand, std::vector<float>& a, std::vector<float>& b);

// The recurrence in float32, one operation at a time, into out[0 .. (band+1)^2).
void recurrence(const std::vector<float>& a, const std::vector<float>& b, float x, float y, float z,
                uint32_t band, float* out);

// Reference of Y_l^m at the given vector, in double, through std::sph_legendre.
// std::sph_legendre(l, m, theta) includes the Condon-Shortley sign (-1)^m and
// the normalisation, so for 0 < m:
//   Y_l^m  = sqrt(2) * sph_legendre(l, m, theta) * s^m cos(m phi)
//   Y_l^-m = sqrt(2) * sph_legendre(l, m, theta) * s^m sin(m phi)
// with theta = acos(z), phi = atan2(y, x) and s = rho / sqrt(1 - z^2),
// rho = sqrt(x^2 + y^2): the factor s^m makes the reference the polynomial at
// the vector as given, also where it is not exactly of unit length.
double reference(int l, int m, float x, float y, float z);

// The closed-form polynomial of Y_l^m in long double, its coefficients built
// by the Legendre recurrence (independent of the library's tables), with the
// powers named in the masks (bit k: the k-th power) taken as float32 products
// of the powers floor(k/2) and ceil(k/2), every other power exact.
long double closedForm(int l, int m, float x, float y, float z, uint32_t xyMask, uint32_t zMask);

// Float32 dot product of a and b over n, with the dealing of the products
// into sixteen partial sums that the addresses of a and b select.
float dealtDot(const float* a, const float* b, int32_t n);

}  // namespace sh_model

#endif
