// Reads typed values from a fuzzer's byte string; past the end every read
// gives zeros, so any input is a valid case.
#ifndef ZELT_TESTS_FUZZ_INPUT_H
#define ZELT_TESTS_FUZZ_INPUT_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "zelt.h"

namespace zelt_fuzz {

class Input {
public:
    Input(const uint8_t* data, size_t size) : p_(data), n_(size) {}
    size_t remaining() const { return n_ - i_; }

    template <class T>
    T take() {
        T v{};
        size_t k = sizeof(T) < remaining() ? sizeof(T) : remaining();
        if (k == 0) return v;
        std::memcpy(&v, p_ + i_, k);
        i_ += k;
        return v;
    }
    uint8_t byte() { return take<uint8_t>(); }
    bool flag() { return byte() & 1; }
    // An integer in [lo, hi].
    int32_t range(int32_t lo, int32_t hi) {
        uint32_t span = static_cast<uint32_t>(hi - lo) + 1u;
        uint32_t v = take<uint32_t>();
        return span == 0 ? static_cast<int32_t>(v) : lo + static_cast<int32_t>(v % span);
    }
    // A length that is usually small, sometimes zero, negative or huge.
    int32_t length(int32_t typicalMax) {
        switch (byte() & 15) {
            case 0: return 0;
            case 1: return -range(1, 1 << 30);
            case 2: return range(typicalMax, typicalMax * 4);
            default: return range(1, typicalMax);
        }
    }
    // A float: often ordinary, sometimes a special value or raw bits.
    float value() {
        static const float special[] = {0.0f, -0.0f, 1.0f, -1.0f, 1e-8f, -1e-8f, 1.1920929e-7f,
                                        3.4028235e38f, -3.4028235e38f, 1e-40f};
        uint8_t sel = byte();
        if (sel < 160) return static_cast<float>(take<int16_t>()) / 256.0f;
        if (sel < 200) return special[sel % 10];
        if (sel < 215) return __builtin_inff() * (sel & 1 ? -1.0f : 1.0f);
        if (sel < 225) return __builtin_nanf("");
        uint32_t u = take<uint32_t>();
        float f;
        std::memcpy(&f, &u, 4);
        return f;
    }

private:
    const uint8_t* p_;
    size_t n_, i_ = 0;
};

// A block of exactly the bytes asked for, placed at a chosen offset from a
// 64-byte boundary and ending where the allocation ends, so the sanitizer
// catches a read or write one element past it.  The bytes hold a sentinel.
class Exact {
public:
    static constexpr uint8_t kSentinel = 0xCD;
    Exact(size_t bytes, size_t offset) : bytes_(bytes) {
        raw_ = static_cast<uint8_t*>(std::malloc(bytes + offset + 1));
        base_ = raw_ + offset;
        std::memset(base_, kSentinel, bytes);
    }
    ~Exact() { std::free(raw_); }
    Exact(const Exact&) = delete;
    Exact& operator=(const Exact&) = delete;
    template <class T = void>
    T* get() { return reinterpret_cast<T*>(base_); }
    size_t bytes() const { return bytes_; }
    std::vector<uint8_t> snapshot() const { return std::vector<uint8_t>(base_, base_ + bytes_); }
    bool same(const std::vector<uint8_t>& s) const {
        return bytes_ == 0 || std::memcmp(s.data(), base_, bytes_) == 0;
    }

private:
    uint8_t* raw_;
    uint8_t* base_;
    size_t bytes_;
};

// Stops the run with a message: the fuzzer and the replay both treat an abort
// as a finding.
[[noreturn]] inline void fail(const char* what) {
    std::fprintf(stderr, "fuzz invariant violated: %s\n", what);
    std::abort();
}
#define ZELT_FUZZ_CHECK(cond) \
    do {                      \
        if (!(cond)) ::zelt_fuzz::fail(#cond); \
    } while (0)

// Arrays of exactly n elements at an offset the input picks from a 64-byte
// boundary: multiples of 4, and with odd = true sometimes any byte offset
// (for the functions whose paths are defined for such arrays).
struct Arr {
    std::unique_ptr<Exact> buf;
    float* f() { return buf->get<float>(); }
    int32_t* i() { return buf->get<int32_t>(); }
};

inline size_t pickOffset(Input& in, bool odd = false) {
    uint8_t b = in.byte();
    return (odd && (b & 0x80)) ? (b & 63) : ((b & 15) * 4);
}

// n floats at the given byte offset from a 64-byte boundary.
inline Arr makeFloatsAt(Input& in, int32_t n, size_t offset) {
    Arr a{std::make_unique<Exact>(sizeof(float) * static_cast<size_t>(n > 0 ? n : 0), offset)};
    for (int32_t k = 0; k < n; ++k) {
        float v = in.value();
        std::memcpy(a.buf->get<uint8_t>() + 4 * k, &v, 4);
    }
    return a;
}
inline Arr makeFloats(Input& in, int32_t n, bool odd = false) { return makeFloatsAt(in, n, pickOffset(in, odd)); }

// Int32 words at the given byte offset: -1, 0, values in [0, indexLimit) and
// raw words (with raw = false small negative values instead), mixed.
inline Arr makeMaskAt(Input& in, int32_t n, int32_t indexLimit, bool raw, size_t offset) {
    Arr a{std::make_unique<Exact>(sizeof(int32_t) * static_cast<size_t>(n > 0 ? n : 0), offset)};
    const uint8_t mode = in.byte();
    for (int32_t k = 0; k < n; ++k) {
        int32_t m;
        switch ((mode + k * (in.byte() & 3)) & 3) {
            case 0: m = -1; break;
            case 1: m = 0; break;
            case 2: m = indexLimit > 0 ? in.range(0, indexLimit - 1) : -1; break;
            default: m = raw ? in.take<int32_t>() : -in.range(1, 1000); break;
        }
        std::memcpy(a.buf->get<uint8_t>() + 4 * k, &m, 4);
    }
    return a;
}
inline Arr makeMask(Input& in, int32_t n, int32_t indexLimit = 1 << 25, bool raw = true, bool odd = false) {
    return makeMaskAt(in, n, indexLimit, raw, pickOffset(in, odd));
}

// numTri triangles of four int32: three vertex numbers in [0, numVert) (the
// contracts leave them unchecked, so they must be valid) and a fourth word
// that is not read and may hold anything.
inline Arr makeTriangles(Input& in, int32_t numTri, int32_t numVert) {
    Arr tri = makeMask(in, 4 * numTri, numVert, false);
    for (int32_t k = 0; k < 4 * numTri; ++k) {
        int32_t v;
        std::memcpy(&v, tri.i() + k, 4);
        if (k % 4 != 3 && (v < 0 || v >= numVert)) v = (v & 0x7FFF) % numVert;
        std::memcpy(tri.i() + k, &v, 4);
    }
    return tri;
}

struct P3 {
    Arr p[3];
    Planes3f planes() { return Planes3f{{p[0].f(), p[1].f(), p[2].f()}}; }
};

inline P3 makePlanes(Input& in, int32_t n, bool odd = false) {
    P3 r;
    for (auto& a : r.p) a = makeFloats(in, n, odd);
    return r;
}

// Snapshot of a set of arrays; check() asserts that those not in mayWrite
// are unchanged.
class Watch {
public:
    void add(Exact* e) {
        all_.push_back(e);
        before_.push_back(e->snapshot());
    }
    void add(Arr& a) { add(a.buf.get()); }
    void add(P3& p) {
        for (auto& a : p.p) add(a);
    }
    void unchangedExcept(const std::vector<Exact*>& mayWrite) const {
        for (size_t k = 0; k < all_.size(); ++k)
            if (std::find(mayWrite.begin(), mayWrite.end(), all_[k]) == mayWrite.end())
                ZELT_FUZZ_CHECK(all_[k]->same(before_[k]));
    }

private:
    std::vector<Exact*> all_;
    std::vector<std::vector<uint8_t>> before_;
};

}  // namespace zelt_fuzz

#endif
