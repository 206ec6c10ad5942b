// Fuzz target: the KD-tree build in both modes over small random meshes
// (degenerate and non-finite vertices, bad indices), every parameter field,
// budgets, and failing allocations.  A failing status leaves both outputs
// untouched and holds no memory; a built tree decodes with every invariant,
// within maxDepth, and its release returns every block.
#include "fuzz/fuzz_input.h"
#include "raytrace/kdtree_decode_helper.h"
#include "support/zelcore_double.h"
#include "zelt.h"

namespace {
using namespace zelt_fuzz;
namespace core = zeltcore_double;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Input in(data, size);
    core::Scope scope;
    const int32_t numVert = in.range(-2, 40);
    const int32_t numTri = in.range(-2, 48);
    const int32_t nv = numVert > 0 ? numVert : 0, nt = numTri > 0 ? numTri : 0;
    // Vertices: a few distinct values make degenerate, axis-aligned and
    // coplanar triangles common.
    Arr vert = makeFloats(in, 3 * nv);
    const bool coarse = in.flag();
    for (int32_t k = 0; coarse && k < 3 * nv; ++k) {
        float v;
        std::memcpy(&v, vert.f() + k, 4);
        if (v == v && v > -1e9f && v < 1e9f) v = static_cast<float>(static_cast<int>(v) % 4);
        std::memcpy(vert.f() + k, &v, 4);
    }
    const bool badIndices = (in.byte() & 7) == 0;
    Arr tri = makeMask(in, 4 * nt, nv > 0 ? nv : 1, badIndices);
    KDTreeBuildParams params;
    const uint8_t modeSel = in.byte();
    params.mode = modeSel < 100 ? KDTREE_MODE_SIMPLE : modeSel < 240 ? KDTREE_MODE_SAH : in.take<uint32_t>();
    params.maxDepth = in.flag() ? static_cast<uint32_t>(in.range(0, 52)) : in.take<uint32_t>();
    params.alpha = in.flag() ? in.range(0, 10) / 10.0f : in.value();
    params.memLimitMB = in.flag() ? static_cast<uint32_t>(in.range(28, 120)) : in.take<uint32_t>() % 5000;
    BoundBox clip = {in.value(), in.value(), in.value(), in.value(), in.value(), in.value()};
    params.pClipBox = in.flag() ? &clip : nullptr;
    const int nullArg = (in.byte() & 7) == 0 ? in.range(1, 5) : 0;
    const int64_t failAt = (in.byte() & 3) == 0 ? in.range(1, 12) : 0;
    if (failAt) core::failAllocationAt(failAt);

    KDTreeNode* const sentinelTree = reinterpret_cast<KDTreeNode*>(uintptr_t(0x5A5A5A50));
    KDTreeNode* tree = sentinelTree;
    int32_t sizeBytes = -12345;
    Watch watch;
    watch.add(vert);
    watch.add(tri);
    const int64_t outstanding = core::counters().outstanding;
    ZeltStatus st = zeltKDTreeBuildAlloc(nullArg == 1 ? nullptr : &tree, nullArg == 2 ? nullptr : vert.f(),
                                         nullArg == 3 ? nullptr : tri.i(), numVert, numTri,
                                         nullArg == 4 ? nullptr : &sizeBytes, nullArg == 5 ? nullptr : &params);
    watch.unchangedExcept({});
    if (nullArg) ZELT_FUZZ_CHECK(st == STATUS_NULL_POINTER || st == STATUS_BAD_SIZE);
    if (st != STATUS_OK) {
        ZELT_FUZZ_CHECK(st < 0);
        ZELT_FUZZ_CHECK(tree == sentinelTree && sizeBytes == -12345);
        ZELT_FUZZ_CHECK(core::counters().outstanding == outstanding);
        return 0;
    }
    ZELT_FUZZ_CHECK(tree != sentinelTree && tree != nullptr && sizeBytes >= 16);
    const uint32_t depthLimit = params.maxDepth;
    zelt_test::DecodedTree d = zelt_test::decodeKDTree(tree, sizeBytes, nt, static_cast<int32_t>(depthLimit));
    if (!d.ok()) {
        std::fprintf(stderr, "decoder: %s\n", d.error.c_str());
        fail("built tree violates the block format");
    }
    zeltKDTreeFree(tree);
    ZELT_FUZZ_CHECK(core::counters().outstanding == outstanding);
    return 0;
}
