// Coherent eye rays through the per-ray nearest-hit kernel on tessellated
// sphere fields, beside Embree 3's rtcIntersect1 on the same rays and mesh.
// Rates are reported as Mrays/s; the ratio to Embree is printed at the end.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench_rates.h"
#include "raytrace/intersect.h"
#include "raytrace/median_builder_helper.h"
#include "raytrace/scene_gen_helper.h"

#if defined(ZELT_HAVE_EMBREE)
#include "raytrace/embree_ref_helper.h"
#endif

namespace {

// Times nearest-hit queries for one 256 x 256 image of eye rays, through a per-ray kernel on two
// kinds of tree and, where Embree is built in, one ray at a time through Embree. sceneOf builds a
// scene on first use and keeps it, so benchmarks of one size share mesh, trees and rays. Each
// iteration traces the whole image; the hit count then goes to report, which sets the rate
// counter. main has its reporter gather that counter and sorts the rates by parsing benchmark
// names, so names and parsing have to stay in step.
constexpr int32_t kWidth = 256, kHeight = 256;

struct BenchScene {
    zelt_test::Mesh mesh;
    zelt_test::SceneRecords rec;
    // Null when serializing the tree fails; the benchmark that wants it then reports an error
    // instead of running.
    KDTreeNode* medianTree = nullptr;
    KDTreeNode* sahTree = nullptr;  // null while the surface-area build is unavailable
    zelt_test::RayBlock rays;

    explicit BenchScene(int32_t triangles) : mesh(zelt_test::sphereField(triangles, 42)) {
        rec = zelt_test::makeRecords(mesh);
        int32_t size = 0;
        const zelt_test::BuildTree bt =
            zelt_test::medianBuildTree(mesh.vert.data(), mesh.tri.data(), mesh.numTrngl(), 4, 30);
        if (zelt_test::serializeBuildTree(bt, &medianTree, &size) != STATUS_OK) medianTree = nullptr;
        const KDTreeBuildParams p{KDTREE_MODE_SAH, 50, 0.5f, 512, nullptr};
        if (zeltKDTreeBuildAlloc(&sahTree, mesh.vert.data(), mesh.tri.data(), mesh.numVert(), mesh.numTrngl(), &size,
                                 &p) != STATUS_OK)
            sahTree = nullptr;
        // Looking down at the field from one side, most rays hit a sphere.
        const float extent = rec.box.maxX;
        // The box's maxX sets the scale of the view: an extent of 10 puts the eye at (2, -16, 11),
        // looking at the origin.
        const float eye[3] = {0.2f * extent, -1.6f * extent, 1.1f * extent}, target[3] = {0, 0, 0};
        rays = zelt_test::eyeRays(eye, target, kWidth, kHeight, 0.42f);
    }
    ~BenchScene() {
        zeltKDTreeFree(medianTree);
        zeltKDTreeFree(sahTree);
    }
};

// Scenes are built inside the first benchmark that asks for their size, but before its timing
// loop, so the build is not part of the measured time.
BenchScene& sceneOf(int32_t triangles) {
    static std::map<int32_t, std::unique_ptr<BenchScene>> scenes;
    auto& s = scenes[triangles];
    if (!s) s = std::make_unique<BenchScene>(triangles);
    return *s;
}

void report(benchmark::State& state, size_t raysPerIter, int32_t hits) {
    const double rays = static_cast<double>(raysPerIter) * static_cast<double>(state.iterations());
    // kIsRate divides by the elapsed time: 100 iterations of 65536 rays make 6.55 million rays,
    // and over 0.5 s that gives 13.1 Mrays/s. main asks its reporter for this counter name.
    state.counters["Mrays/s"] = benchmark::Counter(rays / 1e6, benchmark::Counter::kIsRate);
    state.counters["hit%"] = 100.0 * hits / static_cast<double>(raysPerIter);
    state.SetItemsProcessed(static_cast<int64_t>(rays));
}

void BM_PerRayEyeSO(benchmark::State& state, bool sah) {
    BenchScene& s = sceneOf(static_cast<int32_t>(state.range(0)));
    const KDTreeNode* tree = sah ? s.sahTree : s.medianTree;
    // The skip has to come with a return, before the timing loop is entered.
    if (tree == nullptr) {
        state.SkipWithError("tree not available");
        return;
    }
    const size_t n = s.rays.size();
    Planes3f dir{{s.rays.dir[0].data(), s.rays.dir[1].data(), s.rays.dir[2].data()}};
    std::vector<float> dist(n), u(n), v(n);
    std::vector<int32_t> trngl(n);
    Planes2f hit{{u.data(), v.data()}};
    for (auto _ : state) {
        // dist carries the maximum distance in and the hit distance out, so it is refilled before
        // each pass; otherwise the last pass's hits would limit the next one. The refill is part
        // of the measured time.
        std::fill(dist.begin(), dist.end(), 1e30f);
        localIntersectEyeSO_Ray(s.rays.origin, &dir, &s.rec.box, s.rec.accel.data(), tree, dist.data(), &hit,
                                trngl.data(), kWidth, kHeight);
        benchmark::DoNotOptimize(trngl.data());
        benchmark::ClobberMemory();
    }
    int32_t hits = 0;
    // A negative index marks a miss. Each pass traces the same rays, so counting the last one is
    // enough.
    for (int32_t t : trngl) hits += t >= 0;
    report(state, n, hits);
}

#if defined(ZELT_HAVE_EMBREE)
void BM_EmbreeIntersect1(benchmark::State& state) {
    BenchScene& s = sceneOf(static_cast<int32_t>(state.range(0)));
    RTCDevice dev = rtcNewDevice(nullptr);
    RTCScene scene = zelt_test::makeEmbreeScene(dev, s.mesh);
    RTCIntersectContext ctx;
    rtcInitIntersectContext(&ctx);
    const size_t n = s.rays.size();
    std::vector<int32_t> trngl(n);
    for (auto _ : state) {
        for (size_t i = 0; i < n; ++i) {
            // Embree takes one ray at a time, so the direction is gathered from the three planes
            // inside the timed loop.
            const float d[3] = {s.rays.dir[0][i], s.rays.dir[1][i], s.rays.dir[2][i]};
            float t, u, v;
            // The limit of 1e30 is the one the per-ray kernel gets; only the triangle index is
            // kept.
            trngl[i] = zelt_test::embreeNearest(scene, &ctx, s.rays.origin, d, 1e30f, &t, &u, &v);
        }
        benchmark::DoNotOptimize(trngl.data());
        benchmark::ClobberMemory();
    }
    int32_t hits = 0;
    for (int32_t t : trngl) hits += t >= 0;
    report(state, n, hits);
    rtcReleaseScene(scene);
    rtcReleaseDevice(dev);
}
BENCHMARK(BM_EmbreeIntersect1)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
#endif

// The capture label becomes part of the name, as in BM_PerRayEyeSO/median/10000. main looks for
// "sah" in it.
BENCHMARK_CAPTURE(BM_PerRayEyeSO, median, false)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PerRayEyeSO, sah, true)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    zelt_bench::RateReporter reporter("Mrays/s");
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Mrays/s by tree kind and triangle count.
    std::map<std::string, double> rates;
    for (const auto& [name, rate] : reporter.rates) {
        // The text after the last slash is the triangle count: BM_PerRayEyeSO/sah/10000 is filed
        // as sah/10000.
        const std::string size = name.substr(name.rfind('/') + 1);
        const std::string kind = name.find("Embree") != std::string::npos ? "embree"
                                 : name.find("sah") != std::string::npos  ? "sah"
                                                                           : "median";
        rates[kind + "/" + size] = rate;
    }
    for (const char* size : {"10000", "100000"}) {
        const auto e = rates.find(std::string("embree/") + size);
        // Without an Embree rate for this size there is nothing to divide by, so neither tree gets
        // a line.
        if (e == rates.end() || e->second <= 0) continue;
        for (const char* kind : {"median", "sah"}) {
            const auto k = rates.find(std::string(kind) + "/" + size);
            if (k == rates.end() || k->second <= 0) continue;
            std::printf("%s tree, %s triangles: %.2f Mrays/s, %.2fx Embree rtcIntersect1 (%.2f Mrays/s)\n", kind, size,
                        k->second, k->second / e->second, e->second);
        }
    }
    benchmark::Shutdown();
    return 0;
}
