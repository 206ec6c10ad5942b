// The volume remap and warp on several threads: bitwise identical to the
// serial result for 2, 3, 4, 7 and 32 threads and when the runtime refuses
// to fork (the warp with matrices exact in double, so that every plane's
// start point is the same however the planes are shared); the plane runs of
// the split; one read of the thread count per call, none on failure.
#include <gtest/gtest.h>
#include <omp.h>

#include <cstring>
#include <vector>

#include "support/zelcore_double.h"
#include "volume/plane_split.h"
#include "volume/warp_remap/warp_remap.h"
#include "warp_remap_model_helper.h"
#include "zelt.h"

namespace {

using wr_model::Api;
using wr_model::Rng;
using wr_model::Volume;
namespace core = zeltcore_double;

// 3 and 7 do not divide 16 planes, and 32 exceeds each depth used with this list except 33, so
// uneven shares and more threads than planes are both covered.
const int32_t kThreads[] = {2, 3, 4, 7, 32};

// Maps of a smooth rotation-like field over the source, some points outside.
struct Maps {
    Volume<float> x, y, z;
    Maps(VolumeSize d, VolumeSize s, uint32_t seed) : x(d, 0, seed), y(d, 0, seed + 1), z(d, 0, seed + 2) {
        Rng r(seed);
        for (int32_t k = 0; k < d.depth; ++k)
            for (int32_t j = 0; j < d.height; ++j)
                for (int32_t i = 0; i < d.width; ++i) {
                    // At i = j = 0 this lies between -0.5 and -0.44, outside the source.
                    x.at(i, j, k) = float(0.9 * i + 0.2 * j - 0.5 + 0.01 * (r.next() % 7));
                    y.at(i, j, k) = float(-0.2 * i + 0.9 * j + 0.1 * k);
                    // Spreads the planes over the source depth: from 16 planes onto 12, k = 8
                    // gives 6, plus a jitter of -0.2, 0.1 or 0.4.
                    z.at(i, j, k) = float(k * double(s.depth) / d.depth + 0.3 * (r.next() % 3) - 0.2);
                }
    }
};

// Works in two stages so that a failure points to its cause: the one-thread result must match the
// scalar model, then each threaded result must match the one-thread result. A failed ASSERT ends
// only this helper; the calling test goes on to the next type or mode.
template <class T>
void remapParallelEqualsSerial(int32_t mode) {
    const VolumeSize src{20, 18, 12};
    // 16 planes split evenly on 2 and 4 threads, 15 and 17 do not, and 33 leaves one plane over on
    // 32.
    for (VolumeSize d : {VolumeSize{16, 16, 16}, VolumeSize{16, 16, 17}, VolumeSize{16, 16, 15}, VolumeSize{17, 19, 33}}) {
        const Volume<T> s(src, 1, 5);
        const Maps m(d, src, 6);
        // The height of 100 runs past the 18 source rows, so clipping is exercised too: the bounds
        // become 1 to 17 in x, 0 to 17 in y and 1 to 10 in z.
        const Cuboid voi{1, 0, 1, 17, 100, 10};
        auto run = [&](int32_t threads, Volume<T>& out) {
            core::setNumThreads(threads);
            return Api<T>::remap(s.constPlanes(), src, s.stepBytes, voi, m.x.constPlanes(), m.y.constPlanes(),
                                 m.z.constPlanes(), m.x.stepBytes, out.planes.data(), out.stepBytes, d, mode);
        };
        // Seed 7 gives each output the same starting bytes, so padding and voxels left alone must
        // match as well.
        Volume<T> serial(d, 2, 7);
        // Copied before the run, while it still holds the starting bytes.
        Volume<T> model = serial;
        wr_model::remapModel(s, voi, m.x, m.y, m.z, mode, model);
        ASSERT_EQ(run(1, serial), STATUS_OK);
        ASSERT_TRUE(serial.sameBytes(model)) << "depth " << d.depth;
        for (int32_t t : kThreads) {
            // A fresh output for each count: a reused one would hide a plane that this run failed
            // to write.
            Volume<T> par(d, 2, 7);
            ASSERT_EQ(run(t, par), STATUS_OK);
            EXPECT_TRUE(par.sameBytes(serial)) << "mode " << mode << " depth " << d.depth << " threads " << t;
        }
    }
}

TEST(VolumeWarpRemapParallel, RemapIdenticalToSerial) {
    core::Scope scope;
    for (int32_t mode : {INTERP_NEAREST, INTERP_LINEAR, INTERP_CUBIC_LAGRANGE, INTERP_CUBIC_BSPLINE, INTERP_CATMULL_ROM,
                         INTERP_CUBIC_BC}) {
        remapParallelEqualsSerial<uint8_t>(mode);
        remapParallelEqualsSerial<uint16_t>(mode);
        remapParallelEqualsSerial<float>(mode);
    }
}

// Matrices whose inverse and start points are exact in double: half
// translations, scale 2, quarter turns.
const double kExact[][12] = {
    {1, 0, 0, 0.5, 0, 1, 0, -1.5, 0, 0, 1, 2.5},
    {0.5, 0, 0, 1, 0, 0.5, 0, 0.5, 0, 0, 0.5, 0},   // source to destination halves: inverse scale 2
    {0, -1, 0, 17, 1, 0, 0, -0.5, 0, 0, 1, 1},      // quarter turn about z (passes the screen: c[10] = 1)
    {2, 0, 0, -3, 0, 0, 1, 0.5, 0, -1, 0, 20},      // quarter turn about x with a scale
};

template <class T>
void warpParallelEqualsSerial(int32_t mode) {
    const VolumeSize src{24, 22, 20};
    const Volume<T> s(src, 1, 8);
    // Leaves out source row 0 and plane 19, so points there count as outside although the volume
    // has data.
    const Cuboid srcVoi{0, 1, 0, 24, 21, 19};
    for (const auto& c : kExact)
        for (Cuboid dstVoi : {Cuboid{1, 0, 2, 18, 16, 17}, Cuboid{0, 0, 0, 16, 16, 16}, Cuboid{0, 0, 0, 16, 16, 15}}) {
            // One column more than the region needs, on top of its offset. The first region gives
            // 20 x 16 x 19, where columns 0 and 19 and planes 0 and 1 must keep their bytes.
            const VolumeSize dv{dstVoi.x + dstVoi.width + 1, dstVoi.y + dstVoi.height, dstVoi.z + dstVoi.depth};
            auto run = [&](int32_t threads, Volume<T>& out) {
                core::setNumThreads(threads);
                return Api<T>::warp(s.constPlanes(), src, s.stepBytes, srcVoi, out.planes.data(), out.stepBytes,
                                    dstVoi, &c[0], mode, nullptr);
            };
            Volume<T> serial(dv, 1, 9);
            Volume<T> model = serial;
            double M[12];
            // The library call takes the forward matrix c, while the model needs its inverse. The
            // second matrix maps x to 0.5x + 1, so its inverse is 2x - 2 and destination x = 3
            // reads source 4.
            ASSERT_EQ(localInverseAffine3D(c, M), STATUS_OK);
            wr_model::warpModel(s, srcVoi, M, dstVoi, mode, model);
            ASSERT_EQ(run(1, serial), STATUS_OK);
            ASSERT_TRUE(serial.sameBytes(model));
            for (int32_t t : kThreads) {
                Volume<T> par(dv, 1, 9);
                ASSERT_EQ(run(t, par), STATUS_OK);
                EXPECT_TRUE(par.sameBytes(serial)) << "mode " << mode << " threads " << t;
            }
        }
}

TEST(VolumeWarpRemapParallel, WarpIdenticalToSerialForExactMatrices) {
    core::Scope scope;
    for (int32_t mode : {INTERP_NEAREST, INTERP_LINEAR, INTERP_CUBIC_BC}) {
        warpParallelEqualsSerial<uint8_t>(mode);
        warpParallelEqualsSerial<uint16_t>(mode);
        warpParallelEqualsSerial<float>(mode);
    }
}

// Called from inside an active region with nesting disabled, the runtime
// gives the call's region one thread, which takes every plane.
TEST(VolumeWarpRemapParallel, RuntimeRefusingToForkGivesSerialResult) {
    core::Scope scope;
    const VolumeSize src{20, 20, 20}, d{16, 16, 18};
    const Volume<float> s(src, 0, 3);
    const Maps m(d, src, 4);
    // The warp region starts at plane 1, so plane 0 of the output has to come back unchanged.
    const Cuboid voi{0, 0, 0, 20, 20, 20}, dstVoi{0, 0, 1, 16, 16, 17};
    const double* c = kExact[2];
    Volume<float> remapSerial(d, 0, 5), warpSerial(d, 0, 5);
    core::setNumThreads(1);
    ASSERT_EQ(zeltRemap_32f_C1PV(s.constPlanes(), src, s.stepBytes, voi, m.x.constPlanes(), m.y.constPlanes(),
                                 m.z.constPlanes(), m.x.stepBytes, remapSerial.planes.data(), remapSerial.stepBytes, d,
                                 INTERP_LINEAR),
              STATUS_OK);
    ASSERT_EQ(zeltWarpAffine_32f_C1PV(s.constPlanes(), src, s.stepBytes, voi, warpSerial.planes.data(),
                                      warpSerial.stepBytes, dstVoi, c, INTERP_LINEAR, nullptr),
              STATUS_OK);
    // The setting outlives this test, so it is saved here and put back after the parallel region.
    // No ASSERT stands in between, as its early return would leave the limit changed.
    const int levels = omp_get_max_active_levels();
    omp_set_max_active_levels(1);
    // Eight threads are requested but the nested region gets one. Sharing the planes by the
    // requested count would leave most of them unwritten, which the byte comparison would reveal.
    core::setNumThreads(8);
    std::vector<Volume<float>> remapOut, warpOut;
    // Growing the vector copies the first volume, which relies on the copy constructor to move the
    // plane pointers onto the new block.
    for (int k = 0; k < 2; ++k) remapOut.emplace_back(d, 0, 5), warpOut.emplace_back(d, 0, 5);
    ZeltStatus st[2][2];
#pragma omp parallel num_threads(2)
    {
        // Each thread writes only the outputs and statuses at its own k, while source and maps are
        // shared for reading. The checks wait until the region has ended.
        const int k = omp_get_thread_num();
        st[k][0] = zeltRemap_32f_C1PV(s.constPlanes(), src, s.stepBytes, voi, m.x.constPlanes(), m.y.constPlanes(),
                                      m.z.constPlanes(), m.x.stepBytes, remapOut[k].planes.data(),
                                      remapOut[k].stepBytes, d, INTERP_LINEAR);
        st[k][1] = zeltWarpAffine_32f_C1PV(s.constPlanes(), src, s.stepBytes, voi, warpOut[k].planes.data(),
                                           warpOut[k].stepBytes, dstVoi, c, INTERP_LINEAR, nullptr);
    }
    omp_set_max_active_levels(levels);
    for (int k = 0; k < 2; ++k) {
        EXPECT_EQ(st[k][0], STATUS_OK);
        EXPECT_EQ(st[k][1], STATUS_OK);
        EXPECT_TRUE(remapOut[k].sameBytes(remapSerial));
        EXPECT_TRUE(warpOut[k].sameBytes(warpSerial));
    }
}

// The runs of the split: 16 planes on 4 threads give 4 each, 17 give 4, 4,
// 4, 5; a warp region of depth 17 from z = 2 gives 2-5, 6-9, 10-13, 14-18.
TEST(VolumeWarpRemapParallel, PlaneRunsOfTheSplit) {
    for (int32_t t = 0; t < 4; ++t) {
        EXPECT_EQ(localPlaneRun(0, 16, t, 4).first, 4 * t);
        EXPECT_EQ(localPlaneRun(0, 16, t, 4).count, 4);
        EXPECT_EQ(localPlaneRun(0, 17, t, 4).count, t == 3 ? 5 : 4);
    }
    // Both arrays hold absolute plane numbers and lastPlane is inclusive: 14 + 5 - 1 = 18.
    const int32_t first[4] = {2, 6, 10, 14}, lastPlane[4] = {5, 9, 13, 18};
    for (int32_t t = 0; t < 4; ++t) {
        const PlaneRun r = localPlaneRun(2, 17, t, 4);
        EXPECT_EQ(r.first, first[t]);
        EXPECT_EQ(r.first + r.count - 1, lastPlane[t]);
    }
}

// One read of the core library's thread count per call; none when a check
// fails.
TEST(VolumeWarpRemapParallel, ThreadCountReadOncePerCall) {
    core::Scope scope;
    core::setNumThreads(4);
    const VolumeSize src{6, 6, 6}, d{16, 16, 16};
    const Volume<uint8_t> s(src, 0, 1);
    const Maps m(d, src, 2);
    Volume<uint8_t> out(d, 0, 3);
    auto remap = [&](int32_t mode) {
        return zeltRemap_8u_C1PV(s.constPlanes(), src, s.stepBytes, Cuboid{0, 0, 0, 6, 6, 6}, m.x.constPlanes(),
                                 m.y.constPlanes(), m.z.constPlanes(), m.x.stepBytes, out.planes.data(), out.stepBytes,
                                 d, mode);
    };
    auto warp = [&](int32_t mode) {
        return zeltWarpAffine_8u_C1PV(s.constPlanes(), src, s.stepBytes, Cuboid{0, 0, 0, 6, 6, 6}, out.planes.data(),
                                      out.stepBytes, Cuboid{0, 0, 0, 16, 16, 16}, kExact[0], mode, nullptr);
    };
    // Measured as a difference, so reads made before this point do not count.
    int64_t before = core::counters().threadQueries;
    ASSERT_EQ(remap(INTERP_LINEAR), STATUS_OK);
    ASSERT_EQ(warp(INTERP_NEAREST), STATUS_OK);
    EXPECT_EQ(core::counters().threadQueries - before, 2);
    before = core::counters().threadQueries;
    // Codes 3 and 0 are refused. EXPECT rather than ASSERT lets both calls run before the counter
    // is compared.
    EXPECT_EQ(remap(3), STATUS_BAD_INTERPOLATION);
    EXPECT_EQ(warp(0), STATUS_BAD_INTERPOLATION);
    EXPECT_EQ(core::counters().threadQueries, before);
}

}  // namespace
