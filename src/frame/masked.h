// Internal interface of the masked per-ray vector primitives: every kernel
// variant and the path choice of the front ends, so that tests can run each
// path on purpose.  None of this is exported.
//
// Preconditions of every kernel (the front ends check them): no pointer is
// null, the three plane pointers of a Planes3f each point to len floats, and
// len >= 1.  Arrays may start at any byte address; only the path choice
// below looks at addresses.
#ifndef ZELT_FRAME_MASKED_H
#define ZELT_FRAME_MASKED_H

#include <cstdint>

#include "frame/frame.h"
#include "zelt.h"

// ---------------------------------------------------------------------------
// Complement masking: element i receives bits(result) & ~bits(pMask[i]).
// ---------------------------------------------------------------------------

// pSrcDst[i] = pSrcDst[i] / pSrc[i] through the reciprocal estimate and one
// refinement step (zero, infinite and out-of-range divisors handled apart).
// Returns 1 when a zero divisor was met in a block that was computed, else 0.
int32_t ownDiv_32f_C1IM(const float* pSrc, const int32_t* pMask, float* pSrcDst, int32_t len);
// pDst[i] = (x0 y0 + x1 y1) + x2 y2.  Returns 0.
int32_t ownDot_32f_P3C1M(const Planes3f* pSrc1, const Planes3f* pSrc2, const int32_t* pMask,
                         float* pDst, int32_t len);
// plane c [i] = plane c [i] * pSrc[i] for c = 0, 1, 2.  Returns 0.
int32_t ownMul_32f_C1P3IM(const float* pSrc, const int32_t* pMask, const Planes3f* pSrcDst, int32_t len);

// ---------------------------------------------------------------------------
// Sign-tested masks: element i is active when pMask[i] >= 0.
// ---------------------------------------------------------------------------

// General paths: scalar elements up to the reference array's 32-byte
// boundary, blocks of 16, scalar rest (see ownGeneralSpan).  Return 0.
int32_t ownMul_32f_C1IM(const float* pSrc, const int32_t* pMask, float* pSrcDst, int32_t len);
int32_t ownAddMulMul_32f_AC1P3IM_General(const float* pCoef, const float* pSrc, const Planes3f* pSrc3,
                                         const int32_t* pMask, const Planes3f* pSrcDst, int32_t len);
int32_t ownDistAttenuationSO_32f_M_General(const float* pOrigin, const Planes3f* pPoint,
                                           const int32_t* pMask, float* pDst, int32_t len);
int32_t ownDotChangeNorm_32f_IM_General(const Planes3f* pDir, const int32_t* pMask, const Planes3f* pNorm,
                                        float* pDot, int32_t len);

// 4-lane kernels.  Further preconditions: len is a multiple of 4 and the
// arrays of the matching ownTakes...Aligned test start on 16-byte
// boundaries.  Return 0.
int32_t ownAddMulMul_32f_AC1P3IM_Aligned(const float* pCoef, const float* pSrc, const Planes3f* pSrc3,
                                         const int32_t* pMask, const Planes3f* pSrcDst, int32_t len);
int32_t ownDistAttenuationSO_32f_M_Aligned(const float* pOrigin, const Planes3f* pPoint,
                                           const int32_t* pMask, float* pDst, int32_t len);
int32_t ownDotChangeNorm_32f_IM_Aligned(const Planes3f* pDir, const int32_t* pMask, const Planes3f* pNorm,
                                        float* pDot, int32_t len);

// ---------------------------------------------------------------------------
// Path choice
// ---------------------------------------------------------------------------

// Elements [begin, end) of the general path go in blocks of 16 (end - begin
// is a multiple of 16); the others take the scalar rule.  With a = address of
// the reference array modulo 32: all scalar (begin = end = 0) when len < 16,
// when a is not a multiple of 4, or when len < h + 16; otherwise begin = h =
// (32 - a) / 4 (0 for a = 0) and end = len - (len - h) mod 16.
struct localBlockSpan {
    int32_t begin;
    int32_t end;
};
inline localBlockSpan ownGeneralSpan(const void* ref, int32_t len) {
    const uint32_t a = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(ref) & 31);
    if (len < 16 || (a & 3) != 0) return {0, 0};
    const int32_t h = a != 0 ? static_cast<int32_t>((32 - a) / 4) : 0;
    if (len - 16 < h) return {0, 0};
    return {h, len - (len - h) % 16};
}

// The 4-lane kernels run when len is a multiple of 4 and these arrays start
// on 16-byte boundaries (the planes of pSrc3 are not looked at).
inline bool ownTakesAddMulMulAligned(const float* pSrc, const int32_t* pMask, const Planes3f* pSrcDst,
                                     int32_t len) {
    return len % 4 == 0 && ownAll16(pSrc, pMask, pSrcDst->plane[0], pSrcDst->plane[1], pSrcDst->plane[2]);
}
inline bool ownTakesDistAttenuationAligned(const Planes3f* pPoint, const int32_t* pMask, const float* pDst,
                                           int32_t len) {
    return len % 4 == 0 && ownAll16(pDst, pMask, pPoint->plane[0], pPoint->plane[1], pPoint->plane[2]);
}
inline bool ownTakesDotChangeNormAligned(const Planes3f* pDir, const int32_t* pMask, const Planes3f* pNorm,
                                         const float* pDot, int32_t len) {
    return len % 4 == 0 && ownAll16(pDir->plane[0], pDir->plane[1], pDir->plane[2], pMask, pDot,
                                      pNorm->plane[0], pNorm->plane[1], pNorm->plane[2]);
}

#endif  // ZELT_FRAME_MASKED_H
