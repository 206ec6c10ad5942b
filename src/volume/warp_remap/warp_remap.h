// Internal interface of the volume remap and affine warp: the bounds record,
// the two row-kernel interfaces, the nearest, trilinear and cubic row kernels,
// the plane-driver tables, the matrix screen and inversion, and the depth-1
// hand-overs to the single-plane engines.  None of this is exported.
//
// Element offsets are formed pointer-sized from int32 indices and steps, so
// planes larger than 2 GiB are addressed correctly on x86-64.
#ifndef ZELT_VOLUME_WARP_REMAP_WARP_REMAP_H
#define ZELT_VOLUME_WARP_REMAP_WARP_REMAP_H

#include <cstdint>

#include "zelt.h"

// Inclusive voxel bounds of a region: {x, y, z, x + width - 1, ...}.
struct VoxelBounds {
    int32_t x0, y0, z0, x1, y1, z1;
};

// Inclusive bounds of a region whose extents are at least 1, formed in 64
// bits: a far side past the int32 range ends at INT32_MAX.
VoxelBounds localVoxelBounds(int32_t x, int32_t y, int32_t z, int32_t width, int32_t height, int32_t depth);

// A region with a negative origin or an extent below 1 (tested in the order
// x, width, y, height, z, depth).
inline bool localBadCuboid(const Cuboid& r) {
    return r.x < 0 || r.width < 1 || r.y < 0 || r.height < 1 || r.z < 0 || r.depth < 1;
}

// The region's origin lies outside the volume.
inline bool localOriginOutside(VolumeSize v, const Cuboid& r) {
    return r.x >= v.width || r.y >= v.height || r.z >= v.depth;
}

// Bounds of a region whose origin lies inside the volume, its far sides cut
// back to the volume (the region never moves).
VoxelBounds localClippedBounds(VolumeSize v, const Cuboid& r);

// True for the interpolation codes of the volume warp and remap: 1, 2, 4-7.
inline bool localIsVolumeMode(int32_t m) { return m == 1 || m == 2 || (m >= 4 && m <= 7); }

// Lowering by the size of the source volume: cubic codes become trilinear
// when an extent is below 4, then any code becomes nearest when an extent is
// below 2.
inline int32_t localLowerVolumeMode(int32_t mode, int32_t W, int32_t H, int32_t D) {
    if ((W < 4 || H < 4 || D < 4) && mode >= 4) mode = INTERP_LINEAR;
    if (W < 2 || H < 2 || D < 2) mode = INTERP_NEAREST;
    return mode;
}

// Smallest destination extent, on every axis, that goes parallel.
constexpr int32_t kWarpRemapParallelMin = 16;

// p moved by a signed byte distance (row steps are bytes in the drivers).
template <class T>
inline T* localAdvanceBytes(T* p, int32_t bytes) {
    return reinterpret_cast<T*>(reinterpret_cast<uintptr_t>(p) + static_cast<uintptr_t>(static_cast<intptr_t>(bytes)));
}

// ---------------------------------------------------------------------------
// Row kernels
// ---------------------------------------------------------------------------

// Remap row kernel: voxel i of the row takes its source point from element i
// of the three map rows.  srcStep in elements; bounds inclusive.
template <class T>
using Remap3DRowKernel = void (*)(const T* const* pSrc, T* pDstRow, int32_t srcStep, int32_t x0, int32_t x1,
                                  int32_t y0, int32_t y1, int32_t z0, int32_t z1, int32_t dstWidth,
                                  const float* pxMapRow, const float* pyMapRow, const float* pzMapRow);

// Warp row kernel: voxels dstX0 .. dstX1 of the row, the source point of
// dstX0 given and stepped by (incX, incY, incZ) in double per voxel.
template <class T>
using Warp3DRowKernel = void (*)(const T* const* pSrc, T* pDstRow, int32_t srcStep, int32_t x0, int32_t x1,
                                 int32_t y0, int32_t y1, int32_t z0, int32_t z1, int32_t dstX0, int32_t dstX1,
                                 double srcX, double srcY, double srcZ, double incX, double incY, double incZ);

#define ZELT_REMAP3D_ROW_ARGS(T)                                                                              \
    const T *const *pSrc, T *pDstRow, int32_t srcStep, int32_t x0, int32_t x1, int32_t y0, int32_t y1,       \
        int32_t z0, int32_t z1, int32_t dstWidth, const float *pxMapRow, const float *pyMapRow,              \
        const float *pzMapRow
#define ZELT_WARP3D_ROW_ARGS(T)                                                                               \
    const T *const *pSrc, T *pDstRow, int32_t srcStep, int32_t x0, int32_t x1, int32_t y0, int32_t y1,       \
        int32_t z0, int32_t z1, int32_t dstX0, int32_t dstX1, double srcX, double srcY, double srcZ,         \
        double incX, double incY, double incZ

void localRemap3DRowNearest_8u(ZELT_REMAP3D_ROW_ARGS(uint8_t));
void localRemap3DRowNearest_16u(ZELT_REMAP3D_ROW_ARGS(uint16_t));
void localRemap3DRowNearest_32f(ZELT_REMAP3D_ROW_ARGS(float));
void localRemap3DRowLinear_8u(ZELT_REMAP3D_ROW_ARGS(uint8_t));
void localRemap3DRowLinear_16u(ZELT_REMAP3D_ROW_ARGS(uint16_t));
void localRemap3DRowLinear_32f(ZELT_REMAP3D_ROW_ARGS(float));
void localWarpAffine3DRowNearest_8u(ZELT_WARP3D_ROW_ARGS(uint8_t));
void localWarpAffine3DRowNearest_16u(ZELT_WARP3D_ROW_ARGS(uint16_t));
void localWarpAffine3DRowNearest_32f(ZELT_WARP3D_ROW_ARGS(float));
void localWarpAffine3DRowLinear_8u(ZELT_WARP3D_ROW_ARGS(uint8_t));
void localWarpAffine3DRowLinear_16u(ZELT_WARP3D_ROW_ARGS(uint16_t));
void localWarpAffine3DRowLinear_32f(ZELT_WARP3D_ROW_ARGS(float));

// The cubic row kernels, one instance per cubic code Mode (4 to 7), each
// reading the weight table of its code; instantiated for those four only.
template <int32_t Mode>
void localRemap3DRowCubic_8u(ZELT_REMAP3D_ROW_ARGS(uint8_t));
template <int32_t Mode>
void localRemap3DRowCubic_16u(ZELT_REMAP3D_ROW_ARGS(uint16_t));
template <int32_t Mode>
void localRemap3DRowCubic_32f(ZELT_REMAP3D_ROW_ARGS(float));
template <int32_t Mode>
void localWarpAffine3DRowCubic_8u(ZELT_WARP3D_ROW_ARGS(uint8_t));
template <int32_t Mode>
void localWarpAffine3DRowCubic_16u(ZELT_WARP3D_ROW_ARGS(uint16_t));
template <int32_t Mode>
void localWarpAffine3DRowCubic_32f(ZELT_WARP3D_ROW_ARGS(float));

// ---------------------------------------------------------------------------
// Plane drivers and their tables (indexed by the interpolation code; entries
// 0 and 3 are null and never reached)
// ---------------------------------------------------------------------------

// Remap: planeCount destination planes from pDst[0] (and map planes from
// pxMap[0] ...), every row of dstWidth voxels.  srcStep in elements, dstStep
// and mapStep in bytes.
template <class T>
using Remap3DPlaneDriver = void (*)(const T* const* pSrc, T* const* pDst, int32_t srcStep, int32_t dstStep,
                                    const float* const* pxMap, const float* const* pyMap,
                                    const float* const* pzMap, int32_t mapStep, int32_t x0, int32_t y0,
                                    int32_t z0, int32_t x1, int32_t y1, int32_t z1, int32_t dstWidth,
                                    int32_t dstHeight, int32_t planeCount);

// Warp: the planes dstBounds.z0 .. z1 (absolute entries of pDst).
template <class T>
using Warp3DPlaneDriver = void (*)(const T* const* pSrc, T* const* pDst, int32_t srcStep, int32_t dstStep,
                                   VoxelBounds srcBounds, VoxelBounds dstBounds, const double* pInverse);

extern const Remap3DPlaneDriver<uint8_t> remap3DKernelTable_8u[8];
extern const Remap3DPlaneDriver<uint16_t> remap3DKernelTable_16u[8];
extern const Remap3DPlaneDriver<float> remap3DKernelTable_32f[8];
extern const Warp3DPlaneDriver<uint8_t> warp3DKernelTable_8u[8];
extern const Warp3DPlaneDriver<uint16_t> warp3DKernelTable_16u[8];
extern const Warp3DPlaneDriver<float> warp3DKernelTable_32f[8];

// ---------------------------------------------------------------------------
// Warp matrix
// ---------------------------------------------------------------------------

// The screen of the 3x4 matrix: false when the three diagonal elements are
// all negligible, or when every 2x2 minor of rows 1 and 2 vanishes relative
// to its first product.
bool localScreenAffine3D(const double* c);

// Inverse of the 3x4 matrix by its adjugate.  STATUS_BAD_COEFFICIENTS with
// nothing written when a coefficient is not finite, the determinant lies in
// (-1e-10, 1e-10), or an inverse element is not finite.
ZeltStatus localInverseAffine3D(const double* pCoeffs, double* pInverse);

// ---------------------------------------------------------------------------
// Depth-1 hand-overs to the single-plane engines
// ---------------------------------------------------------------------------

// Sources of depth 1 go to the single-plane remap entries (plane 0 of the
// source, the x and y maps and the destination) and to the single-plane
// warp driver through these forwarders.

// Single-plane warp of plane 0 through the 2x3 matrix (x' = a0 x + a1 y + a2,
// y' = a3 x + a4 y + a5).
ZeltStatus localWarpAffine2D_8u_C1(const uint8_t* pSrc, ImageSize srcSize, int32_t srcStep, ImageRect srcRoi,
                                   uint8_t* pDst, int32_t dstStep, ImageRect dstRoi, const double* pCoeffs,
                                   int32_t interpolation);
ZeltStatus localWarpAffine2D_16u_C1(const uint16_t* pSrc, ImageSize srcSize, int32_t srcStep, ImageRect srcRoi,
                                    uint16_t* pDst, int32_t dstStep, ImageRect dstRoi, const double* pCoeffs,
                                    int32_t interpolation);
ZeltStatus localWarpAffine2D_32f_C1(const float* pSrc, ImageSize srcSize, int32_t srcStep, ImageRect srcRoi,
                                    float* pDst, int32_t dstStep, ImageRect dstRoi, const double* pCoeffs,
                                    int32_t interpolation);

#endif
