// The volume remap and warp front ends: the statuses in their precedence with
// the destination untouched on every status but STATUS_OK; clipping and the
// lowering of the interpolation; the coefficient screen and the inversion;
// whole calls against the per-voxel model, the cubic codes included; the
// single-plane hand-overs of sources of depth 1; no allocation; the
// argument bytes the 32-bit exports remove.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <vector>

#include "support/test_util.h"
#include "support/zelcore_double.h"
#include "plane/remap/remap.h"
#include "plane/warp/warp.h"
#include "volume/warp_remap/warp_remap.h"
#include "warp_remap_model_helper.h"
#include "zelt.h"

namespace {

using wr_model::Api;
using wr_model::Rng;
using wr_model::Volume;
namespace core = zeltcore_double;

// A double because the matrix coefficients are doubles; the float maps take their NaN from
// numeric_limits<float> where they need one.
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// The shape shared by the three single-plane remap entries, so that remapDepth1 can take the entry
// of its element type as an argument. The x map and the y map each have their own step here, while
// the volume call has one step for its three maps.
template <class T>
using RemapEntry2D = ZeltStatus (*)(const T*, ImageSize, int32_t, ImageRect, const float*, int32_t, const float*,
                                    int32_t, T*, int32_t, ImageSize, int32_t);

// One row of a status table: an edit of a valid call and the status it gives.
template <class Call>
struct StatusCase {
    // Printed when the case fails; the one text that tells which row of the table it was.
    const char* name;
    // Runs after the destination bytes have been saved, so an edit may change pointers, sizes,
    // codes and coefficients but must leave the bytes of dst alone: a change there would count as
    // a write by the library.
    std::function<void(Call&)> edit;
    ZeltStatus status;
};

// Every case on a fresh call made from args: its status, and the destination
// untouched (no case of a table ends in STATUS_OK).
template <class Call, class... Args>
void expectStatuses(const std::vector<StatusCase<Call>>& cases, Args... args) {
    for (const StatusCase<Call>& k : cases) {
        // The arguments include the seed, so each case begins with the same contents and no edit
        // carries over into the next case.
        Call c(args...);
        const std::vector<uint8_t> before = c.dst.block;
        k.edit(c);
        // A wrong status does not stop the loop: the remaining rows still run and report under
        // their own names.
        EXPECT_EQ(c.run(), k.status) << k.name;
        EXPECT_TRUE(c.dst.block == before) << k.name;
    }
}

// ---------------------------------------------------------------------------
// Remap
// ---------------------------------------------------------------------------

// One remap call: all arguments, editable before the call.
template <class T>
struct RemapCall {
    // The volumes hold the storage and the raw pointers below lead into it. A copied RemapCall
    // would copy those pointers as they are and still write to the first object's dst, so calls
    // are built in place from their arguments.
    Volume<T> src;
    Volume<float> mx, my, mz;
    Volume<T> dst;
    const T* const* pSrc;
    const float* const* pxMap;
    const float* const* pyMap;
    const float* const* pzMap;
    T* const* pDst;
    // Kept apart from the sizes of src and dst so that a case can announce another size than the
    // storage has, such as depth 1 for a source built with four planes.
    VolumeSize srcVolume, dstVolume;
    // One mapStep serves the three maps, which works because mx, my and mz are built with the same
    // size and the same second argument.
    int32_t srcStep, mapStep, dstStep;
    Cuboid srcVoi;
    int32_t mode;

    // Maps with points spread over [-1, size] on every axis, on a grid of
    // quarters and with random fractions.
    RemapCall(VolumeSize s, VolumeSize d, uint32_t seed, int32_t m)
        : src(s, 2, seed), mx(d, 1, seed + 1), my(d, 1, seed + 2), mz(d, 1, seed + 3), dst(d, 3, seed + 4) {
        // The loop below replaces the contents the maps were built with. It draws from a generator
        // seeded only by the argument, so two calls made with equal arguments have equal maps;
        // remapDepth1 relies on that.
        Rng r(seed);
        const int32_t extent[3] = {s.width, s.height, s.depth};
        Volume<float>* maps[3] = {&mx, &my, &mz};
        for (int a = 0; a < 3; ++a)
            for (int32_t z = 0; z < d.depth; ++z)
                for (int32_t y = 0; y < d.height; ++y)
                    for (int32_t x = 0; x < d.width; ++x) {
                        // For an extent of 9 a draw of 0.5 gives 0.5 * 10 - 1 = 4, and a draw of 0
                        // gives -1. Points before the first voxel and past the last one therefore
                        // occur beside the inner ones.
                        const double u = r.unit() * (extent[a] + 1) - 1;
                        // About half of the points are rounded down to quarters: 2.3 becomes
                        // floor(9.2) / 4 = 2.25. That makes whole coordinates and exact halves
                        // turn up, where tap choice and rounding are decided, which random
                        // fractions would hardly ever hit.
                        maps[a]->at(x, y, z) = float((r.next() & 1) ? std::floor(u * 4) / 4 : u);
                    }
        pSrc = src.constPlanes();
        pxMap = mx.constPlanes();
        pyMap = my.constPlanes();
        pzMap = mz.constPlanes();
        // Leads into the plane array of dst. Whoever changes the planes or the steps afterwards
        // has to set these fields again, as remapAgainstModel does after flipping the rows.
        pDst = dst.planes.data();
        srcVolume = s;
        dstVolume = d;
        srcStep = src.stepBytes;
        mapStep = mx.stepBytes;
        dstStep = dst.stepBytes;
        srcVoi = Cuboid{0, 0, 0, s.width, s.height, s.depth};
        mode = m;
    }
    // Passes the fields as they stand now, not the volumes, so that edits made after construction
    // take effect.
    ZeltStatus run() {
        return Api<T>::remap(pSrc, srcVolume, srcStep, srcVoi, pxMap, pyMap, pzMap, mapStep, pDst, dstStep,
                             dstVolume, mode);
    }
    // The model's destination for the same call (mode lowered as the library does).
    Volume<T> expected() const {
        // Starts from the present bytes of dst, so voxels the model leaves alone keep them. It
        // must therefore be called after the last edit and before run(), which overwrites dst.
        Volume<T> e = dst;
        // The region goes in unclipped, and the code is lowered by the size of the volume, not by
        // that of the region.
        wr_model::remapModel(src, srcVoi, mx, my, mz, wr_model::lowered(mode, srcVolume), e);
        return e;
    }
};

// Rows with two faults fix the order of the checks: a null pSrc with width 0 gives the pointer
// status, and depth 0 with code 3 gives the size status. A depth of 1 changes the outcome too: an
// origin at the width then gives the image warning of the single-plane entry in place of the
// volume warning.
template <class T>
void remapStatusTable() {
    typedef StatusCase<RemapCall<T>> Case;
    const std::vector<Case> cases = {
        {"null pSrc with zero width", [](RemapCall<T>& c) { c.pSrc = nullptr, c.srcVolume.width = 0; },
         STATUS_NULL_POINTER},
        {"null pDst", [](RemapCall<T>& c) { c.pDst = nullptr; }, STATUS_NULL_POINTER},
        {"null pxMap", [](RemapCall<T>& c) { c.pxMap = nullptr; }, STATUS_NULL_POINTER},
        {"null pyMap", [](RemapCall<T>& c) { c.pyMap = nullptr; }, STATUS_NULL_POINTER},
        {"null pzMap with zero depth", [](RemapCall<T>& c) { c.pzMap = nullptr, c.dstVolume.depth = 0; },
         STATUS_NULL_POINTER},
        {"source width 0", [](RemapCall<T>& c) { c.srcVolume.width = 0; }, STATUS_BAD_SIZE},
        {"source height -1", [](RemapCall<T>& c) { c.srcVolume.height = -1; }, STATUS_BAD_SIZE},
        {"source depth 0 and code 3", [](RemapCall<T>& c) { c.srcVolume.depth = 0, c.mode = 3; }, STATUS_BAD_SIZE},
        {"region x -1", [](RemapCall<T>& c) { c.srcVoi.x = -1; }, STATUS_BAD_SIZE},
        {"region width 0", [](RemapCall<T>& c) { c.srcVoi.width = 0; }, STATUS_BAD_SIZE},
        {"region y -1", [](RemapCall<T>& c) { c.srcVoi.y = -1; }, STATUS_BAD_SIZE},
        {"region height 0", [](RemapCall<T>& c) { c.srcVoi.height = 0; }, STATUS_BAD_SIZE},
        {"region z -1", [](RemapCall<T>& c) { c.srcVoi.z = -1; }, STATUS_BAD_SIZE},
        {"region depth 0", [](RemapCall<T>& c) { c.srcVoi.depth = 0; }, STATUS_BAD_SIZE},
        {"destination depth 0", [](RemapCall<T>& c) { c.dstVolume.depth = 0; }, STATUS_BAD_SIZE},
        {"code 0", [](RemapCall<T>& c) { c.mode = 0; }, STATUS_BAD_INTERPOLATION},
        {"code 3", [](RemapCall<T>& c) { c.mode = 3; }, STATUS_BAD_INTERPOLATION},
        {"code 8", [](RemapCall<T>& c) { c.mode = 8; }, STATUS_BAD_INTERPOLATION},
        {"code 16", [](RemapCall<T>& c) { c.mode = INTERP_LANCZOS3; }, STATUS_BAD_INTERPOLATION},
        {"smooth-edge bit", [](RemapCall<T>& c) { c.mode = INTERP_LINEAR | INTERP_SMOOTH_EDGE; },
         STATUS_BAD_INTERPOLATION},
        {"depth 1 with code 16", [](RemapCall<T>& c) { c.srcVolume.depth = 1, c.mode = 16; },
         STATUS_BAD_INTERPOLATION},
        {"region x at the width", [](RemapCall<T>& c) { c.srcVoi.x = c.srcVolume.width; },
         STATUS_WARN_REGION_OUTSIDE_VOLUME},
        {"region y at the height", [](RemapCall<T>& c) { c.srcVoi.y = c.srcVolume.height; },
         STATUS_WARN_REGION_OUTSIDE_VOLUME},
        {"region z at the depth with code 7", [](RemapCall<T>& c) { c.srcVoi.z = c.srcVolume.depth, c.mode = 7; },
         STATUS_WARN_REGION_OUTSIDE_VOLUME},
        {"depth 1 with code 5 (no single-plane B-spline)",
         [](RemapCall<T>& c) { c.srcVolume.depth = 1, c.mode = INTERP_CUBIC_BSPLINE; }, STATUS_BAD_INTERPOLATION},
        {"depth 1 with code 7 (no single-plane BC cubic)",
         [](RemapCall<T>& c) { c.srcVolume.depth = 1, c.mode = INTERP_CUBIC_BC; }, STATUS_BAD_INTERPOLATION},
        {"depth 1 with source step 0", [](RemapCall<T>& c) { c.srcVolume.depth = 1, c.srcStep = 0; },
         STATUS_BAD_STEP},
        {"depth 1, origin outside the plane",
         [](RemapCall<T>& c) { c.srcVolume.depth = 1, c.srcVoi.x = c.srcVolume.width; },
         STATUS_WARN_REGION_OUTSIDE_IMAGE},
    };
    // The call each row edits is valid by itself: 6x5x4 voxels to 4x3x2, trilinear, whole region.
    // The status of a row thus comes from its edit alone.
    expectStatuses(cases, VolumeSize{6, 5, 4}, VolumeSize{4, 3, 2}, 3u, INTERP_LINEAR);
}

TEST(VolumeRemapFront, StatusesInOrderAndNothingWritten) {
    core::Scope scope;
    remapStatusTable<uint8_t>();
    remapStatusTable<uint16_t>();
    remapStatusTable<float>();
}

template <class T>
void remapAgainstModel(uint32_t seed) {
    // One call to compare with the model: the sizes, the source region, which may reach past the
    // volume, the code before lowering, and the kind of source step.
    struct Shape {
        VolumeSize s, d;
        Cuboid voi;
        int32_t mode;
        int32_t srcStep;  // -1: the volume's own, -2: every step negative
    };
    // Between them the shapes cover regions inside, clipped and of one voxel, volumes thin enough
    // to lower the code, and unusual steps. In the first clipped row the region starts at (3, 2,
    // 2) with 100 voxels a side, which leaves x 3 to 8, y 2 to 6 and z 2 to 4 of the 9x7x5 volume.
    const Shape shapes[] = {
        {{9, 7, 5}, {6, 5, 4}, {0, 0, 0, 9, 7, 5}, INTERP_NEAREST, -1},
        {{9, 7, 5}, {6, 5, 4}, {0, 0, 0, 9, 7, 5}, INTERP_LINEAR, -1},
        {{9, 7, 5}, {13, 3, 2}, {2, 1, 1, 4, 5, 3}, INTERP_LINEAR, -1},     // inside
        {{9, 7, 5}, {13, 3, 2}, {3, 2, 2, 100, 100, 100}, INTERP_LINEAR, -1},  // clipped
        {{9, 7, 5}, {13, 3, 2}, {8, 6, 4, 1, 1, 1}, INTERP_NEAREST, -1},    // one voxel at the far end
        {{3, 8, 8}, {5, 5, 3}, {0, 0, 0, 3, 8, 8}, INTERP_CUBIC_BSPLINE, -1},  // width 3: trilinear
        {{8, 1, 8}, {5, 5, 3}, {0, 0, 0, 8, 1, 8}, INTERP_CUBIC_BC, -1},    // height 1: nearest
        {{1, 6, 2}, {5, 5, 3}, {0, 0, 0, 1, 6, 2}, INTERP_LINEAR, -1},      // width 1: nearest
        {{7, 6, 2}, {5, 5, 3}, {0, 0, 0, 7, 6, 2}, INTERP_LINEAR, 0},       // step 0: every row is row 0
        {{7, 6, 3}, {5, 4, 3}, {1, 1, 0, 5, 4, 3}, INTERP_LINEAR, -2},      // negative steps
        {{7, 6, 3}, {5, 4, 3}, {1, 1, 0, 5, 4, 3}, INTERP_NEAREST, -2},
        {{9, 7, 5}, {6, 5, 4}, {0, 0, 0, 9, 7, 5}, INTERP_CUBIC_LAGRANGE, -1},
        {{9, 7, 5}, {6, 5, 4}, {0, 0, 0, 9, 7, 5}, INTERP_CUBIC_BSPLINE, -1},
        {{9, 7, 5}, {13, 3, 2}, {2, 1, 1, 4, 5, 3}, INTERP_CATMULL_ROM, -1},   // inside
        {{9, 7, 5}, {13, 3, 2}, {3, 2, 0, 100, 100, 100}, INTERP_CUBIC_BC, -1},  // clipped
        {{7, 6, 4}, {5, 4, 3}, {1, 1, 0, 5, 4, 3}, INTERP_CATMULL_ROM, -2},    // negative steps
    };
    for (const Shape& sh : shapes) {
        // The seed moves on with each shape, so the shapes do not share their contents.
        RemapCall<T> c(sh.s, sh.d, seed++, sh.mode);
        c.srcVoi = sh.voi;
        if (sh.srcStep == 0) {
            // With step 0 the library reads row 0 for every y, while the model reads through src
            // with its real step. Copying row 0 over the other rows makes both see the same
            // values; without the copy the expected volume would be wrong.
            c.srcStep = 0;
            for (int32_t z = 0; z < sh.s.depth; ++z)
                for (int32_t y = 1; y < sh.s.height; ++y)
                    for (int32_t x = 0; x < sh.s.width; ++x) c.src.at(x, y, z) = c.src.at(x, 0, z);
        }
        if (sh.srcStep == -2) {
            // Source, maps and destination are all flipped, so every step of the call is negative
            // at once.
            for (Volume<float>* m : {&c.mx, &c.my, &c.mz}) m->flipRows();
            c.src.flipRows();
            c.dst.flipRows();
            // The constructor took the steps and plane pointers before the flip. All of them have
            // to be fetched again, or the call would pair old row starts with new steps.
            c.srcStep = c.src.stepBytes;
            c.mapStep = c.mx.stepBytes;
            c.dstStep = c.dst.stepBytes;
            c.pSrc = c.src.constPlanes();
            c.pxMap = c.mx.constPlanes();
            c.pyMap = c.my.constPlanes();
            c.pzMap = c.mz.constPlanes();
            c.pDst = c.dst.planes.data();
        }
        // Taken once the region, steps and contents are final, and before run() changes dst.
        const Volume<T> e = c.expected();
        // A failed ASSERT leaves only this helper, so the remaining shapes of the type are skipped
        // while the caller goes on to the next type.
        ASSERT_EQ(c.run(), STATUS_OK);
        EXPECT_TRUE(c.dst.sameBytes(e)) << "mode " << sh.mode << " size " << sh.s.width << "x" << sh.s.height << "x"
                                        << sh.s.depth;
    }
}

// A source of depth 1 goes to the single-plane remap entry of its type with
// plane 0 of the source, the x and y maps and the destination, for every code
// the engine has (nearest, bilinear, Lagrange, Catmull-Rom): the other
// destination planes stay as they were.
template <class T>
void remapDepth1(RemapEntry2D<T> entry) {
    for (int32_t mode : {INTERP_NEAREST, INTERP_LINEAR, INTERP_CUBIC_LAGRANGE, INTERP_CATMULL_ROM}) {
        // Three calls from the same arguments hold identical bytes: one goes through the volume
        // front end, one straight to the single-plane entry, and one stays as it was built for
        // reference.
        RemapCall<T> c(VolumeSize{9, 7, 1}, VolumeSize{6, 5, 3}, 21u, mode);
        RemapCall<T> direct(VolumeSize{9, 7, 1}, VolumeSize{6, 5, 3}, 21u, mode);
        const RemapCall<T> untouched(VolumeSize{9, 7, 1}, VolumeSize{6, 5, 3}, 21u, mode);
        // The region begins at (1, 1), so a hand-over that dropped the origin or passed the whole
        // plane could be told from a correct one.
        c.srcVoi = direct.srcVoi = Cuboid{1, 1, 0, 7, 5, 1};
        // The z map has no place in this call; the front end takes it but the result may depend on
        // x and y alone.
        ASSERT_EQ(entry(direct.pSrc[0], ImageSize{9, 7}, direct.srcStep, ImageRect{1, 1, 7, 5}, direct.pxMap[0],
                        direct.mapStep, direct.pyMap[0], direct.mapStep, direct.pDst[0], direct.dstStep,
                        ImageSize{6, 5}, mode),
                  STATUS_OK);
        // Shows that the direct call wrote something. Otherwise two destinations left alone would
        // agree below and prove nothing.
        EXPECT_FALSE(direct.dst.sameBytes(untouched.dst)) << mode;
        ASSERT_EQ(c.run(), STATUS_OK) << mode;
        EXPECT_TRUE(c.dst.sameBytes(direct.dst)) << mode;
        // Planes 1 and 2 exist in the announced destination of depth 3, yet the single-plane entry
        // is given plane 0 only.
        for (int32_t z = 1; z < 3; ++z)
            for (int32_t y = 0; y < 5; ++y)
                for (int32_t x = 0; x < 6; ++x) ASSERT_EQ(c.dst.at(x, y, z), untouched.dst.at(x, y, z));
    }
    // A step of 0 is refused by the single-plane entry only: depth 2 works.
    RemapCall<T> two(VolumeSize{9, 7, 2}, VolumeSize{6, 5, 2}, 22u, INTERP_LINEAR);
    two.srcStep = 0;
    // Only the status matters here; the values read with step 0 are compared in remapAgainstModel.
    EXPECT_EQ(two.run(), STATUS_OK);
}

TEST(VolumeRemapFront, DepthOneGoesToTheSinglePlaneEngine) {
    core::Scope scope;
    remapDepth1<uint8_t>(localRemap2D_8u_C1);
    remapDepth1<uint16_t>(localRemap2D_16u_C1);
    remapDepth1<float>(localRemap2D_32f_C1);
}

TEST(VolumeRemapFront, WholeCallsEqualModel) {
    core::Scope scope;
    core::setNumThreads(1);
    remapAgainstModel<uint8_t>(10);
    remapAgainstModel<uint16_t>(20);
    remapAgainstModel<float>(30);
}

// The lowering looks at the volume, not the region: a 2x2x2 region of a
// large volume keeps its cubic code, a cubic code on a volume 3 voxels wide
// is trilinear.
TEST(VolumeRemapFront, LoweringFollowsTheVolume) {
    // The arguments after the code are width, height and depth. An extent of 1 gives nearest
    // whatever the code, so Catmull-Rom on height 1 goes straight there and not to trilinear; a
    // cubic code with an extent of 3 gives trilinear; an extent of 2 is enough for trilinear
    // itself.
    EXPECT_EQ(localLowerVolumeMode(INTERP_CATMULL_ROM, 100, 100, 100), INTERP_CATMULL_ROM);
    EXPECT_EQ(localLowerVolumeMode(INTERP_CUBIC_LAGRANGE, 3, 100, 100), INTERP_LINEAR);
    EXPECT_EQ(localLowerVolumeMode(INTERP_CUBIC_BSPLINE, 100, 100, 3), INTERP_LINEAR);
    EXPECT_EQ(localLowerVolumeMode(INTERP_CATMULL_ROM, 100, 1, 100), INTERP_NEAREST);
    EXPECT_EQ(localLowerVolumeMode(INTERP_LINEAR, 1, 100, 100), INTERP_NEAREST);
    EXPECT_EQ(localLowerVolumeMode(INTERP_NEAREST, 2, 2, 2), INTERP_NEAREST);
    EXPECT_EQ(localLowerVolumeMode(INTERP_LINEAR, 2, 2, 2), INTERP_LINEAR);
    core::Scope scope;
    RemapCall<float> c(VolumeSize{100, 100, 100}, VolumeSize{3, 3, 2}, 5, INTERP_CATMULL_ROM);
    // Voxels 10 and 11 on each axis. A lowering that looked at this region would find extents of 2
    // and drop the cubic code.
    c.srcVoi = Cuboid{10, 10, 10, 2, 2, 2};
    // Each destination voxel samples the middle of the region, with a fraction of 0.5 on every
    // axis, where the trilinear result is the mean of eight voxels and the cubic one also draws on
    // voxels outside the region.
    for (Volume<float>* m : {&c.mx, &c.my, &c.mz}) m->fill(10.5f);
    Volume<float> linear = c.dst;
    wr_model::remapModel(c.src, c.srcVoi, c.mx, c.my, c.mz, INTERP_LINEAR, linear);
    const Volume<float> e = c.expected();
    // Needed for the comparison after the call to mean anything: if both results were equal, a
    // match could not tell which interpolation ran.
    EXPECT_FALSE(e.sameBytes(linear));  // the cubic value differs from the trilinear one
    EXPECT_EQ(c.run(), STATUS_OK);
    EXPECT_TRUE(c.dst.sameBytes(e));
    RemapCall<float> narrow(VolumeSize{3, 8, 8}, VolumeSize{3, 3, 2}, 6, INTERP_CATMULL_ROM);
    Volume<float> want = narrow.dst;
    // The model is told to work trilinearly here instead of going through expected(), so this
    // check does not lean on the model's own lowering.
    wr_model::remapModel(narrow.src, narrow.srcVoi, narrow.mx, narrow.my, narrow.mz, INTERP_LINEAR, want);
    EXPECT_EQ(narrow.run(), STATUS_OK);
    EXPECT_TRUE(narrow.dst.sameBytes(want));
}

// A NaN in a map leaves the voxel (nearest, trilinear) or writes 0 (cubic).
TEST(VolumeRemapFront, NaNMapsLeaveVoxelsAndNothingIsAllocated) {
    core::Scope scope;
    RemapCall<uint16_t> c(VolumeSize{5, 5, 5}, VolumeSize{4, 4, 2}, 9, INTERP_LINEAR);
    // Only the z coordinate of the column x = 1 becomes NaN; its x and y keep their random values.
    for (int32_t z = 0; z < 2; ++z)
        for (int32_t y = 0; y < 4; ++y) c.mz.at(1, y, z) = std::numeric_limits<float>::quiet_NaN();
    const Volume<uint16_t> before = c.dst;
    const Volume<uint16_t> e = c.expected();
    // Read directly before the call, after the copies the test makes for itself, so that a
    // difference can come only from run().
    const int64_t calls = core::counters().mallocCalls;
    ASSERT_EQ(c.run(), STATUS_OK);
    EXPECT_EQ(core::counters().mallocCalls, calls);
    EXPECT_TRUE(c.dst.sameBytes(e));
    // Checks the column against the saved bytes as well, so the rule that a NaN leaves the voxel
    // does not rest on the model alone.
    for (int32_t z = 0; z < 2; ++z)
        for (int32_t y = 0; y < 4; ++y) EXPECT_EQ(c.dst.at(1, y, z), before.at(1, y, z));
    // The cubic codes write 0 there instead (x and y inside), also without allocating.
    for (int32_t z = 0; z < 2; ++z)
        for (int32_t y = 0; y < 4; ++y) c.mx.at(1, y, z) = 2.0f, c.my.at(1, y, z) = 3.5f;
    // Relies on the four cubic codes being consecutive, 4 to 7.
    for (int32_t mode = INTERP_CUBIC_LAGRANGE; mode <= INTERP_CUBIC_BC; ++mode) {
        c.mode = mode;
        // Worked out anew for each code, because dst now holds the result of the call before.
        const Volume<uint16_t> want = c.expected();
        const int64_t n = core::counters().mallocCalls;
        ASSERT_EQ(c.run(), STATUS_OK);
        EXPECT_EQ(core::counters().mallocCalls, n);
        EXPECT_TRUE(c.dst.sameBytes(want)) << mode;
        for (int32_t z = 0; z < 2; ++z)
            for (int32_t y = 0; y < 4; ++y) EXPECT_EQ(c.dst.at(1, y, z), 0) << mode;
    }
}

// ---------------------------------------------------------------------------
// Warp
// ---------------------------------------------------------------------------

template <class T>
struct WarpCall {
    // Counterpart of RemapCall with a matrix in place of the maps, and with the same rule: the raw
    // pointers lead into this object, so it is built in place and not copied.
    Volume<T> src;
    Volume<T> dst;
    const T* const* pSrc;
    T* const* pDst;
    VolumeSize srcVolume;
    int32_t srcStep, dstStep;
    Cuboid srcVoi, dstVoi;
    // Three rows of four, each with its x, y and z factors and then the translation, so row i
    // starts at 4 * i. The matrix takes source points to destination points; the call inverts it
    // to find where each destination voxel reads.
    double c[12];
    // Separate from c so that a case can pass null. It leads into this object, so edits to c reach
    // the call without setting it again.
    const double* pCoeffs;
    int32_t mode;
    // Null unless a test sets it; zeltWarpAffineGetBufSize reports a size of 0.
    uint8_t* pBuffer = nullptr;

    WarpCall(VolumeSize s, VolumeSize d, uint32_t seed, int32_t m) : src(s, 1, seed), dst(d, 2, seed + 1) {
        pSrc = src.constPlanes();
        pDst = dst.planes.data();
        srcVolume = s;
        srcStep = src.stepBytes;
        dstStep = dst.stepBytes;
        srcVoi = Cuboid{0, 0, 0, s.width, s.height, s.depth};
        dstVoi = Cuboid{0, 0, 0, d.width, d.height, d.depth};
        // The identity is the starting point, so a case that edits one element knows the other
        // eleven.
        const double id[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
        std::memcpy(c, id, sizeof c);
        pCoeffs = c;
        mode = m;
    }
    ZeltStatus run() {
        return Api<T>::warp(pSrc, srcVolume, srcStep, srcVoi, pDst, dstStep, dstVoi, pCoeffs, mode, pBuffer);
    }
    Volume<T> expected() const {
        Volume<T> e = dst;
        double M[12];
        // Uses the library's own inversion, so model and library work from the same M and a byte
        // comparison is possible. The inversion itself is checked in
        // InversionThresholdsAndAccuracy. An EXPECT is used since ASSERT needs a function
        // returning void.
        EXPECT_EQ(localInverseAffine3D(c, M), STATUS_OK);
        wr_model::warpModel(src, srcVoi, M, dstVoi, wr_model::lowered(mode, srcVolume), e);
        return e;
    }
    // Takes the matrix row by row with the translations included, not just the linear part. The
    // list may hold at most twelve values, the size of c; a shorter one leaves the later elements
    // as they were.
    void setLinear(std::initializer_list<double> rows) {
        int k = 0;
        for (double v : rows) c[k++] = v;
    }
};

template <class T>
void warpStatusTable() {
    typedef StatusCase<WarpCall<T>> Case;
    // Row 0 without its translation. The table uses it alone and together with a region outside
    // the volume, to show which of the two is reported.
    auto zeroRow0 = [](WarpCall<T>& c) { c.c[0] = c.c[1] = c.c[2] = 0; };
    // Order fixed by the rows with two faults: pointers before sizes, the destination region's
    // size before the matrix, an all-zero matrix before the code, and a region outside the volume
    // before a zero first row. Matrices are thus refused at two points, by the screen before the
    // code is looked at and by the inversion after the region. The cyclic exchange of axes is
    // refused although its determinant is 1.
    const std::vector<Case> cases = {
        {"null pSrc with zero width", [](WarpCall<T>& c) { c.pSrc = nullptr, c.srcVolume.width = 0; },
         STATUS_NULL_POINTER},
        {"null pDst", [](WarpCall<T>& c) { c.pDst = nullptr; }, STATUS_NULL_POINTER},
        {"null pCoeffs with zero width", [](WarpCall<T>& c) { c.pCoeffs = nullptr, c.srcVolume.width = 0; },
         STATUS_NULL_POINTER},
        {"source depth 0", [](WarpCall<T>& c) { c.srcVolume.depth = 0; }, STATUS_BAD_SIZE},
        {"source region height 0", [](WarpCall<T>& c) { c.srcVoi.height = 0; }, STATUS_BAD_SIZE},
        {"destination region z -1 and a zero matrix",
         [](WarpCall<T>& c) { c.dstVoi.z = -1, std::memset(c.c, 0, sizeof c.c); }, STATUS_BAD_SIZE},
        {"destination region width 0", [](WarpCall<T>& c) { c.dstVoi.width = 0; }, STATUS_BAD_SIZE},
        {"degenerate matrix with code 3", [](WarpCall<T>& c) { std::memset(c.c, 0, sizeof c.c), c.mode = 3; },
         STATUS_BAD_COEFFICIENTS},
        {"zero diagonal (x' = y, y' = z, z' = x)",
         [](WarpCall<T>& c) { c.setLinear({0, 1, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0}); }, STATUS_BAD_COEFFICIENTS},
        {"rows 1 and 2 proportional", [](WarpCall<T>& c) { c.setLinear({1, 0, 0, 0, 0, 1, 2, 0, 0, 2, 4, 0}); },
         STATUS_BAD_COEFFICIENTS},
        {"code 3", [](WarpCall<T>& c) { c.mode = 3; }, STATUS_BAD_INTERPOLATION},
        {"smooth-edge bit", [](WarpCall<T>& c) { c.mode = INTERP_NEAREST | INTERP_SMOOTH_EDGE; },
         STATUS_BAD_INTERPOLATION},
        {"depth 1 with a zero z row", [](WarpCall<T>& c) { c.srcVolume.depth = 1, c.c[8] = c.c[9] = c.c[10] = 0; },
         STATUS_BAD_COEFFICIENTS},
        {"depth 1 with code 5 (no single-plane B-spline)",
         [](WarpCall<T>& c) { c.srcVolume.depth = 1, c.mode = INTERP_CUBIC_BSPLINE; }, STATUS_BAD_INTERPOLATION},
        {"depth 1 with code 7 (no single-plane BC cubic)",
         [](WarpCall<T>& c) { c.srcVolume.depth = 1, c.mode = INTERP_CUBIC_BC; }, STATUS_BAD_INTERPOLATION},
        {"depth 1, origin outside the plane", [](WarpCall<T>& c) { c.srcVolume.depth = 1, c.srcVoi.x = 6; },
         STATUS_WARN_REGION_OUTSIDE_IMAGE},
        {"region x at the width, zero first row", [=](WarpCall<T>& c) { c.srcVoi.x = c.srcVolume.width, zeroRow0(c); },
         STATUS_WARN_REGION_OUTSIDE_VOLUME},
        {"zero first row", zeroRow0, STATUS_BAD_COEFFICIENTS},
        {"scale 1e-4", [](WarpCall<T>& c) { c.c[0] = c.c[5] = c.c[10] = 1e-4; }, STATUS_BAD_COEFFICIENTS},
        {"determinant just inside 1e-10", [](WarpCall<T>& c) { c.c[0] = 0.99999e-10; }, STATUS_BAD_COEFFICIENTS},
        {"NaN translation", [](WarpCall<T>& c) { c.c[7] = kNaN; }, STATUS_BAD_COEFFICIENTS},
        {"NaN diagonal", [](WarpCall<T>& c) { c.c[0] = kNaN; }, STATUS_BAD_COEFFICIENTS},
        {"infinite element", [](WarpCall<T>& c) { c.c[2] = std::numeric_limits<double>::infinity(); },
         STATUS_BAD_COEFFICIENTS},
        {"inverse overflows", [](WarpCall<T>& c) { c.c[3] = 1e300, c.c[0] = 1e-9, c.c[5] = c.c[10] = 1e9; },
         STATUS_BAD_COEFFICIENTS},
    };
    // The edits start from the identity, so the determinants are easy to follow: a scale of 1e-4
    // gives 1e-12, and c[0] alone gives its own value. In the overflow row the determinant is 1e-9
    // * 1e9 * 1e9 = 1e9, well above the threshold, but the inverse translation is about 1e300 *
    // 1e9 = 1e309, more than a double can hold.
    expectStatuses(cases, VolumeSize{6, 5, 4}, VolumeSize{5, 4, 3}, 3u, INTERP_LINEAR);
}

TEST(VolumeWarpFront, StatusesInOrderAndNothingWritten) {
    core::Scope scope;
    warpStatusTable<uint8_t>();
    warpStatusTable<uint16_t>();
    warpStatusTable<float>();
}

// A source of depth 1 goes to the single-plane warp with plane 0 of both
// volumes and the 2x3 matrix of the first two rows without their z column;
// the destination region's z plays no part.
template <class T>
void warpDepth1(int32_t formatCode) {
    for (int32_t mode : {INTERP_NEAREST, INTERP_LINEAR}) {
        WarpCall<T> c(VolumeSize{9, 7, 1}, VolumeSize{8, 6, 2}, 11u, mode);
        c.srcVoi = Cuboid{1, 0, 0, 7, 7, 1};
        // The z of 5 lies past the two planes of the destination. The call must still succeed and
        // write plane 0.
        c.dstVoi = Cuboid{1, 1, 5, 6, 4, 1};
        // The z column (7, 9) and the z row (3, 1, 2) are far from the identity on purpose: if
        // they entered the result, it would differ from that of the 2x3 matrix.
        c.setLinear({0.5, 0.25, 7.0, 0.5, -0.25, 0.75, 9.0, 0.25, 3.0, 1.0, 2.0, 0.0});
        WarpCall<T> direct(VolumeSize{9, 7, 1}, VolumeSize{8, 6, 2}, 11u, mode);
        // Picks 0.5, 0.25, 0.5 and -0.25, 0.75, 0.25: elements 2 and 6, the z column, and the
        // whole third row drop out.
        const double a[6] = {c.c[0], c.c[1], c.c[3], c.c[4], c.c[5], c.c[7]};
        ASSERT_EQ(localWarpAffine2D(direct.pSrc[0], ImageSize{9, 7}, direct.srcStep, ImageRect{1, 0, 7, 7},
                                    direct.pDst[0], direct.dstStep, ImageRect{1, 1, 6, 4}, formatCode, a, mode),
                  STATUS_OK);
        const WarpCall<T> untouched(VolumeSize{9, 7, 1}, VolumeSize{8, 6, 2}, 11u, mode);
        // Rules out that the comparison below passes merely because neither call wrote anything.
        EXPECT_FALSE(direct.dst.sameBytes(untouched.dst)) << mode;
        ASSERT_EQ(c.run(), STATUS_OK) << mode;
        EXPECT_TRUE(c.dst.sameBytes(direct.dst)) << mode;
    }
}

// On a source 3 pixels high the single-plane warp lowers code 4 to 2.
template <class T>
void warpDepth1Lowered() {
    // The two calls share the seed and hence their contents, and differ only in the code. No model
    // is needed: equal results show the lowering.
    WarpCall<T> cubic(VolumeSize{9, 3, 1}, VolumeSize{8, 6, 1}, 12u, INTERP_CUBIC_LAGRANGE);
    WarpCall<T> linear(VolumeSize{9, 3, 1}, VolumeSize{8, 6, 1}, 12u, INTERP_LINEAR);
    for (WarpCall<T>* c : {&cubic, &linear}) c->setLinear({0.9, 0.2, 0, 0.5, -0.1, 1.1, 0, 0.25, 0, 0, 1, 0});
    ASSERT_EQ(cubic.run(), STATUS_OK);
    ASSERT_EQ(linear.run(), STATUS_OK);
    EXPECT_TRUE(cubic.dst.sameBytes(linear.dst));
}

TEST(VolumeWarpFront, DepthOneGoesToTheSinglePlaneWarp) {
    warpDepth1Lowered<uint8_t>();
    warpDepth1Lowered<uint16_t>();
    warpDepth1Lowered<float>();
    core::Scope scope;
    // The number names the element type to localWarpAffine2D: 0 for 8u, 16 for 16u and 8 for 32f.
    warpDepth1<uint8_t>(0);
    warpDepth1<uint16_t>(16);
    warpDepth1<float>(8);
}

TEST(VolumeWarpFront, BufferSizeQuery) {
    const Cuboid ok{0, 0, 0, 1, 1, 1};
    // The 77 marks the output as untouched; it must survive the failing queries that follow.
    int32_t size = 77;
    EXPECT_EQ(zeltWarpAffineGetBufSize(ok, ok, 1, 3, nullptr), STATUS_NULL_POINTER);
    // Channel count 2 and code 3 are wrong as well, so this also shows that sizes are checked
    // first. The later queries mend one fault at a time: the channel count is reported before the
    // code.
    EXPECT_EQ(zeltWarpAffineGetBufSize(Cuboid{0, 0, -1, 1, 1, 1}, ok, 2, 3, &size), STATUS_BAD_SIZE);
    EXPECT_EQ(zeltWarpAffineGetBufSize(ok, Cuboid{0, 0, 0, 1, 0, 1}, 2, 3, &size), STATUS_BAD_SIZE);
    EXPECT_EQ(zeltWarpAffineGetBufSize(ok, ok, 2, 3, &size), STATUS_BAD_CHANNEL_COUNT);
    EXPECT_EQ(zeltWarpAffineGetBufSize(ok, ok, 1, 3, &size), STATUS_BAD_INTERPOLATION);
    EXPECT_EQ(zeltWarpAffineGetBufSize(ok, ok, 1, INTERP_SMOOTH_EDGE | 1, &size), STATUS_BAD_INTERPOLATION);
    EXPECT_EQ(size, 77);
    for (int32_t mode : {1, 2, 4, 5, 6, 7}) {
        size = 77;
        // A region of 1000 voxels a side gives 0 like a small one, for each of the six codes.
        EXPECT_EQ(zeltWarpAffineGetBufSize(ok, Cuboid{5, 6, 7, 1000, 1000, 1000}, 1, mode, &size), STATUS_OK);
        EXPECT_EQ(size, 0);
    }
}

// The inversion against a double-precision check (M times the matrix is the
// identity), and its thresholds: a scale of 1e-3 (determinant 1e-9)
// inverts, determinants of exactly +-1e-10 pass.
TEST(VolumeWarpFront, InversionThresholdsAndAccuracy) {
    double M[12];
    // The inverse of row 1 is y = (y' - 2) / 1e-3, hence a factor of 1000 and the translation
    // -2000 in M[7].
    const double scale3[12] = {1e-3, 0, 0, 1, 0, 1e-3, 0, 2, 0, 0, 1e-3, 3};
    ASSERT_EQ(localInverseAffine3D(scale3, M), STATUS_OK);
    EXPECT_NEAR(M[0], 1000, 1e-9);
    EXPECT_NEAR(M[7], -2000, 1e-9);
    for (double d : {1e-10, -1e-10}) {
        // With ones in the rest of the diagonal the determinant is d itself with no rounding, so
        // this tests the threshold exactly: 1e-10 is accepted, while the 0.99999e-10 of the status
        // table is refused.
        const double c[12] = {d, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
        EXPECT_EQ(localInverseAffine3D(c, M), STATUS_OK) << d;
    }
    Rng r(4);
    for (int k = 0; k < 50; ++k) {
        double c[12];
        // Elements spread around 0, from -4 to 4. The fixed seed makes the fifty matrices the same
        // in each run, so the status asserted next is repeatable.
        for (double& v : c) v = (r.unit() - 0.5) * 8;
        ASSERT_EQ(localInverseAffine3D(c, M), STATUS_OK);
        // Source point of the destination image of p must be p.
        const double p[3] = {r.unit() * 10, r.unit() * 10, r.unit() * 10};
        double q[3], back[3];
        // Sends p forward through c; applying M to the result has to lead back to p, translations
        // included.
        for (int i = 0; i < 3; ++i) q[i] = c[4 * i] * p[0] + c[4 * i + 1] * p[1] + c[4 * i + 2] * p[2] + c[4 * i + 3];
        for (int i = 0; i < 3; ++i) back[i] = M[4 * i] * q[0] + M[4 * i + 1] * q[1] + M[4 * i + 2] * q[2] + M[4 * i + 3];
        double det = c[0] * (c[5] * c[10] - c[9] * c[6]) - c[1] * (c[10] * c[4] - c[6] * c[8]) +
                     c[2] * (c[9] * c[4] - c[5] * c[8]);
        // Dividing by a small determinant magnifies rounding errors beyond 1e-8, so such matrices
        // are tested for their status only.
        if (std::fabs(det) < 1e-3) continue;  // badly conditioned: no tight check
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(back[i], p[i], 1e-8) << k;
    }
    // Screen: exchanging x and y passes; NaN counts as not negligible.
    const double swap[12] = {0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0};
    // Two of the three diagonal elements are 0 and the screen still lets the matrix through,
    // unlike the cyclic exchange in the status table, whose diagonal is all 0.
    EXPECT_TRUE(localScreenAffine3D(swap));
    const double nanDiag[12] = {0, 0, 0, 0, 0, kNaN, 0, 0, 0, 0, 0, 0};
    // The same matrix with 0 in place of the NaN is the all-zero one, which the status table shows
    // refused. A NaN passes the screen, yet a whole call with a NaN on the diagonal still ends in
    // STATUS_BAD_COEFFICIENTS.
    EXPECT_TRUE(localScreenAffine3D(nanDiag));
}

template <class T>
void warpAgainstModel(uint32_t seed) {
    // One generator runs through all shapes and trials, so each trial gets its own matrix.
    Rng r(seed);
    struct Shape {
        VolumeSize s, d;
        Cuboid srcVoi, dstVoi;
        int32_t mode;
    };
    // A destination region such as (1, 2, 1) with 10x7x6 voxels in 12x10x9 leaves a border that
    // has to keep its bytes. The source region from (2, 1, 3) with 50 a side is cut to x 2 to 8, y
    // 1 to 7 and z 3 to 6.
    const Shape shapes[] = {
        {{9, 8, 7}, {12, 10, 9}, {0, 0, 0, 9, 8, 7}, {1, 2, 1, 10, 7, 6}, INTERP_NEAREST},
        {{9, 8, 7}, {12, 10, 9}, {0, 0, 0, 9, 8, 7}, {0, 0, 0, 12, 10, 9}, INTERP_LINEAR},
        {{9, 8, 7}, {12, 10, 9}, {2, 1, 3, 50, 50, 50}, {0, 0, 0, 12, 10, 9}, INTERP_LINEAR},
        {{3, 8, 7}, {6, 5, 4}, {0, 0, 0, 3, 8, 7}, {0, 0, 0, 6, 5, 4}, INTERP_CATMULL_ROM},  // trilinear
        {{9, 1, 7}, {6, 5, 4}, {0, 0, 0, 9, 1, 7}, {0, 0, 0, 6, 5, 4}, INTERP_CUBIC_BC},     // nearest
        {{9, 8, 7}, {12, 10, 9}, {0, 0, 0, 9, 8, 7}, {0, 0, 0, 12, 10, 9}, INTERP_CUBIC_LAGRANGE},
        {{9, 8, 7}, {12, 10, 9}, {0, 0, 0, 9, 8, 7}, {1, 2, 1, 10, 7, 6}, INTERP_CUBIC_BSPLINE},
        {{9, 8, 7}, {12, 10, 9}, {2, 1, 3, 50, 50, 50}, {0, 0, 0, 12, 10, 9}, INTERP_CATMULL_ROM},
        {{9, 8, 7}, {12, 10, 9}, {1, 2, 1, 5, 4, 4}, {0, 0, 0, 12, 10, 9}, INTERP_CUBIC_BC},
    };
    for (const Shape& sh : shapes)
        for (int trial = 0; trial < 4; ++trial) {
            WarpCall<T> c(sh.s, sh.d, seed + trial, sh.mode);
            c.srcVoi = sh.srcVoi;
            c.dstVoi = sh.dstVoi;
            // A rotation-like matrix with a scale and a translation.
            const double a = r.unit() * 6.28, b = r.unit() * 0.5, s = 0.7 + r.unit() * 0.6;
            // The first angle covers nearly a full turn, the second stays below 0.5 and the scale
            // lies between 0.7 and 1.3, so the matrix stays invertible and many voxels land in the
            // source. Elements of a braced list are evaluated from left to right, so the draws for
            // the translations come in a fixed order.
            c.setLinear({s * std::cos(a), -s * std::sin(a), 0.1 * b, r.unit() * 2 - 1, s * std::sin(a) * std::cos(b),
                         s * std::cos(a) * std::cos(b), -std::sin(b), r.unit() * 2 - 1, 0.2 * b, std::sin(b),
                         s * std::cos(b), r.unit() - 0.5});
            const Volume<T> e = c.expected();
            ASSERT_EQ(c.run(), STATUS_OK);
            EXPECT_TRUE(c.dst.sameBytes(e)) << "mode " << sh.mode << " trial " << trial;
        }
}

TEST(VolumeWarpFront, WholeCallsEqualModel) {
    core::Scope scope;
    core::setNumThreads(1);
    warpAgainstModel<uint8_t>(40);
    warpAgainstModel<uint16_t>(50);
    warpAgainstModel<float>(60);
}

// The identity with nearest copies the region voxel for voxel and leaves the
// rest; exchanging x and y transposes; the buffer argument plays no part;
// nothing is allocated.
TEST(VolumeWarpFront, IdentityCopyAndAxisExchange) {
    core::Scope scope;
    WarpCall<uint16_t> c(VolumeSize{8, 8, 6}, VolumeSize{8, 8, 6}, 7, INTERP_NEAREST);
    // The same region on both sides, x 1 to 5, y 2 to 5 and z 1 to 3, which the condition in the
    // loop spells out with exclusive ends.
    c.srcVoi = c.dstVoi = Cuboid{1, 2, 1, 5, 4, 3};
    const Volume<uint16_t> before = c.dst;
    const int64_t calls = core::counters().mallocCalls;
    ASSERT_EQ(c.run(), STATUS_OK);
    EXPECT_EQ(core::counters().mallocCalls, calls);
    for (int32_t z = 0; z < 6; ++z)
        for (int32_t y = 0; y < 8; ++y)
            for (int32_t x = 0; x < 8; ++x) {
                const bool in = x >= 1 && x < 6 && y >= 2 && y < 6 && z >= 1 && z < 4;
                ASSERT_EQ(c.dst.at(x, y, z), in ? c.src.at(x, y, z) : before.at(x, y, z)) << x << y << z;
            }
    // Width and height are swapped between source and destination. The sample points are whole
    // numbers, so the trilinear result is the source voxel itself and can be compared exactly.
    WarpCall<float> t(VolumeSize{7, 5, 3}, VolumeSize{5, 7, 3}, 8, INTERP_LINEAR);
    t.setLinear({0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0});
    uint8_t junk[4];
    // A non-null pointer to four bytes that are never set; the result must be the same as with
    // null.
    t.pBuffer = junk;
    ASSERT_EQ(t.run(), STATUS_OK);
    for (int32_t z = 0; z < 3; ++z)
        for (int32_t y = 0; y < 7; ++y)
            for (int32_t x = 0; x < 5; ++x) ASSERT_EQ(t.dst.at(x, y, z), t.src.at(y, x, z));
}

TEST(VolumeWarpFront, NaNCoefficientWritesNothing) {
    core::Scope scope;
    WarpCall<float> c(VolumeSize{6, 6, 6}, VolumeSize{6, 6, 6}, 8, INTERP_LINEAR);
    // The z factor of the second row, off the diagonal and not a translation, which the status
    // table does not cover.
    c.c[6] = kNaN;
    const std::vector<uint8_t> before = c.dst.block;
    EXPECT_EQ(c.run(), STATUS_BAD_COEFFICIENTS);
    EXPECT_TRUE(c.dst.block == before);
}

TEST(VolumeWarpFront, FarSidesPastInt32EndAtInt32Max) {
    // The last index is start + size - 1: 3 + 1 - 1 = 3 for y, while INT32_MAX - 5 + 99 does not
    // fit in 32 bits and has to end at INT32_MAX rather than wrap to a negative number.
    const VoxelBounds b = localVoxelBounds(INT32_MAX - 5, 3, INT32_MAX, 100, 1, INT32_MAX);
    EXPECT_EQ(b.x1, INT32_MAX);
    EXPECT_EQ(b.y1, 3);
    EXPECT_EQ(b.z1, INT32_MAX);
#if defined(__x86_64__)
    // A destination row whose last voxel is x = INT32_MAX: the walk ends there.
    core::Scope scope;
    WarpCall<uint8_t> c(VolumeSize{8, 2, 2}, VolumeSize{8, 2, 2}, 9, INTERP_NEAREST);
    std::vector<uint8_t> row(8, 0xEE);
    // Shifted back so that index INT32_MAX - 5 of the plane is row[0]. The six voxels up to
    // INT32_MAX then fall on row[0] to row[5], with no need for a row of two billion bytes.
    uint8_t* plane = row.data() - (ptrdiff_t(INT32_MAX) - 5);
    std::vector<uint8_t*> planes = {plane, plane};
    c.pDst = planes.data();
    // The width of 100 runs past INT32_MAX; only six voxels remain after the cut.
    c.dstVoi = Cuboid{INT32_MAX - 5, 0, 0, 100, 1, 1};
    // Moves source x = 0 to the start of the region, so the row receives source voxels 0 to 5.
    c.c[3] = double(INT32_MAX) - 5;
    ASSERT_EQ(c.run(), STATUS_OK);
    for (int32_t x = 0; x < 6; ++x) EXPECT_EQ(row[x], c.src.at(x, 0, 0));
    // The byte just after x = INT32_MAX keeps its mark, which shows that the walk stopped and did
    // not go round.
    EXPECT_EQ(row[6], 0xEE);
#endif
}

#if defined(__i386__)
TEST(VolumeWarpRemapExports, RemoveTheirArguments) {
    // Zeros for the longest list, 22 words; the calls with fewer arguments use the front of it.
    const uint32_t args[22] = {0};
    // Null pointers: every export returns at its first check.
    EXPECT_EQ(zelt_test::calleePoppedBytes(reinterpret_cast<const void*>(&zeltRemap_8u_C1PV), args, 21), 84);
    EXPECT_EQ(zelt_test::calleePoppedBytes(reinterpret_cast<const void*>(&zeltRemap_16u_C1PV), args, 21), 84);
    EXPECT_EQ(zelt_test::calleePoppedBytes(reinterpret_cast<const void*>(&zeltRemap_32f_C1PV), args, 21), 84);
    // Structures are passed by value and count word by word. The warp has 1 + 3 + 1 + 6 for the
    // source, 1 + 1 + 6 for the destination, then coefficients, code and buffer: 22 words, 88
    // bytes. The remap has 21 words, 84 bytes.
    EXPECT_EQ(zelt_test::calleePoppedBytes(reinterpret_cast<const void*>(&zeltWarpAffine_8u_C1PV), args, 22), 88);
    EXPECT_EQ(zelt_test::calleePoppedBytes(reinterpret_cast<const void*>(&zeltWarpAffine_16u_C1PV), args, 22), 88);
    EXPECT_EQ(zelt_test::calleePoppedBytes(reinterpret_cast<const void*>(&zeltWarpAffine_32f_C1PV), args, 22), 88);
    // Two regions of six words, then channel count, code and output pointer: 15 words, 60 bytes.
    EXPECT_EQ(zelt_test::calleePoppedBytes(reinterpret_cast<const void*>(&zeltWarpAffineGetBufSize), args, 15), 60);
}
#endif

}  // namespace
