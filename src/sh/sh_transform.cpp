// Forward and inverse spherical-harmonic transforms: per direction, the basis
// through zeltSH_32f, then the internal vector helpers.  The work areas live
// on the stack for the call; the basis area is 32-byte aligned, so the dot
// product's dealing depends only on where the caller's coefficients lie.
#include "frame/frame.h"
#include "sh/sh.h"

namespace {
// Bands 0 to band hold 2l + 1 coefficients each, which sum to (band + 1)^2: band 2 gives 1 + 3 + 5
// = 9.
inline int32_t coeffCount(uint32_t band) { return static_cast<int32_t>((band + 1) * (band + 1)); }
}  // namespace

// Accumulates into pCoeffs without clearing it, so the caller sets the starting values and can
// split a set of directions over several calls. With len 0 the coefficients stay as they were.
void ownSHTFwd_C1I(const float* pX, const float* pY, const float* pZ, const float* pSrc, int32_t len,
                   float* pCoeffs, uint32_t band, const SHState* pState) {
    // Precondition: (band + 1)^2 must not exceed kSHWorkFloats.
    alignas(32) float basis[kSHWorkFloats];
    const int32_t K = coeffCount(band);
    for (int32_t i = 0; i < len; ++i) {
        zeltSH_32f(pX + i, pY + i, pZ + i, 1, basis, band, pState);
        // Scaling may overwrite the basis because the next direction evaluates it afresh.
        ownScaleInPlace_32f(pSrc[i], basis, K);
        ownAddInPlace_32f(basis, pCoeffs, K);
    }
}

void ownSHTFwd_3I(const float* pX, const float* pY, const float* pZ, const float* const pSrc[3],
                  int32_t srcStride, int32_t len, float* const pCoeffs[3], uint32_t band, const SHState* pState) {
    alignas(32) float basis[kSHWorkFloats];
    // The unscaled basis has to survive all three channels, so each product goes to a second area.
    alignas(32) float scaled[kSHWorkFloats];
    const int32_t K = coeffCount(band);
    for (int32_t i = 0; i < len; ++i) {
        zeltSH_32f(pX + i, pY + i, pZ + i, 1, basis, band, pState);
        // Widened before multiplying, so a long strided source cannot wrap 32 bits. The stride
        // counts floats: i = 2 with stride 3 addresses element 6.
        const intptr_t at = static_cast<intptr_t>(i) * srcStride;
        for (int c = 0; c < 3; ++c) {
            ownScale_32f(basis, pSrc[c][at], scaled, K);
            ownAddInPlace_32f(scaled, pCoeffs[c], K);
        }
    }
}

void ownSHTInv_C1(const float* pCoeffs, uint32_t band, const float* pX, const float* pY, const float* pZ,
                  float* pDst, int32_t len, const SHState* pState) {
    alignas(32) float basis[kSHWorkFloats];
    const int32_t K = coeffCount(band);
    for (int32_t i = 0; i < len; ++i) {
        zeltSH_32f(pX + i, pY + i, pZ + i, 1, basis, band, pState);
        // Sample i is the sum over K of basis times coefficient.
        ownDotProd_32f(basis, pCoeffs, K, pDst + i);
    }
}

void ownSHTInv_3(const float* const pCoeffs[3], uint32_t band, const float* pX, const float* pY,
                 const float* pZ, float* const pDst[3], int32_t dstStride, int32_t len, const SHState* pState) {
    alignas(32) float basis[kSHWorkFloats];
    const int32_t K = coeffCount(band);
    for (int32_t i = 0; i < len; ++i) {
        zeltSH_32f(pX + i, pY + i, pZ + i, 1, basis, band, pState);
        const intptr_t at = static_cast<intptr_t>(i) * dstStride;
        // One basis evaluation serves all three channels; only the coefficient set and the
        // destination change.
        for (int c = 0; c < 3; ++c) ownDotProd_32f(basis, pCoeffs[c], K, pDst[c] + at);
    }
}
