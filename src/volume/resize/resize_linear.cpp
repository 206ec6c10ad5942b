// Trilinear kernels of the float pipeline for 16u and 32f volumes: frame
// kernels with clamped taps, interior kernels over whole rows (AVX, every lane
// the scalar formula), z blends and the conversions to the element type.
#include <immintrin.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "volume/resize/resize.h"

namespace {

// The row is widened before the multiplication. Row 50000 with a step of 50000 gives 2500000000,
// which would overflow int32_t.
inline ptrdiff_t off(int32_t row, int32_t stepElems) { return static_cast<ptrdiff_t>(row) * stepElems; }
// Limits a tap to [0, n - 1]: with n = 5, -1 becomes 0 and 5 becomes 4. n must be at least 1, as
// there is no valid index otherwise.
inline int32_t clampTap(int32_t i, int32_t n) { return i < 0 ? 0 : (i > n - 1 ? n - 1 : i); }

// Frame conversion to 16u: widened to double, + 0.5000001, truncated to int32
// (not-a-number gives INT32_MIN), clamped to [0, 65535].
inline uint16_t frameTo16u(float v) {
    // The sum is formed in double because a float near 65535 cannot hold the small part of
    // 0.5000001. For example 99.5 becomes 100.0000001 and gives 100. Values too large for int32
    // also convert to INT32_MIN, so they end as 0 and not as 65535.
    int32_t i = _mm_cvttsd_si32(_mm_set_sd(static_cast<double>(v) + 0.5000001));
    return static_cast<uint16_t>(i < 0 ? 0 : (i > 65535 ? 65535 : i));
}
// Interior conversion to 16u: truncated to int32, saturated to [0, 65535].
inline uint16_t innerTo16u(float v) {
    // No rounding term is added, so 99.9 gives 99 where frameTo16u gives 100. Not-a-number and
    // values beyond int32 convert to INT32_MIN and end as 0, just as in the vector form.
    int32_t i = _mm_cvttss_si32(_mm_set_ss(v));
    return static_cast<uint16_t>(i < 0 ? 0 : (i > 65535 ? 65535 : i));
}
// Eight lanes of innerTo16u.
inline void storeInner16u(uint16_t* out, __m256 v) {
    // The pack saturates signed 32-bit lanes to [0, 65535], which matches the scalar clamp.
    // Packing the two 128-bit halves, low half first, keeps the columns in order.
    __m256i i = _mm256_cvttps_epi32(v);
    __m128i packed = _mm_packus_epi32(_mm256_castsi256_si128(i), _mm256_extractf128_si256(i, 1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), packed);
}

// Per-type frame stores.
inline void frameStore(float* p, float v) { localStoreElem(p, v); }
// Frame voxels of 16u are rounded here, while the interior kernels truncate. The overload on the
// pointer type lets the frame templates serve both element types.
inline void frameStore(uint16_t* p, float v) { localStoreElem(p, frameTo16u(v)); }

// ---------------------------------------------------------------------------
// Row passes
// ---------------------------------------------------------------------------

// The taps a = row[x] and b = row[x + 1] of eight columns, loaded as pairs
// of adjacent elements and split into two vectors.
inline void tapPairs(const float* row, const int32_t* x, __m256* a, __m256* b) {
    // q[i] holds a, b of column 2i followed by a, b of column 2i + 1.
    __m128 q[4];
    for (int i = 0; i < 4; ++i) {
        // The doubles are only 8-byte containers for two floats; no arithmetic is done on them.
        // The copy needs no alignment, but it reads row[x + 1] too, so that element must exist.
        double lo, hi;
        std::memcpy(&lo, row + x[2 * i], 8);
        std::memcpy(&hi, row + x[2 * i + 1], 8);
        q[i] = _mm_castpd_ps(_mm_set_pd(hi, lo));  // a, b of column 2i, then of column 2i + 1
    }
    // The shuffles below work within each 128-bit half. Therefore p0 gets columns 0, 1, 4, 5 and
    // p1 gets columns 2, 3, 6, 7, and picking the even or odd floats then yields columns 0 to 7 in
    // order.
    __m256 p0 = _mm256_insertf128_ps(_mm256_castps128_ps256(q[0]), q[2], 1);
    __m256 p1 = _mm256_insertf128_ps(_mm256_castps128_ps256(q[1]), q[3], 1);
    // Lanes in column order 0..7.
    *a = _mm256_shuffle_ps(p0, p1, _MM_SHUFFLE(2, 0, 2, 0));
    *b = _mm256_shuffle_ps(p0, p1, _MM_SHUFFLE(3, 1, 3, 1));
}
// One 4-byte read fetches both taps of a column. x86 is little-endian, so a sits in the low half:
// taps 7 and 9 read as 0x00090007, the mask gives 7 and the shift gives 9.
inline void tapPairs(const uint16_t* row, const int32_t* x, __m256* a, __m256* b) {
    uint32_t w[8];
    for (int i = 0; i < 8; ++i) std::memcpy(&w[i], row + x[i], 4);
    const __m128i mask = _mm_set1_epi32(0xFFFF);
    __m128i w0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(w));
    __m128i w1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(w + 4));
    __m256 lo = _mm256_cvtepi32_ps(_mm256_insertf128_si256(_mm256_castsi128_si256(_mm_and_si128(w0, mask)),
                                                           _mm_and_si128(w1, mask), 1));
    // The shift is logical, so a tap of 32768 or more does not turn negative. All values up to
    // 65535 are exact in float.
    __m256 hi = _mm256_cvtepi32_ps(
        _mm256_insertf128_si256(_mm256_castsi128_si256(_mm_srli_epi32(w0, 16)), _mm_srli_epi32(w1, 16), 1));
    *a = lo;
    *b = hi;
}

// Computes a + (b - a) * f for n columns; taps 10 and 20 with fraction 0.25 give 12.5. Nothing is
// clamped, so xIndex[k] and xIndex[k] + 1 must both lie inside the row, even where the fraction is
// 0.
template <class T>
inline void rowLinearX(const T* row, int32_t n, const int32_t* xIndex, const float* xFraction, float* out) {
    int32_t k = 0;
    // Whole groups of eight go through AVX and the rest through the scalar loop: n = 19 takes two
    // groups and three single columns.
    for (; k + 8 <= n; k += 8) {
        __m256 a, b;
        tapPairs(row, xIndex + k, &a, &b);
        __m256 f = _mm256_loadu_ps(xFraction + k);
        _mm256_storeu_ps(out + k, _mm256_add_ps(a, _mm256_mul_ps(_mm256_sub_ps(b, a), f)));
    }
    // The tail uses the same operations in the same order as the lanes, so a column's value should
    // not depend on which loop handles it.
    for (; k < n; ++k) {
        float a = static_cast<float>(localLoadElem(row + xIndex[k]));
        float b = static_cast<float>(localLoadElem(row + xIndex[k] + 1));
        out[k] = a + (b - a) * xFraction[k];
    }
}

// (1 - w)*p + w*q, 1 - w formed once; stored as float32.
inline void blendRow32f(float* out, int32_t n, float w, const float* p, const float* q) {
    // w is the weight of q. For w = 0.25, p = 10 and q = 20 the result is 7.5 + 5 = 12.5. Vector
    // lanes and tail share the same rounded omw.
    const float omw = 1.0f - w;
    const __m256 vomw = _mm256_set1_ps(omw), vw = _mm256_set1_ps(w);
    int32_t k = 0;
    for (; k + 8 <= n; k += 8)
        _mm256_storeu_ps(out + k, _mm256_add_ps(_mm256_mul_ps(vomw, _mm256_loadu_ps(p + k)),
                                                _mm256_mul_ps(vw, _mm256_loadu_ps(q + k))));
    for (; k < n; ++k) localStoreElem(out + k, omw * p[k] + w * q[k]);
}

// (1 - w)*p + w*q, truncated and saturated to 16u.
inline void blendRowTrunc16u(uint16_t* out, int32_t n, float w, const float* p, const float* q) {
    // With w = 0.25, p = 10 and q = 13 the blend is 10.75 and the stored value is 10.
    const float omw = 1.0f - w;
    const __m256 vomw = _mm256_set1_ps(omw), vw = _mm256_set1_ps(w);
    int32_t k = 0;
    for (; k + 8 <= n; k += 8)
        storeInner16u(out + k, _mm256_add_ps(_mm256_mul_ps(vomw, _mm256_loadu_ps(p + k)),
                                             _mm256_mul_ps(vw, _mm256_loadu_ps(q + k))));
    for (; k < n; ++k) localStoreElem(out + k, innerTo16u(omw * p[k] + w * q[k]));
}

// upper + (lower - upper)*w, truncated and saturated to 16u.
inline void blendToRow16u(uint16_t* out, int32_t n, float w, const float* upper, const float* lower) {
    // This form returns upper exactly at w = 0. It can differ in the last bit from the (1 - w)
    // form, and truncation can turn such a difference into a whole step, so the two are not
    // interchangeable.
    const __m256 vw = _mm256_set1_ps(w);
    int32_t k = 0;
    for (; k + 8 <= n; k += 8) {
        __m256 u = _mm256_loadu_ps(upper + k);
        storeInner16u(out + k, _mm256_add_ps(u, _mm256_mul_ps(_mm256_sub_ps(_mm256_loadu_ps(lower + k), u), vw)));
    }
    for (; k < n; ++k) localStoreElem(out + k, innerTo16u(upper[k] + (lower[k] - upper[k]) * w));
}

// ---------------------------------------------------------------------------
// Interior pass with the two-row cache
// ---------------------------------------------------------------------------

// Every source row is x-passed once: a row is new when its number exceeds the
// last one seen (the tables hold row numbers, so the step's sign plays no
// part); out(y, f, upper, lower) writes interior row y.
template <class T, class RowOut>
inline void linearInner(const T* src, int32_t ss, int32_t Wi, int32_t Hi, const int32_t* yRow,
                        const int32_t* xIndex, const float* yFraction, const float* xFraction, float* rc0,
                        float* rc1, RowOut out) {
    // yRow[0] is read right below, so an empty interior has to leave first.
    if (Hi < 1 || Wi < 1) return;
    float* upper = rc0;
    float* lower = rc1;
    // The first row is put in lower because the first pass of the loop swaps the caches. With prev
    // set to one less, that pass counts as an advance by one and does not compute the row again.
    rowLinearX(src + off(yRow[0], ss), Wi, xIndex, xFraction, lower);
    int32_t prev = yRow[0] - 1;
    for (int32_t y = 0; y < Hi; ++y) {
        int32_t r = yRow[y];
        // For yRow = 3, 3, 4, 7 the cached pairs are (3, 4), unchanged, (4, 5) and (7, 8). The row
        // numbers must not decrease: a smaller one would keep the old pair and blend the wrong
        // rows.
        if (r > prev) {
            float* t = upper;
            upper = lower;
            lower = t;
            // Row r + 1 is read without clamping, so every interior entry of yRow must leave one
            // more source row after it.
            rowLinearX(src + off(r + 1, ss), Wi, xIndex, xFraction, lower);
            // After a jump of more than one row the swapped-in upper is stale and is computed
            // anew. In the example this happens at 7, where upper still holds row 5.
            if (r > prev + 1) rowLinearX(src + off(r, ss), Wi, xIndex, xFraction, upper);
            prev = r;
        }
        // The pointers swap roles as rows advance, so out must use them during the call and not
        // keep them.
        out(y, yFraction[y], upper, lower);
    }
}

// ---------------------------------------------------------------------------
// Frames
// ---------------------------------------------------------------------------

// The resampled row of a frame group: source row `row` along x with clamped
// taps; Blend gives the two-tap formula of the caller.
template <class T, class Blend, class Store>
inline void frameRow(const T* row, int32_t srcWidth, int32_t W, const int32_t* xIndex, const float* xFraction,
                     Blend blend, Store store) {
    // Covers the full box width, so the corners belong to the top and bottom rows. With srcWidth =
    // 5, index -1 puts both taps on element 0 and index 4 puts both on element 4, which repeats
    // the edge value.
    for (int32_t c = 0; c < W; ++c) {
        int32_t i = xIndex[c];
        float a = static_cast<float>(localLoadElem(row + clampTap(i, srcWidth)));
        float b = static_cast<float>(localLoadElem(row + clampTap(i + 1, srcWidth)));
        store(c, blend(a, b, xFraction[c]));
    }
}
// The resampled column of a frame group: source column `col` of the interior
// rows along y (both rows lie inside the volume there).
template <class T, class Blend, class Store>
inline void frameColumn(const T* src, int32_t ss, int32_t col, int32_t Hi, const int32_t* yRow,
                        const float* yFraction, Blend blend, Store store) {
    // The tables must start at the first interior row; callers pass them advanced by top. The
    // second tap is one step further, which also works for a negative step.
    for (int32_t y = 0; y < Hi; ++y) {
        const T* p = src + off(yRow[y], ss) + col;
        float a = static_cast<float>(localLoadElem(p));
        float b = static_cast<float>(localLoadElem(p + ss));
        store(y, blend(a, b, yFraction[y]));
    }
}

// Used by linearFrame, whose float results are later blended in z.
struct TwoPlaneTap {
    float operator()(float a, float b, float f) const { return (1.0f - f) * a + f * b; }
};
// Used by planeFrame; the same formula as rowLinearX. Rounding may differ from TwoPlaneTap, so
// exchanging them can change results.
struct OnePlaneTap {
    float operator()(float a, float b, float f) const { return a + (b - a) * f; }
};

// Stores each frame group only once: one row for all top rows, one for all bottom rows and one
// column for each side. That suffices because every row or column of a group has the same values.
// blendZFrame spreads them over the box later.
template <class T>
void linearFrame(const T* src, float* buf, int32_t ss, int32_t srcWidth, int32_t srcHeight, int32_t W, int32_t H,
                 const int32_t* yRow, const int32_t* xIndex, const float* yFraction, const float* xFraction,
                 int32_t top, int32_t bottom, int32_t left, int32_t right) {
    // The offsets into buf come from the box size and the margins. blendZFrame derives them the
    // same way, so both must get identical values.
    const ResizeFrame fr = localResizeFrame(W, H, top, bottom, left, right);
    TwoPlaneTap tap;
    if (top > 0) frameRow(src, srcWidth, W, xIndex, xFraction, tap, [&](int32_t c, float v) { buf[fr.topAt + c] = v; });
    if (bottom > 0)
        frameRow(src + off(srcHeight - 1, ss), srcWidth, W, xIndex, xFraction, tap,
                 [&](int32_t c, float v) { buf[fr.bottomAt + c] = v; });
    // The tables are indexed by box row, while frameColumn counts from the first interior row.
    // With top = 2, its row 0 has to read yRow[2].
    if (left > 0)
        frameColumn(src, ss, 0, fr.Hi, yRow + top, yFraction + top, tap,
                    [&](int32_t y, float v) { buf[fr.leftAt + y] = v; });
    if (right > 0)
        frameColumn(src, ss, srcWidth - 1, fr.Hi, yRow + top, yFraction + top, tap,
                    [&](int32_t y, float v) { buf[fr.rightAt + y] = v; });
}

// Writes the frame straight to the destination, for a result that needs no z blend. The sides
// cover only the rows between top and bottom, so no corner is written twice.
template <class T>
void planeFrame(const T* src, T* dst, int32_t ss, int32_t ds, int32_t srcWidth, int32_t srcHeight, int32_t W,
                int32_t H, const int32_t* yRow, const int32_t* xIndex, const float* yFraction, const float* xFraction,
                int32_t top, int32_t bottom, int32_t left, int32_t right) {
    const int32_t Hi = H - top - bottom;
    OnePlaneTap tap;
    // Each top row is resampled from source row 0 alone, so its y fraction plays no part. The
    // bottom rows use the last source row likewise.
    for (int32_t r = 0; r < top; ++r) {
        T* d = dst + off(r, ds);
        frameRow(src, srcWidth, W, xIndex, xFraction, tap, [&](int32_t c, float v) { frameStore(d + c, v); });
    }
    const T* last = src + off(srcHeight - 1, ss);
    for (int32_t r = H - bottom; r < H; ++r) {
        T* d = dst + off(r, ds);
        frameRow(last, srcWidth, W, xIndex, xFraction, tap, [&](int32_t c, float v) { frameStore(d + c, v); });
    }
    T* rows = dst + off(top, ds);
    // Every left column repeats the resampled source column 0, and every right column repeats
    // column srcWidth - 1.
    for (int32_t c = 0; c < left; ++c)
        frameColumn(src, ss, 0, Hi, yRow + top, yFraction + top, tap,
                    [&](int32_t y, float v) { frameStore(rows + off(y, ds) + c, v); });
    for (int32_t c = W - right; c < W; ++c)
        frameColumn(src, ss, srcWidth - 1, Hi, yRow + top, yFraction + top, tap,
                    [&](int32_t y, float v) { frameStore(rows + off(y, ds) + c, v); });
}

// Blends two buffers filled by linearFrame, f0 with weight 1 - w and f1 with weight w, and writes
// the result to the margins. Interior voxels are not touched.
template <class T>
void blendZFrame(T* dst, int32_t ds, int32_t W, int32_t H, float w, const float* f0, const float* f1, int32_t top,
                 int32_t bottom, int32_t left, int32_t right) {
    const ResizeFrame fr = localResizeFrame(W, H, top, bottom, left, right);
    const float omw = 1.0f - w;
    // For 16u the result is rounded by frameStore: 10 and 13 with w = 0.25 give 10.75 and are
    // stored as 11, where the interior blend stores 10.
    auto z = [&](int32_t at) { return omw * f0[at] + w * f1[at]; };
    for (int32_t r = 0; r < top; ++r) {
        T* d = dst + off(r, ds);
        for (int32_t c = 0; c < W; ++c) frameStore(d + c, z(fr.topAt + c));
    }
    for (int32_t r = H - bottom; r < H; ++r) {
        T* d = dst + off(r, ds);
        for (int32_t c = 0; c < W; ++c) frameStore(d + c, z(fr.bottomAt + c));
    }
    T* rows = dst + off(top, ds);
    for (int32_t y = 0; y < fr.Hi; ++y) {
        T* d = rows + off(y, ds);
        if (left > 0) {
            // One blended value serves the whole margin of this row; with left = 3 it goes to
            // columns 0, 1 and 2.
            float v = z(fr.leftAt + y);
            for (int32_t c = 0; c < left; ++c) frameStore(d + c, v);
        }
        if (right > 0) {
            float v = z(fr.rightAt + y);
            for (int32_t c = W - right; c < W; ++c) frameStore(d + c, v);
        }
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// Exported kernels (internal interface)
// ---------------------------------------------------------------------------

void localRowLinearX_16u(const uint16_t* row, int32_t n, const int32_t* xIndex, const float* xFraction, float* out) {
    rowLinearX(row, n, xIndex, xFraction, out);
}
void localRowLinearX_32f(const float* row, int32_t n, const int32_t* xIndex, const float* xFraction, float* out) {
    rowLinearX(row, n, xIndex, xFraction, out);
}
// The weight w belongs to lower; upper gets 1 - w.
void localRowBlend_32f(float* out, int32_t n, float w, const float* upper, const float* lower) {
    blendRow32f(out, n, w, upper, lower);
}
// Uses the upper + (lower - upper) * w form, unlike the float version, and truncates to 16u.
void localRowBlendTo_16u(uint16_t* out, int32_t n, float w, const float* upper, const float* lower) {
    blendToRow16u(out, n, w, upper, lower);
}

void localResizeLinearFrame_16u(const uint16_t* srcPlane, float* frameBuffer, int32_t srcStepElems, int32_t srcWidth,
                                int32_t srcHeight, int32_t W, int32_t H, const int32_t* yRow, const int32_t* xIndex,
                                const float* yFraction, const float* xFraction, int32_t top, int32_t bottom,
                                int32_t left, int32_t right) {
    linearFrame(srcPlane, frameBuffer, srcStepElems, srcWidth, srcHeight, W, H, yRow, xIndex, yFraction, xFraction,
                top, bottom, left, right);
}
void localResizeLinearFrame_32f(const float* srcPlane, float* frameBuffer, int32_t srcStepElems, int32_t srcWidth,
                                int32_t srcHeight, int32_t W, int32_t H, const int32_t* yRow, const int32_t* xIndex,
                                const float* yFraction, const float* xFraction, int32_t top, int32_t bottom,
                                int32_t left, int32_t right) {
    linearFrame(srcPlane, frameBuffer, srcStepElems, srcWidth, srcHeight, W, H, yRow, xIndex, yFraction, xFraction,
                top, bottom, left, right);
}

// The output stays float even for 16u, so no precision is lost before the z blend. The tables must
// already point at the first interior row and column, since linearInner counts from 0.
void localResizeLinearInner_16u(const uint16_t* srcPlane, float* out, int32_t srcStepElems, int32_t outStride,
                                int32_t Wi, int32_t Hi, const int32_t* yRow, const int32_t* xIndex,
                                const float* yFraction, const float* xFraction, float* rowCache0, float* rowCache1) {
    linearInner(srcPlane, srcStepElems, Wi, Hi, yRow, xIndex, yFraction, xFraction, rowCache0, rowCache1,
                [&](int32_t y, float f, const float* u, const float* l) {
                    blendRow32f(out + off(y, outStride), Wi, f, u, l);
                });
}
void localResizeLinearInner_32f(const float* srcPlane, float* out, int32_t srcStepElems, int32_t outStride,
                                int32_t Wi, int32_t Hi, const int32_t* yRow, const int32_t* xIndex,
                                const float* yFraction, const float* xFraction, float* rowCache0, float* rowCache1) {
    linearInner(srcPlane, srcStepElems, Wi, Hi, yRow, xIndex, yFraction, xFraction, rowCache0, rowCache1,
                [&](int32_t y, float f, const float* u, const float* l) {
                    blendRow32f(out + off(y, outStride), Wi, f, u, l);
                });
}
// Blends the cached rows directly into 16u, with no float plane between. dst must point at the
// first interior voxel, not at the corner of the box.
void localResizeLinearPlaneInner_16u(const uint16_t* srcPlane, uint16_t* dst, int32_t srcStepElems,
                                     int32_t dstStepElems, int32_t Wi, int32_t Hi, const int32_t* yRow,
                                     const int32_t* xIndex, const float* yFraction, const float* xFraction,
                                     float* rowCache0, float* rowCache1) {
    linearInner(srcPlane, srcStepElems, Wi, Hi, yRow, xIndex, yFraction, xFraction, rowCache0, rowCache1,
                [&](int32_t y, float f, const float* u, const float* l) {
                    blendToRow16u(dst + off(y, dstStepElems), Wi, f, u, l);
                });
}

void localResizeBlendZFrame_16u(uint16_t* dst, int32_t dstStepElems, int32_t W, int32_t H, float w,
                                const float* frame0, const float* frame1, int32_t top, int32_t bottom, int32_t left,
                                int32_t right) {
    blendZFrame(dst, dstStepElems, W, H, w, frame0, frame1, top, bottom, left, right);
}
void localResizeBlendZFrame_32f(float* dst, int32_t dstStepElems, int32_t W, int32_t H, float w, const float* frame0,
                                const float* frame1, int32_t top, int32_t bottom, int32_t left, int32_t right) {
    blendZFrame(dst, dstStepElems, W, H, w, frame0, frame1, top, bottom, left, right);
}

void localResizeBlendZInner_16u(uint16_t* dst, int32_t dstStepElems, int32_t Wi, int32_t Hi, float w,
                                const float* inner0, const float* inner1, int32_t interiorStride) {
    // The inner buffers have a stride of their own, independent of the destination step. Both
    // planes must use the same one.
    for (int32_t y = 0; y < Hi; ++y)
        blendRowTrunc16u(dst + off(y, dstStepElems), Wi, w, inner0 + off(y, interiorStride),
                         inner1 + off(y, interiorStride));
}
// The float result is stored as blended, with no truncation or clamping.
void localResizeBlendZInner_32f(float* dst, int32_t dstStepElems, int32_t Wi, int32_t Hi, float w,
                                const float* inner0, const float* inner1, int32_t interiorStride) {
    for (int32_t y = 0; y < Hi; ++y)
        blendRow32f(dst + off(y, dstStepElems), Wi, w, inner0 + off(y, interiorStride),
                    inner1 + off(y, interiorStride));
}

void localResizeLinearPlaneFrame_16u(const uint16_t* srcPlane, uint16_t* dst, int32_t srcStepElems,
                                     int32_t dstStepElems, int32_t srcWidth, int32_t srcHeight, int32_t W, int32_t H,
                                     const int32_t* yRow, const int32_t* xIndex, const float* yFraction,
                                     const float* xFraction, int32_t top, int32_t bottom, int32_t left, int32_t right) {
    // The tables are passed for the whole box here, as planeFrame itself advances them by top.
    planeFrame(srcPlane, dst, srcStepElems, dstStepElems, srcWidth, srcHeight, W, H, yRow, xIndex, yFraction,
               xFraction, top, bottom, left, right);
}
void localResizeLinearPlaneFrame_32f(const float* srcPlane, float* dst, int32_t srcStepElems, int32_t dstStepElems,
                                     int32_t srcWidth, int32_t srcHeight, int32_t W, int32_t H, const int32_t* yRow,
                                     const int32_t* xIndex, const float* yFraction, const float* xFraction,
                                     int32_t top, int32_t bottom, int32_t left, int32_t right) {
    planeFrame(srcPlane, dst, srcStepElems, dstStepElems, srcWidth, srcHeight, W, H, yRow, xIndex, yFraction,
               xFraction, top, bottom, left, right);
}
