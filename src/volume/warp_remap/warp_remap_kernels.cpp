// The row kernels of the volume remap and warp, each one instance of the
// shared row walk: nearest and trilinear per element type, and the cubic
// kernels per element type and cubic code.
#include "volume/warp_remap/warp_remap.h"
#include "volume/warp_remap/warp_remap_cubic.h"
#include "volume/warp_remap/warp_remap_walk.h"

using warp_remap::Cubic;
using warp_remap::Linear;
using warp_remap::Nearest;

// Binds the row-walk templates to plain function names whose signatures fit the row kernel pointer
// types. A remap kernel hands its three map rows to the walk, a warp kernel its start point and
// increments; the interpolation then admits or skips each voxel, and a skipped one keeps its
// destination value. The kernels share no mutable state.
#define ZELT_REMAP_ROW_ARG_NAMES pSrc, pDstRow, srcStep, x0, x1, y0, y1, z0, z1, dstWidth, pxMapRow, pyMapRow, pzMapRow
// Both name lists must keep the order of the matching ROW_ARGS macro, which also declares the
// parameters of the walk functions. The bounds are all int32_t and the point and increments all
// double, so two swapped names would still compile and silently sample wrong voxels.
#define ZELT_WARP_ROW_ARG_NAMES \
    pSrc, pDstRow, srcStep, x0, x1, y0, y1, z0, z1, dstX0, dstX1, srcX, srcY, srcZ, incX, incY, incZ

// The cubic bodies are visible in this source file alone, so callers elsewhere link against the
// four explicit instances at the end. The macro used for them may be defined further down, because
// it is expanded only where this one is invoked.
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
    }                                                                                                       \
    template <int32_t Mode>                                                                                 \
    void localRemap3DRowCubic_##suffix(ZELT_REMAP3D_ROW_ARGS(T)) {                                          \
        warp_remap::localRemapRow<Cubic<Mode>, T>(ZELT_REMAP_ROW_ARG_NAMES);                                \
    }                                                                                                       \
    template <int32_t Mode>                                                                                 \
    void localWarpAffine3DRowCubic_##suffix(ZELT_WARP3D_ROW_ARGS(T)) {                                      \
        warp_remap::localWarpRow<Cubic<Mode>, T>(ZELT_WARP_ROW_ARG_NAMES);                                  \
    }                                                                                                       \
    ZELT_INSTANTIATE_CUBIC(T, suffix, 4)                                                                    \
    ZELT_INSTANTIATE_CUBIC(T, suffix, 5)                                                                    \
    ZELT_INSTANTIATE_CUBIC(T, suffix, 6)                                                                    \
    ZELT_INSTANTIATE_CUBIC(T, suffix, 7)

// Must expand after the template bodies, since an explicit instantiation needs the definition.
// Cubic asserts a mode of 4 to 7 and reads weight table mode - 4, so mode 5 uses table 1.
#define ZELT_INSTANTIATE_CUBIC(T, suffix, mode)                                                             \
    template void localRemap3DRowCubic_##suffix<mode>(ZELT_REMAP3D_ROW_ARGS(T));                            \
    template void localWarpAffine3DRowCubic_##suffix<mode>(ZELT_WARP3D_ROW_ARGS(T));

// Each line yields 12 functions: four plain ones and two cubic ones for each of four modes. The
// suffix is pasted into the names and has to match the header's declarations, otherwise those stay
// undefined at link time.
ZELT_DEFINE_ROW_KERNELS(uint8_t, 8u)
ZELT_DEFINE_ROW_KERNELS(uint16_t, 16u)
ZELT_DEFINE_ROW_KERNELS(float, 32f)
