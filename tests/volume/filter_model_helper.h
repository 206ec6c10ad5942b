// Scalar model of the volume filter written from its formulas, and a
// planar test volume with margins.  No GoogleTest here: the benchmark and the
// fuzz target use it too.
#ifndef ZELT_TESTS_VOLUME_FILTER_MODEL_HELPER_H
#define ZELT_TESTS_VOLUME_FILTER_MODEL_HELPER_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "support/page_guard.h"

namespace filter_model {

// Paths in the order of the library's FilterPath.
enum Path { kPacked3 = 0, kPacked5 = 1, kPackedGeneral = 2, kFloat = 3, kWide = 4 };

// The path rules: packed when every coefficient lies in [-32767, 32766], the
// signed sum is at most 98301, w >= 16 and (other shapes than 3x3x3 and
// 5x5x5) every kernel side is at least 3; of those, kernels whose magnitudes
// add to more than 65535 take the 64-bit sums.  Otherwise 3x3x3 and 5x5x5
// take the float rows, all others the 64-bit sums.
Path path(const int32_t* k, int32_t kw, int32_t kh, int32_t kd, int32_t w);

// Conversions of one sum.
int32_t scale32s(int32_t a, float scale, int32_t shift);  // shift > 0, scale 1 (none) or reciprocal
int32_t scale32f(float f, float scale);
int32_t scale64(int64_t sum, int32_t divisor);

// 32-bit wrapping sums of one row: out[x] = sum over i of c[i] * s[x + i].
void row(const int16_t* s, const int32_t* c, int32_t n, int32_t w, int32_t* out);

// The whole filter on the given path: pSrc, pDst planar volumes (steps in
// elements), K the kernel as the caller passes it.
void filter(const int16_t* const* pSrc, ptrdiff_t srcStep, int16_t* const* pDst, ptrdiff_t dstStep, int32_t w,
            int32_t h, int32_t d, const int32_t* K, int32_t kw, int32_t kh, int32_t kd, int32_t ax, int32_t ay,
            int32_t az, int32_t divisor, Path p);

// A planar int16 volume whose planes are each one guarded block holding
// exactly the voxels the filter may read: columns x0 .. x1, rows y0 .. y1 of
// planes z0 .. z1 (any of them may be negative), with row step `step`
// elements (>= x1 - x0 + 1; negative steps store the rows bottom up).  The
// last element read of every plane ends at an inaccessible page, and the
// plane-pointer array ends at one (or, with pointersFromPage, starts at one).
struct Volume {
    int32_t x0, x1, y0, y1, z0, z1;
    ptrdiff_t step;
    std::vector<std::unique_ptr<zelt_test::PageEnd<int16_t>>> blocks;
    std::unique_ptr<zelt_test::PageEnd<const int16_t*>> ptrEnd;
    std::unique_ptr<zelt_test::PageStart<const int16_t*>> ptrStart;
    const int16_t** ptrs;  // entry 0 is plane z0

    Volume(int32_t x0, int32_t x1, int32_t y0, int32_t y1, int32_t z0, int32_t z1, ptrdiff_t step,
           bool pointersFromPage = false);
    // Pointer array as the filter takes it: entry p is plane p.
    const int16_t* const* planes() const { return ptrs - z0; }
    int16_t& at(int32_t x, int32_t y, int32_t z) {
        return const_cast<int16_t*>(ptrs[z - z0])[static_cast<ptrdiff_t>(y) * step + x];
    }
    // Fills every voxel with f(x, y, z).
    template <class F>
    void fill(F f) {
        for (int32_t z = z0; z <= z1; ++z)
            for (int32_t y = y0; y <= y1; ++y)
                for (int32_t x = x0; x <= x1; ++x) at(x, y, z) = static_cast<int16_t>(f(x, y, z));
    }
};

// The source volume the filter reads for a w x h x d destination, a kernel
// and an anchor.
std::unique_ptr<Volume> sourceFor(int32_t w, int32_t h, int32_t d, int32_t kw, int32_t kh, int32_t kd, int32_t ax,
                                  int32_t ay, int32_t az, ptrdiff_t extraStep = 0, bool negativeStep = false,
                                  bool pointersFromPage = false);

// A destination of d planes of h rows of `step` elements (w used), filled
// with a sentinel, with canaries after each plane.
struct Dest {
    int32_t w, h, d;
    ptrdiff_t step;
    std::vector<std::vector<int16_t>> planesData;
    std::vector<int16_t*> ptrs;
    static constexpr int16_t kCanary = 0x5A5A;
    static constexpr int32_t kTail = 16;
    Dest(int32_t w, int32_t h, int32_t d, ptrdiff_t step, bool negativeStep = false);
    int16_t* const* planes() const { return ptrs.data(); }
    int16_t& at(int32_t x, int32_t y, int32_t z) { return ptrs[z][static_cast<ptrdiff_t>(y) * step + x]; }
    // True when nothing outside the w x h x d voxels was written.
    bool canariesIntact() const;
};

}  // namespace filter_model

#endif
