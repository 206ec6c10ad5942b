// Internal interface of the volume resize: the setup record, the mapping of
// destination positions to source coordinates, the work-buffer layout, and
// the kernels of the nearest and trilinear paths.  None of this is exported.
//
// Index tables hold column, row and plane numbers (never element offsets);
// every element offset is formed pointer-sized where it is used, so volumes
// larger than 2 GiB are addressed correctly on x86-64.
#ifndef ZELT_VOLUME_RESIZE_RESIZE_H
#define ZELT_VOLUME_RESIZE_RESIZE_H

#include <cstddef>
#include <cstdint>

#include "volume/align.h"
#include "zelt.h"

// ---------------------------------------------------------------------------
// Setup
// ---------------------------------------------------------------------------

// Mapping and destination box of one resize call, written by localResizeSetup
// only when it returns STATUS_OK.  Destination index d along x maps to the
// source edge position (d + 0.5) * invFactorX + offsetX.
struct ResizeParams {
    double invFactorX, invFactorY, invFactorZ;  // 1 / factor
    double offsetX, offsetY, offsetZ;           // (0 - shift) / factor
    int32_t x0, y0, z0;                         // first voxel of the box (destination coordinates)
    int32_t x1, y1, z1;                         // exclusive end of the box
    int32_t width, height, depth;               // x1 - x0, y1 - y0, z1 - z0, each at least 1
};

// True for the interpolation codes of the volume resize: 1, 2, 4, 5, 6, 7.
inline bool localIsResizeMode(int32_t m) { return m == 1 || m == 2 || (m >= 4 && m <= 7); }
inline bool localIsCubicMode(int32_t m) { return m >= 4 && m <= 7; }

// Common checks of every resize function, in their fixed order, then the
// clipped source region, the destination box and *pParams.  A factor that is
// not a finite number above 0 gives STATUS_BAD_SCALE_FACTOR; a shift that is
// not finite gives an empty box.  A dstVoi whose work-buffer slice would
// exceed the int32 range (the size query refuses it) gives STATUS_BAD_SIZE.
// The box always lies inside dstVoi.
ZeltStatus localResizeSetup(const void* pSrc, VolumeSize srcVolume, Cuboid srcVoi, const void* pDst,
                            Cuboid dstVoi, double xFactor, double yFactor, double zFactor, double xShift,
                            double yShift, double zShift, int32_t interpolation, const void* pBuffer,
                            ResizeParams* pParams);

// Bytes of one thread's slice of the work buffer for a destination region of
// W x H x D voxels (the figure of zeltResizeGetBufSize before it multiplies by
// the thread count), or -1 when it exceeds the int32 range; no product can
// wrap on the way.  The mode must be valid.
int64_t localResizeBufSizeOne(int32_t W, int32_t H, int32_t D, int32_t interpolation);

// The whole buffer for `threads` slices (what zeltResizeGetBufSize reports),
// or -1 when it exceeds the int32 range.
int64_t localResizeBufSize(int32_t W, int32_t H, int32_t D, int32_t interpolation, int32_t threads);

// ---------------------------------------------------------------------------
// One run of destination planes
// ---------------------------------------------------------------------------

// What a driver needs after the setup: the whole source volume, the steps in
// elements, the box (for a run of planes: its first plane z0 and its plane
// count D) and the mapping.  The serial functions pass the whole box; the
// parallel float resize passes one run per thread.
struct ResizeRun {
    int32_t srcWidth, srcHeight, srcDepth;  // whole source volume
    int32_t srcStepElems, dstStepElems;     // row steps [elements], any sign
    int32_t x0, y0, z0;                     // box origin; z0 = first destination plane of the run
    int32_t W, H, D;                        // box width and height, planes in the run
    double invFactorX, invFactorY, invFactorZ;
    double offsetX, offsetY, offsetZ;
    int32_t interpolation;                  // validated mode
};

// The contiguous float driver for one run of destination planes (z0 its first
// plane, D its plane count), steps in elements, the mapping of ResizeParams,
// pBuffer the run's slice of the work buffer.
ZeltStatus localResize_32f_C1V_Slab(const float* pSrc, int32_t srcWidth, int32_t srcHeight, int32_t srcDepth,
                                    int32_t srcStepElems, int32_t srcPlaneStepElems, float* pDst,
                                    int32_t dstStepElems, int32_t dstPlaneStepElems, int32_t x0, int32_t y0,
                                    int32_t z0, int32_t W, int32_t H, int32_t D, double invFactorX,
                                    double invFactorY, double invFactorZ, double offsetX, double offsetY,
                                    double offsetZ, int32_t interpolation, uint8_t* pBuffer);

// ---------------------------------------------------------------------------
// Mapping tables
// ---------------------------------------------------------------------------

// Clamp and border counts of one axis.  Low counts cover the first positions
// of the axis and high counts the last ones, since s grows with d.
struct ResizeAxisCounts {
    int32_t clampLow;    // s < 0
    int32_t clampHigh;   // s >= n - 1
    int32_t cubicLow;    // s < 1 (border of the cubic path)
    int32_t cubicHigh;   // s >= n - 2
};

// Source coordinate of destination index d (passed as a double) on an axis
// of n source voxels, kept within one voxel of the volume whatever the factor
// (not-a-number goes to the low end), so no index leaves it.
inline double localResizeSourceCoord(double invFactor, double offset, double d, int32_t n) {
    double s = (offset - 0.5) + invFactor * (d + 0.5);
    s = s > -1.0 ? s : -1.0;
    return s < n ? s : n;
}

// Adds the counts of one source coordinate s on an axis of n voxels.
inline void localResizeCount(ResizeAxisCounts* c, double s, int32_t n) {
    c->clampLow += s < 0.0;
    c->clampHigh += s >= n - 1.0;
    c->cubicLow += s < 1.0;
    c->cubicHigh += s >= n - 2.0;
}

// Trilinear and cubic tables of count positions d = d0 .. d0 + count - 1 on an
// axis of n source voxels: s = (offset - 0.5) + invFactor * (d + 0.5), clamped
// into [-1, n] (not-a-number gives -1); index[k] = floor(s), fraction[k] =
// float32(s - floor(s)).  Returns the counts of the axis.
ResizeAxisCounts localResizeAxisTable(double invFactor, double offset, int32_t d0, int32_t count, int32_t n,
                                      int32_t* index, float* fraction);

// Nearest tables: index[k] = trunc(offset + invFactor * (d + 0.5) - 1e-10),
// limited to 0 .. n - 1 (the voxel whose extent holds the mapped centre; a
// centre on a boundary goes to the lower voxel).
void localResizeNearestAxis(double invFactor, double offset, int32_t d0, int32_t count, int32_t n,
                            int32_t* index);

// ---------------------------------------------------------------------------
// Work-buffer layout
// ---------------------------------------------------------------------------

inline int32_t localRound64(int32_t v) { return (v + 63) & ~63; }

// The three index tables at the start of a slice (every mode): xIndex at
// a16(pBuffer), yRow and zIndex each at a16 after the previous one.  end is
// the first byte after zIndex.
struct ResizeIndexTables {
    int32_t* xIndex;   // W entries: source column
    int32_t* yRow;     // H entries: source row
    int32_t* zIndex;   // D entries: source plane
    uint8_t* end;
};
ResizeIndexTables localResizePlaceIndexTables(uint8_t* pBuffer, int32_t W, int32_t H, int32_t D);

// The three fraction tables of the trilinear and cubic paths, each at a64
// after the previous region, the first after zIndex.
struct ResizeFractionTables {
    float* xFraction;
    float* yFraction;
    float* zFraction;
    uint8_t* end;
};
ResizeFractionTables localResizePlaceFractionTables(uint8_t* after, int32_t W, int32_t H, int32_t D);

// Second stage of the trilinear float layout, once the counts are known: two
// row caches of Wi values, two interior buffers of Hi x interiorStride values,
// two frame buffers with room for 4 * (W + H) values each.
struct ResizeLinearBuffers {
    float* rowCache[2];
    float* interior[2];
    float* frame[2];
    int32_t interiorStride;  // a64(Wi) values
};
ResizeLinearBuffers localResizePlaceLinearBuffers(uint8_t* after, int32_t W, int32_t H, int32_t Wi, int32_t Hi);

// Frame of a destination plane.  Every row of the top group comes from source
// row 0 and every row of the bottom group from the last source row, so their
// resampled rows are identical; likewise every column of the left (right)
// group.  A frame buffer therefore stores each group once: the top row (W
// values, when top > 0), the bottom row (W), the left column (Hi values, rows
// top .. H - bottom - 1, when left > 0), the right column (Hi).  It never
// holds more than 2 * (W + H) values.
struct ResizeFrame {
    int32_t W, H, Hi;
    int32_t top, bottom, left, right;
    int32_t topAt, bottomAt, leftAt, rightAt;  // start of each group in the buffer [values]
};
inline ResizeFrame localResizeFrame(int32_t W, int32_t H, int32_t top, int32_t bottom, int32_t left,
                                    int32_t right) {
    ResizeFrame f;
    f.W = W;
    f.H = H;
    f.Hi = H - top - bottom;
    f.top = top;
    f.bottom = bottom;
    f.left = left;
    f.right = right;
    f.topAt = 0;
    f.bottomAt = f.topAt + (top > 0 ? W : 0);
    f.leftAt = f.bottomAt + (bottom > 0 ? W : 0);
    f.rightAt = f.leftAt + (left > 0 ? f.Hi : 0);
    return f;
}

// ---------------------------------------------------------------------------
// Trilinear kernels of the float pipeline (16u and 32f)
// ---------------------------------------------------------------------------
// None tests its arguments: the drivers pass validated tables and counts.
// Tables passed "+top" start at the entry of the first interior row, "+left"
// at that of the first interior column.  Steps are in elements.

// One source plane at the frame positions into a frame buffer (ResizeFrame
// layout); every value is (1 - f)*a + f*b along one axis, taps clamped into
// the volume.
void localResizeLinearFrame_16u(const uint16_t* srcPlane, float* frameBuffer, int32_t srcStepElems, int32_t srcWidth,
                                int32_t srcHeight, int32_t W, int32_t H, const int32_t* yRow, const int32_t* xIndex,
                                const float* yFraction, const float* xFraction, int32_t top, int32_t bottom,
                                int32_t left, int32_t right);
void localResizeLinearFrame_32f(const float* srcPlane, float* frameBuffer, int32_t srcStepElems, int32_t srcWidth,
                                int32_t srcHeight, int32_t W, int32_t H, const int32_t* yRow, const int32_t* xIndex,
                                const float* yFraction, const float* xFraction, int32_t top, int32_t bottom,
                                int32_t left, int32_t right);

// One source plane at the interior positions into out (stride in values),
// with the two-row cache: x pass a + (b - a)*f, y blend (1 - f)*upper + f*lower.
void localResizeLinearInner_16u(const uint16_t* srcPlane, float* out, int32_t srcStepElems, int32_t outStride,
                                int32_t Wi, int32_t Hi, const int32_t* yRow, const int32_t* xIndex,
                                const float* yFraction, const float* xFraction, float* rowCache0, float* rowCache1);
void localResizeLinearInner_32f(const float* srcPlane, float* out, int32_t srcStepElems, int32_t outStride,
                                int32_t Wi, int32_t Hi, const int32_t* yRow, const int32_t* xIndex,
                                const float* yFraction, const float* xFraction, float* rowCache0, float* rowCache1);

// One 16u source plane straight into the destination interior: y blend
// upper + (lower - upper)*f, truncated and saturated.
void localResizeLinearPlaneInner_16u(const uint16_t* srcPlane, uint16_t* dst, int32_t srcStepElems,
                                     int32_t dstStepElems, int32_t Wi, int32_t Hi, const int32_t* yRow,
                                     const int32_t* xIndex, const float* yFraction, const float* xFraction,
                                     float* rowCache0, float* rowCache1);

// z blend (1 - w)*p0 + w*p1 of two frame buffers into the destination frame
// (dst = box origin of the plane).  16u: + 0.5000001 in double, truncated,
// clamped; not-a-number gives 0.
void localResizeBlendZFrame_16u(uint16_t* dst, int32_t dstStepElems, int32_t W, int32_t H, float w,
                                const float* frame0, const float* frame1, int32_t top, int32_t bottom, int32_t left,
                                int32_t right);
void localResizeBlendZFrame_32f(float* dst, int32_t dstStepElems, int32_t W, int32_t H, float w, const float* frame0,
                                const float* frame1, int32_t top, int32_t bottom, int32_t left, int32_t right);

// z blend of two interior buffers into the destination interior (dst = box
// origin + top rows + left columns).  16u: truncated and saturated.
void localResizeBlendZInner_16u(uint16_t* dst, int32_t dstStepElems, int32_t Wi, int32_t Hi, float w,
                                const float* inner0, const float* inner1, int32_t interiorStride);
void localResizeBlendZInner_32f(float* dst, int32_t dstStepElems, int32_t Wi, int32_t Hi, float w,
                                const float* inner0, const float* inner1, int32_t interiorStride);

// One source plane straight into the destination frame: a + (b - a)*f along
// one axis, taps clamped (16u: + 0.5000001 in double, truncated, clamped).
void localResizeLinearPlaneFrame_16u(const uint16_t* srcPlane, uint16_t* dst, int32_t srcStepElems,
                                     int32_t dstStepElems, int32_t srcWidth, int32_t srcHeight, int32_t W, int32_t H,
                                     const int32_t* yRow, const int32_t* xIndex, const float* yFraction,
                                     const float* xFraction, int32_t top, int32_t bottom, int32_t left, int32_t right);
void localResizeLinearPlaneFrame_32f(const float* srcPlane, float* dst, int32_t srcStepElems, int32_t dstStepElems,
                                     int32_t srcWidth, int32_t srcHeight, int32_t W, int32_t H, const int32_t* yRow,
                                     const int32_t* xIndex, const float* yFraction, const float* xFraction,
                                     int32_t top, int32_t bottom, int32_t left, int32_t right);

// Row passes: out[k] = a + (b - a)*f with a = row[xIndex[k]], b = the next
// column (interior columns only, no clamping).
void localRowLinearX_16u(const uint16_t* row, int32_t n, const int32_t* xIndex, const float* xFraction, float* out);
void localRowLinearX_32f(const float* row, int32_t n, const int32_t* xIndex, const float* xFraction, float* out);
// out[k] = (1 - w)*upper[k] + w*lower[k], 1 - w formed once.
void localRowBlend_32f(float* out, int32_t n, float w, const float* upper, const float* lower);
// out[k] = upper[k] + (lower[k] - upper[k])*w, truncated and saturated to 16u.
void localRowBlendTo_16u(uint16_t* out, int32_t n, float w, const float* upper, const float* lower);

// ---------------------------------------------------------------------------
// Nearest gathers and plane copies
// ---------------------------------------------------------------------------

// dst[y * dstStepElems + x] = srcPlane[yRow[y] * srcStepElems + xIndex[x]];
// nothing with W < 1 or H < 1.
void localResizeNearestPlane_8u(const uint8_t* srcPlane, int32_t srcStepElems, uint8_t* dst, int32_t dstStepElems,
                                int32_t W, int32_t H, const int32_t* yRow, const int32_t* xIndex);
void localResizeNearestPlane_16u(const uint16_t* srcPlane, int32_t srcStepElems, uint16_t* dst,
                                 int32_t dstStepElems, int32_t W, int32_t H, const int32_t* yRow,
                                 const int32_t* xIndex);
void localResizeNearestPlane_32f(const float* srcPlane, int32_t srcStepElems, float* dst, int32_t dstStepElems,
                                 int32_t W, int32_t H, const int32_t* yRow, const int32_t* xIndex);

// Checked copy of width x height elements (steps in bytes, any sign):
// STATUS_NULL_POINTER (src, then dst), STATUS_BAD_SIZE (width or height below
// 1), else STATUS_OK after the copy.  Rows of source and destination must be
// identical or disjoint.
ZeltStatus localCopyPlane_8u(const uint8_t* src, int32_t srcStep, uint8_t* dst, int32_t dstStep, int32_t width,
                             int32_t height);
ZeltStatus localCopyPlane_16u(const uint16_t* src, int32_t srcStep, uint16_t* dst, int32_t dstStep, int32_t width,
                              int32_t height);
ZeltStatus localCopyPlane_32f(const float* src, int32_t srcStep, float* dst, int32_t dstStep, int32_t width,
                              int32_t height);

// Unchecked block copy of rows rows of rowBytes bytes (resize_copy.h holds
// its path decision).
void localCopy2D(const uint8_t* src, int32_t srcStep, uint8_t* dst, int32_t dstStep, int64_t rowBytes, int32_t rows);

#endif  // ZELT_VOLUME_RESIZE_RESIZE_H
