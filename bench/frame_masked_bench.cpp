// Masked per-ray vector primitives against plain scalar loops of the same
// operations (compiled here with the project's flags), for 1 Ki and 1 Mi
// elements, arrays on a 64-byte boundary ("aligned") or 4 bytes past it
// ("misaligned"), every ray active or every ray inactive.  The counter
// ns_per_elem is the time per element; bytes_per_second counts every array
// element read or written once.  A copy of the same byte count gives the
// memory-bandwidth yardstick.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "zelt.h"

namespace {

// One float or int32 array at a byte offset from a 64-byte boundary.
struct Array {
    void* raw = nullptr;
    float* f = nullptr;
    Array(int32_t n, size_t offset) {
        raw = std::aligned_alloc(64, (size_t(n) * 4 + offset + 64 + 63) / 64 * 64);
        f = reinterpret_cast<float*>(static_cast<char*>(raw) + offset);
    }
    ~Array() { std::free(raw); }
    Array(const Array&) = delete;
    Array& operator=(const Array&) = delete;
    int32_t* i() { return reinterpret_cast<int32_t*>(f); }
};

// The arrays every operation draws from: two sources of three planes, a
// one-channel source, a destination of three planes and a mask.
struct Data {
    int32_t n;
    Array s, m, d, a0, a1, a2, b0, b1, b2;
    Planes3f a, b;
    Data(int32_t len, size_t off, bool active)
        : n(len), s(len, off), m(len, off), d(len, off), a0(len, off), a1(len, off), a2(len, off),
          b0(len, off), b1(len, off), b2(len, off) {
        a = Planes3f{{a0.f, a1.f, a2.f}};
        b = Planes3f{{b0.f, b1.f, b2.f}};
        std::mt19937 rng(5);
        std::uniform_real_distribution<float> u(1.0f, 2.0f);
        for (int32_t k = 0; k < len; ++k) {
            s.f[k] = k & 1 ? 1.0f : -1.0f;  // repeated in-place runs keep their magnitudes
            d.f[k] = u(rng);
            a0.f[k] = u(rng), a1.f[k] = u(rng), a2.f[k] = -u(rng);
            b0.f[k] = u(rng), b1.f[k] = -u(rng), b2.f[k] = u(rng);
            m.i()[k] = active ? k : -1;
        }
    }
};

inline uint32_t andNot(float v, int32_t m) {
    uint32_t u;
    std::memcpy(&u, &v, 4);
    return u & ~static_cast<uint32_t>(m);
}
inline float fromU(uint32_t u) {
    float f;
    std::memcpy(&f, &u, 4);
    return f;
}

const float kCoef[3] = {0.5f, 0.25f, 0.125f};
const float kOrigin[3] = {0.1f, 0.2f, 0.3f};

// ---------------------------------------------------------------------------
// The seven operations: the library call and a plain scalar loop.
// ---------------------------------------------------------------------------

enum Op { kDiv, kDot, kMulP3, kMul, kAddMulMul, kDist, kTurn };
// Array elements read or written per element, for the byte rate.
const int kWords[] = {4, 8, 7, 4, 11, 5, 11};

void runLibrary(Op op, Data& t) {
    switch (op) {
        case kDiv: zeltDiv_32f_C1IM(t.s.f, t.m.i(), t.d.f, t.n); break;
        case kDot: zeltDot_32f_P3C1M(&t.a, &t.b, t.m.i(), t.d.f, t.n); break;
        case kMulP3: zeltMul_32f_C1P3IM(t.s.f, t.m.i(), &t.a, t.n); break;
        case kMul: zeltMul_32f_C1IM(t.s.f, t.m.i(), t.d.f, t.n); break;
        case kAddMulMul: zeltAddMulMul_32f_AC1P3IM(kCoef, t.s.f, &t.b, t.m.i(), &t.a, t.n); break;
        case kDist: zeltDistAttenuationSO_32f_M(kOrigin, &t.b, t.m.i(), t.d.f, t.n); break;
        case kTurn: zeltDotChangeNorm_32f_IM(&t.b, t.m.i(), &t.a, t.d.f, t.n); break;
    }
}

// The plain loops.  At -O3 the compiler vectorises the simpler ones itself;
// runScalarNoVec runs the same loops with that turned off.
__attribute__((always_inline)) inline void runScalar(Op op, Data& t) {
    const int32_t n = t.n;
    const float* s = t.s.f;
    const int32_t* m = t.m.i();
    float* d = t.d.f;
    float* a[3] = {t.a0.f, t.a1.f, t.a2.f};
    const float* b[3] = {t.b0.f, t.b1.f, t.b2.f};
    switch (op) {
        case kDiv:
            for (int32_t i = 0; i < n; ++i) d[i] = fromU(andNot(d[i] / s[i], m[i]));
            break;
        case kDot:
            for (int32_t i = 0; i < n; ++i)
                d[i] = fromU(andNot((a[0][i] * b[0][i] + a[1][i] * b[1][i]) + a[2][i] * b[2][i], m[i]));
            break;
        case kMulP3:
            for (int32_t i = 0; i < n; ++i)
                for (int c = 0; c < 3; ++c) a[c][i] = fromU(andNot(a[c][i] * s[i], m[i]));
            break;
        case kMul:
            for (int32_t i = 0; i < n; ++i) d[i] = (d[i] * s[i]) * (m[i] >= 0 ? 1.0f : 0.0f);
            break;
        case kAddMulMul:
            for (int32_t i = 0; i < n; ++i)
                if (m[i] >= 0)
                    for (int c = 0; c < 3; ++c) a[c][i] = ((kCoef[c] * b[c][i]) * s[i]) + a[c][i];
            break;
        case kDist:
            for (int32_t i = 0; i < n; ++i) {
                float r = 1.0f;
                if (m[i] >= 0) {
                    const float x = b[0][i] - kOrigin[0], y = b[1][i] - kOrigin[1], z = b[2][i] - kOrigin[2];
                    const float q = (x * x + y * y) + z * z;
                    if (q >= 1.0f) r = std::sqrt(q);
                }
                d[i] = r;
            }
            break;
        case kTurn:
            for (int32_t i = 0; i < n; ++i) {
                if (m[i] < 0) {
                    d[i] = 0.0f;
                    continue;
                }
                const float dot = (a[0][i] * b[0][i] + a[1][i] * b[1][i]) + a[2][i] * b[2][i];
                if (dot > 0.0f) {
                    for (int c = 0; c < 3; ++c) a[c][i] = -a[c][i];
                    d[i] = -dot;
                } else {
                    d[i] = dot;
                }
            }
            break;
    }
}

__attribute__((noinline)) void runScalarVec(Op op, Data& t) { runScalar(op, t); }
__attribute__((noinline, optimize("no-tree-vectorize"))) void runScalarNoVec(Op op, Data& t) { runScalar(op, t); }

// Arguments: operation, length, byte offset, active (1) or inactive (0),
// library (2), scalar loop as compiled (1) or scalar loop without the
// compiler's vectorisation (0).
void BM_Masked(benchmark::State& state) {
    const Op op = static_cast<Op>(state.range(0));
    const int32_t n = static_cast<int32_t>(state.range(1));
    Data t(n, static_cast<size_t>(state.range(2)), state.range(3) != 0);
    const int64_t kind = state.range(4);
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        if (kind == 2) runLibrary(op, t);
        else if (kind == 1) runScalarVec(op, t);
        else runScalarNoVec(op, t);
        benchmark::ClobberMemory();
    }
    const double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
    state.counters["ns_per_elem"] = ns / (double(state.iterations()) * n);
    state.SetBytesProcessed(state.iterations() * int64_t(n) * 4 * kWords[op]);
    static const char* const kNames[] = {"Div_C1IM", "Dot_P3C1M", "Mul_C1P3IM", "Mul_C1IM",
                                         "AddMulMul", "DistAttenuation", "DotChangeNorm"};
    state.SetLabel(std::string(kNames[op]) + (kind == 2 ? " library" : kind == 1 ? " loop" : " loop-novec") +
                   (state.range(2) ? " misaligned" : " aligned") + (state.range(3) ? " active" : " inactive"));
}

void MaskedArgs(benchmark::internal::Benchmark* b) {
    b->ArgNames({"op", "len", "off", "active", "kind"});
    for (int op = kDiv; op <= kTurn; ++op)
        for (int64_t len : {1024, 1 << 20})
            for (int64_t off : {0, 4})
                for (int64_t active : {1, 0})
                    for (int64_t kind : {2, 1, 0}) b->Args({op, len, off, active, kind});
}
BENCHMARK(BM_Masked)->Apply(MaskedArgs);

// Memory yardstick: copying the bytes one call of the division touches.
void BM_CopyYardstick(benchmark::State& state) {
    const size_t bytes = size_t(state.range(0)) * 16;
    std::vector<char> src(bytes, 1), dst(bytes);
    for (auto _ : state) {
        std::memcpy(dst.data(), src.data(), bytes);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * int64_t(bytes) * 2);
}
BENCHMARK(BM_CopyYardstick)->Arg(1024)->Arg(1 << 20);

}  // namespace

BENCHMARK_MAIN();
