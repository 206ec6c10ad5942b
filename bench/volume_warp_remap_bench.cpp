// Volume affine warp and remap, nearest, trilinear and the four cubic codes,
// 8u and 32f, on a 256^3 volume turned 10 degrees about z, then 5 degrees
// about x, and scaled by 0.9 about its centre; the remap through the same
// mapping given as float32 maps.  Each runs on 1 thread and on all the
// machine's threads; ITK 5.2's ResampleImageFilter (affine transform,
// nearest, linear and cubic B-spline interpolators; the B-spline on all
// threads only) runs on the same data beside it where the build found ITK.
// Reports destination voxels per second ("vox/s") and, after the run, the
// ratios to ITK (every cubic code beside ITK's B-spline).
// bench/volume_warp_remap_scipy.py adds scipy.ndimage.
#include <benchmark/benchmark.h>
#include <omp.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "zelt.h"

#if defined(ZELT_HAVE_ITK)
#include <itkAffineTransform.h>
#include <itkBSplineInterpolateImageFunction.h>
#include <itkImage.h>
#include <itkLinearInterpolateImageFunction.h>
#include <itkMultiThreaderBase.h>
#include <itkNearestNeighborInterpolateImageFunction.h>
#include <itkResampleImageFilter.h>
#endif

namespace {

constexpr int32_t kN = 256;
constexpr size_t kVoxels = size_t(kN) * kN * kN;

// Source to destination: 10 degrees about z, then 5 about x, then scale 0.9,
// about the volume's centre.
struct Mapping {
    double forward[12];
    double inverse[12];
    Mapping() {
        const double pi = 3.14159265358979323846;
        const double a = 10 * pi / 180, b = 5 * pi / 180, s = 0.9, c = (kN - 1) / 2.0;
        const double rz[3][3] = {{std::cos(a), -std::sin(a), 0}, {std::sin(a), std::cos(a), 0}, {0, 0, 1}};
        const double rx[3][3] = {{1, 0, 0}, {0, std::cos(b), -std::sin(b)}, {0, std::sin(b), std::cos(b)}};
        double l[3][3];
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) {
                double v = 0;
                for (int k = 0; k < 3; ++k) v += rx[i][k] * rz[k][j];
                l[i][j] = s * v;
            }
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 3; ++j) forward[4 * i + j] = l[i][j];
            forward[4 * i + 3] = c - (l[i][0] + l[i][1] + l[i][2]) * c;
        }
        // Inverse of a scaled rotation: transpose over s^2.
        for (int i = 0; i < 3; ++i) {
            double t = 0;
            for (int j = 0; j < 3; ++j) {
                inverse[4 * i + j] = l[j][i] / (s * s);
                t += inverse[4 * i + j] * forward[4 * j + 3];
            }
            inverse[4 * i + 3] = -t;
        }
    }
};
const Mapping& mapping() {
    static const Mapping m;
    return m;
}

// The shared volume (the scipy script makes the same pattern).
template <class T>
const std::vector<T>& sourceVolume() {
    static const std::vector<T> v = [] {
        std::vector<T> s(kVoxels);
        for (int32_t z = 0; z < kN; ++z)
            for (int32_t y = 0; y < kN; ++y)
                for (int32_t x = 0; x < kN; ++x)
                    s[(size_t(z) * kN + y) * kN + x] = static_cast<T>((x * 7 + y * 13 + z * 29) % 251);
        return s;
    }();
    return v;
}

// The maps of the remap: the inverse mapping of every destination voxel.
struct Maps {
    std::vector<float> x, y, z;
    Maps() : x(kVoxels), y(kVoxels), z(kVoxels) {
        const double* M = mapping().inverse;
        for (int32_t k = 0; k < kN; ++k)
            for (int32_t j = 0; j < kN; ++j)
                for (int32_t i = 0; i < kN; ++i) {
                    const size_t o = (size_t(k) * kN + j) * kN + i;
                    x[o] = float(M[0] * i + M[1] * j + M[2] * k + M[3]);
                    y[o] = float(M[4] * i + M[5] * j + M[6] * k + M[7]);
                    z[o] = float(M[8] * i + M[9] * j + M[10] * k + M[11]);
                }
    }
};
const Maps& maps() {
    static const Maps m;
    return m;
}

template <class T>
std::vector<T*> planePointers(T* base) {
    std::vector<T*> p(kN);
    for (int32_t z = 0; z < kN; ++z) p[z] = base + size_t(z) * kN * kN;
    return p;
}

int32_t threadsOf(int64_t arg) { return arg == 0 ? omp_get_num_procs() : int32_t(arg); }

template <class T>
ZeltStatus warp(const T* const* s, T* const* d, int32_t mode) {
    const VolumeSize v{kN, kN, kN};
    const Cuboid voi{0, 0, 0, kN, kN, kN};
    if constexpr (sizeof(T) == 1)
        return zeltWarpAffine_8u_C1PV(s, v, kN, voi, d, kN, voi, mapping().forward, mode, nullptr);
    else
        return zeltWarpAffine_32f_C1PV(s, v, kN * 4, voi, d, kN * 4, voi, mapping().forward, mode, nullptr);
}

template <class T>
ZeltStatus remap(const T* const* s, const float* const* mx, const float* const* my, const float* const* mz,
                 T* const* d, int32_t mode) {
    const VolumeSize v{kN, kN, kN};
    const Cuboid voi{0, 0, 0, kN, kN, kN};
    const int32_t e = int32_t(sizeof(T));
    if constexpr (sizeof(T) == 1)
        return zeltRemap_8u_C1PV(s, v, kN * e, voi, mx, my, mz, kN * 4, d, kN * e, v, mode);
    else
        return zeltRemap_32f_C1PV(s, v, kN * e, voi, mx, my, mz, kN * 4, d, kN * e, v, mode);
}

template <class T>
void BM_Warp(benchmark::State& state) {
    const int32_t mode = int32_t(state.range(0)), threads = threadsOf(state.range(1));
    std::vector<T> dst(kVoxels);
    const std::vector<const T*> sp = planePointers(sourceVolume<T>().data());
    const std::vector<T*> dp = planePointers(dst.data());
    omp_set_num_threads(threads);
    for (auto _ : state) {
        benchmark::DoNotOptimize(warp<T>(sp.data(), dp.data(), mode));
        benchmark::ClobberMemory();
    }
    state.counters["vox/s"] = benchmark::Counter(double(kVoxels), benchmark::Counter::kIsIterationInvariantRate);
}

template <class T>
void BM_Remap(benchmark::State& state) {
    const int32_t mode = int32_t(state.range(0)), threads = threadsOf(state.range(1));
    std::vector<T> dst(kVoxels);
    const std::vector<const T*> sp = planePointers(sourceVolume<T>().data());
    const std::vector<T*> dp = planePointers(dst.data());
    const Maps& m = maps();
    const std::vector<const float*> mx = planePointers(m.x.data()), my = planePointers(m.y.data()),
                                    mz = planePointers(m.z.data());
    omp_set_num_threads(threads);
    for (auto _ : state) {
        benchmark::DoNotOptimize(remap<T>(sp.data(), mx.data(), my.data(), mz.data(), dp.data(), mode));
        benchmark::ClobberMemory();
    }
    state.counters["vox/s"] = benchmark::Counter(double(kVoxels), benchmark::Counter::kIsIterationInvariantRate);
}

#if defined(ZELT_HAVE_ITK)
template <class T>
void BM_ItkResample(benchmark::State& state) {
    const int32_t mode = int32_t(state.range(0)), threads = threadsOf(state.range(1));
    typedef itk::Image<T, 3> Image;
    typename Image::Pointer src = Image::New();
    typename Image::RegionType region;
    typename Image::SizeType size;
    size.Fill(kN);
    region.SetSize(size);
    src->SetRegions(region);
    src->Allocate();
    std::copy(sourceVolume<T>().begin(), sourceVolume<T>().end(), src->GetBufferPointer());
    typedef itk::AffineTransform<double, 3> Transform;
    typename Transform::Pointer tr = Transform::New();
    // ITK maps output points to input points: the inverse mapping.
    typename Transform::MatrixType mat;
    typename Transform::OutputVectorType off;
    const double* M = mapping().inverse;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) mat(i, j) = M[4 * i + j];
        off[i] = M[4 * i + 3];
    }
    tr->SetMatrix(mat);
    tr->SetOffset(off);
    typedef itk::ResampleImageFilter<Image, Image, double> Filter;
    typename Filter::Pointer f = Filter::New();
    f->SetInput(src);
    f->SetTransform(tr);
    if (mode == INTERP_NEAREST) {
        f->SetInterpolator(itk::NearestNeighborInterpolateImageFunction<Image, double>::New());
    } else if (mode == INTERP_LINEAR) {
        f->SetInterpolator(itk::LinearInterpolateImageFunction<Image, double>::New());
    } else {
        // Cubic B-spline; ITK prefilters the source to spline coefficients
        // on every update, as part of its interpolation.
        auto bs = itk::BSplineInterpolateImageFunction<Image, double, double>::New();
        bs->SetSplineOrder(3);
        bs->SetNumberOfWorkUnits(threads);
        f->SetInterpolator(bs);
    }
    f->SetSize(size);
    f->SetDefaultPixelValue(0);
    f->GetMultiThreader()->SetMaximumNumberOfThreads(threads);
    f->SetNumberOfWorkUnits(threads);
    f->Update();  // allocates the output once
    for (auto _ : state) {
        f->Modified();
        f->Update();
        benchmark::ClobberMemory();
    }
    state.counters["vox/s"] = benchmark::Counter(double(kVoxels), benchmark::Counter::kIsIterationInvariantRate);
}
#endif

const int kModes[] = {INTERP_NEAREST, INTERP_LINEAR, INTERP_CUBIC_LAGRANGE, INTERP_CUBIC_BSPLINE,
                      INTERP_CATMULL_ROM, INTERP_CUBIC_BC};

void args(benchmark::internal::Benchmark* b) {
    for (int64_t mode : kModes)
        for (int64_t threads : {1, 0}) b->Args({mode, threads});
    b->ArgNames({"mode", "threads"})->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(0.5);
}
// ITK: nearest and linear on 1 and all threads, the B-spline (code 5) on all.
void itkArgs(benchmark::internal::Benchmark* b) {
    for (int64_t mode : {INTERP_NEAREST, INTERP_LINEAR})
        for (int64_t threads : {1, 0}) b->Args({mode, threads});
    b->Args({INTERP_CUBIC_BSPLINE, 0});
    b->ArgNames({"mode", "threads"})->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(0.5);
}
BENCHMARK(BM_Warp<uint8_t>)->Apply(args);
BENCHMARK(BM_Warp<float>)->Apply(args);
BENCHMARK(BM_Remap<uint8_t>)->Apply(args);
BENCHMARK(BM_Remap<float>)->Apply(args);
#if defined(ZELT_HAVE_ITK)
BENCHMARK(BM_ItkResample<uint8_t>)->Apply(itkArgs);
BENCHMARK(BM_ItkResample<float>)->Apply(itkArgs);
#endif

const char* modeName(int mode) {
    switch (mode) {
        case INTERP_NEAREST: return "nearest";
        case INTERP_LINEAR: return "linear";
        case INTERP_CUBIC_LAGRANGE: return "lagrange";
        case INTERP_CUBIC_BSPLINE: return "bspline";
        case INTERP_CATMULL_ROM: return "catmull-rom";
        default: return "bc-cubic";
    }
}

// Prints the ratios of the library's rates to ITK's after the run.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            auto it = r.counters.find("vox/s");
            if (it != r.counters.end()) seen_[r.benchmark_name()] = double(it->second);
        }
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        std::printf("\nratio to ITK ResampleImageFilter (vox/s over vox/s):\n");
        for (const char* t : {"uint8_t", "float"})
            for (const char* what : {"BM_Warp", "BM_Remap"})
                for (int mode : kModes)
                    for (int threads : {1, 0}) {
                        char zn[160], in[160];
                        std::snprintf(zn, sizeof zn, "%s<%s>/mode:%d/threads:%d/min_time:0.500/real_time", what, t,
                                      mode, threads);
                        // Every cubic code against ITK's B-spline.
                        std::snprintf(in, sizeof in, "BM_ItkResample<%s>/mode:%d/threads:%d/min_time:0.500/real_time",
                                      t, mode >= 4 ? INTERP_CUBIC_BSPLINE : mode, threads);
                        auto z = seen_.find(zn);
                        auto i = seen_.find(in);
                        if (z == seen_.end() || i == seen_.end()) continue;
                        std::printf("  %-9s %-8s %-12s %-12s %6.2f\n", what + 3, t, modeName(mode),
                                    threads == 1 ? "1 thread" : "all threads", z->second / i->second);
                    }
    }

private:
    std::map<std::string, double> seen_;
};

}  // namespace

// The console shows the runs and the ratios; --benchmark_out writes the runs
// in any format to a file as usual (the scipy script reads them from there).
int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
