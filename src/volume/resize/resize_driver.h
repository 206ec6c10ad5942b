// The resize driver: one template over the element type and the plane
// addressing (planar arrays or a contiguous base with a plane step), working
// on any run of destination planes.  The serial resize functions run it over
// the whole box; the parallel float resize runs it once per thread.
#ifndef ZELT_VOLUME_RESIZE_RESIZE_DRIVER_H
#define ZELT_VOLUME_RESIZE_RESIZE_DRIVER_H

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>

#include "volume/resize/resize.h"
#include "volume/resize/resize_8u_driver.h"
#include "volume/resize/resize_cubic_driver.h"

// ---------------------------------------------------------------------------
// Plane addressing
// ---------------------------------------------------------------------------

// Planar volume: plane i starts at planes[i].
template <class T>
struct ResizePlanarPlanes {
    T* const* planes;
    T* plane(int32_t i) const { return planes[i]; }
};

// Contiguous volume: plane i starts i * planeStepElems elements after base
// (the offset formed pointer-sized).
template <class T>
struct ResizeContiguousPlanes {
    T* base;
    int32_t planeStepElems;
    T* plane(int32_t i) const { return base + static_cast<ptrdiff_t>(i) * planeStepElems; }
};

// Element (x, y) of a plane with a row step in elements.
template <class T>
inline T* localResizeAt(T* plane, int32_t stepElems, int32_t x, int32_t y) {
    return plane + static_cast<ptrdiff_t>(y) * stepElems + x;
}

// ---------------------------------------------------------------------------
// Kernels by element type
// ---------------------------------------------------------------------------

template <class T>
struct ResizeKernels;

template <>
struct ResizeKernels<uint8_t> {
    static constexpr auto nearestPlane = localResizeNearestPlane_8u;
    static constexpr auto copyPlane = localCopyPlane_8u;
};

template <>
struct ResizeKernels<uint16_t> {
    static constexpr auto nearestPlane = localResizeNearestPlane_16u;
    static constexpr auto copyPlane = localCopyPlane_16u;
    static constexpr auto linearFrame = localResizeLinearFrame_16u;
    static constexpr auto linearInner = localResizeLinearInner_16u;
    static constexpr auto blendZFrame = localResizeBlendZFrame_16u;
    static constexpr auto blendZInner = localResizeBlendZInner_16u;
    static constexpr auto planeFrame = localResizeLinearPlaneFrame_16u;
    // One source plane straight into the destination interior.
    static void planeInner(const uint16_t* src, uint16_t* dst, int32_t srcStepElems, int32_t dstStepElems, int32_t Wi,
                           int32_t Hi, const int32_t* yRow, const int32_t* xIndex, const float* yFraction,
                           const float* xFraction, float* rc0, float* rc1) {
        localResizeLinearPlaneInner_16u(src, dst, srcStepElems, dstStepElems, Wi, Hi, yRow, xIndex, yFraction,
                                        xFraction, rc0, rc1);
    }
};

template <>
struct ResizeKernels<float> {
    static constexpr auto nearestPlane = localResizeNearestPlane_32f;
    static constexpr auto copyPlane = localCopyPlane_32f;
    static constexpr auto linearFrame = localResizeLinearFrame_32f;
    static constexpr auto linearInner = localResizeLinearInner_32f;
    static constexpr auto blendZFrame = localResizeBlendZFrame_32f;
    static constexpr auto blendZInner = localResizeBlendZInner_32f;
    static constexpr auto planeFrame = localResizeLinearPlaneFrame_32f;
    // The float interior kernel writes the destination directly.
    static void planeInner(const float* src, float* dst, int32_t srcStepElems, int32_t dstStepElems, int32_t Wi,
                           int32_t Hi, const int32_t* yRow, const int32_t* xIndex, const float* yFraction,
                           const float* xFraction, float* rc0, float* rc1) {
        localResizeLinearInner_32f(src, dst, srcStepElems, dstStepElems, Wi, Hi, yRow, xIndex, yFraction, xFraction,
                                   rc0, rc1);
    }
};

// ---------------------------------------------------------------------------
// Nearest
// ---------------------------------------------------------------------------

// True when the byte ranges of two boxes (origin, step in elements, W x H)
// share a byte without being the same box.  Such a plane is gathered again
// instead of copied.
template <class T>
inline bool localResizeBoxesOverlap(const T* a, const T* b, int32_t stepElems, int32_t W, int32_t H) {
    if (a == b) return false;
    // Byte ranges from the lowest row start to past the end of the highest row.
    const intptr_t span = static_cast<intptr_t>(H - 1) * stepElems * static_cast<intptr_t>(sizeof(T));
    const intptr_t len = (span < 0 ? -span : span) + static_cast<intptr_t>(W) * static_cast<intptr_t>(sizeof(T));
    const uintptr_t aLo = reinterpret_cast<uintptr_t>(a) + static_cast<uintptr_t>(span < 0 ? span : 0);
    const uintptr_t bLo = reinterpret_cast<uintptr_t>(b) + static_cast<uintptr_t>(span < 0 ? span : 0);
    return aLo < bLo + static_cast<uintptr_t>(len) && bLo < aLo + static_cast<uintptr_t>(len);
}

// Nearest path over the run: gather every plane, or copy the previous
// destination plane when both come from the same source plane.  Returns the
// status of the last copy, STATUS_OK when there was none.
template <class T, class Src, class Dst>
ZeltStatus localResizeNearestRun(const ResizeRun& r, const Src& src, const Dst& dst, uint8_t* pBuffer) {
    using K = ResizeKernels<T>;
    ResizeIndexTables t = localResizePlaceIndexTables(pBuffer, r.W, r.H, r.D);
    localResizeNearestAxis(r.invFactorX, r.offsetX, r.x0, r.W, r.srcWidth, t.xIndex);
    localResizeNearestAxis(r.invFactorY, r.offsetY, r.y0, r.H, r.srcHeight, t.yRow);
    ZeltStatus status = STATUS_OK;
    T* prev = nullptr;
    for (int32_t k = 0; k < r.D; ++k) {
        localResizeNearestAxis(r.invFactorZ, r.offsetZ, r.z0 + k, 1, r.srcDepth, t.zIndex + k);
        T* box = localResizeAt(dst.plane(r.z0 + k), r.dstStepElems, r.x0, r.y0);
        if (k > 0 && t.zIndex[k] == t.zIndex[k - 1] && !localResizeBoxesOverlap(prev, box, r.dstStepElems, r.W, r.H)) {
            int32_t stepBytes = r.dstStepElems * static_cast<int32_t>(sizeof(T));
            status = K::copyPlane(prev, stepBytes, box, stepBytes, r.W, r.H);
        } else {
            K::nearestPlane(src.plane(t.zIndex[k]), r.srcStepElems, box, r.dstStepElems, r.W, r.H, t.yRow, t.xIndex);
        }
        prev = box;
    }
    return status;
}

// ---------------------------------------------------------------------------
// Trilinear, float pipeline (16u, 32f)
// ---------------------------------------------------------------------------

template <class T, class Src, class Dst>
ZeltStatus localResizeLinearRun(const ResizeRun& r, const Src& src, const Dst& dst, uint8_t* pBuffer) {
    using K = ResizeKernels<T>;
    const int32_t W = r.W, H = r.H, D = r.D;
    const int32_t ss = r.srcStepElems, ds = r.dstStepElems;

    // Tables and counts (the border counts are the clamp counts).
    ResizeIndexTables t = localResizePlaceIndexTables(pBuffer, W, H, D);
    ResizeFractionTables f = localResizePlaceFractionTables(t.end, W, H, D);
    ResizeAxisCounts cx = localResizeAxisTable(r.invFactorX, r.offsetX, r.x0, W, r.srcWidth, t.xIndex, f.xFraction);
    ResizeAxisCounts cy = localResizeAxisTable(r.invFactorY, r.offsetY, r.y0, H, r.srcHeight, t.yRow, f.yFraction);
    ResizeAxisCounts cz = localResizeAxisTable(r.invFactorZ, r.offsetZ, r.z0, D, r.srcDepth, t.zIndex, f.zFraction);
    const int32_t left = cx.clampLow, right = cx.clampHigh, top = cy.clampLow, bottom = cy.clampHigh;
    const int32_t front = cz.clampLow, back = cz.clampHigh;
    const int32_t Wi = W - left - right, Hi = H - top - bottom;
    const bool inner = Wi > 0 && Hi > 0;
    ResizeLinearBuffers b = localResizePlaceLinearBuffers(f.end, W, H, Wi, Hi);

    const int32_t* yRowIn = t.yRow + top;
    const int32_t* xIndexIn = t.xIndex + left;
    const float* yFracIn = f.yFraction + top;
    const float* xFracIn = f.xFraction + left;
    auto boxOf = [&](int32_t k) { return localResizeAt(dst.plane(r.z0 + k), ds, r.x0, r.y0); };

    // Front and back phases: one source plane resampled straight into the
    // destination, no blend along z.
    auto single = [&](int32_t k, const T* plane) {
        T* box = boxOf(k);
        K::planeFrame(plane, box, ss, ds, r.srcWidth, r.srcHeight, W, H, t.yRow, t.xIndex, f.yFraction,
                      f.xFraction, top, bottom, left, right);
        if (inner)
            K::planeInner(plane, localResizeAt(box, ds, left, top), ss, ds, Wi, Hi, yRowIn, xIndexIn, yFracIn,
                          xFracIn, b.rowCache[0], b.rowCache[1]);
    };
    for (int32_t k = 0; k < front; ++k) single(k, src.plane(0));
    for (int32_t k = D - back; k < D; ++k) single(k, src.plane(r.srcDepth - 1));

    // Main phase: blend of source planes i and i + 1 from the two-slot cache.
    if (front >= D - back) return STATUS_OK;
    int32_t slot[2] = {0, 1};
    auto fill = [&](int32_t s, int32_t plane) {
        const T* p = src.plane(plane);
        K::linearFrame(p, b.frame[s], ss, r.srcWidth, r.srcHeight, W, H, t.yRow, t.xIndex, f.yFraction,
                       f.xFraction, top, bottom, left, right);
        if (inner)
            K::linearInner(p, b.interior[s], ss, b.interiorStride, Wi, Hi, yRowIn, xIndexIn, yFracIn, xFracIn,
                           b.rowCache[0], b.rowCache[1]);
    };
    int32_t last = t.zIndex[front];
    fill(slot[1], last);
    --last;
    for (int32_t k = front; k < D - back; ++k) {
        int32_t i = t.zIndex[k];
        if (i > last) {
            std::swap(slot[0], slot[1]);
            fill(slot[1], i + 1);
            if (i > last + 1) fill(slot[0], i);
            last = i;
        }
        T* box = boxOf(k);
        K::blendZFrame(box, ds, W, H, f.zFraction[k], b.frame[slot[0]], b.frame[slot[1]], top, bottom, left, right);
        if (inner)
            K::blendZInner(localResizeAt(box, ds, left, top), ds, Wi, Hi, f.zFraction[k], b.interior[slot[0]],
                           b.interior[slot[1]], b.interiorStride);
    }
    return STATUS_OK;
}

// ---------------------------------------------------------------------------
// Plug-in points of the 8-bit trilinear path and of the cubic paths
// ---------------------------------------------------------------------------
// The 8-bit trilinear driver (resize_8u_driver.h) and the cubic driver of
// every element type (resize_cubic_driver.h).

template <class T, class Src, class Dst>
ZeltStatus localResizeLinear8uRun(const ResizeRun& r, const Src& src, const Dst& dst, uint8_t* pBuffer) {
    return localResizeLinear8uDriver(r, src, dst, pBuffer);
}

template <class T, class Src, class Dst>
ZeltStatus localResizeCubicRun(const ResizeRun& r, const Src& src, const Dst& dst, uint8_t* pBuffer) {
    return localResizeCubicDriver<T>(r, src, dst, pBuffer);
}

// ---------------------------------------------------------------------------
// Dispatch by mode
// ---------------------------------------------------------------------------

// Resizes the run r (a valid, non-empty box after a successful setup) with
// pBuffer the start of its slice of the work buffer.
template <class T, class Src, class Dst>
ZeltStatus localResizeRun(const ResizeRun& r, const Src& src, const Dst& dst, uint8_t* pBuffer) {
    if (r.D < 1) return STATUS_OK;
    if (r.interpolation == INTERP_NEAREST) return localResizeNearestRun<T>(r, src, dst, pBuffer);
    if (r.interpolation == INTERP_LINEAR) {
        if constexpr (std::is_same_v<T, uint8_t>)
            return localResizeLinear8uRun<T>(r, src, dst, pBuffer);
        else
            return localResizeLinearRun<T>(r, src, dst, pBuffer);
    }
    return localResizeCubicRun<T>(r, src, dst, pBuffer);
}

// log2 of the element size: the arithmetic shift that turns byte steps into
// element steps (a step that is not a whole number of elements is rounded
// towards minus infinity).
template <class T>
constexpr int localResizeElemShift() {
    return sizeof(T) == 1 ? 0 : sizeof(T) == 2 ? 1 : 2;
}

// The run of a whole destination box after localResizeSetup: steps in bytes
// are turned into elements by an arithmetic shift.
template <class T>
inline ResizeRun localResizeWholeRun(const ResizeParams& p, VolumeSize srcVolume, int32_t srcStep, int32_t dstStep,
                                     int32_t interpolation) {
    constexpr int shift = localResizeElemShift<T>();
    ResizeRun r;
    r.srcWidth = srcVolume.width;
    r.srcHeight = srcVolume.height;
    r.srcDepth = srcVolume.depth;
    r.srcStepElems = srcStep >> shift;
    r.dstStepElems = dstStep >> shift;
    r.x0 = p.x0;
    r.y0 = p.y0;
    r.z0 = p.z0;
    r.W = p.width;
    r.H = p.height;
    r.D = p.depth;
    r.invFactorX = p.invFactorX;
    r.invFactorY = p.invFactorY;
    r.invFactorZ = p.invFactorZ;
    r.offsetX = p.offsetX;
    r.offsetY = p.offsetY;
    r.offsetZ = p.offsetZ;
    r.interpolation = interpolation;
    return r;
}

#endif  // ZELT_VOLUME_RESIZE_RESIZE_DRIVER_H
