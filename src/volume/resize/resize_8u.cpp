// 8-bit fixed-point trilinear kernels.  The row kernels form each pair of
// products with one SSE2 multiply-add of 16-bit pairs; every lane and every
// tail computes exactly the scalar formula, so results do not depend on the
// position of a value in its row or on alignment (all vector accesses are
// unaligned).
#include "volume/resize/resize_8u.h"

#include "volume/resize/resize.h"
#include "volume/resize/resize_8u_driver.h"

#include <immintrin.h>

#include <cmath>

#include <cstddef>
#include <cstring>
#include <utility>

namespace {

// Two taps of the frame along one axis: (i, i+1) clamped so that both lie in
// 0 .. n-1 (i < 0 gives (0, 0), i > n-2 gives (n-1, n-1)).
inline void clampPair(int32_t i, int32_t n, int32_t& a, int32_t& b) {
    // The upper test also covers n = 1, where i = 0 exceeds -1 and yields (0, 0). With n = 10, i =
    // 8 gives (8, 9) and i = 9 gives (9, 9).
    if (i < 0) {
        a = b = 0;
    } else if (i > n - 2) {
        a = b = n - 1;
    } else {
        a = i;
        b = i + 1;
    }
}

// Expects p + q = 16384, which keeps the result between a and b. With a = 100, b = 103 and both
// weights 8192 the sum is 1671168 after the rounding term, and the shift gives 102: a half rounds
// up.
inline int32_t q14Round(int32_t a, int32_t b, int32_t p, int32_t q) { return (p * a + q * b + 8192) >> 14; }

inline uint8_t saturate8(int32_t v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); }

// memcpy allows an odd address without an unaligned or aliased read. On little-endian x86 p[0]
// lands in the low byte, so it comes before p[1] once the bytes are widened.
inline uint16_t loadWord(const uint8_t* p) {
    uint16_t w;
    std::memcpy(&w, p, 2);
    return w;
}

// Four byte pairs (row[i], row[i+1]) of outputs k .. k+3, zero-extended to
// int16 in the order a0 b0 a1 b1 a2 b2 a3 b3.
inline __m128i loadPairs4(const uint8_t* row, const int32_t* xIndex) {
    const __m128i words = _mm_setr_epi16(static_cast<short>(loadWord(row + xIndex[0])),
                                         static_cast<short>(loadWord(row + xIndex[1])),
                                         static_cast<short>(loadWord(row + xIndex[2])),
                                         static_cast<short>(loadWord(row + xIndex[3])), 0, 0, 0, 0);
    // Interleaving with zero bytes widens the samples to non-negative 16-bit lanes, the form the
    // signed multiply-add needs.
    return _mm_unpacklo_epi8(words, _mm_setzero_si128());
}

// An 8-bit sample times a Q14 weight has 14 fraction bits; dropping 8 leaves Q6. The largest
// result is (255 * 16384 + 128) >> 8 = 16320, so the signed 16-bit packing done by the caller does
// not saturate.
inline __m128i xPass4(const uint8_t* row, const int32_t* xIndex, const int16_t* xWeightQ14) {
    const __m128i pairs = loadPairs4(row, xIndex);
    const __m128i wts = _mm_loadu_si128(reinterpret_cast<const __m128i*>(xWeightQ14));
    const __m128i sum = _mm_add_epi32(_mm_madd_epi16(pairs, wts), _mm_set1_epi32(128));
    return _mm_srai_epi32(sum, 8);
}

// (upper, lower) interleaved against (16384 - w, w): four int32 sums per half.
inline void blendSums8(const int16_t* upper, const int16_t* lower, __m128i wpair, __m128i& lo, __m128i& hi) {
    const __m128i u = _mm_loadu_si128(reinterpret_cast<const __m128i*>(upper));
    const __m128i l = _mm_loadu_si128(reinterpret_cast<const __m128i*>(lower));
    // lo receives outputs 0..3 and hi outputs 4..7, so a later _mm_packs_epi32(lo, hi) restores
    // the row order. Q6 inputs reach at most 16320 * 16384 = 267386880, well inside int32.
    lo = _mm_madd_epi16(_mm_unpacklo_epi16(u, l), wpair);
    hi = _mm_madd_epi16(_mm_unpackhi_epi16(u, l), wpair);
}

// The low half of each 32-bit lane is the first element of a pair, so 16384 - w meets the upper
// row and w the lower. For w = 4096 the lane is 0x10003000. Both halves fit int16 for w in
// 0..16384, ends included.
inline __m128i weightPair(int32_t w) {
    return _mm_set1_epi32(static_cast<int32_t>((static_cast<uint32_t>(w) << 16) | static_cast<uint32_t>(16384 - w)));
}

// The two-row cache of the interior pass: x-passes every source row that the
// interior rows need once, and hands (row y, upper, lower, g) to emit.
template <class Emit>
void linearInnerRows(const uint8_t* srcPlane, int32_t srcStepElems, int32_t Wi, int32_t Hi, const int32_t* yRow,
                     const int32_t* xIndex, const int16_t* yWeightQ14, const int16_t* xWeightQ14,
                     int16_t* rowCache0, int16_t* rowCache1, Emit emit) {
    // yRow[0] is read before the loop, so an empty row range has to leave here.
    if (Hi < 1 || Wi < 1) return;
    // The row number is widened before the multiplication, so the offset is not formed in 32 bits
    // and a negative step works.
    auto rowAt = [&](int32_t i) { return srcPlane + static_cast<ptrdiff_t>(i) * srcStepElems; };
    int16_t* upper = rowCache0;
    int16_t* lower = rowCache1;
    // Primes the cache: the first source row goes into lower and prev is set one below it, so the
    // first iteration takes the branch, swaps this row into upper and loads only its successor.
    localRowLinearX_8u(rowAt(yRow[0]), Wi, xIndex, xWeightQ14, lower);
    int32_t prev = yRow[0] - 1;
    for (int32_t y = 0; y < Hi; ++y) {
        const int32_t i = yRow[y];
        // Requires yRow not to decrease, since a smaller i would blend the rows still cached. For
        // yRow = 4, 4, 5, 8 the loads are row 4, then 5, nothing, 6, then 9 and 8; row 7 is not
        // touched.
        if (i > prev) {
            std::swap(upper, lower);
            // Must follow the swap, which has just saved the old lower row as the new upper one.
            // Row i + 1 is read without clamping, so interior entries need i + 1 to be a valid
            // source row.
            localRowLinearX_8u(rowAt(i + 1), Wi, xIndex, xWeightQ14, lower);
            // A jump of more than one row means the swapped-in upper row is not row i, so it is
            // loaded as well.
            if (i > prev + 1) localRowLinearX_8u(rowAt(i), Wi, xIndex, xWeightQ14, upper);
            prev = i;
        }
        emit(y, upper, lower, static_cast<int32_t>(yWeightQ14[y]));
    }
}

// The frame values of one source plane, one group at a time: row(y, c, v)
// receives the values of the top row (y = 0) or the bottom row (y = 1),
// column(c, k, v) those of the left (c = 0) or right (c = 1) column at
// interior row k.
template <class Row, class Column>
void linearFrameGroups(const uint8_t* srcPlane, int32_t srcStepElems, int32_t srcWidth, int32_t srcHeight,
                       int32_t W, int32_t H, const int32_t* yRow, const int32_t* xIndex, const int16_t* yWeightQ14,
                       const int16_t* xWeightQ14, int32_t top, int32_t bottom, int32_t left, int32_t right,
                       Row row, Column column) {
    auto rowAt = [&](int32_t i) { return srcPlane + static_cast<ptrdiff_t>(i) * srcStepElems; };
    // Top and bottom rows interpolate along x in source row 0 or the last one.
    auto edgeRow = [&](const uint8_t* src, int32_t g) {
        // Spans the full width, so the corners belong to the row groups. Where clampPair returns
        // the same tap twice, the weights sum to 16384 and the sample comes back unchanged
        // whatever the fraction.
        for (int32_t c = 0; c < W; ++c) {
            int32_t a, b;
            clampPair(xIndex[c], srcWidth, a, b);
            row(g, c, q14Round(src[a], src[b], xWeightQ14[2 * c], xWeightQ14[2 * c + 1]));
        }
    };
    // One computed row serves all top rows, because they all take their values from source row 0;
    // the callers repeat it as needed.
    if (top > 0) edgeRow(rowAt(0), 0);
    if (bottom > 0) edgeRow(rowAt(srcHeight - 1), 1);
    // Left and right columns interpolate along y in the first or last column.
    auto edgeColumn = [&](int32_t col, int32_t g) {
        // Covers interior rows only, where yRow[y] and yRow[y] + 1 are both used unclamped. The
        // stored index is relative to the first interior row.
        for (int32_t y = top; y < H - bottom; ++y) {
            const uint8_t* a = rowAt(yRow[y]) + col;
            const uint8_t* b = rowAt(yRow[y] + 1) + col;
            const int32_t f = yWeightQ14[y];
            column(g, y - top, q14Round(*a, *b, 16384 - f, f));
        }
    };
    if (top + bottom >= H) return;
    if (left > 0) edgeColumn(0, 0);
    if (right > 0) edgeColumn(srcWidth - 1, 1);
}

// Walks the destination frame of a box: put(y, c, group, k) for every frame
// voxel, where group 0..3 is top, bottom, left, right and k the index of the
// value inside its stored group (column c for rows, interior row for columns).
template <class Put>
void frameVoxels(int32_t W, int32_t H, int32_t top, int32_t bottom, int32_t left, int32_t right, Put put) {
    // The visiting order is free, but the split must match linearFrameGroups: rows own the
    // corners, and columns cover just the rows between top and H - bottom.
    for (int32_t y = 0; y < top; ++y)
        for (int32_t c = 0; c < W; ++c) put(y, c, 0, c);
    for (int32_t y = H - bottom; y < H; ++y)
        for (int32_t c = 0; c < W; ++c) put(y, c, 1, c);
    if (top + bottom >= H) return;
    for (int32_t y = top; y < H - bottom; ++y) {
        for (int32_t c = 0; c < left; ++c) put(y, c, 2, y - top);
        for (int32_t c = W - right; c < W; ++c) put(y, c, 3, y - top);
    }
}

// Uses the group numbering of frameVoxels; adding k gives the position of the value in a frame
// buffer.
inline int32_t groupStart(const ResizeFrame& f, int32_t group) {
    return group == 0 ? f.topAt : group == 1 ? f.bottomAt : group == 2 ? f.leftAt : f.rightAt;
}

}  // namespace

void localRowLinearX_8u(const uint8_t* row, int32_t n, const int32_t* xIndex, const int16_t* xWeightQ14,
                        int16_t* out) {
    int32_t k = 0;
    for (; k + 8 <= n; k += 8) {
        // Weights are stored as pairs, so output k starts at entry 2 * k, and the second half of
        // the block lies four pairs, or 8 entries, further on.
        const __m128i lo = xPass4(row, xIndex + k, xWeightQ14 + 2 * k);
        const __m128i hi = xPass4(row, xIndex + k + 4, xWeightQ14 + 2 * k + 8);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k), _mm_packs_epi32(lo, hi));
    }
    // At most seven outputs remain, so one block of four is enough. The 64-bit store writes just
    // those four values and does not run past out + n.
    if (k + 4 <= n) {
        const __m128i lo = xPass4(row, xIndex + k, xWeightQ14 + 2 * k);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + k), _mm_packs_epi32(lo, lo));
        k += 4;
    }
    for (; k < n; ++k) {
        const uint8_t* p = row + xIndex[k];
        // For bytes 10 and 20 with weights 12288 and 4096 the sum is 204800, and the result is
        // 800, which is 12.5 in Q6.
        out[k] = static_cast<int16_t>((p[0] * xWeightQ14[2 * k] + p[1] * xWeightQ14[2 * k + 1] + 128) >> 8);
    }
}

// Q6 times Q14 has 20 fraction bits; removing 14 returns to Q6 for the later z blend. Upper 800,
// lower 1600 and w = 4096 give 16384000 >> 14 = 1000.
void localRowBlend_8u_Q6(int16_t* out, int32_t n, int32_t w, const int16_t* upper, const int16_t* lower) {
    const __m128i wpair = weightPair(w);
    const __m128i half = _mm_set1_epi32(8192);
    int32_t k = 0;
    for (; k + 8 <= n; k += 8) {
        __m128i lo, hi;
        blendSums8(upper + k, lower + k, wpair, lo, hi);
        lo = _mm_srai_epi32(_mm_add_epi32(lo, half), 14);
        hi = _mm_srai_epi32(_mm_add_epi32(hi, half), 14);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k), _mm_packs_epi32(lo, hi));
    }
    for (; k < n; ++k)
        out[k] = static_cast<int16_t>((upper[k] * (16384 - w) + lower[k] * w + 8192) >> 14);
}

// Removes the 14 weight bits and the 6 value bits in a single rounding; rounding to Q6 first could
// change the result. Upper 800, lower 1600 and w = 4096 give (16384000 + 524288) >> 20 = 16, from
// an exact 15.625.
void localRowBlendTo_8u(uint8_t* out, int32_t n, int32_t w, const int16_t* upper, const int16_t* lower) {
    const __m128i wpair = weightPair(w);
    const __m128i half = _mm_set1_epi32(524288);
    auto block8 = [&](int32_t k) {
        __m128i lo, hi;
        blendSums8(upper + k, lower + k, wpair, lo, hi);
        lo = _mm_srai_epi32(_mm_add_epi32(lo, half), 20);
        hi = _mm_srai_epi32(_mm_add_epi32(hi, half), 20);
        return _mm_packs_epi32(lo, hi);
    };
    int32_t k = 0;
    for (; k + 32 <= n; k += 32) {
        const __m128i a = _mm_packus_epi16(block8(k), block8(k + 8));
        const __m128i b = _mm_packus_epi16(block8(k + 16), block8(k + 24));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k), a);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k + 16), b);
    }
    // Up to three blocks of eight remain here, then up to seven single values. The pack duplicates
    // its input and only the low eight bytes are stored.
    for (; k + 8 <= n; k += 8) {
        const __m128i a = block8(k);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + k), _mm_packus_epi16(a, a));
    }
    // saturate8 mirrors the unsigned saturation of _mm_packus_epi16, so tail values match vector
    // values.
    for (; k < n; ++k) out[k] = saturate8((upper[k] * (16384 - w) + lower[k] * w + 524288) >> 20);
}

void localResizeLinearFrame_8u(const uint8_t* srcPlane, int16_t* frameBuffer, int32_t srcStepElems,
                               int32_t srcWidth, int32_t srcHeight, int32_t W, int32_t H, const int32_t* yRow,
                               const int32_t* xIndex, const int16_t* yWeightQ14, const int16_t* xWeightQ14,
                               int32_t top, int32_t bottom, int32_t left, int32_t right) {
    // The group starts must come from the same box and clamp counts as in
    // localResizeBlendZFrame_8u, which reads these buffers back.
    const ResizeFrame f = localResizeFrame(W, H, top, bottom, left, right);
    linearFrameGroups(
        srcPlane, srcStepElems, srcWidth, srcHeight, W, H, yRow, xIndex, yWeightQ14, xWeightQ14, top, bottom, left,
        right,
        [&](int32_t g, int32_t c, int32_t v) { frameBuffer[(g == 0 ? f.topAt : f.bottomAt) + c] = static_cast<int16_t>(v); },
        [&](int32_t g, int32_t k, int32_t v) { frameBuffer[(g == 0 ? f.leftAt : f.rightAt) + k] = static_cast<int16_t>(v); });
}

void localResizeLinearPlaneFrame_8u(const uint8_t* srcPlane, uint8_t* dst, int32_t srcStepElems,
                                    int32_t dstStepElems, int32_t srcWidth, int32_t srcHeight, int32_t W,
                                    int32_t H, const int32_t* yRow, const int32_t* xIndex,
                                    const int16_t* yWeightQ14, const int16_t* xWeightQ14,
                                    int32_t top, int32_t bottom, int32_t left, int32_t right) {
    auto at = [&](int32_t y, int32_t c) -> uint8_t& { return dst[static_cast<ptrdiff_t>(y) * dstStepElems + c]; };
    linearFrameGroups(
        srcPlane, srcStepElems, srcWidth, srcHeight, W, H, yRow, xIndex, yWeightQ14, xWeightQ14, top, bottom, left,
        right,
        [&](int32_t g, int32_t c, int32_t v) {
            // One group value fills all the destination rows it stands for: 0 .. top - 1 or H -
            // bottom .. H - 1. The narrowing cast loses nothing, since a weighted mean of two
            // bytes stays in 0..255.
            const int32_t y0 = g == 0 ? 0 : H - bottom, y1 = g == 0 ? top : H;
            for (int32_t y = y0; y < y1; ++y) at(y, c) = static_cast<uint8_t>(v);
        },
        [&](int32_t g, int32_t k, int32_t v) {
            // k counts interior rows, hence top + k below. With W = 8 and right = 2 the value goes
            // to columns 6 and 7.
            const int32_t c0 = g == 0 ? 0 : W - right, c1 = g == 0 ? left : W;
            for (int32_t c = c0; c < c1; ++c) at(top + k, c) = static_cast<uint8_t>(v);
        });
}

void localResizeBlendZFrame_8u(uint8_t* dst, int32_t dstStepElems, int32_t W, int32_t H, int32_t w,
                               const int16_t* frame0, const int16_t* frame1,
                               int32_t top, int32_t bottom, int32_t left, int32_t right) {
    const ResizeFrame f = localResizeFrame(W, H, top, bottom, left, right);
    frameVoxels(W, H, top, bottom, left, right, [&](int32_t y, int32_t c, int32_t group, int32_t k) {
        // Voxels that share a group value are blended separately but from the same inputs, so
        // clamped rows and columns come out identical.
        const int32_t i = groupStart(f, group) + k;
        // Frame buffers carry no fraction bits, so the shift is 14 here, not the 20 of the
        // interior. Values 10 and 20 with w = 4096 give 212992 >> 14 = 13, from 12.5.
        dst[static_cast<ptrdiff_t>(y) * dstStepElems + c] =
            static_cast<uint8_t>((frame0[i] * (16384 - w) + frame1[i] * w + 8192) >> 14);
    });
}

// dst points at the first interior voxel, not at the box origin, and interiorStride counts int16
// values while dstStepElems counts bytes.
void localResizeBlendZInner_8u(uint8_t* dst, int32_t dstStepElems, int32_t Wi, int32_t Hi, int32_t w,
                               const int16_t* inner0, const int16_t* inner1, int32_t interiorStride) {
    if (Wi < 1) return;
    for (int32_t y = 0; y < Hi; ++y)
        localRowBlendTo_8u(dst + static_cast<ptrdiff_t>(y) * dstStepElems, Wi, w,
                           inner0 + static_cast<ptrdiff_t>(y) * interiorStride,
                           inner1 + static_cast<ptrdiff_t>(y) * interiorStride);
}

void localResizeLinearInner_8u(const uint8_t* srcPlane, int16_t* out, int32_t srcStepElems, int32_t outStride,
                               int32_t Wi, int32_t Hi, const int32_t* yRow, const int32_t* xIndex,
                               const int16_t* yWeightQ14, const int16_t* xWeightQ14,
                               int16_t* rowCache0, int16_t* rowCache1) {
    // Emits Q6 rows, because these planes still pass through localResizeBlendZInner_8u; g is the
    // weight of the lower row.
    linearInnerRows(srcPlane, srcStepElems, Wi, Hi, yRow, xIndex, yWeightQ14, xWeightQ14, rowCache0,
                    rowCache1, [&](int32_t y, const int16_t* upper, const int16_t* lower, int32_t g) {
                        localRowBlend_8u_Q6(out + static_cast<ptrdiff_t>(y) * outStride, Wi, g, upper, lower);
                    });
}

void localResizeLinearPlaneInner_8u(const uint8_t* srcPlane, uint8_t* dst, int32_t srcStepElems,
                                    int32_t dstStepElems, int32_t Wi, int32_t Hi, const int32_t* yRow,
                                    const int32_t* xIndex, const int16_t* yWeightQ14,
                                    const int16_t* xWeightQ14, int16_t* rowCache0, int16_t* rowCache1) {
    // No z blend follows here, so the y blend goes directly to 8 bits and the row is rounded after
    // x and once more at the end.
    linearInnerRows(srcPlane, srcStepElems, Wi, Hi, yRow, xIndex, yWeightQ14, xWeightQ14, rowCache0,
                    rowCache1, [&](int32_t y, const int16_t* upper, const int16_t* lower, int32_t g) {
                        localRowBlendTo_8u(dst + static_cast<ptrdiff_t>(y) * dstStepElems, Wi, g, upper, lower);
                    });
}

ResizeAxisCounts localResizeAxisQ14(double invFactor, double offset, int32_t d0, int32_t count, int32_t n,
                                    int32_t* index, int16_t* weight, bool pairs) {
    ResizeAxisCounts c{0, 0, 0, 0};
    for (int32_t k = 0; k < count; ++k) {
        // d0 becomes a double before k is added, so the position is not summed in int32.
        const double s = localResizeSourceCoord(invFactor, offset, static_cast<double>(d0) + k, n);
        // floor, unlike a plain cast, rounds down for negative s: -0.25 gives index -1 and
        // fraction 0.75, stored as 12288. The index is left unclamped, and the frame code clamps
        // it through clampPair.
        const double fl = std::floor(s);
        index[k] = static_cast<int32_t>(fl);
        // The small bias absorbs rounding error before truncation: a fraction of 0.25 - 1e-12
        // would otherwise give 4095 instead of 4096. A fraction just below 1 can reach 16384,
        // which still fits int16 and gives the pair (0, 16384).
        const int32_t f = static_cast<int32_t>(16384.0 * (s - fl) + 1e-7);
        if (pairs) {
            weight[2 * k] = static_cast<int16_t>(16384 - f);
            weight[2 * k + 1] = static_cast<int16_t>(f);
        } else {
            weight[k] = static_cast<int16_t>(f);
        }
        // Counts from the same s that produced the table entry, so the clamp counts and the tables
        // agree on where the interior begins and ends.
        localResizeCount(&c, s, n);
    }
    return c;
}
