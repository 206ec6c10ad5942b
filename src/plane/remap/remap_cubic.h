// Shared pieces of the single-plane cubic row kernels (Lagrange and
// Catmull-Rom): sums of four terms in the groupings the kernels fix, and the
// index conversions that stay defined for every coordinate.
#ifndef ZELT_PLANE_REMAP_REMAP_CUBIC_H
#define ZELT_PLANE_REMAP_REMAP_CUBIC_H

#include <immintrin.h>

#include <cstdint>

#include "plane/remap/remap_pixel.h"

namespace remap2d {

// Groupings of a sum of four terms a0 .. a3.
enum class Sum4 {
    kPairs,    // (a0 + a1) + (a2 + a3)
    kCrossed,  // (a0 + a2) + (a1 + a3)
    kInOrder,  // ((a0 + a1) + a2) + a3
};

template <Sum4 kOrder, class A>
ZELT_INLINE A sum4(A a0, A a1, A a2, A a3) {
    if constexpr (kOrder == Sum4::kPairs) return (a0 + a1) + (a2 + a3);
    else if constexpr (kOrder == Sum4::kCrossed) return (a0 + a2) + (a1 + a3);
    else return ((a0 + a1) + a2) + a3;
}

// Truncation toward zero through the conversion instruction: NaN and values
// out of the int32 range give INT32_MIN (no undefined conversion).
ZELT_INLINE int32_t truncConvert(float v) { return _mm_cvtt_ss2si(_mm_set_ss(v)); }
ZELT_INLINE int32_t truncConvert(double v) { return _mm_cvttsd_si32(_mm_set_sd(v)); }

// a + b in 32-bit wrap-around.
ZELT_INLINE int32_t wrapAdd(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

// Float to a 16-bit or 8-bit integer type: nearest, ties to even, saturated.
template <class T, class A>
ZELT_INLINE T saturateRound(A v) {
    constexpr A lo = static_cast<A>(sizeof(T) == 1 ? 0 : (static_cast<T>(-1) < 0 ? -32768 : 0));
    constexpr A hi = static_cast<A>(sizeof(T) == 1 ? 255 : (static_cast<T>(-1) < 0 ? 32767 : 65535));
    // Clamped first so the conversion stays in range; NaN never reaches here.
    const A c = v < lo ? lo : (v > hi ? hi : v);
    if constexpr (sizeof(A) == 4) return static_cast<T>(_mm_cvtss_si32(_mm_set_ss(c)));
    else return static_cast<T>(_mm_cvtsd_si32(_mm_set_sd(c)));
}

}  // namespace remap2d

#endif  // ZELT_PLANE_REMAP_REMAP_CUBIC_H
