// Scalar models of the Lanczos-3 pixel routines written from their
// formulas (tap samples gathered by the test at explicit tap coordinates),
// the stored-value rules of each element type, and a long-double Lanczos-3
// reference.  No GoogleTest here: the benchmark links it too.
#ifndef ZELT_TESTS_PLANE_LANCZOS_MODEL_HELPER_H
#define ZELT_TESTS_PLANE_LANCZOS_MODEL_HELPER_H

#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "support/page_guard.h"

namespace lanczos_model {

// Normalised weights of one axis from the distance of its tap 0: the border
// routines form u_k = d0 + k and u_k / 3 in float32, the 64f routines in
// double; both evaluate the kernel in double and normalise by
// (((w0 + w2) + (w1 + w3)) + w4) + w5.
void borderWeights(float d0, double n[6]);
void weights64f(double d0, double n[6]);

// Value of one channel from its samples s[r][k] (tap row r, tap column k):
// row sums in column order, then the rows from row 5 and then 0 .. 4
// (interleaved) or in row order (planar).
double combine(const double s[6][6], const double nx[6], const double ny[6], bool planar);

// Stored values of the border routines.
uint8_t store8u(double v);
uint16_t store16u(double v);
int16_t store16s(double v);
float store32f(double v);
inline double store64f(double v) { return v; }

// The Lanczos-3 value of the block in long double, weights normalised.
long double reference(const double s[6][6], long double d0x, long double d0y);

// Reproducible uniform draws.
struct Rng {
    std::mt19937 gen;
    explicit Rng(uint32_t seed) : gen(seed) {}
    int32_t below(int32_t n) { return int32_t(gen() % uint32_t(n)); }
    double uniform(double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(gen); }
};

// count elements in each of planes buffers, each touching an inaccessible
// page with its last element (atEnd) or its first, filled with small values.
template <class T>
struct GuardedPlanes {
    std::vector<std::unique_ptr<zelt_test::PageEnd<T>>> ends;
    std::vector<std::unique_ptr<zelt_test::PageStart<T>>> starts;
    T* plane[4] = {};
    GuardedPlanes(int32_t planes, size_t count, bool atEnd) {
        for (int32_t p = 0; p < planes; ++p) {
            if (atEnd) {
                ends.emplace_back(new zelt_test::PageEnd<T>(count));
                plane[p] = ends.back()->data;
            } else {
                starts.emplace_back(new zelt_test::PageStart<T>(count));
                plane[p] = starts.back()->data;
            }
            for (size_t e = 0; e < count; ++e) plane[p][e] = T(e % 5);
        }
    }
};

}  // namespace lanczos_model

#endif
