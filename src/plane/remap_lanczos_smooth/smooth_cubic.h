// Edge-smoothing cubic row kernels (behind columns 2 and 3 of the smoothing
// table) and their row-loop wrappers.  Band and skip zones as in every
// edge-smoothing kernel (smooth.h); inside the region:
//   Lagrange     four-point Lagrange cubic on a window shifted into the
//                image (never clamped tap by tap), factored weights in the
//                working precision (float32; float64 for 64f);
//   Catmull-Rom  cubic convolution (a = -0.5): an inner path in the working
//                precision where all sixteen taps lie in the image, the
//                double-precision edge pixels of the remap engine
//                (localCubicTaps, localCubicPixel_*) otherwise.
// Both need a source of at least 4 x 4 pixels for the Lagrange window (the
// entries lower codes 4 and 6 on smaller sources).
#ifndef ZELT_PLANE_REMAP_LANCZOS_SMOOTH_SMOOTH_CUBIC_H
#define ZELT_PLANE_REMAP_LANCZOS_SMOOTH_SMOOTH_CUBIC_H

#include "plane/remap_lanczos_smooth/smooth.h"

#define ZELT_SMOOTH2D_DECLARE_CUBIC(t, l)                                          \
    void localRemapRowLagrangeSmooth_##t##_##l(ZELT_REMAP2D_ROW_ARGS);             \
    void localRemapRowLoopLagrangeSmooth_##t##_##l(ZELT_REMAP2D_REGION_ARGS);      \
    void localRemapRowCatmullRomSmooth_##t##_##l(ZELT_REMAP2D_ROW_ARGS);           \
    void localRemapRowLoopCatmullRomSmooth_##t##_##l(ZELT_REMAP2D_REGION_ARGS);
ZELT_SMOOTH2D_ALL(ZELT_SMOOTH2D_DECLARE_CUBIC)
#undef ZELT_SMOOTH2D_DECLARE_CUBIC

#endif  // ZELT_PLANE_REMAP_LANCZOS_SMOOTH_SMOOTH_CUBIC_H
