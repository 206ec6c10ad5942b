// zeltRemap_8u_C1PV, zeltRemap_16u_C1PV, zeltRemap_32f_C1PV: the argument
// checks, the depth-1 hand-over, clipping and lowering, the plane drivers and
// their tables, and the split of the destination planes over threads.
#include <cstddef>
#include <cstdint>

#include "plane/remap/remap.h"
#include "volume/plane_split.h"
#include "volume/warp_remap/warp_remap.h"
#include "zelcore.h"

namespace {

// The plane driver bound to one row kernel: planes in increasing order, rows
// in increasing order, row pointers advanced by adding the steps.
template <class T, Remap3DRowKernel<T> Row>
void localRemap3DPlanes(const T* const* pSrc, T* const* pDst, int32_t srcStep, int32_t dstStep,
                        const float* const* pxMap, const float* const* pyMap, const float* const* pzMap,
                        int32_t mapStep, int32_t x0, int32_t y0, int32_t z0, int32_t x1, int32_t y1, int32_t z1,
                        int32_t dstWidth, int32_t dstHeight, int32_t planeCount) {
    // planeCount counts entries from the start of the arrays as handed in, so a thread passes
    // arrays already advanced to its first plane and p = 0 is that plane. A count of 0 touches
    // nothing.
    for (int32_t p = 0; p < planeCount; ++p) {
        T* d = pDst[p];
        const float* mx = pxMap[p];
        const float* my = pyMap[p];
        const float* mz = pzMap[p];
        for (int32_t r = 0; r < dstHeight; ++r) {
            // The kernel gets the whole source plane array, because the source position comes from
            // the maps and not from p or r. The bounds change here from corner order (x0, y0, z0,
            // x1, y1, z1) to axis order (x0, x1, y0, y1, z0, z1); all six are int32_t, so a
            // swapped pair would still compile.
            Row(pSrc, d, srcStep, x0, x1, y0, y1, z0, z1, dstWidth, mx, my, mz);
            // dstStep and mapStep are still byte steps, whereas srcStep was turned into elements
            // by remap3D. One mapStep serves all three maps.
            d = localAdvanceBytes(d, dstStep);
            mx = localAdvanceBytes(mx, mapStep);
            my = localAdvanceBytes(my, mapStep);
            mz = localAdvanceBytes(mz, mapStep);
        }
    }
}

// The single-plane hand-over of a source of depth 1: plane 0 of the source,
// the maps and the destination, the region as passed.
template <class T, class Depth1>
ZeltStatus handOver(Depth1 depth1, const T* const* pSrc, VolumeSize srcVolume, int32_t srcStep, Cuboid srcVoi,
                    const float* const* pxMap, const float* const* pyMap, int32_t mapStep, T* const* pDst,
                    int32_t dstStep, VolumeSize dstVolume, int32_t interpolation) {
    // Only the x and y parts of the region and of the destination size go on; srcVoi.z, both
    // depths and the z map play no part in the single-plane result.
    const ImageSize srcSize{srcVolume.width, srcVolume.height};
    const ImageRect srcRoi{srcVoi.x, srcVoi.y, srcVoi.width, srcVoi.height};
    const ImageSize dstRoiSize{dstVolume.width, dstVolume.height};
    // The single-plane function takes a step for each map, so mapStep appears twice. srcStep is
    // passed in bytes here, not shifted to elements as for the plane drivers.
    return depth1(pSrc[0], srcSize, srcStep, srcRoi, pxMap[0], mapStep, pyMap[0], mapStep, pDst[0], dstStep,
                  dstRoiSize, interpolation);
}

// The checks run in a fixed order and the first that fails decides the status, so moving one
// changes what a call with several bad arguments returns. After them a source of depth 1 leaves
// for depth1; otherwise the region is clipped, the mode lowered, and one driver taken from the
// table does all planes. elemShift is the base-2 logarithm of sizeof(T) and must agree with T.
template <class T, class Depth1>
ZeltStatus remap3D(const Remap3DPlaneDriver<T>* table, Depth1 depth1, int elemShift, const T* const* pSrc,
                   VolumeSize srcVolume, int32_t srcStep, Cuboid srcVoi, const float* const* pxMap,
                   const float* const* pyMap, const float* const* pzMap, int32_t mapStep, T* const* pDst,
                   int32_t dstStep, VolumeSize dstVolume, int32_t interpolation) {
    // Only the pointer arrays are tested. The plane pointers inside pDst and the maps are used
    // later as they stand, so the caller must fill one for each destination plane.
    if (pSrc == nullptr || pDst == nullptr) return STATUS_NULL_POINTER;
    if (pxMap == nullptr || pyMap == nullptr || pzMap == nullptr) return STATUS_NULL_POINTER;
    if (srcVolume.width < 1 || srcVolume.height < 1 || srcVolume.depth < 1) return STATUS_BAD_SIZE;
    if (localBadCuboid(srcVoi)) return STATUS_BAD_SIZE;
    if (dstVolume.width < 1 || dstVolume.height < 1 || dstVolume.depth < 1) return STATUS_BAD_SIZE;
    if (!localIsVolumeMode(interpolation)) return STATUS_BAD_INTERPOLATION;
    // This branch comes before the origin test, the clipping and the lowering, so depth1 receives
    // the region and the interpolation code exactly as passed.
    if (srcVolume.depth == 1)
        return handOver(depth1, pSrc, srcVolume, srcStep, srcVoi, pxMap, pyMap, mapStep, pDst, dstStep, dstVolume,
                        interpolation);
    // This return must precede localClippedBounds, whose differences such as v.width - r.x are
    // positive only for an origin within the volume. The destination stays untouched.
    if (localOriginOutside(srcVolume, srcVoi)) return STATUS_WARN_REGION_OUTSIDE_VOLUME;
    const VoxelBounds b = localClippedBounds(srcVolume, srcVoi);
    // Lowering looks at the extents of the source volume, not at those of the region or the
    // destination. The result indexes the table directly, so it has to be a code with a driver.
    const int32_t mode = localLowerVolumeMode(interpolation, srcVolume.width, srcVolume.height, srcVolume.depth);
    const Remap3DPlaneDriver<T> driver = table[mode];
    // Turns bytes into elements: a step of 1024 with shift 2 gives 256 floats. The step is taken
    // to be a whole number of elements.
    const int32_t srcStepElems = srcStep >> elemShift;
    const int32_t threads = ownGetNumThreads();
    if (dstVolume.width >= kWarpRemapParallelMin && dstVolume.height >= kWarpRemapParallelMin &&
        dstVolume.depth >= kWarpRemapParallelMin && threads > 1) {
        // The split starts at 0, so first is an index into pDst and the map arrays. An empty run
        // needs no guard, since the driver's plane loop then does not start.
        return localSplitPlanes(threads, 0, dstVolume.depth, [&](int32_t, int32_t, int32_t first, int32_t count) {
            // pDst and the maps move to the run's first plane, but pSrc does not, since the maps
            // may lead to any source plane. With first = 8 and count = 4, the driver's planes 0 to
            // 3 are destination planes 8 to 11.
            driver(pSrc, pDst + first, srcStepElems, dstStep, pxMap + first, pyMap + first, pzMap + first, mapStep,
                   b.x0, b.y0, b.z0, b.x1, b.y1, b.z1, dstVolume.width, dstVolume.height, count);
            return STATUS_OK;
        });
    }
    driver(pSrc, pDst, srcStepElems, dstStep, pxMap, pyMap, pzMap, mapStep, b.x0, b.y0, b.z0, b.x1, b.y1, b.z1,
           dstVolume.width, dstVolume.height, dstVolume.depth);
    return STATUS_OK;
}

}  // namespace

// Turns an origin and an extent into inclusive bounds: origin 5 with extent 3 gives 5 to 7. An
// extent of 0 gives a far side one below the origin, which reads as an empty range.
VoxelBounds localVoxelBounds(int32_t x, int32_t y, int32_t z, int32_t width, int32_t height, int32_t depth) {
    auto farSide = [](int32_t origin, int32_t extent) {
        // The sum needs 64 bits: origin 2147483647 with extent 2 gives 2147483648, which is then
        // held at INT32_MAX instead of wrapping to a negative far side.
        const int64_t e = int64_t(origin) + extent - 1;
        return e > INT32_MAX ? INT32_MAX : static_cast<int32_t>(e);
    };
    return VoxelBounds{x, y, z, farSide(x, width), farSide(y, height), farSide(z, depth)};
}

// Compares the extent with the room left after the origin instead of adding origin and extent,
// which could overflow. For a volume width of 100, r.x = 90 and r.width = 20, the width becomes 10
// and the bounds 90 to 99. The origin must already lie inside the volume.
VoxelBounds localClippedBounds(VolumeSize v, const Cuboid& r) {
    const int32_t w = r.width < v.width - r.x ? r.width : v.width - r.x;
    const int32_t h = r.height < v.height - r.y ? r.height : v.height - r.y;
    const int32_t d = r.depth < v.depth - r.z ? r.depth : v.depth - r.z;
    return localVoxelBounds(r.x, r.y, r.z, w, h, d);
}

// Entries 0 and 3 are never reached (the codes are refused first).
#define ZELT_REMAP_TABLE(T, suffix)                                                                          \
    const Remap3DPlaneDriver<T> remap3DKernelTable_##suffix[8] = {                                          \
        nullptr,                                                                                             \
        localRemap3DPlanes<T, localRemap3DRowNearest_##suffix>,                                              \
        localRemap3DPlanes<T, localRemap3DRowLinear_##suffix>,                                               \
        nullptr,                                                                                             \
        localRemap3DPlanes<T, localRemap3DRowCubic_##suffix<4>>,                                             \
        localRemap3DPlanes<T, localRemap3DRowCubic_##suffix<5>>,                                             \
        localRemap3DPlanes<T, localRemap3DRowCubic_##suffix<6>>,                                             \
        localRemap3DPlanes<T, localRemap3DRowCubic_##suffix<7>>};

// The index is the interpolation code itself. Each entry is a driver compiled around its own row
// kernel, so the mode is chosen once per call and not per row. The suffix is pasted into the
// kernel names, so another element type needs row kernels named to match.
ZELT_REMAP_TABLE(uint8_t, 8u)
ZELT_REMAP_TABLE(uint16_t, 16u)
ZELT_REMAP_TABLE(float, 32f)

extern "C" ZELT_API ZeltStatus ZELT_CALL zeltRemap_8u_C1PV(const uint8_t* const* pSrc, VolumeSize srcVolume,
                                                            int32_t srcStep, Cuboid srcVoi,
                                                            const float* const* pxMap, const float* const* pyMap,
                                                            const float* const* pzMap, int32_t mapStep,
                                                            uint8_t* const* pDst, int32_t dstStep,
                                                            VolumeSize dstVolume, int32_t interpolation) {
    // Shift 0 leaves srcStep as it is, because a byte is one element.
    return remap3D(remap3DKernelTable_8u, localRemap2D_8u_C1, 0, pSrc, srcVolume, srcStep, srcVoi, pxMap, pyMap,
                   pzMap, mapStep, pDst, dstStep, dstVolume, interpolation);
}

extern "C" ZELT_API ZeltStatus ZELT_CALL zeltRemap_16u_C1PV(const uint16_t* const* pSrc, VolumeSize srcVolume,
                                                             int32_t srcStep, Cuboid srcVoi,
                                                             const float* const* pxMap, const float* const* pyMap,
                                                             const float* const* pzMap, int32_t mapStep,
                                                             uint16_t* const* pDst, int32_t dstStep,
                                                             VolumeSize dstVolume, int32_t interpolation) {
    // Shift 1 halves the byte step: 512 bytes are 256 elements.
    return remap3D(remap3DKernelTable_16u, localRemap2D_16u_C1, 1, pSrc, srcVolume, srcStep, srcVoi, pxMap,
                   pyMap, pzMap, mapStep, pDst, dstStep, dstVolume, interpolation);
}

extern "C" ZELT_API ZeltStatus ZELT_CALL zeltRemap_32f_C1PV(const float* const* pSrc, VolumeSize srcVolume,
                                                             int32_t srcStep, Cuboid srcVoi,
                                                             const float* const* pxMap, const float* const* pyMap,
                                                             const float* const* pzMap, int32_t mapStep,
                                                             float* const* pDst, int32_t dstStep,
                                                             VolumeSize dstVolume, int32_t interpolation) {
    // Shift 2 matches the four bytes of a float; the shift is not derived from T, so table,
    // single-plane function and shift must be changed together.
    return remap3D(remap3DKernelTable_32f, localRemap2D_32f_C1, 2, pSrc, srcVolume, srcStep, srcVoi, pxMap,
                   pyMap, pzMap, mapStep, pDst, dstStep, dstVolume, interpolation);
}
