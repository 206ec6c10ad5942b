// The entries with the edge-smoothing flag and codes 4, 6 and 16, and stray
// reads of the Lagrange and Catmull-Rom edge-smoothing members on the
// smallest sources they run for, against inaccessible pages.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "plane/remap_lanczos_smooth/smooth_cubic.h"
#include "plane/remap_table_helper.h"
#include "support/page_guard.h"
#include "support/zelcore_double.h"

namespace {
using namespace remap_test;
using zelt_test::PageEnd;
using zelt_test::PageStart;

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// The entry of a C1 row (0 8u, 4 32f, 12 16u) on an Image.
ZeltStatus entry(Image& src, ImageRect roi, const Map& mx, const Map& my, Image& dst, int32_t code) {
    const ImageSize size{src.width(), src.height()}, dsize{dst.width(), dst.height()};
    const float* x = static_cast<const float*>(mx.data());
    const float* y = static_cast<const float*>(my.data());
    switch (src.info().type) {
        case kRemap8u:
            return localRemap2D_8u_C1(static_cast<const uint8_t*>(src.arg()), size, src.step(), roi, x, mx.step(), y,
                                      my.step(), static_cast<uint8_t*>(dst.arg()), dst.step(), dsize, code);
        case kRemap16u:
            return localRemap2D_16u_C1(static_cast<const uint16_t*>(src.arg()), size, src.step(), roi, x, mx.step(), y,
                                       my.step(), static_cast<uint16_t*>(dst.arg()), dst.step(), dsize, code);
        default:
            return localRemap2D_32f_C1(static_cast<const float*>(src.arg()), size, src.step(), roi, x, mx.step(), y,
                                       my.step(), static_cast<float*>(dst.arg()), dst.step(), dsize, code);
    }
}

// Bit 31 with codes 4, 6 and 16 runs the member of the lowered code's column
// of the smoothing table: the entry's result equals a direct call of that
// member, and (for the unlowered cubic codes) differs from the plain entry in
// the band.  No call allocates.
TEST(SmoothCubicEntry, FlagRunsTheCubicSmoothingMembers) {
    zeltcore_double::Scope scope;
    struct Run {
        ImageSize size;
        int32_t code, column;
    };
    const Run runs[] = {
        {{12, 9}, INTERP_CUBIC_LAGRANGE, 2}, {{12, 9}, INTERP_CATMULL_ROM, 3}, {{5, 5}, INTERP_LANCZOS3, 2},
        {{4, 4}, INTERP_CUBIC_LAGRANGE, 2},  {{4, 4}, INTERP_CATMULL_ROM, 3},  {{3, 10}, INTERP_CUBIC_LAGRANGE, 1},
        {{3, 10}, INTERP_CATMULL_ROM, 1},
    };
    const int32_t dw = 31, dh = 23;
    for (int32_t row : {0, 4, 12})
        for (const Run& r : runs) {
            Image src(row, r.size.width, r.size.height);
            src.fillRandom(row + r.code);
            Map mx(4, dw, dh), my(4, dw, dh);
            for (int32_t j = 0; j < dh; ++j)
                for (int32_t i = 0; i < dw; ++i) {
                    mx.set(i, j, -1.25 + (r.size.width + 1.5) * i / (dw - 1));
                    my.set(i, j, -1.5 + (r.size.height + 1.75) * j / (dh - 1));
                }
            const ImageRect roi{1, 1, r.size.width - 2, r.size.height - 2};
            const Remap2DBounds b = remap2DBounds(r.size, roi);
            Image viaEntry(row, dw, dh), direct(row, dw, dh), plain(row, dw, dh);
            for (Image* im : {&viaEntry, &direct, &plain}) im->fillRandom(5);
            ASSERT_EQ(entry(src, roi, mx, my, viaEntry, INTERP_SMOOTH_EDGE | r.code), STATUS_OK) << rowName(row);
            remap2DSmoothKernelTable[remap2DEntry(row, r.column)](src.arg(), src.step(), direct.arg(), direct.step(),
                                                                  mx.data(), mx.step(), my.data(), my.step(), dw, dh,
                                                                  b.xMin, b.yMin, b.xMax, b.yMax, b.xLast, b.yLast);
            EXPECT_EQ(viaEntry.bytes(), direct.bytes()) << rowName(row) << " code " << r.code;
            if (r.code != INTERP_LANCZOS3) {
                ASSERT_EQ(entry(src, roi, mx, my, plain, r.code), STATUS_OK);
                EXPECT_NE(plain.bytes(), viaEntry.bytes()) << rowName(row) << " code " << r.code;
            }
        }
    EXPECT_EQ(zeltcore_double::counters().mallocCalls, 0);
}

// A w x h source of packed rows whose planes each touch an inaccessible page:
// the last byte ends right before one (atEnd), or the first follows one.
struct GuardedSource {
    std::vector<std::unique_ptr<PageEnd<uint8_t>>> ends;
    std::vector<std::unique_ptr<PageStart<uint8_t>>> starts;
    std::vector<void*> planes;
    int32_t step;
    GuardedSource(const RowInfo& ri, int32_t w, int32_t h, bool atEnd) : step(w * ri.elements * ri.elemSize) {
        const size_t bytes = static_cast<size_t>(step) * h;
        for (int32_t p = 0; p < ri.planes; ++p) {
            uint8_t* d;
            if (atEnd) ends.push_back(std::make_unique<PageEnd<uint8_t>>(bytes)), d = ends.back()->data;
            else starts.push_back(std::make_unique<PageStart<uint8_t>>(bytes)), d = starts.back()->data;
            // Small values: no NaN in the float types.
            for (size_t k = 0; k < bytes; ++k) d[k] = static_cast<uint8_t>((k * 7 + p) % 61);
            planes.push_back(d);
        }
    }
    void* arg(const RowInfo& ri) { return ri.planes > 1 ? static_cast<void*>(planes.data()) : planes[0]; }
};

// Points of one axis: the image's corners and last index, the region's bounds
// and band, the Catmull-Rom index edges, specials.
std::vector<double> guardPoints(int32_t lo, int32_t hi, int32_t n) {
    return {0.0,        -0.0,        double(n - 1), n - 1.5,   n - 1.0000001, double(n - 2), 0.99999994,
            1.99999988, 0.5,         double(lo),    double(hi), lo - 1.0,     hi + 1.0,      lo - 0.5,
            hi + 0.5,   lo - 0.001,  hi + 0.001,    lo + 0.5,   hi - 0.25,    -1.0,          double(n),
            n - 0.5,    kNaN,        kInf,          -kInf,      1e30};
}

// Sources of 4 x 4 and 5 x 7 against inaccessible pages on either side, the
// region the whole image, a corner pixel or an inner block: every member of
// both families reads nothing outside the image.
TEST(SmoothCubicGuard, NoReadOutsideTheImage) {
    for (ImageSize size : {ImageSize{4, 4}, ImageSize{5, 7}}) {
        const int32_t w = size.width, h = size.height;
        const ImageRect rois[] = {{0, 0, w, h}, {0, 0, 1, 1}, {w - 1, h - 1, 1, 1}, {w - 1, 0, 1, h}, {1, 1, w - 2, h - 2}};
        for (int32_t row = 0; row < kRemap2DRows; ++row) {
            const RowInfo ri = rowInfo(row);
            for (bool atEnd : {true, false}) {
                GuardedSource src(ri, w, h, atEnd);
                for (const ImageRect& roi : rois) {
                    const Remap2DBounds b = remap2DBounds(size, roi);
                    const std::vector<double> xs = guardPoints(b.xMin, b.xMax, w), ys = guardPoints(b.yMin, b.yMax, h);
                    const int32_t dw = static_cast<int32_t>(xs.size()), dh = static_cast<int32_t>(ys.size());
                    Map mx(ri.mapSize, dw, dh), my(ri.mapSize, dw, dh);
                    for (int32_t j = 0; j < dh; ++j)
                        for (int32_t i = 0; i < dw; ++i) mx.set(i, j, xs[i]), my.set(i, j, ys[j]);
                    for (int32_t code : {INTERP_CUBIC_LAGRANGE, INTERP_CATMULL_ROM}) {
                        Image dst(row, dw, dh);
                        EXPECT_EQ(localRemap2DAtRow(row, src.arg(ri), size, src.step, roi, mx.data(), mx.step(),
                                                    my.data(), my.step(), dst.arg(), dst.step(), {dw, dh},
                                                    INTERP_SMOOTH_EDGE | code),
                                  STATUS_OK);
                    }
                }
            }
        }
    }
}

}  // namespace
