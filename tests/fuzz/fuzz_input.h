// Reads typed values from a fuzzer's byte string; past the end every read
// gives zeros, so any input is a valid case.
#ifndef ZELT_TESTS_FUZZ_INPUT_H
#define ZELT_TESTS_FUZZ_INPUT_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace zelt_fuzz {

class Input {
public:
    Input(const uint8_t* data, size_t size) : p_(data), n_(size) {}
    size_t remaining() const { return n_ - i_; }

    template <class T>
    T take() {
        T v{};
        size_t k = sizeof(T) < remaining() ? sizeof(T) : remaining();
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
    T* get() { return bytes_ ? reinterpret_cast<T*>(base_) : reinterpret_cast<T*>(base_); }
    size_t bytes() const { return bytes_; }
    std::vector<uint8_t> snapshot() const { return std::vector<uint8_t>(base_, base_ + bytes_); }
    bool same(const std::vector<uint8_t>& s) const { return std::memcmp(s.data(), base_, bytes_) == 0; }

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

}  // namespace zelt_fuzz

#endif
