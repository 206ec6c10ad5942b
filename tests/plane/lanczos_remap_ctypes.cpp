// Test-only shared library for the Pillow comparison of the Lanczos-3 remap
// (tests/plane/lanczos_remap_pillow.py): plain C wrappers of the float32
// single-plane entry, which the 52 exports never reach with code 16.
#include <cstdint>

#include "plane/remap/remap.h"

// Remaps the whole w x h source (rows of srcStep bytes) through dw x dh
// float32 maps (rows of dw values) into dst (rows of dw values) with
// Lanczos-3; returns the entry's status.
extern "C" __attribute__((visibility("default"))) int32_t zeltTestRemapLanczos_32f_C1(
    const float* src, int32_t w, int32_t h, int32_t srcStep, const float* xs, const float* ys, float* dst, int32_t dw,
    int32_t dh) {
    return localRemap2D_32f_C1(src, {w, h}, srcStep, {0, 0, w, h}, xs, dw * 4, ys, dw * 4, dst, dw * 4, {dw, dh},
                               INTERP_LANCZOS3);
}
