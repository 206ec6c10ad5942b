// Lanczos-3 pixel building blocks on a 512 x 512 source, one point per
// destination pixel at pseudo-random positions.  Reports the time per
// destination pixel ("per px", in seconds with an SI prefix).
//  - BM_Inner<T, L>: the float32 inner path (table weights, 4-lane SSE) for
//    interior points; BM_InnerModel<T, L> its scalar model on the same
//    points, the ratio being the vector form's gain.
//  - BM_Border<T>: the border routine (clamped taps, analytic weights in
//    double) for points along the image edges, C1, including the tap clamp.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "plane/remap_lanczos_smooth/lanczos.h"

namespace {

using lanczos::Layout;
using lanczos::LayoutTraits;

constexpr int32_t kSide = 512;
constexpr int32_t kPoints = 4096;

// A point: its tap (0, 0) as a byte offset and its offsets dx, dy.
struct Point {
    ptrdiff_t offset;
    float dx, dy, x, y;
};

template <class T, Layout L>
struct Data {
    static constexpr int32_t kPlanes = LayoutTraits<L>::kPlanar ? LayoutTraits<L>::kChannels : 1;
    static constexpr int32_t kStride = LayoutTraits<L>::kStride;
    int32_t step = kSide * kStride * int32_t(sizeof(T));
    std::vector<T> src[kPlanes];
    std::vector<T> dst[kPlanes];
    std::vector<Point> points;

    explicit Data(bool border) {
        std::mt19937 gen(1);
        for (auto& p : src) {
            p.resize(size_t(kSide) * kSide * kStride);
            for (T& e : p) e = T(gen() % 256);
        }
        for (auto& p : dst) p.assign(size_t(kPoints) * kStride, T(0));
        std::uniform_real_distribution<float> inner(2.0f, kSide - 3.5f), edge(-0.5f, 2.5f);
        for (int32_t i = 0; i < kPoints; ++i) {
            const float x = border ? edge(gen) : inner(gen), y = inner(gen);
            const int32_t ix = int32_t(x + 1e-7f), iy = int32_t(y + 1e-7f);
            points.push_back({ptrdiff_t(iy - 2) * step + ptrdiff_t(ix - 2) * kStride * ptrdiff_t(sizeof(T)),
                              x - float(ix), y - float(iy), x, y});
        }
    }
};

template <class T>
const T* at(const std::vector<T>& v, ptrdiff_t bytes) {
    return reinterpret_cast<const T*>(reinterpret_cast<const uint8_t*>(v.data()) + bytes);
}

void perPixel(benchmark::State& state) {
    state.counters["per px"] = benchmark::Counter(double(state.iterations()) * kPoints,
                                                  benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

template <class T, Layout L, bool kModel>
void runInner(benchmark::State& state) {
    Data<T, L> d(false);
    for (auto _ : state) {
        for (int32_t i = 0; i < kPoints; ++i) {
            const Point& p = d.points[i];
            if constexpr (LayoutTraits<L>::kPlanar) {
                const T* planes[4];
                T* rows[4];
                for (int32_t c = 0; c < d.kPlanes; ++c) {
                    planes[c] = d.src[c].data();
                    rows[c] = d.dst[c].data();
                }
                if constexpr (kModel) lanczos::lanczosInnerModel<T, L>(planes, p.offset, d.step, p.dx, p.dy, rows, i);
                else lanczos::lanczosInner<T, L>(planes, p.offset, d.step, p.dx, p.dy, rows, i);
            } else {
                T* out = d.dst[0].data() + size_t(i) * d.kStride;
                if constexpr (kModel) lanczos::lanczosInnerModel<T, L>(at(d.src[0], p.offset), d.step, p.dx, p.dy, out);
                else lanczos::lanczosInner<T, L>(at(d.src[0], p.offset), d.step, p.dx, p.dy, out);
            }
        }
        benchmark::DoNotOptimize(d.dst[0].data());
        benchmark::ClobberMemory();
    }
    perPixel(state);
}

template <class T, Layout L>
void BM_Inner(benchmark::State& state) {
    runInner<T, L, false>(state);
}
template <class T, Layout L>
void BM_InnerModel(benchmark::State& state) {
    runInner<T, L, true>(state);
}

// Border points of a C1 image: taps clamped, then the routine.
template <class T>
void BM_Border(benchmark::State& state) {
    Data<T, Layout::C1> d(true);
    for (auto _ : state) {
        for (int32_t i = 0; i < kPoints; ++i) {
            const Point& p = d.points[i];
            int32_t tx[6], ty[6], xOffsets[6], yDeltas[6];
            localLanczosTaps(double(int32_t(p.x + 1e-7f)), kSide, tx);
            localLanczosTaps(double(int32_t(p.y + 1e-7f)), kSide, ty);
            yDeltas[0] = ty[5] - ty[0];
            xOffsets[0] = 0;
            for (int k = 1; k < 6; ++k) {
                xOffsets[k] = tx[k] - tx[0];
                yDeltas[k] = ty[k] - ty[k - 1];
            }
            const T* tap0 = d.src[0].data() + size_t(ty[0]) * kSide + tx[0];
            const float d0x = -2.0f - p.dx, d0y = -2.0f - p.dy;
            if constexpr (std::is_same_v<T, uint8_t>)
                localLanczosPixel_8u(tap0, d.step, 1, d.dst[0].data() + i, 1, d0x, d0y, xOffsets, yDeltas);
            else
                localLanczosPixel_32f(tap0, d.step, 1, d.dst[0].data() + i, 1, d0x, d0y, xOffsets, yDeltas);
        }
        benchmark::DoNotOptimize(d.dst[0].data());
        benchmark::ClobberMemory();
    }
    perPixel(state);
}

BENCHMARK(BM_Inner<uint8_t, Layout::C1>);
BENCHMARK(BM_InnerModel<uint8_t, Layout::C1>);
BENCHMARK(BM_Inner<uint8_t, Layout::C4>);
BENCHMARK(BM_InnerModel<uint8_t, Layout::C4>);
BENCHMARK(BM_Inner<float, Layout::C1>);
BENCHMARK(BM_InnerModel<float, Layout::C1>);
BENCHMARK(BM_Inner<float, Layout::C4>);
BENCHMARK(BM_InnerModel<float, Layout::C4>);
BENCHMARK(BM_Inner<uint8_t, Layout::P3>);
BENCHMARK(BM_Inner<uint16_t, Layout::C3>);
BENCHMARK(BM_Border<uint8_t>);
BENCHMARK(BM_Border<float>);

}  // namespace

BENCHMARK_MAIN();
