// Fixtures of the tile-path tests and benchmarks: a scene with its records
// and a median-split tree, ray blocks in guarded 16-byte aligned planes, and
// the estimate-and-refine reciprocal that the tile kernels use, in scalar form
// for the scalar models.
#ifndef ZELT_TESTS_RAYTRACE_TILE_FIXTURE_HELPER_H
#define ZELT_TESTS_RAYTRACE_TILE_FIXTURE_HELPER_H

#include <cstdint>
#include <functional>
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
    // The per-ray arrays, one at a time.
    enum Array { kDirX, kDirY, kDirZ, kOrgX, kOrgY, kOrgZ, kDist, kHitU, kHitV, kTri, kMask, kArrays };
    // Moves one array (with its contents) to byteOffset from a 64-byte
    // boundary; the others stay where they are.
    void moveArray(Array which, size_t byteOffset);
};

// The four ray queries, and the ways to run one: the export (which routes
// the block), the tile kernel or the per-ray kernel.
enum class Query { Eye, Origins, Any, Multiple };
enum class Path { Export, Tile, Ray };
constexpr Query kAllQueries[] = {Query::Eye, Query::Origins, Query::Any, Query::Multiple};
const char* queryName(Query q);
// Runs query q on r's arrays (shared origin r.origin, per-ray origins r.orgP,
// r.layers layers) with the scene's context and returns its status
// (STATUS_OK from a per-ray kernel).
ZeltStatus runQuery(Query q, Path p, const TileScene& s, TileRays& r);
// The number of rays of r whose answer to query q is not triangle tri: for
// the any-hit query pTrngl = tri and pMask = -1, for the others pTrngl = tri
// and pDist within tol of t.
size_t raysNotHitting(const TileRays& r, Query q, int32_t tri, float t, float tol);

// Bitwise equality of two blocks' outputs (dist, hit planes, tri, mask).
bool sameOutputs(const TileRays& a, const TileRays& b);

// Small triangles on an n x n grid of pitch 0.5 starting at (x0, x0), one
// grid in each plane z = zs[k], shifted along x by 0.05 z; the third vertex
// is raised by 0.05 so that no triangle is perpendicular to an axis.
Mesh gridTriangles(const std::vector<float>& zs, int32_t n, float x0, float size);
// A block from origin whose x and y components take, on alternating rows,
// the values +-1e-8, +-FLT_EPSILON, +-0, +-4e-9, or uniform values in
// [-spread, spread]; the z component is dz.
RayBlock tinyComponentRays(const float origin[3], int32_t width, int32_t height, float spread, float dz,
                           uint64_t seed);
// The packets a tile walk forms, in its order: packet(lanes, pair) with the
// lanes' element indices; pair is true for the row pairs of a coherent
// tile.  skipNonPositive: tiles none of whose layer-0 dist is > 0 are left out.
void forEachTilePacket(const TileRays& r, bool skipNonPositive,
                       const std::function<void(const std::vector<size_t>&, bool)>& packet);

// Scalar model of the packets' triangle test for one lane: false for an
// axes word of 0 or a lane outside the triangle (A*B, A*G or B*G below 0);
// otherwise t, u, v from the refined reciprocal of den.  rowNumerator: the
// grouping of the nearest-hit row packets, else that of every other packet.
bool tileModelTriangle(const TriangleAccel& r, const float o[3], const float d[3], bool rowNumerator, float* t,
                       float* u, float* v);

// The kernels' reciprocal: the processor's estimate refined by one Newton
// step, (r + r) - (r * r) * x, or the quotient 1 / x for finite |x| >= 2^60.
float tileRcpRefined(float x);

}  // namespace zelt_test

#endif
