// Cubic kernels of the volume resize (Lagrange, B-spline, Catmull-Rom and the
// B = 1/2, C = 3/10 cubic; the mode enters only through the weight tables).
// All element types compute in float32: an 8u or 16u sample is converted
// exactly, every product and sum is one float32 operation in the grouping
// stated, which decides the last bit.
//
// No kernel tests its arguments.  Steps are in elements and may be negative;
// yRow holds source row numbers; srcWidth and srcHeight are those of the
// whole source volume.  Tables passed "+top" / "+left" start at the entry of
// the first interior row or column (weights: four float32 per entry).
//
// Frame buffer layout: the top rows (W values each), the bottom rows (W
// each), then each left column's values at rows top .. H-bottom-1, then each
// right column's; with top + bottom >= H the column groups are empty.  Where
// groups overlap (a source of fewer than 3 voxels along an axis), the later
// group decides the destination voxel.
#ifndef ZELT_VOLUME_RESIZE_RESIZE_CUBIC_H
#define ZELT_VOLUME_RESIZE_RESIZE_CUBIC_H

#include <cstdint>

#define ZELT_RESIZE_CUBIC_KERNELS(T, S)                                                                            \
    /* One source plane at the frame positions into a frame buffer; taps clamped into the volume. */              \
    void localResizeCubicFrame_##S(const T* srcPlane, float* frameBuffer, int32_t srcStepElems, int32_t srcWidth, \
                                   int32_t srcHeight, int32_t W, int32_t H, const int32_t* yRow,                  \
                                   const int32_t* xIndex, const float* yWeights, const float* xWeights,           \
                                   int32_t topClamp, int32_t bottomClamp, int32_t leftClamp, int32_t rightClamp,  \
                                   int32_t top, int32_t bottom, int32_t left, int32_t right);                     \
    /* One source plane at the interior positions through a ring of four row caches (Wi values each). */        \
    void localResizeCubicInner_##S(const T* srcPlane, float* out, int32_t srcStepElems, int32_t interiorStride,   \
                                   int32_t Wi, int32_t Hi, const int32_t* yRow, const int32_t* xIndex,            \
                                   const float* yWeights, const float* xWeights, float* rowCache0,                \
                                   float* rowCache1, float* rowCache2, float* rowCache3);                         \
    /* z combination of four frame buffers into the destination frame (box origin). */                           \
    void localResizeCubicZFrame_##S(T* dst, int32_t dstStepElems, int32_t W, int32_t H, const float* zWeights,    \
                                    const float* a, const float* b, const float* c, const float* d,               \
                                    int32_t topClamp, int32_t bottomClamp, int32_t leftClamp, int32_t rightClamp, \
                                    int32_t top, int32_t bottom, int32_t left, int32_t right);                    \
    /* z combination of four interior buffers into the destination interior. */                                   \
    void localResizeCubicZInner_##S(T* dst, int32_t dstStepElems, int32_t Wi, int32_t Hi, const float* zWeights,  \
                                    const float* a, const float* b, const float* c, const float* d,               \
                                    int32_t interiorStride);                                                      \
    /* x pass: the first n - n%4 outputs are (p0 + p1) + (p2 + p3), the others (p0 + p2) + (p1 + p3). */           \
    void localRowCubicX_##S(const T* row, int32_t n, const int32_t* xIndex, const float* xWeights, float* out);

ZELT_RESIZE_CUBIC_KERNELS(uint8_t, 8u)
ZELT_RESIZE_CUBIC_KERNELS(uint16_t, 16u)
ZELT_RESIZE_CUBIC_KERNELS(float, 32f)
#undef ZELT_RESIZE_CUBIC_KERNELS

// y pass shared by every element type: out[k] = (w0*r0[k] + w1*r1[k]) + (w2*r2[k] + w3*r3[k]).
void localRowCubicY_32f(float* out, int32_t n, const float* w, const float* r0, const float* r1, const float* r2,
                        const float* r3);

#endif  // ZELT_VOLUME_RESIZE_RESIZE_CUBIC_H
