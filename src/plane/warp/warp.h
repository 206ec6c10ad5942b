// Internal interface of the single-plane affine warp engine: the driver, the
// corner quadrangle and its inverse, polygon clipping and row spans, the row
// kernel table and its kernels.  None of this is exported; the depth-1 path
// of the volume warp forwards to localWarpAffine2D.
#ifndef ZELT_PLANE_WARP_WARP_H
#define ZELT_PLANE_WARP_WARP_H

#include <cstdint>

#include "zelt.h"

// Inclusive bounds of a destination region [pixels].
struct ImageBounds {
    int32_t x0, y0, x1, y1;
};

// Pixel format codes: element type in bits 3..4, layout in bits 0..2.
enum WarpElementType : int32_t { kWarp8u = 0, kWarp32f = 1, kWarp16u = 2, kWarp64f = 3 };
enum PixelLayout : int32_t { kLayoutC1 = 0, kLayoutC3 = 1, kLayoutAC4 = 2, kLayoutP3 = 3, kLayoutC4 = 4, kLayoutP4 = 5 };
constexpr int32_t warpFormatCode(int32_t type, int32_t layout) { return (type << 3) | layout; }

// Warps srcRoi of the source through pCoeffs (source to destination, both
// absolute) into the pixels of dstRoi that the mapped, strictly convex
// quadrangle covers; every other destination pixel is left unchanged.
//   pSrc, pDst   pixel (0, 0), or for P3/P4 an array of 3/4 plane pointers
//                (the caller's array is only read)
//   srcStep, dstStep  bytes between rows (all planes); not validated
//   dstRoi       what may be written; relied on to lie inside the image
//   formatCode   one of the 24 codes (type 0..3, layout 0..5); not validated
//   interpolation  1, 2, 4 or 6, optionally with INTERP_SMOOTH_EDGE
// Returns STATUS_OK, a negative status or a warning (+29, +30); only
// STATUS_OK writes.  STATUS_NO_MEMORY when the span array or the Lagrange
// coordinate buffer cannot be had (nothing written or held).  With
// INTERP_SMOOTH_EDGE the edges of the warped quadrangle are smoothed after
// the spans are filled.
ZeltStatus localWarpAffine2D(const void* pSrc, ImageSize srcSize, int32_t srcStep, ImageRect srcRoi,
                             void* pDst, int32_t dstStep, ImageRect dstRoi, int32_t formatCode,
                             const double* pCoeffs, int32_t interpolation);

// Destination images of the corners (x0, y0), (x1, y0), (x1, y1), (x0, y1)
// as (X, Y) pairs: X = (x a0 + y a1) + a2, Y = (x a3 + y a4) + a5.
void localAffineQuad2D(const double* pCoeffs, int32_t x0, int32_t y0, int32_t x1, int32_t y1, double quad[8]);
// Quadrangle of the corners of roi: STATUS_BAD_SIZE for a negative origin or
// an empty size (nothing written), STATUS_BAD_COEFFICIENTS when a corner is
// not finite or the quadrangle is not strictly convex, else STATUS_OK.
ZeltStatus localWarpAffineQuad(ImageRect roi, double quad[8], const double* pCoeffs);
// -5 when a corner's cross product is zero, -4 when the cross products differ
// in sign or one is not finite, 1 when all are positive, 0 when all negative.
int32_t localQuadConvexity(const double quad[8]);
// The inverse b0..b5 (destination to source) from the first three corners of
// the quadrangle of the source region (x0, y0, w, h); *pPositive is 1 when
// the determinant is positive.  STATUS_BAD_COEFFICIENTS when the determinant,
// its reciprocal or an element is not finite (inv then carries no meaning).
ZeltStatus localWarpAffineInverse(const double quad[8], int32_t x0, int32_t y0, int32_t w, int32_t h,
                                  double inv[6], int32_t* pPositive);

// ---- Row spans ------------------------------------------------------------

// Vertex capacity of a polygon buffer.  Clipping a convex quadrangle to four
// half-planes gives at most 8 vertices; a polygon dented by rounding may gain
// two per clip, and a clip that would need more leaves it empty.
constexpr int32_t kWarpPolyCapacity = 16;

// Results of localWarpAffineRowRanges.
enum : int32_t { kSpansNoMemory = -1, kSpansEmpty = 0, kSpansMade = 1 };

// Clips the quadrangle to the bounds and turns it into one span per row from
// *pFirstRow to *pLastRow (both inside the bounds).  kSpansMade: *pRowSpans
// holds 2 x rows int32 (xStart, xEnd per row, inclusive, inside the bounds;
// xEnd < xStart for an empty row) from ownAllocArray4, to be released with
// ownFreeBlock.  kSpansEmpty: no pixel is covered; kSpansNoMemory: the array
// could not be had (its byte count above INT32_MAX fails without a core
// call).  Nothing is held in either case.
int32_t localWarpAffineRowRanges(const double quad[8], ImageBounds bounds, int32_t positive, int32_t** pRowSpans,
                                 int32_t* pFirstRow, int32_t* pLastRow);

// Clips poly (count vertices, buffers of kWarpPolyCapacity) to the closed box
// [x0, x1] x [y0, y1]; the result is in poly, *count 0 when nothing is left.
void localClipPolygonToRect(double* poly, double* scratch, int32_t* count, int32_t x0, int32_t y0, int32_t x1,
                            int32_t y1);
// One half-plane clip: out gets the part of in on the kept side of line;
// extreme is the unclipped polygon's smallest (Min) or largest (Max)
// coordinate on the axis, and the clip copies in unchanged when it shows that
// nothing lies beyond the line.  out holds kWarpPolyCapacity vertices.
void localClipPolygonEdgeYMin(const double* in, double* out, int32_t* count, double extreme, int32_t line);
void localClipPolygonEdgeYMax(const double* in, double* out, int32_t* count, double extreme, int32_t line);
void localClipPolygonEdgeXMin(const double* in, double* out, int32_t* count, double extreme, int32_t line);
void localClipPolygonEdgeXMax(const double* in, double* out, int32_t* count, double extreme, int32_t line);

// Scan-converts a clipped polygon (count >= 1) into the spans of rows
// firstRow..lastRow (spans holds 2 x rows int32).  Every row starts empty;
// rows and columns outside [firstRow, lastRow] x [xMin, xMax] are never
// written or produced.
void localScanConvertPolygon(const double* poly, int32_t count, int32_t positive, int32_t firstRow, int32_t lastRow,
                             int32_t xMin, int32_t xMax, int32_t* spans);

// ---- Edge smoothing -------------------------------------------------------

// Blends the destination pixels next to the slanted edges of the unclipped
// quadrangle quad, clipped to [x0, x1] x [y0, y1]: where an edge crosses a
// row (steep edges) or a column (shallow ones) between two pixel centres,
// the pixel outside it becomes w1 A + w2 B with its inner neighbour B, w1
// and w2 the distances of the crossing from B and A.  positive is the
// quadrangle's orientation flag.  pDst is pixel (0, 0), or the plane-pointer
// array; only pixels inside the bounds are read or written.
void localWarpAffineSmoothEdge(void* pDst, int32_t dstStep, int32_t formatCode, const double quad[8], int32_t x0,
                               int32_t y0, int32_t x1, int32_t y1, int32_t positive);
// Every channel (AC4: all four; planar: every plane) of pixel A becomes
// w1 A + w2 B in double: 8u and 16u store trunc(0.5 + s), 32f rounds in the
// current mode, 64f stores s.
void localBlendWeighted(void* pDst, int32_t dstStep, int32_t formatCode, int32_t xA, int32_t yA, int32_t xB,
                        int32_t yB, double w1, double w2);

// ---- Row kernels ----------------------------------------------------------

// Row-kernel interface.  pDst is the destination advanced to row firstRow
// (for P3/P4 an array of plane pointers so advanced, which the kernel only
// reads); spans hold (xStart, xEnd) of rows firstRow..lastRow; pInverse is
// b0..b5; xLast, yLast are the last source column and row; pCoordBuffer is
// the Lagrange coordinate buffer (null for the other modes).
typedef void (*Warp2DRowKernel)(const void* pSrc, void* pDst, int32_t srcStep, int32_t dstStep, int32_t firstRow,
                                int32_t lastRow, const int32_t* pRowSpans, const double* pInverse, int32_t xLast,
                                int32_t yLast, float* pCoordBuffer);

// (type x 6 + layout) x 4 + column; columns nearest, linear, Lagrange,
// Catmull-Rom.
constexpr int32_t kWarp2DKernelCount = 96;
extern const Warp2DRowKernel warp2DKernelTable[kWarp2DKernelCount];

#define ZELT_WARP_ROW_ARGS                                                                                   \
    const void *pSrc, void *pDst, int32_t srcStep, int32_t dstStep, int32_t firstRow, int32_t lastRow,     \
        const int32_t *pRowSpans, const double *pInverse, int32_t xLast, int32_t yLast, float *pCoordBuffer
#define ZELT_WARP_DECLARE_LAYOUTS(prefix, type)   \
    void prefix##_##type##_C1(ZELT_WARP_ROW_ARGS);  \
    void prefix##_##type##_C3(ZELT_WARP_ROW_ARGS);  \
    void prefix##_##type##_AC4(ZELT_WARP_ROW_ARGS); \
    void prefix##_##type##_P3(ZELT_WARP_ROW_ARGS);  \
    void prefix##_##type##_C4(ZELT_WARP_ROW_ARGS);  \
    void prefix##_##type##_P4(ZELT_WARP_ROW_ARGS);
#define ZELT_WARP_DECLARE_TYPES(prefix)          \
    ZELT_WARP_DECLARE_LAYOUTS(prefix, 8u)        \
    ZELT_WARP_DECLARE_LAYOUTS(prefix, 32f)       \
    ZELT_WARP_DECLARE_LAYOUTS(prefix, 16u)       \
    ZELT_WARP_DECLARE_LAYOUTS(prefix, 64f)

// Nearest rows: copy the source pixel nearest to the inverse-mapped point.
ZELT_WARP_DECLARE_TYPES(localWarpAffine2DRowNearest)
// Bilinear rows: interpolate the four source pixels around the point.
ZELT_WARP_DECLARE_TYPES(localWarpAffine2DRowLinear)
// Lagrange-cubic rows: 8u, 16u and 32f fill pCoordBuffer with each row's
// float32 points and call the remap engine's Lagrange row kernel; 64f
// interpolates in double itself.
ZELT_WARP_DECLARE_TYPES(localWarpAffine2DRowCubicMap)
// Catmull-Rom rows: a float32 interior path (64f: double) where all sixteen
// taps lie in the image, the remap engine's tap clamp and pixel routines
// elsewhere.
ZELT_WARP_DECLARE_TYPES(localWarpAffine2DRowCatmullRom)

#endif  // ZELT_PLANE_WARP_WARP_H
