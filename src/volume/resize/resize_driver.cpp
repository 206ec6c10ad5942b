// Mapping of destination columns, rows and planes to source coordinates.
#include <cmath>
#include <cstdint>

#include "volume/resize/resize.h"

ResizeAxisCounts localResizeAxisTable(double invFactor, double offset, int32_t d0, int32_t count, int32_t n,
                                      int32_t* index, float* fraction) {
    ResizeAxisCounts c{0, 0, 0, 0};
    for (int32_t k = 0; k < count; ++k) {
        const double s = localResizeSourceCoord(invFactor, offset, static_cast<double>(d0) + k, n);
        double fl = std::floor(s);
        index[k] = static_cast<int32_t>(fl);
        fraction[k] = static_cast<float>(s - fl);
        localResizeCount(&c, s, n);
    }
    return c;
}

void localResizeNearestAxis(double invFactor, double offset, int32_t d0, int32_t count, int32_t n, int32_t* index) {
    const double last = n - 1;
    for (int32_t k = 0; k < count; ++k) {
        double v = offset + invFactor * (static_cast<double>(d0) + k + 0.5) - 1e-10;
        // Limited to the volume before the conversion: extreme factors and the
        // box's rounding margin never select a voxel outside it.
        v = v > 0.0 ? v : 0.0;
        v = v < last ? v : last;
        index[k] = static_cast<int32_t>(v);
    }
}
