// The 4 x 4 block sum shared by the edge-smoothing Lagrange rows and the
// inner path of the Catmull-Rom rows: sixteen consecutive taps, weights per
// column and per row, in the working precision of the element type.
//   row values  R_r = sum of s(r, k) wx_k, added in pairs;
//   value       v = sum of R_r wy_r: crossed pairs for C1 and the planar
//               layouts, pairs for C3, C4, AC4; 64f: crossed pairs for both
//               sums (C1, planar) or in order for both (C3, C4, AC4).
// Integer types round v to nearest (ties to even) and saturate; 32f and 64f
// store it.
#ifndef ZELT_PLANE_REMAP_LANCZOS_SMOOTH_SMOOTH_CUBIC_BLOCK_H
#define ZELT_PLANE_REMAP_LANCZOS_SMOOTH_SMOOTH_CUBIC_BLOCK_H

#include "plane/remap/remap_cubic.h"
#include "plane/remap_lanczos_smooth/smooth_band.h"

namespace smooth2d {

using remap2d::Sum4;
using remap2d::sum4;

template <class T, Remap2DLayout L>
struct CubicOrders {
    static constexpr bool kOne = Layout<T, L>::kPlanar || remap2DLayoutInfo(L).elements == 1;
    static constexpr bool kDouble = std::is_same_v<T, double>;
    static constexpr Sum4 kRow = kDouble ? (kOne ? Sum4::kCrossed : Sum4::kInOrder) : Sum4::kPairs;
    static constexpr Sum4 kPixel = kDouble ? kRow : (kOne ? Sum4::kCrossed : Sum4::kPairs);
};

template <class T, class M>
ZELT_INLINE T cubicInsideStore(M v) {
    if constexpr (std::is_floating_point_v<T>) return static_cast<T>(v);
    else return remap2d::saturateRound<T>(v);
}

// Writes destination pixel i of the row from the block whose first tap is
// column x0 of row y0 (every tap inside the image).
template <class T, Remap2DLayout L>
ZELT_INLINE void cubicBlock(const SmoothRow<T, L>& row, int32_t x0, int32_t y0, const Work<T> (&wx)[4],
                            const Work<T> (&wy)[4], int32_t i) {
    typedef Work<T> M;
    typedef CubicOrders<T, L> O;
    constexpr ptrdiff_t kTap = Layout<T, L>::kPlanar ? static_cast<ptrdiff_t>(sizeof(T)) : Layout<T, L>::kPixelBytes;
    const ptrdiff_t step = row.srcStep;
    const ptrdiff_t r0 = row.rowOffset(y0);
    for (int32_t ch = 0; ch < SmoothRow<T, L>::kValues; ++ch) {
        const uint8_t* tap = row.src.at(ch, r0, x0);
        M r[4];
        for (int k = 0; k < 4; ++k, tap += step)
            r[k] = sum4<O::kRow>(wx[0] * static_cast<M>(loadAt<T>(tap)), wx[1] * static_cast<M>(loadAt<T>(tap + kTap)),
                                 wx[2] * static_cast<M>(loadAt<T>(tap + 2 * kTap)),
                                 wx[3] * static_cast<M>(loadAt<T>(tap + 3 * kTap)));
        const M v = sum4<O::kPixel>(r[0] * wy[0], r[1] * wy[1], r[2] * wy[2], r[3] * wy[3]);
        storeAt<T>(row.dst.at(ch, 0, i), cubicInsideStore<T>(v));
    }
}

}  // namespace smooth2d

#endif  // ZELT_PLANE_REMAP_LANCZOS_SMOOTH_SMOOTH_CUBIC_BLOCK_H
