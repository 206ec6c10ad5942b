// KD-tree build front end and the one-leaf build.
#include "raytrace/kdtree.h"

// Makes a tree that is a single leaf listing triangles 0 to numTrngl - 1 in order, without reading
// any geometry. The outputs are written only on success; a count of 0 gives a 16-byte block with
// an empty list.
ZeltStatus localKDTreeBuildSimple(int32_t numTrngl, KDTreeNode** ppTree, int32_t* pSizeBytes) {
    // Sized in 64 bits: a count whose block would not fit the format fails.
    const int64_t size = 4 * static_cast<int64_t>(numTrngl) + 16;
    if (size > kKDMaxBlockBytes) return STATUS_NO_MEMORY;
    // Counts 8-byte units, rounded up: 3 triangles need 28 bytes, and (28 >> 3) + 1 = 4 units give
    // 32. The reported size stays 28.
    KDTreeNode* block = static_cast<KDTreeNode*>(ownAllocArray8(static_cast<int32_t>((size >> 3) + 1)));
    if (block == nullptr) return STATUS_NO_MEMORY;
    block[0].word0 = 0xFFFFFFF0u;  // general leaf, list at offset 16
    block[0].word1 = static_cast<uint32_t>(numTrngl);
    block[1].word0 = 0;
    block[1].word1 = 0;
    int32_t* list = reinterpret_cast<int32_t*>(block + 2);
    for (int32_t i = 0; i < numTrngl; ++i) list[i] = i;
    *ppTree = block;
    *pSizeBytes = static_cast<int32_t>(size);
    return STATUS_OK;
}

extern "C" ZELT_API ZeltStatus ZELT_CALL zeltKDTreeBuildAlloc(KDTreeNode** ppTree, const float* pVert,
                                                             const int32_t* pTrnglIndex, int32_t numVert,
                                                             int32_t numTrngl, int32_t* pSizeBytes,
                                                             const KDTreeBuildParams* pParams) {
    // The order of the checks decides the status when several arguments are bad: a negative count
    // is reported before a null pParams.
    if (ppTree == nullptr) return STATUS_NULL_POINTER;
    if (pVert == nullptr) return STATUS_NULL_POINTER;
    if (pTrnglIndex == nullptr) return STATUS_NULL_POINTER;
    if (pSizeBytes == nullptr) return STATUS_NULL_POINTER;
    if (numVert < 0) return STATUS_BAD_SIZE;
    if (numTrngl < 0) return STATUS_BAD_SIZE;
    if (pParams == nullptr) return STATUS_NULL_POINTER;
    if (pParams->mode == KDTREE_MODE_SIMPLE) {
        // The depth limit is enforced here too, although the one-leaf build never uses it.
        if (pParams->maxDepth > kKDMaxDepth) return STATUS_BAD_PARAMETER;
        return localKDTreeBuildSimple(numTrngl, ppTree, pSizeBytes);
    }
    if (pParams->mode == KDTREE_MODE_SAH) {
        if (pParams->maxDepth > kKDMaxDepth) return STATUS_BAD_PARAMETER;
        if (pParams->alpha < 0.0f) return STATUS_BAD_PARAMETER;
        if (pParams->alpha > 1.0f) return STATUS_BAD_PARAMETER;
        if (pParams->memLimitMB < 32) return STATUS_NO_MEMORY;
        // Widened before multiplying, since 4096 MB is already 4294967296 bytes, one more than 32
        // bits hold.
        const uint64_t budget = static_cast<uint64_t>(pParams->memLimitMB) * 1048576u;
        return localKDTreeBuildSAH(pVert, pTrnglIndex, numVert, numTrngl, ppTree, pSizeBytes, pParams->alpha,
                                   pParams->maxDepth, budget, pParams->pClipBox);
    }
    return STATUS_BAD_MODE;
}
