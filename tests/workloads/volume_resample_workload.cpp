// Volume warp, remap and filter: every built code on volumes large enough to
// go parallel, and on sources of depth 1 (the single-plane engines), with
// destinations prefilled so that voxels left alone count too.  The warp's
// matrix is exact in double (scales by powers of two, quarter translations),
// so its start points do not depend on how the planes are split.
#include <cstdint>
#include <type_traits>
#include <vector>

#include "workloads/workload.h"
#include "zelt.h"

using zelt_workload::Rng;

namespace {

// Planar volume of w x h x d elements, rows padded by 3 elements, with its
// plane pointers.
template <class T>
struct Planes {
    int32_t w, h, d, stepBytes;
    std::vector<T> data;
    std::vector<T*> planes;
    Planes(int32_t w_, int32_t h_, int32_t d_, T fill) : w(w_), h(h_), d(d_) {
        const int32_t row = w + 3;
        stepBytes = row * int32_t(sizeof(T));
        data.assign(size_t(row) * h * d, fill);
        for (int32_t z = 0; z < d; ++z) planes.push_back(data.data() + size_t(row) * h * z);
    }
    const T* const* src() const { return const_cast<const T* const*>(planes.data()); }
};

// True when some element differs from the fill value.
template <class T>
bool written(const std::vector<T>& v, T fill) {
    for (const T& e : v)
        if (!(e == fill)) return true;
    return false;
}

template <class T>
T sample(Rng& rng) {
    const float f = rng.uniform(0, 1);
    if constexpr (std::is_same_v<T, float>) return f * 3 - 1;
    return static_cast<T>(f * (sizeof(T) == 1 ? 255.0f : 65535.0f));
}

template <class T>
ZeltStatus remap(const T* const* s, VolumeSize sv, int32_t ss, Cuboid voi, const float* const* mx,
                 const float* const* my, const float* const* mz, int32_t ms, T* const* d, int32_t ds, VolumeSize dv,
                 int32_t mode) {
    if constexpr (std::is_same_v<T, float>) return zeltRemap_32f_C1PV(s, sv, ss, voi, mx, my, mz, ms, d, ds, dv, mode);
    else if constexpr (sizeof(T) == 2) return zeltRemap_16u_C1PV(s, sv, ss, voi, mx, my, mz, ms, d, ds, dv, mode);
    else return zeltRemap_8u_C1PV(s, sv, ss, voi, mx, my, mz, ms, d, ds, dv, mode);
}

template <class T>
ZeltStatus warp(const T* const* s, VolumeSize sv, int32_t ss, Cuboid voi, T* const* d, int32_t ds, Cuboid dvoi,
                const double* c, int32_t mode) {
    if constexpr (std::is_same_v<T, float>) return zeltWarpAffine_32f_C1PV(s, sv, ss, voi, d, ds, dvoi, c, mode, nullptr);
    else if constexpr (sizeof(T) == 2) return zeltWarpAffine_16u_C1PV(s, sv, ss, voi, d, ds, dvoi, c, mode, nullptr);
    else return zeltWarpAffine_8u_C1PV(s, sv, ss, voi, d, ds, dvoi, c, mode, nullptr);
}

// The interpolation codes whose kernels are built for volumes of depth 2 or
// more, and for sources of depth 1.
const std::vector<int32_t> kVolumeCodes = {INTERP_NEAREST,       INTERP_LINEAR,      INTERP_CUBIC_LAGRANGE,
                                           INTERP_CUBIC_BSPLINE, INTERP_CATMULL_ROM, INTERP_CUBIC_BC};
const std::vector<int32_t> kPlaneCodes = {INTERP_NEAREST, INTERP_LINEAR};

template <class T>
void remapAll(zelt_workload::Hash& h, uint64_t seed) {
    for (int32_t depth : {17, 1}) {
        Rng rng(seed + depth);
        const VolumeSize sv{19, 18, depth}, dv{17, 16, 16};
        Planes<T> src(sv.width, sv.height, sv.depth, T(0));
        for (T& v : src.data) v = sample<T>(rng);
        Planes<float> mx(dv.width, dv.height, dv.depth, 0), my(dv.width, dv.height, dv.depth, 0),
            mz(dv.width, dv.height, dv.depth, 0);
        const int32_t extent[3] = {sv.width, sv.height, sv.depth};
        Planes<float>* maps[3] = {&mx, &my, &mz};
        for (int a = 0; a < 3; ++a)
            for (float& v : maps[a]->data) v = rng.uniform(-1.5f, float(extent[a]) + 0.5f);
        const Cuboid voi{1, 2, 0, 17, 15, depth};
        for (int32_t mode : depth == 1 ? kPlaneCodes : kVolumeCodes) {
            Planes<T> dst(dv.width, dv.height, dv.depth, T(5));
            h.status(remap(src.src(), sv, src.stepBytes, voi, mx.src(), my.src(), mz.src(), mx.stepBytes,
                           dst.planes.data(), dst.stepBytes, dv, mode));
            h.expect(written(dst.data, T(5)), "remap wrote nothing");
            h.add(dst.data);
        }
    }
}

template <class T>
void warpAll(zelt_workload::Hash& h, uint64_t seed) {
    // x' = 0.5 x + 0.25 y + 2.25, y' = -0.25 x + y + 1.5, z' = 2 z - 0.5: exact
    // inverse, and a quadrangle that crosses every side of the destination.
    const double c[12] = {0.5, 0.25, 0, 2.25, -0.25, 1, 0, 1.5, 0, 0, 2, -0.5};
    for (int32_t depth : {12, 1}) {
        Rng rng(seed + depth);
        const VolumeSize sv{21, 19, depth};
        Planes<T> src(sv.width, sv.height, sv.depth, T(0));
        for (T& v : src.data) v = sample<T>(rng);
        const Cuboid voi{0, 1, 0, 20, 18, depth};
        const Cuboid dvoi{1, 0, 0, 16, 17, depth == 1 ? 1 : 20};
        for (int32_t mode : depth == 1 ? kPlaneCodes : kVolumeCodes) {
            Planes<T> dst(18, 18, dvoi.depth, T(3));
            h.status(warp(src.src(), sv, src.stepBytes, voi, dst.planes.data(), dst.stepBytes, dvoi, c, mode));
            // Column 0 lies left of the destination region.
            h.expect(written(dst.data, T(3)) && dst.data[0] == T(3), "warp wrote nothing, or outside its region");
            h.add(dst.data);
        }
    }
}

}  // namespace

ZELT_WORKLOAD(volume_remap) {
    remapAll<uint8_t>(h, 31);
    remapAll<uint16_t>(h, 32);
    remapAll<float>(h, 33);
}

ZELT_WORKLOAD(volume_warp) {
    warpAll<uint8_t>(h, 41);
    warpAll<uint16_t>(h, 42);
    warpAll<float>(h, 43);
}

// Convolutions on every path: 3x3x3 and 5x5x5 packed, a general kernel, the
// 64-bit path (a kernel thinner than 3), the float path (a coefficient beyond
// the packed range) and a shift divisor; 18 x 17 x 16 goes parallel.
ZELT_WORKLOAD(volume_filter) {
    const int32_t m = 4;
    const VolumeSize dv{18, 17, 16};
    const int32_t row = dv.width + 2 * m, rows = dv.height + 2 * m, planes = dv.depth + 2 * m;
    std::vector<int16_t> src(size_t(row) * rows * planes);
    Rng rng(51);
    for (int16_t& v : src) v = static_cast<int16_t>(int32_t(rng.next() % 65536) - 32768);
    std::vector<const int16_t*> sp(planes);
    for (int32_t z = 0; z < planes; ++z) sp[z] = src.data() + size_t(row) * rows * z + size_t(row) * m + m;
    struct Case {
        VolumeSize k;
        Point3D anchor;
        int32_t divisor, maxCoeff;
    };
    const Case cases[] = {{{3, 3, 3}, {1, 1, 1}, 27, 9},    {{5, 5, 5}, {2, 2, 2}, 125, 7},
                          {{3, 3, 5}, {1, 2, 2}, 8, 5},     {{2, 3, 3}, {0, 1, 1}, -7, 9},
                          {{3, 3, 3}, {1, 1, 1}, 60000, 40000}, {{4, 4, 3}, {3, 0, 1}, 1, 3}};
    for (const Case& k : cases) {
        std::vector<int32_t> kernel(size_t(k.k.width) * k.k.height * k.k.depth);
        for (int32_t& v : kernel) v = int32_t(rng.next() % uint32_t(2 * k.maxCoeff + 1)) - k.maxCoeff;
        int32_t size = 0;
        h.status(zeltFilterGetBufSize(dv, k.k, 1, &size));
        std::vector<uint8_t> buf(static_cast<size_t>(size));
        std::vector<int16_t> out(size_t(dv.width) * dv.height * dv.depth, int16_t(-3));
        std::vector<int16_t*> dp(dv.depth);
        for (int32_t z = 0; z < dv.depth; ++z) dp[z] = out.data() + size_t(dv.width) * dv.height * z;
        h.status(zeltFilter_16s_C1PV(sp.data() + m, row * 2, dp.data(), dv.width * 2, dv, kernel.data(), k.k,
                                     k.anchor, k.divisor, buf.data()));
        h.add(out);
    }
}
