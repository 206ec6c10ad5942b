// 8-bit fixed-point trilinear kernels of the volume resize.  Weights are Q14
// (16384 = 1.0); the interior carries 8-bit values with six fraction bits
// (Q6, value times 64) between its passes; every step rounds by adding half
// of its last unit before an arithmetic right shift.  Frame buffers hold
// 8-bit values as int16, interior buffers and row caches hold Q6 values.
//
// No kernel tests its arguments: the drivers have validated and clipped
// everything.  Steps are in elements (bytes) and may be negative; yRow holds
// source row numbers (offsets are formed pointer-sized).  Frame buffers use
// the ResizeFrame layout of resize.h (each group once).  Tables
// passed as "+top" / "+left" start at the entry of the first interior row or
// column; xWeightQ14 holds the pair (16384 - f, f) per column, yWeightQ14 and
// zWeightQ14 hold f per row and per plane.
#ifndef ZELT_VOLUME_RESIZE_RESIZE_8U_H
#define ZELT_VOLUME_RESIZE_RESIZE_8U_H

#include <cstdint>

// One source plane at the frame positions, into a frame buffer (top row,
// bottom row, left column, right column, each once), taps clamped to the
// volume.
void localResizeLinearFrame_8u(const uint8_t* srcPlane, int16_t* frameBuffer, int32_t srcStepElems,
                               int32_t srcWidth, int32_t srcHeight, int32_t W, int32_t H,
                               const int32_t* yRow, const int32_t* xIndex,
                               const int16_t* yWeightQ14, const int16_t* xWeightQ14,
                               int32_t top, int32_t bottom, int32_t left, int32_t right);
// One source plane at the interior positions, into a Q6 buffer of the given
// stride (values), through two Q6 row caches of at least Wi values.
void localResizeLinearInner_8u(const uint8_t* srcPlane, int16_t* out, int32_t srcStepElems, int32_t outStride,
                               int32_t Wi, int32_t Hi, const int32_t* yRow, const int32_t* xIndex,
                               const int16_t* yWeightQ14, const int16_t* xWeightQ14,
                               int16_t* rowCache0, int16_t* rowCache1);
// z blend of two frame buffers into the destination frame (box origin).
void localResizeBlendZFrame_8u(uint8_t* dst, int32_t dstStepElems, int32_t W, int32_t H, int32_t w,
                               const int16_t* frame0, const int16_t* frame1,
                               int32_t top, int32_t bottom, int32_t left, int32_t right);
// z blend of two Q6 interior buffers into the destination interior.
void localResizeBlendZInner_8u(uint8_t* dst, int32_t dstStepElems, int32_t Wi, int32_t Hi, int32_t w,
                               const int16_t* inner0, const int16_t* inner1, int32_t interiorStride);
// One source plane straight into the destination frame (box origin).
void localResizeLinearPlaneFrame_8u(const uint8_t* srcPlane, uint8_t* dst, int32_t srcStepElems,
                                    int32_t dstStepElems, int32_t srcWidth, int32_t srcHeight, int32_t W,
                                    int32_t H, const int32_t* yRow, const int32_t* xIndex,
                                    const int16_t* yWeightQ14, const int16_t* xWeightQ14,
                                    int32_t top, int32_t bottom, int32_t left, int32_t right);
// One source plane straight into the destination interior.
void localResizeLinearPlaneInner_8u(const uint8_t* srcPlane, uint8_t* dst, int32_t srcStepElems,
                                    int32_t dstStepElems, int32_t Wi, int32_t Hi, const int32_t* yRow,
                                    const int32_t* xIndex, const int16_t* yWeightQ14,
                                    const int16_t* xWeightQ14, int16_t* rowCache0, int16_t* rowCache1);

// Row kernels.  x pass: out[k] = (a*p + b*q + 128) >> 8 with a, b the bytes at
// xIndex[k] and xIndex[k] + 1 (never clamped; reads those two bytes only).
void localRowLinearX_8u(const uint8_t* row, int32_t n, const int32_t* xIndex, const int16_t* xWeightQ14,
                        int16_t* out);
// y blend to Q6: (upper*(16384 - w) + lower*w + 8192) >> 14.
void localRowBlend_8u_Q6(int16_t* out, int32_t n, int32_t w, const int16_t* upper, const int16_t* lower);
// y (or z) blend to 8 bits: (upper*(16384 - w) + lower*w + 524288) >> 20, saturated.
void localRowBlendTo_8u(uint8_t* out, int32_t n, int32_t w, const int16_t* upper, const int16_t* lower);

#endif  // ZELT_VOLUME_RESIZE_RESIZE_8U_H
