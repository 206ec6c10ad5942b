// Stray reads and writes of the nearest, bilinear, Lagrange and Catmull-Rom
// members: sources,
// maps and destinations placed against inaccessible pages.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "plane/remap/remap.h"
#include "plane/remap_table_helper.h"
#include "support/page_guard.h"

namespace {
using namespace remap_test;
using zelt_test::PageEnd;
using zelt_test::PageStart;

// The planes of an image of w x h pixels with rows of `step` bytes, each
// plane exactly step * (h - 1) + w * pixelBytes bytes, ending at an
// inaccessible page (atEnd) or starting right after one.
struct GuardedPlanes {
    std::vector<std::unique_ptr<PageEnd<uint8_t>>> ends;
    std::vector<std::unique_ptr<PageStart<uint8_t>>> starts;
    std::vector<void*> planes;
    GuardedPlanes(const RowInfo& ri, int32_t w, int32_t h, int32_t step, bool atEnd) {
        const size_t bytes = static_cast<size_t>(step) * (h - 1) + static_cast<size_t>(w) * ri.elements * ri.elemSize;
        for (int32_t p = 0; p < ri.planes; ++p) {
            uint8_t* d;
            if (atEnd) {
                ends.push_back(std::make_unique<PageEnd<uint8_t>>(bytes));
                d = ends.back()->data;
            } else {
                starts.push_back(std::make_unique<PageStart<uint8_t>>(bytes));
                d = starts.back()->data;
            }
            for (size_t k = 0; k < bytes; ++k) d[k] = static_cast<uint8_t>(k * 37 + p);
            planes.push_back(d);
        }
    }
    void* arg(const RowInfo& ri) { return ri.planes > 1 ? static_cast<void*>(planes.data()) : planes[0]; }
};

// A map row of exactly n values ending at an inaccessible page.
struct GuardedMap {
    PageEnd<uint8_t> mem;
    int32_t size;
    GuardedMap(int32_t n, int32_t mapSize) : mem(static_cast<size_t>(n) * mapSize), size(mapSize) {}
    void set(int32_t i, double v) {
        if (size == 4) {
            const float f = static_cast<float>(v);
            std::memcpy(mem.data + 4 * i, &f, 4);
        } else {
            std::memcpy(mem.data + 8 * i, &v, 8);
        }
    }
};

// The codes of columns 0 to 3.
constexpr int32_t kCodes[] = {INTERP_NEAREST, INTERP_LINEAR, INTERP_CUBIC_LAGRANGE, INTERP_CATMULL_ROM};

ZeltStatus run(int32_t row, void* src, ImageSize size, int32_t srcStep, ImageRect roi, const GuardedMap& mx,
               const GuardedMap& my, void* dst, int32_t dstStep, int32_t n, int32_t code) {
    return localRemap2DAtRow(row, src, size, srcStep, roi, mx.mem.data, n * mx.size, my.mem.data, n * my.size, dst,
                             dstStep, {n, 1}, code);
}

// The points of a row of n destination pixels: the corners of the image and
// of the region, the bounds and specials, cycled.
double pointAt(int32_t i, int32_t lo, int32_t hi, int32_t last) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double pts[] = {double(hi), double(lo), double(last), hi - 0.25, lo + 0.5, last - 0.5, hi + 0.001,
                          -0.0, nan, 1e30, -1e30, 8388609.0};
    return pts[i % (sizeof(pts) / sizeof(pts[0]))];
}

// Source, maps and destination each end at a page: no member reads past the
// last source pixel, the last map value or writes past the last pixel.
TEST(RemapGuard, NothingPastTheEnds) {
    for (int32_t row = 0; row < kRemap2DRows; ++row) {
        const RowInfo ri = rowInfo(row);
        const int32_t w = 7, h = 5, step = w * ri.elements * ri.elemSize + 3 * ri.elemSize;
        GuardedPlanes src(ri, w, h, step, true);
        for (int32_t column : {0, 1, 2, 3})
            for (int32_t n : {1, 2, 7, 8, 9, 15, 16, 17, 33}) {
                GuardedMap mx(n, ri.mapSize), my(n, ri.mapSize);
                for (int32_t i = 0; i < n; ++i) {
                    mx.set(i, pointAt(i, 0, w - 1, w - 1));
                    my.set(i, pointAt(i * 5 + 1, 0, h - 1, h - 1));
                }
                GuardedPlanes dst(ri, n, 1, n * ri.elements * ri.elemSize, true);
                EXPECT_EQ(run(row, src.arg(ri), {w, h}, step, {0, 0, w, h}, mx, my, dst.arg(ri), 1, n,
                              kCodes[column]),
                          STATUS_OK);
            }
    }
}

// A region one column wide at column 0 (and one row tall at row 0) of a
// source that starts right after an inaccessible page: nothing left of (or
// above) it is read, the members give the column's own samples.
TEST(RemapGuard, NothingLeftOfColumnZero) {
    for (int32_t row = 0; row < kRemap2DRows; ++row) {
        const RowInfo ri = rowInfo(row);
        const int32_t w = 6, h = 6, step = w * ri.elements * ri.elemSize;
        GuardedPlanes src(ri, w, h, step, false);
        const int32_t n = 19;
        for (int32_t column : {0, 1, 2, 3})
            for (ImageRect roi : {ImageRect{0, 0, 1, 6}, ImageRect{0, 0, 6, 1}, ImageRect{0, 0, 1, 1}}) {
                GuardedMap mx(n, ri.mapSize), my(n, ri.mapSize);
                for (int32_t i = 0; i < n; ++i) {
                    mx.set(i, pointAt(i, 0, roi.width - 1, w - 1));
                    my.set(i, pointAt(i * 3, 0, roi.height - 1, h - 1));
                }
                std::vector<uint8_t> d(static_cast<size_t>(n) * 4 * 8 * 4);
                std::vector<void*> planes = {d.data(), d.data() + n * 8, d.data() + n * 16, d.data() + n * 24};
                void* dst = ri.planes > 1 ? static_cast<void*>(planes.data()) : d.data();
                EXPECT_EQ(run(row, src.arg(ri), {w, h}, step, roi, mx, my, dst, 1, n,
                              kCodes[column]),
                          STATUS_OK);
            }
    }
}

// Coordinates from 2^23 on: x + 0.5 rounds past an odd xMax, and from 2^24
// bounds themselves round up.  The indices stay within the region, so a
// source ending at a page is never read past its end.
TEST(RemapGuard, LargeCoordinatesStayInside) {
    {
        // Nearest: xMax = xLast = 2^23 + 1; x = 2^23 + 1 copies column xMax.
        const int32_t w = (1 << 23) + 2;
        PageEnd<uint8_t> src(static_cast<size_t>(w));
        src.data[w - 1] = 201;
        src.data[w - 2] = 17;
        const int32_t n = 9;  // eight through the vector path, one after it
        GuardedMap mx(n, 4), my(n, 4);
        for (int32_t i = 0; i < n; ++i) mx.set(i, 8388609.0), my.set(i, 0.0);
        std::vector<uint8_t> dst(n, 0);
        ASSERT_EQ(localRemap2D_8u_C1(src.data, {w, 1}, w, {0, 0, w, 1}, reinterpret_cast<const float*>(mx.mem.data),
                                     4 * n, reinterpret_cast<const float*>(my.mem.data), 4 * n, dst.data(), n, {n, 1},
                                     INTERP_NEAREST),
                  STATUS_OK);
        EXPECT_EQ(dst, std::vector<uint8_t>(n, 201));
    }
    {
        // Bilinear: xMax = xLast = 2^24 + 3 is 2^24 + 4 in float32; x = 2^24 + 4
        // passes the bound but its taps are kept inside the image.
        const int32_t w = (1 << 24) + 4, h = 2;
        PageEnd<uint8_t> src(static_cast<size_t>(w) * h);
        const int32_t n = 9;
        GuardedMap mx(n, 4), my(n, 4);
        for (int32_t i = 0; i < n; ++i) mx.set(i, 16777220.0), my.set(i, 0.5);
        std::vector<uint8_t> dst(n, 0);
        localRemapRowLoopLinear_8u_C1(src.data, w, dst.data(), n, mx.mem.data, 4 * n, my.mem.data, 4 * n, n, 1, 0, 0,
                                      w - 1, h - 1, w - 1, h - 1);
    }
}

}  // namespace

namespace {
// With no pixels to do, the members touch nothing: every pointer, and the
// plane-pointer arrays themselves, lie on an inaccessible page.
TEST(RemapGuard, EmptyRowsTouchNothing) {
    PageEnd<uint8_t> page(0);  // data points at the inaccessible page
    void* p = page.data;
    for (int32_t row = 0; row < kRemap2DRows; ++row)
        for (int32_t column : {0, 1, 2, 3}) {
            const Remap2DRegionKernel k = remap2DKernelTable[remap2DEntry(row, column)];
            k(p, 16, p, 16, p, 16, p, 16, 5, 0, 0, 0, 3, 3, 3, 3);
            k(p, 16, p, 16, p, 16, p, 16, 5, -1, 0, 0, 3, 3, 3, 3);
            if (column == 0) k(p, 16, p, 16, p, 16, p, 16, 0, 5, 0, 0, 3, 3, 3, 3);
        }
#define ZELT_EMPTY_ROW(t, l)                                              \
    localRemapRowLinear_##t##_##l(p, 16, p, p, p, 0, 0, 0, 3, 3, 3, 3);   \
    localRemapRowLagrange_##t##_##l(p, 16, p, p, p, 0, 0, 0, 3, 3, 3, 3); \
    localRemapRowCatmullRom_##t##_##l(p, 16, p, p, p, 0, 0, 0, 3, 3, 3, 3);
    ZELT_REMAP2D_LAYOUTS(ZELT_EMPTY_ROW, 8u)
    ZELT_REMAP2D_LAYOUTS(ZELT_EMPTY_ROW, 16u)
    ZELT_REMAP2D_LAYOUTS(ZELT_EMPTY_ROW, 16s)
    ZELT_REMAP2D_LAYOUTS(ZELT_EMPTY_ROW, 64f)
#undef ZELT_EMPTY_ROW
#define ZELT_EMPTY_ROW(t, l)                                              \
    localRemapRowLinear_##t##_##l(p, 16, p, p, p, 0, 0, 0, 3, 3, 3, 3);   \
    localRemapRowCatmullRom_##t##_##l(p, 16, p, p, p, 0, 0, 0, 3, 3, 3, 3);
    ZELT_REMAP2D_LAYOUTS(ZELT_EMPTY_ROW, 32f)
#undef ZELT_EMPTY_ROW
    localRemapRowLagrange_32f(p, 16, p, p, p, 0, 0, 0, 3, 3, 3, 3, 4, 3);
    localRemapRowLagrange_32f_P(p, 16, p, p, p, 0, 0, 0, 3, 3, 3, 3, 4);
}
}  // namespace

namespace {
// Maps of several rows whose last row ends at a page: the rows read ahead of
// the current one never go past the last map row.
TEST(RemapGuard, NoMapRowPastTheLast) {
    for (int32_t row : {remap2DRow(kRemap8u, kRemapC1), remap2DRow(kRemap16u, kRemapC1), remap2DRow(kRemap32f, kRemapC1)})
        for (int32_t column : {0, 1, 2, 3})
            for (int32_t dh : {1, 4, 5, 6, 9}) {
                const RowInfo ri = rowInfo(row);
                const int32_t w = 20, h = 20, n = 16;
                GuardedPlanes src(ri, w, h, w * ri.elemSize, true);
                PageEnd<float> mx(static_cast<size_t>(n) * dh), my(static_cast<size_t>(n) * dh);
                for (int32_t k = 0; k < n * dh; ++k) mx.data[k] = 0.7f * (k % n), my.data[k] = 0.9f * (k / n) + 0.3f;
                std::vector<uint8_t> dst(static_cast<size_t>(n) * dh * 4);
                EXPECT_EQ(localRemap2DAtRow(row, src.arg(ri), {w, h}, w * ri.elemSize, {0, 0, w, h}, mx.data, 4 * n,
                                            my.data, 4 * n, dst.data(), n * ri.elemSize, {n, dh},
                                            kCodes[column]),
                          STATUS_OK);
            }
}
}  // namespace

namespace {
// The single-plane warp calls the Lagrange members with bounds -1, -1,
// width, height.  Points anywhere in [-1, W] x [-1, H] read nothing outside
// a source that ends at (or starts right after) an inaccessible page; points
// inside the image give what the remap's own bounds give; in 8u a point off
// the image takes the weights of the nearest edge position.
TEST(RemapGuard, LagrangeWithWarpBoundsStaysInside) {
    const int32_t w = 6, h = 5, n = 64;
    for (int32_t row = 0; row < kRemap2DRows; ++row) {
        const RowInfo ri = rowInfo(row);
        const Remap2DRegionKernel k = remap2DKernelTable[remap2DEntry(row, 2)];
        const int32_t step = w * ri.elements * ri.elemSize;
        for (bool atEnd : {true, false}) {
            GuardedPlanes src(ri, w, h, step, atEnd);
            std::vector<double> xs, ys;
            for (int32_t i = 0; i < n; ++i) {
                // Integers and halves from -1 to W, the ends, and points just off the image.
                const double grid[] = {-1.0, -0.5, -1e-3, 0.0, 0.5, 1.5, 2.25, w - 1.5, w - 1.0, w - 0.5, w - 1e-3, double(w)};
                xs.push_back(grid[i % 12]);
                ys.push_back(i % 5 == 0 ? double(h) : -1.0 + (h + 1.0) * ((i * 7) % 13) / 12.0);
            }
            GuardedMap mx(n, ri.mapSize), my(n, ri.mapSize);
            for (int32_t i = 0; i < n; ++i) mx.set(i, xs[i]), my.set(i, ys[i]);
            std::vector<uint8_t> warp(static_cast<size_t>(n) * 64, 0), own(warp.size(), 0);
            auto planes = [&](std::vector<uint8_t>& d) {
                return std::vector<void*>{d.data(), d.data() + n * 16, d.data() + n * 32, d.data() + n * 48};
            };
            std::vector<void*> pw = planes(warp), po = planes(own);
            void* dw = ri.planes > 1 ? static_cast<void*>(pw.data()) : warp.data();
            void* dOwn = ri.planes > 1 ? static_cast<void*>(po.data()) : own.data();
            k(src.arg(ri), step, dw, 1, mx.mem.data, 1, my.mem.data, 1, n, 1, -1, -1, w, h, w - 1, h - 1);
            k(src.arg(ri), step, dOwn, 1, mx.mem.data, 1, my.mem.data, 1, n, 1, 0, 0, w - 1, h - 1, w - 1, h - 1);
            const size_t px = static_cast<size_t>(ri.elements) * ri.elemSize;
            for (int32_t i = 0; i < n; ++i) {
                const bool inside = xs[i] >= 0 && xs[i] <= w - 1 && ys[i] >= 0 && ys[i] <= h - 1;
                if (!inside) continue;
                for (int32_t p = 0; p < ri.planes; ++p)
                    EXPECT_EQ(std::memcmp(warp.data() + p * n * 16 * (ri.planes > 1) + i * px,
                                          own.data() + p * n * 16 * (ri.planes > 1) + i * px, px),
                              0)
                        << rowName(row) << " point " << xs[i] << ", " << ys[i];
            }
        }
    }
    // 8u: off the image the weights are those of the nearest edge position.
    const RowInfo ri = rowInfo(0);
    GuardedPlanes src(ri, w, h, w, true);
    const double off[][2] = {{-1.0, 2.0}, {-0.5, 2.0}, {w - 0.25, 1.0}, {double(w), 3.5}, {2.5, -0.75}, {1.25, double(h)}};
    const double edge[][2] = {{0.0, 2.0}, {0.0, 2.0}, {w - 1.0, 1.0}, {w - 1.0, 3.5}, {2.5, 0.0}, {1.25, h - 1.0}};
    for (size_t c = 0; c < sizeof(off) / sizeof(off[0]); ++c) {
        const float xy[4] = {float(off[c][0]), float(edge[c][0]), float(off[c][1]), float(edge[c][1])};
        uint8_t d[2] = {0, 0};
        localRemapRowLagrange_8u_C1(src.arg(ri), w, d, xy, xy + 2, 2, -1, -1, w, h, w - 1, h - 1);
        EXPECT_EQ(d[0], d[1]) << off[c][0] << ", " << off[c][1];
    }
}
}  // namespace
