// The 30 bilinear row kernels (five families by six layouts) and the row-loop
// wrappers of column 1 that call them.
#include "plane/remap/remap.h"
#include "plane/remap/remap_linear.h"

// Stamps out each bilinear row kernel with its region wrapper, so that the pixel work stays in the
// linearRow template and only names and template arguments are produced here.
#define ZELT_REMAP2D_ROW_FORWARD pSrc, srcStep, pDstRow, pxMapRow, pyMapRow, dstWidth, xMin, yMin, xMax, yMax, xLast, yLast

// For t = 8u, l = C1 this defines localRemapRowLinear_8u_C1 and localRemapRowLoopLinear_8u_C1. The
// wrapper takes the row kernel and the layout's plane count as template arguments, so both are
// fixed at compile time.
#define ZELT_REMAP2D_DEFINE_LINEAR(t, l, F)                                                  \
    void localRemapRowLinear_##t##_##l(ZELT_REMAP2D_ROW_ARGS) {                              \
        remap2d::linearRow<remap2d::F, kRemap##l>(ZELT_REMAP2D_ROW_FORWARD);                 \
    }                                                                                        \
    void localRemapRowLoopLinear_##t##_##l(ZELT_REMAP2D_REGION_ARGS) {                       \
        localRemapRowLoop<&localRemapRowLinear_##t##_##l, remap2DLayoutInfo(kRemap##l).planes>( \
            pSrc, srcStep, pDst, dstStep, pxMap, xMapStep, pyMap, yMapStep, dstWidth, dstHeight, \
            xMin, yMin, xMax, yMax, xLast, yLast);                                           \
    }
// Binds the family, leaving the (t, l) form that the layout list expands.
#define ZELT_REMAP2D_LINEAR_8U(t, l) ZELT_REMAP2D_DEFINE_LINEAR(t, l, Linear8u)
#define ZELT_REMAP2D_LINEAR_16U(t, l) ZELT_REMAP2D_DEFINE_LINEAR(t, l, Linear16u)
#define ZELT_REMAP2D_LINEAR_16S(t, l) ZELT_REMAP2D_DEFINE_LINEAR(t, l, Linear16s)
#define ZELT_REMAP2D_LINEAR_32F(t, l) ZELT_REMAP2D_DEFINE_LINEAR(t, l, Linear32f)
// This family reads its maps as double, the others as float.
#define ZELT_REMAP2D_LINEAR_64F(t, l) ZELT_REMAP2D_DEFINE_LINEAR(t, l, Linear64f)
ZELT_REMAP2D_LAYOUTS(ZELT_REMAP2D_LINEAR_8U, 8u)
ZELT_REMAP2D_LAYOUTS(ZELT_REMAP2D_LINEAR_16U, 16u)
ZELT_REMAP2D_LAYOUTS(ZELT_REMAP2D_LINEAR_16S, 16s)
ZELT_REMAP2D_LAYOUTS(ZELT_REMAP2D_LINEAR_32F, 32f)
ZELT_REMAP2D_LAYOUTS(ZELT_REMAP2D_LINEAR_64F, 64f)
