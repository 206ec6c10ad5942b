// KD-tree builds: the surface-area build against triangle count, serial
// (every parallel region on the calling thread) and on all cores, beside
// Embree 3's MEDIUM and HIGH quality BVH builds of the same mesh on one
// thread and on all cores; and per-ray eye-ray throughput over the surface-area tree against
// the one-leaf tree.
#include <benchmark/benchmark.h>
#include <omp.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <map>
#include <vector>

#include "raytrace/intersect.h"
#include "raytrace/kdtree.h"
#include "raytrace/scene_gen_helper.h"

#if defined(ZELT_HAVE_EMBREE)
#include <embree3/rtcore.h>
#endif

namespace {

const zelt_test::Mesh& meshOf(int32_t triangles) {
    static std::map<int32_t, zelt_test::Mesh> cache;
    auto it = cache.find(triangles);
    if (it == cache.end()) it = cache.emplace(triangles, zelt_test::sphereField(triangles, 7)).first;
    return it->second;
}

ZeltStatus buildTree(const zelt_test::Mesh& m, uint32_t mode, KDTreeNode** tree, int32_t* size) {
    const KDTreeBuildParams params{mode, 50, 0.5f, 4096, nullptr};
    return zeltKDTreeBuildAlloc(tree, m.vert.data(), m.tri.data(), m.numVert(), m.numTrngl(), size, &params);
}

#if defined(ZELT_HAVE_EMBREE)
// One Embree BVH build of the mesh at the given quality.
void embreeBuild(const zelt_test::Mesh& m, RTCDevice device, RTCBuildQuality quality) {
    RTCScene scene = rtcNewScene(device);
    rtcSetSceneBuildQuality(scene, quality);
    RTCGeometry geom = rtcNewGeometry(device, RTC_GEOMETRY_TYPE_TRIANGLE);
    float* v = static_cast<float*>(
        rtcSetNewGeometryBuffer(geom, RTC_BUFFER_TYPE_VERTEX, 0, RTC_FORMAT_FLOAT3, 12, m.numVert()));
    std::memcpy(v, m.vert.data(), m.vert.size() * 4);
    uint32_t* idx = static_cast<uint32_t*>(
        rtcSetNewGeometryBuffer(geom, RTC_BUFFER_TYPE_INDEX, 0, RTC_FORMAT_UINT3, 12, m.numTrngl()));
    for (int32_t t = 0; t < m.numTrngl(); ++t)
        for (int k = 0; k < 3; ++k) idx[3 * t + k] = static_cast<uint32_t>(m.tri[4 * t + k]);
    rtcSetGeometryBuildQuality(geom, quality);
    rtcCommitGeometry(geom);
    rtcAttachGeometry(scene, geom);
    rtcReleaseGeometry(geom);
    rtcCommitScene(scene);
    rtcReleaseScene(scene);
}
#endif

double secondsSince(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// range(0): triangles; range(1): 1 on all cores, 0 with every parallel
// region run on the calling thread.  With Embree, the fastest of three of
// its HIGH quality builds of the same mesh on as many threads is timed in
// the same run, and the ratio of the two times is reported.
void BM_SahBuild(benchmark::State& state) {
    const zelt_test::Mesh& m = meshOf(static_cast<int32_t>(state.range(0)));
    const int levels = omp_get_max_active_levels();
    const int threads = omp_get_max_threads();
    if (state.range(1) == 0) {
        omp_set_max_active_levels(0);
        omp_set_num_threads(1);  // the core library then allows one thread
    }
    int32_t size = 0;
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        KDTreeNode* tree = nullptr;
        if (buildTree(m, KDTREE_MODE_SAH, &tree, &size) != STATUS_OK) {
            state.SkipWithError("build failed");
            break;
        }
        zeltKDTreeFree(tree);
    }
    const double ours = secondsSince(t0) / static_cast<double>(state.iterations() > 0 ? state.iterations() : 1);
#if defined(ZELT_HAVE_EMBREE)
    RTCDevice device = rtcNewDevice(state.range(1) ? nullptr : "threads=1");
    double embree = 1e30;
    for (int k = 0; k < 3; ++k) {
        const auto e0 = std::chrono::steady_clock::now();
        embreeBuild(m, device, RTC_BUILD_QUALITY_HIGH);
        embree = std::min(embree, secondsSince(e0));
    }
    rtcReleaseDevice(device);
    state.counters["embreeHighMs"] = 1e3 * embree;
    state.counters["vsEmbreeHigh"] = ours / embree;
#else
    (void)ours;
#endif
    omp_set_max_active_levels(levels);
    omp_set_num_threads(threads);
    state.counters["triangles"] = m.numTrngl();
    state.counters["treeBytes"] = size;
    state.SetItemsProcessed(state.iterations() * m.numTrngl());
}
BENCHMARK(BM_SahBuild)
    ->ArgsProduct({{1000, 100000, 1000000}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

#if defined(ZELT_HAVE_EMBREE)
// range(0): triangles; range(1): 0 MEDIUM, 1 HIGH build quality; range(2):
// 0 on one thread, 1 on all cores.
void BM_EmbreeBvhBuild(benchmark::State& state) {
    const zelt_test::Mesh& m = meshOf(static_cast<int32_t>(state.range(0)));
    RTCDevice device = rtcNewDevice(state.range(2) ? nullptr : "threads=1");
    const RTCBuildQuality quality = state.range(1) ? RTC_BUILD_QUALITY_HIGH : RTC_BUILD_QUALITY_MEDIUM;
    for (auto _ : state) embreeBuild(m, device, quality);
    rtcReleaseDevice(device);
    state.counters["triangles"] = m.numTrngl();
    state.SetItemsProcessed(state.iterations() * m.numTrngl());
}
BENCHMARK(BM_EmbreeBvhBuild)
    ->ArgsProduct({{1000, 100000, 1000000}, {0, 1}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
#endif

// Eye rays through the per-ray path; range(0): triangles, range(1): 1 for
// the surface-area tree, 0 for the one-leaf tree.
void BM_EyeRays(benchmark::State& state) {
    const zelt_test::Mesh& m = meshOf(static_cast<int32_t>(state.range(0)));
    const zelt_test::SceneRecords rec = zelt_test::makeRecords(m);
    KDTreeNode* tree = nullptr;
    int32_t size = 0;
    if (buildTree(m, state.range(1) ? KDTREE_MODE_SAH : KDTREE_MODE_SIMPLE, &tree, &size) != STATUS_OK) {
        state.SkipWithError("build failed");
        return;
    }
    const float target[3] = {(rec.box.minX + rec.box.maxX) * 0.5f, (rec.box.minY + rec.box.maxY) * 0.5f, 0.0f};
    // From above the field of spheres, slightly tilted, the whole field in view.
    const float span = std::max(rec.box.maxX - rec.box.minX, rec.box.maxY - rec.box.minY);
    const float eye[3] = {target[0], target[1] - 0.3f * span, rec.box.maxZ + 0.9f * span};
    const int32_t w = 64, h = 64;
    zelt_test::RayBlock rays = zelt_test::eyeRays(eye, target, w, h, 0.5f);
    const Planes3f dir{{rays.dir[0].data(), rays.dir[1].data(), rays.dir[2].data()}};
    std::vector<float> dist(rays.size()), u(rays.size()), v(rays.size());
    std::vector<int32_t> tri(rays.size());
    const Planes2f hit{{u.data(), v.data()}};
    int64_t hits = 0;
    for (auto _ : state) {
        for (float& d : dist) d = 1e30f;
        localIntersectEyeSO_Ray(rays.origin, &dir, &rec.box, rec.accel.data(), tree, dist.data(), &hit, tri.data(),
                                w, h);
        benchmark::DoNotOptimize(tri.data());
    }
    for (int32_t t : tri) hits += t >= 0;
    zeltKDTreeFree(tree);
    state.counters["hitRays"] = static_cast<double>(hits);
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(rays.size()));
}
BENCHMARK(BM_EyeRays)->Args({1000, 0})->Args({1000, 1})->Args({100000, 1})->Args({1000000, 1})
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
