// Internal interface of the spherical harmonics: state layout, factor-table
// fill, basis kernels (closed form and recurrence), single-band kernels and
// the transform loops.  None of this is exported.
#ifndef ZELT_SH_SH_H
#define ZELT_SH_SH_H

#include <cstdint>
#include <cstring>

#include "zelt.h"

// Largest band any evaluation can produce; the work areas of the transforms
// hold (kSHMaxEvalBand + 1)^2 floats.
constexpr uint32_t kSHMaxEvalBand = 15;
constexpr int32_t kSHWorkFloats = (kSHMaxEvalBand + 1) * (kSHMaxEvalBand + 1);

// Where the factor tables of a recurrence state lie, as byte offsets from the
// start of the block, and how many bytes the block takes.  Offsets are fixed
// (the header rounded up to 16, then table B at the next multiple of 16 after
// table A), so the tables stay inside the reported size whatever the block's
// address.
struct SHLayout {
    int64_t tableCount;  // T = (maxBand + 1)(maxBand + 2) / 2 entries per table
    int64_t offsetA;     // [bytes]
    int64_t offsetB;     // [bytes]
    int64_t size;        // [bytes], the figure zeltSHGetSize_32f reports
};

// Header size rounded up to a multiple of 16 [bytes]: 16 on 32-bit x86, 32 on x86-64.
constexpr int64_t kSHHeaderBytes16 = (sizeof(SHState) + 15) & ~int64_t(15);

// A state block may start at any address, so its header and its tables are
// read and written as bytes (plain loads and stores on x86, without the
// alignment that the record and float types would otherwise promise).
inline SHState ownSHLoadHeader(const SHState* p) {
    SHState h;
    std::memcpy(&h, p, sizeof h);
    return h;
}
inline void ownSHStoreHeader(SHState* p, const SHState& h) { std::memcpy(p, &h, sizeof h); }
inline float ownSHLoad(const float* p) {
    float v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
inline void ownSHStore(float* p, float v) { std::memcpy(p, &v, sizeof v); }

// Layout of the block for a method that has already been checked (0 or 1).
// Computed in 64 bits; a size above INT32_MAX means the request is refused.
SHLayout ownSHLayout(uint32_t maxBand, uint32_t method);

// Fills the recurrence tables of bands 0 to maxBand.  pA and pB hold T
// entries each and have been cleared; band l starts at entry l(l+1)/2.
void ownSHFillTables(float* pA, float* pB, uint32_t maxBand);

// Basis kernels: for directions 0 to len - 1, (band + 1)^2 values each at
// pDst + i (band + 1)^2, index l*l + l + m.  band above 15 gives
// STATUS_OUT_OF_RANGE, len below 1 STATUS_OK, both with nothing written.
// Pointers are not tested.
ZeltStatus localSHDirect_32f(const float* pX, const float* pY, const float* pZ, int32_t len, float* pDst,
                             uint32_t band);
ZeltStatus localSHRecurrence_32f(const float* pA, const float* pB, const float* pX, const float* pY,
                                 const float* pZ, int32_t len, float* pDst, uint32_t band);

// Single-band kernel for one direction: writes the 2L + 1 values of band L
// (L at most 15) to pDst.  One entry per band in a table of 16.
typedef void (*SHBandKernel)(float x, float y, float z, float* pDst);
extern const SHBandKernel kSHBandKernels[kSHMaxEvalBand + 1];

// Transform loops, arguments already checked (len >= 1, band <= 15 and
// within the state).  Each direction's basis goes through zeltSH_32f.
void ownSHTFwd_C1I(const float* pX, const float* pY, const float* pZ, const float* pSrc, int32_t len,
                   float* pCoeffs, uint32_t band, const SHState* pState);
// Three channels; channel c of direction i is pSrc[c][i * srcStride].
void ownSHTFwd_3I(const float* pX, const float* pY, const float* pZ, const float* const pSrc[3],
                  int32_t srcStride, int32_t len, float* const pCoeffs[3], uint32_t band, const SHState* pState);
void ownSHTInv_C1(const float* pCoeffs, uint32_t band, const float* pX, const float* pY, const float* pZ,
                  float* pDst, int32_t len, const SHState* pState);
// Three channels; channel c of direction i goes to pDst[c][i * dstStride].
void ownSHTInv_3(const float* const pCoeffs[3], uint32_t band, const float* pX, const float* pY,
                 const float* pZ, float* const pDst[3], int32_t dstStride, int32_t len, const SHState* pState);

#endif  // ZELT_SH_SH_H
