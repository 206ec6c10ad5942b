// Mapping of destination columns, rows and planes to source coordinates.
#include <cmath>
#include <cstdint>

#include "volume/resize/resize.h"

ResizeAxisCounts localResizeAxisTable(double invFactor, double offset, int32_t d0, int32_t count, int32_t n,
                                      int32_t* index, float* fraction) {
    ResizeAxisCounts c{0, 0, 0, 0};
    const double base = offset - 0.5;
    const double top = n;
    for (int32_t k = 0; k < count; ++k) {
        double s = base + invFactor * (static_cast<double>(d0) + k + 0.5);
        // Keep every position within one voxel of the volume, whatever the
        // factor (not-a-number goes to the low end), so no index leaves it.
        s = s > -1.0 ? s : -1.0;
        s = s < top ? s : top;
        double fl = std::floor(s);
        index[k] = static_cast<int32_t>(fl);
        fraction[k] = static_cast<float>(s - fl);
        c.clampLow += s < 0.0;
        c.clampHigh += s >= top - 1.0;
        c.cubicLow += s < 1.0;
        c.cubicHigh += s >= top - 2.0;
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
