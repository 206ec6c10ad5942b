// Internal vector helpers: clear, copy, scale, add and dot product of float32
// arrays, over unchecked byte kernels.
#include <immintrin.h>

#include <cstring>

#include "frame/frame.h"

namespace {

// Clears the n < 256 bytes at p by the bits of n: 128, 64, 32, 16, 8, 4, 2, 1.
inline void zeroSmall(uint8_t* p, uint32_t n) {
    const __m256i z = _mm256_setzero_si256();
    if (n & 128) {
        for (int i = 0; i < 4; ++i) _mm256_storeu_si256(reinterpret_cast<__m256i*>(p + 32 * i), z);
        p += 128;
    }
    if (n & 64) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), z);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(p + 32), z);
        p += 64;
    }
    if (n & 32) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), z);
        p += 32;
    }
    if (n & 16) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm_setzero_si128());
        p += 16;
    }
    if (n & 8) { std::memset(p, 0, 8); p += 8; }
    if (n & 4) { std::memset(p, 0, 4); p += 4; }
    if (n & 2) { std::memset(p, 0, 2); p += 2; }
    if (n & 1) *p = 0;
}

// Copies the n < 64 bytes by the bits of n: 32, 16, 8, 4, 2, 1.
inline void copySmall(const uint8_t* s, uint8_t* d, uint32_t n) {
    if (n & 32) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d),
                            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s)));
        s += 32; d += 32;
    }
    if (n & 16) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm_loadu_si128(reinterpret_cast<const __m128i*>(s)));
        s += 16; d += 16;
    }
    if (n & 8) { std::memcpy(d, s, 8); s += 8; d += 8; }
    if (n & 4) { std::memcpy(d, s, 4); s += 4; d += 4; }
    if (n & 2) { std::memcpy(d, s, 2); s += 2; d += 2; }
    if (n & 1) *d = *s;
}

// Largest piece of a byte operation that stays inside the int32 range and is
// a whole number of float32 elements: 536,870,904 elements.
constexpr int32_t kPieceElems = 536870904;
constexpr int32_t kMaxWholeElems = 0x1FFFFFFF;

// Clears n float32 elements, in pieces when 4n exceeds the int32 range.
void zeroFloats(float* p, int32_t n) {
    while (n > kMaxWholeElems) {
        ownZeroBytesLarge(p, kPieceElems * 4);
        p += kPieceElems;
        n -= kPieceElems;
    }
    int32_t bytes = n * 4;
    if (bytes > kLargeClearBytes) ownZeroBytesLarge(p, bytes);
    else ownZeroBytes(p, bytes);
}

// Element-wise operation with the head / 16-block / tail cut of the scaling
// and adding helpers; the cut does not change any result.
template <class ScalarOp, class VectorOp>
inline void elementwise(float* dst, int32_t n, ScalarOp scalar, VectorOp vector) {
    int32_t i = 0;
    if (n >= 16 && (ownAddress(dst) & 3) == 0) {
        int32_t mis = static_cast<int32_t>(ownAddress(dst) & 31);
        int32_t head = mis ? (32 - mis) / 4 : 0;
        if (n >= head + 16) {
            for (; i < head; ++i) scalar(i);
            for (; i + 16 <= n; i += 16) {
                vector(i);
                vector(i + 8);
            }
        }
    }
    for (; i < n; ++i) scalar(i);
}

}  // namespace

// ---------------------------------------------------------------------------
// Byte kernels
// ---------------------------------------------------------------------------

void ownZeroBytes(void* pv, int32_t nbytes) {
    uint8_t* p = static_cast<uint8_t*>(pv);
    uint32_t n = static_cast<uint32_t>(nbytes);
    if (n < 256) {
        zeroSmall(p, n);
        return;
    }
    const __m256i z = _mm256_setzero_si256();
    uint8_t* end = p + n;
    // One unaligned store covers the bytes before the first 32-byte boundary.
    if (ownAddress(p) & 31) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), z);
        p += 32 - (ownAddress(p) & 31);
    }
    uint32_t rest = static_cast<uint32_t>(end - p);
    if (rest < 32768) {
        // Forward in aligned 256-byte blocks, then the last bytes by bits.
        for (; rest >= 256; rest -= 256, p += 256)
            for (int i = 0; i < 8; ++i) _mm256_store_si256(reinterpret_cast<__m256i*>(p + 32 * i), z);
        zeroSmall(p, rest);
        return;
    }
    // The last 64 bytes first (covering the bytes past the last whole block),
    // then aligned 64-byte blocks from the end backwards to the boundary.
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(end - 64), z);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(end - 32), z);
    for (uint8_t* q = p + (rest & ~63u); q != p;) {
        q -= 64;
        _mm256_store_si256(reinterpret_cast<__m256i*>(q), z);
        _mm256_store_si256(reinterpret_cast<__m256i*>(q + 32), z);
    }
}

bool ownZeroBytesLarge(void* pv, int32_t nbytes) {
    if (nbytes <= kLargeClearBytes) {
        ownZeroBytes(pv, nbytes);
        return false;
    }
    int32_t cache = 0;
    int32_t st = zelGetMaxCacheSizeB(&cache);
    if (st != 0 || cache <= 0 || nbytes <= cache) {
        ownZeroBytes(pv, nbytes);
        return false;
    }
    // Non-temporal clear, so that a huge clear does not evict the caches.
    uint8_t* p = static_cast<uint8_t*>(pv);
    uint8_t* end = p + static_cast<uint32_t>(nbytes);
    const __m256i z = _mm256_setzero_si256();
    if (ownAddress(p) & 63) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), z);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(p + 32), z);
        p += 64 - (ownAddress(p) & 63);
    }
    uint32_t rest = static_cast<uint32_t>(end - p);
    for (; rest >= 64; rest -= 64, p += 64) {
        _mm256_stream_si256(reinterpret_cast<__m256i*>(p), z);
        _mm256_stream_si256(reinterpret_cast<__m256i*>(p + 32), z);
    }
    if (rest & 32) { _mm256_stream_si256(reinterpret_cast<__m256i*>(p), z); p += 32; }
    if (rest & 16) { _mm_stream_si128(reinterpret_cast<__m128i*>(p), _mm_setzero_si128()); p += 16; }
    if (rest & 8) { std::memset(p, 0, 8); p += 8; }
    if (rest & 4) { std::memset(p, 0, 4); p += 4; }
    if (rest & 2) { std::memset(p, 0, 2); p += 2; }
    if (rest & 1) *p = 0;
    _mm_sfence();
    return true;
}

void ownCopyBytes(const void* srcv, void* dstv, int32_t nbytes) {
    const uint8_t* s = static_cast<const uint8_t*>(srcv);
    uint8_t* d = static_cast<uint8_t*>(dstv);
    uint32_t n = static_cast<uint32_t>(nbytes);
    // Each 64-byte block is read whole before it is written.
    for (; n >= 64; n -= 64, s += 64, d += 64) {
        __m256i lo = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s));
        __m256i hi = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + 32));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d), lo);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + 32), hi);
    }
    copySmall(s, d, n);
}

namespace {
// Forward string moves of count units of size 1, 2 or 4 bytes; the direction
// flag is cleared for the moves and restored afterwards.
template <int kUnit>
inline void repMove(const uint8_t*& s, uint8_t*& d, uintptr_t count) {
    if (count == 0) return;
    const void* si = s;
    void* di = d;
    uintptr_t c = count;
    if constexpr (kUnit == 4)
        __asm__ __volatile__("pushf\n\tcld\n\trep movsl\n\tpopf" : "+S"(si), "+D"(di), "+c"(c) : : "memory");
    else if constexpr (kUnit == 2)
        __asm__ __volatile__("pushf\n\tcld\n\trep movsw\n\tpopf" : "+S"(si), "+D"(di), "+c"(c) : : "memory");
    else
        __asm__ __volatile__("pushf\n\tcld\n\trep movsb\n\tpopf" : "+S"(si), "+D"(di), "+c"(c) : : "memory");
    s = static_cast<const uint8_t*>(si);
    d = static_cast<uint8_t*>(di);
}
}  // namespace

void ownCopyBytesRep(const void* srcv, void* dstv, int32_t nbytes) {
    const uint8_t* s = static_cast<const uint8_t*>(srcv);
    uint8_t* d = static_cast<uint8_t*>(dstv);
    uintptr_t n = static_cast<uint32_t>(nbytes);
    uintptr_t agree = ownAddress(s) ^ ownAddress(d);
    if ((agree & 3) == 0) {
        // Single-byte and 2-byte moves up to the 4-byte boundary, then words.
        if ((ownAddress(d) & 1) && n >= 1) { repMove<1>(s, d, 1); --n; }
        if ((ownAddress(d) & 2) && n >= 2) { repMove<2>(s, d, 1); n -= 2; }
        repMove<4>(s, d, n >> 2);
        if (n & 2) repMove<2>(s, d, 1);
        if (n & 1) repMove<1>(s, d, 1);
    } else if ((agree & 1) == 0) {
        if ((ownAddress(d) & 1) && n >= 1) { repMove<1>(s, d, 1); --n; }
        repMove<2>(s, d, n >> 1);
        if (n & 1) repMove<1>(s, d, 1);
    } else {
        repMove<1>(s, d, n);
    }
}

// Dot product with sixteen float32 partial sums; see the header for the
// dealing.  The vector accumulators hold S[0..3], S[4..7], S[8..11] and
// S[12..15]; each lane adds its products in increasing index order, so the
// vector form equals the scalar dealing bit for bit.
void ownDotProdKernel_32f(const float* pa, const float* pb, int32_t n, float* pResult) {
    const float_u* a = pa;
    const float_u* b = pb;
    if (n <= 15) {
        float s0 = 0.0f, s1 = 0.0f;
        int32_t i = 0;
        for (; i + 2 <= n; i += 2) {
            s0 += a[i] * b[i];
            s1 += a[i + 1] * b[i + 1];
        }
        *pResult = (n & 1) ? (s1 + a[n - 1] * b[n - 1]) + s0 : s1 + s0;
        return;
    }
    __m128 acc[4] = {_mm_setzero_ps(), _mm_setzero_ps(), _mm_setzero_ps(), _mm_setzero_ps()};
    int32_t i = 0;
    auto blocks16 = [&]() {
        for (; n - i >= 16; i += 16)
            for (int k = 0; k < 4; ++k)
                acc[k] = _mm_add_ps(acc[k], _mm_mul_ps(_mm_loadu_ps(pa + i + 4 * k), _mm_loadu_ps(pb + i + 4 * k)));
    };
    // Four elements to S[0..3], then blocks of 12 to S[0..11].
    auto blocks12 = [&]() {
        acc[0] = _mm_add_ps(acc[0], _mm_mul_ps(_mm_loadu_ps(pa + i), _mm_loadu_ps(pb + i)));
        i += 4;
        for (; n - i >= 16; i += 12)
            for (int k = 0; k < 3; ++k)
                acc[k] = _mm_add_ps(acc[k], _mm_mul_ps(_mm_loadu_ps(pa + i + 4 * k), _mm_loadu_ps(pb + i + 4 * k)));
    };
    const bool a16 = (ownAddress(a) & 15) == 0, b16 = (ownAddress(b) & 15) == 0;
    const bool a4 = (ownAddress(a) & 3) == 0, b4 = (ownAddress(b) & 3) == 0;
    if (a16 && b16) {
        blocks16();
    } else if (a4 && b4) {
        bool aligned = false;
        if (!a16 && !b16) {
            // Single elements to S[0] until b reaches a 16-byte boundary.
            float s0 = 0.0f;
            for (; ownAddress(b + i) & 15; ++i) s0 += a[i] * b[i];
            acc[0] = _mm_set_ps(0.0f, 0.0f, 0.0f, s0);
            aligned = (ownAddress(a + i) & 15) == 0;
        }
        if (aligned) blocks16();
        else blocks12();
    }
    // (Either array off a 4-byte boundary: every element is tail.)
    alignas(16) float S[16];
    for (int k = 0; k < 4; ++k) _mm_store_ps(S + 4 * k, acc[k]);
    // Tail: alternate S[0] and S[1].
    for (int32_t t = 0; i < n; ++i, ++t) S[t & 1] += a[i] * b[i];
    float B[4];
    for (int j = 0; j < 4; ++j) B[j] = (S[j] + S[j + 4]) + (S[j + 8] + S[j + 12]);
    *pResult = (B[1] + B[3]) + (B[0] + B[2]);
}

// ---------------------------------------------------------------------------
// Checked helpers
// ---------------------------------------------------------------------------

ZeltStatus ownZero_16s(int16_t* p, int32_t n) {
    if (!p) return STATUS_NULL_POINTER;
    if (n < 1) return STATUS_BAD_SIZE;
    // 2n bytes can exceed the int32 range: clear the float-sized part in
    // pieces and a last odd element.
    if (n > 0x3FFFFFFF) {
        zeroFloats(reinterpret_cast<float*>(p), n / 2);
        if (n & 1) p[n - 1] = 0;
        return STATUS_OK;
    }
    int32_t bytes = n * 2;
    if (bytes > kLargeClearBytes) ownZeroBytesLarge(p, bytes);
    else ownZeroBytes(p, bytes);
    return STATUS_OK;
}

ZeltStatus ownZero_32f(float* p, int32_t n) {
    if (!p) return STATUS_NULL_POINTER;
    if (n < 1) return STATUS_BAD_SIZE;
    zeroFloats(p, n);
    return STATUS_OK;
}

ZeltStatus ownCopy_8u(const uint8_t* src, uint8_t* dst, int32_t n) {
    if (!src || !dst) return STATUS_NULL_POINTER;
    if (n < 1) return STATUS_BAD_SIZE;
    if (n < kRepCopyBytes) ownCopyBytes(src, dst, n);
    else ownCopyBytesRep(src, dst, n);
    return STATUS_OK;
}

ZeltStatus ownCopy_32f(const float* src, float* dst, int32_t n) {
    if (!src || !dst) return STATUS_NULL_POINTER;
    if (n < 1) return STATUS_BAD_SIZE;
    const uint8_t* s = reinterpret_cast<const uint8_t*>(src);
    uint8_t* d = reinterpret_cast<uint8_t*>(dst);
    if (n <= kMaxWholeElems) return ownCopy_8u(s, d, n * 4);
    // Pieces of 0x7FFFFFE0 bytes, then the rest (at least 8 elements).
    int32_t q = (n - 8) / kPieceElems;
    for (int32_t k = 0; k < q; ++k) {
        ownCopy_8u(s, d, kPieceElems * 4);
        s += static_cast<size_t>(kPieceElems) * 4;
        d += static_cast<size_t>(kPieceElems) * 4;
    }
    return ownCopy_8u(s, d, (n - kPieceElems * q) * 4);
}

ZeltStatus ownScaleInPlace_32f(float c, float* p, int32_t n) {
    if (!p) return STATUS_NULL_POINTER;
    if (n < 1) return STATUS_BAD_SIZE;
    if (c == 1.0f) return STATUS_OK;
    if (c == 0.0f) return ownZero_32f(p, n);
    const __m256 vc = _mm256_set1_ps(c);
    float_u* pu = p;
    elementwise(
        p, n, [&](int32_t i) { pu[i] = c * pu[i]; },
        [&](int32_t i) { _mm256_store_ps(p + i, _mm256_mul_ps(vc, _mm256_load_ps(p + i))); });
    return STATUS_OK;
}

ZeltStatus ownScale_32f(const float* src, float c, float* dst, int32_t n) {
    if (!src || !dst) return STATUS_NULL_POINTER;
    if (n < 1) return STATUS_BAD_SIZE;
    if (c == 1.0f) return ownCopy_32f(src, dst, n);
    if (c == 0.0f) return ownZero_32f(dst, n);
    const __m256 vc = _mm256_set1_ps(c);
    const float_u* su = src;
    float_u* du = dst;
    elementwise(
        dst, n, [&](int32_t i) { du[i] = c * su[i]; },
        [&](int32_t i) { _mm256_store_ps(dst + i, _mm256_mul_ps(vc, _mm256_loadu_ps(src + i))); });
    return STATUS_OK;
}

ZeltStatus ownAddInPlace_32f(const float* src, float* dst, int32_t n) {
    if (!src || !dst) return STATUS_NULL_POINTER;
    if (n < 1) return STATUS_BAD_SIZE;
    const float_u* su = src;
    float_u* du = dst;
    elementwise(
        dst, n, [&](int32_t i) { du[i] = su[i] + du[i]; },
        [&](int32_t i) { _mm256_store_ps(dst + i, _mm256_add_ps(_mm256_loadu_ps(src + i), _mm256_load_ps(dst + i))); });
    return STATUS_OK;
}

ZeltStatus ownDotProd_32f(const float* a, const float* b, int32_t n, float* pResult) {
    if (!a || !b || !pResult) return STATUS_NULL_POINTER;
    if (n < 1) return STATUS_BAD_SIZE;
    ownDotProdKernel_32f(a, b, n, pResult);
    return STATUS_OK;
}
