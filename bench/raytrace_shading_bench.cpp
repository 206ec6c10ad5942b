// Ray generation, hit points and normals over blocks of rays; the four-ray
// normal kernels against their scalar loops, and the triangle normals at one
// thread and at the core library's count.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "raytrace/shading.h"

namespace {

// Three planes of n floats filled from a fixed seed, 64-byte aligned and
// staggered (by seed and plane) so that equal lengths do not put every plane
// at the same address modulo 4 KiB.
struct Planes {
    // Owns the memory that p points into. A copied Planes would still point into the storage of
    // the one it was copied from, so pass it by reference.
    std::vector<float> store[3];
    Planes3f p;
    Planes(int32_t n, unsigned seed, float lo = -1.0f, float hi = 1.0f) {
        std::mt19937 rng(seed);
        std::uniform_real_distribution<float> x(lo, hi);
        for (int a = 0; a < 3; ++a) {
            // 16 floats are 64 bytes, so a stagger keeps the alignment. Seed 2 gives its planes
            // steps 6, 7 and 8, or offsets of 384, 448 and 512 bytes; the largest, 60 steps, is
            // 3840 bytes and stays below 4 KiB.
            const int32_t stagger = 16 * int32_t((3 * seed + a) % 61);
            // Reaching a 64-byte boundary skips at most 15 floats, so 16 spare ones plus the
            // stagger still leave n floats behind the final base.
            store[a].resize(n + 16 + stagger);
            for (float& f : store[a]) f = x(rng);
            float* base = store[a].data();
            while (reinterpret_cast<uintptr_t>(base) & 63) ++base;
            base += stagger;
            p.plane[a] = base;
        }
    }
};

// Fills a triangle index per ray, -1 for a miss. With missPercent = 20 about one ray in five
// misses, and the others get an index from 0 to numTrngl - 1. The 16 entries beyond n are filled
// in the same way.
std::vector<int32_t> hitMask(int32_t n, int32_t numTrngl, unsigned seed, int missPercent) {
    std::mt19937 rng(seed);
    std::vector<int32_t> m(n + 16);
    for (int32_t& v : m) v = int32_t(rng() % 100) < missPercent ? -1 : int32_t(rng() % numTrngl);
    return m;
}

void BM_CastEye(benchmark::State& state) {
    const int32_t side = int32_t(state.range(0));
    // The output planes are sized for side x side rays; side = 256 gives 65536 directions per
    // iteration.
    Planes dir(side * side, 1);
    const float corner[3] = {-1, 1, 1}, sw[3] = {0.001f, 0, 0}, sh[3] = {0, -0.001f, 0};
    for (auto _ : state) {
        zeltCastEye_32f(corner, sw, sh, 3, 2, side, side, &dir.p, side, side);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(side) * side);
}
BENCHMARK(BM_CastEye)->Arg(16)->Arg(64)->Arg(256);

void BM_CastReflection(benchmark::State& state) {
    const int32_t n = int32_t(state.range(0));
    // Seeds 2, 3 and 4 give stagger steps 6 to 14, so all nine planes sit at different offsets.
    Planes d(n, 2), nn(n, 3), r(n, 4);
    std::vector<int32_t> m = hitMask(n, 100, 5, 20);
    for (auto _ : state) {
        zeltCastReflectionRay_32f(&d.p, m.data(), &nn.p, &r.p, n);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(n));
}
// 4096 takes the four-lane kernel, 4095 the scalar loop.
BENCHMARK(BM_CastReflection)->Arg(4096)->Arg(4095);

void BM_CastShadow(benchmark::State& state) {
    const int32_t n = int32_t(state.range(0));
    Planes hit(n, 6), nn(n, 7), dir(n, 8);
    std::vector<float> dotRay(n, -1.0f), dotLight(n);
    const std::vector<int32_t> m0 = hitMask(n, 100, 9, 20);
    std::vector<int32_t> m = m0;
    const float light[3] = {5, 5, 5};
    for (auto _ : state) {
        zeltCastShadowSO_32f(light, dotRay.data(), &nn.p, &hit.p, m.data(), dotLight.data(), &dir.p, n);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(n));
}
BENCHMARK(BM_CastShadow)->Arg(4096)->Arg(4095);

void BM_HitPointS0(benchmark::State& state) {
    const int32_t n = int32_t(state.range(0));
    Planes dir(n, 10), out(n, 11);
    std::vector<float> dist(n, 3.5f);
    std::vector<int32_t> m = hitMask(n, 100, 12, 20);
    const float origin[3] = {0.5f, 1, 2};
    for (auto _ : state) {
        zeltHitPoint3DEpsS0_32f_M(origin, &dir.p, dist.data(), m.data(), &out.p, n, 0.9999f);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(n));
}
// 4096 is a whole number of fours, while 4093 leaves one ray over after 1023 groups.
BENCHMARK(BM_HitPointS0)->Arg(4096)->Arg(4093);

// A grid mesh of numTrngl triangles over (numTrngl / 2 + side) vertices.
struct Mesh {
    std::vector<float> vert, vertNorm;
    std::vector<int32_t> index;
    int32_t numTrngl;
    // Two triangles per grid cell: side = 64 makes 8192 triangles over 65 x 65 vertices.
    explicit Mesh(int32_t side) : numTrngl(2 * side * side) {
        std::mt19937 rng(13);
        std::uniform_real_distribution<float> h(-0.1f, 0.1f);
        const int32_t vs = side + 1;
        for (int32_t y = 0; y < vs; ++y)
            for (int32_t x = 0; x < vs; ++x) {
                vert.insert(vert.end(), {float(x), float(y), h(rng)});
                // The normals lean around +z and are not scaled to unit length.
                vertNorm.insert(vertNorm.end(), {h(rng), h(rng), 1.0f});
            }
        for (int32_t y = 0; y < side; ++y)
            for (int32_t x = 0; x < side; ++x) {
                const int32_t a = y * vs + x;
                // Each triangle takes four entries, the last a filler 0. With side = 2 the cell at
                // x = 1, y = 1 has a = 4 and yields (4, 5, 7) and (5, 8, 7), both
                // counter-clockwise seen from +z.
                index.insert(index.end(), {a, a + 1, a + vs, 0, a + 1, a + vs + 1, a + vs, 0});
            }
        vertNorm.resize(vertNorm.size() + 16);
    }
};

void BM_TriangleNormal(benchmark::State& state) {
    Mesh mesh(int32_t(state.range(0)));
    std::vector<float> out(3 * size_t(mesh.numTrngl));
    for (auto _ : state) {
        zeltTriangleNormal_32f(mesh.vert.data(), mesh.index.data(), out.data(), mesh.numTrngl);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(mesh.numTrngl));
}
// Wall time is needed here: the work may be spread over threads, and the CPU time of the calling
// thread would leave out the others.
BENCHMARK(BM_TriangleNormal)->Arg(16)->Arg(256)->UseRealTime();

void BM_TriangleNormalOneThread(benchmark::State& state) {
    Mesh mesh(int32_t(state.range(0)));
    std::vector<float> out(3 * size_t(mesh.numTrngl));
    for (auto _ : state) {
        // Runs the whole range 0 to numTrngl on the calling thread, over the same mesh as
        // BM_TriangleNormal, so the two rates compare directly.
        ownTriangleNormalRange(mesh.vert.data(), mesh.index.data(), out.data(), 0, mesh.numTrngl);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(mesh.numTrngl));
}
BENCHMARK(BM_TriangleNormalOneThread)->Arg(16)->Arg(256);

// Rays hitting a 64 x 64 grid mesh; state.range(1) = 1 takes the four-ray
// kernel, 0 the scalar loop, on the same aligned data.
struct NormalRays {
    // Declared ahead of trnglNorm, whose initializer reads mesh.numTrngl; members are initialized
    // in declaration order.
    Mesh mesh{64};
    std::vector<float> trnglNorm;
    std::vector<int32_t> trngl;
    Planes hit, out;
    Planes2f h;
    // The hit coordinates are drawn from 0 to 0.5, so the two of a ray add up to no more than 1
    // and stay inside the triangle.
    explicit NormalRays(int32_t n) : trnglNorm(3 * size_t(mesh.numTrngl) + 16), hit(n, 14, 0.0f, 0.5f), out(n, 15) {
        ownTriangleNormalRange(mesh.vert.data(), mesh.index.data(), trnglNorm.data(), 0, mesh.numTrngl);
        // Coherent rays: runs of 4 on one triangle, some misses.
        trngl = hitMask(n, mesh.numTrngl, 16, 10);
        for (int32_t i = 0; i + 4 <= n; i += 4)
            if (i % 16 != 4) trngl[i + 1] = trngl[i + 2] = trngl[i + 3] = trngl[i] < 0 ? 7 : trngl[i];
        // h only borrows the first two planes of hit, so it is valid as long as this object stays
        // where its storage is.
        h = Planes2f{{hit.p.plane[0], hit.p.plane[1]}};
    }
};

void BM_SurfFlatNormal(benchmark::State& state) {
    const int32_t n = int32_t(state.range(0));
    NormalRays r(n);
    for (auto _ : state) {
        // The second argument is fixed for a run, so every iteration takes the same branch, on the
        // same input for both kernels.
        if (state.range(1)) localSurfFlatNormal_A16(r.trnglNorm.data(), r.trngl.data(), &r.out.p, n);
        else ownSurfFlatNormalScalar(r.trnglNorm.data(), r.trngl.data(), &r.out.p, n);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(n));
}
BENCHMARK(BM_SurfFlatNormal)->Args({4096, 1})->Args({4096, 0});

void BM_SurfSmoothNormal(benchmark::State& state) {
    const int32_t n = int32_t(state.range(0));
    NormalRays r(n);
    for (auto _ : state) {
        // Mesh::index holds four entries per triangle, which is the 4 passed last to both kernels.
        if (state.range(1))
            localSurfSmoothNormal_A16(r.mesh.vertNorm.data(), r.mesh.index.data(), r.trngl.data(), &r.h, &r.out.p, n, 4);
        else
            ownSurfSmoothNormalScalar(r.mesh.vertNorm.data(), r.mesh.index.data(), r.trngl.data(), &r.h, &r.out.p, n, 4);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(n));
}
BENCHMARK(BM_SurfSmoothNormal)->Args({4096, 1})->Args({4096, 0});

}  // namespace

BENCHMARK_MAIN();
