// The weight tables of the four cubic interpolations of the volume remap and
// warp (codes 4 to 7): the mode's kernel sampled every 1/100 voxel, T[j] the
// kernel at distance j/100 for j = 0 .. 199, T[200] .. T[207] zero.  The
// kernels read T[j] and T[j + 1] with j at most 200.
//
// The tables are built at compile time, so they are plain read-only data
// shared by every thread.  Each entry: x_j the float32 nearest j/100, the
// kernel evaluated at x_j in double, that value rounded to eight decimal
// places (exactly, not through a scaled product), the float32 nearest that
// decimal, zeros as +0.
#ifndef ZELT_VOLUME_WARP_REMAP_CUBIC_WEIGHTS_H
#define ZELT_VOLUME_WARP_REMAP_CUBIC_WEIGHTS_H

#include <cstdint>

namespace warp_remap {

constexpr int32_t kCubicTableSize = 208;

struct CubicWeightTable {
    float v[kCubicTableSize];
};

// The kernel of mode 4 (Lagrange), 5 (B-spline), 6 (Catmull-Rom) or 7
// (B = 1/2, C = 3/10) at distance x >= 0, in double, in the power forms.
constexpr double localCubicKernel(int32_t mode, double x) {
    if (x >= 2.0) return 0.0;
    const double x2 = x * x, x3 = x2 * x;
    const bool near = x < 1.0;
    switch (mode) {
        case 4:
            return near ? ((0.5 * x3 - x2) - 0.5 * x) + 1.0 : ((-x3 / 6.0 + x2) - 11.0 * x / 6.0) + 1.0;
        case 5: {
            const double t = 2.0 - x;
            return near ? (0.5 * x3 - x2) + 2.0 / 3.0 : t * t * t / 6.0;
        }
        case 6:
            return near ? (1.5 * x3 - 2.5 * x2) + 1.0 : ((-0.5 * x3 + 2.5 * x2) - 4.0 * x) + 2.0;
        default:
            return near ? ((5.7 * x3 - 10.2 * x2) + 5.0) / 6.0 : (((-2.3 * x3 + 12.0 * x2) - 20.4 * x) + 11.2) / 6.0;
    }
}

// v rounded to eight decimal places, ties to even, as the integer v * 10^8.
// The product is split exactly into p + e (Dekker), so the rounding is that of
// the exact value, not of the rounded product.
constexpr int64_t localRoundTo8Decimals(double v) {
    const bool negative = v < 0.0;
    const double a = negative ? -v : v;
    constexpr double kScale = 1e8;  // exact, 19 significant bits
    const double c = 134217729.0 * a;
    const double hi = c - (c - a), lo = a - hi;
    const double p = a * kScale;
    const double e = (hi * kScale - p) + lo * kScale;
    int64_t n = static_cast<int64_t>(p);
    const double d = (p - static_cast<double>(n)) - 0.5;  // both steps exact
    if (d > 0.0 || (d == 0.0 && (e > 0.0 || (e == 0.0 && (n & 1))))) ++n;
    return negative ? -n : n;
}

constexpr CubicWeightTable localBuildCubicTable(int32_t mode) {
    CubicWeightTable t{};
    for (int32_t j = 0; j < 200; ++j) {
        const float x = static_cast<float>(j) / 100.0f;  // the float32 nearest j/100
        const int64_t n = localRoundTo8Decimals(localCubicKernel(mode, static_cast<double>(x)));
        // n / 10^8 in double is never close enough to a float32 midpoint for
        // the second rounding to differ from the nearest float32.
        t.v[j] = n == 0 ? 0.0f : static_cast<float>(static_cast<double>(n) / 1e8);
    }
    for (int32_t j = 200; j < kCubicTableSize; ++j) t.v[j] = 0.0f;
    return t;
}

// Index mode - 4.
inline constexpr CubicWeightTable kCubicWeightTables[4] = {localBuildCubicTable(4), localBuildCubicTable(5),
                                                           localBuildCubicTable(6), localBuildCubicTable(7)};

}  // namespace warp_remap

#endif
