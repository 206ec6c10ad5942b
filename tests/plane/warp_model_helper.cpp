#include "plane/warp_model_helper.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>

#include "frame/frame.h"
#include "plane/warp/warp.h"

namespace warp_model {

int32_t elementBytes(int32_t fc) {
    static const int32_t bytes[4] = {1, 4, 2, 8};
    return bytes[fc >> 3];
}
int32_t pixelStride(int32_t fc) {
    static const int32_t stride[6] = {1, 3, 4, 1, 4, 1};
    return stride[fc & 7];
}
int32_t channelsWritten(int32_t fc) {
    static const int32_t ch[6] = {1, 3, 3, 1, 4, 1};
    return ch[fc & 7];
}
int32_t planeCount(int32_t fc) {
    static const int32_t planes[6] = {0, 0, 0, 3, 0, 4};
    return planes[fc & 7];
}

Image::Image(int32_t fc, int32_t w, int32_t h, int32_t padBytes, size_t byteOffset)
    : width(w), height(h), formatCode(fc), planes_(planeCount(fc)) {
    step_ = w * pixelStride(fc) * elementBytes(fc) + padBytes;
    for (int32_t p = 0; p < planes(); ++p) {
        buf_.push_back(std::make_unique<zelt_test::GuardedArray<uint8_t>>(size_t(step_) * h, byteOffset));
        buf_.back()->fillBytes(zelt_test::GuardedArray<uint8_t>::kSentinel);
        ptrs_.push_back(plane(p));
    }
}

void* Image::arg() { return planes_ ? static_cast<void*>(ptrs_.data()) : static_cast<void*>(plane(0)); }

uint8_t* Image::at(int32_t p, int32_t x, int32_t y, int32_t e) {
    return plane(p) + size_t(y) * step_ + (size_t(x) * pixelStride(formatCode) + e) * elementBytes(formatCode);
}

void Image::fillRandom(uint32_t seed) {
    std::mt19937 rng(seed);
    for (int32_t p = 0; p < planes(); ++p)
        for (size_t i = 0; i < size_t(step_) * height; ++i) plane(p)[i] = uint8_t(rng());
}

void Image::fillByte(uint8_t b) {
    for (int32_t p = 0; p < planes(); ++p) std::memset(plane(p), b, size_t(step_) * height);
}

bool Image::guardsIntact() const {
    for (const auto& b : buf_)
        if (!b->guardsIntact()) return false;
    return true;
}

bool Image::sameBytes(const Image& o) const {
    if (buf_.size() != o.buf_.size()) return false;
    for (size_t p = 0; p < buf_.size(); ++p)
        if (buf_[p]->vec() != o.buf_[p]->vec()) return false;
    return true;
}

// Source index of one coordinate: the shifted point truncated (8u, 16u, 32f)
// or the point rounded half to even (64f), converted as the processor does
// (NaN and values beyond int32 give INT32_MIN), then kept inside [0, last].
static int32_t nearestIndex(double v, bool roundEven, int32_t last) {
    const double t = roundEven ? std::nearbyint(v) : std::trunc(v);
    const int32_t i = (t >= -2147483648.0 && t < 2147483648.0) ? int32_t(t) : INT32_MIN;
    return i < 0 ? 0 : (i > last ? last : i);
}

void nearestRows(int32_t fc, const void* pSrc, void* pDst, int32_t srcStep, int32_t dstStep, int32_t firstRow,
                 int32_t lastRow, const int32_t* spans, const double* b, int32_t xLast, int32_t yLast) {
    if (lastRow - firstRow < 0) return;
    const int32_t planes = planeCount(fc) ? planeCount(fc) : 1;
    const size_t eb = size_t(elementBytes(fc));
    const ptrdiff_t pix = ptrdiff_t(eb) * pixelStride(fc);
    const size_t copyBytes = eb * channelsWritten(fc);
    const bool even = (fc >> 3) == kWarp64f;
    const uint8_t* srcPlane[4];
    uint8_t* dstPlane[4];
    if (planeCount(fc)) {
        for (int32_t p = 0; p < planes; ++p) {
            srcPlane[p] = static_cast<const uint8_t* const*>(pSrc)[p];
            dstPlane[p] = static_cast<uint8_t* const*>(pDst)[p];
        }
    } else {
        srcPlane[0] = static_cast<const uint8_t*>(pSrc);
        dstPlane[0] = static_cast<uint8_t*>(pDst);
    }
    double rx = firstRow * b[1] + b[2], ry = firstRow * b[4] + b[5];
    for (int32_t k = 0; k <= lastRow - firstRow; ++k) {
        const int32_t xs = spans[2 * k], xe = spans[2 * k + 1];
        double sx = xs * b[0] + rx, sy = xs * b[3] + ry;
        if (!even) {
            sx = sx + 0.5;
            sy = sy + 0.5;
        }
        for (int32_t x = xs; x <= xe; ++x) {
            const int32_t ix = nearestIndex(sx, even, xLast), iy = nearestIndex(sy, even, yLast);
            for (int32_t p = 0; p < planes; ++p)
                std::memcpy(dstPlane[p] + ptrdiff_t(k) * dstStep + x * pix,
                            srcPlane[p] + ptrdiff_t(iy) * srcStep + ix * pix, copyBytes);
            sx += b[0];
            sy += b[3];
        }
        rx += b[1];
        ry += b[4];
    }
}

ZeltStatus warpNearestRaw(int32_t fc, const void* pSrc, ImageSize srcSize, int32_t srcStep, ImageRect srcRoi,
                          void* pDst, int32_t dstStep, ImageRect dstRoi, const double* coeffs) {
    const int32_t w = std::min(srcRoi.width, srcSize.width - srcRoi.x);
    const int32_t h = std::min(srcRoi.height, srcSize.height - srcRoi.y);
    double quad[8], inv[6];
    int32_t positive;
    if (localWarpAffineQuad(ImageRect{srcRoi.x, srcRoi.y, w, h}, quad, coeffs) != STATUS_OK) return STATUS_BAD_COEFFICIENTS;
    if (localWarpAffineInverse(quad, srcRoi.x, srcRoi.y, w, h, inv, &positive) != STATUS_OK)
        return STATUS_BAD_COEFFICIENTS;
    int32_t* spans = nullptr;
    int32_t first, last;
    const int64_t x1 = std::min<int64_t>(int64_t(dstRoi.x) + dstRoi.width - 1, INT32_MAX);
    const int64_t y1 = std::min<int64_t>(int64_t(dstRoi.y) + dstRoi.height - 1, INT32_MAX);
    const ImageBounds bounds{dstRoi.x, dstRoi.y, int32_t(x1), int32_t(y1)};
    const int32_t made = localWarpAffineRowRanges(quad, bounds, positive, &spans, &first, &last);
    if (made == kSpansNoMemory) return STATUS_NO_MEMORY;
    if (made != kSpansMade) return STATUS_WARN_NO_OVERLAP;
    std::vector<uint8_t*> rows;
    void* rowArg;
    if (planeCount(fc)) {
        for (int32_t p = 0; p < planeCount(fc); ++p)
            rows.push_back(static_cast<uint8_t* const*>(pDst)[p] + ptrdiff_t(first) * dstStep);
        rowArg = rows.data();
    } else {
        rowArg = static_cast<uint8_t*>(pDst) + ptrdiff_t(first) * dstStep;
    }
    nearestRows(fc, pSrc, rowArg, srcStep, dstStep, first, last, spans, inv, srcSize.width - 1, srcSize.height - 1);
    ownFreeBlock(spans);
    return STATUS_OK;
}

ZeltStatus warpNearest(const Image& srcC, ImageRect srcRoi, Image& dst, ImageRect dstRoi, const double* coeffs) {
    Image& src = const_cast<Image&>(srcC);
    return warpNearestRaw(src.formatCode, src.arg(), ImageSize{src.width, src.height}, src.step(), srcRoi, dst.arg(),
                          dst.step(), dstRoi, coeffs);
}

}  // namespace warp_model
