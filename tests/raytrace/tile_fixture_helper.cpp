#include "raytrace/tile_fixture_helper.h"

#include <immintrin.h>

#include <cstring>

#include "frame/frame.h"
#include "raytrace/median_builder_helper.h"

namespace zelt_test {

TileScene::TileScene(Mesh m, int32_t maxLeaf, int32_t maxDepth, bool trySah) : mesh(std::move(m)) {
    rec = makeRecords(mesh);
    int32_t size = 0;
    if (trySah) {
        KDTreeBuildParams p{KDTREE_MODE_SAH, 40, 0.5f, 1024, nullptr};
        KDTreeNode* t = nullptr;
        if (zeltKDTreeBuildAlloc(&t, mesh.vert.data(), mesh.tri.data(), mesh.numVert(), mesh.numTrngl(), &size,
                                 &p) == STATUS_OK) {
            tree = t;
            sah = true;
        }
    }
    if (tree == nullptr) {
        const BuildTree bt = medianBuildTree(mesh.vert.data(), mesh.tri.data(), mesh.numTrngl(), maxLeaf, maxDepth);
        serializeBuildTree(bt, &tree, &size);
    }
    ctx.pBound = &rec.box;
    ctx.pAccel = rec.accel.data();
    ctx.pRootNode = tree;
}

TileScene::~TileScene() { ownFreeBlock(tree); }

TileRays::TileRays(int32_t w, int32_t h, int32_t numLayers, size_t byteOffset)
    : width(w), height(h), layers(numLayers) {
    const size_t n = static_cast<size_t>(w) * h;
    const size_t nl = n * static_cast<size_t>(numLayers);
    for (int a = 0; a < 3; ++a) {
        dir[a] = std::make_unique<GuardedArray<float>>(n, byteOffset);
        org[a] = std::make_unique<GuardedArray<float>>(n, byteOffset);
        dirP.plane[a] = dir[a]->data();
        orgP.plane[a] = org[a]->data();
        dir[a]->fillBytes(0);
        org[a]->fillBytes(0);
    }
    dist = std::make_unique<GuardedArray<float>>(nl, byteOffset);
    hu = std::make_unique<GuardedArray<float>>(nl, byteOffset);
    hv = std::make_unique<GuardedArray<float>>(nl, byteOffset);
    tri = std::make_unique<GuardedArray<int32_t>>(nl, byteOffset);
    mask = std::make_unique<GuardedArray<int32_t>>(n, byteOffset);
    mask->fillBytes(0);
    hitP.plane[0] = hu->data();
    hitP.plane[1] = hv->data();
    fillOutputs(1000.0f);
}

void TileRays::copyFrom(const TileRays& o) {
    std::memcpy(origin, o.origin, sizeof origin);
    auto cp = [](auto& dst, const auto& src) { std::memcpy(dst->data(), src->data(), src->size() * 4); };
    for (int a = 0; a < 3; ++a) {
        cp(dir[a], o.dir[a]);
        cp(org[a], o.org[a]);
    }
    cp(dist, o.dist);
    cp(hu, o.hu);
    cp(hv, o.hv);
    cp(tri, o.tri);
    cp(mask, o.mask);
}

void TileRays::setRays(const RayBlock& b) {
    for (int a = 0; a < 3; ++a) {
        origin[a] = b.origin[a];
        for (size_t i = 0; i < count(); ++i) {
            (*dir[a])[i] = b.dir[a][i];
            (*org[a])[i] = b.origin[a];
        }
    }
}

void TileRays::fillOutputs(float dist0, uint32_t sentinelBits, int32_t sentinelTri) {
    const float s = fromBits(sentinelBits);
    for (size_t i = 0; i < dist->size(); ++i) {
        (*dist)[i] = i < count() ? dist0 : s;
        (*hu)[i] = s;
        (*hv)[i] = s;
        (*tri)[i] = sentinelTri;
    }
}

bool TileRays::guardsIntact() const {
    bool ok = dist->guardsIntact() && hu->guardsIntact() && hv->guardsIntact() && tri->guardsIntact() &&
              mask->guardsIntact();
    for (int a = 0; a < 3; ++a) ok = ok && dir[a]->guardsIntact() && org[a]->guardsIntact();
    return ok;
}

bool sameOutputs(const TileRays& a, const TileRays& b) {
    auto eq = [](const auto& x, const auto& y) { return std::memcmp(x->data(), y->data(), x->size() * 4) == 0; };
    return eq(a.dist, b.dist) && eq(a.hu, b.hu) && eq(a.hv, b.hv) && eq(a.tri, b.tri) && eq(a.mask, b.mask);
}

float tileRcpRefined(float x) {
    const float r = _mm_cvtss_f32(_mm_rcp_ss(_mm_set_ss(x)));
    return (r + r) - (r * r) * x;
}

}  // namespace zelt_test
