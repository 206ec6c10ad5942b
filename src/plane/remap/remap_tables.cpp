// The two kernel tables of the single-plane remap: entry row * 5 + column,
// rows by element type and layout, columns nearest, bilinear, Lagrange cubic,
// Catmull-Rom, Lanczos-3.  Empty slots (null) are kernels not built yet; an
// entry that selects one reports STATUS_BAD_INTERPOLATION.
#include "plane/remap/remap.h"
#include "plane/remap_lanczos_smooth/lanczos_remap.h"
#include "plane/remap_lanczos_smooth/smooth.h"

static_assert(remap2DRow(kRemap8u, kRemapC4) == 8 && remap2DRow(kRemap32f, kRemapP4) == 11 &&
                  remap2DRow(kRemap16s, kRemapP4) == kRemap2DRows - 1,
              "table rows");

// clang-format off
const Remap2DRegionKernel remap2DKernelTable[kRemap2DEntries] = {
    // nearest                  bilinear                          Lagrange  Catmull-Rom  Lanczos-3
    &localRemapNearest_8u_C1,   &localRemapRowLoopLinear_8u_C1,   nullptr, nullptr, &localRemapRowLoopLanczos_8u_C1,  //  0  8u C1
    &localRemapNearest_8u_C3,   &localRemapRowLoopLinear_8u_C3,   nullptr, nullptr, &localRemapRowLoopLanczos_8u_C3,  //  1  8u C3
    &localRemapNearest_8u_AC4,  &localRemapRowLoopLinear_8u_AC4,  nullptr, nullptr, &localRemapRowLoopLanczos_8u_AC4,  //  2  8u AC4
    &localRemapNearest_8u_P3,   &localRemapRowLoopLinear_8u_P3,   nullptr, nullptr, &localRemapRowLoopLanczos_8u_P3,  //  3  8u P3
    &localRemapNearest_32f_C1,  &localRemapRowLoopLinear_32f_C1,  nullptr, nullptr, &localRemapRowLoopLanczos_32f_C1,  //  4 32f C1
    &localRemapNearest_32f_C3,  &localRemapRowLoopLinear_32f_C3,  nullptr, nullptr, &localRemapRowLoopLanczos_32f_C3,  //  5 32f C3
    &localRemapNearest_32f_AC4, &localRemapRowLoopLinear_32f_AC4, nullptr, nullptr, &localRemapRowLoopLanczos_32f_AC4,  //  6 32f AC4
    &localRemapNearest_32f_P3,  &localRemapRowLoopLinear_32f_P3,  nullptr, nullptr, &localRemapRowLoopLanczos_32f_P3,  //  7 32f P3
    &localRemapNearest_8u_C4,   &localRemapRowLoopLinear_8u_C4,   nullptr, nullptr, &localRemapRowLoopLanczos_8u_C4,  //  8  8u C4
    &localRemapNearest_8u_P4,   &localRemapRowLoopLinear_8u_P4,   nullptr, nullptr, &localRemapRowLoopLanczos_8u_P4,  //  9  8u P4
    &localRemapNearest_32f_C4,  &localRemapRowLoopLinear_32f_C4,  nullptr, nullptr, &localRemapRowLoopLanczos_32f_C4,  // 10 32f C4
    &localRemapNearest_32f_P4,  &localRemapRowLoopLinear_32f_P4,  nullptr, nullptr, &localRemapRowLoopLanczos_32f_P4,  // 11 32f P4
    &localRemapNearest_16u_C1,  &localRemapRowLoopLinear_16u_C1,  nullptr, nullptr, &localRemapRowLoopLanczos_16u_C1,  // 12 16u C1
    &localRemapNearest_16u_C3,  &localRemapRowLoopLinear_16u_C3,  nullptr, nullptr, &localRemapRowLoopLanczos_16u_C3,  // 13 16u C3
    &localRemapNearest_16u_AC4, &localRemapRowLoopLinear_16u_AC4, nullptr, nullptr, &localRemapRowLoopLanczos_16u_AC4,  // 14 16u AC4
    &localRemapNearest_16u_P3,  &localRemapRowLoopLinear_16u_P3,  nullptr, nullptr, &localRemapRowLoopLanczos_16u_P3,  // 15 16u P3
    &localRemapNearest_16u_C4,  &localRemapRowLoopLinear_16u_C4,  nullptr, nullptr, &localRemapRowLoopLanczos_16u_C4,  // 16 16u C4
    &localRemapNearest_16u_P4,  &localRemapRowLoopLinear_16u_P4,  nullptr, nullptr, &localRemapRowLoopLanczos_16u_P4,  // 17 16u P4
    &localRemapNearest_64f_C1,  &localRemapRowLoopLinear_64f_C1,  nullptr, nullptr, &localRemapRowLanczos_64f_C1,  // 18 64f C1
    &localRemapNearest_64f_C3,  &localRemapRowLoopLinear_64f_C3,  nullptr, nullptr, &localRemapRowLanczos_64f_C3,  // 19 64f C3
    &localRemapNearest_64f_AC4, &localRemapRowLoopLinear_64f_AC4, nullptr, nullptr, &localRemapRowLanczos_64f_AC4,  // 20 64f AC4
    &localRemapNearest_64f_P3,  &localRemapRowLoopLinear_64f_P3,  nullptr, nullptr, &localRemapRowLanczos_64f_P3,  // 21 64f P3
    &localRemapNearest_64f_C4,  &localRemapRowLoopLinear_64f_C4,  nullptr, nullptr, &localRemapRowLanczos_64f_C4,  // 22 64f C4
    &localRemapNearest_64f_P4,  &localRemapRowLoopLinear_64f_P4,  nullptr, nullptr, &localRemapRowLanczos_64f_P4,  // 23 64f P4
    &localRemapNearest_16u_C1,  &localRemapRowLoopLinear_16s_C1,  nullptr, nullptr, &localRemapRowLoopLanczos_16s_C1,  // 24 16s C1
    &localRemapNearest_16u_C3,  &localRemapRowLoopLinear_16s_C3,  nullptr, nullptr, &localRemapRowLoopLanczos_16s_C3,  // 25 16s C3
    &localRemapNearest_16u_AC4, &localRemapRowLoopLinear_16s_AC4, nullptr, nullptr, &localRemapRowLoopLanczos_16s_AC4,  // 26 16s AC4
    &localRemapNearest_16u_P3,  &localRemapRowLoopLinear_16s_P3,  nullptr, nullptr, &localRemapRowLoopLanczos_16s_P3,  // 27 16s P3
    &localRemapNearest_16u_C4,  &localRemapRowLoopLinear_16s_C4,  nullptr, nullptr, &localRemapRowLoopLanczos_16s_C4,  // 28 16s C4
    &localRemapNearest_16u_P4,  &localRemapRowLoopLinear_16s_P4,  nullptr, nullptr, &localRemapRowLoopLanczos_16s_P4,  // 29 16s P4
};
// clang-format on

// Edge-smoothing set (INTERP_SMOOTH_EDGE): the same rows; the Lagrange,
// Catmull-Rom and Lanczos-3 columns are not built yet.
// clang-format off
const Remap2DRegionKernel remap2DSmoothKernelTable[kRemap2DEntries] = {
    // nearest                        bilinear                                   Lagrange  Catmull-Rom  Lanczos-3
    &localRemapNearestSmooth_8u_C1,    &localRemapRowLoopLinearSmooth_8u_C1,      nullptr, nullptr, nullptr,  //  0  8u C1
    &localRemapNearestSmooth_8u_C3,    &localRemapRowLoopLinearSmooth_8u_C3,      nullptr, nullptr, nullptr,  //  1  8u C3
    &localRemapNearestSmooth_8u_AC4,   &localRemapRowLoopLinearSmooth_8u_AC4,     nullptr, nullptr, nullptr,  //  2  8u AC4
    &localRemapNearestSmooth_8u_P3,    &localRemapRowLoopLinearSmooth_8u_P3,      nullptr, nullptr, nullptr,  //  3  8u P3
    &localRemapNearestSmooth_32f_C1,   &localRemapRowLoopLinearSmooth_32f_C1,     nullptr, nullptr, nullptr,  //  4 32f C1
    &localRemapNearestSmooth_32f_C3,   &localRemapRowLoopLinearSmooth_32f_C3,     nullptr, nullptr, nullptr,  //  5 32f C3
    &localRemapNearestSmooth_32f_AC4,  &localRemapRowLoopLinearSmooth_32f_AC4,    nullptr, nullptr, nullptr,  //  6 32f AC4
    &localRemapNearestSmooth_32f_P3,   &localRemapRowLoopLinearSmooth_32f_P3,     nullptr, nullptr, nullptr,  //  7 32f P3
    &localRemapNearestSmooth_8u_C4,    &localRemapRowLoopLinearSmooth_8u_C4,      nullptr, nullptr, nullptr,  //  8  8u C4
    &localRemapNearestSmooth_8u_P4,    &localRemapRowLoopLinearSmooth_8u_P4,      nullptr, nullptr, nullptr,  //  9  8u P4
    &localRemapNearestSmooth_32f_C4,   &localRemapRowLoopLinearSmooth_32f_C4,     nullptr, nullptr, nullptr,  // 10 32f C4
    &localRemapNearestSmooth_32f_P4,   &localRemapRowLoopLinearSmooth_32f_P4,     nullptr, nullptr, nullptr,  // 11 32f P4
    &localRemapNearestSmooth_16u_C1,   &localRemapRowLoopLinearSmooth_16u_C1,     nullptr, nullptr, nullptr,  // 12 16u C1
    &localRemapNearestSmooth_16u_C3,   &localRemapRowLoopLinearSmooth_16u_C3,     nullptr, nullptr, nullptr,  // 13 16u C3
    &localRemapNearestSmooth_16u_AC4,  &localRemapRowLoopLinearSmooth_16u_AC4,    nullptr, nullptr, nullptr,  // 14 16u AC4
    &localRemapNearestSmooth_16u_P3,   &localRemapRowLoopLinearSmooth_16u_P3,     nullptr, nullptr, nullptr,  // 15 16u P3
    &localRemapNearestSmooth_16u_C4,   &localRemapRowLoopLinearSmooth_16u_C4,     nullptr, nullptr, nullptr,  // 16 16u C4
    &localRemapNearestSmooth_16u_P4,   &localRemapRowLoopLinearSmooth_16u_P4,     nullptr, nullptr, nullptr,  // 17 16u P4
    &localRemapNearestSmooth_64f_C1,   &localRemapRowLoopLinearSmooth_64f_C1,     nullptr, nullptr, nullptr,  // 18 64f C1
    &localRemapNearestSmooth_64f_C3,   &localRemapRowLoopLinearSmooth_64f_C3,     nullptr, nullptr, nullptr,  // 19 64f C3
    &localRemapNearestSmooth_64f_AC4,  &localRemapRowLoopLinearSmooth_64f_AC4,    nullptr, nullptr, nullptr,  // 20 64f AC4
    &localRemapNearestSmooth_64f_P3,   &localRemapRowLoopLinearSmooth_64f_P3,     nullptr, nullptr, nullptr,  // 21 64f P3
    &localRemapNearestSmooth_64f_C4,   &localRemapRowLoopLinearSmooth_64f_C4,     nullptr, nullptr, nullptr,  // 22 64f C4
    &localRemapNearestSmooth_64f_P4,   &localRemapRowLoopLinearSmooth_64f_P4,     nullptr, nullptr, nullptr,  // 23 64f P4
    &localRemapNearestSmooth_16s_C1,   &localRemapRowLoopLinearSmooth_16s_C1,     nullptr, nullptr, nullptr,  // 24 16s C1
    &localRemapNearestSmooth_16s_C3,   &localRemapRowLoopLinearSmooth_16s_C3,     nullptr, nullptr, nullptr,  // 25 16s C3
    &localRemapNearestSmooth_16s_AC4,  &localRemapRowLoopLinearSmooth_16s_AC4,    nullptr, nullptr, nullptr,  // 26 16s AC4
    &localRemapNearestSmooth_16s_P3,   &localRemapRowLoopLinearSmooth_16s_P3,     nullptr, nullptr, nullptr,  // 27 16s P3
    &localRemapNearestSmooth_16s_C4,   &localRemapRowLoopLinearSmooth_16s_C4,     nullptr, nullptr, nullptr,  // 28 16s C4
    &localRemapNearestSmooth_16s_P4,   &localRemapRowLoopLinearSmooth_16s_P4,     nullptr, nullptr, nullptr,  // 29 16s P4
};
// clang-format on

static_assert(sizeof(remap2DKernelTable) / sizeof(remap2DKernelTable[0]) == 150, "150 entries");
static_assert(sizeof(remap2DSmoothKernelTable) / sizeof(remap2DSmoothKernelTable[0]) == 150, "150 entries");
