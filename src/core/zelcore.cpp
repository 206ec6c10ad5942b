// The core support services, backed by the C library, the OpenMP runtime and
// the system's cache description.
#include "zelcore.h"

#include <omp.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

extern "C" {

ZELCORE_API void* ZELCORE_CALL zelMalloc(int32_t size) {
    if (size < 1) return nullptr;
    return std::malloc(static_cast<size_t>(size));
}

ZELCORE_API void ZELCORE_CALL zelFree(void* p) { std::free(p); }

ZELCORE_API int32_t ZELCORE_CALL ownGetNumThreads(void) {
    int n = omp_get_max_threads();
    return n < 1 ? 1 : n;
}

// Largest cache as the system reports it: the highest level sysconf knows,
// else the sysfs description of cpu0.
static long largestCacheBytes() {
    long best = 0;
#ifdef _SC_LEVEL1_DCACHE_SIZE
    const int names[] = {_SC_LEVEL1_DCACHE_SIZE, _SC_LEVEL2_CACHE_SIZE,
                         _SC_LEVEL3_CACHE_SIZE, _SC_LEVEL4_CACHE_SIZE};
    for (int name : names) {
        long v = sysconf(name);
        if (v > best) best = v;
    }
#endif
    if (best > 0) return best;
    for (int i = 0; i < 8; ++i) {
        char path[96];
        std::snprintf(path, sizeof path, "/sys/devices/system/cpu/cpu0/cache/index%d/size", i);
        FILE* f = std::fopen(path, "r");
        if (!f) break;
        long v = 0;
        char unit = 0;
        if (std::fscanf(f, "%ld%c", &v, &unit) >= 1) {
            if (unit == 'K') v *= 1024;
            else if (unit == 'M') v *= 1024 * 1024;
            if (v > best) best = v;
        }
        std::fclose(f);
    }
    return best;
}

ZELCORE_API int32_t ZELCORE_CALL zelGetMaxCacheSizeB(int32_t* pSize) {
    if (!pSize) return -8;
    long v = largestCacheBytes();
    if (v <= 0) return -1;
    *pSize = v > 0x7FFFFFFFL ? 0x7FFFFFFF : static_cast<int32_t>(v);
    return 0;
}

ZELCORE_API uint64_t ZELCORE_CALL zelGetEnabledCpuFeatures(void) {
    uint64_t f = 0;
    __builtin_cpu_init();
    if (__builtin_cpu_supports("sse2")) f |= ZELCORE_FEATURE_SSE2;
    if (__builtin_cpu_supports("sse4.1")) f |= ZELCORE_FEATURE_SSE41;
    if (__builtin_cpu_supports("avx")) f |= ZELCORE_FEATURE_AVX;
    if (__builtin_cpu_supports("avx2")) f |= ZELCORE_FEATURE_AVX2;
    return f;
}

}  // extern "C"
