// Spherical harmonics: ns per direction of the basis (closed form,
// recurrence, single band) for bands 0 to 15 and of the transforms at band
// 15, beside a plain scalar loop over std::sph_legendre on the same
// directions; the ratios to that loop are printed after the runs.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "sh/sh.h"
#include "sh/sh_model_helper.h"

namespace {

// Times the library's spherical harmonic calls and a reference loop over one shared set of 512
// directions, then divides the times. The benchmark bodies build their inputs and library state
// before the timed loop, so only the evaluation itself is measured. Each finished run passes
// through the reporter, which turns time per iteration into time per direction and stores it under
// the benchmark's name. Once all runs are done, main looks those names up again to print the
// table, so the registered names and the lookup strings must agree.
constexpr int32_t kDirs = 512;

// Built on the first call and shared from then on, so the library and the reference loop see
// identical input. The resizes fix all three arrays at exactly kDirs entries, the count passed to
// every library call.
const sh_model::Directions& dirs() {
    static const sh_model::Directions d = [] {
        sh_model::Directions r = sh_model::randomDirections(kDirs, 77);
        r.x.resize(kDirs);
        r.y.resize(kDirs);
        r.z.resize(kDirs);
        return r;
    }();
    return d;
}

// Owns the memory behind the library's SHState: the size is queried first, the bytes are
// allocated, then the state is initialised in place. It is set up for band 15, the highest band
// registered below, so one size serves every run.
struct State {
    std::vector<uint8_t> block;
    explicit State(SHMethod method) {
        int32_t size = 0;
        zeltSHGetSize_32f(15, method, &size);
        block.assign(size, 0);
        zeltSHInit_32f(get(), 15, method);
    }
    SHState* get() { return reinterpret_cast<SHState*>(block.data()); }
};

void BM_Basis(benchmark::State& s, SHMethod method) {
    const uint32_t band = static_cast<uint32_t>(s.range(0));
    State st(method);
    const sh_model::Directions& d = dirs();
    // One direction yields (band + 1)^2 values, so band 15 needs 512 * 256 = 131072 floats.
    std::vector<float> out(static_cast<size_t>(kDirs) * (band + 1) * (band + 1));
    for (auto _ : s) {
        zeltSH_32f(d.x.data(), d.y.data(), d.z.data(), kDirs, out.data(), band, st.get());
        // Together these two calls make the compiler treat the results as read, so it can't drop
        // the work being timed.
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
}

void BM_Band(benchmark::State& s) {
    const uint32_t band = static_cast<uint32_t>(s.range(0));
    const sh_model::Directions& d = dirs();
    // A single band holds the orders -band to band, 2 * band + 1 values: 31 per direction at band
    // 15.
    std::vector<float> out(static_cast<size_t>(kDirs) * (2 * band + 1));
    for (auto _ : s) {
        zeltSHBand_32f(d.x.data(), d.y.data(), d.z.data(), kDirs, out.data(), band);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
}

// The same basis by a plain scalar loop over std::sph_legendre.
void BM_StdSphLegendre(benchmark::State& s) {
    const int band = static_cast<int>(s.range(0));
    const sh_model::Directions& d = dirs();
    const int K = (band + 1) * (band + 1);
    std::vector<float> out(static_cast<size_t>(kDirs) * K);
    for (auto _ : s) {
        for (int32_t i = 0; i < kDirs; ++i) {
            // For a unit direction z is cos(theta). The conversion to angles stays inside the
            // timed loop because the library calls also start from x, y, z.
            const double theta = std::acos(static_cast<double>(d.z[i]));
            const double phi = std::atan2(static_cast<double>(d.y[i]), static_cast<double>(d.x[i]));
            float* o = out.data() + static_cast<size_t>(i) * K;
            for (int l = 0; l <= band; ++l) {
                // Band l starts at index l * l and its order 0 sits l places further on. For l = 2
                // the band fills 4 to 8 with order 0 at 6, and m = 2 writes to 8 and 4.
                o[l * l + l] = static_cast<float>(std::sph_legendre(l, 0, theta));
                for (int m = 1; m <= l; ++m) {
                    // The factor sqrt(2) keeps the real cosine and sine pair normalised. Order 0
                    // has no such pair and goes without it.
                    const double p = std::sqrt(2.0) * std::sph_legendre(l, m, theta);
                    o[l * l + l + m] = static_cast<float>(p * std::cos(m * phi));
                    o[l * l + l - m] = static_cast<float>(p * std::sin(m * phi));
                }
            }
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
}

enum Transform { kFwdC1I, kFwdC3P3I, kFwdP3I, kInvC1, kInvP3, kInvP3C3 };

void BM_Transform(benchmark::State& s, Transform t, SHMethod method) {
    constexpr uint32_t band = 15;
    State st(method);
    const sh_model::Directions& d = dirs();
    // Room for three interleaved channels; the single-channel cases share the same buffers.
    std::vector<float> src(3 * kDirs, 0.25f), planes[3], co[3], dst(3 * kDirs);
    for (int c = 0; c < 3; ++c) {
        planes[c].assign(kDirs, 0.5f);
        // 256 = (15 + 1)^2 coefficients per channel. The inverse cases read these zeros, as no
        // forward transform runs in the same benchmark.
        co[c].assign(256, 0.0f);
    }
    const Planes3f srcP{{planes[0].data(), planes[1].data(), planes[2].data()}};
    const Planes3f coP{{co[0].data(), co[1].data(), co[2].data()}};
    // Shares its memory with srcP. A run executes just one transform, so the planes are either
    // input or output, never both.
    const Planes3f dstP{{planes[0].data(), planes[1].data(), planes[2].data()}};
    const float *x = d.x.data(), *y = d.y.data(), *z = d.z.data();
    for (auto _ : s) {
        switch (t) {
            case kFwdC1I: zeltSHTFwd_32f_C1I(x, y, z, src.data(), kDirs, co[0].data(), band, st.get()); break;
            case kFwdC3P3I: zeltSHTFwd_32f_C3P3I(x, y, z, src.data(), kDirs, &coP, band, st.get()); break;
            case kFwdP3I: zeltSHTFwd_32f_P3I(x, y, z, &srcP, kDirs, &coP, band, st.get()); break;
            case kInvC1: zeltSHTInv_32f_C1(co[0].data(), band, x, y, z, dst.data(), kDirs, st.get()); break;
            case kInvP3: zeltSHTInv_32f_P3(&coP, band, x, y, z, &dstP, kDirs, st.get()); break;
            case kInvP3C3: zeltSHTInv_32f_P3C3(&coP, band, x, y, z, dst.data(), kDirs, st.get()); break;
        }
        benchmark::ClobberMemory();
    }
}

// The capture label becomes part of the name, as in "BM_Basis/direct/7", which main searches for.
// Changing a label or the range here affects the ratio table.
BENCHMARK_CAPTURE(BM_Basis, direct, SH_METHOD_DIRECT)->DenseRange(0, 15);
BENCHMARK_CAPTURE(BM_Basis, recurrence, SH_METHOD_RECURRENCE)->DenseRange(0, 15);
BENCHMARK(BM_Band)->DenseRange(0, 15);
BENCHMARK(BM_StdSphLegendre)->DenseRange(0, 15);
BENCHMARK_CAPTURE(BM_Transform, fwd_C1I_direct, kFwdC1I, SH_METHOD_DIRECT);
BENCHMARK_CAPTURE(BM_Transform, fwd_C1I_recurrence, kFwdC1I, SH_METHOD_RECURRENCE);
BENCHMARK_CAPTURE(BM_Transform, fwd_C3P3I_recurrence, kFwdC3P3I, SH_METHOD_RECURRENCE);
BENCHMARK_CAPTURE(BM_Transform, fwd_P3I_recurrence, kFwdP3I, SH_METHOD_RECURRENCE);
BENCHMARK_CAPTURE(BM_Transform, inv_C1_direct, kInvC1, SH_METHOD_DIRECT);
BENCHMARK_CAPTURE(BM_Transform, inv_C1_recurrence, kInvC1, SH_METHOD_RECURRENCE);
BENCHMARK_CAPTURE(BM_Transform, inv_P3_recurrence, kInvP3, SH_METHOD_RECURRENCE);
BENCHMARK_CAPTURE(BM_Transform, inv_P3C3_recurrence, kInvP3C3, SH_METHOD_RECURRENCE);

// Console output with ns per direction (every benchmark runs kDirs
// directions per iteration), recorded for the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    // Keyed by full benchmark name; a later run with the same name replaces the earlier value.
    std::map<std::string, double> nsPerDir;
    void ReportRuns(const std::vector<Run>& runs) override {
        // The runs arrive const, so the counter is added to a copy, which is then what the console
        // prints.
        std::vector<Run> withRate = runs;
        for (Run& r : withRate) {
            // Relies on the benchmarks keeping the default time unit: 51200 ns per iteration gives
            // 100 ns per direction.
            const double ns = r.GetAdjustedRealTime() / kDirs;  // time unit: ns
            r.counters["ns_per_dir"] = benchmark::Counter(ns);
            nsPerDir[r.benchmark_name()] = ns;
        }
        ConsoleReporter::ReportRuns(withRate);
    }
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nstd::sph_legendre loop / library, per direction:\n");
    std::printf("band  direct  recurrence  single band\n");
    for (int b = 0; b <= 15; ++b) {
        const std::string n = std::to_string(b);
        const auto ref = reporter.nsPerDir.find("BM_StdSphLegendre/" + n);
        const auto dir = reporter.nsPerDir.find("BM_Basis/direct/" + n);
        const auto rec = reporter.nsPerDir.find("BM_Basis/recurrence/" + n);
        const auto one = reporter.nsPerDir.find("BM_Band/" + n);
        // A command-line filter can leave out some of the four benchmarks; a band is printed only
        // when all of its times exist.
        if (ref == reporter.nsPerDir.end() || dir == reporter.nsPerDir.end() || rec == reporter.nsPerDir.end() ||
            one == reporter.nsPerDir.end())
            continue;
        // Values above 1 mean the library is faster: 100 ns against 20 ns prints 5.0. In the last
        // column the loop still computes all bands up to b, while the library computes band b
        // alone.
        std::printf("%4d  %6.1f  %10.1f  %11.1f\n", b, ref->second / dir->second, ref->second / rec->second,
                    ref->second / one->second);
    }
    benchmark::Shutdown();
    return 0;
}
