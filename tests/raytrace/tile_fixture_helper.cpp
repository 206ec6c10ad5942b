/*
 * Supplies the scenes, ray blocks, query runner and reference models shared by the tile tests. A
 * scene turns a mesh into triangle records and a tree, and keeps a context that points at both. A
 * ray block owns guarded arrays plus plane structs holding raw pointers into them, so whatever
 * replaces an array must refresh those pointers. runQuery sends a block down one of three paths
 * and leaves the results in it, where the comparison helpers read them. The remaining functions
 * recompute packet grouping and triangle arithmetic in scalar code.
 */
#include "raytrace/tile_fixture_helper.h"

#include <immintrin.h>

#include <cfloat>
#include <cmath>
#include <cstring>

#include "frame/frame.h"
#include "raytrace/intersect.h"
#include "raytrace/median_builder_helper.h"
#include "raytrace/tile.h"

namespace zelt_test {

// ctx holds pointers into this object's own rec and a copy of the tree pointer. A test that swaps
// the tree must therefore set ctx.pRootNode as well: the export path reads ctx, while the tile and
// per-ray paths are handed s.tree.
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
    // Covers both cases, SAH not requested and SAH build failed; sah is set only when that build
    // succeeded, so a test can tell which tree it got.
    if (tree == nullptr) {
        const BuildTree bt = medianBuildTree(mesh.vert.data(), mesh.tri.data(), mesh.numTrngl(), maxLeaf, maxDepth);
        serializeBuildTree(bt, &tree, &size);
    }
    ctx.pBound = &rec.box;
    ctx.pAccel = rec.accel.data();
    ctx.pRootNode = tree;
}

// Frees whatever tree points to at that moment, so a test that installs its own tree must free the
// earlier one first.
TileScene::~TileScene() { ownFreeBlock(tree); }

// Directions, origins and masks have one element per ray, results one per ray and layer: 8 x 8
// rays with 3 layers give 64 directions but 192 distances.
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
    // A mask of 0 marks a ray active; negative values mark it inactive.
    mask->fillBytes(0);
    hitP.plane[0] = hu->data();
    hitP.plane[1] = hv->data();
    fillOutputs(1000.0f);
}

// Both blocks need the same width, height and layer count, since the source's size decides how
// much is copied. Only contents move: the destination keeps its own plane pointers and byte
// offsets, so an aligned copy of a misaligned block stays aligned.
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

// Writes the origin both to the shared vector and to each element of the origin planes, so
// single-origin and per-ray-origin queries trace the same rays. Masks and results are left alone.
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
    // All four result arrays have the same length, so one bound serves them. Only layer 0 receives
    // dist0: with 64 rays and 3 layers, elements 64 to 191 of dist get the sentinel.
    for (size_t i = 0; i < dist->size(); ++i) {
        (*dist)[i] = i < count() ? dist0 : s;
        (*hu)[i] = s;
        (*hv)[i] = s;
        (*tri)[i] = sentinelTri;
    }
}

// Includes the input arrays, so a stray write next to a direction or origin plane is caught too.
bool TileRays::guardsIntact() const {
    bool ok = dist->guardsIntact() && hu->guardsIntact() && hv->guardsIntact() && tri->guardsIntact() &&
              mask->guardsIntact();
    for (int a = 0; a < 3; ++a) ok = ok && dir[a]->guardsIntact() && org[a]->guardsIntact();
    return ok;
}

namespace {
// The old array is freed by the assignment, which leaves raw pointers into it dangling until the
// caller renews them.
template <class T>
void moveTo(std::unique_ptr<GuardedArray<T>>& arr, size_t byteOffset) {
    auto moved = std::make_unique<GuardedArray<T>>(arr->size(), byteOffset);
    std::memcpy(moved->data(), arr->data(), arr->size() * sizeof(T));
    arr = std::move(moved);
}
}  // namespace

// The range tests rely on the enum order: the three directions first, then the three origins, each
// group in x, y, z order.
void TileRays::moveArray(Array which, size_t byteOffset) {
    if (which <= kDirZ) moveTo(dir[which - kDirX], byteOffset);
    else if (which <= kOrgZ) moveTo(org[which - kOrgX], byteOffset);
    else if (which == kDist) moveTo(dist, byteOffset);
    else if (which == kHitU) moveTo(hu, byteOffset);
    else if (which == kHitV) moveTo(hv, byteOffset);
    else if (which == kTri) moveTo(tri, byteOffset);
    else if (which == kMask) moveTo(mask, byteOffset);
    // dist, tri and mask need no refresh here, because runQuery fetches their pointers anew on
    // each call.
    for (int a = 0; a < 3; ++a) {
        dirP.plane[a] = dir[a]->data();
        orgP.plane[a] = org[a]->data();
    }
    hitP.plane[0] = hu->data();
    hitP.plane[1] = hv->data();
}

const char* queryName(Query q) {
    switch (q) {
        case Query::Eye: return "Eye";
        case Query::Origins: return "Origins";
        case Query::Any: return "Any";
        case Query::Multiple: return "Multiple";
    }
    return "?";
}

// Only the export and tile paths report a status of their own; the per-ray kernels are followed by
// a plain STATUS_OK. The any-hit query takes masks and no box, distances or hit coordinates.
ZeltStatus runQuery(Query q, Path p, const TileScene& s, TileRays& r) {
    const BoundBox* box = &s.rec.box;
    const TriangleAccel* acc = s.rec.accel.data();
    float* dist = r.dist->data();
    int32_t* tri = r.tri->data();
    switch (q) {
        case Query::Eye:
            if (p == Path::Export)
                return zeltIntersectEyeSO_32f(r.origin, &r.dirP, dist, &r.hitP, tri, &s.ctx, r.width, r.height);
            if (p == Path::Tile)
                return localIntersectEyeSO_Tile(r.origin, &r.dirP, box, acc, s.tree, dist, &r.hitP, tri, r.width,
                                                r.height);
            localIntersectEyeSO_Ray(r.origin, &r.dirP, box, acc, s.tree, dist, &r.hitP, tri, r.width, r.height);
            return STATUS_OK;
        case Query::Origins:
            if (p == Path::Export)
                return zeltIntersectMO_32f(&r.orgP, &r.dirP, dist, &r.hitP, tri, &s.ctx, r.width, r.height);
            if (p == Path::Tile)
                return localIntersectMO_Tile(&r.orgP, &r.dirP, box, acc, s.tree, dist, &r.hitP, tri, r.width,
                                             r.height);
            localIntersectMO_Ray(&r.orgP, &r.dirP, box, acc, s.tree, dist, &r.hitP, tri, r.width, r.height);
            return STATUS_OK;
        case Query::Any:
            if (p == Path::Export)
                return zeltIntersectAnySO_32f(r.origin, &r.dirP, tri, r.mask->data(), r.width, r.height, &s.ctx);
            if (p == Path::Tile)
                return localIntersectAnySO_Tile(r.origin, &r.dirP, acc, s.tree, tri, r.mask->data(), r.width,
                                                r.height);
            localIntersectAnySO_Ray(r.origin, &r.dirP, acc, s.tree, tri, r.mask->data(), r.width, r.height);
            return STATUS_OK;
        case Query::Multiple:
            if (p == Path::Export)
                return zeltIntersectMultipleSO_32f(r.origin, &r.dirP, dist, &r.hitP, tri, r.width, r.height,
                                                   r.layers, &s.ctx);
            if (p == Path::Tile)
                return localIntersectMultipleSO_Tile(r.origin, &r.dirP, box, acc, s.tree, dist, &r.hitP, tri,
                                                     r.width, r.height, r.layers);
            localIntersectMultipleSO_Ray(r.origin, &r.dirP, box, acc, s.tree, dist, &r.hitP, tri, r.width, r.height,
                                         r.layers);
            return STATUS_OK;
    }
    return STATUS_BAD_PARAMETER;
}

// Looks at the first layer only. The any-hit query yields no distance, so a mask of -1 stands in
// for it; a NaN distance fails the comparison and counts as wrong.
size_t raysNotHitting(const TileRays& r, Query q, int32_t tri, float t, float tol) {
    size_t wrong = 0;
    for (size_t i = 0; i < r.count(); ++i) {
        const bool ok = (*r.tri)[i] == tri &&
                        (q == Query::Any ? (*r.mask)[i] == -1 : std::fabs((*r.dist)[i] - t) <= tol);
        wrong += !ok;
    }
    return wrong;
}

// Compares bits, not values, so 0.0 and -0.0 differ. Both blocks must have equal dimensions.
bool sameOutputs(const TileRays& a, const TileRays& b) {
    auto eq = [](const auto& x, const auto& y) { return std::memcmp(x->data(), y->data(), x->size() * 4) == 0; };
    return eq(a.dist, b.dist) && eq(a.hu, b.hu) && eq(a.hv, b.hv) && eq(a.tri, b.tri) && eq(a.mask, b.mask);
}

Mesh gridTriangles(const std::vector<float>& zs, int32_t n, float x0, float size) {
    Mesh m;
    for (float z : zs)
        for (int32_t gy = 0; gy < n; ++gy)
            for (int32_t gx = 0; gx < n; ++gx) {
                // Cells are 0.5 apart, so a size below 0.5 leaves gaps between triangles. The z
                // term shifts the layers against each other, and the raised third vertex tilts
                // each triangle.
                const float x = x0 + 0.5f * gx + 0.05f * z, y = x0 + 0.5f * gy;
                const int32_t a = m.addVertex(x, y, z), b = m.addVertex(x + size, y, z),
                              c = m.addVertex(x, y + size, z + 0.05f);
                m.addTriangle(a, b, c);
            }
    return m;
}

RayBlock tinyComponentRays(const float origin[3], int32_t width, int32_t height, float spread, float dz,
                           uint64_t seed) {
    const float tiny[] = {1e-8f, -1e-8f, 1.1920929e-7f, -1.1920929e-7f, 0.0f, -0.0f, 4e-9f, -4e-9f};
    RayBlock b;
    b.width = width;
    b.height = height;
    for (int a = 0; a < 3; ++a) b.origin[a] = origin[a];
    SceneRng rng(seed);
    for (auto& p : b.dir) p.resize(b.size());
    for (size_t i = 0; i < b.size(); ++i) {
        const size_t row = i / static_cast<size_t>(width);
        // The rows cycle through four mixes: row 0 has tiny y, row 1 tiny x and y, row 2 neither,
        // row 3 tiny x. The offset of 3 below pairs different tiny values in row 1.
        b.dir[0][i] = row % 2 ? tiny[i % 8] : rng.uniform(-spread, spread);
        b.dir[1][i] = row % 4 < 2 ? tiny[(i + 3) % 8] : rng.uniform(-spread, spread);
        b.dir[2][i] = dz;
    }
    return b;
}

// Passes the ray indices of each packet and whether its tile is coherent. Width and height must be
// multiples of 4, or the indices run past the block.
void forEachTilePacket(const TileRays& r, bool skipNonPositive,
                       const std::function<void(const std::vector<size_t>&, bool)>& packet) {
    const float eps = 1.1920929e-7f;
    auto octant = [&](size_t i) {
        // Strictly below -eps counts as negative, so -1e-8, -0.0 and -eps itself fall in the
        // positive half.
        return ((*r.dir[0])[i] < -eps ? 1 : 0) | ((*r.dir[1])[i] < -eps ? 2 : 0) | ((*r.dir[2])[i] < -eps ? 4 : 0);
    };
    for (int32_t ty = 0; ty < r.height; ty += 4)
        for (int32_t tx = 0; tx < r.width; tx += 4) {
            std::vector<size_t> idx;
            bool anyPositive = false;
            uint32_t present = 0;
            for (int row = 0; row < 4; ++row)
                for (int c = 0; c < 4; ++c) {
                    const size_t i = static_cast<size_t>(ty + row) * r.width + tx + c;
                    idx.push_back(i);
                    anyPositive = anyPositive || (*r.dist)[i] > 0.0f;
                    present |= 1u << octant(i);
                }
            // One positive distance keeps the whole tile, including its rays with distances of
            // zero or less.
            if (skipNonPositive && !anyPositive) continue;
            // True when a single bit is set, meaning all 16 rays share an octant: 0b100 & 0b011 is
            // 0, while 0b101 & 0b100 is not. Such a tile splits into rows 0-1 and rows 2-3.
            if ((present & (present - 1)) == 0) {
                packet({idx.begin(), idx.begin() + 8}, true);
                packet({idx.begin() + 8, idx.end()}, true);
                continue;
            }
            // Mixed tiles go octant by octant, then row by row, with one to four rays per packet.
            for (int code = 0; code < 8; ++code)
                for (int row = 0; row < 4; ++row) {
                    std::vector<size_t> lanes;
                    for (int k = 0; k < 4; ++k)
                        if (octant(idx[4 * row + k]) == code) lanes.push_back(idx[4 * row + k]);
                    if (!lanes.empty()) packet(lanes, false);
                }
        }
}

// Writes the outputs only when it returns true, and does not test t against any range; that is
// left to the caller.
bool tileModelTriangle(const TriangleAccel& r, const float o[3], const float d[3], bool rowNumerator, float* pt,
                       float* pu, float* pv) {
    if (r.axes == 0) return false;
    // Three 2-bit axis numbers are packed together: axes = 33 (0b100001) gives k = 2, u = 0, v =
    // 1.
    const int k = (r.axes >> 4) & 3, u = (r.axes >> 2) & 3, v = r.axes & 3;
    const float den = (r.nu * d[u] + d[k]) + r.nv * d[v];
    const float cko = r.ck - o[k], cuo = r.cu - o[u], cvo = r.cv - o[v];
    // Both forms are the same sum in a different order; float addition rounds differently, so the
    // order matters for a bit-exact match.
    const float num = rowNumerator ? (r.nu * cuo + cko) + r.nv * cvo : (cko + r.nv * cvo) + r.nu * cuo;
    const float qu = num * d[u] - cuo * den, qv = num * d[v] - cvo * den;
    const float B = qu * r.e2v - qv * r.e2u, G = qv * r.e1u - qu * r.e1v, A = (den - B) - G;
    // B, G and A are barycentric weights still scaled by den. Comparing signs pairwise accepts
    // triangles seen from either side without dividing, and a zero weight, a hit on an edge,
    // passes.
    if (A * B < 0.0f || A * G < 0.0f || B * G < 0.0f) return false;
    const float q = tileRcpRefined(den);
    *pt = num * q;
    *pu = B * q;
    *pv = G * q;
    return true;
}

float tileRcpRefined(float x) {
    // For huge x the refinement below would underflow: at x = 2^80, r * r is about 2^-160, which
    // becomes 0 and leaves 2r, twice the right answer. Infinity skips this branch and comes out as
    // NaN (0 * inf), as does zero.
    if (std::fabs(x) >= 0x1p60f && std::fabs(x) <= FLT_MAX) return 1.0f / x;
    const float r = _mm_cvtss_f32(_mm_rcp_ss(_mm_set_ss(x)));
    // One Newton step, which roughly squares the relative error of the 12-bit estimate.
    return (r + r) - (r * r) * x;
}

}  // namespace zelt_test
