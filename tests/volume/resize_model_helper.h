// Per-voxel scalar model of the nearest and trilinear resize (16u, 32f, and
// 8u nearest), written from the formulas of each path, a double-precision
// reference with clamped taps, and a runner that resizes a generated volume
// through the exports and compares the box with the model.
#ifndef ZELT_TESTS_VOLUME_RESIZE_MODEL_HELPER_H
#define ZELT_TESTS_VOLUME_RESIZE_MODEL_HELPER_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "zelt.h"

namespace resize_model {

// Geometry of one resize call.
struct Geometry {
    VolumeSize srcVolume;
    Cuboid srcVoi;
    Cuboid dstVoi;
    double factor[3];
    double shift[3];
    int32_t mode;
};

// The destination box by the setup's rounding; empty when any axis is.
struct Box {
    int32_t origin[3];
    int32_t size[3];
    bool empty;
};
Box modelBox(const Geometry& g);

// Read-only view of a source volume: plane z starts at planes[z], rows are
// stepElems elements apart (any sign).
template <class T>
struct SrcView {
    std::vector<const T*> planes;
    ptrdiff_t stepElems;
    T at(int32_t x, int32_t y, int32_t z) const { return planes[z][static_cast<ptrdiff_t>(y) * stepElems + x]; }
};

// Value of destination voxel (x, y, z) (destination coordinates, inside the
// box) as the library's path for it computes it.
uint16_t modelLinear16u(const SrcView<uint16_t>& s, const Geometry& g, int32_t x, int32_t y, int32_t z);
float modelLinear32f(const SrcView<float>& s, const Geometry& g, int32_t x, int32_t y, int32_t z);
// Source voxel (x, y, z) that the nearest path copies.
void modelNearestIndex(const Geometry& g, int32_t x, int32_t y, int32_t z, int32_t idx[3]);
// Trilinear interpolation in double with every tap clamped into the volume.
template <class T>
double referenceLinear(const SrcView<T>& s, const Geometry& g, int32_t x, int32_t y, int32_t z);

// Layout of a generated call.
enum class Layout { kPlanar, kContiguous };
struct Steps {
    int srcRowSign;     // +1, -1, or 0 (every row the same memory)
    int srcPlaneSign;   // contiguous: +1, -1 or 0 (every plane the same memory)
    int dstRowSign;     // +1 or -1
    int dstPlaneSign;   // contiguous: +1 or -1
};

// Outcome of one call: the status, the number of box voxels that differ from
// the model, the largest difference from the reference (trilinear), whether
// every voxel outside the box and every guard byte kept its sentinel, and the
// first mismatch described.
struct Outcome {
    int32_t status;
    int64_t mismatches;
    double maxRefError;
    bool outsideIntact;
    bool bufferGuardIntact;
    std::string firstMismatch;
};

// Resizes a pseudo-random source (seed) of type T through the export of the
// layout with a work buffer of exactly the queried size (at byteOffset from a
// 64-byte boundary, canaries behind it) and compares the result.
template <class T>
Outcome runResize(const Geometry& g, Layout layout, const Steps& steps, uint32_t seed, size_t bufferOffset = 0);

// A constant source: every voxel holds value.
template <class T>
Outcome runResizeConstant(const Geometry& g, Layout layout, T value);

// One case of the sampled grid: source sizes {1, 2, 3, 7, 33}, factors
// {0.3, 0.5, 1, 1.5, 2, 3, 5, 8}, shifts {0, 0.5, -0.5, 0.25} per axis, the
// source region inside or at the edges of the volume, the destination region
// the region's cuboid (sometimes cut by a voxel at either end), both layouts,
// negative and zero steps, buffers at several alignments.
struct GridCase {
    Geometry g;
    Layout layout;
    Steps steps;
    size_t bufferOffset;
    std::string describe() const;
};
std::vector<GridCase> makeGrid(uint32_t seed, int count, int32_t mode);

// Resizes a dense planar 32f volume src of size vol into a dense destination
// volume of size dvol (whole region) with factors f and shifts s, through a
// work buffer of the queried size; voxels not written keep fill.
std::vector<float> resizeDense32f(const std::vector<float>& src, VolumeSize vol, Cuboid voi, VolumeSize dvol,
                                  const double f[3], const double s[3], int32_t interpolation, float fill,
                                  ZeltStatus* st);

}  // namespace resize_model

#endif
