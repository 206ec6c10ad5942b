// The filter's slab engine: the divisor's scaling record, the kernel
// packers, the path choice and the loops of the packed, float and 64-bit
// paths over the planes and rows of one slab.
#include <immintrin.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "frame/simd.h"
#include "volume/align.h"
#include "volume/filter/filter.h"

namespace {

constexpr int32_t kCoefMin = -32767, kCoefMax = 32766;
// Largest signed coefficient sum of the packed paths, and the largest sum of
// magnitudes for which no 32-bit sum can wrap (65535 * 32768 < 2^31).
constexpr int64_t kPackedSumMax = 98301, kPackedAbsSumMax = 65535;
constexpr int32_t kPackedMinWidth = 16;

ZELT_INLINE bool packable(int32_t c) { return c >= kCoefMin && c <= kCoefMax; }

ZELT_INLINE ptrdiff_t packedRowBytes(int32_t kw) { return (static_cast<ptrdiff_t>(kw) + 1) / 2 * 16; }

// One kernel row, walking the kernel backwards from *p: pair blocks
// (c0, c1), (c2, c3), ..., (c(n-1), 0) for odd n.  Stops at the first
// coefficient out of range, with the blocks before it written.
bool packRow(const int32_t*& p, int32_t n, int16_t* dst) {
    for (int32_t i = 0; i < n; i += 2) {
        const int32_t a = *p--;
        if (!packable(a)) return false;
        int32_t b = 0;
        if (i + 1 < n) {
            b = *p--;
            if (!packable(b)) return false;
        }
        for (int r = 0; r < 4; ++r) {
            dst[2 * r] = static_cast<int16_t>(a);
            dst[2 * r + 1] = static_cast<int16_t>(b);
        }
        dst += 8;
    }
    return true;
}

// Plane areas of the cube shapes: n packed rows of n taps each.
int32_t packCube(const int32_t* pLast, int32_t n, int16_t* const* planes) {
    const int32_t* p = pLast;
    const ptrdiff_t rowElems = packedRowBytes(n) / 2;
    for (int32_t k = 0; k < n; ++k)
        for (int32_t j = 0; j < n; ++j)
            if (!packRow(p, n, planes[k] + j * rowElems)) return 0;
    return 1;
}

ZELT_INLINE uint8_t* cubePlane(uint8_t* buffer, int32_t n, int32_t k) {
    // Plane area k of a cube shape (k = n gives the end of the last one).
    // Every area is a multiple of 16 bytes, so aligning each next area
    // changes nothing after the first.
    return localAlign16(buffer) + static_cast<ptrdiff_t>(k) * n * packedRowBytes(n);
}

enum Shape { kCube3, kCube5, kGeneral };

Shape shapeOf(int32_t kw, int32_t kh, int32_t kd) {
    if (kw == 3 && kh == 3 && kd == 3) return kCube3;
    if (kw == 5 && kh == 5 && kd == 5) return kCube5;
    return kGeneral;
}

// Positions shared by the loops: source plane index of kernel step k' for
// slab plane z, and the element offset of the window's corner.
struct Window {
    const int16_t* const* src;
    ptrdiff_t step;    // source row step [elements]
    ptrdiff_t corner;  // (kw - 1 - ax) + (kh - 1 - ay) * step
    ptrdiff_t zBase;   // kd - 1 - az
    ZELT_INLINE const int16_t* row(int32_t z, int32_t k, int32_t y) const {
        return src[z - zBase + k] + static_cast<ptrdiff_t>(y) * step - corner;
    }
};

// Coefficient of kernel step (k', j', i'), the kernel walked from its end.
ZELT_INLINE int32_t coef(const int32_t* pLast, int32_t kw, int32_t kh, int32_t k, int32_t j, int32_t i) {
    return pLast[-((static_cast<ptrdiff_t>(k) * kh + j) * kw + i)];
}

// Float path, one kernel row of n taps added into F: the partial sum of the
// row is formed exactly (each int16 x int32 product and the sum of at most
// five of them fit a double's mantissa), rounded once to single precision
// and added to F[x].  Four outputs a step, then single ones.
template <int kN>
void floatRowTaps(const int16_t* s, const int32_t* c, float* F, int32_t width) {
    __m256d cv[kN];
    for (int i = 0; i < kN; ++i) cv[i] = _mm256_set1_pd(static_cast<double>(c[i]));
    int32_t x = 0;
    for (; x + 4 <= width; x += 4) {
        __m256d t = _mm256_setzero_pd();
        for (int i = 0; i < kN; ++i) {
            const __m128i v = _mm_cvtepi16_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(s + x + i)));
            t = _mm256_add_pd(t, _mm256_mul_pd(_mm256_cvtepi32_pd(v), cv[i]));
        }
        _mm_storeu_ps(F + x, _mm_add_ps(_mm_loadu_ps(F + x), _mm256_cvtpd_ps(t)));
    }
    for (; x < width; ++x) {
        double t = 0.0;
        for (int i = 0; i < kN; ++i) t += static_cast<double>(s[x + i]) * static_cast<double>(c[i]);
        F[x] += static_cast<float>(t);
    }
}

template <int kN>
void floatPath(const Window& win, int16_t* const* pDst, ptrdiff_t dstStep, int32_t w, int32_t h, int32_t planes,
               const int32_t* pLast, float scale, uint8_t* pBuffer) {
    float* F = reinterpret_cast<float*>(localAlign64(pBuffer));
    int32_t c[kN * kN][kN];
    for (int k = 0; k < kN; ++k)
        for (int j = 0; j < kN; ++j)
            for (int i = 0; i < kN; ++i) c[k * kN + j][i] = coef(pLast, kN, kN, k, j, i);
    for (int32_t z = 0; z < planes; ++z)
        for (int32_t y = 0; y < h; ++y) {
            if (w > 24) std::memset(F, 0, sizeof(float) * static_cast<size_t>(w));
            else
                for (int32_t x = 0; x < w; ++x) F[x] = 0.0f;
            for (int k = 0; k < kN; ++k) {
                const int16_t* r = win.row(z, k, y);
                for (int j = 0; j < kN; ++j) floatRowTaps<kN>(r + j * win.step, c[k * kN + j], F, w);
            }
            localScaleRow_32f16s(F, pDst[z] + static_cast<ptrdiff_t>(y) * dstStep, w, scale);
        }
}

// 64-bit path: every voxel's sum of full int16 x int32 products in 64 bits.
// Eight outputs a step: each coefficient, splatted once, multiplies the
// even and the odd 32-bit lanes of two vectors of widened source values into
// 64-bit products; the last w mod 8 outputs one by one.
ZELT_INLINE int64_t wideSum1(const Window& win, int32_t z, int32_t y, int32_t x, const int32_t* pLast, int32_t kw,
                             int32_t kh, int32_t kd) {
    int64_t s = 0;
    const int32_t* c = pLast;
    for (int32_t k = 0; k < kd; ++k) {
        const int16_t* plane = win.row(z, k, y) + x;
        for (int32_t j = 0; j < kh; ++j) {
            const int16_t* r = plane + j * win.step;
            for (int32_t i = 0; i < kw; ++i) s += int64_t(r[i]) * int64_t(*c--);
        }
    }
    return s;
}

ZELT_INLINE __m128i widen4(const int16_t* p) {
    return _mm_cvtepi16_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
}

void widePath(const Window& win, int16_t* const* pDst, ptrdiff_t dstStep, int32_t w, int32_t h, int32_t planes,
              const int32_t* pLast, int32_t kw, int32_t kh, int32_t kd, const FilterScaling& sc) {
    for (int32_t z = 0; z < planes; ++z)
        for (int32_t y = 0; y < h; ++y) {
            int16_t* d = pDst[z] + static_cast<ptrdiff_t>(y) * dstStep;
            int32_t x = 0;
            for (; x + 8 <= w; x += 8) {
                // Lanes: e0 outputs 0, 2; o0 outputs 1, 3; e1 4, 6; o1 5, 7.
                __m128i e0 = _mm_setzero_si128(), o0 = e0, e1 = e0, o1 = e0;
                const int32_t* c = pLast;
                for (int32_t k = 0; k < kd; ++k) {
                    const int16_t* plane = win.row(z, k, y) + x;
                    for (int32_t j = 0; j < kh; ++j) {
                        const int16_t* r = plane + j * win.step;
                        for (int32_t i = 0; i < kw; ++i) {
                            const __m128i cv = _mm_set1_epi32(*c--);
                            const __m128i a = widen4(r + i), b = widen4(r + i + 4);
                            e0 = _mm_add_epi64(e0, _mm_mul_epi32(a, cv));
                            o0 = _mm_add_epi64(o0, _mm_mul_epi32(_mm_srli_epi64(a, 32), cv));
                            e1 = _mm_add_epi64(e1, _mm_mul_epi32(b, cv));
                            o1 = _mm_add_epi64(o1, _mm_mul_epi32(_mm_srli_epi64(b, 32), cv));
                        }
                    }
                }
                alignas(16) int64_t s[8];
                _mm_store_si128(reinterpret_cast<__m128i*>(s), _mm_unpacklo_epi64(e0, o0));
                _mm_store_si128(reinterpret_cast<__m128i*>(s + 2), _mm_unpackhi_epi64(e0, o0));
                _mm_store_si128(reinterpret_cast<__m128i*>(s + 4), _mm_unpacklo_epi64(e1, o1));
                _mm_store_si128(reinterpret_cast<__m128i*>(s + 6), _mm_unpackhi_epi64(e1, o1));
                for (int m = 0; m < 8; ++m) d[x + m] = static_cast<int16_t>(localScaleSum64_16s(&sc, s[m]));
            }
            for (; x < w; ++x)
                d[x] = static_cast<int16_t>(localScaleSum64_16s(&sc, wideSum1(win, z, y, x, pLast, kw, kh, kd)));
        }
}

// Packed cube paths: one row-kernel call forms the whole sum of a row.
template <int kN>
void cubePath(const Window& win, int16_t* const* pDst, ptrdiff_t dstStep, int32_t w, int32_t h, int32_t planes,
              const FilterScaling& sc, uint8_t* pBuffer) {
    const int16_t* p[kN];
    for (int k = 0; k < kN; ++k) p[k] = reinterpret_cast<const int16_t*>(cubePlane(pBuffer, kN, k));
    int32_t* A = reinterpret_cast<int32_t*>(localAlign16(cubePlane(pBuffer, kN, kN)));
    const int32_t step = static_cast<int32_t>(win.step);
    for (int32_t z = 0; z < planes; ++z)
        for (int32_t y = 0; y < h; ++y) {
            if constexpr (kN == 3)
                localFilterRow3x3x3_16s32s(win.row(z, 0, y), win.row(z, 1, y), win.row(z, 2, y), step, A, p[0], p[1],
                                           p[2], w);
            else
                localFilterRow5x5x5_16s32s(win.row(z, 0, y), win.row(z, 1, y), win.row(z, 2, y), win.row(z, 3, y),
                                           win.row(z, 4, y), step, A, p[0], p[1], p[2], p[3], p[4], w);
            localScaleRow_32s16s(A, pDst[z] + y * dstStep, sc.scale, sc.shift, w);
        }
}

}  // namespace

FilterScaling localFilterScaling(int32_t divisor) {
    FilterScaling s;
    s.scaleMode = FILTER_SCALE_NONE;
    s.shift = 0;
    s.roundHalf = 0;
    s.scale = 1.0f;
    s.divisorF = static_cast<float>(divisor);
    if (divisor == 1) return s;
    if (divisor > 1 && (divisor & (divisor - 1)) == 0) {
        s.scaleMode = FILTER_SCALE_SHIFT;
        s.shift = __builtin_ctz(static_cast<uint32_t>(divisor));
        s.roundHalf = 1 << (s.shift - 1);
        return s;
    }
    s.scaleMode = FILTER_SCALE_RECIPROCAL;
    s.scale = 1.0f / s.divisorF;
    return s;
}

int64_t localFilterSliceBytes(int32_t w, int32_t kw, int32_t kh, int32_t kd) {
    return ((int64_t(kw) + 1) & ~int64_t(1)) * 16 * kh * kd + ((int64_t(w) + 15) & ~int64_t(15)) * 4 + 64;
}

int32_t localPackKernel3x3x3_16s(const int32_t* pLast, int16_t* pP0, int16_t* pP1, int16_t* pP2) {
    int16_t* planes[3] = {pP0, pP1, pP2};
    return packCube(pLast, 3, planes);
}

int32_t localPackKernel5x5x5_16s(const int32_t* pLast, int16_t* pP0, int16_t* pP1, int16_t* pP2, int16_t* pP3,
                                 int16_t* pP4) {
    int16_t* planes[5] = {pP0, pP1, pP2, pP3, pP4};
    return packCube(pLast, 5, planes);
}

int32_t localPackKernel_16s(const int32_t* pLast, int32_t kw, int32_t kh, int32_t kd, int16_t* pP) {
    const int32_t* p = pLast;
    const ptrdiff_t rowElems = packedRowBytes(kw) / 2;
    for (ptrdiff_t r = 0, rows = static_cast<ptrdiff_t>(kh) * kd; r < rows; ++r)
        if (!packRow(p, kw, pP + r * rowElems)) return 0;
    return 1;
}

FilterPath localFilterPlan(const int32_t* pKernel, int32_t kw, int32_t kh, int32_t kd, int32_t w, uint8_t* pBuffer) {
    const Shape shape = shapeOf(kw, kh, kd);
    const ptrdiff_t count = static_cast<ptrdiff_t>(kw) * kh * kd;
    int64_t sum = 0, absSum = 0;
    for (ptrdiff_t i = 0; i < count; ++i) {
        sum += pKernel[i];
        absSum += pKernel[i] < 0 ? -int64_t(pKernel[i]) : int64_t(pKernel[i]);
    }
    const int32_t* pLast = pKernel + count - 1;
    int32_t packed;
    if (shape == kGeneral) {
        packed = localPackKernel_16s(pLast, kw, kh, kd, reinterpret_cast<int16_t*>(localAlign16(pBuffer)));
    } else {
        const int32_t n = shape == kCube3 ? 3 : 5;
        int16_t* p[5];
        for (int32_t k = 0; k < n; ++k) p[k] = reinterpret_cast<int16_t*>(cubePlane(pBuffer, n, k));
        packed = n == 3 ? localPackKernel3x3x3_16s(pLast, p[0], p[1], p[2])
                        : localPackKernel5x5x5_16s(pLast, p[0], p[1], p[2], p[3], p[4]);
    }
    bool fits = sum <= kPackedSumMax && packed && w >= kPackedMinWidth;
    if (shape == kGeneral) fits = fits && kw >= 3 && kh >= 3 && kd >= 3;
    // A kernel whose magnitudes could make a 32-bit sum wrap takes the exact
    // 64-bit sums instead of the packed path.
    if (fits) {
        if (absSum > kPackedAbsSumMax) return FILTER_PATH_WIDE;
        return shape == kCube3 ? FILTER_PATH_PACKED_3X3X3
               : shape == kCube5 ? FILTER_PATH_PACKED_5X5X5 : FILTER_PATH_PACKED_GENERAL;
    }
    return shape == kGeneral ? FILTER_PATH_WIDE : FILTER_PATH_FLOAT;
}

void localFilterSlab_16s_C1PV(const int16_t* const* pSrc, int32_t srcStepElems, int16_t* const* pDst,
                              int32_t dstStepElems, int32_t width, int32_t height, int32_t planeCount,
                              const int32_t* pKernel, int32_t kw, int32_t kh, int32_t kd, int32_t ax, int32_t ay,
                              int32_t az, int32_t divisor, uint8_t* pBuffer) {
    const FilterScaling sc = localFilterScaling(divisor);
    const FilterPath path = localFilterPlan(pKernel, kw, kh, kd, width, pBuffer);
    const int32_t* pLast = pKernel + (static_cast<ptrdiff_t>(kw) * kh * kd - 1);
    Window win;
    win.src = pSrc;
    win.step = srcStepElems;
    win.corner = (static_cast<ptrdiff_t>(kw) - 1 - ax) + (static_cast<ptrdiff_t>(kh) - 1 - ay) * win.step;
    win.zBase = static_cast<ptrdiff_t>(kd) - 1 - az;
    const ptrdiff_t dstStep = dstStepElems;
    const ptrdiff_t step = win.step;

    switch (path) {
    case FILTER_PATH_PACKED_3X3X3:
        cubePath<3>(win, pDst, dstStep, width, height, planeCount, sc, pBuffer);
        break;
    case FILTER_PATH_PACKED_5X5X5:
        cubePath<5>(win, pDst, dstStep, width, height, planeCount, sc, pBuffer);
        break;
    case FILTER_PATH_PACKED_GENERAL: {
        const uint8_t* P = localAlign16(pBuffer);
        const ptrdiff_t rowBytes = packedRowBytes(kw);
        int32_t* A = reinterpret_cast<int32_t*>(localAlign16(localAlign16(pBuffer) + static_cast<ptrdiff_t>(kd) * kh * rowBytes));
        for (int32_t z = 0; z < planeCount; ++z)
            for (int32_t y = 0; y < height; ++y) {
                for (int32_t k = 0; k < kd; ++k) {
                    const int16_t* r = win.row(z, k, y);
                    for (int32_t j = 0; j < kh; ++j)
                        localFilterRowAcc_16s32s(r + j * step, A,
                                                 reinterpret_cast<const int16_t*>(P + (static_cast<ptrdiff_t>(k) * kh + j) * rowBytes),
                                                 width, kw, k + j);
                }
                localScaleRow_32s16s(A, pDst[z] + y * dstStep, sc.scale, sc.shift, width);
            }
        break;
    }
    case FILTER_PATH_FLOAT: {
        const float scale = 1.0f / sc.divisorF;
        if (kw == 3) floatPath<3>(win, pDst, dstStep, width, height, planeCount, pLast, scale, pBuffer);
        else floatPath<5>(win, pDst, dstStep, width, height, planeCount, pLast, scale, pBuffer);
        break;
    }
    case FILTER_PATH_WIDE:
        widePath(win, pDst, dstStep, width, height, planeCount, pLast, kw, kh, kd, sc);
        break;
    }
}
