// The entries with the edge-smoothing flag, and stray reads of the nearest
// and bilinear edge-smoothing members: sources against inaccessible pages,
// coordinates beyond 2^24.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "plane/remap_lanczos_smooth/smooth.h"
#include "plane/remap_table_helper.h"
#include "support/page_guard.h"
#include "support/zelcore_double.h"

namespace {
using namespace remap_test;
using zelt_test::PageEnd;
using zelt_test::PageStart;

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// ---------------------------------------------------------------------------
// Entries
// ---------------------------------------------------------------------------

// A W x H source of pattern values and a dw x dh destination of 77s with
// points in every zone of the region {1, 1, W - 2, H - 2}.
struct EntryCase {
    int32_t row;
    Image src, dst;
    Map mx, my;
    EntryCase(int32_t row_, int32_t w, int32_t h, int32_t dw, int32_t dh)
        : row(row_), src(row_, w, h), dst(row_, dw, dh), mx(4, dw, dh), my(4, dw, dh) {
        for (int32_t r = 0; r < h; ++r)
            for (int32_t c = 0; c < w; ++c) src.set(c, r, 0, 10 + 3 * c + 7 * r);
        for (int32_t j = 0; j < dh; ++j)
            for (int32_t i = 0; i < dw; ++i) {
                dst.set(i, j, 0, 77);
                mx.set(i, j, -1.25 + 0.37 * i);
                my.set(i, j, -1.5 + 0.45 * j);
            }
    }
    ZeltStatus entry(ImageRect roi, int32_t code) {
        const ImageSize size{src.width(), src.height()};
        const ImageSize dsize{dst.width(), dst.height()};
        const float* x = static_cast<const float*>(mx.data());
        const float* y = static_cast<const float*>(my.data());
        switch (src.info().type) {
            case kRemap8u:
                return localRemap2D_8u_C1(static_cast<const uint8_t*>(src.arg()), size, src.step(), roi, x, mx.step(),
                                          y, my.step(), static_cast<uint8_t*>(dst.arg()), dst.step(), dsize, code);
            case kRemap16u:
                return localRemap2D_16u_C1(static_cast<const uint16_t*>(src.arg()), size, src.step(), roi, x,
                                           mx.step(), y, my.step(), static_cast<uint16_t*>(dst.arg()), dst.step(),
                                           dsize, code);
            default:
                return localRemap2D_32f_C1(static_cast<const float*>(src.arg()), size, src.step(), roi, x, mx.step(),
                                           y, my.step(), static_cast<float*>(dst.arg()), dst.step(), dsize, code);
        }
    }
    // The member of `column` called straight, into a fresh destination of 77s.
    std::vector<uint8_t> direct(ImageRect roi, int32_t column) {
        Image d(row, dst.width(), dst.height());
        for (int32_t j = 0; j < d.height(); ++j)
            for (int32_t i = 0; i < d.width(); ++i) d.set(i, j, 0, 77);
        const Remap2DBounds b = remap2DBounds({src.width(), src.height()}, roi);
        remap2DSmoothKernelTable[remap2DEntry(row, column)](src.arg(), src.step(), d.arg(), d.step(), mx.data(),
                                                            mx.step(), my.data(), my.step(), d.width(), d.height(),
                                                            b.xMin, b.yMin, b.xMax, b.yMax, b.xLast, b.yLast);
        return d.bytes();
    }
};

const int32_t kEntryRows[] = {0, 4, 12};

// Bit 31 with codes 1 and 2 (and codes lowered to them) runs the smoothing
// members of columns 0 and 1, which differ from the plain ones in the band;
// no call allocates.
TEST(SmoothEntry, FlagRunsTheSmoothingMembers) {
    zeltcore_double::Scope scope;
    struct Run {
        ImageSize size;
        int32_t code, column;
    };
    const Run runs[] = {
        {{12, 9}, INTERP_NEAREST, 0},
        {{12, 9}, INTERP_LINEAR, 1},
        {{3, 9}, INTERP_CUBIC_LAGRANGE, 1},  // lowered to bilinear
        {{12, 3}, INTERP_CATMULL_ROM, 1},    // lowered to bilinear
        {{1, 9}, INTERP_LINEAR, 0},          // one pixel wide: nearest
        {{12, 1}, INTERP_LANCZOS3, 0},       // one pixel high: nearest
    };
    for (int32_t row : kEntryRows)
        for (const Run& r : runs) {
            EntryCase plain(row, r.size.width, r.size.height, 31, 23), smooth(row, r.size.width, r.size.height, 31, 23);
            const ImageRect roi{r.size.width > 2 ? 1 : 0, r.size.height > 2 ? 1 : 0,
                                r.size.width > 2 ? r.size.width - 2 : 1, r.size.height > 2 ? r.size.height - 2 : 1};
            ASSERT_EQ(smooth.entry(roi, INTERP_SMOOTH_EDGE | r.code), STATUS_OK) << rowName(row);
            EXPECT_EQ(smooth.dst.bytes(), smooth.direct(roi, r.column)) << rowName(row) << " code " << r.code;
            if (r.code == INTERP_NEAREST || r.code == INTERP_LINEAR) {
                ASSERT_EQ(plain.entry(roi, r.code), STATUS_OK);
                EXPECT_NE(plain.dst.bytes(), smooth.dst.bytes()) << rowName(row) << " code " << r.code;
            }
        }
    EXPECT_EQ(zeltcore_double::counters().mallocCalls, 0);
}

// Bit 31 alone, and bit 31 with a code that is not one, report
// STATUS_BAD_INTERPOLATION after the checks and write nothing.
TEST(SmoothEntry, UnbuiltColumnsWriteNothing) {
    struct Bad {
        ImageSize size;
        int32_t code;
        ZeltStatus status;
    };
    const Bad bad[] = {
        {{12, 9}, 0, STATUS_BAD_INTERPOLATION},
        {{12, 9}, 3, STATUS_BAD_INTERPOLATION},
    };
    for (int32_t row : kEntryRows)
        for (const Bad& b : bad) {
            EntryCase c(row, b.size.width, b.size.height, 13, 7);
            const std::vector<uint8_t> before = c.dst.bytes();
            EXPECT_EQ(c.entry({1, 1, 3, 3}, INTERP_SMOOTH_EDGE | b.code), b.status) << rowName(row) << " " << b.code;
            EXPECT_EQ(c.dst.bytes(), before);
        }
}

// ---------------------------------------------------------------------------
// Guards
// ---------------------------------------------------------------------------

// The planes of a w x h image of packed rows, each against an inaccessible
// page: its last byte ends one (atEnd) or its first byte follows one.
struct GuardedImage {
    std::vector<std::unique_ptr<PageEnd<uint8_t>>> ends;
    std::vector<std::unique_ptr<PageStart<uint8_t>>> starts;
    std::vector<void*> planes;
    int32_t step;
    GuardedImage(const RowInfo& ri, int32_t w, int32_t h, bool atEnd) : step(w * ri.elements * ri.elemSize) {
        const size_t bytes = static_cast<size_t>(step) * h;
        for (int32_t p = 0; p < ri.planes; ++p) {
            uint8_t* d;
            if (atEnd) ends.push_back(std::make_unique<PageEnd<uint8_t>>(bytes)), d = ends.back()->data;
            else starts.push_back(std::make_unique<PageStart<uint8_t>>(bytes)), d = starts.back()->data;
            for (size_t k = 0; k < bytes; ++k) d[k] = static_cast<uint8_t>(k * 29 + p);
            planes.push_back(d);
        }
    }
    void* arg(const RowInfo& ri) { return ri.planes > 1 ? static_cast<void*>(planes.data()) : planes[0]; }
};

// Points on one axis of an image of n samples with the region at [lo, hi]:
// every bound, skip bound, band, the image's edges, specials.
std::vector<double> guardPoints(int32_t lo, int32_t hi, int32_t n) {
    return {double(lo), double(hi), lo - 1.0, hi + 1.0, lo - 0.5, hi + 0.5, lo - 0.001, hi + 0.001, lo - 1.001,
            hi + 1.001, lo + 0.5, hi - 0.25, double(n - 1), n - 0.5, -1.0, -0.5, double(n), -0.0, kNaN, kInf,
            -kInf, 1e30};
}

// Sources touching inaccessible pages on either side, the region the whole
// image or one pixel at a corner: every member of both families, every
// pairing of the points; no read leaves the image.
TEST(SmoothGuard, NoReadOutsideTheImage) {
    const int32_t w = 5, h = 4;
    const ImageRect rois[] = {{0, 0, w, h}, {0, 0, 1, 1}, {w - 1, h - 1, 1, 1}, {1, 1, 3, 2}};
    for (int32_t row = 0; row < kRemap2DRows; ++row) {
        const RowInfo ri = rowInfo(row);
        for (bool atEnd : {true, false}) {
            GuardedImage src(ri, w, h, atEnd);
            for (const ImageRect& roi : rois) {
                const Remap2DBounds b = remap2DBounds({w, h}, roi);
                const std::vector<double> xs = guardPoints(b.xMin, b.xMax, w), ys = guardPoints(b.yMin, b.yMax, h);
                const int32_t dw = static_cast<int32_t>(xs.size()), dh = static_cast<int32_t>(ys.size());
                Map mx(ri.mapSize, dw, dh), my(ri.mapSize, dw, dh);
                for (int32_t j = 0; j < dh; ++j)
                    for (int32_t i = 0; i < dw; ++i) mx.set(i, j, xs[i]), my.set(i, j, ys[j]);
                for (int32_t column : {0, 1}) {
                    Image dst(row, dw, dh);
                    const int32_t code = INTERP_SMOOTH_EDGE | (column ? INTERP_LINEAR : INTERP_NEAREST);
                    EXPECT_EQ(localRemap2DAtRow(row, src.arg(ri), {w, h}, src.step, roi, mx.data(), mx.step(),
                                                my.data(), my.step(), dst.arg(), dst.step(), {dw, dh}, code),
                              STATUS_OK);
                }
            }
        }
    }
}

// A band pixel reads only its edge sample: a region one pixel in from each
// side of a source against inaccessible pages, band points one pixel out of
// it on the image's first and last columns and rows: the result is the
// blend of the edge pixel alone.
TEST(SmoothGuard, BandReadsOnlyItsEdgeSample) {
    for (int32_t row = 0; row < kRemap2DRows; ++row) {
        const RowInfo ri = rowInfo(row);
        const int32_t w = 4, h = 4;
        for (bool atEnd : {true, false}) {
            GuardedImage src(ri, w, h, atEnd);
            Image copy(row, w, h);
            for (int32_t p = 0; p < ri.planes; ++p)
                std::memcpy(copy.at(p, 0, 0), src.planes[p], static_cast<size_t>(src.step) * h);
            // Region {0, 0, 4, 4}: band points at -0.5 and 3.5 sample the edge.
            const double pts[][2] = {{-0.5, 1.0}, {3.5, 2.0}, {1.0, -0.5}, {2.0, 3.5}, {-0.5, -0.5}, {3.5, 3.5}};
            const int32_t n = 6;
            Map mx(ri.mapSize, n, 1), my(ri.mapSize, n, 1);
            for (int32_t i = 0; i < n; ++i) mx.set(i, 0, pts[i][0]), my.set(i, 0, pts[i][1]);
            for (int32_t column : {0, 1}) {
                Image dst(row, n, 1);
                for (int32_t i = 0; i < n; ++i)
                    for (int32_t v = 0; v < ri.values; ++v) dst.set(i, 0, v, 0);
                ASSERT_EQ(localRemap2DAtRow(row, src.arg(ri), {w, h}, src.step, {0, 0, w, h}, mx.data(), mx.step(),
                                            my.data(), my.step(), dst.arg(), dst.step(), {n, 1},
                                            INTERP_SMOOTH_EDGE | (column ? INTERP_LINEAR : INTERP_NEAREST)),
                          STATUS_OK);
                for (int32_t i = 0; i < n; ++i) {
                    const int32_t sx = pts[i][0] < 0 ? 0 : (pts[i][0] > 3 ? 3 : int32_t(pts[i][0]));
                    const int32_t sy = pts[i][1] < 0 ? 0 : (pts[i][1] > 3 ? 3 : int32_t(pts[i][1]));
                    const double wgt = (i < 4) ? 0.5 : 0.75;
                    for (int32_t v = 0; v < ri.values; ++v) {
                        const double s = copy.get(sx, sy, v);
                        if (ri.type == kRemap32f || ri.type == kRemap64f) {
                            if (std::isfinite(s)) {
                                EXPECT_NEAR(dst.get(i, 0, v), s * (1 - wgt), std::max(std::fabs(s) * 1e-6, 1e-30));
                            }
                        } else {
                            EXPECT_NEAR(dst.get(i, 0, v), s * (1 - wgt), 1.0) << rowName(row) << " point " << i;
                        }
                    }
                }
            }
        }
    }
}

// A constant 8u source 2^24 + 4 pixels wide and 2 high, its last pixel at a
// page end: xMax = 2^24 + 3 is 2^24 + 4 in float32, so x = 2^24 + 4 passes
// the region test; nearest, bilinear and band indices are kept in the
// image and the constant comes back.
TEST(SmoothGuard, WideSourceBeyond2To24) {
    const int32_t w = (1 << 24) + 4, h = 2;
    PageEnd<uint8_t> src(static_cast<size_t>(w) * h);
    std::memset(src.data, 123, static_cast<size_t>(w) * h);
    const float xMaxF = static_cast<float>(w - 1);
    ASSERT_EQ(xMaxF, 16777220.0f);
    const float pts[][2] = {{xMaxF, 0.0f}, {xMaxF, 0.5f}, {xMaxF, 1.0f}, {xMaxF, 1.5f}, {xMaxF, -0.5f},
                            {16777218.0f, 1.0f}, {xMaxF, 2.0f}};
    const int32_t n = 7;
    std::vector<float> mx(n), my(n);
    for (int32_t i = 0; i < n; ++i) mx[i] = pts[i][0], my[i] = pts[i][1];
    for (int32_t code : {INTERP_NEAREST, INTERP_LINEAR}) {
        std::vector<uint8_t> dst(n, 123);
        ASSERT_EQ(localRemap2D_8u_C1(src.data, {w, h}, w, {0, 0, w, h}, mx.data(), 4 * n, my.data(), 4 * n, dst.data(),
                                     n, {n, 1}, INTERP_SMOOTH_EDGE | code),
                  STATUS_OK);
        EXPECT_EQ(dst, std::vector<uint8_t>(n, 123)) << "code " << code;
    }
}

// With no rows or no pixels, the members touch nothing: every pointer lies on
// an inaccessible page.
TEST(SmoothGuard, EmptyCallsTouchNothing) {
    PageEnd<uint8_t> page(0);
    void* p = page.data;
    for (int32_t row = 0; row < kRemap2DRows; ++row)
        for (int32_t column : {0, 1}) {
            const Remap2DRegionKernel k = remap2DSmoothKernelTable[remap2DEntry(row, column)];
            k(p, 16, p, 16, p, 16, p, 16, 5, 0, 0, 0, 3, 3, 3, 3);
            k(p, 16, p, 16, p, 16, p, 16, 5, -2, 0, 0, 3, 3, 3, 3);
            if (column == 0) k(p, 16, p, 16, p, 16, p, 16, 0, 5, 0, 0, 3, 3, 3, 3);
        }
#define ZELT_EMPTY_ROW(t, l) localRemapRowLinearSmooth_##t##_##l(p, 16, p, p, p, 0, 0, 0, 3, 3, 3, 3);
    ZELT_SMOOTH2D_ALL(ZELT_EMPTY_ROW)
#undef ZELT_EMPTY_ROW
}

}  // namespace
