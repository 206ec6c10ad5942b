// The twelve nearest and trilinear row kernels of the volume remap and warp,
// each one instance of the shared row walk.
#include "volume/warp_remap/warp_remap.h"
#include "volume/warp_remap/warp_remap_walk.h"

using warp_remap::Linear;
using warp_remap::Nearest;

#define ZELT_REMAP_ROW_ARG_NAMES pSrc, pDstRow, srcStep, x0, x1, y0, y1, z0, z1, dstWidth, pxMapRow, pyMapRow, pzMapRow
#define ZELT_WARP_ROW_ARG_NAMES \
    pSrc, pDstRow, srcStep, x0, x1, y0, y1, z0, z1, dstX0, dstX1, srcX, srcY, srcZ, incX, incY, incZ

#define ZELT_DEFINE_ROW_KERNELS(T, suffix)                                                                  \
    void localRemap3DRowNearest_##suffix(ZELT_REMAP3D_ROW_ARGS(T)) {                                        \
        warp_remap::localRemapRow<Nearest, T>(ZELT_REMAP_ROW_ARG_NAMES);                                    \
    }                                                                                                       \
    void localRemap3DRowLinear_##suffix(ZELT_REMAP3D_ROW_ARGS(T)) {                                         \
        warp_remap::localRemapRow<Linear, T>(ZELT_REMAP_ROW_ARG_NAMES);                                     \
    }                                                                                                       \
    void localWarpAffine3DRowNearest_##suffix(ZELT_WARP3D_ROW_ARGS(T)) {                                    \
        warp_remap::localWarpRow<Nearest, T>(ZELT_WARP_ROW_ARG_NAMES);                                      \
    }                                                                                                       \
    void localWarpAffine3DRowLinear_##suffix(ZELT_WARP3D_ROW_ARGS(T)) {                                     \
        warp_remap::localWarpRow<Linear, T>(ZELT_WARP_ROW_ARG_NAMES);                                       \
    }

ZELT_DEFINE_ROW_KERNELS(uint8_t, 8u)
ZELT_DEFINE_ROW_KERNELS(uint16_t, 16u)
ZELT_DEFINE_ROW_KERNELS(float, 32f)
