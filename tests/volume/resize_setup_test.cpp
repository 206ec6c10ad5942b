// Resize setup: status order, destination box, warnings that write nothing,
// the destination box query, the work-buffer size and its thread slices.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "support/test_util.h"
#include "support/zelcore_double.h"
#include "volume/resize/resize.h"

namespace {

namespace core = zeltcore_double;
constexpr double kInf = std::numeric_limits<double>::infinity();
// NaN makes every ordered comparison false, so a plain "factor <= 0" test would let it through.
// The cases below want it refused as a factor and turned into an empty box as a shift.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Arguments of one setup call, valid unless a case changes them.
struct SetupArgs {
    // These addresses point at no memory the test owns. The setup may compare them with null but
    // must not read or write through them, or even the valid case would crash.
    const void* src = reinterpret_cast<const void*>(0x1000);
    const void* dst = reinterpret_cast<const void*>(0x2000);
    const void* buf = reinterpret_cast<const void*>(0x3000);
    VolumeSize vol{10, 10, 10};
    Cuboid srcVoi{0, 0, 0, 10, 10, 10};
    // Ten times the extent of the source on each axis, so at factor 1 the destination region cuts
    // nothing until a case narrows or moves it.
    Cuboid dstVoi{0, 0, 0, 100, 100, 100};
    double f[3] = {1, 1, 1};
    double s[3] = {0, 0, 0};
    int32_t mode = INTERP_LINEAR;
    // The result goes only to p, and the arguments stay as they were, so a caller can compare p
    // with the same a.srcVoi, a.dstVoi and a.s afterwards.
    ZeltStatus run(ResizeParams* p) const {
        return localResizeSetup(src, vol, srcVoi, dst, dstVoi, f[0], f[1], f[2], s[0], s[1], s[2], mode, buf, p);
    }
};

// Cases one or more mutations away from valid, with the first failing status.
TEST(ResizeSetup, StatusOrder) {
    // The mutations are captureless lambdas, which convert to a plain function pointer. A case
    // that breaks two things pins the order of the checks: factor 0 with mode 8 must report the
    // factor, and mode 3 with a source origin of 10 in a 10-wide volume must report the mode. The
    // order that results is null pointers, sizes, factors, mode, work-buffer size, origin outside,
    // empty box. A check moved in the setup shows up here as a wrong status, not as a missing one.
    struct Case {
        const char* name;
        void (*mutate)(SetupArgs&);
        ZeltStatus want;
    } cases[] = {
        {"null src", [](SetupArgs& a) { a.src = nullptr; }, STATUS_NULL_POINTER},
        {"null dst", [](SetupArgs& a) { a.dst = nullptr; }, STATUS_NULL_POINTER},
        {"null buffer over everything", [](SetupArgs& a) { a.buf = nullptr; a.vol.width = 0; a.f[0] = 0; a.mode = 3; },
         STATUS_NULL_POINTER},
        {"volume depth 0", [](SetupArgs& a) { a.vol.depth = 0; }, STATUS_BAD_SIZE},
        {"src x -1", [](SetupArgs& a) { a.srcVoi.x = -1; }, STATUS_BAD_SIZE},
        {"src height 0", [](SetupArgs& a) { a.srcVoi.height = 0; }, STATUS_BAD_SIZE},
        {"dst depth 0 before factor", [](SetupArgs& a) { a.dstVoi.depth = 0; a.f[1] = -1; }, STATUS_BAD_SIZE},
        {"dst z -1", [](SetupArgs& a) { a.dstVoi.z = -1; }, STATUS_BAD_SIZE},
        {"factor 0 before mode", [](SetupArgs& a) { a.f[2] = 0; a.mode = 8; }, STATUS_BAD_SCALE_FACTOR},
        {"factor NaN", [](SetupArgs& a) { a.f[0] = kNaN; }, STATUS_BAD_SCALE_FACTOR},
        {"factor inf", [](SetupArgs& a) { a.f[1] = kInf; }, STATUS_BAD_SCALE_FACTOR},
        {"mode 0", [](SetupArgs& a) { a.mode = 0; }, STATUS_BAD_INTERPOLATION},
        {"mode 3 before outside", [](SetupArgs& a) { a.mode = 3; a.srcVoi.x = 10; }, STATUS_BAD_INTERPOLATION},
        {"mode 8", [](SetupArgs& a) { a.mode = 8; }, STATUS_BAD_INTERPOLATION},
        {"dst region past the buffer size before outside",
         [](SetupArgs& a) { a.dstVoi.width = 2147483647; a.dstVoi.height = 2147483637; a.srcVoi.x = 10; },
         STATUS_BAD_SIZE},
        {"nearest dst region past the buffer size", [](SetupArgs& a) { a.mode = 1; a.dstVoi.depth = 600000000; },
         STATUS_BAD_SIZE},
        {"origin outside", [](SetupArgs& a) { a.srcVoi.x = 10; }, STATUS_WARN_REGION_OUTSIDE_VOLUME},
        {"origin outside z", [](SetupArgs& a) { a.srcVoi.z = 12; }, STATUS_WARN_REGION_OUTSIDE_VOLUME},
        {"no overlap", [](SetupArgs& a) { a.dstVoi.x = 50; }, STATUS_WARN_EMPTY_OR_ZERO},
        {"shift NaN", [](SetupArgs& a) { a.s[0] = kNaN; }, STATUS_WARN_EMPTY_OR_ZERO},
        {"shift -inf", [](SetupArgs& a) { a.s[2] = -kInf; }, STATUS_WARN_EMPTY_OR_ZERO},
        {"huge shift", [](SetupArgs& a) { a.s[1] = 1e300; }, STATUS_WARN_EMPTY_OR_ZERO},
        {"valid", [](SetupArgs&) {}, STATUS_OK},
    };
    for (const Case& c : cases) {
        // Each case starts from fresh valid arguments, so mutations never add up from one case to
        // the next.
        SetupArgs a;
        c.mutate(a);
        ResizeParams p;
        // A known byte pattern in the whole struct lets the memcmp below notice a write to any
        // field on a failing path, including a partly filled result left by a check that comes too
        // late.
        std::memset(&p, 0x5A, sizeof p);
        ResizeParams before = p;
        EXPECT_EQ(a.run(&p), c.want) << c.name;
        if (c.want != STATUS_OK) {
            EXPECT_EQ(std::memcmp(&p, &before, sizeof p), 0) << c.name;
        }
    }
}

// Box figures along x (y and z run the same code with their own fields).
TEST(ResizeSetup, DestinationBox) {
    // x0 is the first box voxel and x1 is one past the last. A voxel belongs to the box when its
    // centre lies in the mapped interval, ends included: width 7 at shift 0.5 maps to [0.5, 7.5],
    // whose ends are the centres of voxels 0 and 7, so the box is 0 to 8.
    struct Case {
        int32_t volW, x, w;
        double f, s;
        int32_t dstX, dstW;
        int32_t x0, x1;
    } cases[] = {
        {10, 0, 10, 1, 0, 0, 10, 0, 10},        // identity
        {5, 0, 5, 0.5, 0, 0, 100, 0, 3},        // [0, 2.5]: voxel 2 (centre 2.5) is inside
        {3, 0, 3, 2, 0, 0, 100, 0, 6},
        {7, 0, 7, 1, 0.5, 0, 100, 0, 8},        // both end voxels have their centre on an end
        {7, 0, 7, 1, -0.5, 0, 100, 0, 7},       // start clamped to 0 before rounding
        {10, 5, 100, 1, 0, 0, 100, 5, 10},      // the clipped width 5 decides
        {10, 0, 10, 2, 0, 3, 12, 3, 15},        // cut to the destination region at both ends
        {10, 0, 10, 1e300, 0, 0, 6, 0, 6},      // huge mapped end, saturated then cut
        {10, 0, 10, 1, 2147483000, 2147483000, 1000, 2147483000, 2147483010},  // dst x + width beyond int32
    };
    for (const Case& c : cases) {
        SetupArgs a;
        // y and z are fixed at 4 voxels, factor 1 and shift 0, so their box is always 0 to 4. If
        // the setup mixed up two axes, the y0 and depth checks at the end of the loop could catch
        // it.
        a.vol = {c.volW, 4, 4};
        a.srcVoi = {c.x, 0, 0, c.w, 4, 4};
        a.dstVoi = {c.dstX, 0, 0, c.dstW, 4, 4};
        a.f[0] = c.f;
        a.s[0] = c.s;
        ResizeParams p;
        ASSERT_EQ(a.run(&p), STATUS_OK) << c.volW << " " << c.f << " " << c.s;
        EXPECT_EQ(p.x0, c.x0) << c.f << " " << c.s;
        EXPECT_EQ(p.x1, c.x1) << c.f << " " << c.s;
        EXPECT_EQ(p.width, c.x1 - c.x0);
        EXPECT_GE(p.x0, a.dstVoi.x);
        // The sum needs 64 bits: in the last case 2147483000 + 1000 passes the int32 maximum of
        // 2147483647, although x1 itself, 2147483010, still fits.
        EXPECT_LE(int64_t(p.x1), int64_t(a.dstVoi.x) + a.dstVoi.width);
        EXPECT_EQ(p.invFactorX, 1.0 / c.f);
        // A source position maps to position * f + s, so the way back is a scale of 1 / f and an
        // offset of -s / f. The origin of the source region does not enter: the case with srcVoi.x
        // = 5 and shift 0 still expects offset 0. Coordinates are those of the whole volume, not
        // relative to the region.
        EXPECT_EQ(p.offsetX, (0.0 - a.s[0]) / c.f);
        EXPECT_EQ(p.y0, 0);
        EXPECT_EQ(p.depth, 4);
    }
}

// Warnings and errors of a resize function leave the destination untouched.
TEST(ResizeSetup, FailingResizeWritesNothing) {
    std::vector<float> src(27, 1.0f), dst(27, -3.0f);
    // The work buffer gets its own pattern, since a failing call must leave it alone as well as
    // the destination.
    std::vector<uint8_t> buf(4096, 0xEE);
    const VolumeSize vol{3, 3, 3};
    struct Case {
        // In the first case the source origin 3 lies just past a volume of width 3. In the second,
        // voxel 0 maps to [0, 1] on each axis while the destination region starts at 2, so the two
        // never meet.
        Cuboid srcVoi, dstVoi;
        int32_t mode;
        ZeltStatus want;
    } cases[] = {
        {{3, 0, 0, 1, 1, 1}, {0, 0, 0, 3, 3, 3}, INTERP_NEAREST, STATUS_WARN_REGION_OUTSIDE_VOLUME},
        {{0, 0, 0, 1, 1, 1}, {2, 2, 2, 1, 1, 1}, INTERP_LINEAR, STATUS_WARN_EMPTY_OR_ZERO},
        {{0, 0, 0, 3, 3, 3}, {0, 0, 0, 3, 3, 3}, 3, STATUS_BAD_INTERPOLATION},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(zeltResize_32f_C1V(src.data(), vol, 12, 36, c.srcVoi, dst.data(), 12, 36, c.dstVoi, 1, 1, 1, 0, 0,
                                     0, c.mode, buf.data()),
                  c.want);
        EXPECT_EQ(dst, std::vector<float>(27, -3.0f));
        EXPECT_EQ(buf, std::vector<uint8_t>(4096, 0xEE));
    }
}

// Compares field by field with EXPECT, so a failure names the field that differs and the remaining
// fields are still checked.
void expectCuboid(const Cuboid& got, const Cuboid& want) {
    EXPECT_EQ(got.x, want.x);
    EXPECT_EQ(got.y, want.y);
    EXPECT_EQ(got.z, want.z);
    EXPECT_EQ(got.width, want.width);
    EXPECT_EQ(got.height, want.height);
    EXPECT_EQ(got.depth, want.depth);
}

// Unlike the setup, the query is given neither a volume nor a destination region. Its box is
// therefore limited only by 0 below and the int32 maximum above.
TEST(ResizeCuboid, Query) {
    // One axis per case: (start, length) of the region, its factor and
    // shift, and the axis of the box expected; each case runs on x, y and z
    // in turn, the other two axes of region (1, 2) at factor 1 and shift 0,
    // which map to (1, 2).
    struct Case {
        int32_t start, len;
        double f, s;
        ZeltStatus want;
        // Start and length of the expected box. They are used only when want is STATUS_OK; other
        // cases expect the output to keep its -9 values.
        int32_t b0, blen;
    } cases[] = {
        {0, 10, 1, -3, STATUS_OK, 0, 7},                         // start below 0 clamped after rounding
        {0, 5, 0.5, 0, STATUS_OK, 0, 3},
        {0, 3, 2, 0, STATUS_OK, 0, 6},
        {3, 4, 2.5, 0.5, STATUS_OK, 8, 10},                      // [8, 18]: voxels 8 .. 17
        {0, 4, 1, -10, STATUS_WARN_EMPTY_OR_ZERO, 0, 0},         // wholly below 0
        {0, 4, 1, kNaN, STATUS_WARN_EMPTY_OR_ZERO, 0, 0},
        {2147483000, 2000, 1, 0, STATUS_OK, 2147483000, 647},    // end saturated
        {0, 4, kInf, 0, STATUS_BAD_SCALE_FACTOR, 0, 0},
    };
    for (const Case& c : cases) {
        for (int axis = 0; axis < 3; ++axis) {
            SCOPED_TRACE(::testing::Message() << "axis " << axis << " factor " << c.f << " shift " << c.s);
            int32_t start[3] = {1, 1, 1}, len[3] = {2, 2, 2};
            double f[3] = {1, 1, 1}, sh[3] = {0, 0, 0};
            // Only the axis under test takes the figures of the case. The others keep a start of 1
            // rather than 0, so a result written to the wrong axis does not pass by chance.
            start[axis] = c.start, len[axis] = c.len, f[axis] = c.f, sh[axis] = c.s;
            const Cuboid voi{start[0], start[1], start[2], len[0], len[1], len[2]};
            Cuboid out{-9, -9, -9, -9, -9, -9};
            ASSERT_EQ(zeltGetResizeCuboid(voi, &out, f[0], f[1], f[2], sh[0], sh[1], sh[2], INTERP_CUBIC_BC), c.want);
            int32_t want0[3] = {1, 1, 1}, wantLen[3] = {2, 2, 2};
            want0[axis] = c.b0, wantLen[axis] = c.blen;
            const Cuboid w = c.want == STATUS_OK ? Cuboid{want0[0], want0[1], want0[2], wantLen[0], wantLen[1],
                                                          wantLen[2]}
                                                 : Cuboid{-9, -9, -9, -9, -9, -9};
            expectCuboid(out, w);
        }
    }
    Cuboid out;
    const Cuboid ok{0, 0, 0, 4, 4, 4};
    // Each call here is wrong in more than one way, and the earliest check must win: a null output
    // beats factor 0 and mode 3, a negative origin beats factor 0, and a negative factor beats
    // mode 3. None of the calls succeeds, so out is never read and needs no initial value.
    EXPECT_EQ(zeltGetResizeCuboid(ok, nullptr, 0, 1, 1, 0, 0, 0, 3), STATUS_NULL_POINTER);
    EXPECT_EQ(zeltGetResizeCuboid({0, 0, -1, 4, 4, 4}, &out, 0, 1, 1, 0, 0, 0, 3), STATUS_BAD_SIZE);
    EXPECT_EQ(zeltGetResizeCuboid(ok, &out, 1, 1, -1, 0, 0, 0, 3), STATUS_BAD_SCALE_FACTOR);
    // The accepted modes are 1, 2 and 4 to 7. Mode 3 is a gap inside the range, so a check of the
    // two ends alone would accept it.
    for (int32_t m : {0, 3, 8}) EXPECT_EQ(zeltGetResizeCuboid(ok, &out, 1, 1, 1, 0, 0, 0, m), STATUS_BAD_INTERPOLATION);
}

// A resize into the cuboid that the query returns gets exactly that box.
TEST(ResizeCuboid, ResizeFillsTheQueriedCuboid) {
    SetupArgs a;
    // The region lies wholly inside the 10-voxel volume. This is needed for the two results to
    // agree, because the setup clips the region to the volume and the query cannot. Along x it
    // maps to [3.65, 12.15], which holds the centres 4.5 to 11.5: start 4, width 8. Along z it
    // maps to [10.5, 20.5], with a centre on both ends: start 10, depth 11.
    a.srcVoi = {2, 1, 3, 5, 6, 4};
    a.f[0] = 1.7, a.f[1] = 0.6, a.f[2] = 2.5;
    a.s[0] = 0.25, a.s[1] = -0.5, a.s[2] = 3;
    Cuboid c;
    ASSERT_EQ(zeltGetResizeCuboid(a.srcVoi, &c, a.f[0], a.f[1], a.f[2], a.s[0], a.s[1], a.s[2], 1), STATUS_OK);
    // The query ran with mode 1 and the setup runs with INTERP_LINEAR, so this also requires that
    // the box does not depend on the mode.
    a.dstVoi = c;
    ResizeParams p;
    ASSERT_EQ(a.run(&p), STATUS_OK);
    expectCuboid(Cuboid{p.x0, p.y0, p.z0, p.width, p.height, p.depth}, c);
}

// ---------------------------------------------------------------------------
// Work-buffer size
// ---------------------------------------------------------------------------

TEST(ResizeBufSize, FiguresPerModeAndThreads) {
    core::Scope scope;
    struct Case {
        Cuboid dst;
        // Bytes for one thread. The nearest figures fit three tables of 4-byte entries, one per
        // axis, each rounded up to 64 bytes, plus 64 more: for 10 x 20 x 30 that is 64 + 128 + 128
        // + 64 = 384.
        int32_t nearest, linear, cubic;
    } cases[] = {
        {{0, 0, 0, 1, 1, 1}, 256, 2560, 7936},
        {{3, 1, 4, 10, 20, 30}, 384, 13184, 42368},
        {{0, 0, 0, 64, 64, 64}, 832, 39488, 140608},
    };
    const Cuboid src{1, 2, 3, 7, 7, 7};
    for (int32_t threads : {1, 4}) {
        core::setNumThreads(threads);
        for (const Case& c : cases) {
            // Indexed by mode, so the entries for 0 and 3 are fillers that the loop below never
            // reads. The four cubic modes share one figure.
            const int32_t want[8] = {0, c.nearest, c.linear, 0, c.cubic, c.cubic, c.cubic, c.cubic};
            for (int32_t m : {1, 2, 4, 5, 6, 7}) {
                int32_t size = -1;
                ASSERT_EQ(zeltResizeGetBufSize(src, c.dst, 1, m, &size), STATUS_OK);
                // The query multiplies by the thread count and localResizeBufSizeOne does not:
                // mode 1 for 10 x 20 x 30 is 1536 bytes on four threads against 384 for one. The
                // resize cuts the buffer into equal slices, so both must keep to the same
                // one-thread figure.
                EXPECT_EQ(size, want[m] * threads) << m << " " << c.dst.width;
                EXPECT_EQ(localResizeBufSizeOne(c.dst.width, c.dst.height, c.dst.depth, m), want[m]);
            }
        }
    }
    // The source region does not enter the size.
    int32_t a = 0, b = 0;
    zeltResizeGetBufSize({0, 0, 0, 1, 1, 1}, cases[1].dst, 1, 2, &a);
    zeltResizeGetBufSize({9, 9, 9, 900, 1, 50}, cases[1].dst, 1, 2, &b);
    EXPECT_EQ(a, b);
}

TEST(ResizeBufSize, StatusOrderAndSizesBeyondInt32) {
    core::Scope scope;
    const Cuboid ok{0, 0, 0, 4, 4, 4};
    int32_t size = 77;
    // Every argument of this call is invalid, and the null output must still be reported first.
    // The next calls repair one kind of fault at a time.
    EXPECT_EQ(zeltResizeGetBufSize({0, 0, 0, 0, 4, 4}, {0, 0, 0, 0, 4, 4}, 3, 3, nullptr), STATUS_NULL_POINTER);
    EXPECT_EQ(zeltResizeGetBufSize({0, 0, 0, 0, 4, 4}, ok, 3, 2, &size), STATUS_BAD_SIZE);
    EXPECT_EQ(zeltResizeGetBufSize(ok, {0, -1, 0, 4, 4, 4}, 3, 2, &size), STATUS_BAD_SIZE);
    EXPECT_EQ(zeltResizeGetBufSize(ok, ok, 3, 2, &size), STATUS_BAD_CHANNEL_COUNT);
    EXPECT_EQ(zeltResizeGetBufSize(ok, ok, 1, 3, &size), STATUS_BAD_INTERPOLATION);
    EXPECT_EQ(size, 77);
    // Sizes past the int32 range are reported, never wrapped: a large region,
    // and a size that overflows only with many threads.
    EXPECT_EQ(zeltResizeGetBufSize(ok, {0, 0, 0, 20000, 20000, 1}, 1, 2, &size), STATUS_BAD_SIZE);
    // Nearest needs no plane of values, but a table of 4-byte entries for 2147483647 columns is
    // already about four times the int32 range.
    EXPECT_EQ(zeltResizeGetBufSize(ok, {0, 0, 0, 2147483647, 1, 1}, 1, 1, &size), STATUS_BAD_SIZE);
    EXPECT_EQ(size, 77);
    // Linear takes 8 bytes per voxel of a plane, here about 128 million bytes. One thread fits,
    // while 64 threads would need over 8 billion, so the product with the thread count has to be
    // checked as well as the one-thread figure.
    const Cuboid big{0, 0, 0, 4000, 4000, 1};
    ASSERT_EQ(zeltResizeGetBufSize(ok, big, 1, 2, &size), STATUS_OK);
    core::setNumThreads(64);
    int32_t many = 77;
    EXPECT_EQ(zeltResizeGetBufSize(ok, big, 1, 2, &many), STATUS_BAD_SIZE);
    EXPECT_EQ(many, 77);
}

// Regions whose products overflow even 64 bits (2147483647 x 2147483637
// times 16 bytes), or whose figure only just passes the int32 range: the
// query and every resize refuse them, and nothing is written.
TEST(ResizeBufSize, RegionsPastInt32AreRefusedByQueryAndResize) {
    core::Scope scope;
    const Cuboid src{0, 0, 0, 20, 20, 1};
    struct Case {
        const char* name;
        // 64 x 2097153 is 2^27 + 64 voxels, which at 16 bytes each gives 2^31 + 1024. 64 x 4194304
        // is 2^28 voxels, which at 8 bytes each gives 2^31, one more than an int32 holds.
        Cuboid dst;
        // Always six entries, so shorter lists repeat a mode. The last three cases leave out
        // nearest, whose size grows with the sum of the extents and not their product, and so
        // stays small for these regions.
        int32_t modes[6];
    } cases[] = {
        {"2^31 x 2^31 region", {0, 0, 0, 2147483647, 2147483637, 1}, {1, 2, 4, 5, 6, 7}},
        {"2^31 x 2^31 x 2^31 region", {0, 0, 0, 2147483647, 2147483647, 2147483647}, {1, 2, 4, 5, 6, 7}},
        {"interior product of 16 x 2^27 + 64 values", {0, 0, 0, 64, 2097153, 1}, {4, 5, 6, 7, 4, 4}},
        {"interior product of 8 x 2^28 values", {0, 0, 0, 64, 4194304, 1}, {2, 2, 2, 2, 2, 2}},
        {"linear sum 384 bytes past 2^31", {0, 0, 0, 64, 3890362, 1}, {2, 2, 2, 2, 2, 2}},
    };
    std::vector<float> in(400, 1.0f);
    std::vector<uint8_t> in8(400, 1);
    std::vector<uint16_t> in16(400, 1);
    // Both arrays are far smaller than the regions ask for. The calls below are valid only because
    // the refusal comes before the first write.
    alignas(16) uint8_t buf[4096];
    alignas(16) float out[1024];
    for (int32_t threads : {1, 3}) {
        core::setNumThreads(threads);
        for (const Case& c : cases) {
            for (int32_t m : c.modes) {
                SCOPED_TRACE(::testing::Message() << c.name << " mode " << m << " threads " << threads);
                int32_t size = 77;
                EXPECT_EQ(zeltResizeGetBufSize(src, c.dst, 1, m, &size), STATUS_BAD_SIZE);
                EXPECT_EQ(size, 77);
                // The one-thread figure is itself out of range in every case, which is why one and
                // three threads expect the same result. The helper signals this with -1.
                EXPECT_EQ(localResizeBufSizeOne(c.dst.width, c.dst.height, c.dst.depth, m), -1);
                std::memset(buf, 0xEE, sizeof buf);
                std::memset(out, 0xEE, sizeof out);
                const VolumeSize vol{20, 20, 1};
                const float* planes[1] = {in.data()};
                // One plane pointer, although one case asks for a depth of 2147483647. The planar
                // export must refuse the region before it walks the destination planes, or it
                // would read past this array.
                float* dplanes[1] = {out};
                EXPECT_EQ(zeltResize_32f_C1V(in.data(), vol, 80, 1600, src, out, 80, 1600, c.dst, 1, 1, 1, 0, 0, 0,
                                             m, buf),
                          STATUS_BAD_SIZE);
                EXPECT_EQ(zeltResize_32f_C1PV(planes, vol, 80, src, dplanes, 80, c.dst, 1, 1, 1, 0, 0, 0, m, buf),
                          STATUS_BAD_SIZE);
                // The same memory serves as an 8u and then a 16u destination. Steps are in bytes,
                // so a row of 20 voxels is 20, 40 or 80 bytes depending on the type.
                EXPECT_EQ(zeltResize_8u_C1V(in8.data(), vol, 20, 400, src, reinterpret_cast<uint8_t*>(out), 20, 400,
                                            c.dst, 1, 1, 1, 0, 0, 0, m, buf),
                          STATUS_BAD_SIZE);
                EXPECT_EQ(zeltResize_16u_C1V(in16.data(), vol, 40, 800, src, reinterpret_cast<uint16_t*>(out), 40,
                                             800, c.dst, 1, 1, 1, 0, 0, 0, m, buf),
                          STATUS_BAD_SIZE);
                for (uint8_t b : buf) ASSERT_EQ(b, 0xEE);
                // Compares the bit pattern, so the check is for untouched bytes and not for equal
                // float values.
                for (float v : out) ASSERT_EQ(zelt_test::bits(v), 0xEEEEEEEEu);
            }
        }
    }
    // At the limit: the linear figure of a 64 x 3890361 plane is 128 bytes
    // below 2^31 and reported; one row more passes it.
    core::setNumThreads(1);
    int32_t size = 0;
    ASSERT_EQ(zeltResizeGetBufSize(src, {0, 0, 0, 64, 3890361, 1}, 1, 2, &size), STATUS_OK);
    EXPECT_EQ(size, 2147483520);
    // One more row of 64 voxels adds 512 bytes here: 2147483520 + 512 is 384 past 2^31. The
    // refused call must leave the earlier figure in size.
    EXPECT_EQ(zeltResizeGetBufSize(src, {0, 0, 0, 64, 3890362, 1}, 1, 2, &size), STATUS_BAD_SIZE);
    EXPECT_EQ(size, 2147483520);
}

#if defined(__i386__)
// The exports remove their own arguments (standard call).
TEST(ResizeCallingConvention, CalleeRemovesArguments) {
    // Each Cuboid is passed by value as six words: 6 + 6 + 1 + 1 + 1 = 15 words, or 60 bytes. With
    // all words zero the output pointer is null, so the call returns at its first check and only
    // the stack clean-up is measured.
    uint32_t words[15] = {};  // two Cuboids, channels, mode, null pSize
    EXPECT_EQ(zelt_test::calleePoppedBytes(reinterpret_cast<const void*>(&zeltResizeGetBufSize), words, 15), 60);
}
#endif

}  // namespace
