/*
 * The core support services the library relies on: allocation, the number of
 * threads it may use, the size of the largest cache and the enabled processor
 * features.  All of them are thread-safe.
 */
#ifndef ZELCORE_H
#define ZELCORE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__i386__)
#define ZELCORE_CALL __attribute__((stdcall))
#else
#define ZELCORE_CALL
#endif
#define ZELCORE_API __attribute__((visibility("default")))

/* A writable block of at least size bytes, or null; no alignment is promised. */
ZELCORE_API void* ZELCORE_CALL zelMalloc(int32_t size);
/* Releases a block from zelMalloc; null is a no-op. */
ZELCORE_API void ZELCORE_CALL zelFree(void* p);
/* Threads the library may use (at least 1). */
ZELCORE_API int32_t ZELCORE_CALL ownGetNumThreads(void);
/* Stores the size in bytes of the largest processor cache; 0 on success. */
ZELCORE_API int32_t ZELCORE_CALL zelGetMaxCacheSizeB(int32_t* pSize);
/* Bit mask of the processor features enabled for the library. */
ZELCORE_API uint64_t ZELCORE_CALL zelGetEnabledCpuFeatures(void);

/* Feature bits reported by zelGetEnabledCpuFeatures. */
#define ZELCORE_FEATURE_SSE2  (1ull << 0)
#define ZELCORE_FEATURE_SSE41 (1ull << 1)
#define ZELCORE_FEATURE_AVX   (1ull << 2)
#define ZELCORE_FEATURE_AVX2  (1ull << 3)

#ifdef __cplusplus
}
#endif

#endif /* ZELCORE_H */
