// Common setup of the resize functions (argument checks, clipping, the
// destination box) and the destination box query.
#include <cmath>
#include <cstdint>

#include "volume/resize/resize.h"

namespace {

// Conversion towards zero with saturation to the int32 range; not-a-number
// gives INT32_MIN.
inline int32_t truncSat(double v) {
    if (!(v > -2147483649.0)) return INT32_MIN;
    if (v >= 2147483648.0) return INT32_MAX;
    return static_cast<int32_t>(v);
}

inline bool badFactor(double f) { return !(f > 0.0) || std::isinf(f); }

inline bool badRegion(const Cuboid& c) {
    return c.x < 0 || c.width < 1 || c.y < 0 || c.height < 1 || c.z < 0 || c.depth < 1;
}

// Rounding constants of the box: a destination voxel belongs to the box when
// its centre lies in the mapped interval, both ends included, up to ~1e-10.
constexpr double kStartRound = 0.4999999999;
constexpr double kEndRound = 0.5000000001;

// One axis of the destination box; sums are formed in double (exact for
// int32 operands), so nothing overflows.
inline void boxAxis(int32_t srcStart, int32_t clippedLen, double factor, double shift, int32_t dstStart,
                    int32_t dstLen, int32_t* b0, int32_t* b1) {
    double lo = static_cast<double>(srcStart) * factor + shift;
    double hi = (static_cast<double>(srcStart) + clippedLen) * factor + shift;
    double dlo = dstStart, dhi = static_cast<double>(dstStart) + dstLen;
    *b0 = truncSat(kStartRound + (lo > dlo ? lo : dlo));
    *b1 = truncSat(kEndRound + (hi < dhi ? hi : dhi));
}

}  // namespace

ZeltStatus localResizeSetup(const void* pSrc, VolumeSize srcVolume, Cuboid srcVoi, const void* pDst, Cuboid dstVoi,
                            double xFactor, double yFactor, double zFactor, double xShift, double yShift,
                            double zShift, int32_t interpolation, const void* pBuffer, ResizeParams* pParams) {
    if (!pSrc || !pDst || !pBuffer) return STATUS_NULL_POINTER;
    if (srcVolume.width < 1 || srcVolume.height < 1 || srcVolume.depth < 1) return STATUS_BAD_SIZE;
    if (badRegion(srcVoi) || badRegion(dstVoi)) return STATUS_BAD_SIZE;
    if (badFactor(xFactor) || badFactor(yFactor) || badFactor(zFactor)) return STATUS_BAD_SCALE_FACTOR;
    if (!localIsResizeMode(interpolation)) return STATUS_BAD_INTERPOLATION;
    // The drivers carve a slice of the size query's figure; a region whose
    // figure the query cannot report is refused here too.
    if (localResizeBufSizeOne(dstVoi.width, dstVoi.height, dstVoi.depth, interpolation) < 0) return STATUS_BAD_SIZE;
    if (srcVoi.x >= srcVolume.width || srcVoi.y >= srcVolume.height || srcVoi.z >= srcVolume.depth)
        return STATUS_WARN_REGION_OUTSIDE_VOLUME;

    // Clip the source region to the volume; it decides only the box.
    int32_t wc = srcVolume.width - srcVoi.x < srcVoi.width ? srcVolume.width - srcVoi.x : srcVoi.width;
    int32_t hc = srcVolume.height - srcVoi.y < srcVoi.height ? srcVolume.height - srcVoi.y : srcVoi.height;
    int32_t dc = srcVolume.depth - srcVoi.z < srcVoi.depth ? srcVolume.depth - srcVoi.z : srcVoi.depth;

    // A shift that is not a finite number maps the region nowhere.
    if (!std::isfinite(xShift) || !std::isfinite(yShift) || !std::isfinite(zShift)) return STATUS_WARN_EMPTY_OR_ZERO;
    int32_t x0, x1, y0, y1, z0, z1;
    boxAxis(srcVoi.x, wc, xFactor, xShift, dstVoi.x, dstVoi.width, &x0, &x1);
    boxAxis(srcVoi.y, hc, yFactor, yShift, dstVoi.y, dstVoi.height, &y0, &y1);
    boxAxis(srcVoi.z, dc, zFactor, zShift, dstVoi.z, dstVoi.depth, &z0, &z1);
    if (x0 >= x1 || y0 >= y1 || z0 >= z1) return STATUS_WARN_EMPTY_OR_ZERO;

    pParams->invFactorX = 1.0 / xFactor;
    pParams->invFactorY = 1.0 / yFactor;
    pParams->invFactorZ = 1.0 / zFactor;
    pParams->offsetX = (0.0 - xShift) / xFactor;
    pParams->offsetY = (0.0 - yShift) / yFactor;
    pParams->offsetZ = (0.0 - zShift) / zFactor;
    pParams->x0 = x0;
    pParams->y0 = y0;
    pParams->z0 = z0;
    pParams->x1 = x1;
    pParams->y1 = y1;
    pParams->z1 = z1;
    pParams->width = x1 - x0;
    pParams->height = y1 - y0;
    pParams->depth = z1 - z0;
    return STATUS_OK;
}

extern "C" ZELT_API ZeltStatus ZELT_CALL zeltGetResizeCuboid(Cuboid srcVoi, Cuboid* pDstCuboid, double xFactor,
                                                              double yFactor, double zFactor, double xShift,
                                                              double yShift, double zShift, int32_t interpolation) {
    if (!pDstCuboid) return STATUS_NULL_POINTER;
    if (badRegion(srcVoi)) return STATUS_BAD_SIZE;
    if (badFactor(xFactor) || badFactor(yFactor) || badFactor(zFactor)) return STATUS_BAD_SCALE_FACTOR;
    if (!localIsResizeMode(interpolation)) return STATUS_BAD_INTERPOLATION;
    if (!std::isfinite(xShift) || !std::isfinite(yShift) || !std::isfinite(zShift)) return STATUS_WARN_EMPTY_OR_ZERO;

    // Per axis, the rounded ends of the mapped region, bounded below by 0.
    auto axis = [](int32_t start, int32_t len, double factor, double shift, int32_t* b0, int32_t* b1) {
        int32_t lo = truncSat(kStartRound + (static_cast<double>(start) * factor + shift));
        int32_t hi = truncSat(kEndRound + ((static_cast<double>(start) + len) * factor + shift));
        *b0 = lo > 0 ? lo : 0;
        *b1 = hi > 0 ? hi : 0;
    };
    int32_t x0, x1, y0, y1, z0, z1;
    axis(srcVoi.x, srcVoi.width, xFactor, xShift, &x0, &x1);
    axis(srcVoi.y, srcVoi.height, yFactor, yShift, &y0, &y1);
    axis(srcVoi.z, srcVoi.depth, zFactor, zShift, &z0, &z1);
    if (x0 >= x1 || y0 >= y1 || z0 >= z1) return STATUS_WARN_EMPTY_OR_ZERO;
    *pDstCuboid = Cuboid{x0, y0, z0, x1 - x0, y1 - y0, z1 - z0};
    return STATUS_OK;
}
