// Bilinear edge-smoothing row kernels of every type and layout, and the
// row-loop wrappers of column 1 that call them.  Inside the region, in the
// working precision (float32; float64 for 64f):
//   ix = trunc(x), at most xLast - 1 (so a point on the image's last column
//   uses the last two columns with fx = 1, and a region narrower than the
//   image reads column xMax + 1 for x = xMax); iy alike;
//   top = p00 + (p10 - p00) * fx, bottom = p01 + (p11 - p01) * fx,
//   v = top + (bottom - top) * fy;
// integer types round v to nearest (ties to even), 32f and 64f store it.
#include <algorithm>
#include <limits>

#include "plane/remap_lanczos_smooth/smooth.h"
#include "plane/remap_lanczos_smooth/smooth_band.h"

namespace smooth2d {
namespace {

// Block origin of both axes at once: trunc(x), trunc(y), each kept at most
// at the last column (row) but one by an unsigned min, which also catches
// the INT_MIN of a conversion beyond int32; then the fractions.
ZELT_INLINE void blockOrigin(float x, float y, __m128i limit, int32_t& ix, int32_t& iy, float& fx, float& fy) {
    const __m128 xy = _mm_unpacklo_ps(_mm_set_ss(x), _mm_set_ss(y));
    const __m128i t = _mm_min_epu32(_mm_cvttps_epi32(xy), limit);
    const __m128 f = _mm_sub_ps(xy, _mm_cvtepi32_ps(t));
    ix = _mm_cvtsi128_si32(t);
    iy = _mm_extract_epi32(t, 1);
    fx = _mm_cvtss_f32(f);
    fy = _mm_cvtss_f32(_mm_shuffle_ps(f, f, 1));
}
ZELT_INLINE void blockOrigin(double x, double y, __m128i limit, int32_t& ix, int32_t& iy, double& fx, double& fy) {
    const __m128d xy = _mm_setr_pd(x, y);
    const __m128i t = _mm_min_epu32(_mm_cvttpd_epi32(xy), limit);
    const __m128d f = _mm_sub_pd(xy, _mm_cvtepi32_pd(t));
    ix = _mm_cvtsi128_si32(t);
    iy = _mm_extract_epi32(t, 1);
    fx = _mm_cvtsd_f64(f);
    fy = _mm_cvtsd_f64(_mm_unpackhi_pd(f, f));
}

// Store of an inside value: integer types round to nearest (ties to even)
// and saturate (a bilinear value never leaves its samples' range, so the
// saturation only states the type's limits).
template <class T, class M>
ZELT_INLINE T linearStore(M v) {
    if constexpr (std::is_floating_point_v<T>) {
        return static_cast<T>(v);
    } else {
        const int32_t r = _mm_cvtss_si32(_mm_set_ss(v));
        return static_cast<T>(std::min<int32_t>(std::max<int32_t>(r, std::numeric_limits<T>::min()),
                                                std::numeric_limits<T>::max()));
    }
}

// Relies on xLast >= 1 and yLast >= 1 (the entry lowers smaller images to
// nearest).
template <class T, Remap2DLayout L>
void linearSmoothRow(const void* pSrc, int32_t srcStep, void* pDstRow, const void* pxMapRow, const void* pyMapRow,
                     int32_t dstWidth, int32_t xMin, int32_t yMin, int32_t xMax, int32_t yMax, int32_t xLast,
                     int32_t yLast) {
    typedef Work<T> M;
    if (dstWidth < 1) return;
    const SmoothRow<T, L> row(pSrc, srcStep, pDstRow, xMin, yMin, xMax, yMax);
    const __m128i limit = _mm_setr_epi32(xLast - 1, yLast - 1, 0, 0);
    row.run(pxMapRow, pyMapRow, dstWidth, [&](M x, M y, int32_t i) {
        int32_t ix, iy;
        M fx, fy;
        blockOrigin(x, y, limit, ix, iy, fx, fy);
        const ptrdiff_t r0 = row.rowOffset(iy), r1 = row.rowOffset(iy + 1);
        for (int32_t ch = 0; ch < SmoothRow<T, L>::kValues; ++ch) {
            const M p00 = static_cast<M>(loadAt<T>(row.src.at(ch, r0, ix)));
            const M p10 = static_cast<M>(loadAt<T>(row.src.at(ch, r0, ix + 1)));
            const M p01 = static_cast<M>(loadAt<T>(row.src.at(ch, r1, ix)));
            const M p11 = static_cast<M>(loadAt<T>(row.src.at(ch, r1, ix + 1)));
            const M top = p00 + (p10 - p00) * fx;
            const M bottom = p01 + (p11 - p01) * fx;
            storeAt<T>(row.dst.at(ch, 0, i), linearStore<T>(top + (bottom - top) * fy));
        }
    });
}

}  // namespace
}  // namespace smooth2d

#define ZELT_SMOOTH2D_ROW_FORWARD pSrc, srcStep, pDstRow, pxMapRow, pyMapRow, dstWidth, xMin, yMin, xMax, yMax, xLast, yLast

#define ZELT_SMOOTH2D_DEFINE_LINEAR(t, l, T)                                                          \
    void localRemapRowLinearSmooth_##t##_##l(ZELT_REMAP2D_ROW_ARGS) {                                 \
        smooth2d::linearSmoothRow<T, kRemap##l>(ZELT_SMOOTH2D_ROW_FORWARD);                           \
    }                                                                                                 \
    void localRemapRowLoopLinearSmooth_##t##_##l(ZELT_REMAP2D_REGION_ARGS) {                          \
        localRemapRowLoop<&localRemapRowLinearSmooth_##t##_##l, remap2DLayoutInfo(kRemap##l).planes>( \
            pSrc, srcStep, pDst, dstStep, pxMap, xMapStep, pyMap, yMapStep, dstWidth, dstHeight,      \
            xMin, yMin, xMax, yMax, xLast, yLast);                                                    \
    }
#define ZELT_SMOOTH2D_LINEAR_8U(t, l) ZELT_SMOOTH2D_DEFINE_LINEAR(t, l, uint8_t)
#define ZELT_SMOOTH2D_LINEAR_16U(t, l) ZELT_SMOOTH2D_DEFINE_LINEAR(t, l, uint16_t)
#define ZELT_SMOOTH2D_LINEAR_16S(t, l) ZELT_SMOOTH2D_DEFINE_LINEAR(t, l, int16_t)
#define ZELT_SMOOTH2D_LINEAR_32F(t, l) ZELT_SMOOTH2D_DEFINE_LINEAR(t, l, float)
#define ZELT_SMOOTH2D_LINEAR_64F(t, l) ZELT_SMOOTH2D_DEFINE_LINEAR(t, l, double)
ZELT_REMAP2D_LAYOUTS(ZELT_SMOOTH2D_LINEAR_8U, 8u)
ZELT_REMAP2D_LAYOUTS(ZELT_SMOOTH2D_LINEAR_16U, 16u)
ZELT_REMAP2D_LAYOUTS(ZELT_SMOOTH2D_LINEAR_16S, 16s)
ZELT_REMAP2D_LAYOUTS(ZELT_SMOOTH2D_LINEAR_32F, 32f)
ZELT_REMAP2D_LAYOUTS(ZELT_SMOOTH2D_LINEAR_64F, 64f)
