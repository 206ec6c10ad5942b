// Exports of the spherical harmonics: argument checks in their fixed order,
// then the kernels of sh_tables.cpp, sh_basis.cpp and sh_transform.cpp.
#include "frame/frame.h"
#include "sh/sh.h"

namespace {

// Works on the raw integer, so a value outside the two enumerators, from a caller's cast or from a
// block that was never initialised, is simply rejected.
inline bool knownMethod(uint32_t method) { return method == SH_METHOD_DIRECT || method == SH_METHOD_RECURRENCE; }

// The band and the state's method of a transform; a state whose method is
// neither of the two is refused here, before anything is read or written.
inline ZeltStatus checkTransformBand(uint32_t band, const SHState* pState) {
    // A local copy of the header is tested because the block may sit at an address not aligned for
    // SHState.
    const SHState h = ownSHLoadHeader(pState);
    // Both limits are needed. A recurrence state may be initialised above band 15, so with maxBand
    // 20 a request for band 18 passes the first test and is stopped by the second, which protects
    // the fixed work areas of the transforms.
    if (band > h.maxBand || band > kSHMaxEvalBand) return STATUS_OUT_OF_RANGE;
    // The transform loops return void and cannot report a refusal by zeltSH_32f, so the method has
    // to be settled here.
    if (!knownMethod(h.method)) return STATUS_OUT_OF_RANGE;
    return STATUS_OK;
}

// Reads through p, so callers test p itself for null first.
inline bool anyNull(const Planes3f* p) { return !p->plane[0] || !p->plane[1] || !p->plane[2]; }

}  // namespace

// On any failure *pSize is left untouched. For a recurrence state with maxBand 15 each table has
// 16 * 17 / 2 = 136 floats, or 544 bytes; with the 32-byte header of x86-64, table A starts at
// byte 32 and table B at byte 576.
extern "C" ZELT_API ZeltStatus ZELT_CALL zeltSHGetSize_32f(uint32_t maxBand, SHMethod method, int32_t* pSize) {
    if (!pSize) return STATUS_NULL_POINTER;
    if (method == SH_METHOD_DIRECT && maxBand > kSHMaxEvalBand) return STATUS_BAD_SIZE;
    // Must precede ownSHLayout, which accepts only the two known methods.
    if (!knownMethod(method)) return STATUS_OUT_OF_RANGE;
    const SHLayout layout = ownSHLayout(maxBand, method);
    // Compared while still 64 bits wide, so the narrowing cast below cannot lose anything.
    if (layout.size > INT32_MAX) return STATUS_BAD_SIZE;
    *pSize = static_cast<int32_t>(layout.size);
    return STATUS_OK;
}

// Repeats the checks of zeltSHGetSize_32f in the same order, so both accept the same requests. No
// block length is passed: the caller must supply at least the reported number of bytes.
extern "C" ZELT_API ZeltStatus ZELT_CALL zeltSHInit_32f(SHState* pState, uint32_t maxBand, SHMethod method) {
    if (!pState) return STATUS_NULL_POINTER;
    if (method == SH_METHOD_DIRECT && maxBand > kSHMaxEvalBand) return STATUS_BAD_SIZE;
    if (!knownMethod(method)) return STATUS_OUT_OF_RANGE;
    const SHLayout layout = ownSHLayout(maxBand, method);
    if (layout.size > INT32_MAX) return STATUS_BAD_SIZE;
    // Clear the whole block (the size is always even), then the header.
    uint8_t* block = reinterpret_cast<uint8_t*>(pState);
    // The count is in 16-bit units, hence half the byte size. This has to come before the table
    // fill, which expects cleared tables, and before the header is stored, which it would wipe.
    ownZero_16s(reinterpret_cast<int16_t*>(block), static_cast<int32_t>(layout.size / 2));
    // A direct state keeps both table pointers null; its kernel takes no tables.
    SHState h{maxBand, method, nullptr, nullptr};
    if (method == SH_METHOD_RECURRENCE) {
        // These are absolute addresses inside this block. A byte copy of the state would still
        // refer to the tables of the original, so a block that moves must be initialised again.
        h.pFactorA = reinterpret_cast<float*>(block + layout.offsetA);
        h.pFactorB = reinterpret_cast<float*>(block + layout.offsetB);
        ownSHFillTables(h.pFactorA, h.pFactorB, maxBand);
    }
    ownSHStoreHeader(pState, h);
    return STATUS_OK;
}

// Each direction yields (band + 1)^2 floats: for band 3, direction i fills 16 values from pDst +
// 16 * i. A zero len is an error, while a negative one reaches the kernel, which returns STATUS_OK
// and writes nothing.
extern "C" ZELT_API ZeltStatus ZELT_CALL zeltSH_32f(const float* pX, const float* pY, const float* pZ, int32_t len,
                                                    float* pDst, uint32_t band, const SHState* pState) {
    if (!pX || !pY || !pZ || !pDst || !pState) return STATUS_NULL_POINTER;
    if (len == 0) return STATUS_BAD_SIZE;
    const SHState h = ownSHLoadHeader(pState);
    // Only the state's own limit is tested here; the kernels themselves refuse bands above 15.
    if (band > h.maxBand) return STATUS_OUT_OF_RANGE;
    if (h.method == SH_METHOD_DIRECT) return localSHDirect_32f(pX, pY, pZ, len, pDst, band);
    if (h.method == SH_METHOD_RECURRENCE) return localSHRecurrence_32f(h.pFactorA, h.pFactorB, pX, pY, pZ, len, pDst, band);
    return STATUS_OUT_OF_RANGE;
}

extern "C" ZELT_API ZeltStatus ZELT_CALL zeltSHBand_32f(const float* pX, const float* pY, const float* pZ,
                                                        int32_t len, float* pDst, uint32_t band) {
    if (!pX || !pY || !pZ || !pDst) return STATUS_NULL_POINTER;
    // Tested before len, unlike in zeltSH_32f, so band 16 with len 0 gives STATUS_OUT_OF_RANGE. It
    // also guards the index into the 16-entry kernel table.
    if (band > kSHMaxEvalBand) return STATUS_OUT_OF_RANGE;
    if (len == 0) return STATUS_BAD_SIZE;
    const SHBandKernel kernel = kSHBandKernels[band];
    // Band 2 advances 5 floats per direction. The pointer-sized type keeps i * step from being
    // computed in 32 bits on x86-64.
    const intptr_t step = 2 * static_cast<intptr_t>(band) + 1;
    // A negative len runs no iterations and still ends in STATUS_OK.
    for (int32_t i = 0; i < len; ++i) kernel(pX[i], pY[i], pZ[i], pDst + i * step);
    return STATUS_OK;
}

extern "C" ZELT_API ZeltStatus ZELT_CALL zeltSHTFwd_32f_C1I(const float* pX, const float* pY, const float* pZ,
                                                            const float* pSrc, int32_t len, float* pSrcDstCoeffs,
                                                            uint32_t band, const SHState* pState) {
    if (!pX || !pY || !pZ || !pSrc || !pSrcDstCoeffs || !pState) return STATUS_NULL_POINTER;
    if (len == 0) return STATUS_BAD_SIZE;
    // Relies on STATUS_OK being zero: any other status is returned at once.
    if (ZeltStatus st = checkTransformBand(band, pState)) return st;
    // Comes after the band check, so an unusable band or state is reported even for a negative
    // len. The loop below needs len of at least 1.
    if (len < 0) return STATUS_OK;
    ownSHTFwd_C1I(pX, pY, pZ, pSrc, len, pSrcDstCoeffs, band, pState);
    return STATUS_OK;
}

extern "C" ZELT_API ZeltStatus ZELT_CALL zeltSHTFwd_32f_C3P3I(const float* pX, const float* pY, const float* pZ,
                                                              const float* pSrc, int32_t len,
                                                              const Planes3f* pSrcDstCoeffs, uint32_t band,
                                                              const SHState* pState) {
    if (!pX || !pY || !pZ || !pSrc || !pSrcDstCoeffs || !pState) return STATUS_NULL_POINTER;
    // Kept apart from the test above because it dereferences pSrcDstCoeffs.
    if (anyNull(pSrcDstCoeffs)) return STATUS_NULL_POINTER;
    if (len == 0) return STATUS_BAD_SIZE;
    if (ZeltStatus st = checkTransformBand(band, pState)) return st;
    if (len < 0) return STATUS_OK;
    // Views interleaved triples as three channels with stride 3: channel 2 of direction 4 is read
    // at src[2][12], which is pSrc[14].
    const float* const src[3] = {pSrc, pSrc + 1, pSrc + 2};
    ownSHTFwd_3I(pX, pY, pZ, src, 3, len, pSrcDstCoeffs->plane, band, pState);
    return STATUS_OK;
}

extern "C" ZELT_API ZeltStatus ZELT_CALL zeltSHTFwd_32f_P3I(const float* pX, const float* pY, const float* pZ,
                                                            const Planes3f* pSrc, int32_t len,
                                                            const Planes3f* pSrcDstCoeffs, uint32_t band,
                                                            const SHState* pState) {
    if (!pX || !pY || !pZ || !pSrc || !pSrcDstCoeffs || !pState) return STATUS_NULL_POINTER;
    if (anyNull(pSrc) || anyNull(pSrcDstCoeffs)) return STATUS_NULL_POINTER;
    if (len == 0) return STATUS_BAD_SIZE;
    if (ZeltStatus st = checkTransformBand(band, pState)) return st;
    if (len < 0) return STATUS_OK;
    const float* const src[3] = {pSrc->plane[0], pSrc->plane[1], pSrc->plane[2]};
    // Planar input differs from the interleaved case only in its stride of 1 and its separate
    // channel pointers.
    ownSHTFwd_3I(pX, pY, pZ, src, 1, len, pSrcDstCoeffs->plane, band, pState);
    return STATUS_OK;
}

extern "C" ZELT_API ZeltStatus ZELT_CALL zeltSHTInv_32f_C1(const float* pCoeffs, uint32_t band, const float* pX,
                                                           const float* pY, const float* pZ, float* pDst,
                                                           int32_t len, const SHState* pState) {
    if (!pCoeffs || !pX || !pY || !pZ || !pDst || !pState) return STATUS_NULL_POINTER;
    if (len == 0) return STATUS_BAD_SIZE;
    if (ZeltStatus st = checkTransformBand(band, pState)) return st;
    if (len < 0) return STATUS_OK;
    ownSHTInv_C1(pCoeffs, band, pX, pY, pZ, pDst, len, pState);
    return STATUS_OK;
}

extern "C" ZELT_API ZeltStatus ZELT_CALL zeltSHTInv_32f_P3(const Planes3f* pCoeffs, uint32_t band, const float* pX,
                                                           const float* pY, const float* pZ, const Planes3f* pDst,
                                                           int32_t len, const SHState* pState) {
    if (!pCoeffs || !pX || !pY || !pZ || !pDst || !pState) return STATUS_NULL_POINTER;
    if (anyNull(pCoeffs) || anyNull(pDst)) return STATUS_NULL_POINTER;
    if (len == 0) return STATUS_BAD_SIZE;
    if (ZeltStatus st = checkTransformBand(band, pState)) return st;
    if (len < 0) return STATUS_OK;
    const float* const coeffs[3] = {pCoeffs->plane[0], pCoeffs->plane[1], pCoeffs->plane[2]};
    ownSHTInv_3(coeffs, band, pX, pY, pZ, pDst->plane, 1, len, pState);
    return STATUS_OK;
}

extern "C" ZELT_API ZeltStatus ZELT_CALL zeltSHTInv_32f_P3C3(const Planes3f* pCoeffs, uint32_t band, const float* pX,
                                                             const float* pY, const float* pZ, float* pDst,
                                                             int32_t len, const SHState* pState) {
    if (!pCoeffs || !pX || !pY || !pZ || !pDst || !pState) return STATUS_NULL_POINTER;
    // Only the coefficients are planar here; the interleaved destination is a single pointer,
    // already tested.
    if (anyNull(pCoeffs)) return STATUS_NULL_POINTER;
    if (len == 0) return STATUS_BAD_SIZE;
    if (ZeltStatus st = checkTransformBand(band, pState)) return st;
    if (len < 0) return STATUS_OK;
    const float* const coeffs[3] = {pCoeffs->plane[0], pCoeffs->plane[1], pCoeffs->plane[2]};
    // With stride 3, direction 5 is written to pDst[15], pDst[16] and pDst[17].
    float* const dst[3] = {pDst, pDst + 1, pDst + 2};
    ownSHTInv_3(coeffs, band, pX, pY, pZ, dst, 3, len, pState);
    return STATUS_OK;
}
