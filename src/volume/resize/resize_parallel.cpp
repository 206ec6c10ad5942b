// zeltResize_32f_C1V: the contiguous float resize, on several threads for
// boxes of at least 16 voxels along every axis.  Each thread resizes its own
// run of consecutive destination planes in its own slice of the work buffer;
// the result of a plane does not depend on the run it falls into.
#include <cstdint>

#include "volume/plane_split.h"
#include "volume/resize/resize.h"
#include "zelcore.h"

namespace {

// Smallest box extent that goes parallel.
constexpr int32_t kParallelMin = 16;

struct SlabArgs {
    const float* pSrc;
    int32_t srcWidth, srcHeight, srcDepth;
    int32_t srcStepElems, srcPlaneStepElems;
    float* pDst;
    int32_t dstStepElems, dstPlaneStepElems;
    const ResizeParams* p;
    int32_t interpolation;
};

inline ZeltStatus slab(const SlabArgs& a, int32_t z0, int32_t D, uint8_t* slice) {
    const ResizeParams& p = *a.p;
    return localResize_32f_C1V_Slab(a.pSrc, a.srcWidth, a.srcHeight, a.srcDepth, a.srcStepElems,
                                    a.srcPlaneStepElems, a.pDst, a.dstStepElems, a.dstPlaneStepElems, p.x0, p.y0,
                                    z0, p.width, p.height, D, p.invFactorX, p.invFactorY, p.invFactorZ, p.offsetX,
                                    p.offsetY, p.offsetZ, a.interpolation, slice);
}

// The parallel region.  threads is the core library's count, read once by
// the caller: it is both the request and the slice count of the buffer,
// whose size is the size query's checked figure (a buffer the query cannot
// report is refused before any thread starts).  Every thread resizes its run
// of planes in its own slice and reports the run's status to the call's
// result through the shared plane split.
ZeltStatus _q4_zeltResize_32f_C1V(const SlabArgs& a, Cuboid dstVoi, uint8_t* pBuffer, int32_t threads) {
    const int64_t size = localResizeBufSize(dstVoi.width, dstVoi.height, dstVoi.depth, a.interpolation, threads);
    if (size < 0) return STATUS_BAD_SIZE;
    return localSplitPlanes(threads, a.p->z0, a.p->depth, [&](int32_t t, int32_t n, int32_t z0, int32_t count) {
        uint8_t* slice = pBuffer + static_cast<ptrdiff_t>(localSliceOffset(size, t, n));
        return count > 0 ? slab(a, z0, count, slice) : STATUS_OK;
    });
}

}  // namespace

extern "C" ZELT_API ZeltStatus ZELT_CALL zeltResize_32f_C1V(const float* pSrc, VolumeSize srcVolume, int32_t srcStep,
                                                             int32_t srcPlaneStep, Cuboid srcVoi, float* pDst,
                                                             int32_t dstStep, int32_t dstPlaneStep, Cuboid dstVoi,
                                                             double xFactor, double yFactor, double zFactor,
                                                             double xShift, double yShift, double zShift,
                                                             int32_t interpolation, uint8_t* pBuffer) {
    ResizeParams p;
    const ZeltStatus st = localResizeSetup(pSrc, srcVolume, srcVoi, pDst, dstVoi, xFactor, yFactor, zFactor, xShift,
                                           yShift, zShift, interpolation, pBuffer, &p);
    if (st != STATUS_OK) return st;
    const SlabArgs a{pSrc, srcVolume.width, srcVolume.height, srcVolume.depth, srcStep >> 2, srcPlaneStep >> 2,
                     pDst, dstStep >> 2, dstPlaneStep >> 2, &p, interpolation};
    const int32_t threads = ownGetNumThreads();
    if (p.width >= kParallelMin && p.height >= kParallelMin && p.depth >= kParallelMin && threads > 1)
        return _q4_zeltResize_32f_C1V(a, dstVoi, pBuffer, threads);
    return slab(a, p.z0, p.depth, pBuffer);
}
