// Internal interfaces of the volume filter: the divisor's scaling record, the
// path choice, the slab engine, the kernel packers, the row kernels and the
// conversions of sums into 16-bit voxels.
#ifndef ZELT_VOLUME_FILTER_FILTER_H
#define ZELT_VOLUME_FILTER_FILTER_H

#include <cstddef>
#include <cstdint>

enum : int32_t { FILTER_SCALE_NONE = 0, FILTER_SCALE_SHIFT = 1, FILTER_SCALE_RECIPROCAL = 2 };

// How every sum is divided by the divisor d: not at all (d = 1), by a
// rounding right shift (d a power of two above 1), or through 1 / d.
struct FilterScaling {
    int32_t scaleMode;
    int32_t shift;      // log2 d in shift mode, else 0
    int32_t roundHalf;  // 2^(shift - 1) in shift mode
    float scale;        // 1 / d in reciprocal mode (single precision), else 1
    float divisorF;     // d in single precision
};

FilterScaling localFilterScaling(int32_t divisor);

// The loops a slab runs.
enum FilterPath : int32_t {
    FILTER_PATH_PACKED_3X3X3 = 0,  // 16-bit pairs, 32-bit sums, one call per row
    FILTER_PATH_PACKED_5X5X5 = 1,
    FILTER_PATH_PACKED_GENERAL = 2,  // 16-bit pairs, one accumulator call per kernel row
    FILTER_PATH_FLOAT = 3,           // 3x3x3 and 5x5x5 fallback: float row of exact partial sums
    FILTER_PATH_WIDE = 4             // exact 64-bit sums per voxel
};

// Bytes of one thread's work-buffer slice (64 bits, never wrapped).
int64_t localFilterSliceBytes(int32_t w, int32_t kw, int32_t kh, int32_t kd);

// Packs the kernel into pBuffer with the packer of its shape and returns the
// path the slab engine takes for it at width w.
FilterPath localFilterPlan(const int32_t* pKernel, int32_t kw, int32_t kh, int32_t kd, int32_t w, uint8_t* pBuffer);

// Destination planes 0 .. planeCount - 1 of pDst from the source planes of
// pSrc (entries before 0 and after the slab are read as margins); steps in
// elements; pBuffer a slice of localFilterSliceBytes bytes.
void localFilterSlab_16s_C1PV(const int16_t* const* pSrc, int32_t srcStepElems, int16_t* const* pDst,
                              int32_t dstStepElems, int32_t width, int32_t height, int32_t planeCount,
                              const int32_t* pKernel, int32_t kw, int32_t kh, int32_t kd, int32_t ax, int32_t ay,
                              int32_t az, int32_t divisor, uint8_t* pBuffer);

// Packers: pLast points at the kernel's last coefficient; they return 1, or 0
// at the first coefficient outside [-32767, 32766].  A pair block is 16
// bytes: (a, b) four times over.
int32_t localPackKernel3x3x3_16s(const int32_t* pLast, int16_t* pP0, int16_t* pP1, int16_t* pP2);
int32_t localPackKernel5x5x5_16s(const int32_t* pLast, int16_t* pP0, int16_t* pP1, int16_t* pP2, int16_t* pP3,
                                 int16_t* pP4);
int32_t localPackKernel_16s(const int32_t* pLast, int32_t kw, int32_t kh, int32_t kd, int16_t* pP);

// Row kernels: 32-bit wrapping sums of one destination row.  Source row
// pointers address the element of kernel step i' = 0 for output 0; a row of
// n taps reads columns 0 .. width + n - 2 and nothing else.
void localFilterRow3x3x3_16s32s(const int16_t* pRow0, const int16_t* pRow1, const int16_t* pRow2,
                                int32_t srcStepElems, int32_t* pAcc, const int16_t* pPlane0,
                                const int16_t* pPlane1, const int16_t* pPlane2, int32_t width);
void localFilterRow5x5x5_16s32s(const int16_t* pRow0, const int16_t* pRow1, const int16_t* pRow2,
                                const int16_t* pRow3, const int16_t* pRow4, int32_t srcStepElems, int32_t* pAcc,
                                const int16_t* pPlane0, const int16_t* pPlane1, const int16_t* pPlane2,
                                const int16_t* pPlane3, const int16_t* pPlane4, int32_t width);
void localFilterRowAcc_16s32s(const int16_t* pSrcRow, int32_t* pAcc, const int16_t* pPackedRow, int32_t width,
                              int32_t kernelWidth, int32_t accumulate);

// Conversions to 16 bits, rounding to nearest with ties to even and
// saturating.
void localScaleRow_32s16s(const int32_t* pAcc, int16_t* pDstRow, float scale, int32_t shift, int32_t width);
void localScaleRow_32f16s(const float* pFloatRow, int16_t* pDstRow, int32_t width, float scale);
int32_t localScaleSum64_16s(const FilterScaling* pScaling, int64_t sum);

#endif
