// Counting, steerable test double of the core support library.
#include "zelcore_double.h"

#include <omp.h>

#include <cstdlib>
#include <mutex>
#include <unordered_set>

namespace {
// Guards all the state below. It is not recursive, so a function that holds it must not call
// another that takes it.
std::mutex gLock;
zeltcore_double::Counters gCounters{};
// Created on first use and never deleted, so it outlives static destructors that still release
// blocks.
std::unordered_set<void*>* gLive = nullptr;
int64_t gFailAt = 0;     // countdown to one failing call
int64_t gFailFrom = 0;   // countdown to the first of all failing calls
int32_t gThreads = 0;
bool gCacheSet = false;
int32_t gCacheStatus = 0;
int32_t gCacheSize = 0;

// Takes no lock itself: the caller must already hold gLock.
std::unordered_set<void*>& live() {
    if (!gLive) gLive = new std::unordered_set<void*>();
    return *gLive;
}
}  // namespace

namespace zeltcore_double {
void reset() {
    std::lock_guard<std::mutex> g(gLock);
    // Blocks from before the reset stay in the live set, so zeroing this count would let their
    // later release drive it negative.
    int64_t out = gCounters.outstanding;
    gCounters = Counters{};
    gCounters.outstanding = out;
    gFailAt = gFailFrom = 0;
    gThreads = 0;
    gCacheSet = false;
}
Counters counters() {
    std::lock_guard<std::mutex> g(gLock);
    return gCounters;
}
void failAllocationAt(int64_t k) {
    std::lock_guard<std::mutex> g(gLock);
    gFailAt = k;
}
void failAllocationsFrom(int64_t k) {
    std::lock_guard<std::mutex> g(gLock);
    gFailFrom = k;
}
void setNumThreads(int32_t n) {
    std::lock_guard<std::mutex> g(gLock);
    gThreads = n;
}
void setMaxCache(int32_t status, int32_t sizeBytes) {
    std::lock_guard<std::mutex> g(gLock);
    gCacheSet = true;
    gCacheStatus = status;
    gCacheSize = sizeBytes;
}
}  // namespace zeltcore_double

extern "C" {

void* ZELCORE_CALL zelMalloc(int32_t size) {
    std::lock_guard<std::mutex> g(gLock);
    ++gCounters.mallocCalls;
    gCounters.bytesRequested += size;
    gCounters.lastRequest = size;
    bool fail = false;
    // With k = 3 two calls pass, the third brings the countdown to 0 and fails, and 0 then leaves
    // it disarmed.
    if (gFailAt > 0 && --gFailAt == 0) fail = true;
    if (gFailFrom > 0) {
        // The countdown stops at 1 instead of reaching 0, so this call and all later ones fail
        // until it is set again.
        if (gFailFrom == 1) fail = true;
        else --gFailFrom;
    }
    // A size below 1 also returns null, after being counted and using up a countdown step.
    if (fail || size < 1) return nullptr;
    void* p = std::malloc(static_cast<size_t>(size));
    if (p) {
        live().insert(p);
        ++gCounters.outstanding;
    }
    return p;
}

void ZELCORE_CALL zelFree(void* p) {
    std::lock_guard<std::mutex> g(gLock);
    ++gCounters.freeCalls;
    if (!p) return;
    // Only a pointer recorded by zelMalloc lowers the count.
    if (live().erase(p)) --gCounters.outstanding;
    std::free(p);
}

int32_t ZELCORE_CALL ownGetNumThreads(void) {
    std::lock_guard<std::mutex> g(gLock);
    ++gCounters.threadQueries;
    if (gThreads > 0) return gThreads;
    int n = omp_get_max_threads();
    return n < 1 ? 1 : n;
}

int32_t ZELCORE_CALL zelGetMaxCacheSizeB(int32_t* pSize) {
    {
        std::lock_guard<std::mutex> g(gLock);
        ++gCounters.cacheQueries;
        if (gCacheSet) {
            // A nonzero status leaves *pSize untouched.
            if (gCacheStatus == 0) *pSize = gCacheSize;
            return gCacheStatus;
        }
    }
    *pSize = 8 * 1024 * 1024;
    return 0;
}

uint64_t ZELCORE_CALL zelGetEnabledCpuFeatures(void) {
    std::lock_guard<std::mutex> g(gLock);
    ++gCounters.featureQueries;
    // A fixed answer, independent of the host CPU.
    return ZELCORE_FEATURE_SSE2 | ZELCORE_FEATURE_AVX;
}

}  // extern "C"
