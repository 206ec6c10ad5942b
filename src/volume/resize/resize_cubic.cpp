// Cubic kernels of the float pipeline (16u and 32f) and the shared y pass.
#include "volume/resize/resize_cubic_impl.h"

void localRowCubicY_32f(float* out, int32_t n, const float* w, const float* r0, const float* r1, const float* r2,
                        const float* r3) {
    resize_cubic::combineRows(
        n, w, r0, r1, r2, r3, [&](int32_t k, __m256 v) { _mm256_storeu_ps(out + k, v); },
        [&](int32_t k, float v) { out[k] = v; });
}

ZELT_RESIZE_CUBIC_DEFINE(uint16_t, 16u)
ZELT_RESIZE_CUBIC_DEFINE(float, 32f)
