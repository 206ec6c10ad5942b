// Volume resize: every mode, element type and layout on one geometry whose
// box is at least 16 along every axis (the contiguous float resize goes
// parallel), with borders on every side.
#include <type_traits>

#include "workloads/workload.h"
#include "zelt.h"

using zelt_workload::Rng;

namespace {

const int32_t kModes[] = {INTERP_NEAREST, INTERP_LINEAR, INTERP_CUBIC_LAGRANGE, INTERP_CUBIC_BSPLINE,
                          INTERP_CATMULL_ROM, INTERP_CUBIC_BC};
const VolumeSize kVol{19, 17, 16};
// The box starts one element in along x and z and ends at the volume's far sides: 1 + 18 = 19, 0 +
// 17 = 17 and 1 + 15 = 16. A change to kVol has to keep it inside.
const Cuboid kVoi{1, 0, 1, 18, 17, 15};
// Scaling the box gives about 18 * 1.4 = 25.2, 17 * 1.1 = 18.7 and 15 * 1.2 = 18 elements, which
// keeps each axis above 16.
const double kFactor[3] = {1.4, 1.1, 1.2}, kShift[3] = {0.3, -0.6, 0.25};

template <class T>
void resizeAll(zelt_workload::Hash& h, uint64_t seed) {
    Rng rng(seed);
    const size_t plane = size_t(kVol.width) * kVol.height;
    std::vector<T> src(plane * kVol.depth);
    for (T& v : src) {
        const float f = rng.uniform(0, 1);
        // Floats run from -0.5 to 1.5, so they include negative values and values above 1; the
        // integer types span their full range.
        v = std::is_same_v<T, float> ? static_cast<T>(f * 2 - 0.5f) : static_cast<T>(f * (sizeof(T) == 1 ? 255 : 65535));
    }
    for (int32_t mode : kModes) {
        Cuboid dst;
        h.status(zeltGetResizeCuboid(kVoi, &dst, kFactor[0], kFactor[1], kFactor[2], kShift[0], kShift[1], kShift[2],
                                  mode));
        h.add(dst);
        // The output reaches from 0 to the far side of the box, plus one column. A box at x = 2
        // that is 25 wide gives rows of 28, with columns 0, 1 and 27 outside it.
        const int32_t dw = dst.x + dst.width + 1, dh = dst.y + dst.height, dd = dst.z + dst.depth;
        int32_t size = 0;
        h.status(zeltResizeGetBufSize(kVoi, dst, 1, mode, &size));
        // The work buffer is sized for this mode and box, and both resize calls below share it,
        // one after the other.
        std::vector<uint8_t> buf(size);
        // Steps are in bytes, not elements: 19 and 323 for 8-bit sources, 76 and 1292 for float.
        const int32_t ss = kVol.width * sizeof(T), sp = ss * kVol.height;
        const int32_t ds = dw * sizeof(T), dp = ds * dh;
        const double *f = kFactor, *s = kShift;
        // Contiguous form.
        std::vector<T> out(size_t(dw) * dh * dd, T(7));
        ZeltStatus st;
        // The branches must be if constexpr: each function takes pointers to one element type, so
        // the calls for the other types would not compile.
        if constexpr (std::is_same_v<T, float>)
            st = zeltResize_32f_C1V(src.data(), kVol, ss, sp, kVoi, out.data(), ds, dp, dst, f[0], f[1], f[2], s[0],
                                    s[1], s[2], mode, buf.data());
        else if constexpr (sizeof(T) == 2)
            st = zeltResize_16u_C1V(src.data(), kVol, ss, sp, kVoi, out.data(), ds, dp, dst, f[0], f[1], f[2], s[0],
                                    s[1], s[2], mode, buf.data());
        else
            st = zeltResize_8u_C1V(src.data(), kVol, ss, sp, kVoi, out.data(), ds, dp, dst, f[0], f[1], f[2], s[0],
                                   s[1], s[2], mode, buf.data());
        h.status(st);
        h.add(out);
        // Planar form, planes in reverse order in memory.
        std::vector<const T*> sPlanes(kVol.depth);
        for (int32_t z = 0; z < kVol.depth; ++z) sPlanes[z] = src.data() + plane * z;
        std::vector<T> pout(size_t(dw) * dh * dd, T(9));
        std::vector<T*> dPlanes(dd);
        // Plane z sits at dd - 1 - z, so with 20 planes the first is last in memory. The result is
        // right only if the resize goes through the pointer table and does not step from one plane
        // to the next.
        for (int32_t z = 0; z < dd; ++z) dPlanes[z] = pout.data() + size_t(dw) * dh * (dd - 1 - z);
        if constexpr (std::is_same_v<T, float>)
            st = zeltResize_32f_C1PV(sPlanes.data(), kVol, ss, kVoi, dPlanes.data(), ds, dst, f[0], f[1], f[2], s[0],
                                     s[1], s[2], mode, buf.data());
        else if constexpr (sizeof(T) == 2)
            st = zeltResize_16u_C1PV(sPlanes.data(), kVol, ss, kVoi, dPlanes.data(), ds, dst, f[0], f[1], f[2], s[0],
                                     s[1], s[2], mode, buf.data());
        else
            st = zeltResize_8u_C1PV(sPlanes.data(), kVol, ss, kVoi, dPlanes.data(), ds, dst, f[0], f[1], f[2], s[0],
                                    s[1], s[2], mode, buf.data());
        h.status(st);
        h.add(pout);
    }
}

}  // namespace

ZELT_WORKLOAD(resize_8u) { resizeAll<uint8_t>(h, 41); }
ZELT_WORKLOAD(resize_16u) { resizeAll<uint16_t>(h, 43); }
ZELT_WORKLOAD(resize_32f) { resizeAll<float>(h, 47); }
