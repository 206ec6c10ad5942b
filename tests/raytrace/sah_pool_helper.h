// A hand-made pool table for unit tests of the surface-area build's pieces:
// caller vertices, a reference pool and a vertex pool in test memory, chunk
// lists and free lists as the build keeps them, and a generous budget.
#ifndef ZELT_TESTS_RAYTRACE_SAH_POOL_HELPER_H
#define ZELT_TESTS_RAYTRACE_SAH_POOL_HELPER_H

#include <cstdint>
#include <vector>

#include "raytrace/kdtree_sah.h"

namespace zelt_test {

struct SahPoolFixture {
    // Room for maxVerts caller vertices (handles below maxVerts), refBytes of
    // reference pool and vertBytes of vertex pool.
    explicit SahPoolFixture(int32_t maxVerts, uint32_t refBytes = 1u << 20, uint32_t vertBytes = 1u << 16);
    ~SahPoolFixture();
    SahPoolFixture(const SahPoolFixture&) = delete;
    SahPoolFixture& operator=(const SahPoolFixture&) = delete;

    // Appends a caller vertex; returns its handle.
    uint32_t addVertex(float x, float y, float z);
    // A reference of triangle trngl over the polygon v[0..n) (a new record).
    KDPrimRef makeRef(int32_t trngl, const uint32_t* v, uint32_t n);
    // Gives the pool table twelve axis arrays of count entries.
    void setArrays(int32_t count);
    // The polygon of a reference as coordinates.
    std::vector<float> polygon(const KDPrimRef& r) const;

    std::vector<float> vert;
    int32_t numVert = 0;
    std::vector<uint8_t> refBuf, vertBuf;
    std::vector<std::vector<float>> arrays;
    KDBuildContext ctx;
    KDBuildPools pools;
};

}  // namespace zelt_test

#endif
