// Vector paths of the one-channel bilinear rows of the region-bound families
// (8u, 16u, 32f): eight points at a time.  The region test, the truncation,
// the step-back and the fractions run in eight lanes; the taps are fetched
// per lane; the blend runs in vector lanes with the arithmetic and order of
// the scalar path, so the results are the same bit for bit.
//
// Preconditions (linearRow checks them): xMax >= 1 and yMax >= 1, so no
// step-back reaches -1.  Every lane's indices are limited to [0, xMax - 1] x
// [0, yMax - 1] (outside points too, whatever their coordinates), so all taps
// of all lanes lie inside the image; only the inside lanes are stored.  No map
// element at or past dstWidth is read: the paths stop before the last
// dstWidth % 8 pixels.
#include <immintrin.h>

#include "plane/remap/remap_linear.h"

namespace remap2d {
namespace {

// The coordinate stage of eight points.
struct Points8 {
    int mask;              // bit k: point k inside
    __m256 inside;         // all-ones lanes for inside points
    __m256 fx, fy;         // fractions after the step-back
    alignas(32) int32_t ix[8], iy[8];
};

struct Stage8 {
    MapBounds8 b;
    __m128i xBack, yBack;
    Stage8(int32_t xMin, int32_t yMin, int32_t xMax, int32_t yMax)
        : b(MapBounds<float>(xMin, yMin, xMax, yMax), xMax, yMax), xBack(_mm_set1_epi32(xMax)),
          yBack(_mm_set1_epi32(yMax)) {}

    // Indices truncated, limited to the bound, and stepped back where they
    // equal it; the fraction from the stepped-back index.
    static ZELT_INLINE __m256 axis(__m256 v, __m128i limit, int32_t* out) {
        __m128i lo, hi;
        truncIndex8(v, limit, lo, hi);
        lo = _mm_add_epi32(lo, _mm_cmpeq_epi32(lo, limit));
        hi = _mm_add_epi32(hi, _mm_cmpeq_epi32(hi, limit));
        _mm_store_si128(reinterpret_cast<__m128i*>(out), lo);
        _mm_store_si128(reinterpret_cast<__m128i*>(out + 4), hi);
        const __m256 f = _mm256_cvtepi32_ps(_mm256_insertf128_si256(_mm256_castsi128_si256(lo), hi, 1));
        return _mm256_sub_ps(v, f);
    }

    ZELT_INLINE bool load(const float* xRow, const float* yRow, int32_t i, Points8& p) const {
        const __m256 x = _mm256_loadu_ps(xRow + i);
        const __m256 y = _mm256_loadu_ps(yRow + i);
        p.inside = b.inside(x, y);
        p.mask = _mm256_movemask_ps(p.inside);
        if (!p.mask) return false;
        p.fx = axis(x, xBack, p.ix);
        p.fy = axis(y, yBack, p.iy);
        return true;
    }
};

ZELT_INLINE const uint8_t* tapAddress(const uint8_t* src, int32_t srcStep, const Points8& p, int k, int32_t elem) {
    return src + static_cast<ptrdiff_t>(p.iy[k]) * srcStep + static_cast<ptrdiff_t>(p.ix[k]) * elem;
}

// Four lanes of 32-bit words from four addresses.
ZELT_INLINE __m128i words4(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    return _mm_setr_epi32(static_cast<int32_t>(a), static_cast<int32_t>(b), static_cast<int32_t>(c),
                          static_cast<int32_t>(d));
}

ZELT_INLINE __m256 combine(__m128 lo, __m128 hi) { return _mm256_insertf128_ps(_mm256_castps128_ps256(lo), hi, 1); }

// Float weighted sums of the one-channel rows: top = p00 (1 - fx) + p01 fx,
// bottom likewise, v = top (1 - fy) + bottom fy.
ZELT_INLINE __m256 weightedSums(__m256 p00, __m256 p01, __m256 p10, __m256 p11, const Points8& p) {
    const __m256 one = _mm256_set1_ps(1.0f);
    const __m256 gx = _mm256_sub_ps(one, p.fx), gy = _mm256_sub_ps(one, p.fy);
    const __m256 top = _mm256_add_ps(_mm256_mul_ps(p00, gx), _mm256_mul_ps(p01, p.fx));
    const __m256 bottom = _mm256_add_ps(_mm256_mul_ps(p10, gx), _mm256_mul_ps(p11, p.fx));
    return _mm256_add_ps(_mm256_mul_ps(top, gy), _mm256_mul_ps(bottom, p.fy));
}

// Stores the inside lanes of n-byte elements held in `lanes`.
template <class T>
ZELT_INLINE void storeLanes(uint8_t* dst, const T* lanes, int mask) {
    forLanes(mask, [&](int k) { storeAt<T>(dst + k * sizeof(T), lanes[k]); });
}

}  // namespace

int32_t linearRowC1Vector32f(const uint8_t* src, int32_t srcStep, uint8_t* dst, const float* xRow, const float* yRow,
                             int32_t dstWidth, int32_t xMin, int32_t yMin, int32_t xMax, int32_t yMax) {
    const Stage8 stage(xMin, yMin, xMax, yMax);
    int32_t i = 0;
    for (; i + 8 <= dstWidth; i += 8) {
        Points8 p;
        if (!stage.load(xRow, yRow, i, p)) continue;
        // Each lane's two top taps and two bottom taps, 8 bytes apiece.
        __m128 t[4], u[4];
        for (int h = 0; h < 2; ++h)
            for (int q = 0; q < 2; ++q) {
                const int k = 4 * h + 2 * q;
                const uint8_t* a0 = tapAddress(src, srcStep, p, k, 4);
                const uint8_t* a1 = tapAddress(src, srcStep, p, k + 1, 4);
                __m128 top = _mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(a0));
                top = _mm_loadh_pi(top, reinterpret_cast<const __m64*>(a1));
                __m128 bot = _mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(a0 + srcStep));
                bot = _mm_loadh_pi(bot, reinterpret_cast<const __m64*>(a1 + srcStep));
                t[2 * h + q] = top;
                u[2 * h + q] = bot;
            }
        const __m256 p00 = combine(_mm_shuffle_ps(t[0], t[1], 0x88), _mm_shuffle_ps(t[2], t[3], 0x88));
        const __m256 p01 = combine(_mm_shuffle_ps(t[0], t[1], 0xDD), _mm_shuffle_ps(t[2], t[3], 0xDD));
        const __m256 p10 = combine(_mm_shuffle_ps(u[0], u[1], 0x88), _mm_shuffle_ps(u[2], u[3], 0x88));
        const __m256 p11 = combine(_mm_shuffle_ps(u[0], u[1], 0xDD), _mm_shuffle_ps(u[2], u[3], 0xDD));
        const __m256 v = weightedSums(p00, p01, p10, p11, p);
        float* d = reinterpret_cast<float*>(dst) + i;
        if (p.mask == 0xFF) _mm256_storeu_ps(d, v);
        else _mm256_maskstore_ps(d, _mm256_castps_si256(p.inside), v);
    }
    return i;
}

int32_t linearRowC1Vector16u(const uint8_t* src, int32_t srcStep, uint8_t* dst, const float* xRow, const float* yRow,
                             int32_t dstWidth, int32_t xMin, int32_t yMin, int32_t xMax, int32_t yMax) {
    const Stage8 stage(xMin, yMin, xMax, yMax);
    const __m128i low16 = _mm_set1_epi32(0xFFFF);
    int32_t i = 0;
    for (; i + 8 <= dstWidth; i += 8) {
        Points8 p;
        if (!stage.load(xRow, yRow, i, p)) continue;
        // Each lane's (p00, p01) and (p10, p11) as one 32-bit word each.
        uint32_t t[8], u[8];
        for (int k = 0; k < 8; ++k) {
            const uint8_t* a = tapAddress(src, srcStep, p, k, 2);
            t[k] = loadAt<uint32_t>(a);
            u[k] = loadAt<uint32_t>(a + srcStep);
        }
        const __m128i tl = words4(t[0], t[1], t[2], t[3]), th = words4(t[4], t[5], t[6], t[7]);
        const __m128i ul = words4(u[0], u[1], u[2], u[3]), uh = words4(u[4], u[5], u[6], u[7]);
        auto left = [&](__m128i w) { return _mm_cvtepi32_ps(_mm_and_si128(w, low16)); };
        auto right = [&](__m128i w) { return _mm_cvtepi32_ps(_mm_srli_epi32(w, 16)); };
        const __m256 v = weightedSums(combine(left(tl), left(th)), combine(right(tl), right(th)),
                                      combine(left(ul), left(uh)), combine(right(ul), right(uh)), p);
        // Rounded in the current mode (ties to even); the values lie in [0, 65535].
        const __m256i r = _mm256_cvtps_epi32(v);
        const __m128i packed = _mm_packus_epi32(_mm256_castsi256_si128(r), _mm256_extractf128_si256(r, 1));
        uint8_t* d = dst + static_cast<ptrdiff_t>(i) * 2;
        if (p.mask == 0xFF) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d), packed);
        } else {
            alignas(16) uint16_t lanes[8];
            _mm_store_si128(reinterpret_cast<__m128i*>(lanes), packed);
            storeLanes(d, lanes, p.mask);
        }
    }
    return i;
}

int32_t linearRowC1Vector8u(const uint8_t* src, int32_t srcStep, uint8_t* dst, const float* xRow, const float* yRow,
                            int32_t dstWidth, int32_t xMin, int32_t yMin, int32_t xMax, int32_t yMax) {
    const Stage8 stage(xMin, yMin, xMax, yMax);
    const __m256 q14 = _mm256_set1_ps(16384.0f);
    const __m128i full = _mm_set1_epi32(16384), low16 = _mm_set1_epi32(0xFFFF), round = _mm_set1_epi32(33);
    // Low 16 bits of each 32-bit lane, packed into the low 8 bytes.
    const __m128i words = _mm_setr_epi8(0, 1, 4, 5, 8, 9, 12, 13, -1, -1, -1, -1, -1, -1, -1, -1);
    // Low byte of each 32-bit lane, packed into the low 4 bytes.
    const __m128i bytes = _mm_setr_epi8(0, 4, 8, 12, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
    int32_t i = 0;
    for (; i + 8 <= dstWidth; i += 8) {
        Points8 p;
        if (!stage.load(xRow, yRow, i, p)) continue;
        // Q14 weights, rounded ties to even; as (16384 - w, w) 16-bit pairs.
        const __m256i wx = _mm256_cvtps_epi32(_mm256_mul_ps(p.fx, q14));
        const __m256i wy = _mm256_cvtps_epi32(_mm256_mul_ps(p.fy, q14));
        auto pairs = [&](__m128i w) {
            return _mm_or_si128(_mm_and_si128(_mm_sub_epi32(full, w), low16), _mm_slli_epi32(w, 16));
        };
        alignas(16) uint8_t out[8];
        for (int h = 0; h < 2; ++h) {
            const __m128i wxh = h ? _mm256_extractf128_si256(wx, 1) : _mm256_castsi256_si128(wx);
            const __m128i wyh = h ? _mm256_extractf128_si256(wy, 1) : _mm256_castsi256_si128(wy);
            // Bytes (p00, p01, p10, p11) of each of the four lanes.
            uint32_t q[4];
            for (int k = 0; k < 4; ++k) {
                const uint8_t* a = tapAddress(src, srcStep, p, 4 * h + k, 1);
                q[k] = static_cast<uint32_t>(loadAt<uint16_t>(a)) | static_cast<uint32_t>(loadAt<uint16_t>(a + srcStep)) << 16;
            }
            const __m128i taps = words4(q[0], q[1], q[2], q[3]);
            const __m128i px = pairs(wxh);
            // Row sums of lanes 0, 1 and of lanes 2, 3: (top, bottom) pairs.
            const __m128i s01 = _mm_srai_epi32(_mm_madd_epi16(_mm_cvtepu8_epi16(taps), _mm_unpacklo_epi32(px, px)), 8);
            const __m128i s23 = _mm_srai_epi32(
                _mm_madd_epi16(_mm_unpackhi_epi8(taps, _mm_setzero_si128()), _mm_unpackhi_epi32(px, px)), 8);
            // Carried on as signed 16-bit values.
            const __m128i rows = _mm_unpacklo_epi64(_mm_shuffle_epi8(s01, words), _mm_shuffle_epi8(s23, words));
            const __m128i col = _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(rows, pairs(wyh)), round), 20);
            const int32_t four = _mm_cvtsi128_si32(_mm_shuffle_epi8(col, bytes));
            std::memcpy(out + 4 * h, &four, 4);
        }
        uint8_t* d = dst + i;
        if (p.mask == 0xFF) std::memcpy(d, out, 8);
        else storeLanes(d, out, p.mask);
    }
    return i;
}

}  // namespace remap2d
