// The volume filter's exports: the buffer size, the order of the checks, the
// convolution against the scalar model on every path with its margins read
// and nothing beyond them, and the slabs over threads.
#include <gtest/gtest.h>
#include <omp.h>

#include <climits>
#include <cstring>
#include <random>
#include <vector>

#include "support/test_util.h"
#include "support/zelcore_double.h"
#include "volume/filter/filter.h"
#include "volume/filter_model_helper.h"
#include "volume/plane_split.h"
#include "zelt.h"

namespace {

namespace core = zeltcore_double;
namespace fm = filter_model;
using zelt_test::GuardedArray;

struct Case {
    const char* name;
    int32_t w, h, d, kw, kh, kd, ax, ay, az, divisor;
    int32_t extraStep = 0;  // elements of padding per source row
    bool oddStep = false;   // byte steps one above the even value
    bool negative = false;  // rows stored bottom up (negative steps)
    int32_t special = 0;    // 1: a coefficient 32767 (float path)
};

std::vector<int32_t> kernelFor(const Case& c, std::mt19937& rng) {
    const int32_t n = c.kw * c.kh * c.kd;
    // Magnitudes adding to at most 65535 keep the packed paths exact.
    const int32_t bound = 65535 / n / 2 > 1000 ? 1000 : 65535 / n / 2;
    std::uniform_int_distribution<int32_t> u(-bound, bound);
    std::vector<int32_t> k(static_cast<size_t>(n));
    for (int32_t& v : k) v = u(rng);
    k[static_cast<size_t>(n / 2)] = 2 * bound + 3;
    if (c.special == 1) k[0] = 32767;
    return k;
}

struct FilterRun {
    ZeltStatus status;
    std::vector<int16_t> voxels;
    bool canaries, bufferGuards;
};

// Runs the filter on a random source into a fresh destination, in a buffer of
// exactly the queried size; the model result comes back in *model.
FilterRun runCase(const Case& c, uint32_t seed, int32_t threads, std::vector<int16_t>* model = nullptr,
            bool pointersFromPage = false) {
    std::mt19937 rng(seed);
    core::setNumThreads(threads);
    std::unique_ptr<fm::Volume> src =
        fm::sourceFor(c.w, c.h, c.d, c.kw, c.kh, c.kd, c.ax, c.ay, c.az, c.extraStep, c.negative, pointersFromPage);
    std::uniform_int_distribution<int32_t> u(-32768, 32767);
    src->fill([&](int32_t, int32_t, int32_t) { return u(rng); });
    const std::vector<int32_t> k = kernelFor(c, rng);
    fm::Dest dst(c.w, c.h, c.d, c.w + 3, c.negative);
    int32_t size = -1;
    EXPECT_EQ(zeltFilterGetBufSize(VolumeSize{c.w, c.h, c.d}, VolumeSize{c.kw, c.kh, c.kd}, 1, &size), STATUS_OK);
    GuardedArray<uint8_t> buffer(static_cast<size_t>(size), 3);
    const int32_t odd = c.oddStep ? 1 : 0;
    const int32_t srcStep = static_cast<int32_t>(2 * src->step) + odd, dstStep = static_cast<int32_t>(2 * dst.step) + odd;
    FilterRun r;
    r.status = zeltFilter_16s_C1PV(src->planes(), srcStep, dst.planes(), dstStep, VolumeSize{c.w, c.h, c.d}, k.data(),
                                   VolumeSize{c.kw, c.kh, c.kd}, Point3D{c.ax, c.ay, c.az}, c.divisor, buffer.data());
    for (int32_t z = 0; z < c.d; ++z)
        for (int32_t y = 0; y < c.h; ++y)
            for (int32_t x = 0; x < c.w; ++x) r.voxels.push_back(dst.at(x, y, z));
    r.canaries = dst.canariesIntact();
    r.bufferGuards = buffer.guardsIntact();
    if (model) {
        fm::Dest m(c.w, c.h, c.d, c.w, false);
        fm::filter(src->planes(), src->step, m.planes(), m.step, c.w, c.h, c.d, k.data(), c.kw, c.kh, c.kd, c.ax,
                   c.ay, c.az, c.divisor, fm::path(k.data(), c.kw, c.kh, c.kd, c.w));
        model->clear();
        for (int32_t z = 0; z < c.d; ++z)
            for (int32_t y = 0; y < c.h; ++y)
                for (int32_t x = 0; x < c.w; ++x) model->push_back(m.at(x, y, z));
    }
    core::setNumThreads(0);
    return r;
}

TEST(FilterFront, BufferSizes) {
    core::Scope scope;
    for (int32_t n : {1, 4}) {
        core::setNumThreads(n);
        const struct { VolumeSize v, k; int32_t expect; } cases[] = {
            {{1, 1, 1}, {1, 1, 1}, 160}, {{100, 7, 3}, {3, 3, 3}, 1088}, {{256, 256, 64}, {5, 5, 5}, 3488}};
        for (const auto& c : cases) {
            int32_t size = -1;
            EXPECT_EQ(zeltFilterGetBufSize(c.v, c.k, 1, &size), STATUS_OK);
            EXPECT_EQ(size, c.expect * n);
        }
    }
}

// A size beyond the int32 range is refused by the query and by the filter,
// which then writes nothing and reads no argument array.
TEST(FilterFront, SizeBeyondInt32IsRefused) {
    core::Scope scope;
    const VolumeSize wide{1 << 27, 1, 1}, one{1, 1, 1};
    int32_t size = 77;
    core::setNumThreads(1);
    EXPECT_EQ(zeltFilterGetBufSize(wide, one, 1, &size), STATUS_OK);
    EXPECT_EQ(size, 32 + (1 << 29) + 64);
    core::setNumThreads(4);
    size = 77;
    EXPECT_EQ(zeltFilterGetBufSize(wide, one, 1, &size), STATUS_BAD_SIZE);
    EXPECT_EQ(size, 77);
    EXPECT_EQ(zeltFilterGetBufSize(VolumeSize{16, 16, 16}, VolumeSize{1000, 1000, 200}, 1, &size), STATUS_BAD_SIZE);
    EXPECT_EQ(size, 77);

    int16_t plane[4] = {1, 2, 3, 4};
    const int16_t* src[1] = {plane};
    int16_t* dst[1] = {plane};
    int32_t k = 1;
    uint8_t buf[16];
    EXPECT_EQ(zeltFilter_16s_C1PV(src, 8, dst, 8, wide, &k, one, Point3D{0, 0, 0}, 1, buf), STATUS_BAD_SIZE);
    EXPECT_EQ(zeltFilter_16s_C1PV(src, 8, dst, 8, VolumeSize{16, 16, 16}, &k, VolumeSize{1000, 1000, 200},
                                  Point3D{0, 0, 0}, 1, buf),
              STATUS_BAD_SIZE);
    EXPECT_EQ(plane[0], 1);
}

TEST(FilterFront, ChecksInOrder) {
    core::Scope scope;
    int16_t plane[64] = {};
    for (int16_t& v : plane) v = 99;
    const int16_t* src[1] = {plane};
    int16_t* dst[1] = {plane};
    int32_t k = 1;
    uint8_t buf[256];
    const VolumeSize v{2, 2, 1}, k1{1, 1, 1};
    const Point3D a{0, 0, 0};
    const struct { const char* name; bool s, d, kk, b; VolumeSize vol, ker; int32_t divisor; ZeltStatus expect; } cases[] = {
        {"null source", false, true, true, true, v, k1, 1, STATUS_NULL_POINTER},
        {"null destination", true, false, true, true, v, k1, 1, STATUS_NULL_POINTER},
        {"null kernel", true, true, false, true, v, k1, 1, STATUS_NULL_POINTER},
        {"null buffer", true, true, true, false, v, k1, 1, STATUS_NULL_POINTER},
        {"null buffer, width 0", true, true, true, false, {0, 2, 1}, k1, 1, STATUS_NULL_POINTER},
        {"width 0", true, true, true, true, {0, 2, 1}, k1, 1, STATUS_BAD_SIZE},
        {"depth -1", true, true, true, true, {2, 2, -1}, k1, 1, STATUS_BAD_SIZE},
        {"kernel depth 0", true, true, true, true, v, {1, 1, 0}, 1, STATUS_BAD_SIZE},
        {"divisor 0", true, true, true, true, v, k1, 0, STATUS_BAD_SIZE},
        {"null kernel, divisor 0", true, true, false, true, v, k1, 0, STATUS_NULL_POINTER},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(zeltFilter_16s_C1PV(c.s ? src : nullptr, 4, c.d ? dst : nullptr, 4, c.vol, c.kk ? &k : nullptr,
                                      c.ker, a, c.divisor, c.b ? buf : nullptr),
                  c.expect)
            << c.name;
        EXPECT_EQ(plane[0], 99) << c.name;
    }
    int32_t size = 5;
    EXPECT_EQ(zeltFilterGetBufSize(v, k1, 1, nullptr), STATUS_NULL_POINTER);
    EXPECT_EQ(zeltFilterGetBufSize(VolumeSize{0, 1, 1}, k1, 2, &size), STATUS_BAD_SIZE);
    EXPECT_EQ(zeltFilterGetBufSize(v, VolumeSize{1, 0, 1}, 1, &size), STATUS_BAD_SIZE);
    EXPECT_EQ(zeltFilterGetBufSize(v, k1, 2, &size), STATUS_BAD_CHANNEL_COUNT);
    EXPECT_EQ(zeltFilterGetBufSize(v, k1, 0, &size), STATUS_BAD_CHANNEL_COUNT);
    EXPECT_EQ(size, 5);
}

// Every path against the model: anchors inside and outside the kernel, odd
// and negative steps, the four divisor modes; the source planes and the
// pointer array hold only the voxels the formula reaches.
TEST(FilterFront, EqualsTheModel) {
    core::Scope scope;
    const Case cases[] = {
        {"1x1x1 copy", 21, 3, 2, 1, 1, 1, 0, 0, 0, 1},
        {"1x1x1 shift", 21, 3, 2, 1, 1, 1, 1, 0, 0, 1},
        {"3x3x3 centre", 37, 5, 3, 3, 3, 3, 1, 1, 1, 6},
        {"3x3x3 corner, shift", 16, 4, 2, 3, 3, 3, 0, 2, 0, 8},
        {"3x3x3 outside", 23, 3, 3, 3, 3, 3, -2, 4, 3, -3},
        {"3x3x3 odd steps", 29, 4, 2, 3, 3, 3, 1, 1, 1, 1, 3, true},
        {"3x3x3 negative steps", 29, 4, 2, 3, 3, 3, 1, 1, 1, 14, 0, false, true},
        {"3x3x3 negative odd", 17, 3, 2, 3, 3, 3, 2, 0, 1, -1, 1, true, true},
        {"3x3x3 float", 20, 3, 2, 3, 3, 3, 1, 1, 1, 7, 0, false, false, 1},
        {"3x3x3 narrow float", 15, 3, 2, 3, 3, 3, 1, 1, 1, 4},
        {"5x5x5", 33, 3, 2, 5, 5, 5, 2, 2, 2, 125},
        {"5x5x5 float odd", 15, 3, 2, 5, 5, 5, 4, 0, 1, 16, 1, true},
        {"5x5x5 outside, negative", 18, 2, 2, 5, 5, 5, 6, -1, 2, -9, 2, false, true},
        {"7x7x7", 24, 3, 2, 7, 7, 7, 3, 3, 3, 343},
        {"7x7x7 shift", 50, 2, 2, 7, 7, 7, 0, 6, 6, 64, 0, false, true},
        {"3x3x5", 19, 4, 3, 3, 3, 5, 1, 1, 2, 45},
        {"3x3x5 odd, outside", 40, 3, 2, 3, 3, 5, 5, -2, 0, 2, 1, true},
        {"2x3x3", 19, 4, 3, 2, 3, 3, 1, 1, 1, 18},
        {"2x3x3 negative", 31, 3, 2, 2, 3, 3, -1, 3, 0, 1, 0, true, true},
        {"4x1x2", 17, 2, 2, 4, 1, 2, 2, 0, 1, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<int16_t> model;
        const FilterRun r = runCase(c, 11, 1, &model);
        ASSERT_EQ(r.status, STATUS_OK);
        EXPECT_TRUE(r.canaries);
        EXPECT_TRUE(r.bufferGuards);
        EXPECT_TRUE(r.voxels == model);
    }
}

// The 3x3x3 kernel at (1, 1, 1) reads the plane pointers pSrc[-1] and
// pSrc[d] and nothing beyond (the pointer array starts, or ends, at an
// inaccessible page).
TEST(FilterFront, MarginPointersAreReadAndNothingBeyond) {
    core::Scope scope;
    const Case c{"3x3x3", 16, 3, 4, 3, 3, 3, 1, 1, 1, 27};
    for (bool fromPage : {false, true}) {
        std::vector<int16_t> model;
        const FilterRun r = runCase(c, 4, 1, &model, fromPage);
        EXPECT_EQ(r.status, STATUS_OK);
        EXPECT_TRUE(r.voxels == model);
    }
}

TEST(FilterFront, UnitKernelCopiesAndShifts) {
    core::Scope scope;
    for (int32_t ax : {0, 1}) {
        std::unique_ptr<fm::Volume> src = fm::sourceFor(9, 2, 2, 1, 1, 1, ax, 0, 0);
        src->fill([](int32_t x, int32_t y, int32_t z) { return 100 * z + 10 * y + x - 500; });
        fm::Dest dst(9, 2, 2, 9);
        const int32_t k = 1;
        uint8_t buf[256];
        core::setNumThreads(1);
        ASSERT_EQ(zeltFilter_16s_C1PV(src->planes(), static_cast<int32_t>(2 * src->step), dst.planes(), 18,
                                      VolumeSize{9, 2, 2}, &k, VolumeSize{1, 1, 1}, Point3D{ax, 0, 0}, 1, buf),
                  STATUS_OK);
        for (int32_t z = 0; z < 2; ++z)
            for (int32_t y = 0; y < 2; ++y)
                for (int32_t x = 0; x < 9; ++x) ASSERT_EQ(dst.at(x, y, z), 100 * z + 10 * y + x + ax - 500);
    }
}

// One voxel's whole volume run through the filter: a kernel over a source of
// ones gives its coefficient sum as every voxel's sum.
int16_t sumOfOnes(const std::vector<int32_t>& k, int32_t kw, int32_t kh, int32_t kd, int32_t divisor, int16_t value = 1,
                  int32_t w = 16) {
    std::unique_ptr<fm::Volume> src = fm::sourceFor(w, 1, 1, kw, kh, kd, 0, 0, 0);
    src->fill([&](int32_t, int32_t, int32_t) { return value; });
    fm::Dest dst(w, 1, 1, w);
    core::setNumThreads(1);
    std::vector<uint8_t> buf(static_cast<size_t>(localFilterSliceBytes(w, kw, kh, kd)));
    EXPECT_EQ(zeltFilter_16s_C1PV(src->planes(), static_cast<int32_t>(2 * src->step), dst.planes(), 2 * w,
                                  VolumeSize{w, 1, 1}, k.data(), VolumeSize{kw, kh, kd}, Point3D{0, 0, 0}, divisor,
                                  buf.data()),
              STATUS_OK);
    for (int32_t x = 1; x < w; ++x) EXPECT_EQ(dst.at(x, 0, 0), dst.at(0, 0, 0));
    return dst.at(0, 0, 0);
}

std::vector<int32_t> kernelWithSum(int32_t n, int32_t sum) {
    std::vector<int32_t> k(static_cast<size_t>(n), 1);
    k[0] = sum - (n - 1);
    return k;
}

// A quotient of exactly 6.5: the packed paths multiply by the single-precision
// reciprocal of 14 (rounding past 6.5), the 64-bit path divides exactly.
TEST(FilterFront, PathsRoundTheSameSumDifferently) {
    core::Scope scope;
    EXPECT_EQ(sumOfOnes(kernelWithSum(45, 91), 3, 3, 5, 14), 7);
    EXPECT_EQ(sumOfOnes(kernelWithSum(27, 91), 3, 3, 3, 14), 7);
    EXPECT_EQ(sumOfOnes(kernelWithSum(18, 91), 2, 3, 3, 14), 6);
    EXPECT_EQ(sumOfOnes(kernelWithSum(45, 105), 3, 3, 5, 14), 8);
    EXPECT_EQ(sumOfOnes(kernelWithSum(18, 105), 2, 3, 3, 14), 8);
    // The float path: 91 / 14 through 1/14 in single precision, as packed.
    EXPECT_EQ(sumOfOnes(kernelWithSum(27, 91), 3, 3, 3, 14, 1, 15), 7);
    // Divisor -1 negates, saturated, on every path.
    std::vector<int32_t> centre(27, 0);
    centre[13] = 1;
    EXPECT_EQ(sumOfOnes(centre, 3, 3, 3, -1, -32768), 32767);
    EXPECT_EQ(sumOfOnes(centre, 3, 3, 3, -1, 5), -5);
    EXPECT_EQ(sumOfOnes(centre, 3, 3, 3, -1, -32768, 15), 32767);
    EXPECT_EQ(sumOfOnes({1}, 1, 1, 1, -1, -32768), 32767);
    EXPECT_EQ(sumOfOnes({1}, 1, 1, 1, -1, 32767), -32767);
    // Shift mode: 12 / 8 and 20 / 8 both round to 2.
    EXPECT_EQ(sumOfOnes(kernelWithSum(27, 12), 3, 3, 3, 8), 2);
    EXPECT_EQ(sumOfOnes(kernelWithSum(27, 20), 3, 3, 3, 8), 2);
    EXPECT_EQ(sumOfOnes(kernelWithSum(18, 20), 2, 3, 3, 8), 2);
    // Three coefficients 32766 over sources of 32767: the sum 3 220 930 566
    // would wrap as a 32-bit sum; the magnitudes (98298) send the kernel to
    // the exact 64-bit sums: / 2^17 = 24573.7.
    std::vector<int32_t> big(27, 0);
    big[0] = big[1] = big[2] = 32766;
    EXPECT_EQ(sumOfOnes(big, 3, 3, 3, 1 << 17, 32767), 24574);
}

TEST(FilterFront, PlaneRunsOfTheSplit) {
    const int32_t four[] = {4, 4, 4, 5};
    for (int32_t t = 0; t < 4; ++t) {
        EXPECT_EQ(localPlaneRun(0, 17, t, 4).count, four[t]);
        EXPECT_EQ(localPlaneRun(0, 17, t, 4).first, 4 * t);
    }
    for (int32_t t = 0; t < 32; ++t) EXPECT_EQ(localPlaneRun(0, 16, t, 32).count, t == 31 ? 16 : 0);
}

// Parallel runs equal the serial one in exactly the queried buffer, every
// thread using its own slice (also the threads that get no plane); nothing
// is allocated and the thread count is read once.
TEST(FilterFront, ParallelEqualsSerial) {
    core::Scope scope;
    const Case cases[] = {{"3x3x3", 16, 16, 17, 3, 3, 3, 1, 1, 1, 6}, {"3x3x5", 17, 16, 16, 3, 3, 5, 1, 2, 0, 8},
                          {"2x3x3", 16, 17, 16, 2, 3, 3, 0, 1, 1, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<int16_t> model;
        const FilterRun serial = runCase(c, 21, 1, &model);
        EXPECT_TRUE(serial.voxels == model);
        for (int32_t n : {2, 3, 4, 7, 32}) {
            const core::Counters before = core::counters();
            const FilterRun r = runCase(c, 21, n);
            const core::Counters after = core::counters();
            EXPECT_EQ(r.status, STATUS_OK) << n;
            EXPECT_TRUE(r.canaries) << n;
            EXPECT_TRUE(r.bufferGuards) << n;
            EXPECT_TRUE(r.voxels == serial.voxels) << n;
            EXPECT_EQ(after.mallocCalls, before.mallocCalls);
            EXPECT_EQ(after.threadQueries - before.threadQueries, 2);  // the size query and the filter
        }
    }
}

// Filters one 3x3x3 volume with a buffer of sentinel bytes and reports, per
// slice of the size S * threads, whether its bytes were touched.
std::vector<bool> slicesUsed(int32_t w, int32_t h, int32_t d, int32_t threads) {
    std::unique_ptr<fm::Volume> src = fm::sourceFor(w, h, d, 3, 3, 3, 1, 1, 1);
    src->fill([](int32_t x, int32_t y, int32_t z) { return x + y - z; });
    fm::Dest dst(w, h, d, w);
    std::vector<int32_t> k(27, 1);
    core::setNumThreads(threads);
    int32_t size = 0;
    EXPECT_EQ(zeltFilterGetBufSize(VolumeSize{w, h, d}, VolumeSize{3, 3, 3}, 1, &size), STATUS_OK);
    std::vector<uint8_t> buf(static_cast<size_t>(size), 0xC3);
    EXPECT_EQ(zeltFilter_16s_C1PV(src->planes(), static_cast<int32_t>(2 * src->step), dst.planes(), 2 * w,
                                  VolumeSize{w, h, d}, k.data(), VolumeSize{3, 3, 3}, Point3D{1, 1, 1}, 27, buf.data()),
              STATUS_OK);
    std::vector<bool> used;
    for (int32_t t = 0; t < threads; ++t) {
        const int64_t lo = localSliceOffset(size, t, threads), hi = localSliceOffset(size, t + 1, threads);
        bool u = false;
        for (int64_t i = lo; i < hi; ++i) u = u || buf[static_cast<size_t>(i)] != 0xC3;
        used.push_back(u);
    }
    core::setNumThreads(0);
    return used;
}

TEST(FilterFront, SmallVolumesRunSeriallyInTheFirstSlice) {
    core::Scope scope;
    EXPECT_EQ(slicesUsed(15, 16, 16, 4), (std::vector<bool>{true, false, false, false}));
    EXPECT_EQ(slicesUsed(16, 16, 15, 4), (std::vector<bool>{true, false, false, false}));
    EXPECT_EQ(slicesUsed(16, 16, 16, 4), (std::vector<bool>{true, true, true, true}));
    EXPECT_EQ(slicesUsed(16, 16, 16, 32), std::vector<bool>(32, true));
}

// From inside an active region with nesting disabled the runtime gives the
// filter's region one thread, which takes every plane in slice 0.
TEST(FilterFront, RuntimeRefusingToForkGivesTheSerialResult) {
    core::Scope scope;
    const Case c{"3x3x3", 16, 16, 16, 3, 3, 3, 1, 1, 1, 10};
    const FilterRun serial = runCase(c, 8, 1);
    const int levels = omp_get_max_active_levels();
    omp_set_max_active_levels(1);
    FilterRun nested[2];
#pragma omp parallel num_threads(2)
    nested[omp_get_thread_num()] = runCase(c, 8, 4);
    omp_set_max_active_levels(levels);
    for (const FilterRun& r : nested) {
        EXPECT_EQ(r.status, STATUS_OK);
        EXPECT_TRUE(r.bufferGuards);
        EXPECT_TRUE(r.voxels == serial.voxels);
    }
}

#if defined(__i386__)
// The exports remove their own arguments (standard call): 16 and 8 words.
TEST(FilterFront, CalleeRemovesArguments) {
    uint32_t words[16] = {};  // null pointers: both return at once
    EXPECT_EQ(zelt_test::calleePoppedBytes(reinterpret_cast<const void*>(&zeltFilter_16s_C1PV), words, 16), 64);
    EXPECT_EQ(zelt_test::calleePoppedBytes(reinterpret_cast<const void*>(&zeltFilterGetBufSize), words, 8), 32);
}
#endif

}  // namespace
