// The six resize functions: the common setup, then the driver of the element
// type and layout over the whole destination box.
#include "volume/resize/resize_driver.h"

namespace {

// T is deduced from both pSrc and pDst, so a call whose source and destination element types
// differ does not compile. Each volume is an array of plane pointers, which is why the signature
// has row steps but no plane steps. The order is fixed: setup fills p, the run is built from p,
// and the driver then takes the run.
template <class T>
ZeltStatus resizePlanar(const T* const* pSrc, VolumeSize srcVolume, int32_t srcStep, Cuboid srcVoi, T* const* pDst,
                        int32_t dstStep, Cuboid dstVoi, double xFactor, double yFactor, double zFactor, double xShift,
                        double yShift, double zShift, int32_t interpolation, uint8_t* pBuffer) {
    // p has no values of its own here. localResizeSetup fills it through the last argument, so
    // nothing may read it before the status has been tested.
    ResizeParams p;
    ZeltStatus st = localResizeSetup(pSrc, srcVolume, srcVoi, pDst, dstVoi, xFactor, yFactor, zFactor, xShift,
                                     yShift, zShift, interpolation, pBuffer, &p);
    // A status other than STATUS_OK goes back to the caller unchanged, and the driver is not
    // started.
    if (st != STATUS_OK) return st;
    ResizeRun r = localResizeWholeRun<T>(p, srcVolume, srcStep, dstStep, interpolation);
    // The wrapper around pSrc has the element type const T, so the driver gets read-only source
    // planes, while the wrapper around pDst gives it writable ones. Its status becomes the result
    // of the call.
    return localResizeRun<T>(r, ResizePlanarPlanes<const T>{pSrc}, ResizePlanarPlanes<T>{pDst}, pBuffer);
}

// Same sequence as resizePlanar, for volumes addressed by one base pointer. Here a plane is found
// with a plane step, so the signature carries a row step and a plane step for each side. All four
// are int32_t, so swapped arguments would still compile.
template <class T>
ZeltStatus resizeContiguous(const T* pSrc, VolumeSize srcVolume, int32_t srcStep, int32_t srcPlaneStep,
                            Cuboid srcVoi, T* pDst, int32_t dstStep, int32_t dstPlaneStep, Cuboid dstVoi,
                            double xFactor, double yFactor, double zFactor, double xShift, double yShift,
                            double zShift, int32_t interpolation, uint8_t* pBuffer) {
    ResizeParams p;
    ZeltStatus st = localResizeSetup(pSrc, srcVolume, srcVoi, pDst, dstVoi, xFactor, yFactor, zFactor, xShift,
                                     yShift, zShift, interpolation, pBuffer, &p);
    if (st != STATUS_OK) return st;
    // The shift turns a plane step given in bytes into one in elements. With a shift of 2, a plane
    // step of 4096 becomes 1024. The low bits are dropped, so plane steps have to be whole
    // multiples of the element size.
    constexpr int shift = localResizeElemShift<T>();
    // The row steps are handed over as the caller gave them. Only the plane steps are shifted in
    // this function.
    ResizeRun r = localResizeWholeRun<T>(p, srcVolume, srcStep, dstStep, interpolation);
    return localResizeRun<T>(r, ResizeContiguousPlanes<const T>{pSrc, srcPlaneStep >> shift},
                             ResizeContiguousPlanes<T>{pDst, dstPlaneStep >> shift}, pBuffer);
}

}  // namespace

// The contiguous float driver for one run of destination planes, with the
// steps already in elements and the mapping of ResizeParams.
ZeltStatus localResize_32f_C1V_Slab(const float* pSrc, int32_t srcWidth, int32_t srcHeight, int32_t srcDepth,
                                    int32_t srcStepElems, int32_t srcPlaneStepElems, float* pDst,
                                    int32_t dstStepElems, int32_t dstPlaneStepElems, int32_t x0, int32_t y0,
                                    int32_t z0, int32_t W, int32_t H, int32_t D, double invFactorX,
                                    double invFactorY, double invFactorZ, double offsetX, double offsetY,
                                    double offsetZ, int32_t interpolation, uint8_t* pBuffer) {
    // The initializer is positional, so its order must match the field order of ResizeRun. Many
    // neighbouring values share the type int32_t or double, and a reordered field would compile
    // and silently change the mapping.
    ResizeRun r{srcWidth, srcHeight, srcDepth, srcStepElems, dstStepElems, x0, y0, z0, W, H, D,
                invFactorX, invFactorY, invFactorZ, offsetX, offsetY, offsetZ, interpolation};
    // The plane steps are used without a shift, unlike in resizeContiguous, because they arrive in
    // elements. No setup runs here either, so the box, the inverse factors and the offsets must
    // already be worked out by the caller.
    return localResizeRun<float>(r, ResizeContiguousPlanes<const float>{pSrc, srcPlaneStepElems},
                                 ResizeContiguousPlanes<float>{pDst, dstPlaneStepElems}, pBuffer);
}

extern "C" ZELT_API ZeltStatus ZELT_CALL zeltResize_8u_C1PV(const uint8_t* const* pSrc, VolumeSize srcVolume,
                                                             int32_t srcStep, Cuboid srcVoi, uint8_t* const* pDst,
                                                             int32_t dstStep, Cuboid dstVoi, double xFactor,
                                                             double yFactor, double zFactor, double xShift,
                                                             double yShift, double zShift, int32_t interpolation,
                                                             uint8_t* pBuffer) {
    // A template cannot have C linkage, so each element type needs its own exported function that
    // forwards to the shared one. T becomes uint8_t from the pointer arguments.
    return resizePlanar(pSrc, srcVolume, srcStep, srcVoi, pDst, dstStep, dstVoi, xFactor, yFactor, zFactor, xShift,
                        yShift, zShift, interpolation, pBuffer);
}

extern "C" ZELT_API ZeltStatus ZELT_CALL zeltResize_16u_C1PV(const uint16_t* const* pSrc, VolumeSize srcVolume,
                                                              int32_t srcStep, Cuboid srcVoi, uint16_t* const* pDst,
                                                              int32_t dstStep, Cuboid dstVoi, double xFactor,
                                                              double yFactor, double zFactor, double xShift,
                                                              double yShift, double zShift, int32_t interpolation,
                                                              uint8_t* pBuffer) {
    // T becomes uint16_t, which selects the driver instance and the plane wrappers. The row steps
    // pass through unconverted.
    return resizePlanar(pSrc, srcVolume, srcStep, srcVoi, pDst, dstStep, dstVoi, xFactor, yFactor, zFactor, xShift,
                        yShift, zShift, interpolation, pBuffer);
}

extern "C" ZELT_API ZeltStatus ZELT_CALL zeltResize_32f_C1PV(const float* const* pSrc, VolumeSize srcVolume,
                                                              int32_t srcStep, Cuboid srcVoi, float* const* pDst,
                                                              int32_t dstStep, Cuboid dstVoi, double xFactor,
                                                              double yFactor, double zFactor, double xShift,
                                                              double yShift, double zShift, int32_t interpolation,
                                                              uint8_t* pBuffer) {
    // T becomes float. The call covers the whole destination box in one run, as for the integer
    // types.
    return resizePlanar(pSrc, srcVolume, srcStep, srcVoi, pDst, dstStep, dstVoi, xFactor, yFactor, zFactor, xShift,
                        yShift, zShift, interpolation, pBuffer);
}

extern "C" ZELT_API ZeltStatus ZELT_CALL zeltResize_8u_C1V(const uint8_t* pSrc, VolumeSize srcVolume, int32_t srcStep,
                                                            int32_t srcPlaneStep, Cuboid srcVoi, uint8_t* pDst,
                                                            int32_t dstStep, int32_t dstPlaneStep, Cuboid dstVoi,
                                                            double xFactor, double yFactor, double zFactor,
                                                            double xShift, double yShift, double zShift,
                                                            int32_t interpolation, uint8_t* pBuffer) {
    // The argument order is row step, then plane step, for the source and again for the
    // destination. It must match resizeContiguous exactly, since the compiler cannot tell the
    // steps apart.
    return resizeContiguous(pSrc, srcVolume, srcStep, srcPlaneStep, srcVoi, pDst, dstStep, dstPlaneStep, dstVoi,
                            xFactor, yFactor, zFactor, xShift, yShift, zShift, interpolation, pBuffer);
}

extern "C" ZELT_API ZeltStatus ZELT_CALL zeltResize_16u_C1V(const uint16_t* pSrc, VolumeSize srcVolume,
                                                             int32_t srcStep, int32_t srcPlaneStep, Cuboid srcVoi,
                                                             uint16_t* pDst, int32_t dstStep, int32_t dstPlaneStep,
                                                             Cuboid dstVoi, double xFactor, double yFactor,
                                                             double zFactor, double xShift, double yShift,
                                                             double zShift, int32_t interpolation, uint8_t* pBuffer) {
    // With T as uint16_t, the plane steps are converted to elements inside resizeContiguous, so
    // they must be passed on in bytes here.
    return resizeContiguous(pSrc, srcVolume, srcStep, srcPlaneStep, srcVoi, pDst, dstStep, dstPlaneStep, dstVoi,
                            xFactor, yFactor, zFactor, xShift, yShift, zShift, interpolation, pBuffer);
}

// zeltResize_32f_C1V, which may run on several threads, is in resize_parallel.cpp.
