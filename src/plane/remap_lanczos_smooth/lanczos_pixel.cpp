// Lanczos-3 pixel routines with analytic weights in double: the border
// routines of 8u, 16u, 16s and 32f and the float64 routines.  One template
// serves all of them; they differ in the precision of the tap distances,
// the sample type and the store.
#include <immintrin.h>

#include <cmath>
#include <cstring>

#include "plane/remap_lanczos_smooth/lanczos.h"

namespace {

using lanczos::byteOffset;

constexpr double kPi = 3.141592653589793;

// sin(pi t) / (pi t), 1 where pi t is zero.
inline double sinPiOver(double t) {
    const double p = kPi * t;
    return p == 0.0 ? 1.0 : std::sin(p) / p;
}

// L(u) with u / 3 formed in the precision of u; 0 outside (-3, 3), NaN
// included.  The sines are evaluated only inside the window.
template <class D>
inline double tapWeight(D u) {
    if (!(u > D(-3) && u < D(3))) return 0.0;
    const D third = u / D(3);
    return sinPiOver(double(u)) * sinPiOver(double(third));
}

template <class D>
inline void axisWeights(D d0, double n[6]) {
    double w[6];
    for (int k = 0; k < 6; ++k) w[k] = tapWeight<D>(d0 + D(k));
    const double sum = (((w[0] + w[2]) + (w[1] + w[3])) + w[4]) + w[5];
    for (int k = 0; k < 6; ++k) n[k] = w[k] / sum;
}

// Sample of type T widened to double, at any address.
template <class T>
inline double sampleAt(const T* p) {
    T s;
    std::memcpy(&s, p, sizeof(T));
    return double(s);
}

// One row of one channel: ((((n0 s0 + n1 s1) + n2 s2) + n3 s3) + n4 s4) + n5 s5.
template <class T>
inline double rowSum(const T* row, const ptrdiff_t col[6], const double nx[6]) {
    double h = nx[0] * sampleAt(row);
    for (int k = 1; k < 6; ++k) h = h + nx[k] * sampleAt(row + col[k]);
    return h;
}

// Row starts of the block from the row steps 1..5, pointer-sized.
template <class T>
inline void rowStarts(const T* first, int32_t srcStep, const int32_t yDeltas[6], const T* rows[6]) {
    rows[0] = first;
    for (int r = 1; r < 6; ++r) rows[r] = byteOffset(rows[r - 1], ptrdiff_t(yDeltas[r]) * srcStep);
}

inline void columnOffsets(const int32_t xOffsets[6], int32_t pixelStride, ptrdiff_t col[6]) {
    col[0] = 0;
    for (int k = 1; k < 6; ++k) col[k] = ptrdiff_t(xOffsets[k]) * pixelStride;
}

// A 64f destination may sit at any address the caller's steps give.
inline void store(double v, double* p) { std::memcpy(p, &v, sizeof v); }
template <class T>
inline void store(double v, T* p) {
    lanczos::storeBorder(v, p);
}

// Interleaved pixel; the rows are combined starting with row 5.
template <class T, class D>
void interleavedPixel(const T* pFirstTap, int32_t srcStep, int32_t pixelStride, T* pDst, int32_t channels, D d0x,
                      D d0y, const int32_t xOffsets[6], const int32_t yDeltas[6]) {
    if (channels < 1) return;
    double nx[6], ny[6];
    axisWeights<D>(d0x, nx);
    axisWeights<D>(d0y, ny);
    const T* rows[6];
    ptrdiff_t col[6];
    rowStarts(pFirstTap, srcStep, yDeltas, rows);
    columnOffsets(xOffsets, pixelStride, col);
    for (int32_t c = 0; c < channels; ++c) {
        double h[6];
        for (int r = 0; r < 6; ++r) h[r] = rowSum(rows[r] + c, col, nx);
        double v = h[5] * ny[5] + h[0] * ny[0];
        for (int r = 1; r < 5; ++r) v = v + h[r] * ny[r];
        store(v, pDst + c);
    }
}

// Planar pixel; the rows are combined in order.
template <class T, class D>
void planarPixel(const T* const* pSrc, int32_t srcStep, ptrdiff_t firstTapOffset, T* const* pDstRow, int32_t dstX,
                 int32_t planeCount, D d0x, D d0y, const int32_t xOffsets[6], const int32_t yDeltas[6]) {
    if (planeCount < 1) return;
    double nx[6], ny[6];
    axisWeights<D>(d0x, nx);
    axisWeights<D>(d0y, ny);
    ptrdiff_t col[6];
    columnOffsets(xOffsets, 1, col);
    for (int32_t p = 0; p < planeCount; ++p) {
        const T* rows[6];
        rowStarts(byteOffset(pSrc[p], firstTapOffset), srcStep, yDeltas, rows);
        double v = rowSum(rows[0], col, nx) * ny[0];
        for (int r = 1; r < 6; ++r) v = v + rowSum(rows[r], col, nx) * ny[r];
        store(v, pDstRow[p] + dstX);
    }
}

// The tap block of an interior point: consecutive columns and rows.
constexpr int32_t kConsecutiveColumns[6] = {0, 1, 2, 3, 4, 5};
constexpr int32_t kConsecutiveRows[6] = {5, 1, 1, 1, 1, 1};

}  // namespace

namespace lanczos {

void analyticWeights(float d0, double n[6]) { axisWeights<float>(d0, n); }
void analyticWeights(double d0, double n[6]) { axisWeights<double>(d0, n); }

// Integer stores: clamp first, then add 0.5 and round down.  NaN passes
// neither clamp and is stored as 0.
void storeBorder(double v, uint8_t* p) {
    if (v != v) *p = 0;
    else if (v > 255.0) *p = 255;
    else if (v < 0.0) *p = 0;
    else *p = uint8_t(_mm_cvttsd_si32(_mm_set_sd(v + 0.5)));
}
void storeBorder(double v, uint16_t* p) {
    uint16_t r;
    if (v != v) r = 0;
    else if (v > 65535.0) r = 65535;
    else if (v < 0.0) r = 0;
    else r = uint16_t(_mm_cvttsd_si32(_mm_set_sd(v + 0.5)));
    std::memcpy(p, &r, 2);
}
void storeBorder(double v, int16_t* p) {
    int16_t r;
    if (v != v) r = 0;
    else if (v > 32767.0) r = 32767;
    else if (v < -32768.0) r = -32768;
    else r = int16_t(_mm_cvttsd_si32(_mm_floor_sd(_mm_setzero_pd(), _mm_set_sd(v + 0.5))));
    std::memcpy(p, &r, 2);
}
// Magnitudes below the smallest normal float (and -0.0) become +0.0.
void storeBorder(double v, float* p) {
    float r = 0.0f;
    if (!(std::fabs(v) < 1.1754943508222875e-38)) r = _mm_cvtss_f32(_mm_cvtsd_ss(_mm_setzero_ps(), _mm_set_sd(v)));
    std::memcpy(p, &r, 4);
}

}  // namespace lanczos

// The eight border routines: the templates with float32 distances.
#define ZELT_BODY_C { interleavedPixel(pFirstTap, srcStep, pixelStride, pDst, channels, fx, fy, xOffsets, yDeltas); }
#define ZELT_BODY_P { planarPixel(pSrc, srcStep, firstTapOffset, pDstRow, dstX, planeCount, fx, fy, xOffsets, yDeltas); }
ZELT_LANCZOS_BORDER_PIXELS(ZELT_BODY_C, ZELT_BODY_P)
#undef ZELT_BODY_C
#undef ZELT_BODY_P

void localLanczosPixel_64f(const double* pTap0, int32_t srcStep, int32_t pixelStride, double* pDstPixel,
                           int32_t channels, double d0x, double d0y, const int32_t xOffsets[6],
                           const int32_t yDeltas[6]) {
    interleavedPixel<double, double>(pTap0, srcStep, pixelStride, pDstPixel, channels, d0x, d0y, xOffsets, yDeltas);
}

void localLanczosPixelInner_64f(const double* pTap0, int32_t srcStep, int32_t pixelStride, double* pDstPixel,
                                int32_t channels, double d0x, double d0y) {
    interleavedPixel<double, double>(pTap0, srcStep, pixelStride, pDstPixel, channels, d0x, d0y,
                                     kConsecutiveColumns, kConsecutiveRows);
}

void localLanczosPixel_64f_P(const double* const* srcPlanes, int32_t srcStep, ptrdiff_t tapOffset,
                             double* const* dstRows, int32_t dstIndex, int32_t planes, double d0x, double d0y,
                             const int32_t xOffsets[6], const int32_t yDeltas[6]) {
    planarPixel<double, double>(srcPlanes, srcStep, tapOffset, dstRows, dstIndex, planes, d0x, d0y, xOffsets,
                                yDeltas);
}

void localLanczosPixelInner_64f_P(const double* const* srcPlanes, int32_t srcStep, ptrdiff_t tapOffset,
                                  double* const* dstRows, int32_t dstIndex, int32_t planes, double d0x,
                                  double d0y) {
    planarPixel<double, double>(srcPlanes, srcStep, tapOffset, dstRows, dstIndex, planes, d0x, d0y,
                                kConsecutiveColumns, kConsecutiveRows);
}

// Six clamped taps of one axis.
void localLanczosTaps(double c, int32_t n, int32_t out[6]) {
    const int32_t i = _mm_cvttsd_si32(_mm_set_sd(c + 1e-7));
    for (int32_t k = 0; k < 6; ++k) {
        int32_t t = int32_t(uint32_t(i) - 2u + uint32_t(k));
        if (t < 0) t = 0;
        if (t >= n) t = n - 1;
        out[k] = t;
    }
}
