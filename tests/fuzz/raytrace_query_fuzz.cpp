// Fuzz target: the four intersection queries over trees the target builds
// (one leaf or SAH) from small random meshes, with random rays (zero, tiny,
// NaN and infinite components), block sizes and array offsets (16-byte
// aligned blocks of multiples of 4 take the tile paths).  A failing status
// leaves every output untouched; on success every reported triangle exists;
// inputs are never written; no access leaves the arrays.
#include "fuzz/fuzz_input.h"
#include "zelt.h"

namespace {
using namespace zelt_fuzz;

// Offsets of a block's arrays: all 16-byte aligned, or chosen freely.
size_t blockOffset(Input& in, bool aligned) { return aligned ? 16 * (in.byte() & 3) : pickOffset(in); }

Arr floats(Input& in, int32_t n, bool aligned) { return makeFloatsAt(in, n, blockOffset(in, aligned)); }
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Input in(data, size);
    // Mesh, records, box and tree.
    const int32_t nv = in.range(3, 30), nt = in.range(1, 40);
    Arr vert = makeFloats(in, 3 * nv);
    Arr tri = makeTriangles(in, nt, nv);
    std::vector<TriangleAccel> accel(nt);
    BoundBox box;
    if (zeltTriangleAccelInit(accel.data(), vert.f(), tri.i(), nt) != STATUS_OK) fail("records");
    if (zeltSetBoundBox_32f(vert.f(), nv, &box) != STATUS_OK) fail("box");
    KDTreeBuildParams params = {in.flag() ? KDTREE_MODE_SAH : KDTREE_MODE_SIMPLE,
                                static_cast<uint32_t>(in.range(0, 50)), in.range(0, 10) / 10.0f, 64, nullptr};
    KDTreeNode* tree = nullptr;
    int32_t treeBytes = 0;
    if (zeltKDTreeBuildAlloc(&tree, vert.f(), tri.i(), nv, nt, &treeBytes, &params) != STATUS_OK) {
        params.mode = KDTREE_MODE_SIMPLE;
        if (zeltKDTreeBuildAlloc(&tree, vert.f(), tri.i(), nv, nt, &treeBytes, &params) != STATUS_OK) fail("build");
    }

    // The ray block.
    const int op = in.range(0, 3);
    const bool aligned = in.flag();
    const int32_t width = aligned ? 4 * in.range(0, 3) : in.range(-1, 9);
    const int32_t height = aligned ? 4 * in.range(0, 2) : in.range(-1, 6);
    const int32_t layers = op == 3 ? in.range(-1, 4) : 1;
    const int32_t rays = width > 0 && height > 0 ? width * height : 0;
    const int32_t outRays = rays * (layers > 0 ? layers : 0);
    P3 dir, org;
    for (auto& p : dir.p) p = floats(in, rays, aligned);
    for (auto& p : org.p) p = floats(in, rays, aligned);
    Arr dist = floats(in, outRays, aligned), hu = floats(in, outRays, aligned), hv = floats(in, outRays, aligned);
    Arr trngl = floats(in, outRays, aligned);
    // The any-hit mask is aligned with the rest of an aligned block, so that
    // the tile path runs.
    Arr mask = makeMaskAt(in, rays, nt, true, blockOffset(in, aligned));
    float origin[3] = {in.value(), in.value(), in.value()};
    Planes3f pd = dir.planes(), po = org.planes();
    Planes2f hit = {{hu.f(), hv.f()}};
    const int nullArg = (in.byte() & 7) == 0 ? in.range(1, 9) : 0;
    RayTraceContext ctx = {nullArg == 7 ? nullptr : &box, nullArg == 8 ? nullptr : accel.data(),
                           nullArg == 9 ? nullptr : tree};
    auto nz = [&](int argNo, auto* p) -> decltype(p) { return nullArg == argNo ? nullptr : p; };

    Watch watch;
    watch.add(dir);
    watch.add(org);
    watch.add(dist);
    watch.add(hu);
    watch.add(hv);
    watch.add(trngl);
    watch.add(mask);
    ZeltStatus st = 0;
    bool expectNull = false;
    std::vector<Exact*> written = {dist.buf.get(), hu.buf.get(), hv.buf.get(), trngl.buf.get()};
    int32_t* tr = reinterpret_cast<int32_t*>(trngl.f());
    switch (op) {
        case 0:
            st = zeltIntersectEyeSO_32f(nz(1, origin), nz(2, &pd), nz(3, dist.f()), nz(4, &hit), nz(5, tr), nz(6, &ctx),
                                        width, height);
            expectNull = (nullArg >= 1 && nullArg <= 9);
            break;
        case 1:
            st = zeltIntersectMO_32f(nz(1, &po), nz(2, &pd), nz(3, dist.f()), nz(4, &hit), nz(5, tr), nz(6, &ctx),
                                     width, height);
            expectNull = (nullArg >= 1 && nullArg <= 9);
            break;
        case 2:
            st = zeltIntersectAnySO_32f(nz(1, origin), nz(2, &pd), nz(3, tr), nz(4, mask.i()), width, height,
                                        nz(6, &ctx));
            // pBound is not read by the any-hit query.
            expectNull = (nullArg >= 1 && nullArg <= 4) || nullArg == 6 || nullArg == 8 || nullArg == 9;
            written = {trngl.buf.get(), mask.buf.get()};
            break;
        default:
            st = zeltIntersectMultipleSO_32f(nz(1, origin), nz(2, &pd), nz(3, dist.f()), nz(4, &hit), nz(5, tr), width,
                                             height, layers, nz(6, &ctx));
            expectNull = (nullArg >= 1 && nullArg <= 9);
            break;
    }
    ZELT_FUZZ_CHECK(expectNull ? st == STATUS_NULL_POINTER : st == STATUS_OK);
    watch.unchangedExcept(st == STATUS_OK ? written : std::vector<Exact*>{});
    if (st == STATUS_OK && rays > 0) {
        for (int32_t k = 0; k < (op == 2 ? rays : outRays); ++k) {
            int32_t t;
            std::memcpy(&t, tr + k, 4);
            ZELT_FUZZ_CHECK(t == -1 || (t >= 0 && t < nt));
        }
    }
    zeltKDTreeFree(tree);
    return 0;
}
