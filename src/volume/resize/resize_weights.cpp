// Cubic weight generators.  Every polynomial is evaluated in double in a
// fixed operation order: that order decides the last bit of the result and,
// at the nodes, whether a weight comes out as exactly 0.
#include "volume/resize/resize_weights.h"

#include <cmath>

#include "zelt.h"

namespace {

// 4-point Lagrange cubic through the taps at distances -1, 0, 1, 2.
struct LagrangeKernel {
    static double inner(double d) { return (((0.5 * d) * d - d) - 0.5) * d + 1.0; }
    static double outer(double d) { return (((-1.0 / 6.0 * d) * d + d) - 11.0 / 6.0) * d + 1.0; }
};

// Two-parameter cubic, B = 1, C = 0 (cubic B-spline).
struct BSplineKernel {
    static double inner(double d) { return ((0.5 * d) * d - d) * d + 2.0 / 3.0; }
    static double outer(double d) { return ((-1.0 / 6.0 * d) * d + d) * d + ((4.0 / 3.0 - d) - d); }
};

// Two-parameter cubic, B = 0, C = 1/2 (Catmull-Rom).
struct CatmullRomKernel {
    static double inner(double d) { return ((1.5 * d - 2.5) * d) * d + 1.0; }
    static double outer(double d) { return ((-0.5 * d + 2.5) * d - 4.0) * d + 2.0; }
};

// Two-parameter cubic, B = 1/2, C = 3/10.
struct BCKernel {
    static double inner(double d) { return ((0.95 * d - 1.7) * d) * d + 5.0 / 6.0; }
    static double outer(double d) { return ((-23.0 / 60.0 * d + 2.0) * d - 3.4) * d + 28.0 / 15.0; }
};

template <class Kernel>
inline float tapWeight(float x) {
    const double d = std::fabs(static_cast<double>(x));
    if (d >= 2.0) return 0.0f;
    if (d < 1.0) return static_cast<float>(Kernel::inner(d));
    if (d < 2.0) return static_cast<float>(Kernel::outer(d));
    return 1.0f;  // not a number
}

template <class Kernel>
void cubicWeights(const float* fraction, int32_t count, float* weights) {
    for (int32_t k = 0; k < count; ++k) {
        // The distances of the four taps, all derived from the rounded x0.
        const float x0 = -1.0f - fraction[k];
        const float x[3] = {1.0f + x0, x0 + 2.0f, x0 + 3.0f};
        weights[4 * k + 0] = tapWeight<Kernel>(x0);
        weights[4 * k + 1] = tapWeight<Kernel>(x[0]);
        weights[4 * k + 2] = tapWeight<Kernel>(x[1]);
        weights[4 * k + 3] = tapWeight<Kernel>(x[2]);
    }
}

}  // namespace

void localCubicWeightsLagrange(const float* fraction, int32_t count, float* weights) {
    cubicWeights<LagrangeKernel>(fraction, count, weights);
}
void localCubicWeightsBSpline(const float* fraction, int32_t count, float* weights) {
    cubicWeights<BSplineKernel>(fraction, count, weights);
}
void localCubicWeightsCatmullRom(const float* fraction, int32_t count, float* weights) {
    cubicWeights<CatmullRomKernel>(fraction, count, weights);
}
void localCubicWeightsBC(const float* fraction, int32_t count, float* weights) {
    cubicWeights<BCKernel>(fraction, count, weights);
}

CubicWeightsFn localCubicWeightsFor(int32_t interpolation) {
    switch (interpolation) {
        case INTERP_CUBIC_LAGRANGE: return localCubicWeightsLagrange;
        case INTERP_CUBIC_BSPLINE: return localCubicWeightsBSpline;
        case INTERP_CATMULL_ROM: return localCubicWeightsCatmullRom;
        case INTERP_CUBIC_BC: return localCubicWeightsBC;
        default: return nullptr;
    }
}
