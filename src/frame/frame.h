// Internal interface of the library frame: allocation wrappers over the core
// library and the internal vector helpers.  None of this is exported.
#ifndef ZELT_FRAME_FRAME_H
#define ZELT_FRAME_FRAME_H

#include <cstdint>

#include "zelt.h"
#include "zelcore.h"

// A float32 element that may lie at any byte address.  Arrays off a 4-byte
// boundary are valid input for several helpers and kernels (they choose their
// own paths); accessing them through this type keeps the compiler from
// assuming natural alignment (no aligned vector code on such addresses).
typedef float float_u __attribute__((aligned(1)));

// The address of p as an integer, for the path choices by alignment.
inline uintptr_t ownAddress(const void* p) { return reinterpret_cast<uintptr_t>(p); }
// True when every address is on a 16-byte boundary.
template <class... P>
inline bool ownAll16(const P*... p) {
    return (((ownAddress(p) & 15) == 0) && ...);
}

// Allocation wrappers.  A count below 1, or one whose byte size does not fit a
// positive int32, gives null without a call to the core library.  Blocks are
// neither aligned beyond what zelMalloc gives nor cleared.
void* ownAllocArray8(int32_t count);
void* ownAllocArray4(int32_t count);
void* ownAllocBytes(int32_t count);
// Releases a block from one of the allocators; null is passed on (a no-op).
void ownFreeBlock(void* p);

// Checked helpers: STATUS_NULL_POINTER for a null pointer (in argument order),
// else STATUS_BAD_SIZE for n < 1, else STATUS_OK after the work.
ZeltStatus ownZero_16s(int16_t* p, int32_t n);
ZeltStatus ownZero_32f(float* p, int32_t n);
ZeltStatus ownCopy_32f(const float* src, float* dst, int32_t n);
ZeltStatus ownCopy_8u(const uint8_t* src, uint8_t* dst, int32_t n);
// p[i] = c * p[i]; c == 1 leaves p untouched, c == +-0 clears to +0.0.
ZeltStatus ownScaleInPlace_32f(float c, float* p, int32_t n);
// dst[i] = c * src[i]; c == 1 copies bit for bit, c == +-0 clears to +0.0.
ZeltStatus ownScale_32f(const float* src, float c, float* dst, int32_t n);
// dst[i] = src[i] + dst[i].
ZeltStatus ownAddInPlace_32f(const float* src, float* dst, int32_t n);
// *pResult = float32 dot product with the address-dependent dealing of the
// products into sixteen partial sums (see ownDotProdKernel_32f).
ZeltStatus ownDotProd_32f(const float* a, const float* b, int32_t n, float* pResult);

// Unchecked kernels; counts are at least 1.
void ownZeroBytes(void* p, int32_t nbytes);
// Non-temporal stores for ranges above 2 MiB that exceed the largest cache;
// returns true when it took them.
bool ownZeroBytesLarge(void* p, int32_t nbytes);
void ownCopyBytes(const void* src, void* dst, int32_t nbytes);
void ownCopyBytesRep(const void* src, void* dst, int32_t nbytes);
void ownDotProdKernel_32f(const float* a, const float* b, int32_t n, float* pResult);

// Byte count above which clears consult the largest cache.
constexpr int32_t kLargeClearBytes = 2097152;
// Byte count from which copies use string moves.
constexpr int32_t kRepCopyBytes = 32768;

#endif  // ZELT_FRAME_FRAME_H
