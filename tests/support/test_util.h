// Shared test helpers: buffers at chosen offsets with guard bytes, float bit
// views, and a probe of the calling convention on 32-bit x86.
#ifndef ZELT_TESTS_TEST_UTIL_H
#define ZELT_TESTS_TEST_UTIL_H

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace zelt_test {

inline uint32_t bits(float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}
inline float fromBits(uint32_t u) {
    float f;
    std::memcpy(&f, &u, 4);
    return f;
}

// A buffer of count elements of T placed at a chosen byte offset from a
// 64-byte boundary, with guard bytes on both sides filled with a sentinel.
template <class T>
class GuardedArray {
public:
    static constexpr size_t kGuard = 256;
    static constexpr uint8_t kSentinel = 0xA5;

    GuardedArray(size_t count, size_t byteOffset = 0) : count_(count), offset_(byteOffset) {
        size_t bytes = kGuard + byteOffset + count * sizeof(T) + kGuard;
        raw_ = static_cast<uint8_t*>(std::aligned_alloc(64, (bytes + 63) & ~size_t(63)));
        total_ = bytes;
        std::memset(raw_, kSentinel, total_);
    }
    ~GuardedArray() { std::free(raw_); }
    GuardedArray(const GuardedArray&) = delete;
    GuardedArray& operator=(const GuardedArray&) = delete;

    // Elements may sit at any byte offset: access them through an
    // under-aligned view.
    typedef T Unaligned __attribute__((aligned(1)));

    T* data() { return reinterpret_cast<T*>(raw_ + kGuard + offset_); }
    const T* data() const { return reinterpret_cast<const T*>(raw_ + kGuard + offset_); }
    Unaligned* udata() { return reinterpret_cast<Unaligned*>(raw_ + kGuard + offset_); }
    Unaligned& operator[](size_t i) { return udata()[i]; }
    size_t size() const { return count_; }
    // Fills the elements themselves with a byte pattern.
    void fillBytes(uint8_t b) { std::memset(data(), b, count_ * sizeof(T)); }
    void assign(const std::vector<T>& v) { std::memcpy(data(), v.data(), sizeof(T) * (v.size() < count_ ? v.size() : count_)); }
    std::vector<T> vec() const {
        std::vector<T> v(count_);
        std::memcpy(v.data(), data(), count_ * sizeof(T));
        return v;
    }
    // True when every guard byte still holds the sentinel.
    bool guardsIntact() const {
        const uint8_t* lo = raw_;
        const uint8_t* hi = raw_ + kGuard + offset_ + count_ * sizeof(T);
        for (size_t i = 0; i < kGuard + offset_; ++i)
            if (lo[i] != kSentinel) return false;
        for (size_t i = 0; i < kGuard; ++i)
            if (hi[i] != kSentinel) return false;
        return true;
    }

private:
    size_t count_, offset_, total_;
    uint8_t* raw_;
};

#if defined(__i386__)
// Calls fn with the given argument words pushed right to left, and returns the
// number of bytes the callee removed from the stack: 4 x words for a
// standard-call function, 0 for a caller-cleans one.
inline int32_t calleePoppedBytes(const void* fn, const uint32_t* args, int32_t words) {
    int32_t popped;
    __asm__ __volatile__(
        "movl %%esp, %%edi\n\t"
        "movl %[n], %%ecx\n\t"
        "1:\n\t"
        "testl %%ecx, %%ecx\n\t"
        "jz 2f\n\t"
        "decl %%ecx\n\t"
        "pushl (%[a],%%ecx,4)\n\t"
        "jmp 1b\n\t"
        "2:\n\t"
        "movl %%esp, %%esi\n\t"
        "call *%[f]\n\t"
        "movl %%esp, %%eax\n\t"
        "subl %%esi, %%eax\n\t"
        "movl %%edi, %%esp\n\t"
        : "=a"(popped)
        : [f] "r"(fn), [a] "r"(args), [n] "m"(words)
        : "ecx", "edx", "esi", "edi", "memory", "cc");
    return popped;
}
#endif

}  // namespace zelt_test

#endif
