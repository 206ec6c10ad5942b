// Checked plane copies of the nearest path, the row-block copy under them and
// the largest-cache lookup through the processor's cache descriptors.
#include "volume/resize/resize_copy.h"

#include <cpuid.h>
#include <immintrin.h>

#include <cstring>

#include "frame/frame.h"

namespace {

// Descriptor byte and size code of the caches the table knows, largest first,
// ended by a zero byte; the size is (code >> 4) << ((code & 15) + 18) bytes.
const uint8_t kCacheDescriptorTable[43 * 2 + 1] = {
    0xEC, 0xC3,                                                                          // 24 MiB
    0xEB, 0x93,                                                                          // 18 MiB
    0x4D, 0x16,                                                                          // 16 MiB
    0xEA, 0x34, 0x4C, 0x34,                                                              // 12 MiB
    0xE4, 0x15, 0xDE, 0x15, 0x4B, 0x15, 0x47, 0x15,                                      // 8 MiB
    0x4E, 0x33, 0x4A, 0x33,                                                              // 6 MiB
    0xE3, 0x14, 0xDD, 0x14, 0xD8, 0x14, 0x49, 0x14, 0x29, 0x14, 0x46, 0x14,              // 4 MiB
    0x48, 0x32,                                                                          // 3 MiB
    0xE2, 0x13, 0xDC, 0x13, 0xD7, 0x13, 0xD2, 0x13, 0x25, 0x13, 0x7D, 0x13, 0x85, 0x13,  // 2 MiB
    0x45, 0x13,                                                                          //
    0xD6, 0x12, 0xD1, 0x12, 0x23, 0x12, 0x87, 0x12, 0x7C, 0x12, 0x78, 0x12, 0x84, 0x12,  // 1 MiB
    0x44, 0x12,                                                                          //
    0xD0, 0x11, 0x22, 0x11, 0x7B, 0x11, 0x80, 0x11, 0x86, 0x11, 0x3E, 0x11, 0x7F, 0x11,  // 512 KiB
    0x83, 0x11, 0x43, 0x11,                                                              //
    0x00};

// The vendor that defines the leaf-2 descriptor codes: "GenuineIntel" in
// EBX, EDX, ECX order.
constexpr uint32_t kVendorEbx = 0x756E6547, kVendorEdx = 0x49656E69, kVendorEcx = 0x6C65746E;

// Plain copy of n bytes by pieces of 32, 16, 8, 4, then single bytes.
inline void copySmall(const uint8_t* s, uint8_t* d, int64_t n) {
    for (; n >= 32; n -= 32, s += 32, d += 32)
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d), _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s)));
    if (n >= 16) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm_loadu_si128(reinterpret_cast<const __m128i*>(s)));
        s += 16, d += 16, n -= 16;
    }
    if (n >= 8) {
        std::memcpy(d, s, 8);
        s += 8, d += 8, n -= 8;
    }
    if (n >= 4) {
        std::memcpy(d, s, 4);
        s += 4, d += 4, n -= 4;
    }
    for (; n > 0; --n) *d++ = *s++;
}

inline void copy64(const uint8_t* s, uint8_t* d) {
    for (int i = 0; i < 64; i += 16)
        _mm_store_si128(reinterpret_cast<__m128i*>(d + i), _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i)));
}

// One row of at least 16 bytes: aligned 16-byte stores, unaligned loads.
void copyRowRegular(const uint8_t* s, uint8_t* d, int64_t n) {
    if (n < 64) {
        copySmall(s, d, n);
        return;
    }
    // The first 16 bytes unaligned, then on from the destination's next
    // 16-byte boundary (rewriting some bytes with the same values).
    if (ownAddress(d) & 15) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm_loadu_si128(reinterpret_cast<const __m128i*>(s)));
        int64_t adv = 16 - static_cast<int64_t>(ownAddress(d) & 15);
        s += adv, d += adv, n -= adv;
    }
    // A source 1 to 160 bytes below the destination modulo 4 KiB would make
    // forward loads alias the stores just made: copy such rows backwards.
    int64_t delta = static_cast<int64_t>(ownAddress(s) & 4095) - static_cast<int64_t>(ownAddress(d) & 4095);
    bool backward = (ownAddress(s) & 15) == 0 && (delta >= 3936 || (delta >= -160 && delta <= -1));
    int64_t blocks = n >> 6;
    if (backward) {
        copySmall(s + (blocks << 6), d + (blocks << 6), n & 63);
        for (int64_t b = blocks - 1; b >= 0; --b) copy64(s + (b << 6), d + (b << 6));
        return;
    }
    for (int64_t b = 0; b < blocks; ++b) copy64(s + (b << 6), d + (b << 6));
    copySmall(s + (blocks << 6), d + (blocks << 6), n & 63);
}

// Reads one byte of every 64 of [s, s + n) into the cache.
inline void touchForward(const uint8_t* s, int64_t n) {
    const volatile uint8_t* v = s;
    for (int64_t i = 0; i < n; i += 64) (void)v[i];
}
inline void touchBackward(const uint8_t* s, int64_t n) {
    const volatile uint8_t* v = s;
    for (int64_t i = n - 1; i >= 0; i -= 64) (void)v[i];
}
inline void streamUnits(const uint8_t* s, uint8_t* d, int64_t units) {
    for (int64_t i = 0; i < units; ++i)
        _mm_stream_si128(reinterpret_cast<__m128i*>(d + 16 * i),
                         _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 16 * i)));
}

constexpr int64_t kReadAheadBytes = 262144;

void copyRowNonTemporal(const uint8_t* s, uint8_t* d, int64_t n) {
    for (; n > 0 && (ownAddress(d) & 15); --n) *d++ = *s++;
    for (; n >= kReadAheadBytes; n -= kReadAheadBytes, s += kReadAheadBytes, d += kReadAheadBytes) {
        touchForward(s, kReadAheadBytes);
        streamUnits(s, d, kReadAheadBytes / 16);
    }
    touchBackward(s, n);
    int64_t units = n >> 4;
    streamUnits(s, d, units);
    s += units << 4, d += units << 4, n &= 15;
    for (; n > 0; --n) *d++ = *s++;
}

template <class T>
ZeltStatus copyPlane(const T* src, int32_t srcStep, T* dst, int32_t dstStep, int32_t width, int32_t height) {
    if (!src || !dst) return STATUS_NULL_POINTER;
    if (width < 1 || height < 1) return STATUS_BAD_SIZE;
    localCopy2D(reinterpret_cast<const uint8_t*>(src), srcStep, reinterpret_cast<uint8_t*>(dst), dstStep,
                static_cast<int64_t>(width) * static_cast<int64_t>(sizeof(T)), height);
    return STATUS_OK;
}

}  // namespace

int32_t localCacheSizeFromDescriptors(const CpuidRegs& leaf0, const CpuidRegs& leaf2) {
    if (leaf0.ebx != kVendorEbx || leaf0.edx != kVendorEdx || leaf0.ecx != kVendorEcx) return 0;
    if ((leaf2.eax & 0xFF) != 1) return 0;
    // Descriptor bytes: bytes 1 to 3 of EAX, all bytes of EBX, ECX and EDX;
    // a register with bit 31 set carries none, a zero byte is none.
    uint8_t desc[15];
    int nd = 0;
    const uint32_t regs[4] = {leaf2.eax, leaf2.ebx, leaf2.ecx, leaf2.edx};
    for (int r = 0; r < 4; ++r) {
        if (regs[r] & 0x80000000u) continue;
        for (int b = r == 0 ? 1 : 0; b < 4; ++b) {
            uint8_t v = static_cast<uint8_t>(regs[r] >> (8 * b));
            if (v) desc[nd++] = v;
        }
    }
    for (const uint8_t* row = kCacheDescriptorTable; row[0] != 0; row += 2)
        for (int i = 0; i < nd; ++i)
            if (desc[i] == row[0]) return static_cast<int32_t>((row[1] >> 4) << ((row[1] & 15) + 18));
    return 0;
}

int32_t CpuidCacheProbe::largestCacheBytes() {
    CpuidRegs l0{}, l2{};
    unsigned a, b, c, d;
    __cpuid(0, a, b, c, d);
    l0 = CpuidRegs{a, b, c, d};
    if (a < 2) return 0;
    __cpuid(2, a, b, c, d);
    l2 = CpuidRegs{a, b, c, d};
    return localCacheSizeFromDescriptors(l0, l2);
}

void localCopyRowsSmall(const uint8_t* src, ptrdiff_t srcStep, uint8_t* dst, ptrdiff_t dstStep, int64_t rowBytes,
                        int32_t rows) {
    for (int32_t j = 0; j < rows; ++j) copySmall(src + j * srcStep, dst + j * dstStep, rowBytes);
}
void localCopyRowsRegular(const uint8_t* src, ptrdiff_t srcStep, uint8_t* dst, ptrdiff_t dstStep, int64_t rowBytes,
                          int32_t rows) {
    for (int32_t j = 0; j < rows; ++j) copyRowRegular(src + j * srcStep, dst + j * dstStep, rowBytes);
}
void localCopyRowsNonTemporal(const uint8_t* src, ptrdiff_t srcStep, uint8_t* dst, ptrdiff_t dstStep,
                              int64_t rowBytes, int32_t rows) {
    for (int32_t j = 0; j < rows; ++j) copyRowNonTemporal(src + j * srcStep, dst + j * dstStep, rowBytes);
    // Make the streamed stores visible before returning.
    _mm_sfence();
}

void localCopy2D(const uint8_t* src, int32_t srcStep, uint8_t* dst, int32_t dstStep, int64_t rowBytes, int32_t rows) {
    localCopy2DWith<CpuidCacheProbe>(src, srcStep, dst, dstStep, rowBytes, rows);
}

ZeltStatus localCopyPlane_8u(const uint8_t* src, int32_t srcStep, uint8_t* dst, int32_t dstStep, int32_t width,
                             int32_t height) {
    return copyPlane(src, srcStep, dst, dstStep, width, height);
}
ZeltStatus localCopyPlane_16u(const uint16_t* src, int32_t srcStep, uint16_t* dst, int32_t dstStep, int32_t width,
                              int32_t height) {
    return copyPlane(src, srcStep, dst, dstStep, width, height);
}
ZeltStatus localCopyPlane_32f(const float* src, int32_t srcStep, float* dst, int32_t dstStep, int32_t width,
                              int32_t height) {
    return copyPlane(src, srcStep, dst, dstStep, width, height);
}
