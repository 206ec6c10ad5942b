// The single-plane affine warp driver: argument checks in their fixed order,
// the corner quadrangle of the clipped source region, its inverse, the row
// spans, one row-kernel call for all rows, and the optional edge smoothing.
#include <cassert>
#include <cmath>
#include <cstdint>

#include "frame/frame.h"
#include "plane/warp/warp.h"

namespace {

bool allFinite(const double* v, int n) {
    for (int i = 0; i < n; ++i)
        if (!std::isfinite(v[i])) return false;
    return true;
}

// Inclusive last coordinate x + width - 1 (width >= 1), formed in 64 bits;
// columns and rows beyond INT32_MAX cannot be addressed by the kernels.
int32_t lastCoordinate(int32_t x, int32_t width) {
    int64_t last = int64_t(x) + int64_t(width) - 1;
    return last > INT32_MAX ? INT32_MAX : int32_t(last);
}

}  // namespace

void localAffineQuad2D(const double* a, int32_t x0, int32_t y0, int32_t x1, int32_t y1, double quad[8]) {
    const int32_t xs[4] = {x0, x1, x1, x0};
    const int32_t ys[4] = {y0, y0, y1, y1};
    for (int i = 0; i < 4; ++i) {
        double x = xs[i], y = ys[i];
        quad[2 * i] = (x * a[0] + y * a[1]) + a[2];
        quad[2 * i + 1] = (x * a[3] + y * a[4]) + a[5];
    }
}

int32_t localQuadConvexity(const double q[8]) {
    const double X0 = q[0], Y0 = q[1], X1 = q[2], Y1 = q[3], X2 = q[4], Y2 = q[5], X3 = q[6], Y3 = q[7];
    // Cross product of incoming and outgoing edge at each corner.
    const double c3 = (X3 - X2) * (Y0 - Y3) - (X0 - X3) * (Y3 - Y2);
    const double c0 = (X0 - X3) * (Y1 - Y0) - (Y0 - Y3) * (X1 - X0);
    const double c1 = (X1 - X0) * (Y2 - Y1) - (Y1 - Y0) * (X2 - X1);
    const double c2 = (Y3 - Y2) * (X2 - X1) - (Y2 - Y1) * (X3 - X2);
    if (c3 == 0.0 || c0 == 0.0 || c1 == 0.0 || c2 == 0.0) return -5;
    // A product that overflowed (or a NaN) cannot vouch for convexity.
    const double c[4] = {c3, c0, c1, c2};
    if (!allFinite(c, 4)) return -4;
    const bool s = c3 > 0.0;
    if ((c0 > 0.0) != s || (c1 > 0.0) != s || (c2 > 0.0) != s) return -4;
    return s ? 1 : 0;
}

ZeltStatus localWarpAffineQuad(ImageRect roi, double quad[8], const double* pCoeffs) {
    if (roi.x < 0 || roi.y < 0 || roi.width <= 0 || roi.height <= 0) return STATUS_BAD_SIZE;
    localAffineQuad2D(pCoeffs, roi.x, roi.y, lastCoordinate(roi.x, roi.width), lastCoordinate(roi.y, roi.height),
                      quad);
    if (!allFinite(quad, 8)) return STATUS_BAD_COEFFICIENTS;
    int32_t convex = localQuadConvexity(quad);
    if (convex == -4 || convex == -5) return STATUS_BAD_COEFFICIENTS;
    return STATUS_OK;
}

ZeltStatus localWarpAffineInverse(const double q[8], int32_t x0, int32_t y0, int32_t w, int32_t h, double b[6],
                                  int32_t* pPositive) {
    const double X0 = q[0], Y0 = q[1], X1 = q[2], Y1 = q[3], X2 = q[4], Y2 = q[5];
    const double det = (X1 - X0) * (Y2 - Y1) - (X2 - X1) * (Y1 - Y0);
    const double r = 1.0 / det;
    const double sw = double(w - 1) * r;
    const double sh = double(h - 1) * r;
    b[0] = (Y2 - Y1) * sw;
    b[1] = 0.0 - (X2 - X1) * sw;
    b[2] = (double(x0) - b[0] * X0) - b[1] * Y0;
    b[3] = 0.0 - (Y1 - Y0) * sh;
    b[4] = sh * (X1 - X0);
    b[5] = (double(y0) - b[3] * X0) - b[4] * Y0;
    *pPositive = r > 0.0 ? 1 : 0;
    if (!std::isfinite(det) || !std::isfinite(r) || !allFinite(b, 6)) return STATUS_BAD_COEFFICIENTS;
    return STATUS_OK;
}

ZeltStatus localWarpAffine2D(const void* pSrc, ImageSize srcSize, int32_t srcStep, ImageRect srcRoi, void* pDst,
                             int32_t dstStep, ImageRect dstRoi, int32_t formatCode, const double* a,
                             int32_t interpolation) {
    // Pointers, sizes and regions, the mode.
    if (pSrc == nullptr || pDst == nullptr) return STATUS_NULL_POINTER;
    if (srcSize.width <= 0 || srcSize.height <= 0 || srcRoi.x < 0 || srcRoi.y < 0 || srcRoi.width <= 0 ||
        srcRoi.height <= 0 || dstRoi.x < 0 || dstRoi.y < 0 || dstRoi.width <= 0 || dstRoi.height <= 0)
        return STATUS_BAD_SIZE;
    int32_t mode = interpolation & 0x7FFFFFFF;
    const bool smooth = (uint32_t(interpolation) & 0x80000000u) != 0;
    if (mode != INTERP_NEAREST && mode != INTERP_LINEAR && mode != INTERP_CUBIC_LAGRANGE && mode != INTERP_CATMULL_ROM)
        return STATUS_BAD_INTERPOLATION;

    const int32_t type = formatCode >> 3, layout = formatCode & 7;
    assert(type >= 0 && type <= 3 && layout <= 5 && "formatCode is one of the 24 codes of the kernel table");
    const int32_t planes = layout == kLayoutP3 ? 3 : layout == kLayoutP4 ? 4 : 0;
    if (planes != 0) {
        // Source planes 0..2, destination planes 0..2, then both planes 3.
        void* const* sp = static_cast<void* const*>(pSrc);
        void* const* dp = static_cast<void* const*>(pDst);
        for (int p = 0; p < 3; ++p)
            if (sp[p] == nullptr) return STATUS_NULL_POINTER;
        for (int p = 0; p < 3; ++p)
            if (dp[p] == nullptr) return STATUS_NULL_POINTER;
        if (planes == 4 && (sp[3] == nullptr || dp[3] == nullptr)) return STATUS_NULL_POINTER;
    }

    // Screen of the linear part: relative to a0 a4 when that is not tiny.
    const double p = a[0] * a[4], q = a[1] * a[3];
    if (std::fabs(p) > 1e-200) {
        if (std::fabs((p - q) / p) <= 1e-10) return STATUS_BAD_COEFFICIENTS;
    } else if (std::fabs(q) <= 1e-10) {
        return STATUS_BAD_COEFFICIENTS;
    }

    // The cubic needs 4 source pixels a side.
    if (mode == INTERP_CUBIC_LAGRANGE && (srcSize.width < 4 || srcSize.height < 4)) mode = INTERP_LINEAR;

    if (srcRoi.x >= srcSize.width || srcRoi.y >= srcSize.height) return STATUS_WARN_REGION_OUTSIDE_IMAGE;
    const int32_t w = srcRoi.width < srcSize.width - srcRoi.x ? srcRoi.width : srcSize.width - srcRoi.x;
    const int32_t h = srcRoi.height < srcSize.height - srcRoi.y ? srcRoi.height : srcSize.height - srcRoi.y;
    if (w <= 1 || h <= 1) return STATUS_REGION_TOO_SMALL;

    // Forward quadrangle of the clipped region, strictly convex, and the
    // inverse built from its corners.
    double quad[8];
    if (localWarpAffineQuad(ImageRect{srcRoi.x, srcRoi.y, w, h}, quad, a) != STATUS_OK) return STATUS_BAD_COEFFICIENTS;
    double inv[6];
    int32_t positive;
    if (localWarpAffineInverse(quad, srcRoi.x, srcRoi.y, w, h, inv, &positive) != STATUS_OK)
        return STATUS_BAD_COEFFICIENTS;

    const Warp2DRowKernel kernel = warp2DKernelTable[(type * 6 + layout) * 4 + (mode >> 1)];

    const ImageBounds bounds{dstRoi.x, dstRoi.y, lastCoordinate(dstRoi.x, dstRoi.width),
                             lastCoordinate(dstRoi.y, dstRoi.height)};
    int32_t* spans = nullptr;
    int32_t firstRow = 0, lastRow = -1;
    const int32_t made = localWarpAffineRowRanges(quad, bounds, positive, &spans, &firstRow, &lastRow);
    if (made == kSpansNoMemory) return STATUS_NO_MEMORY;
    if (made != kSpansMade) return STATUS_WARN_NO_OVERLAP;

    // The Lagrange rows need room for two float coordinates per column.
    float* coords = nullptr;
    if (mode == INTERP_CUBIC_LAGRANGE) {
        const int64_t bytes = int64_t(8) * dstRoi.width;
        if (bytes <= INT32_MAX) coords = static_cast<float*>(ownAllocBytes(int32_t(bytes)));
        if (coords == nullptr) {
            ownFreeBlock(spans);
            return STATUS_NO_MEMORY;
        }
    }

    // Destination advanced to row firstRow; planar layouts get a local array
    // of advanced plane pointers (the caller's stays as passed).
    const intptr_t rowOffset = intptr_t(firstRow) * dstStep;
    uint8_t* dstPlanes[4];
    void* dst;
    if (planes != 0) {
        uint8_t* const* dp = static_cast<uint8_t* const*>(pDst);
        for (int i = 0; i < planes; ++i) dstPlanes[i] = dp[i] + rowOffset;
        dst = dstPlanes;
    } else {
        dst = static_cast<uint8_t*>(pDst) + rowOffset;
    }
    kernel(pSrc, dst, srcStep, dstStep, firstRow, lastRow, spans, inv, srcSize.width - 1, srcSize.height - 1, coords);

    if (coords != nullptr) ownFreeBlock(coords);
    ownFreeBlock(spans);

    // Smoothing works on the destination as the caller passed it.
    if (smooth) localWarpAffineSmoothEdge(pDst, dstStep, formatCode, quad, bounds.x0, bounds.y0, bounds.x1, bounds.y1,
                                          positive);
    return STATUS_OK;
}
