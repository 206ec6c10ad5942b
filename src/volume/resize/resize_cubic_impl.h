// Templates of the cubic kernels over the element type; resize_cubic.cpp and
// resize_8u_cubic.cpp instantiate them under the kernels' names.
#ifndef ZELT_VOLUME_RESIZE_RESIZE_CUBIC_IMPL_H
#define ZELT_VOLUME_RESIZE_RESIZE_CUBIC_IMPL_H

#include <immintrin.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "volume/align.h"
#include "volume/cubic_elem.h"
#include "volume/resize/resize_cubic.h"

namespace resize_cubic {

// Four consecutive samples as float32 (load4) and the store rule of frame
// voxels, shared with the volume remap and warp.
using volume_cubic::Elem;
using volume_cubic::toFrame;

// Interior voxels: truncated and saturated.  Not-a-number gives 0.
template <class T>
inline T toInner(float v) {
    if constexpr (sizeof(T) == 4) {
        // Float voxels are stored unchanged, so negative values, overshoot past the data range and
        // not-a-number all reach the destination.
        return v;
    } else {
        // Written as a negated comparison because a not-a-number fails v > 0; the plain test v <=
        // 0 would let it through to the integer conversion.
        if (!(v > 0.0f)) return 0;
        // The upper limit comes before the cast, since converting a float beyond the int32_t range
        // is undefined. Below the limit the fraction is dropped, not rounded: 254.9 becomes 254.
        if (v >= Elem<T>::kMax) return static_cast<T>(Elem<T>::kMax);
        return static_cast<T>(static_cast<int32_t>(v));
    }
}

// Eight interior results stored to T; lanes match toInner (maxps returns its
// second operand, 0, for a not-a-number lane).
template <class T>
inline void storeInner8(T* dst, __m256 v) {
    if constexpr (sizeof(T) == 4) {
        _mm256_storeu_ps(dst, v);
    } else {
        // The operand order of the max matters: with zero as the first operand, a not-a-number
        // lane would survive. After both limits each lane fits T, so the saturating packs below
        // never change a value.
        v = _mm256_min_ps(_mm256_max_ps(v, _mm256_setzero_ps()), _mm256_set1_ps(Elem<T>::kMax));
        const __m256i i = _mm256_cvttps_epi32(v);
        // Packing the two 128-bit halves against each other keeps the eight lanes in order.
        const __m128i w = _mm_packus_epi32(_mm256_castsi256_si128(i), _mm256_extractf128_si256(i, 1));
        // Exactly eight elements are written: 16 bytes for 16-bit voxels and only the low 8 bytes
        // for 8-bit ones, so nothing after dst[7] is touched.
        if constexpr (sizeof(T) == 2)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), w);
        else
            _mm_storel_epi64(reinterpret_cast<__m128i*>(dst), _mm_packus_epi16(w, w));
    }
}

// (w0*a + w1*b) + (w2*c + w3*d), eight lanes.
inline __m256 combine8(const __m256 w[4], const float* a, const float* b, const float* c, const float* d) {
    // Each w[i] is one weight broadcast to all lanes. The loads are unaligned because a to d may
    // point anywhere inside a row.
    const __m256 lo = _mm256_add_ps(_mm256_mul_ps(w[0], _mm256_loadu_ps(a)), _mm256_mul_ps(w[1], _mm256_loadu_ps(b)));
    const __m256 hi = _mm256_add_ps(_mm256_mul_ps(w[2], _mm256_loadu_ps(c)), _mm256_mul_ps(w[3], _mm256_loadu_ps(d)));
    return _mm256_add_ps(lo, hi);
}

// Scalar counterpart of combine8 with the same grouping of the sums. Float addition is not
// associative, so regrouping one of them alone could make the tail of a row round differently from
// its blocks.
inline float combine1(const float* w, float a, float b, float c, float d) {
    return (w[0] * a + w[1] * b) + (w[2] * c + w[3] * d);
}

// Repeats the edge sample for taps outside the axis: with n = 5, index -2 gives 0 and 7 gives 4.
// Needs n >= 1.
inline int32_t clampIndex(int32_t i, int32_t n) { return i < 0 ? 0 : i > n - 1 ? n - 1 : i; }

// ---------------------------------------------------------------------------
// Row passes
// ---------------------------------------------------------------------------

template <class T>
void rowCubicX(const T* row, int32_t n, const int32_t* xIndex, const float* xWeights, float* out) {
    // Full blocks of four outputs, then a scalar tail: n = 10 gives blocks = 8 and two tail
    // outputs.
    const int32_t blocks = n - n % 4;
    int32_t k = 0;
    for (; k < blocks; k += 4) {
        // p[j] holds the four weighted taps of output k + j. xIndex names the second tap, so the
        // samples read are xIndex - 1 to xIndex + 2, with no clamping; the table must only hold
        // columns whose four taps lie inside the row.
        __m128 p[4];
        for (int j = 0; j < 4; ++j)
            p[j] = _mm_mul_ps(Elem<T>::load4(row + xIndex[k + j] - 1), _mm_loadu_ps(xWeights + 4 * (k + j)));
        // Two rounds of pairwise sums give (p0 + p1) + (p2 + p3) per output.
        _mm_storeu_ps(out + k, _mm_hadd_ps(_mm_hadd_ps(p[0], p[1]), _mm_hadd_ps(p[2], p[3])));
    }
    for (; k < n; ++k) {
        const T* s = row + xIndex[k] - 1;
        const float* w = xWeights + 4 * k;
        const float p0 = static_cast<float>(localLoadElem(s)) * w[0];
        const float p1 = static_cast<float>(localLoadElem(s + 1)) * w[1];
        const float p2 = static_cast<float>(localLoadElem(s + 2)) * w[2];
        const float p3 = static_cast<float>(localLoadElem(s + 3)) * w[3];
        // The tail pairs the taps as 0 with 2 and 1 with 3, unlike the neighbour pairs of the
        // block loop. Rounding depends on this order, so a change to either sum can change the
        // last bits of the output.
        out[k] = (p0 + p2) + (p1 + p3);
    }
}

// y and z combinations of four float rows, written through store8 / store1.
template <class Store8, class Store1>
inline void combineRows(int32_t n, const float* w, const float* a, const float* b, const float* c, const float* d,
                        Store8 store8, Store1 store1) {
    // One set of weights serves the whole row, so it is broadcast once outside the loop.
    const __m256 wv[4] = {_mm256_set1_ps(w[0]), _mm256_set1_ps(w[1]), _mm256_set1_ps(w[2]), _mm256_set1_ps(w[3])};
    int32_t k = 0;
    // Both stores get the column k and find their own destination. For n = 19, store8 runs at 0
    // and 8, then store1 at 16, 17 and 18.
    for (; k + 8 <= n; k += 8) store8(k, combine8(wv, a + k, b + k, c + k, d + k));
    for (; k < n; ++k) store1(k, combine1(w, a[k], b[k], c[k], d[k]));
}

// ---------------------------------------------------------------------------
// Frame pass of one source plane
// ---------------------------------------------------------------------------

template <class T>
void cubicFrame(const T* srcPlane, float* frameBuffer, int32_t step, int32_t srcWidth, int32_t srcHeight, int32_t W,
                int32_t H, const int32_t* yRow, const int32_t* xIndex, const float* yWeights, const float* xWeights,
                int32_t topClamp, int32_t bottomClamp, int32_t leftClamp, int32_t rightClamp, int32_t top,
                int32_t bottom, int32_t left, int32_t right) {
    // The row number is clamped first and the product formed in ptrdiff_t, so a large plane does
    // not overflow 32 bits.
    auto rowAt = [&](int32_t r) { return srcPlane + static_cast<ptrdiff_t>(clampIndex(r, srcHeight)) * step; };
    auto sample = [&](const T* row, int32_t c) {
        return static_cast<float>(localLoadElem(row + clampIndex(c, srcWidth)));
    };
    // x interpolation of one source row at box column c, taps duplicated at the sides.
    auto xRow = [&](const T* row, int32_t c) {
        int32_t i = xIndex[c];
        // Holding i within -1 .. srcWidth - 1 keeps the outermost positions on the last meaningful
        // tap pattern: -1 reads columns 0, 0, 0, 1 and srcWidth - 1 reads n-2, n-1, n-1, n-1,
        // where n is srcWidth.
        i = i < -1 ? -1 : i > srcWidth - 1 ? srcWidth - 1 : i;
        const float* w = xWeights + 4 * c;
        return (w[0] * sample(row, i - 1) + w[1] * sample(row, i)) + (w[2] * sample(row, i + 1) + w[3] * sample(row, i + 2));
    };
    // The buffer is packed without gaps: top rows, bottom rows, then left and right columns, each
    // column stored downwards. cubicZFrame reads with a single running index, so both functions
    // must keep this order.
    float* out = frameBuffer;

    // Top rows from source rows 0, 1, 2, the y weights folded.
    if (top > 0) {
        const T* r0 = rowAt(0);
        const T* r1 = rowAt(1);
        const T* r2 = rowAt(2);
        // Columns form the outer loop so that the three x interpolations are done once per column
        // and reused for all top rows.
        for (int32_t c = 0; c < W; ++c) {
            const float x0 = xRow(r0, c), x1 = xRow(r1, c), x2 = xRow(r2, c);
            for (int32_t y = 0; y < top; ++y) {
                const float* w = yWeights + 4 * y;
                // Rows below topClamp have source index -1, whose taps -2, -1, 0, 1 clamp to 0, 0,
                // 0, 1, so three weights fall on row 0. The other top rows have index 0 and taps
                // 0, 0, 1, 2.
                out[static_cast<ptrdiff_t>(y) * W + c] = y < topClamp ? ((w[0] + w[1]) + w[2]) * x0 + w[3] * x1
                                                                      : ((w[0] + w[1]) * x0 + w[2] * x1) + w[3] * x2;
            }
        }
        out += static_cast<ptrdiff_t>(top) * W;
    }

    // Bottom rows from source rows n-3 .. n-1, duplicated, not folded.
    if (bottom > 0) {
        const int32_t n = srcHeight;
        const T* rows[4] = {rowAt(n - 3), rowAt(n - 2), rowAt(n - 1), rowAt(n - 1)};
        // The rows next to the interior come first: with bottom = 3 and bottomClamp = 1, b = 0 and
        // 1 take the inner pattern and b = 2 the outer one.
        const int32_t inner = bottom - bottomClamp;
        for (int32_t c = 0; c < W; ++c) {
            const float x[4] = {xRow(rows[0], c), xRow(rows[1], c), xRow(rows[2], c), 0.0f};
            for (int32_t b = 0; b < bottom; ++b) {
                const float* w = yWeights + 4 * (H - bottom + b);
                // Far inner rows take (n-3, n-2, n-1, n-1), far outer (n-2, n-1, n-1, n-1).
                out[static_cast<ptrdiff_t>(b) * W + c] = b < inner ? combine1(w, x[0], x[1], x[2], x[2])
                                                                   : combine1(w, x[1], x[2], x[2], x[2]);
            }
        }
        out += static_cast<ptrdiff_t>(bottom) * W;
    }

    // Left and right columns of the rows in between: four source rows, the
    // x weights folded.
    const int32_t Hi = H - top - bottom;
    // The top and bottom rows span the full width, corners included, so without rows between them
    // nothing is left for the columns.
    if (Hi <= 0) return;
    // Writes one destination column from top to bottom. xFold reduces a source row to its
    // x-interpolated value at that column, and rowAt still clamps the four y taps.
    auto column = [&](auto xFold) {
        for (int32_t y = top; y < H - bottom; ++y) {
            const int32_t r = yRow[y];
            const float* w = yWeights + 4 * y;
            *out++ = combine1(w, xFold(rowAt(r - 1)), xFold(rowAt(r)), xFold(rowAt(r + 1)), xFold(rowAt(r + 2)));
        }
    };
    // Same two tap patterns as the top rows, applied to x: columns 0, 0, 0, 1 below leftClamp,
    // otherwise 0, 0, 1, 2.
    for (int32_t c = 0; c < left; ++c) {
        const float* w = xWeights + 4 * c;
        if (c < leftClamp)
            column([&](const T* row) { return ((w[0] + w[1]) + w[2]) * sample(row, 0) + w[3] * sample(row, 1); });
        else
            column([&](const T* row) {
                return ((w[0] + w[1]) * sample(row, 0) + w[2] * sample(row, 1)) + w[3] * sample(row, 2);
            });
    }
    const int32_t n = srcWidth;
    // The weights on the repeated last column are added before the multiplication, unlike in the
    // bottom rows. The inner columns come first here too.
    for (int32_t c = W - right; c < W; ++c) {
        const float* w = xWeights + 4 * c;
        if (c < W - rightClamp)
            column([&](const T* row) {
                return (w[0] * sample(row, n - 3) + w[1] * sample(row, n - 2)) + (w[2] + w[3]) * sample(row, n - 1);
            });
        else
            column([&](const T* row) { return w[0] * sample(row, n - 2) + ((w[1] + w[2]) + w[3]) * sample(row, n - 1); });
    }
}

// ---------------------------------------------------------------------------
// Interior pass of one source plane
// ---------------------------------------------------------------------------

template <class T>
void cubicInner(const T* srcPlane, float* out, int32_t step, int32_t interiorStride, int32_t Wi, int32_t Hi,
                const int32_t* yRow, const int32_t* xIndex, const float* yWeights, const float* xWeights,
                float* rc0, float* rc1, float* rc2, float* rc3) {
    // The setup below reads yRow[0] and loads rows around it, so an empty interior must leave
    // first.
    if (Hi < 1 || Wi < 1) return;
    // Rows are addressed without clamping: every yRow entry i needs source rows i - 1 to i + 2
    // inside the plane.
    auto xPass = [&](int32_t r, float* dst) {
        rowCubicX<T>(srcPlane + static_cast<ptrdiff_t>(r) * step, Wi, xIndex, xWeights, dst);
    };
    // ring[j] holds the x pass of source row prev - 1 + j; ring[0] starts as
    // the spare.
    float* ring[4] = {rc0, rc1, rc2, rc3};
    const int32_t r0 = yRow[0];
    xPass(r0 - 1, ring[1]);
    xPass(r0, ring[2]);
    xPass(r0 + 1, ring[3]);
    // Starting one row behind makes the first pass of the loop a shift by one, which loads row r0
    // + 2 into the spare buffer and completes the four taps.
    int32_t prev = r0 - 1;
    for (int32_t y = 0; y < Hi; ++y) {
        const int32_t i = yRow[y];
        // Successive output rows with the same source row, as in enlargement, reuse the ring and
        // differ only in their y weights. The ring only moves forward, so yRow must not decrease.
        if (i > prev) {
            const int32_t k = i - prev;
            // After a jump of four or more rows no cached row is still needed.
            if (k >= 4) {
                for (int j = 0; j < 4; ++j) xPass(i - 1 + j, ring[j]);
            } else {
                // Only pointers rotate, from a copy so that none is lost. With rows 4 to 7 cached
                // and a move from 5 to 7, k = 2: rows 6 and 7 move to the front, and rows 8 and 9
                // are computed into the two freed buffers.
                float* old[4] = {ring[0], ring[1], ring[2], ring[3]};
                for (int j = 0; j < 4; ++j) ring[j] = old[(j + k) % 4];
                for (int j = 4 - k; j < 4; ++j) xPass(i - 1 + j, ring[j]);
            }
            prev = i;
        }
        localRowCubicY_32f(out + static_cast<ptrdiff_t>(y) * interiorStride, Wi, yWeights + 4 * y, ring[0], ring[1],
                           ring[2], ring[3]);
    }
}

// ---------------------------------------------------------------------------
// z passes
// ---------------------------------------------------------------------------

template <class T>
void cubicZFrame(T* dst, int32_t ds, int32_t W, int32_t H, const float* zw, const float* a, const float* b,
                 const float* c, const float* d, int32_t top, int32_t bottom, int32_t left, int32_t right) {
    // Position in the four packed frame buffers, advanced once per voxel by put. The loops below
    // must therefore visit voxels in the order cubicFrame wrote them.
    ptrdiff_t i = 0;
    auto put = [&](int32_t y, int32_t x) {
        localStoreElem(dst + static_cast<ptrdiff_t>(y) * ds + x, toFrame<T>(combine1(zw, a[i], b[i], c[i], d[i])));
        ++i;
    };
    for (int32_t y = 0; y < top; ++y)
        for (int32_t x = 0; x < W; ++x) put(y, x);
    for (int32_t y = H - bottom; y < H; ++y)
        for (int32_t x = 0; x < W; ++x) put(y, x);
    if (H - top - bottom <= 0) return;
    // Here y is the inner loop, matching the downward storage of the side columns. For W = 10, H =
    // 8, top = 1, bottom = 2 and left = right = 1, the rows use entries 0 to 29, the left column
    // 30 to 34 and the right column 35 to 39.
    for (int32_t x = 0; x < left; ++x)
        for (int32_t y = top; y < H - bottom; ++y) put(y, x);
    for (int32_t x = W - right; x < W; ++x)
        for (int32_t y = top; y < H - bottom; ++y) put(y, x);
}

// Blends four interior planes along z, row by row. The planes share one stride, separate from the
// destination step ds, and dst is the first interior voxel, not the box corner. Vector and scalar
// stores apply the same limits, so a voxel's treatment does not depend on whether it falls in a
// block of eight or in the tail.
template <class T>
void cubicZInner(T* dst, int32_t ds, int32_t Wi, int32_t Hi, const float* zw, const float* a, const float* b,
                 const float* c, const float* d, int32_t stride) {
    for (int32_t y = 0; y < Hi; ++y) {
        const ptrdiff_t o = static_cast<ptrdiff_t>(y) * stride;
        T* row = dst + static_cast<ptrdiff_t>(y) * ds;
        combineRows(
            Wi, zw, a + o, b + o, c + o, d + o, [&](int32_t k, __m256 v) { storeInner8<T>(row + k, v); },
            [&](int32_t k, float v) { localStoreElem(row + k, toInner<T>(v)); });
    }
}

}  // namespace resize_cubic

// Defines the kernels of one element type under their names.
#define ZELT_RESIZE_CUBIC_DEFINE(T, S)                                                                             \
    void localResizeCubicFrame_##S(const T* srcPlane, float* frameBuffer, int32_t srcStepElems, int32_t srcWidth, \
                                   int32_t srcHeight, int32_t W, int32_t H, const int32_t* yRow,                  \
                                   const int32_t* xIndex, const float* yWeights, const float* xWeights,           \
                                   int32_t topClamp, int32_t bottomClamp, int32_t leftClamp, int32_t rightClamp,  \
                                   int32_t top, int32_t bottom, int32_t left, int32_t right) {                    \
        resize_cubic::cubicFrame<T>(srcPlane, frameBuffer, srcStepElems, srcWidth, srcHeight, W, H, yRow, xIndex, \
                                    yWeights, xWeights, topClamp, bottomClamp, leftClamp, rightClamp, top, bottom, \
                                    left, right);                                                                 \
    }                                                                                                             \
    void localResizeCubicInner_##S(const T* srcPlane, float* out, int32_t srcStepElems, int32_t interiorStride,   \
                                   int32_t Wi, int32_t Hi, const int32_t* yRow, const int32_t* xIndex,            \
                                   const float* yWeights, const float* xWeights, float* rowCache0,                \
                                   float* rowCache1, float* rowCache2, float* rowCache3) {                        \
        resize_cubic::cubicInner<T>(srcPlane, out, srcStepElems, interiorStride, Wi, Hi, yRow, xIndex, yWeights,  \
                                    xWeights, rowCache0, rowCache1, rowCache2, rowCache3);                        \
    }                                                                                                             \
    void localResizeCubicZFrame_##S(T* dst, int32_t dstStepElems, int32_t W, int32_t H, const float* zWeights,    \
                                    const float* a, const float* b, const float* c, const float* d, int32_t,      \
                                    int32_t, int32_t, int32_t, int32_t top, int32_t bottom, int32_t left,         \
                                    int32_t right) {                                                              \
        resize_cubic::cubicZFrame<T>(dst, dstStepElems, W, H, zWeights, a, b, c, d, top, bottom, left, right);    \
    }                                                                                                             \
    void localResizeCubicZInner_##S(T* dst, int32_t dstStepElems, int32_t Wi, int32_t Hi, const float* zWeights,  \
                                    const float* a, const float* b, const float* c, const float* d,               \
                                    int32_t interiorStride) {                                                     \
        resize_cubic::cubicZInner<T>(dst, dstStepElems, Wi, Hi, zWeights, a, b, c, d, interiorStride);            \
    }                                                                                                             \
    void localRowCubicX_##S(const T* row, int32_t n, const int32_t* xIndex, const float* xWeights, float* out) {  \
        resize_cubic::rowCubicX<T>(row, n, xIndex, xWeights, out);                                                \
    }

#endif  // ZELT_VOLUME_RESIZE_RESIZE_CUBIC_IMPL_H
