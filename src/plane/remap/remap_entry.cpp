// Entries of the single-plane remap: one procedure over a table row.
#include "plane/remap/remap.h"

// Checks the arguments of a single-plane remap, turns them into region bounds and a table
// position, and hands the whole job to the kernel found there. The typed functions below differ
// only in the row they pass; the column comes from the interpolation code. Every rejected call
// returns before the destination is touched.
ZeltStatus localRemap2DAtRow(int32_t row, const void* pSrc, ImageSize srcSize, int32_t srcStep, ImageRect srcRoi,
                             const void* pxMap, int32_t xMapStep, const void* pyMap, int32_t yMapStep, void* pDst,
                             int32_t dstStep, ImageSize dstRoiSize, int32_t interpolation) {
    if (!pSrc || !pDst || !pxMap || !pyMap) return STATUS_NULL_POINTER;
    if (srcSize.width < 1 || srcSize.height < 1 || srcRoi.x < 0 || srcRoi.y < 0 || srcRoi.width < 1 ||
        srcRoi.height < 1 || dstRoiSize.width < 1 || dstRoiSize.height < 1)
        return STATUS_BAD_SIZE;
    // Bit 31 is the edge-smoothing flag; the other 31 bits are the code.
    const int32_t mode = interpolation & 0x7FFFFFFF;
    // This must precede the table lookup: a negative column marks an unsupported code and would
    // index outside the table.
    if (remap2DColumn(mode) < 0) return STATUS_BAD_INTERPOLATION;
    if (srcStep < 1 || dstStep < 1 || xMapStep < 1 || yMapStep < 1) return STATUS_BAD_STEP;
    // Only the origin is tested: with width 640, x = 640 returns the warning, while x = 639 with a
    // ROI width of 10 goes on.
    if (srcRoi.x >= srcSize.width || srcRoi.y >= srcSize.height) return STATUS_WARN_REGION_OUTSIDE_IMAGE;

    const Remap2DBounds b = remap2DBounds(srcSize, srcRoi);
    // The mode may be lowered according to the whole image's size, not the ROI's.
    const int32_t column = remap2DColumn(remap2DLowerMode(mode, srcSize));
    // The flag has to be read from interpolation, because mode has already lost bit 31. Both
    // tables share one index.
    const Remap2DRegionKernel* table = (interpolation & INTERP_SMOOTH_EDGE) ? remap2DSmoothKernelTable : remap2DKernelTable;
    table[remap2DEntry(row, column)](pSrc, srcStep, pDst, dstStep, pxMap, xMapStep, pyMap, yMapStep, dstRoiSize.width,
                                     dstRoiSize.height, b.xMin, b.yMin, b.xMax, b.yMax, b.xLast, b.yLast);
    return STATUS_OK;
}

// The pointers lose their types in the call, so the row must name the same element type as pSrc
// and pDst.
ZeltStatus localRemap2D_8u_C1(const uint8_t* pSrc, ImageSize srcSize, int32_t srcStep, ImageRect srcRoi,
                              const float* pxMap, int32_t xMapStep, const float* pyMap, int32_t yMapStep,
                              uint8_t* pDst, int32_t dstStep, ImageSize dstRoiSize, int32_t interpolation) {
    return localRemap2DAtRow(remap2DRow(kRemap8u, kRemapC1), pSrc, srcSize, srcStep, srcRoi, pxMap, xMapStep, pyMap,
                             yMapStep, pDst, dstStep, dstRoiSize, interpolation);
}

ZeltStatus localRemap2D_16u_C1(const uint16_t* pSrc, ImageSize srcSize, int32_t srcStep, ImageRect srcRoi,
                               const float* pxMap, int32_t xMapStep, const float* pyMap, int32_t yMapStep,
                               uint16_t* pDst, int32_t dstStep, ImageSize dstRoiSize, int32_t interpolation) {
    return localRemap2DAtRow(remap2DRow(kRemap16u, kRemapC1), pSrc, srcSize, srcStep, srcRoi, pxMap, xMapStep, pyMap,
                             yMapStep, pDst, dstStep, dstRoiSize, interpolation);
}

ZeltStatus localRemap2D_32f_C1(const float* pSrc, ImageSize srcSize, int32_t srcStep, ImageRect srcRoi,
                               const float* pxMap, int32_t xMapStep, const float* pyMap, int32_t yMapStep,
                               float* pDst, int32_t dstStep, ImageSize dstRoiSize, int32_t interpolation) {
    return localRemap2DAtRow(remap2DRow(kRemap32f, kRemapC1), pSrc, srcSize, srcStep, srcRoi, pxMap, xMapStep, pyMap,
                             yMapStep, pDst, dstStep, dstRoiSize, interpolation);
}
