// Scalar models of the warp's nearest and bilinear rows, written straight from the row and
// pixel formulas (one pixel at a time, the same chain of additions), an
// image of any of the 24 pixel formats with guard bytes around every plane,
// and a model of the whole warp that reuses the engine's spans.
#ifndef ZELT_TESTS_PLANE_WARP_MODEL_HELPER_H
#define ZELT_TESTS_PLANE_WARP_MODEL_HELPER_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "support/test_util.h"
#include "zelt.h"

namespace warp_model {

// Element size in bytes of a format code's type, elements per pixel of a
// row, channels written, planes (0 for interleaved).
int32_t elementBytes(int32_t formatCode);
int32_t pixelStride(int32_t formatCode);
int32_t channelsWritten(int32_t formatCode);
int32_t planeCount(int32_t formatCode);
// The 24 format codes of the kernel table, and a name such as "16u_AC4".
std::vector<int32_t> allFormats();
std::string formatName(int32_t formatCode);

// An image of width x height pixels of one format; each plane is a guarded
// buffer of height x step bytes placed byteOffset after a 64-byte boundary,
// with sentinel bytes on both sides.
class Image {
public:
    Image(int32_t formatCode, int32_t width, int32_t height, int32_t padBytes = 0, size_t byteOffset = 0);
    int32_t step() const { return step_; }
    int32_t planes() const { return planes_ ? planes_ : 1; }
    uint8_t* plane(int32_t p) { return buf_[p]->data(); }
    const uint8_t* plane(int32_t p) const { return buf_[p]->data(); }
    // The pointer the engine takes: pixel (0, 0), or the plane-pointer array.
    void* arg();
    // Element e of pixel (x, y) of plane p, as raw bytes.
    uint8_t* at(int32_t p, int32_t x, int32_t y, int32_t e);
    void fillRandom(uint32_t seed);
    void fillByte(uint8_t b);
    bool guardsIntact() const;
    // Every byte of every plane equal, padding included.
    bool sameBytes(const Image& o) const;
    int32_t width, height, formatCode;

private:
    int32_t step_, planes_;
    std::vector<std::unique_ptr<zelt_test::GuardedArray<uint8_t>>> buf_;
    std::vector<uint8_t*> ptrs_;
};

// Element e of pixel (x, y) of plane p as a double, and stored from one
// (converted as C++ converts).
double getValue(Image& im, int32_t p, int32_t x, int32_t y, int32_t e);
void putValue(Image& im, int32_t p, int32_t x, int32_t y, int32_t e, double v);
// Every element of every pixel: an integer of the type's range, or a float
// in [-1000, 1000] in steps of 1/1000, from integer draws (the same on
// every target).
void fillValues(Image& im, uint32_t seed);

// The nearest row kernel of formatCode, pixel by pixel, with the same
// arguments (pDst advanced to firstRow; planar: plane-pointer arrays).
void nearestRows(int32_t formatCode, const void* pSrc, void* pDst, int32_t srcStep, int32_t dstStep,
                 int32_t firstRow, int32_t lastRow, const int32_t* spans, const double* inv, int32_t xLast,
                 int32_t yLast);

// The bilinear row kernel of formatCode, pixel by pixel, with the same
// arguments: the seven weightings of the element types and layouts, each
// line as written, and the 8u C1 member's two chains of points.
void linearRows(int32_t formatCode, const void* pSrc, void* pDst, int32_t srcStep, int32_t dstStep, int32_t firstRow,
                int32_t lastRow, const int32_t* spans, const double* inv, int32_t xLast, int32_t yLast);

// The Lagrange row kernel of formatCode: 8u, 16u and 32f write each row's
// float32 points to coords (x at 0 .. n - 1, y from n) and call the remap
// engine's Lagrange row kernel with bounds -1, -1, width, height; 64f
// computes the cubic in double from the formulas, pixel by pixel.
void lagrangeRows(int32_t formatCode, const void* pSrc, void* pDst, int32_t srcStep, int32_t dstStep,
                  int32_t firstRow, int32_t lastRow, const int32_t* spans, const double* inv, int32_t xLast,
                  int32_t yLast, float* coords);

// The Catmull-Rom row kernel of formatCode, pixel by pixel: the interior
// path in float32 (64f: double) in the stated order, the border path through
// localCubicTaps and the remap engine's pixel routines; 32f decides by pairs.
void catmullRows(int32_t formatCode, const void* pSrc, void* pDst, int32_t srcStep, int32_t dstStep,
                 int32_t firstRow, int32_t lastRow, const int32_t* spans, const double* inv, int32_t xLast,
                 int32_t yLast);

// The edge-smoothing pass written from its description, with its own clip
// of the quadrangle to [x0, x1] x [y0, y1] (the four half-plane clips with
// the unclipped extremes, then consecutive duplicates removed), the
// crossings edge by edge, rows or columns ascending, and the blends in
// double; a pair with either pixel outside the bounds is skipped.
// Returns the number of blends of a pixel that an earlier crossing had
// already blended (near sharp corners).
int32_t smoothEdge(int32_t formatCode, void* pDst, int32_t dstStep, const double quad[8], int32_t x0, int32_t y0,
                   int32_t x1, int32_t y1, int32_t positive);

// The warp through the engine's quadrangle, inverse and spans, then the
// model rows of the interpolation (1, 2, 4 or 6, with INTERP_SMOOTH_EDGE also
// the model pass), for arguments that pass the
// driver's checks up to the source region's clip (pointers, sizes, screen,
// region); returns the driver's status for them (STATUS_OK, +30, -56, -4).
// pSrc and pDst as the driver takes them.
ZeltStatus warpModelRaw(int32_t formatCode, int32_t interpolation, const void* pSrc, ImageSize srcSize,
                        int32_t srcStep, ImageRect srcRoi, void* pDst, int32_t dstStep, ImageRect dstRoi,
                        const double* coeffs);
ZeltStatus warpModel(int32_t interpolation, const Image& src, ImageRect srcRoi, Image& dst, ImageRect dstRoi,
                     const double* coeffs);

}  // namespace warp_model

#endif
