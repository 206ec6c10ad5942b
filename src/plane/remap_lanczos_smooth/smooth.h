// Edge-smoothing kernel set of the single-plane remap (the second kernel
// table, chosen by INTERP_SMOOTH_EDGE).  Every member sorts each destination
// pixel by its map point (x, y) against the clipped region
// [xMin, xMax] x [yMin, yMax]:
//   skip    NaN, or beyond the band (x < xMin - 1, x > xMax + 1, y alike):
//           the pixel keeps its value;
//   band    within one pixel outside the region: the region's edge pixel s
//           is blended with the pixel's value d, v = s + (d - s) * w, w
//           growing from 0 at the region's edge to 1 one pixel out;
//   inside  interpolated by the member's family.
// The kernels take the whole-region and row interfaces of the remap engine
// (Remap2DRegionKernel, Remap2DRowKernel in plane/remap/remap.h) and check
// nothing; the entries have checked and clipped every argument.
#ifndef ZELT_PLANE_REMAP_LANCZOS_SMOOTH_SMOOTH_H
#define ZELT_PLANE_REMAP_LANCZOS_SMOOTH_SMOOTH_H

#include "plane/remap/remap.h"

// X(type, layout) for the six layouts of the five edge-smoothing types.
#define ZELT_SMOOTH2D_ALL(X)           \
    ZELT_REMAP2D_LAYOUTS(X, 8u)        \
    ZELT_REMAP2D_LAYOUTS(X, 16u)       \
    ZELT_REMAP2D_LAYOUTS(X, 16s)       \
    ZELT_REMAP2D_LAYOUTS(X, 32f)       \
    ZELT_REMAP2D_LAYOUTS(X, 64f)

// Whole-region nearest kernels (column 0): an inside point copies source
// pixel (trunc(x + 0.5), trunc(y + 0.5)) bit for bit.  xLast, yLast unread.
#define ZELT_SMOOTH2D_DECLARE_NEAREST(t, l) void localRemapNearestSmooth_##t##_##l(ZELT_REMAP2D_REGION_ARGS);
ZELT_SMOOTH2D_ALL(ZELT_SMOOTH2D_DECLARE_NEAREST)
#undef ZELT_SMOOTH2D_DECLARE_NEAREST

// Bilinear row kernels (behind column 1), every type in its working
// precision (float32; float64 for 64f): block columns trunc(x) and
// trunc(x) + 1, stepping back at the image's last column (rows alike).
// Need a source of at least 2 x 2 pixels.
#define ZELT_SMOOTH2D_DECLARE_LINEAR(t, l) void localRemapRowLinearSmooth_##t##_##l(ZELT_REMAP2D_ROW_ARGS);
ZELT_SMOOTH2D_ALL(ZELT_SMOOTH2D_DECLARE_LINEAR)
#undef ZELT_SMOOTH2D_DECLARE_LINEAR

// Row-loop wrappers of column 1: the engine's localRemapRowLoop bound to the
// bilinear row kernels above.
#define ZELT_SMOOTH2D_DECLARE_LOOP_LINEAR(t, l) void localRemapRowLoopLinearSmooth_##t##_##l(ZELT_REMAP2D_REGION_ARGS);
ZELT_SMOOTH2D_ALL(ZELT_SMOOTH2D_DECLARE_LOOP_LINEAR)
#undef ZELT_SMOOTH2D_DECLARE_LOOP_LINEAR

#endif  // ZELT_PLANE_REMAP_LANCZOS_SMOOTH_SMOOTH_H
