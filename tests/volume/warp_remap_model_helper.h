// Per-voxel scalar model of the volume remap and warp (nearest, trilinear
// and the four cubic codes), written from the formulas: the bounds test, the
// rounding or truncation of the point, the float32 fractions, the cubic
// weights, taps and paths, and the order of the products and sums.  Plus test volumes with chosen row steps and plane
// pointers, and the whole-call models of the two front ends.
#ifndef ZELT_TESTS_VOLUME_WARP_REMAP_MODEL_HELPER_H
#define ZELT_TESTS_VOLUME_WARP_REMAP_MODEL_HELPER_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "zelt.h"

namespace wr_model {

// Inclusive source bounds.
struct Bounds {
    int32_t x0, y0, z0, x1, y1, z1;
};

// A planar volume in one block: plane z at planes[z], rows stepBytes apart
// (a multiple of the element size), planes planeBytes apart, each plane
// starting pad bytes into its slot.
template <class T>
struct Volume {
    VolumeSize size{};
    int32_t stepBytes = 0;
    std::vector<uint8_t> block;
    std::vector<T*> planes;
    Volume() = default;
    Volume(VolumeSize s, int32_t extraRowElems, uint32_t seed);
    // Copies own their block: the plane pointers are moved onto it.
    Volume(const Volume& o) : size(o.size), stepBytes(o.stepBytes), block(o.block) {
        for (T* p : o.planes)
            planes.push_back(reinterpret_cast<T*>(block.data() + (reinterpret_cast<const uint8_t*>(p) - o.block.data())));
    }
    Volume& operator=(const Volume&) = delete;
    T& at(int32_t x, int32_t y, int32_t z) {
        return reinterpret_cast<T*>(reinterpret_cast<uint8_t*>(planes[z]) + ptrdiff_t(y) * stepBytes)[x];
    }
    T at(int32_t x, int32_t y, int32_t z) const {
        return reinterpret_cast<const T*>(reinterpret_cast<const uint8_t*>(planes[z]) + ptrdiff_t(y) * stepBytes)[x];
    }
    const T* const* constPlanes() const { return reinterpret_cast<const T* const*>(planes.data()); }
    // Every byte of the block, for whole-volume comparisons.
    bool sameBytes(const Volume& o) const { return block == o.block; }
    void fill(T v);
    // Rows in the other order: each plane pointer moves to its last row and
    // the step turns negative (row y of the view is row height-1-y before).
    void flipRows() {
        for (T*& p : planes) p = reinterpret_cast<T*>(reinterpret_cast<uint8_t*>(p) + ptrdiff_t(size.height - 1) * stepBytes);
        stepBytes = -stepBytes;
    }
};

// One voxel from a float32 point (the remap): false when the point is
// outside (the voxel keeps its value).
template <class T>
bool remapVoxel(const Volume<T>& s, const Bounds& b, int32_t mode, float sx, float sy, float sz, T* out);
// One voxel from a double point (the warp).
template <class T>
bool warpVoxel(const Volume<T>& s, const Bounds& b, int32_t mode, double sx, double sy, double sz, T* out);

// Trilinear interpolation in double at a point inside the bounds, with the
// taps floor(s) and floor(s) + 1 cut back to the bounds: an independent
// reference for the float32 kernels.
template <class T>
double referenceLinear(const Volume<T>& s, const Bounds& b, double x, double y, double z);

// The whole remap of dst (every voxel of dst.size) through the maps, with the
// checks already passed and the mode already lowered; srcVoi unclipped.
template <class T>
void remapModel(const Volume<T>& src, Cuboid srcVoi, const Volume<float>& mx, const Volume<float>& my,
                const Volume<float>& mz, int32_t mode, Volume<T>& dst);
// The whole warp of dstVoi, with M the inverse matrix, the plane and row start
// points built up by addition from dstVoi's first plane.
template <class T>
void warpModel(const Volume<T>& src, Cuboid srcVoi, const double* M, Cuboid dstVoi, int32_t mode, Volume<T>& dst);

// Lowering of the interpolation by the source volume's size.
int32_t lowered(int32_t mode, VolumeSize v);

// The exports of one element type.
template <class T>
struct Api;
template <>
struct Api<uint8_t> {
    static constexpr auto remap = zeltRemap_8u_C1PV;
    static constexpr auto warp = zeltWarpAffine_8u_C1PV;
};
template <>
struct Api<uint16_t> {
    static constexpr auto remap = zeltRemap_16u_C1PV;
    static constexpr auto warp = zeltWarpAffine_16u_C1PV;
};
template <>
struct Api<float> {
    static constexpr auto remap = zeltRemap_32f_C1PV;
    static constexpr auto warp = zeltWarpAffine_32f_C1PV;
};

// A small deterministic generator.
struct Rng {
    uint64_t s;
    explicit Rng(uint64_t seed) : s(seed * 0x9E3779B97F4A7C15ull + 1) {}
    uint32_t next() {
        s ^= s << 13;
        s ^= s >> 7;
        s ^= s << 17;
        return static_cast<uint32_t>(s >> 16);
    }
    int32_t range(int32_t lo, int32_t hi) { return lo + static_cast<int32_t>(next() % uint32_t(hi - lo + 1)); }
    double unit() { return (next() & 0xFFFFFF) / double(1 << 24); }
};

}  // namespace wr_model

#endif
