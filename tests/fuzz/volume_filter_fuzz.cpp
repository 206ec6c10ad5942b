// Fuzz target: the volume filter and its buffer-size query.  Volume and
// kernel sizes (sometimes below 1), anchors inside and outside the kernel,
// divisors (0, powers of two, negative, the extremes), coefficients from
// small to the int32 extremes, steps with padding, odd and negative, and
// thread counts come from the input.  Every source plane holds exactly the
// voxels the kernel reaches and ends at an inaccessible page, as does the
// plane-pointer array; the work buffer is exactly the queried size.  A
// success equals the scalar model; a failure writes nothing.
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "fuzz/fuzz_input.h"
#include "support/zelcore_double.h"
#include "volume/filter_model_helper.h"
#include "zelt.h"

namespace {
using namespace zelt_fuzz;
namespace core = zeltcore_double;
namespace fm = filter_model;

// Bytes below 220 pick from the table by remainder, so 29 gives index 13, the zero divisor that
// the filter must refuse. The remaining bytes take an arbitrary 32-bit value.
int32_t pickDivisor(Input& in) {
    static const int32_t common[] = {1, 2, 8, 1 << 30, 3, 6, 14, 27, -1, -2, -8, INT32_MIN, INT32_MAX, 0, 125, 343};
    const uint8_t s = in.byte();
    return s < 220 ? common[s % 16] : in.take<int32_t>();
}

// The caller draws mode once per kernel, so all coefficients of a kernel come from the same
// distribution. Mode 2 mixes small values with an occasional extreme from the table, and mode 3
// takes any 32-bit value.
int32_t pickCoef(Input& in, uint8_t mode) {
    static const int32_t edges[] = {32766, -32767, 32767, -32768, 0, 1, -1, INT32_MAX, INT32_MIN, 65536};
    switch (mode % 4) {
        case 0: return in.range(-40, 40);
        case 1: return in.range(-2000, 2000);
        case 2: return in.byte() < 200 ? in.range(-300, 300) : edges[in.byte() % 10];
        default: return in.take<int32_t>();
    }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Input in(data, size);
    core::Scope scope;
    core::setNumThreads(in.range(1, 4));
    const bool big = (in.byte() & 7) == 0;  // large enough for the threads
    VolumeSize v = {in.range(1, big ? 20 : 40), in.range(1, big ? 18 : 5), in.range(1, big ? 18 : 6)};
    // Raises each side to at least 16, so a big volume has no fewer than 4096 voxels.
    if (big) v = {v.width < 16 ? 16 : v.width, v.height < 16 ? 16 : v.height, v.depth < 16 ? 16 : v.depth};
    VolumeSize k = {in.range(1, 7), in.range(1, 7), in.range(1, 7)};
    if (in.byte() < 90) k = in.flag() ? VolumeSize{3, 3, 3} : VolumeSize{5, 5, 5};
    const bool badSize = (in.byte() & 31) == 0;
    // Comes after the size adjustments above, which would otherwise overwrite the zero or negative
    // side.
    if (badSize) (in.flag() ? v.width : k.depth) = -in.range(0, 3);
    // Kernel sides run from 1 to 7, so -2 to 8 reaches past both ends of even the largest kernel.
    const Point3D a = {in.range(-2, 8), in.range(-2, 8), in.range(-2, 8)};
    const int32_t divisor = pickDivisor(in);
    const bool odd = in.flag(), negative = in.flag();
    const int32_t pad = in.range(0, 3);
    const int nullArg = (in.byte() & 15) == 0 ? in.range(1, 4) : 0;

    int32_t bufSize = -1;
    const ZeltStatus bs = zeltFilterGetBufSize(v, k, 1, &bufSize);
    if (badSize) {
        // A refused query must leave the -1 in bufSize. No volume can be built for such sizes, so
        // the filter is then called on small local arrays.
        ZELT_FUZZ_CHECK(bs == STATUS_BAD_SIZE && bufSize == -1);
        int16_t plane[8] = {7, 7, 7, 7, 7, 7, 7, 7};
        const int16_t* sp[1] = {plane};
        int16_t* dp[1] = {plane};
        const int32_t coef = 1;
        uint8_t buf[8];
        const ZeltStatus st = zeltFilter_16s_C1PV(nullArg == 1 ? nullptr : sp, 2, nullArg == 2 ? nullptr : dp, 2, v,
                                                  nullArg == 3 ? nullptr : &coef, k, a, divisor,
                                                  nullArg == 4 ? nullptr : buf);
        // A null pointer takes precedence over a bad size: a null kernel with width 0 must report
        // STATUS_NULL_POINTER.
        ZELT_FUZZ_CHECK(st == (nullArg ? STATUS_NULL_POINTER : STATUS_BAD_SIZE));
        ZELT_FUZZ_CHECK(plane[0] == 7);
        return 0;
    }
    ZELT_FUZZ_CHECK(bs == STATUS_OK && bufSize > 0);

    std::unique_ptr<fm::Volume> src = fm::sourceFor(v.width, v.height, v.depth, k.width, k.height, k.depth, a.x, a.y,
                                                    a.z, pad, negative, in.flag());
    const uint8_t fillMode = in.byte();
    src->fill([&](int32_t, int32_t, int32_t) {
        return fillMode & 1 ? static_cast<int32_t>(in.take<int16_t>()) : in.range(-300, 300);
    });
    std::vector<int32_t> kernel(static_cast<size_t>(k.width * k.height * k.depth));
    const uint8_t coefMode = in.byte();
    for (int32_t& c : kernel) c = pickCoef(in, coefMode);
    fm::Dest dst(v.width, v.height, v.depth, v.width + in.range(0, 2), negative);
    Exact buffer(static_cast<size_t>(bufSize), in.byte() & 63);
    // Helper steps count voxels and the call takes bytes, so odd adds half a voxel. The model
    // below uses the plain step, so the extra byte must have no effect: 41 has to act as 40, and
    // -39 as -40, which means rounding down and not towards zero.
    const int32_t extra = odd ? 1 : 0;
    if (std::getenv("ZELT_FUZZ_VERBOSE"))
        std::fprintf(stderr, "vol %dx%dx%d kernel %dx%dx%d anchor %d,%d,%d divisor %d odd %d neg %d null %d\n",
                     v.width, v.height, v.depth, k.width, k.height, k.depth, a.x, a.y, a.z, divisor, odd, negative,
                     nullArg);
    const ZeltStatus st = zeltFilter_16s_C1PV(
        nullArg == 1 ? nullptr : src->planes(), static_cast<int32_t>(2 * src->step) + extra,
        nullArg == 2 ? nullptr : dst.planes(), static_cast<int32_t>(2 * dst.step) + extra, v,
        nullArg == 3 ? nullptr : kernel.data(), k, a, divisor, nullArg == 4 ? nullptr : buffer.get<uint8_t>());
    // Checked before the status is looked at, so it covers failing calls as well as successful
    // ones.
    ZELT_FUZZ_CHECK(dst.canariesIntact());
    // The order of these branches sets the precedence: a null pointer combined with divisor 0 must
    // report the null. Any other combination, including an anchor outside the kernel or a divisor
    // of INT32_MIN, has to succeed.
    if (nullArg) {
        ZELT_FUZZ_CHECK(st == STATUS_NULL_POINTER);
    } else if (divisor == 0) {
        ZELT_FUZZ_CHECK(st == STATUS_BAD_SIZE);
    } else {
        ZELT_FUZZ_CHECK(st == STATUS_OK);
    }
    if (st != STATUS_OK) {
        for (int32_t z = 0; z < v.depth; ++z)
            for (int32_t y = 0; y < v.height; ++y)
                for (int32_t x = 0; x < v.width; ++x) ZELT_FUZZ_CHECK(dst.at(x, y, z) == fm::Dest::kCanary);
        return 0;
    }
    // The model has no row padding while dst may have some, so results are compared by coordinates
    // and not as raw memory.
    fm::Dest model(v.width, v.height, v.depth, v.width);
    // The path handed to the model depends on the coefficients, kernel size and width, not on the
    // thread count. Results must therefore be the same for any number of threads, and a change to
    // how the filter chooses its arithmetic must be mirrored in fm::path.
    fm::filter(src->planes(), src->step, model.planes(), model.step, v.width, v.height, v.depth, kernel.data(),
               k.width, k.height, k.depth, a.x, a.y, a.z, divisor,
               fm::path(kernel.data(), k.width, k.height, k.depth, v.width));
    // Equality is exact, with no tolerance for rounding differences.
    for (int32_t z = 0; z < v.depth; ++z)
        for (int32_t y = 0; y < v.height; ++y)
            for (int32_t x = 0; x < v.width; ++x) ZELT_FUZZ_CHECK(dst.at(x, y, z) == model.at(x, y, z));
    return 0;
}
