// Front ends of the masked per-ray vector primitives: argument checks in
// argument order, then the path choice, then the kernel.
#include "frame/masked.h"

// The kernel's 0 or 1 selects the status, and the warning does not mean the work stopped: all len
// elements are still written. A zero divisor under a mask of -1 counts too when its block is
// computed, as with len = 16, whereas len = 8 with eight negative masks skips the division and
// returns STATUS_OK.
extern "C" ZELT_API ZeltStatus ZELT_CALL zeltDiv_32f_C1IM(const float* pSrc, const int32_t* pMask,
                                                          float* pSrcDst, int32_t len) {
    if (!pSrc || !pMask || !pSrcDst) return STATUS_NULL_POINTER;
    // The kernels require len >= 1, so a zero or negative length ends here with no array touched.
    // A null pointer is still reported for such a length, because that test comes first.
    if (len < 1) return STATUS_OK;
    return ownDiv_32f_C1IM(pSrc, pMask, pSrcDst, len) ? STATUS_WARN_EMPTY_OR_ZERO : STATUS_OK;
}

// The mask works bit by bit: 0 keeps the dot product, -1 gives +0.0, and 0x80000000 clears just
// the sign, turning -2.0 into 2.0.
extern "C" ZELT_API ZeltStatus ZELT_CALL zeltDot_32f_P3C1M(const Planes3f* pSrc1, const Planes3f* pSrc2,
                                                           const int32_t* pMask, float* pDst, int32_t len) {
    if (!pSrc1 || !pSrc2 || !pMask || !pDst) return STATUS_NULL_POINTER;
    if (len < 1) return STATUS_OK;
    return ownDot_32f_P3C1M(pSrc1, pSrc2, pMask, pDst, len);
}

extern "C" ZELT_API ZeltStatus ZELT_CALL zeltMul_32f_C1P3IM(const float* pSrc, const int32_t* pMask,
                                                            const Planes3f* pSrcDst, int32_t len) {
    if (!pSrc || !pMask || !pSrcDst) return STATUS_NULL_POINTER;
    if (len < 1) return STATUS_OK;
    return ownMul_32f_C1P3IM(pSrc, pMask, pSrcDst, len);
}

// Here the mask counts by sign alone, so 5 is active. An inactive product is multiplied by 0.0,
// not cleared: -6.0 becomes -0.0, and an infinity becomes NaN.
extern "C" ZELT_API ZeltStatus ZELT_CALL zeltMul_32f_C1IM(const float* pSrc, const int32_t* pMask,
                                                          float* pSrcDst, int32_t len) {
    if (!pSrc || !pMask || !pSrcDst) return STATUS_NULL_POINTER;
    if (len < 1) return STATUS_OK;
    return ownMul_32f_C1IM(pSrc, pMask, pSrcDst, len);
}

extern "C" ZELT_API ZeltStatus ZELT_CALL zeltAddMulMul_32f_AC1P3IM(const float* pCoef, const float* pSrc,
                                                                   const Planes3f* pSrc3, const int32_t* pMask,
                                                                   const Planes3f* pSrcDst, int32_t len) {
    if (!pCoef || !pSrc || !pSrc3 || !pMask || !pSrcDst) return STATUS_NULL_POINTER;
    if (len < 1) return STATUS_OK;
    // The 4-lane kernel has no tail loop and uses aligned loads, so len = 6 or an array off a
    // 16-byte boundary must go to the general path. The kernels multiply in different orders, so
    // the last bits may depend on the addresses.
    if (ownTakesAddMulMulAligned(pSrc, pMask, pSrcDst, len))
        return ownAddMulMul_32f_AC1P3IM_Aligned(pCoef, pSrc, pSrc3, pMask, pSrcDst, len);
    return ownAddMulMul_32f_AC1P3IM_General(pCoef, pSrc, pSrc3, pMask, pSrcDst, len);
}

extern "C" ZELT_API ZeltStatus ZELT_CALL zeltDistAttenuationSO_32f_M(const float* pOrigin, const Planes3f* pPoint,
                                                                     const int32_t* pMask, float* pDst,
                                                                     int32_t len) {
    if (!pOrigin || !pPoint || !pMask || !pDst) return STATUS_NULL_POINTER;
    if (len < 1) return STATUS_OK;
    // pOrigin is left out of the test because its three floats are read singly. The 4-lane kernel
    // turns a NaN distance into 1.0, while the general path's scalar rule keeps the NaN.
    if (ownTakesDistAttenuationAligned(pPoint, pMask, pDst, len))
        return ownDistAttenuationSO_32f_M_Aligned(pOrigin, pPoint, pMask, pDst, len);
    return ownDistAttenuationSO_32f_M_General(pOrigin, pPoint, pMask, pDst, len);
}

extern "C" ZELT_API ZeltStatus ZELT_CALL zeltDotChangeNorm_32f_IM(const Planes3f* pDir, const int32_t* pMask,
                                                                  const Planes3f* pNorm, float* pDot,
                                                                  int32_t len) {
    if (!pDir || !pMask || !pNorm || !pDot) return STATUS_NULL_POINTER;
    if (len < 1) return STATUS_OK;
    if (ownTakesDotChangeNormAligned(pDir, pMask, pNorm, pDot, len))
        return ownDotChangeNorm_32f_IM_Aligned(pDir, pMask, pNorm, pDot, len);
    return ownDotChangeNorm_32f_IM_General(pDir, pMask, pNorm, pDot, len);
}
