// Ray queries over 4x4 tiles against the per-ray kernels and Embree 3, on the
// same generated scenes (sphere fields of about 100 k and 1 M triangles) and
// the same rays: coherent eye rays, shadow rays in an open scene and behind a
// large occluder, and multiple hits with 4 layers.  Single-threaded figures
// first, then one block per thread over all cores.  Counters: rays/s.
#include <benchmark/benchmark.h>
#include <omp.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "raytrace/intersect.h"
#include "raytrace/scene_gen_helper.h"
#include "raytrace/tile.h"
#include "raytrace/tile_fixture_helper.h"

#if defined(ZELT_HAVE_EMBREE)
#include <embree3/rtcore.h>
#endif

namespace {

using namespace zelt_test;

// Compares tile kernels, per-ray kernels and Embree packets on nearest-hit, any-hit and
// multiple-hit queries over one 512 x 512 image of rays. setUp builds the worlds first: eye rays
// are traced once, and their hit points give the shadow rays. registerAll then registers a
// benchmark for each suitable mix of query, kernel, scene and threading, holding only an index
// into gWorlds. At run time each benchmark passes a per-block body to runBlocks, which loops over
// the blocks, gives each thread its own output arrays and counts rays. The worlds are shared by
// all threads and only read while timing.
constexpr int32_t kImage = 512;   // image side [rays]
constexpr int32_t kBlock = 64;    // block side [rays]; one call per block
// 8 x 8 = 64 blocks of 4096 rays, 262144 rays in all. kImage has to stay a multiple of kBlock, and
// kBlock a multiple of 4 so that the tile loops cover it exactly.
constexpr int32_t kBlocks = (kImage / kBlock) * (kImage / kBlock);
constexpr size_t kBlockRays = static_cast<size_t>(kBlock) * kBlock;
constexpr int32_t kLayers = 4;

// 64-byte aligned float / int32 storage.
template <class T>
struct Aligned {
    T* p = nullptr;
    size_t n = 0;
    explicit Aligned(size_t count = 0) { resize(count); }
    ~Aligned() { std::free(p); }
    // Drops the old contents instead of copying them, and leaves the new elements uninitialized;
    // callers write before they read.
    void resize(size_t count) {
        std::free(p);
        n = count;
        // aligned_alloc wants a size that is a multiple of the alignment, so the byte count is
        // rounded up to 64 and another 64 are added: 10 floats take 64 + 64 = 128 bytes, and a
        // count of 0 still gets 64.
        p = static_cast<T*>(std::aligned_alloc(64, ((count * sizeof(T) + 63) / 64) * 64 + 64));
    }
    // The pointer is owned, so a copy would free the same block twice.
    Aligned(const Aligned&) = delete;
    Aligned& operator=(const Aligned&) = delete;
};

// All rays of the image, stored block after block (block b at b x kBlockRays).
struct RaySet {
    float origin[3];
    Aligned<float> dir[3];
    Aligned<float> maxDist;   // per-ray maximum distance of the eye rays
    Aligned<float> hitPoint[3];
    Aligned<int32_t> hitMask;  // >= 0 where the eye ray hit (shadow rays active)
    RaySet() {
        for (auto& d : dir) d.resize(kBlockRays * kBlocks);
        for (auto& h : hitPoint) h.resize(kBlockRays * kBlocks);
        maxDist.resize(kBlockRays * kBlocks);
        hitMask.resize(kBlockRays * kBlocks);
    }
};

// Per-thread output arrays of one block (all layers for the multiple hits).
struct BlockOut {
    // Four layers of 4096 rays make 16384 entries. Queries for a single hit use only the first
    // 4096.
    Aligned<float> dist{kBlockRays * kLayers}, hu{kBlockRays * kLayers}, hv{kBlockRays * kLayers};
    Aligned<int32_t> tri{kBlockRays * kLayers}, mask{kBlockRays};
    Aligned<float> sdir[3] = {Aligned<float>(kBlockRays), Aligned<float>(kBlockRays), Aligned<float>(kBlockRays)};
};

struct World {
    // Besides the tree this owns the mesh whose index array the Embree scenes read in place, so it
    // has to live until they are released.
    std::unique_ptr<TileScene> scene;
    std::string name;
    RaySet eye;
    RaySet shadow;  // directions from the light to the eye rays' hit points
    float light[3];
#if defined(ZELT_HAVE_EMBREE)
    RTCScene emb[2] = {nullptr, nullptr};  // isa=avx, default
    // Padded copy of the vertices, which the Embree scenes also read in place.
    Aligned<float> embVert;
#endif
};

#if defined(ZELT_HAVE_EMBREE)
RTCDevice gDevice[2] = {nullptr, nullptr};
#endif

std::vector<std::unique_ptr<World>> gWorlds;

// Sphere field, optionally with a large occluder (two triangles) between
// the light and the field.
Mesh makeMesh(int32_t triangles, bool occluder) {
    // The fixed seed gives the open and the occluded scene the same spheres. The occluder is
    // appended afterwards, so the field's triangles keep their numbers.
    Mesh m = sphereField(triangles, 1);
    if (occluder) {
        float lo[3] = {FLT_MAX, FLT_MAX, FLT_MAX}, hi[3] = {-FLT_MAX, -FLT_MAX, -FLT_MAX};
        // Vertices are packed as x, y, z, so i % 3 is the axis.
        for (size_t i = 0; i < m.vert.size(); ++i) {
            lo[i % 3] = std::fmin(lo[i % 3], m.vert[i]);
            hi[i % 3] = std::fmax(hi[i % 3], m.vert[i]);
        }
        // The occluder floats above the highest vertex by 5 % of the field's width: a field 100
        // wide with its top at 10 gets it at z = 15.
        const float z = hi[2] + 0.5f * (hi[0] - lo[0]) * 0.1f;
        const float cx = 0.5f * (lo[0] + hi[0]), cy = 0.5f * (lo[1] + hi[1]);
        // Half the side of the occluder, which therefore spans 70 % of the field's width, centred
        // over it.
        const float h = 0.35f * (hi[0] - lo[0]);
        const int32_t a = m.addVertex(cx - h, cy - h, z), b = m.addVertex(cx + h, cy - h, z),
                      c = m.addVertex(cx - h, cy + h, z), d = m.addVertex(cx + h, cy + h, z);
        // The two triangles share the edge from b to c and together fill the square.
        m.addTriangle(a, b, c);
        m.addTriangle(b, d, c);
    }
    return m;
}

// Eye rays of a camera looking down at the field, stored block by block.
void makeEyeRays(World& w) {
    const BoundBox& bx = w.scene->rec.box;
    const float cx = 0.5f * (bx.minX + bx.maxX), cy = 0.5f * (bx.minY + bx.maxY);
    const float ext = bx.maxX - bx.minX;
    // For a box from 0 to 100 in x and y with its top at 10, the eye is at (20, 5, 45) and looks
    // at (50, 50, 0).
    const float eye[3] = {cx - 0.3f * ext, cy - 0.45f * ext, bx.maxZ + 0.35f * ext};
    const float target[3] = {cx, cy, 0.0f};
    const RayBlock img = eyeRays(eye, target, kImage, kImage, 0.45f);
    for (int a = 0; a < 3; ++a) w.eye.origin[a] = eye[a];
    for (int32_t by = 0; by < kImage / kBlock; ++by)
        for (int32_t bxi = 0; bxi < kImage / kBlock; ++bxi) {
            // Reorders the row-by-row image into blocks. For by = 1, bxi = 1, r = 2, c = 3 the
            // source is 66 x 512 + 67 = 33859, and the target is 9 x 4096 + 2 x 64 + 3 = 36995.
            const size_t base = static_cast<size_t>(by * (kImage / kBlock) + bxi) * kBlockRays;
            for (int32_t r = 0; r < kBlock; ++r)
                for (int32_t c = 0; c < kBlock; ++c) {
                    const size_t src = static_cast<size_t>(by * kBlock + r) * kImage + bxi * kBlock + c;
                    const size_t dst = base + static_cast<size_t>(r) * kBlock + c;
                    for (int a = 0; a < 3; ++a) w.eye.dir[a].p[dst] = img.dir[a][src];
                    w.eye.maxDist.p[dst] = FLT_MAX;
                }
        }
    // Hit points through the tile path, then shadow rays from a light above.
    w.light[0] = cx + 0.2f * ext;
    w.light[1] = cy + 0.1f * ext;
    w.light[2] = bx.maxZ + 0.6f * ext;
    for (int a = 0; a < 3; ++a) w.shadow.origin[a] = w.light[a];
    BlockOut out;
    for (int32_t b = 0; b < kBlocks; ++b) {
        const size_t base = static_cast<size_t>(b) * kBlockRays;
        // The query reads its distance limit from this array and leaves the hit distance in it, so
        // it is reloaded for each block.
        std::memcpy(out.dist.p, w.eye.maxDist.p + base, kBlockRays * 4);
        Planes3f dir{{w.eye.dir[0].p + base, w.eye.dir[1].p + base, w.eye.dir[2].p + base}};
        Planes2f hit{{out.hu.p, out.hv.p}};
        // A block is stored as a complete 64 x 64 image of its own, which is why its size can be
        // passed as the image size.
        zeltIntersectEyeSO_32f(w.eye.origin, &dir, out.dist.p, &hit, out.tri.p, &w.scene->ctx, kBlock, kBlock);
        for (size_t i = 0; i < kBlockRays; ++i) {
            const bool hitSome = out.tri.p[i] >= 0;
            w.shadow.hitMask.p[base + i] = hitSome ? 0 : -1;
            for (int a = 0; a < 3; ++a) {
                // A ray that missed gets the light itself as its point, and so a zero direction.
                // Its mask of -1 keeps it out of the shadow queries.
                const float p = hitSome ? w.eye.origin[a] + out.dist.p[i] * dir.plane[a][i] : w.light[a];
                // Not normalized on purpose of the parameter range: distance 0 is the light and
                // distance 1 is the hit point. shadowEmbree relies on this for its far limit.
                w.shadow.dir[a].p[base + i] = p - w.light[a];
            }
        }
    }
}

#if defined(ZELT_HAVE_EMBREE)
void makeEmbree(World& w) {
    const Mesh& m = w.scene->mesh;
    // Embree may load 16 bytes for a 12-byte vertex, so a shared vertex buffer needs readable
    // bytes behind the last one. The four extra floats provide them.
    w.embVert.resize(m.vert.size() + 4);
    std::memcpy(w.embVert.p, m.vert.data(), m.vert.size() * 4);
    for (int d = 0; d < 2; ++d) {
        RTCScene s = rtcNewScene(gDevice[d]);
        RTCGeometry g = rtcNewGeometry(gDevice[d], RTC_GEOMETRY_TYPE_TRIANGLE);
        rtcSetSharedGeometryBuffer(g, RTC_BUFFER_TYPE_VERTEX, 0, RTC_FORMAT_FLOAT3, w.embVert.p, 0, 12,
                                   m.vert.size() / 3);
        // The stride of 16 bytes steps over four ints per triangle, of which Embree reads the
        // first three. The array is shared, not copied.
        rtcSetSharedGeometryBuffer(g, RTC_BUFFER_TYPE_INDEX, 0, RTC_FORMAT_UINT3, m.tri.data(), 0, 16,
                                   m.tri.size() / 4);
        rtcCommitGeometry(g);
        rtcAttachGeometry(s, g);
        // The scene holds its own reference once the geometry is attached, so the local one can
        // go.
        rtcReleaseGeometry(g);
        // The commit builds Embree's tree and has to follow the attach; it happens in setUp,
        // outside any timing.
        rtcCommitScene(s);
        w.emb[d] = s;
    }
}
#endif

World& world(size_t i) { return *gWorlds[i]; }

// Runs body(block, out) over all blocks, on one thread or one block per
// thread over all cores; counts rays.
void runBlocks(benchmark::State& state, bool parallel, const std::function<void(int32_t, BlockOut&)>& body) {
    const int threads = parallel ? omp_get_max_threads() : 1;
    std::vector<std::unique_ptr<BlockOut>> outs;
    // One output set per possible thread, allocated before the timing loop, so that threads never
    // write into each other's arrays.
    for (int t = 0; t < threads; ++t) outs.push_back(std::make_unique<BlockOut>());
    for (auto _ : state) {
        if (parallel) {
#pragma omp parallel for schedule(dynamic, 1) num_threads(threads)
            for (int32_t b = 0; b < kBlocks; ++b) body(b, *outs[omp_get_thread_num()]);
        } else {
            for (int32_t b = 0; b < kBlocks; ++b) body(b, *outs[0]);
        }
        benchmark::ClobberMemory();
    }
    // Counts every ray of the image, including shadow rays that are masked out. 100 iterations in
    // 2 s give 26214400 / 2, or 13.1 million rays/s.
    state.counters["rays"] =
        benchmark::Counter(static_cast<double>(kBlocks) * kBlockRays * state.iterations(), benchmark::Counter::kIsRate);
    state.counters["threads"] = threads;
}

// Returns pointers into the ray set without copying, so the set has to outlive the result. Block 3
// starts at element 12288.
Planes3f blockDir(const RaySet& r, int32_t b) {
    const size_t base = static_cast<size_t>(b) * kBlockRays;
    return Planes3f{{r.dir[0].p + base, r.dir[1].p + base, r.dir[2].p + base}};
}

enum class Kind { Tile, PerRay };

void eyeZelt(benchmark::State& state, size_t wi, Kind kind, bool parallel) {
    World& w = world(wi);
    const RayTraceContext& ctx = w.scene->ctx;
    // Capturing by reference is fine because runBlocks finishes all calls of the body before it
    // returns.
    runBlocks(state, parallel, [&](int32_t b, BlockOut& o) {
        // Restores the limits that the previous block or iteration overwrote with hit distances.
        // Both kernels pay for this copy within the measured time.
        std::memcpy(o.dist.p, w.eye.maxDist.p + static_cast<size_t>(b) * kBlockRays, kBlockRays * 4);
        const Planes3f dir = blockDir(w.eye, b);
        const Planes2f hit{{o.hu.p, o.hv.p}};
        // Both kernels get identical arguments and are called directly, so the difference in rate
        // comes from the traversal.
        if (kind == Kind::Tile)
            localIntersectEyeSO_Tile(w.eye.origin, &dir, ctx.pBound, ctx.pAccel, ctx.pRootNode, o.dist.p, &hit,
                                     o.tri.p, kBlock, kBlock);
        else
            localIntersectEyeSO_Ray(w.eye.origin, &dir, ctx.pBound, ctx.pAccel, ctx.pRootNode, o.dist.p, &hit, o.tri.p,
                                    kBlock, kBlock);
        benchmark::DoNotOptimize(o.tri.p[0]);
    });
}

void shadowZelt(benchmark::State& state, size_t wi, Kind kind, bool parallel) {
    World& w = world(wi);
    const RayTraceContext& ctx = w.scene->ctx;
    runBlocks(state, parallel, [&](int32_t b, BlockOut& o) {
        // The mask passes in the active rays and comes back with the answers, so a fresh copy is
        // needed for each call. Without it later iterations would start from the results of
        // earlier ones.
        std::memcpy(o.mask.p, w.shadow.hitMask.p + static_cast<size_t>(b) * kBlockRays, kBlockRays * 4);
        const Planes3f dir = blockDir(w.shadow, b);
        if (kind == Kind::Tile)
            localIntersectAnySO_Tile(w.shadow.origin, &dir, ctx.pAccel, ctx.pRootNode, o.tri.p, o.mask.p, kBlock,
                                     kBlock);
        else
            localIntersectAnySO_Ray(w.shadow.origin, &dir, ctx.pAccel, ctx.pRootNode, o.tri.p, o.mask.p, kBlock,
                                    kBlock);
        benchmark::DoNotOptimize(o.mask.p[0]);
    });
}

void multipleZelt(benchmark::State& state, size_t wi, Kind kind, bool parallel) {
    World& w = world(wi);
    const RayTraceContext& ctx = w.scene->ctx;
    runBlocks(state, parallel, [&](int32_t b, BlockOut& o) {
        // Only the 4096 limits of the first layer are reloaded; the output arrays have room for
        // all four layers.
        std::memcpy(o.dist.p, w.eye.maxDist.p + static_cast<size_t>(b) * kBlockRays, kBlockRays * 4);
        const Planes3f dir = blockDir(w.eye, b);
        const Planes2f hit{{o.hu.p, o.hv.p}};
        if (kind == Kind::Tile)
            localIntersectMultipleSO_Tile(w.eye.origin, &dir, ctx.pBound, ctx.pAccel, ctx.pRootNode, o.dist.p, &hit,
                                          o.tri.p, kBlock, kBlock, kLayers);
        else
            localIntersectMultipleSO_Ray(w.eye.origin, &dir, ctx.pBound, ctx.pAccel, ctx.pRootNode, o.dist.p, &hit,
                                         o.tri.p, kBlock, kBlock, kLayers);
        benchmark::DoNotOptimize(o.tri.p[0]);
    });
}

#if defined(ZELT_HAVE_EMBREE)
// Embree packets of N lanes over the block's 4x4 tiles (N = 16: a tile,
// N = 8: two rows of a tile, N = 1: ray by ray).
template <int N>
void eyeEmbree(benchmark::State& state, size_t wi, int dev, bool parallel) {
    World& w = world(wi);
    RTCScene scene = w.emb[dev];
    runBlocks(state, parallel, [&](int32_t b, BlockOut& o) {
        const Planes3f dir = blockDir(w.eye, b);
        // Each call of the body has its own context, so parallel blocks share nothing but the
        // committed scene.
        RTCIntersectContext ctx;
        rtcInitIntersectContext(&ctx);
        if (N > 1) ctx.flags = RTC_INTERSECT_CONTEXT_FLAG_COHERENT;
        // Walks the block in 4 x 4 tiles, each split into 16 / N packets, so Embree gets its rays
        // in the same grouping as the tile kernel.
        for (int32_t ty = 0; ty < kBlock; ty += 4)
            for (int32_t tx = 0; tx < kBlock; tx += 4)
                for (int32_t part = 0; part < 16 / N; ++part) {
                    if constexpr (N == 1) {
                        // part counts through the tile row by row: with ty = 4, tx = 8 and part =
                        // 6 the ray is at row 5, column 10, so i = 5 x 64 + 10 = 330.
                        const int32_t i = (ty + part / 4) * kBlock + tx + part % 4;
                        RTCRayHit rh;
                        rh.ray.org_x = w.eye.origin[0], rh.ray.org_y = w.eye.origin[1], rh.ray.org_z = w.eye.origin[2];
                        rh.ray.dir_x = dir.plane[0][i], rh.ray.dir_y = dir.plane[1][i], rh.ray.dir_z = dir.plane[2][i];
                        // Starts at the eye with no practical far limit, matching the FLT_MAX
                        // distances that eyeZelt loads.
                        rh.ray.tnear = 0.0f, rh.ray.tfar = FLT_MAX, rh.ray.time = 0.0f;
                        rh.ray.mask = 0xFFFFFFFFu, rh.ray.id = 0, rh.ray.flags = 0;
                        rh.hit.geomID = RTC_INVALID_GEOMETRY_ID;
                        rtcIntersect1(scene, &ctx, &rh);
                        o.tri.p[i] = static_cast<int32_t>(rh.hit.primID);
                    } else {
                        using Packet = std::conditional_t<N == 16, RTCRayHit16, RTCRayHit8>;
                        // Embree requires packets and valid masks to be aligned to the packet
                        // width, 64 bytes for 16 lanes and 32 for 8; 64 serves both.
                        alignas(64) Packet rh;
                        alignas(64) int valid[N];
                        for (int k = 0; k < N; ++k) {
                            // Lanes run along a tile row, then on to the next. For N = 8, part = 1
                            // and k = 5 this gives tile row 13 / 4 = 3 and column 1.
                            const int32_t row = ty + (part * N + k) / 4, col = tx + k % 4;
                            const int32_t i = row * kBlock + col;
                            // In Embree's valid mask -1 switches a lane on and 0 switches it off.
                            // All eye rays are active.
                            valid[k] = -1;
                            rh.ray.org_x[k] = w.eye.origin[0], rh.ray.org_y[k] = w.eye.origin[1],
                            rh.ray.org_z[k] = w.eye.origin[2];
                            rh.ray.dir_x[k] = dir.plane[0][i], rh.ray.dir_y[k] = dir.plane[1][i],
                            rh.ray.dir_z[k] = dir.plane[2][i];
                            rh.ray.tnear[k] = 0.0f, rh.ray.tfar[k] = FLT_MAX, rh.ray.time[k] = 0.0f;
                            rh.ray.mask[k] = 0xFFFFFFFFu, rh.ray.id[k] = 0, rh.ray.flags[k] = 0;
                            rh.hit.geomID[k] = RTC_INVALID_GEOMETRY_ID;
                        }
                        if constexpr (N == 16)
                            rtcIntersect16(valid, scene, &ctx, &rh);
                        else
                            rtcIntersect8(valid, scene, &ctx, &rh);
                        o.tri.p[ty * kBlock + tx] = static_cast<int32_t>(rh.hit.primID[0]);
                    }
                }
        benchmark::DoNotOptimize(o.tri.p[0]);
    });
}

template <int N>
void shadowEmbree(benchmark::State& state, size_t wi, int dev, bool parallel) {
    World& w = world(wi);
    RTCScene scene = w.emb[dev];
    runBlocks(state, parallel, [&](int32_t b, BlockOut& o) {
        const size_t base = static_cast<size_t>(b) * kBlockRays;
        const Planes3f dir = blockDir(w.shadow, b);
        RTCIntersectContext ctx;
        rtcInitIntersectContext(&ctx);
        // The flag tells Embree that neighbouring rays are similar. It is set without a test
        // because this template is registered only for 8 and 16 lanes.
        ctx.flags = RTC_INTERSECT_CONTEXT_FLAG_COHERENT;
        using Packet = std::conditional_t<N == 16, RTCRay16, RTCRay8>;
        for (int32_t ty = 0; ty < kBlock; ty += 4)
            for (int32_t tx = 0; tx < kBlock; tx += 4)
                for (int32_t part = 0; part < 16 / N; ++part) {
                    alignas(64) Packet r;
                    alignas(64) int valid[N];
                    for (int k = 0; k < N; ++k) {
                        const int32_t row = ty + (part * N + k) / 4, col = tx + k % 4;
                        const int32_t i = row * kBlock + col;
                        // Turns the mask convention around: a hit mask of 0 or more becomes -1, an
                        // active lane, and -1 becomes 0, which Embree skips.
                        valid[k] = w.shadow.hitMask.p[base + i] >= 0 ? -1 : 0;
                        r.org_x[k] = w.shadow.origin[0], r.org_y[k] = w.shadow.origin[1], r.org_z[k] = w.shadow.origin[2];
                        r.dir_x[k] = dir.plane[0][i], r.dir_y[k] = dir.plane[1][i], r.dir_z[k] = dir.plane[2][i];
                        // Distance 1 is the surface point being shaded, so the ray stops just
                        // short of it; otherwise that surface would count as its own occluder.
                        r.tnear[k] = 0.0f, r.tfar[k] = 0.9999f, r.time[k] = 0.0f;
                        r.mask[k] = 0xFFFFFFFFu, r.id[k] = 0, r.flags[k] = 0;
                    }
                    if constexpr (N == 16)
                        rtcOccluded16(valid, scene, &ctx, &r);
                    else
                        rtcOccluded8(valid, scene, &ctx, &r);
                    // Embree marks an occluded ray by setting tfar to minus infinity. Only lane 0
                    // is looked at, as a result for the optimizer to keep; an inactive lane keeps
                    // 0.9999 and gives 0.
                    o.mask.p[ty * kBlock + tx] = r.tfar[0] < 0.0f ? -1 : 0;
                }
        benchmark::DoNotOptimize(o.mask.p[0]);
    });
}
#endif

void setUp() {
    // Each occluder entry has to follow its open counterpart of the same size, because it copies
    // the rays of the world added just before it.
    const struct {
        int32_t triangles;
        bool occluder;
        const char* name;
    } scenes[] = {{100000, false, "100k"}, {100000, true, "100k+occluder"}, {1000000, false, "1M"},
                  {1000000, true, "1M+occluder"}};
#if defined(ZELT_HAVE_EMBREE)
    // The first device is held to AVX code, while the second lets Embree choose the best
    // instruction set of the machine. Both have to exist before makeEmbree runs.
    gDevice[0] = rtcNewDevice("isa=avx");
    gDevice[1] = rtcNewDevice(nullptr);
#endif
    for (const auto& sc : scenes) {
        auto w = std::make_unique<World>();
        w->scene = std::make_unique<TileScene>(makeMesh(sc.triangles, sc.occluder), 3, 40, true);
        w->name = sc.name;
        std::printf("scene %-14s %8d triangles, %s tree\n", sc.name, w->scene->mesh.numTrngl(),
                    w->scene->sah ? "surface-area (zeltKDTreeBuildAlloc)" : "median-split (test builder)");
        if (sc.occluder) {
            // The same eye and shadow rays as the open scene before it: the
            // occluder only adds two triangles between the light and the field.
            const World& open = *gWorlds.back();
            auto copy = [](RaySet& d, const RaySet& s) {
                std::memcpy(d.origin, s.origin, sizeof d.origin);
                for (int a = 0; a < 3; ++a) std::memcpy(d.dir[a].p, s.dir[a].p, s.dir[a].n * 4);
                std::memcpy(d.maxDist.p, s.maxDist.p, s.maxDist.n * 4);
                std::memcpy(d.hitMask.p, s.hitMask.p, s.hitMask.n * 4);
            };
            // Rays worked out afresh would differ: the occluder raises the top of the box, which
            // places eye and light, and some eye rays could end on the occluder.
            copy(w->eye, open.eye);
            copy(w->shadow, open.shadow);
            std::memcpy(w->light, open.light, sizeof w->light);
        } else {
            makeEyeRays(*w);
        }
#if defined(ZELT_HAVE_EMBREE)
        // Comes after the scene is in place, since the buffers handed to Embree point into this
        // World. Moving the unique_ptr below does not move the World itself.
        makeEmbree(*w);
#endif
        gWorlds.push_back(std::move(w));
    }
    std::fflush(stdout);
}

void registerAll() {
    // All single-threaded benchmarks are registered ahead of the parallel ones, so the results
    // come out in two groups.
    for (bool parallel : {false, true}) {
        const std::string mode = parallel ? "/all_cores" : "/1_thread";
        for (size_t wi = 0; wi < gWorlds.size(); ++wi) {
            const std::string sn = gWorlds[wi]->name;
            // The scene name doubles as the switch: renaming an occluder scene without this word
            // would give it the eye and multiple-hit runs too.
            const bool occ = sn.find("occluder") != std::string::npos;
            auto reg = [&](const std::string& n, auto fn) {
                // Names read like eye/tile/100k/1_thread. Wall time is used because the CPU time
                // of the main thread would miss the work of the other OpenMP threads.
                benchmark::RegisterBenchmark((n + "/" + sn + mode).c_str(), fn)->UseRealTime()->Unit(
                    benchmark::kMillisecond);
            };
            // Eye and multiple-hit queries run on the open scenes only; the occluder is there for
            // the shadow rays.
            if (!occ) {
                // The lambdas run long after these loops have ended, so they capture wi, parallel
                // and later d by value.
                reg("eye/tile", [=](benchmark::State& s) { eyeZelt(s, wi, Kind::Tile, parallel); });
                reg("eye/per_ray", [=](benchmark::State& s) { eyeZelt(s, wi, Kind::PerRay, parallel); });
#if defined(ZELT_HAVE_EMBREE)
                for (int d = 0; d < 2; ++d) {
                    const std::string dn = d == 0 ? "embree_avx" : "embree_default";
                    reg("eye/" + dn + "_rtcIntersect1", [=](benchmark::State& s) { eyeEmbree<1>(s, wi, d, parallel); });
                    reg("eye/" + dn + "_rtcIntersect8", [=](benchmark::State& s) { eyeEmbree<8>(s, wi, d, parallel); });
                    reg("eye/" + dn + "_rtcIntersect16",
                        [=](benchmark::State& s) { eyeEmbree<16>(s, wi, d, parallel); });
                }
#endif
                reg("multiple4/tile", [=](benchmark::State& s) { multipleZelt(s, wi, Kind::Tile, parallel); });
                reg("multiple4/per_ray", [=](benchmark::State& s) { multipleZelt(s, wi, Kind::PerRay, parallel); });
            }
            reg("shadow/tile", [=](benchmark::State& s) { shadowZelt(s, wi, Kind::Tile, parallel); });
            reg("shadow/per_ray", [=](benchmark::State& s) { shadowZelt(s, wi, Kind::PerRay, parallel); });
#if defined(ZELT_HAVE_EMBREE)
            for (int d = 0; d < 2; ++d) {
                const std::string dn = d == 0 ? "embree_avx" : "embree_default";
                reg("shadow/" + dn + "_rtcOccluded8", [=](benchmark::State& s) { shadowEmbree<8>(s, wi, d, parallel); });
                reg("shadow/" + dn + "_rtcOccluded16",
                    [=](benchmark::State& s) { shadowEmbree<16>(s, wi, d, parallel); });
            }
#endif
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // The worlds have to be complete before registerAll, which takes names and indices from
    // gWorlds. They are built whatever benchmark filter is given.
    setUp();
    registerAll();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
#if defined(ZELT_HAVE_EMBREE)
    // The scenes go while gWorlds still holds the vertex and index arrays they share; the worlds
    // themselves are destroyed after main returns.
    for (auto& w : gWorlds)
        for (RTCScene s : w->emb) rtcReleaseScene(s);
    for (RTCDevice d : gDevice) rtcReleaseDevice(d);
#endif
    return 0;
}
