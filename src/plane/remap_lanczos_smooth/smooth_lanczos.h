// Lanczos-3 members of the edge-smoothing kernel set (column 4 of the
// second kernel table).  Zones and band rule as in smooth.h; inside the
// region each member computes the bits of its first-table twin
// (lanczos_remap.h): the table-weight inner path where all 36 taps lie in
// the image, the analytic border routine over clamped taps otherwise.
//
// 8u, 16u, 16s, 32f: row kernels behind row-loop wrappers; band and zones in
// float32, band value s + (d - s) * w; the region's points through the first
// table's row kernel itself.
// 64f: whole-region kernels over the 64f Lanczos walk, in double, with the
// band value (a * s) + (b * d): one axis in the band at distance w gives
// b = w, a = 1 - w; a corner gives a = (1 - wx) * (1 - wy), b = 1 - a (so a
// point one pixel out keeps d exactly unless s is infinite or NaN).  A NaN
// coordinate counts as inside on its axis: with the other axis inside or
// NaN every computed channel becomes a quiet NaN (no tap is formed), with
// the other axis in the band the pixel is untouched.
#ifndef ZELT_PLANE_REMAP_LANCZOS_SMOOTH_SMOOTH_LANCZOS_H
#define ZELT_PLANE_REMAP_LANCZOS_SMOOTH_SMOOTH_LANCZOS_H

#include "plane/remap/remap.h"

#define ZELT_SMOOTH_LANCZOS_DECLARE_ROW(t, l)                              \
    void localRemapRowLanczosSmooth_##t##_##l(ZELT_REMAP2D_ROW_ARGS);      \
    void localRemapRowLoopLanczosSmooth_##t##_##l(ZELT_REMAP2D_REGION_ARGS);
ZELT_REMAP2D_LAYOUTS(ZELT_SMOOTH_LANCZOS_DECLARE_ROW, 8u)
ZELT_REMAP2D_LAYOUTS(ZELT_SMOOTH_LANCZOS_DECLARE_ROW, 16u)
ZELT_REMAP2D_LAYOUTS(ZELT_SMOOTH_LANCZOS_DECLARE_ROW, 16s)
ZELT_REMAP2D_LAYOUTS(ZELT_SMOOTH_LANCZOS_DECLARE_ROW, 32f)
#undef ZELT_SMOOTH_LANCZOS_DECLARE_ROW
#define ZELT_SMOOTH_LANCZOS_DECLARE_64F(t, l) void localRemapRowLanczosSmooth_##t##_##l(ZELT_REMAP2D_REGION_ARGS);
ZELT_REMAP2D_LAYOUTS(ZELT_SMOOTH_LANCZOS_DECLARE_64F, 64f)
#undef ZELT_SMOOTH_LANCZOS_DECLARE_64F

#endif  // ZELT_PLANE_REMAP_LANCZOS_SMOOTH_SMOOTH_LANCZOS_H
