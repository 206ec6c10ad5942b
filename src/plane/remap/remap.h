// Single-plane remap engine: the kernel interfaces, the region bounds, the
// rule that places a kernel in the two kernel tables, the row-loop wrapper,
// the entries and every kernel variant built so far.
//
// Coordinates are absolute source pixel positions (x = 3.0 is exactly
// column 3).  A destination pixel is sampled only when its map point lies in
// [xMin, xMax] x [yMin, yMax] (bounds inclusive, compared in the map's
// precision; NaN is outside); otherwise it keeps its value.  Taps may lie
// outside the region but never outside [0, xLast] x [0, yLast].
#ifndef ZELT_PLANE_REMAP_REMAP_H
#define ZELT_PLANE_REMAP_REMAP_H

#include <cstddef>
#include <cstdint>

#include "zelt.h"

// ---------------------------------------------------------------------------
// Kernel interfaces
// ---------------------------------------------------------------------------

// Whole-region kernel, the type of every member of both kernel tables.
//   pSrc      source pixel (0, 0); P3/P4: address of 3 or 4 plane pointers
//   srcStep   bytes between source rows (every plane)
//   pDst      first destination pixel of the region; P3/P4: address of 3 or
//             4 plane pointers, each at the region's first pixel
//   dstStep   bytes between destination rows (every plane)
//   pxMap     x map (float32; float64 on the 64f rows), xMapStep bytes a row
//   pyMap     y map, same form
//   dstWidth, dstHeight   destination pixels per row and rows; below 1: nothing
//   xMin..yMax            inclusive bounds of the clipped source region
//   xLast, yLast          last source column and row
typedef void (*Remap2DRegionKernel)(const void* pSrc, int32_t srcStep, void* pDst, int32_t dstStep,
                                    const void* pxMap, int32_t xMapStep, const void* pyMap,
                                    int32_t yMapStep, int32_t dstWidth, int32_t dstHeight,
                                    int32_t xMin, int32_t yMin, int32_t xMax, int32_t yMax,
                                    int32_t xLast, int32_t yLast);

// Row kernel: one destination row; pixel i takes element i of both map rows.
// P3/P4: pDstRow is the address of 3 or 4 row pointers, one per plane.
typedef void (*Remap2DRowKernel)(const void* pSrc, int32_t srcStep, void* pDstRow,
                                 const void* pxMapRow, const void* pyMapRow, int32_t dstWidth,
                                 int32_t xMin, int32_t yMin, int32_t xMax, int32_t yMax,
                                 int32_t xLast, int32_t yLast);

// The 32f Lagrange row kernels take extra words after the twelve: elements
// per pixel and channels computed (interleaved), or the plane count.
typedef void (*Remap2DRowKernelLagrange32f)(const void* pSrc, int32_t srcStep, void* pDstRow,
                                            const void* pxMapRow, const void* pyMapRow,
                                            int32_t dstWidth, int32_t xMin, int32_t yMin,
                                            int32_t xMax, int32_t yMax, int32_t xLast,
                                            int32_t yLast, int32_t pixelStride,
                                            int32_t channelCount);
typedef void (*Remap2DRowKernelLagrange32fP)(const void* pSrc, int32_t srcStep, void* pDstRow,
                                             const void* pxMapRow, const void* pyMapRow,
                                             int32_t dstWidth, int32_t xMin, int32_t yMin,
                                             int32_t xMax, int32_t yMax, int32_t xLast,
                                             int32_t yLast, int32_t planeCount);

// ---------------------------------------------------------------------------
// Region bounds, lowering and the table rule
// ---------------------------------------------------------------------------

// Inclusive bounds of the clipped source region and the image's last column
// and row.  After the entry's checks 0 <= xMin <= xMax <= xLast and
// 0 <= yMin <= yMax <= yLast.
struct Remap2DBounds {
    int32_t xMin, yMin, xMax, yMax, xLast, yLast;
};

// Bounds of a region whose origin lies inside the image (x < width,
// y < height, both >= 0; width, height >= 1): the region clipped to the image.
constexpr Remap2DBounds remap2DBounds(ImageSize srcSize, ImageRect srcRoi) {
    const int32_t w = srcRoi.width < srcSize.width - srcRoi.x ? srcRoi.width : srcSize.width - srcRoi.x;
    const int32_t h = srcRoi.height < srcSize.height - srcRoi.y ? srcRoi.height : srcSize.height - srcRoi.y;
    return {srcRoi.x, srcRoi.y, srcRoi.x + w - 1, srcRoi.y + h - 1, srcSize.width - 1, srcSize.height - 1};
}

// The interpolation code (bit 31 cleared) lowered by the source image's size:
// Lanczos-3 needs 6 x 6, the cubics 4 x 4, bilinear 2 x 2.
constexpr int32_t remap2DLowerMode(int32_t mode, ImageSize srcSize) {
    if ((srcSize.width < 6 || srcSize.height < 6) && mode == INTERP_LANCZOS3) mode = INTERP_CUBIC_LAGRANGE;
    if ((srcSize.width < 4 || srcSize.height < 4) && (mode == INTERP_CUBIC_LAGRANGE || mode == INTERP_CATMULL_ROM))
        mode = INTERP_LINEAR;
    if (srcSize.width == 1 || srcSize.height == 1) mode = INTERP_NEAREST;
    return mode;
}

// Element types and channel layouts of the table rows.  The layout values
// are the PixelLayout codes.
enum Remap2DType : int32_t { kRemap8u, kRemap16u, kRemap16s, kRemap32f, kRemap64f };
enum Remap2DLayout : int32_t { kRemapC1 = 0, kRemapC3 = 1, kRemapAC4 = 2, kRemapP3 = 3, kRemapC4 = 4, kRemapP4 = 5 };

constexpr int32_t kRemap2DRows = 30;
constexpr int32_t kRemap2DColumns = 5;
constexpr int32_t kRemap2DEntries = kRemap2DRows * kRemap2DColumns;

// Table row of a type and layout: 8u and 32f put C1, C3, AC4, P3 first
// (rows 0-3 and 4-7) and C4, P4 after both (8-9 and 10-11); 16u, 64f and 16s
// have six consecutive rows from 12, 18 and 24.
constexpr int32_t remap2DRow(Remap2DType type, Remap2DLayout layout) {
    switch (type) {
        case kRemap8u: return layout < kRemapC4 ? layout : 8 + (layout - kRemapC4);
        case kRemap32f: return layout < kRemapC4 ? 4 + layout : 10 + (layout - kRemapC4);
        case kRemap16u: return 12 + layout;
        case kRemap64f: return 18 + layout;
        case kRemap16s: return 24 + layout;
    }
    return -1;
}

// Column of an interpolation code (bit 31 cleared): 1, 2, 4, 6 give m >> 1,
// Lanczos-3 gives 4; -1 for a code the engine does not accept.
constexpr int32_t remap2DColumn(int32_t mode) {
    switch (mode) {
        case INTERP_NEAREST:
        case INTERP_LINEAR:
        case INTERP_CUBIC_LAGRANGE:
        case INTERP_CATMULL_ROM: return mode >> 1;
        case INTERP_LANCZOS3: return 4;
        default: return -1;
    }
}

constexpr int32_t remap2DEntry(int32_t row, int32_t column) { return row * kRemap2DColumns + column; }

// Layout of a row: elements per pixel, channels written, planes (0 for the
// interleaved layouts).
struct Remap2DLayoutInfo {
    int32_t elements, channels, planes;
};
constexpr Remap2DLayoutInfo remap2DLayoutInfo(Remap2DLayout layout) {
    switch (layout) {
        case kRemapC1: return {1, 1, 0};
        case kRemapC3: return {3, 3, 0};
        case kRemapAC4: return {4, 3, 0};
        case kRemapC4: return {4, 4, 0};
        case kRemapP3: return {1, 1, 3};
        case kRemapP4: return {1, 1, 4};
    }
    return {0, 0, 0};
}

// The two constant tables, entry remap2DEntry(row, column); every entry
// holds a kernel.
extern const Remap2DRegionKernel remap2DKernelTable[kRemap2DEntries];
extern const Remap2DRegionKernel remap2DSmoothKernelTable[kRemap2DEntries];

// ---------------------------------------------------------------------------
// Entries
// ---------------------------------------------------------------------------

// The entry procedure over one table row: checks (null pointers, sizes, the
// code, steps, the region's origin), clipping, lowering, the table by bit 31,
// the column, one call of the member.  Returns STATUS_OK once the checks pass.
ZeltStatus localRemap2DAtRow(int32_t row, const void* pSrc, ImageSize srcSize, int32_t srcStep,
                             ImageRect srcRoi, const void* pxMap, int32_t xMapStep, const void* pyMap,
                             int32_t yMapStep, void* pDst, int32_t dstStep, ImageSize dstRoiSize,
                             int32_t interpolation);

// The three entries (rows 0, 12 and 4), called by the depth-1 path of the
// volume remap with plane 0 of each volume.
ZeltStatus localRemap2D_8u_C1(const uint8_t* pSrc, ImageSize srcSize, int32_t srcStep, ImageRect srcRoi,
                              const float* pxMap, int32_t xMapStep, const float* pyMap, int32_t yMapStep,
                              uint8_t* pDst, int32_t dstStep, ImageSize dstRoiSize, int32_t interpolation);
ZeltStatus localRemap2D_16u_C1(const uint16_t* pSrc, ImageSize srcSize, int32_t srcStep, ImageRect srcRoi,
                               const float* pxMap, int32_t xMapStep, const float* pyMap, int32_t yMapStep,
                               uint16_t* pDst, int32_t dstStep, ImageSize dstRoiSize, int32_t interpolation);
ZeltStatus localRemap2D_32f_C1(const float* pSrc, ImageSize srcSize, int32_t srcStep, ImageRect srcRoi,
                               const float* pxMap, int32_t xMapStep, const float* pyMap, int32_t yMapStep,
                               float* pDst, int32_t dstStep, ImageSize dstRoiSize, int32_t interpolation);

// ---------------------------------------------------------------------------
// Row-loop wrapper
// ---------------------------------------------------------------------------

// Turns a row kernel into a whole-region kernel: one call per destination
// row, top row first, map rows and destination rows advanced by their own
// byte steps.  kPlanes 0: interleaved; 3 or 4: the destination plane pointers
// are copied into the wrapper's own array, passed by address as the row
// pointers and advanced by dstStep after each row (the caller's array is
// never written).  kExtra are words appended after the twelve (the 32f
// Lagrange kernels).  dstWidth is not tested; the row kernel does nothing
// with a width below 1.
template <auto kRow, int32_t kPlanes, int32_t... kExtra>
void localRemapRowLoop(const void* pSrc, int32_t srcStep, void* pDst, int32_t dstStep, const void* pxMap,
                       int32_t xMapStep, const void* pyMap, int32_t yMapStep, int32_t dstWidth,
                       int32_t dstHeight, int32_t xMin, int32_t yMin, int32_t xMax, int32_t yMax,
                       int32_t xLast, int32_t yLast) {
    if (dstHeight < 1) return;
    const uint8_t* xRow = static_cast<const uint8_t*>(pxMap);
    const uint8_t* yRow = static_cast<const uint8_t*>(pyMap);
    if constexpr (kPlanes == 0) {
        uint8_t* dstRow = static_cast<uint8_t*>(pDst);
        for (int32_t j = 0; j < dstHeight; ++j) {
            kRow(pSrc, srcStep, dstRow, xRow, yRow, dstWidth, xMin, yMin, xMax, yMax, xLast, yLast, kExtra...);
            dstRow += static_cast<ptrdiff_t>(dstStep);
            xRow += static_cast<ptrdiff_t>(xMapStep);
            yRow += static_cast<ptrdiff_t>(yMapStep);
        }
    } else {
        uint8_t* rows[kPlanes];
        for (int32_t k = 0; k < kPlanes; ++k) rows[k] = static_cast<uint8_t* const*>(pDst)[k];
        for (int32_t j = 0; j < dstHeight; ++j) {
            kRow(pSrc, srcStep, rows, xRow, yRow, dstWidth, xMin, yMin, xMax, yMax, xLast, yLast, kExtra...);
            for (int32_t k = 0; k < kPlanes; ++k) rows[k] += static_cast<ptrdiff_t>(dstStep);
            xRow += static_cast<ptrdiff_t>(xMapStep);
            yRow += static_cast<ptrdiff_t>(yMapStep);
        }
    }
}

// ---------------------------------------------------------------------------
// Kernel variants
// ---------------------------------------------------------------------------

// Argument lists of the two interfaces, for the declarations below.
#define ZELT_REMAP2D_REGION_ARGS                                                                      \
    const void *pSrc, int32_t srcStep, void *pDst, int32_t dstStep, const void *pxMap,                \
        int32_t xMapStep, const void *pyMap, int32_t yMapStep, int32_t dstWidth, int32_t dstHeight,   \
        int32_t xMin, int32_t yMin, int32_t xMax, int32_t yMax, int32_t xLast, int32_t yLast
#define ZELT_REMAP2D_ROW_ARGS                                                                         \
    const void *pSrc, int32_t srcStep, void *pDstRow, const void *pxMapRow, const void *pyMapRow,     \
        int32_t dstWidth, int32_t xMin, int32_t yMin, int32_t xMax, int32_t yMax, int32_t xLast,      \
        int32_t yLast

// X(type, layout) for the six layouts of one type.
#define ZELT_REMAP2D_LAYOUTS(X, t) X(t, C1) X(t, C3) X(t, AC4) X(t, P3) X(t, C4) X(t, P4)

// Whole-region nearest kernels (column 0): 8u, 16u (also the 16s rows), 32f,
// 64f.  The index is trunc(x + 0.5) in the map's precision, limited to xMax
// (and y alike), so no coordinate reads outside the region.
#define ZELT_REMAP2D_DECLARE_NEAREST(t, l) void localRemapNearest_##t##_##l(ZELT_REMAP2D_REGION_ARGS);
ZELT_REMAP2D_LAYOUTS(ZELT_REMAP2D_DECLARE_NEAREST, 8u)
ZELT_REMAP2D_LAYOUTS(ZELT_REMAP2D_DECLARE_NEAREST, 16u)
ZELT_REMAP2D_LAYOUTS(ZELT_REMAP2D_DECLARE_NEAREST, 32f)
ZELT_REMAP2D_LAYOUTS(ZELT_REMAP2D_DECLARE_NEAREST, 64f)
#undef ZELT_REMAP2D_DECLARE_NEAREST

// Bilinear row kernels (behind column 1): 8u (Q14 fixed point, truncating),
// 16u and 32f (float32), stepping back at xMax/yMax; 16s (float32) and 64f
// (float64), stepping back at xLast/yLast.
#define ZELT_REMAP2D_DECLARE_LINEAR(t, l) void localRemapRowLinear_##t##_##l(ZELT_REMAP2D_ROW_ARGS);
ZELT_REMAP2D_LAYOUTS(ZELT_REMAP2D_DECLARE_LINEAR, 8u)
ZELT_REMAP2D_LAYOUTS(ZELT_REMAP2D_DECLARE_LINEAR, 16u)
ZELT_REMAP2D_LAYOUTS(ZELT_REMAP2D_DECLARE_LINEAR, 16s)
ZELT_REMAP2D_LAYOUTS(ZELT_REMAP2D_DECLARE_LINEAR, 32f)
ZELT_REMAP2D_LAYOUTS(ZELT_REMAP2D_DECLARE_LINEAR, 64f)
#undef ZELT_REMAP2D_DECLARE_LINEAR

// Row-loop wrappers of column 1, bound to their row kernels.
#define ZELT_REMAP2D_DECLARE_LOOP_LINEAR(t, l) void localRemapRowLoopLinear_##t##_##l(ZELT_REMAP2D_REGION_ARGS);
ZELT_REMAP2D_LAYOUTS(ZELT_REMAP2D_DECLARE_LOOP_LINEAR, 8u)
ZELT_REMAP2D_LAYOUTS(ZELT_REMAP2D_DECLARE_LOOP_LINEAR, 16u)
ZELT_REMAP2D_LAYOUTS(ZELT_REMAP2D_DECLARE_LOOP_LINEAR, 16s)
ZELT_REMAP2D_LAYOUTS(ZELT_REMAP2D_DECLARE_LOOP_LINEAR, 32f)
ZELT_REMAP2D_LAYOUTS(ZELT_REMAP2D_DECLARE_LOOP_LINEAR, 64f)
#undef ZELT_REMAP2D_DECLARE_LOOP_LINEAR

// Lagrange-cubic row kernels (behind column 2).  The four-tap window of an
// axis starts at min(max(trunc(x) - 1, 0), xLast - 3) (rows alike), so a
// caller whose bounds reach past the image (-1, -1, width, height) reads
// nothing outside it.  8u: Q14 weights from lagrangeQ14Table at index
// round(512 u) clamped to 0 .. 1536, u the position in the window; 16u, 16s:
// float32 factored weights; 32f: float32 coefficient form
// (lagrangeCoeffTable_32f); 64f: float64 factored weights.
#define ZELT_REMAP2D_DECLARE_LAGRANGE(t, l)                                     \
    void localRemapRowLagrange_##t##_##l(ZELT_REMAP2D_ROW_ARGS);                \
    void localRemapRowLoopLagrange_##t##_##l(ZELT_REMAP2D_REGION_ARGS);
ZELT_REMAP2D_LAYOUTS(ZELT_REMAP2D_DECLARE_LAGRANGE, 8u)
ZELT_REMAP2D_LAYOUTS(ZELT_REMAP2D_DECLARE_LAGRANGE, 16u)
ZELT_REMAP2D_LAYOUTS(ZELT_REMAP2D_DECLARE_LAGRANGE, 16s)
ZELT_REMAP2D_LAYOUTS(ZELT_REMAP2D_DECLARE_LAGRANGE, 64f)
#undef ZELT_REMAP2D_DECLARE_LAGRANGE
// 32f: one interleaved kernel (pixelStride elements per pixel, channels
// 0 .. channelCount - 1 computed, the others untouched) and one planar kernel
// (planeCount planes); the wrappers append (1, 1), (3, 3), (4, 3), (4, 4) for
// C1, C3, AC4, C4 and 3 or 4 for P3, P4.
void localRemapRowLagrange_32f(ZELT_REMAP2D_ROW_ARGS, int32_t pixelStride, int32_t channelCount);
void localRemapRowLagrange_32f_P(ZELT_REMAP2D_ROW_ARGS, int32_t planeCount);
#define ZELT_REMAP2D_DECLARE_LOOP_LAGRANGE(t, l) void localRemapRowLoopLagrange_##t##_##l(ZELT_REMAP2D_REGION_ARGS);
ZELT_REMAP2D_LAYOUTS(ZELT_REMAP2D_DECLARE_LOOP_LAGRANGE, 32f)
#undef ZELT_REMAP2D_DECLARE_LOOP_LAGRANGE

// Q14 Lagrange weights: entry t (fraction u = t / 512 of the window, 0 .. 3)
// holds a = round(16384 l0(u)) and b = round(16384 l1(u)); the four weights
// of index t are a(t), b(t), b(1536 - t), a(1536 - t).
extern const int16_t lagrangeQ14Table[1537][2];
// The 32f constants: row 0 four 1.0 (the shift s = u - 1), rows 1 to 4 the
// coefficients C0 .. C3 of s^0 .. s^3, one lane per tap.
extern const float lagrangeCoeffTable_32f[5][4];

// Catmull-Rom tap clamp: taps[k] = trunc(coord + 1e-7) - 1 + k, raised to 0,
// then lowered to length - 1.  A NaN or out-of-range coordinate gives
// length - 1, 0, 0, 0 (32-bit wrap of INT32_MIN - 1).
void localCubicTaps(double coord, int32_t length, int32_t* taps);

// Catmull-Rom edge pixels in double precision from a 4 x 4 block of clamped
// taps: tap k of a row lies xOffsets[k] pixels (k = 1..3) right of tap 0,
// tap rows 1..3 yDeltas[1..3] rows below the previous one, yDeltas[0] their
// sum (the interleaved walk back to the first row).  Integer types clamp to
// the type's range and store floor(v + 0.5); 32f stores +0 below 2^-126 in
// magnitude; 64f stores v.  The planar forms find tap (x0, y0) of every plane
// firstTapOffset bytes after the plane's origin (a pointer-sized offset, so
// planes beyond 2 GiB are reached on 64-bit targets).
#define ZELT_CUBIC_PIXEL_DECLARE(t, T, F)                                                                  \
    void localCubicPixel_##t(const T* pFirstTap, int32_t srcStep, int32_t pixelStride, T* pDst,            \
                             int32_t channelCount, F fx, F fy, const int32_t* xOffsets, const int32_t* yDeltas); \
    void localCubicPixel_##t##_P(const T* const* srcPlanes, int32_t srcStep, ptrdiff_t firstTapOffset,       \
                                 T* const* dstRows, int32_t dstIndex, int32_t planeCount, F fx, F fy,      \
                                 const int32_t* xOffsets, const int32_t* yDeltas);
ZELT_CUBIC_PIXEL_DECLARE(8u, uint8_t, float)
ZELT_CUBIC_PIXEL_DECLARE(16u, uint16_t, float)
ZELT_CUBIC_PIXEL_DECLARE(16s, int16_t, float)
ZELT_CUBIC_PIXEL_DECLARE(32f, float, float)
ZELT_CUBIC_PIXEL_DECLARE(64f, double, double)
#undef ZELT_CUBIC_PIXEL_DECLARE

// Catmull-Rom row kernels (behind column 3): a single-precision fast path
// (64f: double) where all sixteen taps lie in the image, the border path
// through localCubicTaps and localCubicPixel_* otherwise.  A NaN point is
// written: 0 in the integer types, NaN in 32f and 64f.
#define ZELT_REMAP2D_DECLARE_CATMULL(t, l)                                      \
    void localRemapRowCatmullRom_##t##_##l(ZELT_REMAP2D_ROW_ARGS);              \
    void localRemapRowLoopCatmullRom_##t##_##l(ZELT_REMAP2D_REGION_ARGS);
ZELT_REMAP2D_LAYOUTS(ZELT_REMAP2D_DECLARE_CATMULL, 8u)
ZELT_REMAP2D_LAYOUTS(ZELT_REMAP2D_DECLARE_CATMULL, 16u)
ZELT_REMAP2D_LAYOUTS(ZELT_REMAP2D_DECLARE_CATMULL, 16s)
ZELT_REMAP2D_LAYOUTS(ZELT_REMAP2D_DECLARE_CATMULL, 32f)
ZELT_REMAP2D_LAYOUTS(ZELT_REMAP2D_DECLARE_CATMULL, 64f)
#undef ZELT_REMAP2D_DECLARE_CATMULL

#endif  // ZELT_PLANE_REMAP_REMAP_H
