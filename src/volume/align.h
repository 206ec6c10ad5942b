// Pointer alignment inside caller-supplied work buffers, shared by the volume
// families that carve their slices into aligned parts.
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

#endif
