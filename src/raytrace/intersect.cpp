// Front ends of the four ray queries: argument checks in their fixed order,
// then the whole block goes to the tile kernel (aligned blocks whose sizes are
// multiples of 4) or to the per-ray kernel.
#include "raytrace/intersect.h"
#include "raytrace/tile.h"

// Nearest hit of each ray from one shared origin. pDist is read as well as written: in the per-ray
// kernel its incoming value is the farthest distance searched, so it must be set before the call.
// A miss there leaves pDist and pHit as they were and stores -1 in pTrngl.
extern "C" ZELT_API ZeltStatus ZELT_CALL zeltIntersectEyeSO_32f(const float* pOrigin, const Planes3f* pDir,
                                                               float* pDist, const Planes2f* pHit,
                                                               int32_t* pTrngl, const RayTraceContext* pContext,
                                                               int32_t width, int32_t height) {
    // Pointers are checked before sizes, so an empty block with a null argument still reports
    // STATUS_NULL_POINTER.
    if (pOrigin == nullptr || pDir == nullptr || pDist == nullptr || pHit == nullptr || pTrngl == nullptr ||
        pContext == nullptr)
        return STATUS_NULL_POINTER;
    if (pContext->pBound == nullptr || pContext->pAccel == nullptr || pContext->pRootNode == nullptr)
        return STATUS_NULL_POINTER;
    // Stops sizes below 1 before the per-ray kernel casts them to size_t, where -1 would become a
    // huge count. Outputs stay untouched.
    if (width < 1 || height < 1) return STATUS_OK;
    // An aligned 8x4 block takes the tile path; 6x4 does not, since 6 & 3 is 2. The test reads the
    // plane pointers, so it must follow the null checks.
    if (localUseTileEyeSO(pDir, pDist, pHit, pTrngl, width, height)) {
        // The tile kernel has a status of its own to pass on; the per-ray kernel returns nothing.
        return localIntersectEyeSO_Tile(pOrigin, pDir, pContext->pBound, pContext->pAccel, pContext->pRootNode,
                                        pDist, pHit, pTrngl, width, height);
    }
    localIntersectEyeSO_Ray(pOrigin, pDir, pContext->pBound, pContext->pAccel, pContext->pRootNode, pDist, pHit,
                            pTrngl, width, height);
    return STATUS_OK;
}

extern "C" ZELT_API ZeltStatus ZELT_CALL zeltIntersectMO_32f(const Planes3f* pOrigin, const Planes3f* pDir,
                                                            float* pDist, const Planes2f* pHit, int32_t* pTrngl,
                                                            const RayTraceContext* pContext, int32_t width,
                                                            int32_t height) {
    if (pOrigin == nullptr || pDir == nullptr || pDist == nullptr || pHit == nullptr || pTrngl == nullptr ||
        pContext == nullptr)
        return STATUS_NULL_POINTER;
    if (pContext->pBound == nullptr || pContext->pAccel == nullptr || pContext->pRootNode == nullptr)
        return STATUS_NULL_POINTER;
    if (width < 1 || height < 1) return STATUS_OK;
    // The three origin planes count here too: one misaligned origin plane sends the whole block to
    // the per-ray kernel.
    if (localUseTileMO(pOrigin, pDir, pDist, pHit, pTrngl, width, height)) {
        return localIntersectMO_Tile(pOrigin, pDir, pContext->pBound, pContext->pAccel, pContext->pRootNode, pDist,
                                     pHit, pTrngl, width, height);
    }
    localIntersectMO_Ray(pOrigin, pDir, pContext->pBound, pContext->pAccel, pContext->pRootNode, pDist, pHit,
                         pTrngl, width, height);
    return STATUS_OK;
}

extern "C" ZELT_API ZeltStatus ZELT_CALL zeltIntersectAnySO_32f(const float* pOrigin, const Planes3f* pDir,
                                                               int32_t* pTrngl, int32_t* pMask, int32_t width,
                                                               int32_t height, const RayTraceContext* pContext) {
    if (pOrigin == nullptr || pDir == nullptr || pTrngl == nullptr || pMask == nullptr || pContext == nullptr)
        return STATUS_NULL_POINTER;
    // pBound may be null here: neither any-hit kernel takes the box.
    if (pContext->pAccel == nullptr || pContext->pRootNode == nullptr) return STATUS_NULL_POINTER;
    if (width < 1 || height < 1) return STATUS_OK;
    if (localUseTileAnySO(pDir, pTrngl, pMask, width, height)) {
        return localIntersectAnySO_Tile(pOrigin, pDir, pContext->pAccel, pContext->pRootNode, pTrngl, pMask, width,
                                        height);
    }
    localIntersectAnySO_Ray(pOrigin, pDir, pContext->pAccel, pContext->pRootNode, pTrngl, pMask, width, height);
    return STATUS_OK;
}

// Layers lie one whole block after another, so pDist, pTrngl and the pHit planes need width x
// height x numLayers elements. In a 4x4 block, layer 3 of ray 5 is at 2 x 16 + 5 = 37.
extern "C" ZELT_API ZeltStatus ZELT_CALL zeltIntersectMultipleSO_32f(const float* pOrigin, const Planes3f* pDir,
                                                                    float* pDist, const Planes2f* pHit,
                                                                    int32_t* pTrngl, int32_t width, int32_t height,
                                                                    int32_t numLayers,
                                                                    const RayTraceContext* pContext) {
    if (pOrigin == nullptr || pDir == nullptr || pDist == nullptr || pHit == nullptr || pTrngl == nullptr ||
        pContext == nullptr)
        return STATUS_NULL_POINTER;
    if (pContext->pBound == nullptr || pContext->pAccel == nullptr || pContext->pRootNode == nullptr)
        return STATUS_NULL_POINTER;
    // The per-ray layer loop ends on a miss or when its counter, starting at 1, equals numLayers;
    // a count of 0 would never match.
    if (width < 1 || height < 1 || numLayers < 1) return STATUS_OK;
    // Testing the first layer's alignment is enough: with both sizes multiples of 4, later layers
    // start a multiple of 64 bytes further on.
    if (localUseTileMultipleSO(pDir, pDist, pHit, pTrngl, width, height)) {
        return localIntersectMultipleSO_Tile(pOrigin, pDir, pContext->pBound, pContext->pAccel, pContext->pRootNode,
                                             pDist, pHit, pTrngl, width, height, numLayers);
    }
    localIntersectMultipleSO_Ray(pOrigin, pDir, pContext->pBound, pContext->pAccel, pContext->pRootNode, pDist,
                                 pHit, pTrngl, width, height, numLayers);
    return STATUS_OK;
}
