// Volume filter: voxels per second of zeltFilter_16s_C1PV on an int16
// 256 x 256 x 64 volume with margins, weights 1 + (i + j + k) mod 3 and
// their sum as divisor, for the kernels and paths:
//   3x3x3, 5x5x5, 3x3x5 and 7x7x7 (packed 16-bit pairs), 3x3x3 at w = 15
//   (float rows), 2x3x3 (exact 64-bit sums).
//  - BM_Filter/kernel:K/threads:T: the library alone, on T threads.
//  - BM_Peers/kernel:K: in one run the library on one thread and on all
//    cores, scipy.ndimage.convolve (single-threaded, bench/volume_filter_scipy.py)
//    and ITK 5.2's ConvolutionImageFilter on all cores on the same data;
//    counters "x scipy" (library single-threaded over scipy) and "x ITK"
//    (library on all cores over ITK).
#include <benchmark/benchmark.h>
#include <omp.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "zelt.h"

#if defined(ZELT_HAVE_ITK)
#include <itkConvolutionImageFilter.h>
#include <itkImage.h>
#endif

namespace {

struct Shape {
    const char* name;
    int32_t kw, kh, kd, w;
};
const Shape kShapes[] = {{"3x3x3", 3, 3, 3, 256}, {"5x5x5", 5, 5, 5, 256}, {"3x3x5", 3, 3, 5, 256},
                         {"7x7x7", 7, 7, 7, 256}, {"3x3x3 float w15", 3, 3, 3, 15}, {"2x3x3 64-bit", 2, 3, 3, 256}};
constexpr int32_t kH = 256, kD = 64, kMargin = 3;

int16_t pattern(int32_t x, int32_t y, int32_t z) { return static_cast<int16_t>((x * 7 + y * 13 + z * 29) % 1000); }

// The filter job: a source with kMargin voxels of margin on every side,
// the kernel anchored at its centre, a destination and the work buffer.
struct Job {
    Shape s;
    int32_t pw, ph;
    std::vector<int16_t> src, dst;
    std::vector<const int16_t*> srcPlanes;
    std::vector<int16_t*> dstPlanes;
    std::vector<int32_t> kernel;
    std::vector<uint8_t> buffer;
    int32_t divisor = 0;

    explicit Job(const Shape& shape) : s(shape) {
        pw = s.w + 2 * kMargin;
        ph = kH + 2 * kMargin;
        const int32_t pd = kD + 2 * kMargin;
        src.resize(static_cast<size_t>(pw) * ph * pd);
        for (int32_t z = 0; z < pd; ++z)
            for (int32_t y = 0; y < ph; ++y)
                for (int32_t x = 0; x < pw; ++x)
                    src[(static_cast<size_t>(z) * ph + y) * pw + x] = pattern(x - kMargin, y - kMargin, z - kMargin);
        for (int32_t z = 0; z < pd; ++z) srcPlanes.push_back(src.data() + (static_cast<size_t>(z) * ph + kMargin) * pw + kMargin);
        dst.resize(static_cast<size_t>(s.w) * kH * kD);
        for (int32_t z = 0; z < kD; ++z) dstPlanes.push_back(dst.data() + static_cast<size_t>(z) * kH * s.w);
        for (int32_t k = 0; k < s.kd; ++k)
            for (int32_t j = 0; j < s.kh; ++j)
                for (int32_t i = 0; i < s.kw; ++i) {
                    kernel.push_back(1 + (i + j + k) % 3);
                    divisor += kernel.back();
                }
    }
    ZeltStatus run() {
        int32_t size = 0;
        zeltFilterGetBufSize(VolumeSize{s.w, kH, kD}, VolumeSize{s.kw, s.kh, s.kd}, 1, &size);
        if (buffer.size() < static_cast<size_t>(size)) buffer.resize(static_cast<size_t>(size));
        return zeltFilter_16s_C1PV(srcPlanes.data() + kMargin, 2 * pw, dstPlanes.data(), 2 * s.w,
                                   VolumeSize{s.w, kH, kD}, kernel.data(), VolumeSize{s.kw, s.kh, s.kd},
                                   Point3D{s.kw / 2, s.kh / 2, s.kd / 2}, divisor, buffer.data());
    }
    double voxels() const { return static_cast<double>(s.w) * kH * kD; }
    // Best of a few runs [s].
    double seconds(int threads, int repeats = 3) {
        omp_set_num_threads(threads);
        run();
        double best = 1e30;
        for (int r = 0; r < repeats; ++r) {
            const auto t0 = std::chrono::steady_clock::now();
            run();
            const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
            best = t < best ? t : best;
        }
        omp_set_num_threads(omp_get_num_procs());
        return best;
    }
};

void BM_Filter(benchmark::State& state) {
    Job job(kShapes[state.range(0)]);
    omp_set_num_threads(static_cast<int>(state.range(1)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(job.run());
        benchmark::ClobberMemory();
    }
    omp_set_num_threads(omp_get_num_procs());
    state.SetLabel(job.s.name);
    state.counters["vox/s"] = benchmark::Counter(job.voxels(), benchmark::Counter::kIsIterationInvariantRate);
}
void filterArgs(benchmark::internal::Benchmark* b) {
    for (int64_t k = 0; k < 6; ++k) {
        b->Args({k, 1});
        b->Args({k, 4});
        b->Args({k, omp_get_num_procs()});
    }
    b->ArgNames({"kernel", "threads"})->Unit(benchmark::kMillisecond)->UseRealTime();
}
BENCHMARK(BM_Filter)->Apply(filterArgs);

// Seconds scipy.ndimage.convolve takes on the same volume and weights
// (bench/volume_filter_scipy.py), or a negative value when python3 or scipy
// is missing.
double scipySeconds(const Shape& s) {
    char cmd[1024];
    std::snprintf(cmd, sizeof cmd, "/usr/bin/python3 %s %d %d %d %d %d %d 2>/dev/null", ZELT_FILTER_SCIPY_SCRIPT, s.w, kH,
                  kD, s.kw, s.kh, s.kd);
    FILE* p = popen(cmd, "r");
    if (!p) return -1;
    double t = -1;
    if (std::fscanf(p, "%lf", &t) != 1) t = -1;
    pclose(p);
    return t;
}

#if defined(ZELT_HAVE_ITK)
// Seconds ITK's ConvolutionImageFilter takes (all cores, normalised float
// kernel, int16 in and out), best of two, after one warm-up run.
double itkSeconds(const Shape& s) {
    using Image = itk::Image<int16_t, 3>;
    using Kernel = itk::Image<float, 3>;
    Image::Pointer img = Image::New();
    Image::RegionType region;
    region.SetSize({{static_cast<itk::SizeValueType>(s.w), kH, kD}});
    img->SetRegions(region);
    img->Allocate();
    for (int32_t z = 0; z < kD; ++z)
        for (int32_t y = 0; y < kH; ++y)
            for (int32_t x = 0; x < s.w; ++x) img->SetPixel({{x, y, z}}, pattern(x, y, z));
    Kernel::Pointer ker = Kernel::New();
    Kernel::RegionType kr;
    kr.SetSize({{static_cast<itk::SizeValueType>(s.kw), static_cast<itk::SizeValueType>(s.kh),
                 static_cast<itk::SizeValueType>(s.kd)}});
    ker->SetRegions(kr);
    ker->Allocate();
    for (int32_t k = 0; k < s.kd; ++k)
        for (int32_t j = 0; j < s.kh; ++j)
            for (int32_t i = 0; i < s.kw; ++i) ker->SetPixel({{i, j, k}}, static_cast<float>(1 + (i + j + k) % 3));
    double best = 1e30;
    for (int r = 0; r < 3; ++r) {
        using Filter = itk::ConvolutionImageFilter<Image, Kernel, Image>;
        Filter::Pointer f = Filter::New();
        f->SetInput(img);
        f->SetKernelImage(ker);
        f->NormalizeOn();
        const auto t0 = std::chrono::steady_clock::now();
        f->Update();
        const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        if (r > 0) best = t < best ? t : best;
    }
    return best;
}
#endif

void BM_Peers(benchmark::State& state) {
    Job job(kShapes[state.range(0)]);
    const double one = job.seconds(1), all = job.seconds(omp_get_num_procs());
    double scipy = -1, itk = -1;
    for (auto _ : state) {
        scipy = scipySeconds(job.s);
#if defined(ZELT_HAVE_ITK)
        itk = itkSeconds(job.s);
#endif
        state.SetIterationTime(all);
    }
    state.SetLabel(job.s.name);
    state.counters["zelt 1t vox/s"] = job.voxels() / one;
    state.counters["zelt all vox/s"] = job.voxels() / all;
    if (scipy > 0) {
        state.counters["scipy vox/s"] = job.voxels() / scipy;
        state.counters["x scipy"] = scipy / one;
    }
    if (itk > 0) {
        state.counters["ITK vox/s"] = job.voxels() / itk;
        state.counters["x ITK"] = itk / all;
    }
}
BENCHMARK(BM_Peers)->DenseRange(0, 5)->ArgName("kernel")->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
