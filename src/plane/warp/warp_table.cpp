// The warp's row-kernel table: one line per element type and layout, the
// columns nearest, linear, Lagrange and Catmull-Rom.
#include "plane/warp/warp.h"

#define ZELT_WARP_ROW(type, layout)                                                                     \
    localWarpAffine2DRowNearest_##type##_##layout, localWarpAffine2DRowLinear_##type##_##layout,          \
        localWarpAffine2DRowCubicMap_##type##_##layout, localWarpAffine2DRowCatmullRom_##type##_##layout,
#define ZELT_WARP_TYPE_ROWS(type) \
    ZELT_WARP_ROW(type, C1)       \
    ZELT_WARP_ROW(type, C3)       \
    ZELT_WARP_ROW(type, AC4)      \
    ZELT_WARP_ROW(type, P3)       \
    ZELT_WARP_ROW(type, C4)       \
    ZELT_WARP_ROW(type, P4)

const Warp2DRowKernel warp2DKernelTable[kWarp2DKernelCount] = {
    ZELT_WARP_TYPE_ROWS(8u)   // entries  0..23
    ZELT_WARP_TYPE_ROWS(32f)  // entries 24..47
    ZELT_WARP_TYPE_ROWS(16u)  // entries 48..71
    ZELT_WARP_TYPE_ROWS(64f)  // entries 72..95
};
static_assert(sizeof(warp2DKernelTable) / sizeof(warp2DKernelTable[0]) == 4 * 6 * 4,
              "four element types by six layouts by four interpolations");

#undef ZELT_WARP_TYPE_ROWS
#undef ZELT_WARP_ROW
