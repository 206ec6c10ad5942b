/*
 * Backs a build context and its pool table with vectors the fixture owns, so pieces of the build
 * can run on hand-made input. Handles from addVertex go into makeRef, and polygon reads the
 * resulting reference back as coordinates. The table holds raw pointers into the vectors, so these
 * must not be resized behind its back.
 */
#include "raytrace/sah_pool_helper.h"

namespace zelt_test {

SahPoolFixture::SahPoolFixture(int32_t maxVerts, uint32_t refBytes, uint32_t vertBytes)
    : vert(3 * static_cast<size_t>(maxVerts > 0 ? maxVerts : 1), 0.0f), refBuf(refBytes), vertBuf(vertBytes) {
    localKDPoolsInit(&pools, &ctx, vert.data(), maxVerts);
    ctx.remainingBytes = int64_t(1) << 40;
    ctx.numTrngl = 0;
    pools.refBlock = refBuf.data();
    pools.vertBlock = vertBuf.data();
    ctx.refPool = KDArena{refBytes, 0};
    ctx.vertPool = KDArena{vertBytes, 0};
}

SahPoolFixture::~SahPoolFixture() {
    localKDChunkRelease(&ctx.polyChunks, &pools.polyDir);
    localKDChunkRelease(&ctx.listChunks, &pools.listDir);
    localKDChunkRelease(&ctx.nodeChunks, &pools.nodeDir);
}

uint32_t SahPoolFixture::addVertex(float x, float y, float z) {
    // Writes into storage sized by the constructor and never grows it, so maxVerts is the limit on
    // calls.
    vert[3 * static_cast<size_t>(numVert)] = x;
    vert[3 * static_cast<size_t>(numVert) + 1] = y;
    vert[3 * static_cast<size_t>(numVert) + 2] = z;
    return static_cast<uint32_t>(numVert++);
}

KDPrimRef SahPoolFixture::makeRef(int32_t trngl, const uint32_t* v, uint32_t n) {
    uint32_t h = 0;
    localKDPolyAlloc(&pools, n, &h);
    // Room for 16 corners, the largest n a caller may pass.
    const float* p[16];
    for (uint32_t k = 0; k < n; ++k) {
        pools.poly(h)[k] = v[k];
        p[k] = pools.vert(v[k]);
    }
    return KDPrimRef{trngl, localKDExtremes(p, n), h};
}

void SahPoolFixture::setArrays(int32_t count) {
    // Assigning replaces the old arrays, so all twelve pointers are taken again below.
    arrays.assign(12, std::vector<float>(count > 0 ? count : 1));
    for (int i = 0; i < 12; ++i) pools.axisArrays[i] = arrays[i].data();
}

std::vector<float> SahPoolFixture::polygon(const KDPrimRef& r) const {
    std::vector<float> out;
    const uint32_t n = kdRefVertCount(r);
    for (uint32_t k = 0; k < n; ++k) {
        const float* v = pools.vert(pools.poly(r.poly)[k]);
        out.insert(out.end(), v, v + 3);
    }
    return out;
}

}  // namespace zelt_test
