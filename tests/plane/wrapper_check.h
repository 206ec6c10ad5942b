// One check of a row-loop wrapper of the single-plane remap tables against
// its row kernel called directly for each row, shared by the kernel tests of
// every family (GoogleTest; test programs only).
#ifndef ZELT_TESTS_PLANE_WRAPPER_CHECK_H
#define ZELT_TESTS_PLANE_WRAPPER_CHECK_H

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "plane/remap/remap.h"
#include "plane/remap_table_helper.h"

namespace remap_test {

// The wrapper over a 9 x 5 destination with negative steps (bottom-up
// destination and maps: row 0 of the call is the last row of each buffer)
// writes what the row kernel writes row by row, writes something, and leaves
// the caller's plane-pointer array as it was; a width or height of 0 or below
// touches nothing, before and after the full call.  The source is srcW x
// srcH of table row `row`, the region (1, 1, 8, 4), map points drawn from
// seed over [-1.5, 11.5) x [-0.9, 6.9).
inline void expectWrapperEqualsRows(Remap2DRegionKernel wrapper, Remap2DRowKernel rowKernel, int32_t row,
                                    int32_t srcW, int32_t srcH, uint32_t seed) {
    const int32_t dw = 9, dh = 5;
    Image src(row, srcW, srcH);
    src.fillRandom(row);
    const RowInfo ri = src.info();
    Map mx(ri.mapSize, dw, dh, 8), my(ri.mapSize, dw, dh, 4);
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(-1.5, 11.5);
    for (int32_t j = 0; j < dh; ++j)
        for (int32_t i = 0; i < dw; ++i) mx.set(i, j, u(rng)), my.set(i, j, u(rng) * 0.6);
    Image viaWrapper(row, dw, dh, 2), viaRows(row, dw, dh, 2);
    viaWrapper.fillRandom(9);
    viaRows.fillRandom(9);
    const Remap2DBounds b = remap2DBounds({srcW, srcH}, {1, 1, 8, 4});
    std::vector<void*> wPlanes;
    for (int32_t k = 0; k < ri.planes; ++k) wPlanes.push_back(viaWrapper.at(k, 0, dh - 1));
    const std::vector<void*> wPlanesBefore = wPlanes;
    const uint8_t* x0 = static_cast<const uint8_t*>(mx.data()) + (dh - 1) * mx.step();
    const uint8_t* y0 = static_cast<const uint8_t*>(my.data()) + (dh - 1) * my.step();
    void* wArg = ri.planes > 1 ? static_cast<void*>(wPlanes.data()) : wPlanes[0];
    auto run = [&](int32_t width, int32_t height) {
        wrapper(src.arg(), src.step(), wArg, -viaWrapper.step(), x0, -mx.step(), y0, -my.step(), width, height,
                b.xMin, b.yMin, b.xMax, b.yMax, b.xLast, b.yLast);
    };
    auto expectEmptyCallsTouchNothing = [&] {
        const std::vector<uint8_t> before = viaWrapper.bytes();
        for (int32_t h : {0, -1}) run(dw, h);
        for (int32_t w : {0, -3}) run(w, dh);
        EXPECT_EQ(viaWrapper.bytes(), before) << rowName(row);
    };
    expectEmptyCallsTouchNothing();
    const std::vector<uint8_t> before = viaWrapper.bytes();
    run(dw, dh);
    EXPECT_EQ(wPlanes, wPlanesBefore) << rowName(row);
    for (int32_t j = 0; j < dh; ++j) {
        std::vector<void*> rp;
        for (int32_t k = 0; k < ri.planes; ++k) rp.push_back(viaRows.at(k, 0, dh - 1 - j));
        void* rArg = ri.planes > 1 ? static_cast<void*>(rp.data()) : rp[0];
        rowKernel(src.arg(), src.step(), rArg, x0 - j * mx.step(), y0 - j * my.step(), dw, b.xMin, b.yMin, b.xMax,
                  b.yMax, b.xLast, b.yLast);
    }
    EXPECT_EQ(viaWrapper.bytes(), viaRows.bytes()) << rowName(row);
    EXPECT_NE(viaWrapper.bytes(), before) << rowName(row);
    expectEmptyCallsTouchNothing();
}

}  // namespace remap_test

#endif
