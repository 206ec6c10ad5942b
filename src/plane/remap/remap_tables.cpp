// The two kernel tables of the single-plane remap: entry row * 5 + column,
// rows by element type and layout, columns nearest, bilinear, Lagrange cubic,
// Catmull-Rom, Lanczos-3.  Every entry holds a kernel.
#include "plane/remap/remap.h"
#include "plane/remap_lanczos_smooth/lanczos_remap.h"
#include "plane/remap_lanczos_smooth/smooth.h"
#include "plane/remap_lanczos_smooth/smooth_cubic.h"
#include "plane/remap_lanczos_smooth/smooth_lanczos.h"

// Maps an element type, layout and interpolation to a kernel address through two flat constant
// arrays, one plain and one edge-smoothing. Both keep the same row and column order, so one index
// picks matching kernels from either: 8u C4 with Catmull-Rom is 8 * 5 + 3 = 43. Rows don't run
// evenly by type, as 8u C4 and P4 come after the 32f rows, so these checks tie remap2DRow to the
// order written below at three points. The plain 16s rows reuse the 16u nearest kernels, since
// that path copies raw bits and signedness doesn't matter; the smoothing rows name 16s kernels of
// their own.
static_assert(remap2DRow(kRemap8u, kRemapC4) == 8 && remap2DRow(kRemap32f, kRemapP4) == 11 &&
                  remap2DRow(kRemap16s, kRemapP4) == kRemap2DRows - 1,
              "table rows");

// clang-format off
const Remap2DRegionKernel remap2DKernelTable[kRemap2DEntries] = {
    // nearest                  bilinear                          Lagrange                            Catmull-Rom                           Lanczos-3
    &localRemapNearest_8u_C1,   &localRemapRowLoopLinear_8u_C1,   &localRemapRowLoopLagrange_8u_C1,   &localRemapRowLoopCatmullRom_8u_C1,   &localRemapRowLoopLanczos_8u_C1,    //  0  8u C1
    &localRemapNearest_8u_C3,   &localRemapRowLoopLinear_8u_C3,   &localRemapRowLoopLagrange_8u_C3,   &localRemapRowLoopCatmullRom_8u_C3,   &localRemapRowLoopLanczos_8u_C3,    //  1  8u C3
    &localRemapNearest_8u_AC4,  &localRemapRowLoopLinear_8u_AC4,  &localRemapRowLoopLagrange_8u_AC4,  &localRemapRowLoopCatmullRom_8u_AC4,  &localRemapRowLoopLanczos_8u_AC4,   //  2  8u AC4
    &localRemapNearest_8u_P3,   &localRemapRowLoopLinear_8u_P3,   &localRemapRowLoopLagrange_8u_P3,   &localRemapRowLoopCatmullRom_8u_P3,   &localRemapRowLoopLanczos_8u_P3,    //  3  8u P3
    &localRemapNearest_32f_C1,  &localRemapRowLoopLinear_32f_C1,  &localRemapRowLoopLagrange_32f_C1,  &localRemapRowLoopCatmullRom_32f_C1,  &localRemapRowLoopLanczos_32f_C1,   //  4 32f C1
    &localRemapNearest_32f_C3,  &localRemapRowLoopLinear_32f_C3,  &localRemapRowLoopLagrange_32f_C3,  &localRemapRowLoopCatmullRom_32f_C3,  &localRemapRowLoopLanczos_32f_C3,   //  5 32f C3
    &localRemapNearest_32f_AC4, &localRemapRowLoopLinear_32f_AC4, &localRemapRowLoopLagrange_32f_AC4, &localRemapRowLoopCatmullRom_32f_AC4, &localRemapRowLoopLanczos_32f_AC4,  //  6 32f AC4
    &localRemapNearest_32f_P3,  &localRemapRowLoopLinear_32f_P3,  &localRemapRowLoopLagrange_32f_P3,  &localRemapRowLoopCatmullRom_32f_P3,  &localRemapRowLoopLanczos_32f_P3,   //  7 32f P3
    &localRemapNearest_8u_C4,   &localRemapRowLoopLinear_8u_C4,   &localRemapRowLoopLagrange_8u_C4,   &localRemapRowLoopCatmullRom_8u_C4,   &localRemapRowLoopLanczos_8u_C4,    //  8  8u C4
    &localRemapNearest_8u_P4,   &localRemapRowLoopLinear_8u_P4,   &localRemapRowLoopLagrange_8u_P4,   &localRemapRowLoopCatmullRom_8u_P4,   &localRemapRowLoopLanczos_8u_P4,    //  9  8u P4
    &localRemapNearest_32f_C4,  &localRemapRowLoopLinear_32f_C4,  &localRemapRowLoopLagrange_32f_C4,  &localRemapRowLoopCatmullRom_32f_C4,  &localRemapRowLoopLanczos_32f_C4,   // 10 32f C4
    &localRemapNearest_32f_P4,  &localRemapRowLoopLinear_32f_P4,  &localRemapRowLoopLagrange_32f_P4,  &localRemapRowLoopCatmullRom_32f_P4,  &localRemapRowLoopLanczos_32f_P4,   // 11 32f P4
    &localRemapNearest_16u_C1,  &localRemapRowLoopLinear_16u_C1,  &localRemapRowLoopLagrange_16u_C1,  &localRemapRowLoopCatmullRom_16u_C1,  &localRemapRowLoopLanczos_16u_C1,   // 12 16u C1
    &localRemapNearest_16u_C3,  &localRemapRowLoopLinear_16u_C3,  &localRemapRowLoopLagrange_16u_C3,  &localRemapRowLoopCatmullRom_16u_C3,  &localRemapRowLoopLanczos_16u_C3,   // 13 16u C3
    &localRemapNearest_16u_AC4, &localRemapRowLoopLinear_16u_AC4, &localRemapRowLoopLagrange_16u_AC4, &localRemapRowLoopCatmullRom_16u_AC4, &localRemapRowLoopLanczos_16u_AC4,  // 14 16u AC4
    &localRemapNearest_16u_P3,  &localRemapRowLoopLinear_16u_P3,  &localRemapRowLoopLagrange_16u_P3,  &localRemapRowLoopCatmullRom_16u_P3,  &localRemapRowLoopLanczos_16u_P3,   // 15 16u P3
    &localRemapNearest_16u_C4,  &localRemapRowLoopLinear_16u_C4,  &localRemapRowLoopLagrange_16u_C4,  &localRemapRowLoopCatmullRom_16u_C4,  &localRemapRowLoopLanczos_16u_C4,   // 16 16u C4
    &localRemapNearest_16u_P4,  &localRemapRowLoopLinear_16u_P4,  &localRemapRowLoopLagrange_16u_P4,  &localRemapRowLoopCatmullRom_16u_P4,  &localRemapRowLoopLanczos_16u_P4,   // 17 16u P4
    &localRemapNearest_64f_C1,  &localRemapRowLoopLinear_64f_C1,  &localRemapRowLoopLagrange_64f_C1,  &localRemapRowLoopCatmullRom_64f_C1,  &localRemapRowLanczos_64f_C1,       // 18 64f C1
    &localRemapNearest_64f_C3,  &localRemapRowLoopLinear_64f_C3,  &localRemapRowLoopLagrange_64f_C3,  &localRemapRowLoopCatmullRom_64f_C3,  &localRemapRowLanczos_64f_C3,       // 19 64f C3
    &localRemapNearest_64f_AC4, &localRemapRowLoopLinear_64f_AC4, &localRemapRowLoopLagrange_64f_AC4, &localRemapRowLoopCatmullRom_64f_AC4, &localRemapRowLanczos_64f_AC4,      // 20 64f AC4
    &localRemapNearest_64f_P3,  &localRemapRowLoopLinear_64f_P3,  &localRemapRowLoopLagrange_64f_P3,  &localRemapRowLoopCatmullRom_64f_P3,  &localRemapRowLanczos_64f_P3,       // 21 64f P3
    &localRemapNearest_64f_C4,  &localRemapRowLoopLinear_64f_C4,  &localRemapRowLoopLagrange_64f_C4,  &localRemapRowLoopCatmullRom_64f_C4,  &localRemapRowLanczos_64f_C4,       // 22 64f C4
    &localRemapNearest_64f_P4,  &localRemapRowLoopLinear_64f_P4,  &localRemapRowLoopLagrange_64f_P4,  &localRemapRowLoopCatmullRom_64f_P4,  &localRemapRowLanczos_64f_P4,       // 23 64f P4
    &localRemapNearest_16u_C1,  &localRemapRowLoopLinear_16s_C1,  &localRemapRowLoopLagrange_16s_C1,  &localRemapRowLoopCatmullRom_16s_C1,  &localRemapRowLoopLanczos_16s_C1,   // 24 16s C1
    &localRemapNearest_16u_C3,  &localRemapRowLoopLinear_16s_C3,  &localRemapRowLoopLagrange_16s_C3,  &localRemapRowLoopCatmullRom_16s_C3,  &localRemapRowLoopLanczos_16s_C3,   // 25 16s C3
    &localRemapNearest_16u_AC4, &localRemapRowLoopLinear_16s_AC4, &localRemapRowLoopLagrange_16s_AC4, &localRemapRowLoopCatmullRom_16s_AC4, &localRemapRowLoopLanczos_16s_AC4,  // 26 16s AC4
    &localRemapNearest_16u_P3,  &localRemapRowLoopLinear_16s_P3,  &localRemapRowLoopLagrange_16s_P3,  &localRemapRowLoopCatmullRom_16s_P3,  &localRemapRowLoopLanczos_16s_P3,   // 27 16s P3
    &localRemapNearest_16u_C4,  &localRemapRowLoopLinear_16s_C4,  &localRemapRowLoopLagrange_16s_C4,  &localRemapRowLoopCatmullRom_16s_C4,  &localRemapRowLoopLanczos_16s_C4,   // 28 16s C4
    &localRemapNearest_16u_P4,  &localRemapRowLoopLinear_16s_P4,  &localRemapRowLoopLagrange_16s_P4,  &localRemapRowLoopCatmullRom_16s_P4,  &localRemapRowLoopLanczos_16s_P4,   // 29 16s P4
};
// clang-format on

// Edge-smoothing set (INTERP_SMOOTH_EDGE): the same rows.
// clang-format off
const Remap2DRegionKernel remap2DSmoothKernelTable[kRemap2DEntries] = {
    // nearest                        bilinear                                Lagrange                                  Catmull-Rom                                 Lanczos-3
    &localRemapNearestSmooth_8u_C1,   &localRemapRowLoopLinearSmooth_8u_C1,   &localRemapRowLoopLagrangeSmooth_8u_C1,   &localRemapRowLoopCatmullRomSmooth_8u_C1,   &localRemapRowLoopLanczosSmooth_8u_C1,    //  0  8u C1
    &localRemapNearestSmooth_8u_C3,   &localRemapRowLoopLinearSmooth_8u_C3,   &localRemapRowLoopLagrangeSmooth_8u_C3,   &localRemapRowLoopCatmullRomSmooth_8u_C3,   &localRemapRowLoopLanczosSmooth_8u_C3,    //  1  8u C3
    &localRemapNearestSmooth_8u_AC4,  &localRemapRowLoopLinearSmooth_8u_AC4,  &localRemapRowLoopLagrangeSmooth_8u_AC4,  &localRemapRowLoopCatmullRomSmooth_8u_AC4,  &localRemapRowLoopLanczosSmooth_8u_AC4,   //  2  8u AC4
    &localRemapNearestSmooth_8u_P3,   &localRemapRowLoopLinearSmooth_8u_P3,   &localRemapRowLoopLagrangeSmooth_8u_P3,   &localRemapRowLoopCatmullRomSmooth_8u_P3,   &localRemapRowLoopLanczosSmooth_8u_P3,    //  3  8u P3
    &localRemapNearestSmooth_32f_C1,  &localRemapRowLoopLinearSmooth_32f_C1,  &localRemapRowLoopLagrangeSmooth_32f_C1,  &localRemapRowLoopCatmullRomSmooth_32f_C1,  &localRemapRowLoopLanczosSmooth_32f_C1,   //  4 32f C1
    &localRemapNearestSmooth_32f_C3,  &localRemapRowLoopLinearSmooth_32f_C3,  &localRemapRowLoopLagrangeSmooth_32f_C3,  &localRemapRowLoopCatmullRomSmooth_32f_C3,  &localRemapRowLoopLanczosSmooth_32f_C3,   //  5 32f C3
    &localRemapNearestSmooth_32f_AC4, &localRemapRowLoopLinearSmooth_32f_AC4, &localRemapRowLoopLagrangeSmooth_32f_AC4, &localRemapRowLoopCatmullRomSmooth_32f_AC4, &localRemapRowLoopLanczosSmooth_32f_AC4,  //  6 32f AC4
    &localRemapNearestSmooth_32f_P3,  &localRemapRowLoopLinearSmooth_32f_P3,  &localRemapRowLoopLagrangeSmooth_32f_P3,  &localRemapRowLoopCatmullRomSmooth_32f_P3,  &localRemapRowLoopLanczosSmooth_32f_P3,   //  7 32f P3
    &localRemapNearestSmooth_8u_C4,   &localRemapRowLoopLinearSmooth_8u_C4,   &localRemapRowLoopLagrangeSmooth_8u_C4,   &localRemapRowLoopCatmullRomSmooth_8u_C4,   &localRemapRowLoopLanczosSmooth_8u_C4,    //  8  8u C4
    &localRemapNearestSmooth_8u_P4,   &localRemapRowLoopLinearSmooth_8u_P4,   &localRemapRowLoopLagrangeSmooth_8u_P4,   &localRemapRowLoopCatmullRomSmooth_8u_P4,   &localRemapRowLoopLanczosSmooth_8u_P4,    //  9  8u P4
    &localRemapNearestSmooth_32f_C4,  &localRemapRowLoopLinearSmooth_32f_C4,  &localRemapRowLoopLagrangeSmooth_32f_C4,  &localRemapRowLoopCatmullRomSmooth_32f_C4,  &localRemapRowLoopLanczosSmooth_32f_C4,   // 10 32f C4
    &localRemapNearestSmooth_32f_P4,  &localRemapRowLoopLinearSmooth_32f_P4,  &localRemapRowLoopLagrangeSmooth_32f_P4,  &localRemapRowLoopCatmullRomSmooth_32f_P4,  &localRemapRowLoopLanczosSmooth_32f_P4,   // 11 32f P4
    &localRemapNearestSmooth_16u_C1,  &localRemapRowLoopLinearSmooth_16u_C1,  &localRemapRowLoopLagrangeSmooth_16u_C1,  &localRemapRowLoopCatmullRomSmooth_16u_C1,  &localRemapRowLoopLanczosSmooth_16u_C1,   // 12 16u C1
    &localRemapNearestSmooth_16u_C3,  &localRemapRowLoopLinearSmooth_16u_C3,  &localRemapRowLoopLagrangeSmooth_16u_C3,  &localRemapRowLoopCatmullRomSmooth_16u_C3,  &localRemapRowLoopLanczosSmooth_16u_C3,   // 13 16u C3
    &localRemapNearestSmooth_16u_AC4, &localRemapRowLoopLinearSmooth_16u_AC4, &localRemapRowLoopLagrangeSmooth_16u_AC4, &localRemapRowLoopCatmullRomSmooth_16u_AC4, &localRemapRowLoopLanczosSmooth_16u_AC4,  // 14 16u AC4
    &localRemapNearestSmooth_16u_P3,  &localRemapRowLoopLinearSmooth_16u_P3,  &localRemapRowLoopLagrangeSmooth_16u_P3,  &localRemapRowLoopCatmullRomSmooth_16u_P3,  &localRemapRowLoopLanczosSmooth_16u_P3,   // 15 16u P3
    &localRemapNearestSmooth_16u_C4,  &localRemapRowLoopLinearSmooth_16u_C4,  &localRemapRowLoopLagrangeSmooth_16u_C4,  &localRemapRowLoopCatmullRomSmooth_16u_C4,  &localRemapRowLoopLanczosSmooth_16u_C4,   // 16 16u C4
    &localRemapNearestSmooth_16u_P4,  &localRemapRowLoopLinearSmooth_16u_P4,  &localRemapRowLoopLagrangeSmooth_16u_P4,  &localRemapRowLoopCatmullRomSmooth_16u_P4,  &localRemapRowLoopLanczosSmooth_16u_P4,   // 17 16u P4
    &localRemapNearestSmooth_64f_C1,  &localRemapRowLoopLinearSmooth_64f_C1,  &localRemapRowLoopLagrangeSmooth_64f_C1,  &localRemapRowLoopCatmullRomSmooth_64f_C1,  &localRemapRowLanczosSmooth_64f_C1,       // 18 64f C1
    &localRemapNearestSmooth_64f_C3,  &localRemapRowLoopLinearSmooth_64f_C3,  &localRemapRowLoopLagrangeSmooth_64f_C3,  &localRemapRowLoopCatmullRomSmooth_64f_C3,  &localRemapRowLanczosSmooth_64f_C3,       // 19 64f C3
    &localRemapNearestSmooth_64f_AC4, &localRemapRowLoopLinearSmooth_64f_AC4, &localRemapRowLoopLagrangeSmooth_64f_AC4, &localRemapRowLoopCatmullRomSmooth_64f_AC4, &localRemapRowLanczosSmooth_64f_AC4,      // 20 64f AC4
    &localRemapNearestSmooth_64f_P3,  &localRemapRowLoopLinearSmooth_64f_P3,  &localRemapRowLoopLagrangeSmooth_64f_P3,  &localRemapRowLoopCatmullRomSmooth_64f_P3,  &localRemapRowLanczosSmooth_64f_P3,       // 21 64f P3
    &localRemapNearestSmooth_64f_C4,  &localRemapRowLoopLinearSmooth_64f_C4,  &localRemapRowLoopLagrangeSmooth_64f_C4,  &localRemapRowLoopCatmullRomSmooth_64f_C4,  &localRemapRowLanczosSmooth_64f_C4,       // 22 64f C4
    &localRemapNearestSmooth_64f_P4,  &localRemapRowLoopLinearSmooth_64f_P4,  &localRemapRowLoopLagrangeSmooth_64f_P4,  &localRemapRowLoopCatmullRomSmooth_64f_P4,  &localRemapRowLanczosSmooth_64f_P4,       // 23 64f P4
    &localRemapNearestSmooth_16s_C1,  &localRemapRowLoopLinearSmooth_16s_C1,  &localRemapRowLoopLagrangeSmooth_16s_C1,  &localRemapRowLoopCatmullRomSmooth_16s_C1,  &localRemapRowLoopLanczosSmooth_16s_C1,   // 24 16s C1
    &localRemapNearestSmooth_16s_C3,  &localRemapRowLoopLinearSmooth_16s_C3,  &localRemapRowLoopLagrangeSmooth_16s_C3,  &localRemapRowLoopCatmullRomSmooth_16s_C3,  &localRemapRowLoopLanczosSmooth_16s_C3,   // 25 16s C3
    &localRemapNearestSmooth_16s_AC4, &localRemapRowLoopLinearSmooth_16s_AC4, &localRemapRowLoopLagrangeSmooth_16s_AC4, &localRemapRowLoopCatmullRomSmooth_16s_AC4, &localRemapRowLoopLanczosSmooth_16s_AC4,  // 26 16s AC4
    &localRemapNearestSmooth_16s_P3,  &localRemapRowLoopLinearSmooth_16s_P3,  &localRemapRowLoopLagrangeSmooth_16s_P3,  &localRemapRowLoopCatmullRomSmooth_16s_P3,  &localRemapRowLoopLanczosSmooth_16s_P3,   // 27 16s P3
    &localRemapNearestSmooth_16s_C4,  &localRemapRowLoopLinearSmooth_16s_C4,  &localRemapRowLoopLagrangeSmooth_16s_C4,  &localRemapRowLoopCatmullRomSmooth_16s_C4,  &localRemapRowLoopLanczosSmooth_16s_C4,   // 28 16s C4
    &localRemapNearestSmooth_16s_P4,  &localRemapRowLoopLinearSmooth_16s_P4,  &localRemapRowLoopLagrangeSmooth_16s_P4,  &localRemapRowLoopCatmullRomSmooth_16s_P4,  &localRemapRowLoopLanczosSmooth_16s_P4,   // 29 16s P4
};
// clang-format on

static_assert(sizeof(remap2DKernelTable) / sizeof(remap2DKernelTable[0]) == 150, "150 entries");
// 150 is 30 rows of 5 columns, so the last valid index is 29 * 5 + 4 = 149, 16s P4 with Lanczos-3.
// The array's size comes from its declared bound, so the check pins kRemap2DEntries rather than
// counting the initializers: a longer list is refused by the compiler, but a shorter one still
// compiles and leaves null pointers at the end. A new row therefore needs its five entries in both
// tables, at the position remap2DRow gives it, and a new 150 in both checks. Swapped entries also
// pass, because every kernel here has the same pointer type.
static_assert(sizeof(remap2DSmoothKernelTable) / sizeof(remap2DSmoothKernelTable[0]) == 150, "150 entries");
