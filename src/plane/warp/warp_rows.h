// The row walk shared by every column of the warp's kernel table: row bases
// from firstRow, the span of each row, planar row pointers, and the chain of
// source points along a row.
//
// The source point of a row's first pixel is (xStart b0 + rx, xStart b3 + ry)
// and every further pixel adds (b0, b3); the row bases rx, ry start at
// (firstRow b1 + b2, firstRow b4 + b5) and add (b1, b4) per row.  These
// additions form a sequential chain, so the vector path never reassociates
// them: it carries the chains of four consecutive rows in the four lanes of a
// double vector and advances them together over the columns common to all
// four spans; each row then finishes its own span alone.  Vector and scalar
// additions round alike, so the result does not depend on the grouping.
//
// Pixels::kPairs walks each row two pixels at a time instead: the even
// pixels continue the chain of the first pixel and the odd ones a chain
// that starts at (sx + b0, sy + b3), both adding (2 b0, 2 b3) per pair; an
// odd last pixel continues the even chain alone.
#ifndef ZELT_PLANE_WARP_WARP_ROWS_H
#define ZELT_PLANE_WARP_WARP_ROWS_H

#include <immintrin.h>

#include <cstdint>

#include "frame/simd.h"

namespace zwarp {

// Destination row pointers of one row: one per plane (1 for interleaved).
template <int kPlanes>
struct DstRow {
    uint8_t* p[kPlanes];
};

// pixels4 of a Pixels class that works one pixel at a time: the four rows
// of the walk's vector step one after the other (Derived::pixel).
template <class Derived, int kDstPlanes>
struct PerPixel {
    ZELT_INLINE void pixels4(const DstRow<kDstPlanes>* rows, const intptr_t* dstOffsets, __m256d sx,
                             __m256d sy) const {
        alignas(32) double x[4], y[4];
        _mm256_store_pd(x, sx);
        _mm256_store_pd(y, sy);
        for (int l = 0; l < 4; ++l) static_cast<const Derived*>(this)->pixel(rows[l], dstOffsets[l], x[l], y[l]);
    }
};

// The pair walk of up to four rows (see the top of this file): the four
// rows in step over their common whole pairs, then each row alone.
template <class Pixels, int kPlanes>
ZELT_INLINE void pairRows(Pixels& px, const DstRow<kPlanes>* row, int n, const int32_t* xs, const int32_t* xe,
                          double* ex, double* ey, int64_t common, double b0, double b3) {
    constexpr intptr_t kPixelBytes = Pixels::kPixelBytes;
    const double b0x2 = 2.0 * b0, b3x2 = 2.0 * b3;
    double ox[4], oy[4];
    for (int l = 0; l < n; ++l) {
        ox[l] = ex[l] + b0;
        oy[l] = ey[l] + b3;
    }
    int64_t pairs = 0;
    if (n == 4 && common >= 2) {
        __m256d vex = _mm256_loadu_pd(ex), vey = _mm256_loadu_pd(ey);
        __m256d vox = _mm256_loadu_pd(ox), voy = _mm256_loadu_pd(oy);
        const __m256d d0 = _mm256_set1_pd(b0x2), d3 = _mm256_set1_pd(b3x2);
        intptr_t even[4], odd[4];
        for (int l = 0; l < 4; ++l) {
            even[l] = intptr_t(xs[l]) * kPixelBytes;
            odd[l] = even[l] + kPixelBytes;
        }
        for (; pairs < common / 2; ++pairs) {
            px.pixels4(row, even, vex, vey);
            px.pixels4(row, odd, vox, voy);
            vex = _mm256_add_pd(vex, d0);
            vey = _mm256_add_pd(vey, d3);
            vox = _mm256_add_pd(vox, d0);
            voy = _mm256_add_pd(voy, d3);
            for (int l = 0; l < 4; ++l) {
                even[l] += 2 * kPixelBytes;
                odd[l] += 2 * kPixelBytes;
            }
        }
        _mm256_storeu_pd(ex, vex);
        _mm256_storeu_pd(ey, vey);
        _mm256_storeu_pd(ox, vox);
        _mm256_storeu_pd(oy, voy);
    }
    for (int l = 0; l < n; ++l) {
        double x = ex[l], y = ey[l], x1 = ox[l], y1 = oy[l];
        int64_t c = int64_t(xs[l]) + 2 * pairs;
        for (; c + 1 <= xe[l]; c += 2) {
            px.pixel(row[l], intptr_t(c) * kPixelBytes, x, y);
            px.pixel(row[l], intptr_t(c + 1) * kPixelBytes, x1, y1);
            x += b0x2;
            y += b3x2;
            x1 += b0x2;
            y1 += b3x2;
        }
        if (c == xe[l]) px.pixel(row[l], intptr_t(c) * kPixelBytes, x, y);
    }
}

// Walks rows firstRow..lastRow and hands the pixels of their spans to px:
//   px.pixel(row, dstOffset, sx, sy)        one pixel
//   px.pixels4(rows, dstOffsets, sx4, sy4)  the same column step of four rows
// dstOffset is the pixel's byte offset in its row (column x Pixels::kPixelBytes).
// Pixels::kAddHalf adds 0.5 to the first point of every row (nearest rows of
// the integer and float types round by truncating the shifted point);
// Pixels::kPairs selects the pair walk.
template <class Pixels>
ZELT_INLINE void warpRowWalk(Pixels& px, void* pDst, int32_t dstStep, int32_t firstRow, int32_t lastRow,
                             const int32_t* spans, const double* b) {
    constexpr int kPlanes = Pixels::kDstPlanes;
    constexpr intptr_t kPixelBytes = Pixels::kPixelBytes;
    if (lastRow - firstRow < 0) return;
    const int64_t rows = int64_t(lastRow) - firstRow + 1;
    const double b0 = b[0], b1 = b[1], b2 = b[2], b3 = b[3], b4 = b[4], b5 = b[5];
    double rx = double(firstRow) * b1 + b2;
    double ry = double(firstRow) * b4 + b5;

    // Row k's destination pointers, pointer-sized offsets.
    uint8_t* planeBase[kPlanes];
    if constexpr (Pixels::kPlanar) {
        uint8_t* const* planes = static_cast<uint8_t* const*>(pDst);
        for (int p = 0; p < kPlanes; ++p) planeBase[p] = planes[p];
    } else {
        planeBase[0] = static_cast<uint8_t*>(pDst);
    }
    auto rowOf = [&](int64_t k) {
        DstRow<kPlanes> r;
        const intptr_t off = intptr_t(k) * dstStep;
        for (int p = 0; p < kPlanes; ++p) r.p[p] = planeBase[p] + off;
        return r;
    };

    for (int64_t k = 0; k < rows; k += 4) {
        const int n = rows - k < 4 ? int(rows - k) : 4;
        DstRow<kPlanes> row[4];
        int32_t xs[4], xe[4];
        double sx[4], sy[4];
        int64_t common = INT64_MAX;
        for (int l = 0; l < n; ++l) {
            row[l] = rowOf(k + l);
            xs[l] = spans[2 * (k + l)];
            xe[l] = spans[2 * (k + l) + 1];
            sx[l] = double(xs[l]) * b0 + rx;
            sy[l] = double(xs[l]) * b3 + ry;
            if constexpr (Pixels::kAddHalf) {
                sx[l] = sx[l] + 0.5;
                sy[l] = sy[l] + 0.5;
            }
            rx += b1;
            ry += b4;
            const int64_t len = int64_t(xe[l]) - xs[l] + 1;
            if (len < common) common = len;
        }
        if constexpr (Pixels::kPairs) {
            pairRows(px, row, n, xs, xe, sx, sy, common, b0, b3);
            continue;
        }
        int64_t done = 0;
        if (n == 4 && common > 0) {
            // Four rows in step over their common length.
            __m256d vx = _mm256_loadu_pd(sx), vy = _mm256_loadu_pd(sy);
            const __m256d db0 = _mm256_set1_pd(b0), db3 = _mm256_set1_pd(b3);
            intptr_t off[4];
            for (int l = 0; l < 4; ++l) off[l] = intptr_t(xs[l]) * kPixelBytes;
            for (; done < common; ++done) {
                px.pixels4(row, off, vx, vy);
                vx = _mm256_add_pd(vx, db0);
                vy = _mm256_add_pd(vy, db3);
                for (int l = 0; l < 4; ++l) off[l] += kPixelBytes;
            }
            _mm256_storeu_pd(sx, vx);
            _mm256_storeu_pd(sy, vy);
        }
        // Each row's remaining pixels, continuing its own chain.
        for (int l = 0; l < n; ++l) {
            double x = sx[l], y = sy[l];
            for (int64_t c = int64_t(xs[l]) + done; c <= xe[l]; ++c) {
                px.pixel(row[l], intptr_t(c) * kPixelBytes, x, y);
                x += b0;
                y += b3;
            }
        }
    }
}

// Rows firstRow..lastRow one at a time, for kernels that take a whole row
// (or its pixels in order) themselves: f(k, xStart, xEnd, sx, sy) gets row
// k's span and the point of its first pixel, (xStart b0 + rx, xStart b3 + ry),
// with the row bases accumulated as above; f continues the chain along the
// row by adding (b0, b3) per pixel.
template <class F>
ZELT_INLINE void warpEachRow(int32_t firstRow, int32_t lastRow, const int32_t* spans, const double* b, F&& f) {
    if (lastRow - firstRow < 0) return;
    const int64_t rows = int64_t(lastRow) - firstRow + 1;
    double rx = double(firstRow) * b[1] + b[2];
    double ry = double(firstRow) * b[4] + b[5];
    for (int64_t k = 0; k < rows; ++k) {
        const int32_t xs = spans[2 * k], xe = spans[2 * k + 1];
        f(k, xs, xe, double(xs) * b[0] + rx, double(xs) * b[3] + ry);
        rx += b[1];
        ry += b[4];
    }
}

}  // namespace zwarp

#endif  // ZELT_PLANE_WARP_WARP_ROWS_H
