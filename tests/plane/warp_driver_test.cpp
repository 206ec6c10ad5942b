// The warp driver: statuses in their order and precedence, nothing written
// or held on any non-zero status, the allocation per call, the planar
// pointer arrays, and addressing beyond 2 GiB.
#include <gtest/gtest.h>
#include <sys/mman.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "plane/warp/warp.h"
#include "plane/warp_model_helper.h"
#include "support/zelcore_double.h"

namespace {

using warp_model::Image;
namespace core = zeltcore_double;

// One call of the driver, built from a valid base and then mutated.
struct Call {
    // The base call is valid as it stands: an 8 x 6 source used whole, and a 12 x 10 region that
    // lies inside the 14 x 12 destination built by run(). A case changes just the fields it is
    // about, so its status can be traced to them.
    int32_t formatCode = warpFormatCode(kWarp8u, kLayoutC1);
    ImageSize srcSize{8, 6};
    ImageRect srcRoi{0, 0, 8, 6};
    ImageRect dstRoi{0, 0, 12, 10};
    // Rows are (x', y') = (0.9x + 0.2y + 1.5, -0.15x + 1.1y + 1.25). The determinant is 0.99 +
    // 0.03 = 1.02, and source corner (7, 5) lands on (8.8, 5.7), well inside the destination
    // region.
    double coeffs[6] = {0.9, 0.2, 1.5, -0.15, 1.1, 1.25};
    int32_t interpolation = INTERP_NEAREST;
    bool nullSrc = false, nullDst = false;
    // Index of the plane pointer to replace by null, with -1 for none. run() looks at these for
    // planar formats alone; nullSrc and nullDst replace the whole argument instead.
    int nullSrcPlane = -1, nullDstPlane = -1;
};

// What one call left behind. dstUnchanged is true only if the destination bytes equal the fill and
// its guards are intact, so a stray write outside the image clears it as well.
struct Outcome {
    ZeltStatus status;
    bool dstUnchanged;
    core::Counters counters;
};

// Runs the call on a random source and a sentinel-filled destination.
Outcome run(const Call& c) {
    // The images keep these dimensions whatever a case puts into srcSize or the regions; the
    // mutated values reach the driver alone.
    Image src(c.formatCode, 8, 6, 3);
    src.fillRandom(1);
    // Two columns and two rows more than the base region, plus 5 bytes of padding per row, leave
    // room to notice writes beyond the region. The twin image gets the same fill and serves as the
    // reference.
    Image dst(c.formatCode, 14, 12, 5), before(c.formatCode, 14, 12, 5);
    dst.fillByte(0x5A);
    before.fillByte(0x5A);
    std::vector<void*> srcPlanes, dstPlanes;
    void* pSrc = src.arg();
    void* pDst = dst.arg();
    // Planar formats pass an array of plane pointers. The arrays are built here rather than taken
    // from arg(), so that a single entry can be set to null without touching the image.
    if (warp_model::planeCount(c.formatCode)) {
        for (int32_t p = 0; p < src.planes(); ++p) srcPlanes.push_back(src.plane(p));
        for (int32_t p = 0; p < dst.planes(); ++p) dstPlanes.push_back(dst.plane(p));
        if (c.nullSrcPlane >= 0) srcPlanes[c.nullSrcPlane] = nullptr;
        if (c.nullDstPlane >= 0) dstPlanes[c.nullDstPlane] = nullptr;
        pSrc = srcPlanes.data();
        pDst = dstPlanes.data();
    }
    // Opened after the images are complete, so the counters returned below describe the driver
    // call. They are copied into the Outcome while the scope is still alive.
    core::Scope scope;
    ZeltStatus s = localWarpAffine2D(c.nullSrc ? nullptr : pSrc, c.srcSize, src.step(), c.srcRoi,
                                     c.nullDst ? nullptr : pDst, dst.step(), c.dstRoi, c.formatCode, c.coeffs,
                                     c.interpolation);
    return {s, dst.sameBytes(before) && dst.guardsIntact(), core::counters()};
}

// Comparisons such as a < b are false for NaN, so a plain "determinant too small" test lets it
// through. The NaN cases therefore need a status of their own from a later step.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// One row of the table: the change to the base call and the status it must give. mallocs matters
// for STATUS_OK rows; any other status must come with no allocation at all.
struct StatusCase {
    const char* name;
    std::function<void(Call&)> mutate;
    ZeltStatus expected;
    int64_t mallocs = 1;  // blocks a successful call takes and releases
};

// Rows (2, 1) and (4, 2) are proportional: 2 x 2 - 1 x 4 = 0 exactly. The case singularTiny shows
// that the test is not for exact zero: its determinant is about -1e-11 and it is still refused.
void singular(Call& c) {
    c.coeffs[0] = 2.0, c.coeffs[1] = 1.0, c.coeffs[3] = 4.0, c.coeffs[4] = 2.0;
}

// Cases with two faults pin down the precedence: null image pointers, sizes, interpolation mode,
// null planes, singular matrix, region outside the image, region too small, non-finite
// coefficients, no overlap. For example, singularOverOutside gives STATUS_BAD_COEFFICIENTS, but
// nanUnderOutside gives the outside warning, because NaN is noticed only after the region tests.
// Moving one check in the driver changes at least one of these rows.
const StatusCase kStatusCases[] = {
    {"valid", [](Call&) {}, STATUS_OK},
    {"nullSrc", [](Call& c) { c.nullSrc = true; }, STATUS_NULL_POINTER},
    {"nullDst", [](Call& c) { c.nullDst = true; }, STATUS_NULL_POINTER},
    {"nullDstOverBadSize", [](Call& c) { c.nullDst = true, c.srcSize.width = 0; }, STATUS_NULL_POINTER},
    {"srcWidth0", [](Call& c) { c.srcSize.width = 0; }, STATUS_BAD_SIZE},
    {"srcHeightNeg", [](Call& c) { c.srcSize.height = -3; }, STATUS_BAD_SIZE},
    {"srcRoiXNeg", [](Call& c) { c.srcRoi.x = -1; }, STATUS_BAD_SIZE},
    {"srcRoiYNeg", [](Call& c) { c.srcRoi.y = -1; }, STATUS_BAD_SIZE},
    {"srcRoiWidth0", [](Call& c) { c.srcRoi.width = 0; }, STATUS_BAD_SIZE},
    {"srcRoiHeight0", [](Call& c) { c.srcRoi.height = 0; }, STATUS_BAD_SIZE},
    {"dstRoiXNeg", [](Call& c) { c.dstRoi.x = -1; }, STATUS_BAD_SIZE},
    {"dstRoiYNeg", [](Call& c) { c.dstRoi.y = -1; }, STATUS_BAD_SIZE},
    {"dstRoiWidth0", [](Call& c) { c.dstRoi.width = 0; }, STATUS_BAD_SIZE},
    {"dstRoiHeight0", [](Call& c) { c.dstRoi.height = 0; }, STATUS_BAD_SIZE},
    {"badSizeOverBadMode", [](Call& c) { c.dstRoi.height = 0, c.interpolation = 3; }, STATUS_BAD_SIZE},
    {"mode0", [](Call& c) { c.interpolation = 0; }, STATUS_BAD_INTERPOLATION},
    {"mode3", [](Call& c) { c.interpolation = 3; }, STATUS_BAD_INTERPOLATION},
    {"mode5", [](Call& c) { c.interpolation = INTERP_CUBIC_BSPLINE; }, STATUS_BAD_INTERPOLATION},
    {"mode7", [](Call& c) { c.interpolation = INTERP_CUBIC_BC; }, STATUS_BAD_INTERPOLATION},
    {"mode16", [](Call& c) { c.interpolation = INTERP_LANCZOS3; }, STATUS_BAD_INTERPOLATION},
    {"mode5Smooth", [](Call& c) { c.interpolation = INTERP_CUBIC_BSPLINE | INTERP_SMOOTH_EDGE; },
     STATUS_BAD_INTERPOLATION},
    {"badModeOverSingular", [](Call& c) { c.interpolation = 5, singular(c); }, STATUS_BAD_INTERPOLATION},
    {"P3NullSrcPlane1",
     [](Call& c) { c.formatCode = warpFormatCode(kWarp16u, kLayoutP3), c.nullSrcPlane = 1; }, STATUS_NULL_POINTER},
    {"P4NullDstPlane3",
     [](Call& c) { c.formatCode = warpFormatCode(kWarp32f, kLayoutP4), c.nullDstPlane = 3; }, STATUS_NULL_POINTER},
    {"P4NullSrcPlane3OverSingular",
     [](Call& c) { c.formatCode = warpFormatCode(kWarp64f, kLayoutP4), c.nullSrcPlane = 3, singular(c); },
     STATUS_NULL_POINTER},
    {"nullPlaneUnderBadMode",
     [](Call& c) { c.formatCode = warpFormatCode(kWarp8u, kLayoutP3), c.nullDstPlane = 0, c.interpolation = 7; },
     STATUS_BAD_INTERPOLATION},
    {"singular", singular, STATUS_BAD_COEFFICIENTS},
    {"singularTiny", [](Call& c) { c.coeffs[0] = 1e-201, c.coeffs[4] = 1.0, c.coeffs[1] = 1e-11, c.coeffs[3] = 1.0; },
     STATUS_BAD_COEFFICIENTS},
    {"singularOverOutside", [](Call& c) { singular(c), c.srcRoi.x = 8; }, STATUS_BAD_COEFFICIENTS},
    {"rotation90Passes",
     [](Call& c) { c.coeffs[0] = 0, c.coeffs[1] = -1, c.coeffs[2] = 7, c.coeffs[3] = 1, c.coeffs[4] = 0, c.coeffs[5] = 1; },
     STATUS_OK},
    {"originOutsideX", [](Call& c) { c.srcRoi.x = 8; }, STATUS_WARN_REGION_OUTSIDE_IMAGE},
    {"originOutsideY", [](Call& c) { c.srcRoi.y = 9; }, STATUS_WARN_REGION_OUTSIDE_IMAGE},
    {"outsideOverTooSmall", [](Call& c) { c.srcRoi = {8, 0, 1, 6}; }, STATUS_WARN_REGION_OUTSIDE_IMAGE},
    {"clippedWidth1", [](Call& c) { c.srcRoi = {7, 0, 5, 6}; }, STATUS_REGION_TOO_SMALL},
    {"height1", [](Call& c) { c.srcRoi.height = 1; }, STATUS_REGION_TOO_SMALL},
    {"image1Wide", [](Call& c) { c.srcSize.width = 1, c.srcRoi.width = 1; }, STATUS_REGION_TOO_SMALL},
    {"nanCoefficient", [](Call& c) { c.coeffs[1] = kNaN; }, STATUS_BAD_COEFFICIENTS},
    {"nanTranslation", [](Call& c) { c.coeffs[5] = kNaN; }, STATUS_BAD_COEFFICIENTS},
    {"infCoefficient", [](Call& c) { c.coeffs[0] = kInf; }, STATUS_BAD_COEFFICIENTS},
    {"infTranslation", [](Call& c) { c.coeffs[2] = -kInf; }, STATUS_BAD_COEFFICIENTS},
    {"overflowingScale", [](Call& c) { c.coeffs[0] = 1e200, c.coeffs[4] = 1e200, c.coeffs[1] = c.coeffs[3] = 0; },
     STATUS_BAD_COEFFICIENTS},
    {"nanUnderOutside", [](Call& c) { c.coeffs[0] = kNaN, c.srcRoi.y = 6; }, STATUS_WARN_REGION_OUTSIDE_IMAGE},
    {"nanUnderTooSmall", [](Call& c) { c.coeffs[4] = kNaN, c.srcRoi.width = 1; }, STATUS_REGION_TOO_SMALL},
    {"movedOutside", [](Call& c) { c.coeffs[2] = 100.0; }, STATUS_WARN_NO_OVERLAP},
    {"movedAbove", [](Call& c) { c.coeffs[5] = -40.0; }, STATUS_WARN_NO_OVERLAP},
    {"noIntegerRow", [](Call& c) { c.coeffs[3] = 0, c.coeffs[4] = 0.1, c.coeffs[5] = 0.2; }, STATUS_WARN_NO_OVERLAP},
    {"linear", [](Call& c) { c.interpolation = INTERP_LINEAR; }, STATUS_OK},
    {"lagrangeLoweredOnLowSource", [](Call& c) { c.interpolation = INTERP_CUBIC_LAGRANGE, c.srcSize.height = 3; },
     STATUS_OK},
    {"lagrangeLoweredOnNarrowSource",
     [](Call& c) { c.interpolation = INTERP_CUBIC_LAGRANGE, c.srcSize.width = 3, c.formatCode = 11; }, STATUS_OK},
    {"linearNoOverlap", [](Call& c) { c.interpolation = INTERP_LINEAR, c.coeffs[2] = 100.0; }, STATUS_WARN_NO_OVERLAP},
    {"smoothNearest", [](Call& c) { c.interpolation = INTERP_NEAREST | INTERP_SMOOTH_EDGE; }, STATUS_OK},
    {"smoothLinear", [](Call& c) { c.interpolation = INTERP_LINEAR | INTERP_SMOOTH_EDGE; }, STATUS_OK},
    {"smoothNoOverlap", [](Call& c) { c.interpolation = INTERP_LINEAR | INTERP_SMOOTH_EDGE, c.coeffs[5] = -40.0; },
     STATUS_WARN_NO_OVERLAP},
    // The cubic modes: Lagrange also holds the coordinate buffer.
    {"lagrange", [](Call& c) { c.interpolation = INTERP_CUBIC_LAGRANGE; }, STATUS_OK, 2},
    {"catmullRom", [](Call& c) { c.interpolation = INTERP_CATMULL_ROM; }, STATUS_OK},
    {"smoothLagrange", [](Call& c) { c.interpolation = INTERP_CUBIC_LAGRANGE | INTERP_SMOOTH_EDGE; }, STATUS_OK, 2},
    {"catmullRomNoOverlap", [](Call& c) { c.interpolation = INTERP_CATMULL_ROM, c.coeffs[2] = 100.0; },
     STATUS_WARN_NO_OVERLAP},
    {"lagrangeNoOverlap", [](Call& c) { c.interpolation = INTERP_CUBIC_LAGRANGE, c.coeffs[2] = 100.0; },
     STATUS_WARN_NO_OVERLAP},
    {"catmullRomSingular", [](Call& c) { c.interpolation = INTERP_CATMULL_ROM, singular(c); },
     STATUS_BAD_COEFFICIENTS},
    {"linearTooSmall", [](Call& c) { c.interpolation = INTERP_LINEAR, c.srcRoi.height = 1; },
     STATUS_REGION_TOO_SMALL},
};

// Holds no state; each table row becomes a separate test that starts from a fresh Call.
class WarpStatus : public ::testing::TestWithParam<StatusCase> {};

TEST_P(WarpStatus, FirstFailingTestDecidesAndNothingIsWrittenOrHeld) {
    Call c;
    GetParam().mutate(c);
    const Outcome o = run(c);
    EXPECT_EQ(o.status, GetParam().expected);
    // Checked for all statuses, success included: whatever the driver takes must be given back
    // before it returns.
    EXPECT_EQ(o.counters.outstanding, 0);
    if (o.status == STATUS_OK) {
        EXPECT_FALSE(o.dstUnchanged);
        // One block is the span array; Lagrange on this 8u source takes a second for coordinates.
        // The two lagrangeLowered cases keep the default of 1, since a source with a side of 3
        // pixels is warped bilinearly and needs no coordinates.
        EXPECT_EQ(o.counters.mallocCalls, GetParam().mallocs);
        EXPECT_EQ(o.counters.freeCalls, GetParam().mallocs);
    } else {
        // Warnings come here too. In noIntegerRow, y' = 0.1y + 0.2 runs from 0.2 to 0.7 for y =
        // 0..5, so no destination row is hit: nothing is written and not even the span array is
        // taken.
        EXPECT_TRUE(o.dstUnchanged);
        EXPECT_EQ(o.counters.mallocCalls, 0);
    }
}

// The case name becomes part of the test name, so names in the table must be unique and made of
// letters, digits or underscores, as GoogleTest demands.
INSTANTIATE_TEST_SUITE_P(Cases, WarpStatus, ::testing::ValuesIn(kStatusCases),
                         [](const ::testing::TestParamInfo<StatusCase>& i) { return std::string(i.param.name); });

TEST(WarpDriver, FailedAllocationGivesNoMemoryWithNothingWritten) {
    Call c;
    core::Scope scope;
    // Makes the first core allocation fail, which for nearest neighbour is the span array. The
    // images are created afterwards, yet the count below is 1, so their memory is not part of it.
    core::failAllocationAt(1);
    // dst and before are not filled here: the Image constructor gives both the same sentinel
    // bytes, which makes the comparison below meaningful.
    Image src(c.formatCode, 8, 6), dst(c.formatCode, 14, 12), before(c.formatCode, 14, 12);
    src.fillRandom(2);
    EXPECT_EQ(localWarpAffine2D(src.arg(), c.srcSize, src.step(), c.srcRoi, dst.arg(), dst.step(), c.dstRoi,
                                c.formatCode, c.coeffs, INTERP_NEAREST),
              STATUS_NO_MEMORY);
    EXPECT_TRUE(dst.sameBytes(before));
    // The failed request is counted as a call, but leaves nothing outstanding.
    EXPECT_EQ(core::counters().mallocCalls, 1);
    EXPECT_EQ(core::counters().outstanding, 0);
}

// Lagrange: a failed coordinate buffer releases the span array; a buffer of
// 8 x 2^28 bytes or more is refused without asking the core library.
TEST(WarpDriver, CoordinateBufferFailureGivesNoMemoryWithNothingHeld) {
    // With 1 the span array fails and the coordinate buffer must not be requested; with 2 the
    // spans succeed and the buffer fails. The call count equals failAt in both rounds, and zero
    // outstanding in the second proves that the spans were released.
    for (int32_t failAt : {1, 2}) {
        Call c;
        core::Scope scope;
        core::failAllocationAt(failAt);
        Image src(c.formatCode, 8, 6), dst(c.formatCode, 14, 12), before(c.formatCode, 14, 12);
        src.fillRandom(2);
        EXPECT_EQ(localWarpAffine2D(src.arg(), c.srcSize, src.step(), c.srcRoi, dst.arg(), dst.step(), c.dstRoi,
                                    c.formatCode, c.coeffs, INTERP_CUBIC_LAGRANGE),
                  STATUS_NO_MEMORY);
        EXPECT_TRUE(dst.sameBytes(before));
        EXPECT_EQ(core::counters().mallocCalls, failAt);
        EXPECT_EQ(core::counters().outstanding, 0);
    }
    // A coordinate buffer takes two floats, 8 bytes, per column: 2^28 columns make 2^31 bytes, one
    // more than an int32 holds. INT32_MAX also tests that the product is not formed in 32 bits.
    for (int32_t width : {1 << 28, INT32_MAX}) {
        core::Scope scope;
        uint8_t src[4 * 4] = {};
        // Far smaller than the region passed below. That is allowed only because the refusal must
        // come before any pixel is written.
        uint8_t dst[4 * 4];
        std::memset(dst, 0x77, sizeof dst);
        const double identity[6] = {1, 0, 0, 0, 1, 0};
        EXPECT_EQ(localWarpAffine2D(src, ImageSize{4, 4}, 4, ImageRect{0, 0, 4, 4}, dst, 4,
                                    ImageRect{0, 0, width, 4}, 0, identity, INTERP_CUBIC_LAGRANGE),
                  STATUS_NO_MEMORY);
        EXPECT_EQ(core::counters().mallocCalls, 1) << width;  // the span array only
        EXPECT_EQ(core::counters().outstanding, 0);
        for (uint8_t b : dst) ASSERT_EQ(b, 0x77);
    }
}

TEST(WarpDriver, SpanBytesBeyondInt32AreRefusedWithoutACoreCall) {
    // A 4-pixel-high source stretched over 3e8 destination rows: 8 x rows
    // bytes of spans do not fit an int32.  The destination is never touched.
    core::Scope scope;
    uint8_t src[4 * 4] = {};
    uint8_t dst[1] = {0x77};
    // y' = 1e8 y sends source rows 0..3 to 0..3e8, which is 300000001 rows and about 2.4e9 bytes
    // of spans. The region is 4e8 rows high, so it does not cut this down.
    const double coeffs[6] = {0.25, 0.0, 0.0, 0.0, 1e8, 0.0};
    EXPECT_EQ(localWarpAffine2D(src, ImageSize{4, 4}, 4, ImageRect{0, 0, 4, 4}, dst, 1,
                                ImageRect{0, 0, 1, 400000000}, 0, coeffs, INTERP_NEAREST),
              STATUS_NO_MEMORY);
    EXPECT_EQ(core::counters().mallocCalls, 0);
    EXPECT_EQ(dst[0], 0x77);
}

TEST(WarpDriver, IdentityCopiesTheRegionOnly) {
    // Four element sizes with four kinds of layout; AC4 is among them because its fourth element
    // must stay as it was.
    for (int32_t fc : {warpFormatCode(kWarp8u, kLayoutC1), warpFormatCode(kWarp32f, kLayoutC3),
                       warpFormatCode(kWarp16u, kLayoutP4), warpFormatCode(kWarp64f, kLayoutAC4)}) {
        Image src(fc, 10, 9, 4), dst(fc, 10, 9, 4);
        src.fillRandom(3);
        dst.fillRandom(4);
        // The same size and seed as dst give the same bytes, so this is a copy of the destination
        // before the call.
        Image before(fc, 10, 9, 4);
        before.fillRandom(4);
        const double identity[6] = {1, 0, 0, 0, 1, 0};
        // Used on both sides: columns 2..6 and rows 3..6.
        const ImageRect roi{2, 3, 5, 4};
        ASSERT_EQ(localWarpAffine2D(src.arg(), ImageSize{10, 9}, src.step(), roi, dst.arg(), dst.step(), roi, fc,
                                    identity, INTERP_NEAREST),
                  STATUS_OK);
        const int32_t eb = warp_model::elementBytes(fc), ch = warp_model::channelsWritten(fc);
        const int32_t stride = warp_model::pixelStride(fc);
        for (int32_t p = 0; p < dst.planes(); ++p)
            for (int32_t y = 0; y < 9; ++y)
                for (int32_t x = 0; x < 10; ++x)
                    for (int32_t e = 0; e < stride; ++e) {
                        // For AC4 the stride is 4 but ch is 3, so element 3 is expected unchanged
                        // even inside the region. For planar formats both are 1 and the last
                        // condition holds throughout.
                        const bool inside = x >= 2 && x < 7 && y >= 3 && y < 7 && e < ch;
                        const uint8_t* want = inside ? src.at(p, x, y, e) : before.at(p, x, y, e);
                        // Bytes are compared, not values: random bits in a float or double may
                        // form a NaN, which would not equal itself.
                        ASSERT_EQ(std::memcmp(dst.at(p, x, y, e), want, eb), 0)
                            << "format " << fc << " plane " << p << " (" << x << ", " << y << ") element " << e;
                    }
        EXPECT_TRUE(dst.guardsIntact());
    }
}

TEST(WarpDriver, PlanarPointerArraysStayAsPassed) {
    const int32_t fc = warpFormatCode(kWarp8u, kLayoutP4);
    Image src(fc, 8, 6), dst(fc, 14, 12);
    src.fillRandom(5);
    std::vector<void*> sp, dp;
    for (int32_t p = 0; p < 4; ++p) sp.push_back(src.plane(p)), dp.push_back(dst.plane(p));
    // Copies of the pointer values. The region below starts at row 3, so a driver that moved the
    // caller's pointers to its first row would leave them different from these.
    const std::vector<void*> sp0 = sp, dp0 = dp;
    Call c;
    ASSERT_EQ(localWarpAffine2D(sp.data(), c.srcSize, src.step(), c.srcRoi, dp.data(), dst.step(),
                                ImageRect{0, 3, 14, 9}, fc, c.coeffs, INTERP_NEAREST),
              STATUS_OK);
    EXPECT_EQ(sp, sp0);
    EXPECT_EQ(dp, dp0);
}

TEST(WarpDriver, MirrorWarpsLikeThePositiveOrientation) {
    // x' = 9 - x: negative determinant; every row of the region is mirrored.
    const int32_t fc = warpFormatCode(kWarp16u, kLayoutC1);
    Image src(fc, 10, 4), dst(fc, 10, 4);
    src.fillRandom(6);
    const double mirror[6] = {-1, 0, 9, 0, 1, 0};
    ASSERT_EQ(localWarpAffine2D(src.arg(), ImageSize{10, 4}, src.step(), ImageRect{0, 0, 10, 4}, dst.arg(),
                                dst.step(), ImageRect{0, 0, 10, 4}, fc, mirror, INTERP_NEAREST),
              STATUS_OK);
    // Destination column x must equal source column 9 - x, so column 0 shows source column 9. Two
    // bytes are one 16u sample.
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 10; ++x) ASSERT_EQ(std::memcmp(dst.at(0, x, y, 0), src.at(0, 9 - x, y, 0), 2), 0);
}

#if defined(__x86_64__) && !defined(__SANITIZE_ADDRESS__)
// Source and destination rows beyond 2 GiB from the image start: the row
// offsets must not wrap in 32 bits.  The images are sparse mappings of which
// only the touched pages are ever backed.
TEST(WarpDriver, RowOffsetsBeyondTwoGiB) {
    // With rows of 1 MiB, row 2603 is the last one touched and ends below 3 GiB, while row 2500
    // starts at 2621440000, above the int32 limit of 2147483647.
    const size_t bytes = size_t(3) << 30;
    const int32_t step = 1 << 20;
    auto map = [bytes] {
        void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        // mmap reports failure with MAP_FAILED, which is not null; turning it into nullptr lets
        // the assertions below catch it.
        return p == MAP_FAILED ? nullptr : static_cast<uint8_t*>(p);
    };
    uint8_t* src = map();
    uint8_t* dst = map();
    ASSERT_NE(src, nullptr);
    ASSERT_NE(dst, nullptr);
    const int32_t srcRow = 2500, dstRow = 2600;  // 2.6 and 2.7 GB in
    // Values run from 1 to 56, so none can be mistaken for the zeros of an untouched anonymous
    // mapping.
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 8; ++x) src[size_t(srcRow + y) * step + x] = uint8_t(16 * y + x + 1);
    // Moves the block 3 columns right and 100 rows down, so source and destination offsets differ
    // and both exceed 2 GiB.
    const double shift[6] = {1, 0, 3, 0, 1, double(dstRow - srcRow)};
    EXPECT_EQ(localWarpAffine2D(src, ImageSize{8, srcRow + 4}, step, ImageRect{0, srcRow, 8, 4}, dst, step,
                                ImageRect{0, dstRow, 16, 4}, 0, shift, INTERP_NEAREST),
              STATUS_OK);
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 8; ++x) EXPECT_EQ(dst[size_t(dstRow + y) * step + x + 3], 16 * y + x + 1);
    // The column just left of the shifted block still holds the mapping's initial zero.
    EXPECT_EQ(dst[size_t(dstRow) * step + 2], 0);
    munmap(src, bytes);
    munmap(dst, bytes);
}
#endif

}  // namespace
