// Fixtures of the tile-path tests and benchmarks: a scene with its records
// and a median-split tree, ray blocks in guarded 16-byte aligned planes, and
// the estimate-and-refine reciprocal that the tile kernels use, in scalar form
// for the scalar models.
#ifndef ZELT_TESTS_RAYTRACE_TILE_FIXTURE_HELPER_H
#define ZELT_TESTS_RAYTRACE_TILE_FIXTURE_HELPER_H

#include <cstdint>
#include <memory>
#include <vector>

#include "raytrace/scene_gen_helper.h"
#include "support/test_util.h"
#include "zelt.h"

namespace zelt_test {

// A mesh, its records and box, and a KD-tree over it (median split, or the
// library's surface-area build when sah is set and it succeeds).
struct TileScene {
    Mesh mesh;
    SceneRecords rec;
    KDTreeNode* tree = nullptr;
    RayTraceContext ctx{};
    bool sah = false;  // true when the tree came from the surface-area build
    explicit TileScene(Mesh m, int32_t maxLeaf = 3, int32_t maxDepth = 30, bool trySah = false);
    ~TileScene();
    TileScene(const TileScene&) = delete;
    TileScene& operator=(const TileScene&) = delete;
};

// Per-ray arrays of a block (layers x width x height elements for the
// outputs), each in its own guarded buffer at byteOffset from a 64-byte
// boundary.
struct TileRays {
    int32_t width, height, layers;
    float origin[3] = {0, 0, 0};
    std::unique_ptr<GuardedArray<float>> dir[3], org[3], dist, hu, hv;
    std::unique_ptr<GuardedArray<int32_t>> tri, mask;
    Planes3f dirP{}, orgP{};
    Planes2f hitP{};
    TileRays(int32_t w, int32_t h, int32_t numLayers = 1, size_t byteOffset = 0);
    size_t count() const { return static_cast<size_t>(width) * height; }
    // Copies every input and output array of other (same sizes).
    void copyFrom(const TileRays& other);
    // Directions and the shared origin from a generated block.
    void setRays(const RayBlock& b);
    // Fills the outputs with sentinels: dist and hit planes with sentinel
    // bits, tri with sentinelTri; the distance of layer 0 with dist0.
    void fillOutputs(float dist0, uint32_t sentinelBits = 0x7FC0DEADu, int32_t sentinelTri = 0x5EEDBEEF);
    bool guardsIntact() const;
};

// Bitwise equality of two blocks' outputs (dist, hit planes, tri, mask).
bool sameOutputs(const TileRays& a, const TileRays& b);

// The kernels' reciprocal: the processor's estimate refined by one Newton
// step, (r + r) - (r * r) * x.
float tileRcpRefined(float x);

}  // namespace zelt_test

#endif
