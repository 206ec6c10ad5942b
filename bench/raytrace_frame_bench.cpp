// Nearest hits of the example program's eye rays: the same scene (about
// 100 k triangles, SAH tree), camera, image size (1024 x 768) and blocks
// (16 x 16), so its figures compare with the example's "nearest hits" stage.
#include <benchmark/benchmark.h>
#include <omp.h>

#include <cstdlib>
#include <vector>

#include "../examples/frame_scene.h"
#include "zelt.h"

namespace {

// Scene, camera, tree and precomputed eye rays, shared by the runs. ctx holds pointers to this
// object's own box and accel, so a copy would still point into the original, and its destructor
// would free the same buffers twice.
struct FrameRays {
    static constexpr int kWidth = 1024, kHeight = 768, kBlock = 16;
    frame_scene::Scene scene = frame_scene::makeScene(100000);
    frame_scene::Camera cam{kWidth, kHeight};
    std::vector<TriangleAccel> accel;
    BoundBox box{};
    KDTreeNode* tree = nullptr;
    RayTraceContext ctx{};
    // 1024 / 16 = 64 blocks across and 768 / 16 = 48 down: 3072 blocks of 256 rays.
    int bx = kWidth / kBlock, by = kHeight / kBlock;
    size_t per = kBlock * kBlock;
    float* dir[3];

    FrameRays() {
        const int32_t nt = scene.numTri();
        accel.resize(nt);
        zeltTriangleAccelInit(accel.data(), scene.vert.data(), scene.tri.data(), nt);
        zeltSetBoundBox_32f(scene.vert.data(), scene.numVert(), &box);
        const KDTreeBuildParams p = {KDTREE_MODE_SAH, 40, 0.5f, 1024, nullptr};
        int32_t bytes = 0;
        if (zeltKDTreeBuildAlloc(&tree, scene.vert.data(), scene.tri.data(), scene.numVert(), nt, &bytes, &p) != 0)
            std::abort();
        // Must follow the accel resize and the tree build, since it stores their pointers as they
        // are now.
        ctx = {&box, accel.data(), tree};
        // std::aligned_alloc wants a size that is a multiple of the alignment; 4 * 256 * 3072 =
        // 3145728 bytes is 49152 * 64.
        for (float*& d : dir) d = static_cast<float*>(std::aligned_alloc(64, sizeof(float) * per * bx * by));
        for (int b = 0; b < bx * by; ++b) {
            // The rays of a block lie together, not in image rows. Block 65 is column 1 of row 1
            // and starts at ray 65 * 256 = 16640.
            Planes3f d3 = {{dir[0] + b * per, dir[1] + b * per, dir[2] + b * per}};
            zeltCastEye_32f(cam.corner, cam.stepW, cam.stepH, b % bx, b / bx, kBlock, kBlock, &d3, kBlock, kBlock);
        }
    }
    ~FrameRays() {
        zeltKDTreeFree(tree);
        for (float* d : dir) std::free(d);
    }
};

FrameRays& rays() {
    static FrameRays r;
    return r;
}

// Traces every block; threads take whole blocks, as the example does.
void traceAll(FrameRays& r, int threads, float* dist, float* hu, float* hv, int32_t* tri) {
    const int blocks = r.bx * r.by;
#pragma omp parallel for schedule(dynamic, 4) num_threads(threads)
    for (int b = 0; b < blocks; ++b) {
        // Each block owns its own range of every output array, so the threads need no locking.
        const size_t off = b * r.per;
        Planes3f d3 = {{r.dir[0] + off, r.dir[1] + off, r.dir[2] + off}};
        Planes2f uv = {{hu + off, hv + off}};
        // Reset in every pass; otherwise a pass would begin with the distances left by the one
        // before.
        for (size_t i = 0; i < r.per; ++i) dist[off + i] = 1e30f;
        zeltIntersectEyeSO_32f(r.cam.eye, &d3, dist + off, &uv, tri + off, &r.ctx, FrameRays::kBlock, FrameRays::kBlock);
    }
}

void BM_FrameNearestHits(benchmark::State& state) {
    // The first call builds the scene, and it comes before the timing loop.
    FrameRays& r = rays();
    const int threads = state.range(0) > 0 ? static_cast<int>(state.range(0)) : omp_get_max_threads();
    const size_t n = r.per * r.bx * r.by;
    auto alloc = [n](size_t elem) { return std::aligned_alloc(64, elem * n); };
    float* dist = static_cast<float*>(alloc(4));
    float* hu = static_cast<float*>(alloc(4));
    float* hv = static_cast<float*>(alloc(4));
    int32_t* tri = static_cast<int32_t*>(alloc(4));
    for (auto _ : state) {
        traceAll(r, threads, dist, hu, hv, tri);
        benchmark::ClobberMemory();
    }
    // One pass traces 786432 rays, so 10 ms of wall time per pass reads as about 78.6.
    state.counters["Mrays"] = benchmark::Counter(static_cast<double>(n) * state.iterations() * 1e-6,
                                                   benchmark::Counter::kIsRate);
    state.counters["threads"] = threads;
    std::free(dist), std::free(hu), std::free(hv), std::free(tri);
}
// 1 thread, then every core the runtime offers (0).
BENCHMARK(BM_FrameNearestHits)->Arg(1)->Arg(0)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
