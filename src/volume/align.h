// Pointer alignment inside caller-supplied work buffers, shared by the volume
// families that carve their slices into aligned parts, and element access
// that assumes no alignment, for the caller's volumes.
#ifndef ZELT_VOLUME_ALIGN_H
#define ZELT_VOLUME_ALIGN_H

#include <cstdint>

// The first address at or after p that is a multiple of 16 (64).
inline uint8_t* localAlign16(uint8_t* p) {
    return p + ((16 - (reinterpret_cast<uintptr_t>(p) & 15)) & 15);
}
inline uint8_t* localAlign64(uint8_t* p) {
    return p + ((64 - (reinterpret_cast<uintptr_t>(p) & 63)) & 63);
}

// Elements of the caller's volumes may lie at any byte address (a float
// volume 2 bytes off a 4-byte boundary, a 16-bit one at an odd address are
// legal input).  The kernels read and write them through these under-aligned
// types, so that the compiler assumes no alignment for them; the loads and
// stores stay the plain ones.
typedef float localFloatU __attribute__((aligned(1)));
typedef uint16_t localU16U __attribute__((aligned(1)));

// *p and *p = v for an element that may be under-aligned.  The pointer goes
// through a variable of the under-aligned type, written out per type: the
// compiler keeps the natural alignment when the cast expression is
// dereferenced directly, and a template argument drops the attribute.
inline float localLoadElem(const float* p) {
    const localFloatU* q = p;
    return *q;
}
inline uint16_t localLoadElem(const uint16_t* p) {
    const localU16U* q = p;
    return *q;
}
inline uint8_t localLoadElem(const uint8_t* p) { return *p; }
inline void localStoreElem(float* p, float v) {
    localFloatU* q = p;
    *q = v;
}
inline void localStoreElem(uint16_t* p, uint16_t v) {
    localU16U* q = p;
    *q = v;
}
inline void localStoreElem(uint8_t* p, uint8_t v) { *p = v; }

#endif
