// Fixed, seeded workloads of every family, reduced to hashes of their
// outputs.  The hash program runs each registered workload at several thread
// counts (the hashes must agree), and the suite compares the hashes of the
// x86-64 and 32-bit builds when both are built.
//
// A family joins by adding a file tests/workloads/<family>_workload.cpp with
// one or more
//   ZELT_WORKLOAD(name) { ...calls of the exports...; h.add(output); }
// blocks: the registry collects them, nothing else needs an edit.  A workload
// must be deterministic: fixed seeds, outputs cleared or filled before the
// calls, statuses folded into the hash.
#ifndef ZELT_TESTS_WORKLOADS_WORKLOAD_H
#define ZELT_TESTS_WORKLOADS_WORKLOAD_H

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace zelt_workload {

// 64-bit FNV-1a over bytes.
class Hash {
public:
    void bytes(const void* p, size_t n) {
        const uint8_t* b = static_cast<const uint8_t*>(p);
        for (size_t i = 0; i < n; ++i) h_ = (h_ ^ b[i]) * 0x100000001B3ull;
    }
    template <class T>
    void add(const std::vector<T>& v) {
        add(static_cast<uint64_t>(v.size()));
        bytes(v.data(), v.size() * sizeof(T));
    }
    template <class T>
    void add(const T& v) {
        bytes(&v, sizeof v);
    }
    // A status is hashed and must be the one expected: a workload that
    // fails early would otherwise hash nothing of interest.
    void status(int32_t got, int32_t want = 0) {
        ++count_;
        add(got);
        if (got != want) fail("status " + std::to_string(got) + ", expected " + std::to_string(want));
    }
    // A property that makes the workload meaningful (rays that hit, ...).
    void expect(bool ok, const char* what) {
        ++count_;
        if (!ok) fail(what);
    }
    uint64_t value() const { return h_; }
    const std::vector<std::string>& failures() const { return failures_; }

private:
    void fail(const std::string& what) { failures_.push_back(what + " (after " + std::to_string(count_) + " checks)"); }
    uint64_t h_ = 0xCBF29CE484222325ull;
    std::vector<std::string> failures_;
    int count_ = 0;
};

struct Workload {
    std::string name;
    void (*run)(Hash&);
};
std::vector<Workload>& registry();
struct Register {
    Register(const char* name, void (*run)(Hash&)) { registry().push_back({name, run}); }
};

// A reproducible generator (a 64-bit LCG), the same on both targets.
class Rng {
public:
    explicit Rng(uint64_t seed) : s_(seed * 0x9E3779B97F4A7C15ull + 1) {}
    uint32_t next() {
        s_ = s_ * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<uint32_t>(s_ >> 32);
    }
    // Uniform in [lo, hi) with 24 random bits.
    float uniform(float lo, float hi) { return lo + (hi - lo) * static_cast<float>(next() >> 8) * (1.0f / 16777216.0f); }
    std::vector<float> floats(size_t n, float lo, float hi) {
        std::vector<float> v(n);
        for (float& f : v) f = uniform(lo, hi);
        return v;
    }
    // Mask words: mostly active (small triangle numbers or 0), some -1.
    std::vector<int32_t> masks(size_t n) {
        std::vector<int32_t> v(n);
        for (int32_t& m : v) {
            const uint32_t k = next() % 8;
            m = k == 0 ? -1 : k == 1 ? static_cast<int32_t>(next() % 1000) : 0;
        }
        return v;
    }

private:
    uint64_t s_;
};

// count elements of T at a 64-byte boundary plus offset bytes, zeroed, for
// kernels that choose their path by alignment.
template <class T>
class Aligned {
public:
    explicit Aligned(size_t count, size_t offset = 0) : n_(count) {
        raw_ = static_cast<uint8_t*>(std::aligned_alloc(64, (count * sizeof(T) + offset + 127) & ~size_t(63)));
        std::memset(raw_, 0, count * sizeof(T) + offset);
        p_ = reinterpret_cast<T*>(raw_ + offset);
    }
    ~Aligned() { std::free(raw_); }
    Aligned(const Aligned&) = delete;
    Aligned& operator=(const Aligned&) = delete;
    T* data() { return p_; }
    size_t size() const { return n_; }
    T& operator[](size_t i) { return p_[i]; }
    void assign(const std::vector<T>& v) { std::memcpy(p_, v.data(), sizeof(T) * (v.size() < n_ ? v.size() : n_)); }
    std::vector<T> vec() const { return std::vector<T>(p_, p_ + n_); }

private:
    size_t n_;
    uint8_t* raw_;
    T* p_;
};

}  // namespace zelt_workload

#define ZELT_WORKLOAD_CAT2(a, b) a##b
#define ZELT_WORKLOAD_CAT(a, b) ZELT_WORKLOAD_CAT2(a, b)
#define ZELT_WORKLOAD(name)                                                                              \
    static void ZELT_WORKLOAD_CAT(workload_, name)(zelt_workload::Hash & h);                            \
    static const zelt_workload::Register ZELT_WORKLOAD_CAT(register_, name)(#name,                       \
                                                                           ZELT_WORKLOAD_CAT(workload_, name)); \
    static void ZELT_WORKLOAD_CAT(workload_, name)(zelt_workload::Hash & h)

#endif
