// Row-block copy of the nearest path: the path decision (small rows, regular
// vector copy, non-temporal copy for very large blocks) and the largest-cache
// lookup through the processor's cache descriptors.  The lookup is a template
// parameter of the decision so that tests can stand in for the processor.
#ifndef ZELT_VOLUME_RESIZE_RESIZE_COPY_H
#define ZELT_VOLUME_RESIZE_RESIZE_COPY_H

#include <cstdint>

#include "volume/resize/resize.h"

// Registers returned by one cpuid leaf.
struct CpuidRegs {
    uint32_t eax, ebx, ecx, edx;
};

// Largest cache [bytes] named by the descriptors of cpuid leaf 2, for the
// vendor whose descriptor codes the table holds (leaf 0); 0 when the vendor
// differs, leaf 2 needs more than one execution, or no listed descriptor is
// reported.
int32_t localCacheSizeFromDescriptors(const CpuidRegs& leaf0, const CpuidRegs& leaf2);

// The processor's answer, asked afresh at every call.
struct CpuidCacheProbe {
    static int32_t largestCacheBytes();
};

enum class CopyPath { kSmall, kRegular, kNonTemporal };

// Copies of at least this many bytes consult the largest cache.
constexpr int64_t kCopyCacheTestBytes = 1048576;

// The decision of localCopy2D.  *pRowBytes and *pRows receive the rows as they
// are copied (contiguous rows on both sides are merged into one).
template <class CacheProbe>
CopyPath localCopy2DPath(int32_t srcStep, int32_t dstStep, int64_t rowBytes, int32_t rows, int64_t* pRowBytes,
                         int32_t* pRows) {
    int64_t total = rowBytes * rows;
    *pRowBytes = rowBytes;
    *pRows = rows;
    // Blocks beyond the int32 range go around the caches, unmerged.
    if (total > INT32_MAX) return CopyPath::kNonTemporal;
    if (srcStep == rowBytes && dstStep == rowBytes) {
        *pRowBytes = total;
        *pRows = 1;
    }
    if (*pRowBytes < 64) return CopyPath::kSmall;
    if (total < kCopyCacheTestBytes) return CopyPath::kRegular;
    int32_t cache = CacheProbe::largestCacheBytes();
    if (cache <= 0 || static_cast<int32_t>(total) < (cache >> 1)) return CopyPath::kRegular;
    return CopyPath::kNonTemporal;
}

// The three copy paths, row by row (row j from src + j * srcStep to
// dst + j * dstStep).  The regular path reads only the bytes of its rows.
void localCopyRowsSmall(const uint8_t* src, ptrdiff_t srcStep, uint8_t* dst, ptrdiff_t dstStep, int64_t rowBytes,
                        int32_t rows);
void localCopyRowsRegular(const uint8_t* src, ptrdiff_t srcStep, uint8_t* dst, ptrdiff_t dstStep, int64_t rowBytes,
                          int32_t rows);
void localCopyRowsNonTemporal(const uint8_t* src, ptrdiff_t srcStep, uint8_t* dst, ptrdiff_t dstStep,
                              int64_t rowBytes, int32_t rows);

template <class CacheProbe>
void localCopy2DWith(const uint8_t* src, int32_t srcStep, uint8_t* dst, int32_t dstStep, int64_t rowBytes,
                     int32_t rows) {
    // A block copied onto itself is left as it is.
    if (src == dst && srcStep == dstStep) return;
    int64_t n;
    int32_t r;
    switch (localCopy2DPath<CacheProbe>(srcStep, dstStep, rowBytes, rows, &n, &r)) {
    case CopyPath::kSmall: localCopyRowsSmall(src, srcStep, dst, dstStep, n, r); break;
    case CopyPath::kRegular: localCopyRowsRegular(src, srcStep, dst, dstStep, n, r); break;
    case CopyPath::kNonTemporal: localCopyRowsNonTemporal(src, srcStep, dst, dstStep, n, r); break;
    }
}

#endif  // ZELT_VOLUME_RESIZE_RESIZE_COPY_H
