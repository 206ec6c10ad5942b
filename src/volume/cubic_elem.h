// Element access shared by the cubic kernels of the volume resize and of the
// volume remap and warp: four consecutive samples of a row loaded as one
// float32 vector, and the store rule of their border results.
#ifndef ZELT_VOLUME_CUBIC_ELEM_H
#define ZELT_VOLUME_CUBIC_ELEM_H

#include <immintrin.h>

#include <cstdint>
#include <cstring>

namespace volume_cubic {

template <class T>
struct Elem;

template <>
struct Elem<float> {
    static __m128 load4(const float* p) { return _mm_loadu_ps(p); }
};

template <>
struct Elem<uint16_t> {
    static constexpr float kMax = 65535.0f;
    static __m128 load4(const uint16_t* p) {
        return _mm_cvtepi32_ps(_mm_cvtepu16_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p))));
    }
};

template <>
struct Elem<uint8_t> {
    static constexpr float kMax = 255.0f;
    static __m128 load4(const uint8_t* p) {
        int32_t v;
        std::memcpy(&v, p, 4);
        return _mm_cvtepi32_ps(_mm_cvtepu8_epi32(_mm_cvtsi32_si128(v)));
    }
};

// Border results: widened to double, + 0.5000001, truncated, clamped to the
// element range (float32 is stored as it is).  Not-a-number gives 0.
template <class T>
inline T toFrame(float v) {
    if constexpr (sizeof(T) == 4) {
        return v;
    } else {
        const double d = static_cast<double>(v) + 0.5000001;
        if (!(d > 0.0)) return 0;
        if (d >= static_cast<double>(Elem<T>::kMax)) return static_cast<T>(Elem<T>::kMax);
        return static_cast<T>(static_cast<int32_t>(d));
    }
}

}  // namespace volume_cubic

#endif  // ZELT_VOLUME_CUBIC_ELEM_H
