// zeltResize_32f_C1V on several threads: bitwise identical to the serial
// result for every thread count and mode, in a buffer of exactly the queried
// size; the 16-voxel gate; the runtime refusing to fork; equal to the planar
// form; one read of the thread count per call.
#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "resize_cubic_model_helper.h"
#include "support/test_util.h"
#include "support/zelcore_double.h"
#include "zelt.h"

namespace {

using resize_model::ExtOptions;
using resize_model::ExtRun;
using resize_model::Geometry;
using resize_model::Layout;
namespace core = zeltcore_double;

const int32_t kModes[] = {INTERP_NEAREST, INTERP_LINEAR, INTERP_CUBIC_LAGRANGE, INTERP_CUBIC_BSPLINE,
                          INTERP_CATMULL_ROM, INTERP_CUBIC_BC};

Geometry whole(VolumeSize v, double fx, double fy, double fz, int32_t mode) {
    Geometry g{};
    g.srcVolume = v;
    g.srcVoi = Cuboid{0, 0, 0, v.width, v.height, v.depth};
    g.factor[0] = fx, g.factor[1] = fy, g.factor[2] = fz;
    g.mode = mode;
    EXPECT_EQ(zeltGetResizeCuboid(g.srcVoi, &g.dstVoi, fx, fy, fz, 0, 0, 0, mode), STATUS_OK);
    return g;
}

// The contiguous resize with the core library reporting threads (the buffer
// is queried under the same count).
ExtRun runAsSet(const Geometry& g, Layout layout = Layout::kContiguous) {
    ExtOptions o;
    o.layout = layout;
    o.compareModel = false;
    o.seed = 9;
    return resize_model::runExtended<float>(g, o);
}
ExtRun runWith(const Geometry& g, int32_t threads, Layout layout = Layout::kContiguous) {
    core::setNumThreads(threads);
    ExtRun r = runAsSet(g, layout);
    core::setNumThreads(0);
    return r;
}

struct Shape {
    const char* name;
    VolumeSize v;
    double f[3];
};
// Box depth 64 (zFactor 4: runs after the first start in the main phase and
// refill their cache; nearest runs start inside groups of copies), a box
// below the gate (15 x 100 x 100), 64 x 64 x 17 (runs of 4, 4, 4, 5 on four
// threads) and 16^3 (one plane per thread or none).
const Shape kShapes[] = {
    {"depth 64", {20, 18, 16}, {1, 1, 4}},
    {"15x100x100", {10, 40, 50}, {1.5, 2.5, 2}},
    {"64x64x17", {32, 32, 17}, {2, 2, 1}},
    {"16^3", {8, 8, 8}, {2, 2, 2}},
};

TEST(ResizeParallel, IdenticalToSerialForEveryThreadCount) {
    core::Scope scope;
    for (const Shape& s : kShapes)
        for (int32_t mode : kModes) {
            const Geometry g = whole(s.v, s.f[0], s.f[1], s.f[2], mode);
            const ExtRun serial = runWith(g, 1);
            ASSERT_EQ(serial.status, STATUS_OK) << s.name;
            for (int32_t threads : {2, 3, 4, 7, 16, 32}) {
                const ExtRun par = runWith(g, threads);
                ASSERT_EQ(par.status, STATUS_OK) << s.name << " mode " << mode << " threads " << threads;
                EXPECT_TRUE(par.guardsIntact) << s.name << " mode " << mode << " threads " << threads;
                EXPECT_TRUE(par.outsideIntact) << s.name << " mode " << mode << " threads " << threads;
                EXPECT_TRUE(par.dstBytes == serial.dstBytes) << s.name << " mode " << mode << " threads " << threads;
            }
        }
}

// The threads that worked, read from the work buffer: thread t carves only
// slice t (bytes t * S to (t + 1) * S, S the one-thread size), so every
// thread number that resized planes leaves its mark in its own slice.  A
// region that never forked, or a gate that always ran serially, would leave
// every slice past the first untouched; a run of no planes touches nothing.
TEST(ResizeParallel, ThreadsThatWorkedWroteTheirOwnSlices) {
    core::Scope scope;
    struct Case {
        const char* name;
        VolumeSize v;
        double f[3];
        int32_t threads;
        std::vector<int32_t> worked;  // thread numbers that must have written their slice
    } cases[] = {
        {"64x64x17 on 4 threads", {32, 32, 17}, {2, 2, 1}, 4, {0, 1, 2, 3}},
        {"24^3 on 3 threads", {16, 16, 16}, {1.5, 1.5, 1.5}, 3, {0, 1, 2}},
        {"16^3 on 32 threads: only the last has planes", {8, 8, 8}, {2, 2, 2}, 32, {31}},
        {"15x100x100 below the gate on 4 threads", {10, 40, 50}, {1.5, 2.5, 2}, 4, {0}},
    };
    for (const Case& c : cases) {
        for (int32_t mode : kModes) {
            SCOPED_TRACE(::testing::Message() << c.name << " mode " << mode);
            const Geometry g = whole(c.v, c.f[0], c.f[1], c.f[2], mode);
            const Cuboid& d = g.dstVoi;
            core::setNumThreads(c.threads);
            int32_t size = 0;
            ASSERT_EQ(zeltResizeGetBufSize(g.srcVoi, d, 1, mode, &size), STATUS_OK);
            const int32_t slice = size / c.threads;
            std::vector<uint8_t> buf(static_cast<size_t>(size), 0xEE);
            std::vector<float> src(size_t(c.v.width) * c.v.height * c.v.depth, 0.5f);
            std::vector<float> dst(size_t(d.width) * d.height * d.depth);
            const int32_t ds = 4 * d.width;
            ASSERT_EQ(zeltResize_32f_C1V(src.data(), c.v, 4 * c.v.width, 4 * c.v.width * c.v.height, g.srcVoi,
                                         dst.data(), ds, ds * d.height, d, c.f[0], c.f[1], c.f[2], 0, 0, 0, mode,
                                         buf.data()),
                      STATUS_OK);
            for (int32_t t = 0; t < c.threads; ++t) {
                const auto first = buf.begin() + static_cast<ptrdiff_t>(t) * slice;
                const bool touched = std::any_of(first, first + slice, [](uint8_t b) { return b != 0xEE; });
                const bool worked = std::count(c.worked.begin(), c.worked.end(), t) > 0;
                EXPECT_EQ(touched, worked) << "slice of thread " << t;
            }
            core::setNumThreads(0);
        }
    }
}

// The serial result itself is the model's, and the planar form gives the
// same destination as the contiguous one.
TEST(ResizeParallel, SerialMatchesModelAndPlanarForm) {
    core::Scope scope;
    for (int32_t mode : kModes) {
        const Geometry g = whole(VolumeSize{12, 10, 6}, 1.5, 2, 3, mode);
        core::setNumThreads(4);
        ExtOptions o;
        o.layout = Layout::kContiguous;
        o.seed = 9;
        const ExtRun contiguous = resize_model::runExtended<float>(g, o);
        core::setNumThreads(0);
        EXPECT_EQ(contiguous.mismatches, 0) << "mode " << mode << ": " << contiguous.firstMismatch;
        const ExtRun planar = runWith(g, 4, Layout::kPlanar);
        EXPECT_TRUE(planar.dstBytes == contiguous.dstBytes) << "mode " << mode;
    }
}

// The thread count is read once per call, and not at all when the setup
// fails; an invalid mode writes nothing.
TEST(ResizeParallel, ThreadCountReadOnceAndNotOnFailure) {
    core::Scope scope;
    const Geometry g = whole(VolumeSize{16, 16, 16}, 1.5, 1.5, 1.5, INTERP_CUBIC_BC);
    std::vector<float> src(16 * 16 * 16, 1.0f), dst(24 * 24 * 24, -7.0f);
    core::setNumThreads(4);
    int32_t size = 0;
    ASSERT_EQ(zeltResizeGetBufSize(g.srcVoi, g.dstVoi, 1, g.mode, &size), STATUS_OK);
    std::vector<uint8_t> buf(static_cast<size_t>(size));
    auto call = [&](int32_t mode) {
        return zeltResize_32f_C1V(src.data(), g.srcVolume, 64, 1024, g.srcVoi, dst.data(), 96, 96 * 24, g.dstVoi,
                                  1.5, 1.5, 1.5, 0, 0, 0, mode, buf.data());
    };
    const int64_t before = core::counters().threadQueries;
    ASSERT_EQ(call(INTERP_CUBIC_BC), STATUS_OK);
    EXPECT_EQ(core::counters().threadQueries - before, 1);
    for (float& v : dst) v = -7.0f;
    const int64_t again = core::counters().threadQueries;
    EXPECT_EQ(call(3), STATUS_BAD_INTERPOLATION);
    EXPECT_EQ(core::counters().threadQueries, again);
    for (float v : dst) ASSERT_EQ(v, -7.0f);
}

// Called from inside an active region with nesting disabled, the runtime
// gives the resize's region one thread: n = 1 takes every plane in slice 0.
TEST(ResizeParallel, RuntimeRefusingToForkGivesSerialResult) {
    core::Scope scope;
    const Geometry g = whole(VolumeSize{10, 12, 9}, 2, 1.5, 2, INTERP_CATMULL_ROM);
    const ExtRun serial = runWith(g, 1);
    const int levels = omp_get_max_active_levels();
    omp_set_max_active_levels(1);
    core::setNumThreads(8);
    ExtRun nested[2];
#pragma omp parallel num_threads(2)
    {
        // Both outer threads resize at once, each in its own buffers.
        nested[omp_get_thread_num()] = runAsSet(g);
    }
    core::setNumThreads(0);
    omp_set_max_active_levels(levels);
    for (const ExtRun& r : nested) {
        EXPECT_EQ(r.status, STATUS_OK);
        EXPECT_TRUE(r.guardsIntact);
        EXPECT_TRUE(r.dstBytes == serial.dstBytes);
    }
}

#if defined(__i386__)
// The export removes its 35 argument words itself (standard call).
TEST(ResizeParallel, RemovesItsOwnArguments) {
    std::vector<uint32_t> words(35, 0);  // null source: the setup returns at once
    EXPECT_EQ(zelt_test::calleePoppedBytes(reinterpret_cast<const void*>(&zeltResize_32f_C1V), words.data(), 35),
              140);
}
#endif

}  // namespace
