// The volume filter's exports: the work-buffer size query and the
// convolution front end, which checks its arguments and runs the slab engine
// over all planes or over one slab of planes per thread.
#include <cstddef>
#include <cstdint>

#include "volume/filter/filter.h"
#include "volume/plane_split.h"
#include "zelcore.h"
#include "zelt.h"

namespace {

constexpr int32_t kParallelMin = 16;

// The whole buffer: one slice per thread, in 64 bits; -1 beyond the int32
// range of the reported size.
int64_t bufferBytes(int32_t w, int32_t kw, int32_t kh, int32_t kd, int32_t threads) {
    const int64_t size = localFilterSliceBytes(w, kw, kh, kd) * threads;
    return size > INT32_MAX ? -1 : size;
}

}  // namespace

extern "C" ZELT_API ZeltStatus ZELT_CALL zeltFilterGetBufSize(VolumeSize dstVolume, VolumeSize kernelVolume,
                                                              int32_t numChannels, int32_t* pSize) {
    if (!pSize) return STATUS_NULL_POINTER;
    if (dstVolume.width < 1 || dstVolume.height < 1 || dstVolume.depth < 1 || kernelVolume.width < 1 ||
        kernelVolume.height < 1 || kernelVolume.depth < 1)
        return STATUS_BAD_SIZE;
    if (numChannels != 1) return STATUS_BAD_CHANNEL_COUNT;
    const int64_t size =
        bufferBytes(dstVolume.width, kernelVolume.width, kernelVolume.height, kernelVolume.depth, ownGetNumThreads());
    if (size < 0) return STATUS_BAD_SIZE;
    *pSize = static_cast<int32_t>(size);
    return STATUS_OK;
}

extern "C" ZELT_API ZeltStatus ZELT_CALL zeltFilter_16s_C1PV(const int16_t* const* pSrc, int32_t srcStep,
                                                             int16_t* const* pDst, int32_t dstStep,
                                                             VolumeSize dstVolume, const int32_t* pKernel,
                                                             VolumeSize kernelVolume, Point3D anchor, int32_t divisor,
                                                             uint8_t* pBuffer) {
    if (!pSrc || !pDst || !pKernel) return STATUS_NULL_POINTER;
    if (!pBuffer) return STATUS_NULL_POINTER;
    const int32_t w = dstVolume.width, h = dstVolume.height, d = dstVolume.depth;
    const int32_t kw = kernelVolume.width, kh = kernelVolume.height, kd = kernelVolume.depth;
    if (w < 1 || h < 1 || d < 1) return STATUS_BAD_SIZE;
    if (kw < 1 || kh < 1 || kd < 1) return STATUS_BAD_SIZE;
    if (divisor == 0) return STATUS_BAD_SIZE;
    // The thread count is read once: it sizes the buffer the caller queried,
    // is the number of threads requested and the number of slices.
    int32_t threads = ownGetNumThreads();
    if (threads < 1) threads = 1;
    const int64_t size = bufferBytes(w, kw, kh, kd, threads);
    if (size < 0) return STATUS_BAD_SIZE;
    const int32_t srcStepElems = srcStep >> 1, dstStepElems = dstStep >> 1;
    const int32_t ax = anchor.x, ay = anchor.y, az = anchor.z;

    if (w >= kParallelMin && h >= kParallelMin && d >= kParallelMin && threads > 1) {
        return localSplitPlanes(threads, 0, d, [&](int32_t t, int32_t n, int32_t first, int32_t count) {
            uint8_t* slice = pBuffer + static_cast<ptrdiff_t>(localSliceOffset(size, t, n));
            localFilterSlab_16s_C1PV(pSrc + first, srcStepElems, pDst + first, dstStepElems, w, h, count, pKernel, kw,
                                     kh, kd, ax, ay, az, divisor, slice);
            return STATUS_OK;
        });
    }
    localFilterSlab_16s_C1PV(pSrc, srcStepElems, pDst, dstStepElems, w, h, d, pKernel, kw, kh, kd, ax, ay, az, divisor,
                             pBuffer);
    return STATUS_OK;
}
