// The single-plane remap entries: check order, clipping, lowering, the table
// by bit 31, the column; nothing written on any status but STATUS_OK.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "plane/remap/remap.h"
#include "plane/remap_table_helper.h"

namespace {
using namespace remap_test;

// Valid arguments for a 10 x 8 source, a 4 x 3 destination; mutations apply
// one or more faults.
struct Args {
    // Untyped pointers let one set of arguments serve every entry. The steps are sized for 4-byte
    // elements, so for 8u and 16u the rows simply carry unused bytes at the end.
    const void* src;
    ImageSize srcSize{10, 8};
    int32_t srcStep = 10 * 4;
    ImageRect roi{0, 0, 10, 8};
    const float* xMap;
    int32_t xStep = 4 * 4;
    const float* yMap;
    int32_t yStep = 4 * 4;
    void* dst;
    int32_t dstStep = 4 * 4;
    ImageSize dstSize{4, 3};
    int32_t interpolation = INTERP_LINEAR;
};

// Owns the buffers that Args points into, so it must outlive them. Every map point is (2.25, 3.5),
// inside the region, and -7 marks destination elements that nothing has written.
struct Fixture {
    std::vector<float> src = std::vector<float>(80, 1.5f);
    std::vector<float> xs = std::vector<float>(12, 2.25f), ys = std::vector<float>(12, 3.5f);
    std::vector<float> dst = std::vector<float>(12, -7.0f);
    Args args() {
        Args a;
        a.src = src.data();
        a.xMap = xs.data();
        a.yMap = ys.data();
        a.dst = dst.data();
        return a;
    }
};

// Runs the entry of the given type (row 0, 12 or 4) on a's words.
ZeltStatus call(Remap2DType type, const Args& a) {
    // Any type other than 8u and 16u goes to the 32f entry, so callers should pass only these
    // three.
    switch (type) {
        case kRemap8u:
            return localRemap2D_8u_C1(static_cast<const uint8_t*>(a.src), a.srcSize, a.srcStep, a.roi, a.xMap, a.xStep,
                                      a.yMap, a.yStep, static_cast<uint8_t*>(a.dst), a.dstStep, a.dstSize,
                                      a.interpolation);
        case kRemap16u:
            return localRemap2D_16u_C1(static_cast<const uint16_t*>(a.src), a.srcSize, a.srcStep, a.roi, a.xMap,
                                       a.xStep, a.yMap, a.yStep, static_cast<uint16_t*>(a.dst), a.dstStep, a.dstSize,
                                       a.interpolation);
        default:
            return localRemap2D_32f_C1(static_cast<const float*>(a.src), a.srcSize, a.srcStep, a.roi, a.xMap, a.xStep,
                                       a.yMap, a.yStep, static_cast<float*>(a.dst), a.dstStep, a.dstSize,
                                       a.interpolation);
    }
}

struct Mutation {
    const char* name;
    void (*apply)(Args&);
    ZeltStatus want;
};

// The rows with two faults fix the order of the checks: null pointers, then sizes, then the
// interpolation code, then steps, and last a region origin beyond the image. Code 3 with dstStep 0
// must therefore report the code, and dstStep 0 with roi x = 10 the step. A negative origin is a
// size error, while an origin at or past the width or height is only a warning.
const Mutation kMutations[] = {
    {"null src", [](Args& a) { a.src = nullptr; }, STATUS_NULL_POINTER},
    {"null dst", [](Args& a) { a.dst = nullptr; }, STATUS_NULL_POINTER},
    {"null xMap", [](Args& a) { a.xMap = nullptr; }, STATUS_NULL_POINTER},
    {"null yMap", [](Args& a) { a.yMap = nullptr; }, STATUS_NULL_POINTER},
    {"null src and bad size", [](Args& a) { a.src = nullptr; a.srcSize.width = 0; }, STATUS_NULL_POINTER},
    {"src width 0", [](Args& a) { a.srcSize.width = 0; }, STATUS_BAD_SIZE},
    {"src height -1", [](Args& a) { a.srcSize.height = -1; }, STATUS_BAD_SIZE},
    {"roi x -1", [](Args& a) { a.roi.x = -1; }, STATUS_BAD_SIZE},
    {"roi y -1", [](Args& a) { a.roi.y = -1; }, STATUS_BAD_SIZE},
    {"roi width 0", [](Args& a) { a.roi.width = 0; }, STATUS_BAD_SIZE},
    {"roi height 0", [](Args& a) { a.roi.height = 0; }, STATUS_BAD_SIZE},
    {"dst width 0", [](Args& a) { a.dstSize.width = 0; }, STATUS_BAD_SIZE},
    {"dst height 0", [](Args& a) { a.dstSize.height = 0; }, STATUS_BAD_SIZE},
    {"bad size and code 3", [](Args& a) { a.dstSize.height = 0; a.interpolation = 3; }, STATUS_BAD_SIZE},
    {"code 0", [](Args& a) { a.interpolation = 0; }, STATUS_BAD_INTERPOLATION},
    {"code 3", [](Args& a) { a.interpolation = 3; }, STATUS_BAD_INTERPOLATION},
    {"code 5 (volume B-spline)", [](Args& a) { a.interpolation = INTERP_CUBIC_BSPLINE; }, STATUS_BAD_INTERPOLATION},
    {"code 7 (volume BC)", [](Args& a) { a.interpolation = INTERP_CUBIC_BC; }, STATUS_BAD_INTERPOLATION},
    {"code 8", [](Args& a) { a.interpolation = 8; }, STATUS_BAD_INTERPOLATION},
    {"code 18", [](Args& a) { a.interpolation = 18; }, STATUS_BAD_INTERPOLATION},
    {"bit 31 alone", [](Args& a) { a.interpolation = INTERP_SMOOTH_EDGE; }, STATUS_BAD_INTERPOLATION},
    {"code 3 and dstStep 0", [](Args& a) { a.interpolation = 3; a.dstStep = 0; }, STATUS_BAD_INTERPOLATION},
    {"srcStep 0", [](Args& a) { a.srcStep = 0; }, STATUS_BAD_STEP},
    {"dstStep -4", [](Args& a) { a.dstStep = -4; }, STATUS_BAD_STEP},
    {"xMapStep 0", [](Args& a) { a.xStep = 0; }, STATUS_BAD_STEP},
    {"yMapStep 0", [](Args& a) { a.yStep = 0; }, STATUS_BAD_STEP},
    {"dstStep 0 and origin outside", [](Args& a) { a.dstStep = 0; a.roi.x = 10; }, STATUS_BAD_STEP},
    {"roi x = width", [](Args& a) { a.roi.x = 10; }, STATUS_WARN_REGION_OUTSIDE_IMAGE},
    {"roi y = height", [](Args& a) { a.roi.y = 8; }, STATUS_WARN_REGION_OUTSIDE_IMAGE},
    {"roi far outside", [](Args& a) { a.roi = {50, 50, 1, 1}; }, STATUS_WARN_REGION_OUTSIDE_IMAGE},
};

// Each case is one or two faults away from valid; the first failing check
// decides, and the destination keeps every value.
TEST(RemapEntry, CheckOrderAndNothingWritten) {
    for (Remap2DType type : {kRemap8u, kRemap16u, kRemap32f}) {
        for (const Mutation& m : kMutations) {
            // Fresh buffers for each case, so a stray write in one cannot hide or cause a failure
            // in the next.
            Fixture f;
            Args a = f.args();
            m.apply(a);
            const std::vector<float> before = f.dst;
            EXPECT_EQ(call(type, a), m.want) << m.name << " type " << type;
            EXPECT_EQ(std::memcmp(f.dst.data(), before.data(), before.size() * 4), 0) << m.name;
        }
        Fixture f;
        // Without a valid call that does change the buffer, the unchanged-destination checks above
        // could pass for an entry that never writes.
        EXPECT_EQ(call(type, f.args()), STATUS_OK);
        EXPECT_NE(std::memcmp(f.dst.data(), std::vector<float>(12, -7.0f).data(), 48), 0) << "valid call writes";
    }
}

// Clipping: the bounds an entry forms, and their effect.
TEST(RemapEntry, ClipsTheRegionToTheImage) {
    // The upper bounds are inclusive: min(2 + 100, 10) - 1 = 9 and min(0 + 100, 8) - 1 = 7.
    Remap2DBounds b = remap2DBounds({10, 8}, {2, 0, 100, 100});
    EXPECT_EQ(b.xMin, 2);
    EXPECT_EQ(b.yMin, 0);
    EXPECT_EQ(b.xMax, 9);
    EXPECT_EQ(b.yMax, 7);
    EXPECT_EQ(b.xLast, 9);
    EXPECT_EQ(b.yLast, 7);
    // yMax is 3 + 2 - 1 = 4, from the region. xLast still comes from the image, because taps may
    // be read outside the region.
    b = remap2DBounds({10, 8}, {9, 3, 1, 2});
    EXPECT_EQ(b.xMin, 9);
    EXPECT_EQ(b.xMax, 9);
    EXPECT_EQ(b.xLast, 9);
    EXPECT_EQ(b.yMax, 4);

    // Through the 32f entry: a one-column region at the right edge takes only
    // x = 9; the clipped region (2, 0, 100, 100) takes x = 9, y = 7 but not 1.99.
    const int32_t row = remap2DRow(kRemap32f, kRemapC1);
    // Each pixel holds 10 * row + column, so a result tells which pixel was read.
    Image src(row, 10, 8);
    for (int32_t r = 0; r < 8; ++r)
        for (int32_t c = 0; c < 10; ++c) src.set(c, r, 0, 10 * r + c);
    Map mx(4, 4, 1), my(4, 4, 1);
    // The second point would round to column 9, but the bounds test looks at the coordinate
    // itself, and 8.999 is below xMin = 9. Likewise 1.99 misses a region starting at 2. Both must
    // leave the 0 from fillBytes.
    const double xs[] = {9.0, 8.999, 9.0, 1.99};
    const double ys[] = {3.0, 3.0, 7.0, 0.0};
    for (int32_t i = 0; i < 4; ++i) mx.set(i, 0, xs[i]), my.set(i, 0, ys[i]);
    Image dst(row, 4, 1);
    dst.fillBytes(0);
    ASSERT_EQ(remapThroughTable(src, {9, 0, 1, 8}, mx, my, dst, {4, 1}, INTERP_NEAREST), STATUS_OK);
    EXPECT_EQ(dst.get(0, 0, 0), 39);
    EXPECT_EQ(dst.get(1, 0, 0), 0);
    EXPECT_EQ(dst.get(2, 0, 0), 79);
    // Cleared again, or the 79 left by the first call would satisfy the check after the second.
    dst.fillBytes(0);
    ASSERT_EQ(remapThroughTable(src, {2, 0, 100, 100}, mx, my, dst, {4, 1}, INTERP_LINEAR), STATUS_OK);
    EXPECT_EQ(dst.get(2, 0, 0), 79);
    EXPECT_EQ(dst.get(3, 0, 0), 0);
}

// The lowering looks at the image size, in order; the column and the table
// follow the rule.
TEST(RemapEntry, LowersByImageSizeAndSelectsTheColumn) {
    struct Case {
        ImageSize size;
        ImageRect roi;
        int32_t code, column;
        bool smooth;
    };
    // The smaller image side decides, and one code can drop several steps. Lanczos keeps column 4
    // at 6 x 6 but becomes Lagrange at 5 x 5, bilinear at 3 x 10 and nearest at 50 x 1; the cubics
    // survive 4 x 4 but not 3 x 10. The region plays no part: 1 x 1 inside 100 x 100 keeps the
    // requested column. Bit 31 changes the table, not the column.
    const Case cases[] = {
        {{5, 5}, {0, 0, 5, 5}, INTERP_LANCZOS3, 2, false},
        {{3, 10}, {0, 0, 3, 10}, INTERP_CATMULL_ROM, 1, false},
        {{3, 10}, {0, 0, 3, 10}, INTERP_CUBIC_LAGRANGE, 1, false},
        {{3, 10}, {0, 0, 3, 10}, INTERP_LANCZOS3, 1, false},
        {{1, 50}, {0, 0, 1, 50}, INTERP_LINEAR, 0, false},
        {{50, 1}, {0, 0, 50, 1}, INTERP_LANCZOS3, 0, false},
        {{6, 6}, {0, 0, 6, 6}, INTERP_LANCZOS3, 4, false},
        {{100, 100}, {40, 40, 1, 1}, INTERP_CATMULL_ROM, 3, false},
        {{100, 100}, {40, 40, 1, 1}, INTERP_LANCZOS3, 4, false},
        {{4, 4}, {0, 0, 4, 4}, INTERP_CUBIC_LAGRANGE, 2, false},
        {{100, 100}, {0, 0, 9, 9}, INTERP_SMOOTH_EDGE | INTERP_LINEAR, 1, true},
        {{100, 100}, {0, 0, 9, 9}, INTERP_NEAREST, 0, false},
    };
    for (const Case& c : cases) {
        for (int32_t row : {0, 4, 12}) {
            const Selection s = select(row, c.size, c.roi, c.code);
            EXPECT_EQ(s.column, c.column) << c.size.width << "x" << c.size.height << " code " << c.code;
            EXPECT_EQ(s.smooth, c.smooth);
            // The index is written out, five columns per row, so that it does not depend on the
            // helper that computes it elsewhere.
            EXPECT_EQ(s.member, (c.smooth ? remap2DSmoothKernelTable : remap2DKernelTable)[row * 5 + c.column]);
        }
    }

    // 3 x 10 asked for Catmull-Rom runs bilinear; 1 x 50 asked for bilinear
    // runs nearest (x = 0.0, y = 2.5 takes row 3, not the blend of 2 and 3).
    const int32_t row = remap2DRow(kRemap8u, kRemapC1);
    Image src(row, 1, 50);
    for (int32_t r = 0; r < 50; ++r) src.set(0, r, 0, r);
    Map mx(4, 1, 1), my(4, 1, 1);
    mx.set(0, 0, 0.0);
    my.set(0, 0, 2.5);
    Image dst(row, 1, 1);
    ASSERT_EQ(remapThroughTable(src, {0, 0, 1, 50}, mx, my, dst, {1, 1}, INTERP_LINEAR), STATUS_OK);
    EXPECT_EQ(dst.get(0, 0, 0), 3);
    // Values are linear in both axes, and the largest, 130, fits 8u. At (0.5, 2.5) the bilinear
    // mean of 20, 40, 30 and 50 is 35. Catmull-Rom with the edge column repeated would give 33.75,
    // stored as 34, so the result shows which kernel ran.
    Image wide(row, 3, 10);
    for (int32_t r = 0; r < 10; ++r)
        for (int32_t c = 0; c < 3; ++c) wide.set(c, r, 0, 10 * r + 20 * c);
    mx.set(0, 0, 0.5);
    my.set(0, 0, 2.5);
    ASSERT_EQ(remapThroughTable(wide, {0, 0, 3, 10}, mx, my, dst, {1, 1}, INTERP_CATMULL_ROM), STATUS_OK);
    EXPECT_EQ(dst.get(0, 0, 0), 35);
}

// Columns 0 and 1 of every row are built; the table rule names its rows.
TEST(RemapEntry, TableRowsAndColumns) {
    for (int32_t row = 0; row < kRemap2DRows; ++row) {
        EXPECT_NE(remap2DKernelTable[remap2DEntry(row, 0)], nullptr) << row;
        EXPECT_NE(remap2DKernelTable[remap2DEntry(row, 1)], nullptr) << row;
    }
    // Literal row numbers, because a changed numbering would silently select the kernel of another
    // type or layout. The rows are not simply grouped by type: 8u has rows 3 and 9, with 32f C1 at
    // 4 between them.
    EXPECT_EQ(remap2DRow(kRemap8u, kRemapP3), 3);
    EXPECT_EQ(remap2DRow(kRemap32f, kRemapC1), 4);
    EXPECT_EQ(remap2DRow(kRemap8u, kRemapP4), 9);
    EXPECT_EQ(remap2DRow(kRemap32f, kRemapC4), 10);
    EXPECT_EQ(remap2DRow(kRemap16u, kRemapC1), 12);
    EXPECT_EQ(remap2DRow(kRemap64f, kRemapAC4), 20);
    EXPECT_EQ(remap2DRow(kRemap16s, kRemapP4), 29);
    // The 16s rows share the 16u nearest members.
    for (int32_t l = 0; l < 6; ++l)
        EXPECT_EQ(remap2DKernelTable[remap2DEntry(remap2DRow(kRemap16s, Remap2DLayout(l)), 0)],
                  remap2DKernelTable[remap2DEntry(remap2DRow(kRemap16u, Remap2DLayout(l)), 0)]);
    EXPECT_EQ(remap2DColumn(16), 4);
    EXPECT_EQ(remap2DColumn(6), 3);
    // Code 5 has no column in this table. The entries report it as a bad interpolation, and -1
    // must not be used as an index.
    EXPECT_EQ(remap2DColumn(5), -1);
}

}  // namespace
