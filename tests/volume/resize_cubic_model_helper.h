// Per-voxel scalar model of the cubic resize (8u, 16u, 32f) and of the 8-bit
// fixed-point trilinear resize, written from the formulas of each frame group
// and of the interior, and a double-precision cubic reference with every tap
// clamped into the volume.
#ifndef ZELT_TESTS_VOLUME_RESIZE_CUBIC_MODEL_HELPER_H
#define ZELT_TESTS_VOLUME_RESIZE_CUBIC_MODEL_HELPER_H

#include <cstdint>
#include <string>
#include <vector>

#include "resize_model_helper.h"

namespace resize_model {

// Value of destination voxel (x, y, z) (destination coordinates, inside the
// box of g) as the cubic path computes it; g.mode is 4 to 7.
template <class T>
T modelCubic(const SrcView<T>& s, const Geometry& g, int32_t x, int32_t y, int32_t z);

// Value of destination voxel (x, y, z) as the 8-bit trilinear path computes it.
uint8_t modelLinear8u(const SrcView<uint8_t>& s, const Geometry& g, int32_t x, int32_t y, int32_t z);

// The model of every mode and element type: nearest, the trilinear models of
// resize_model_helper.h for 16u and 32f, modelLinear8u, modelCubic.
template <class T>
T modelExtended(const SrcView<T>& s, const Geometry& g, int32_t x, int32_t y, int32_t z);

// Cubic interpolation in double: weights from the kernels' closed forms at the
// exact distances, every tap clamped into the volume, no rounding.
template <class T>
double referenceCubic(const SrcView<T>& s, const Geometry& g, int32_t x, int32_t y, int32_t z);

// A resize through the exports on a source surrounded by poison: every row
// has four poison elements on each side, every plane four poison rows above
// and below, the volume a poison plane before and after (NaN for 32f, the
// largest value for 8u and 16u, whose data stay below 200).  A read outside
// the volume therefore changes the result.  The destination region is
// surrounded by sentinels, the work buffer has exactly the queried size.
struct ExtRun {
    int32_t status = 0;
    int64_t mismatches = 0;         // box voxels that differ from the model
    double maxRefError = 0;         // largest |library - referenceCubic| (cubic modes)
    bool outsideIntact = true;      // every voxel outside the box kept its sentinel
    bool guardsIntact = true;       // the bytes around the work buffer kept theirs
    std::string firstMismatch;
    std::vector<uint8_t> dstBytes;  // the whole destination block after the call
};
struct ExtOptions {
    Layout layout = Layout::kPlanar;
    Steps steps{1, 1, 1, 1};
    size_t bufferOffset = 0;
    uint32_t seed = 1;
    bool compareModel = true;
    bool reference = false;  // also measure the distance to referenceCubic
};
template <class T>
ExtRun runExtended(const Geometry& g, const ExtOptions& o);

}  // namespace resize_model

#endif
