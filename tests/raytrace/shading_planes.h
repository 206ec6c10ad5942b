// Guarded float planes for the per-ray shading tests: every plane sits at a
// chosen byte offset with sentinel guards on both sides, and its elements
// start out holding the sentinel too.
#ifndef ZELT_TESTS_RAYTRACE_SHADING_PLANES_H
#define ZELT_TESTS_RAYTRACE_SHADING_PLANES_H

#include <array>
#include <cstring>
#include <memory>

#include "support/test_util.h"
#include "zelt.h"

namespace zelt_test {

// The 32-bit pattern that untouched float elements of a GuardedArray hold.
constexpr uint32_t kSentinelWord = 0xA5A5A5A5u;

template <int K>
struct GuardedPlanes {
    std::array<std::unique_ptr<GuardedArray<float>>, K> p;

    explicit GuardedPlanes(size_t n, size_t byteOffset = 0) {
        for (int a = 0; a < K; ++a) p[a] = std::make_unique<GuardedArray<float>>(n, byteOffset);
    }
    float& at(int a, size_t i) { return (*p[a])[i]; }
    uint32_t bitsAt(int a, size_t i) { return bits((*p[a])[i]); }
    bool guardsIntact() const {
        for (int a = 0; a < K; ++a)
            if (!p[a]->guardsIntact()) return false;
        return true;
    }
    // True when no element of any plane was written.
    bool untouched() const {
        for (int a = 0; a < K; ++a)
            for (size_t i = 0; i < p[a]->size(); ++i)
                if (bits(p[a]->data()[i]) != kSentinelWord) return false;
        return guardsIntact();
    }
    Planes3f planes3() {
        static_assert(K == 3, "three planes");
        return Planes3f{{p[0]->data(), p[1]->data(), p[2]->data()}};
    }
    Planes2f planes2() {
        static_assert(K == 2, "two planes");
        return Planes2f{{p[0]->data(), p[1]->data()}};
    }
};

}  // namespace zelt_test

#endif
