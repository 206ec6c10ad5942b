// Test double of the core support library.  It replaces the real one in the
// test programs: it counts calls and bytes, can fail the k-th allocation,
// reports blocks still outstanding, and steers the thread count and the
// largest-cache answer.  All of it is thread-safe.
#ifndef ZELT_TESTS_ZELCORE_DOUBLE_H
#define ZELT_TESTS_ZELCORE_DOUBLE_H

#include <cstdint>

#include "zelcore.h"

namespace zeltcore_double {

struct Counters {
    int64_t mallocCalls;      // calls of zelMalloc
    int64_t freeCalls;        // calls of zelFree (null included)
    int64_t bytesRequested;   // sum of the sizes asked for
    int32_t lastRequest;      // size of the last zelMalloc call
    int64_t outstanding;      // blocks handed out and not yet released
    int64_t cacheQueries;     // calls of zelGetMaxCacheSizeB
    int64_t threadQueries;    // calls of ownGetNumThreads
    int64_t featureQueries;   // calls of zelGetEnabledCpuFeatures
};

// Back to the defaults: real thread count and cache size, no failures,
// counters at zero (outstanding blocks are kept).
void reset();
Counters counters();
// Fails the k-th zelMalloc call from now (1 = the next one); 0 disables.
void failAllocationAt(int64_t k);
// Fails every zelMalloc call from the k-th on; 0 disables.
void failAllocationsFrom(int64_t k);
// Thread count reported by ownGetNumThreads; 0 restores the runtime's figure.
void setNumThreads(int32_t n);
// Answer of zelGetMaxCacheSizeB: status and size; reset() restores the real one.
void setMaxCache(int32_t status, int32_t sizeBytes);

// Restores the defaults when a test ends.
struct Scope {
    Scope() { reset(); }
    ~Scope() { reset(); }
};

}  // namespace zeltcore_double

#endif
