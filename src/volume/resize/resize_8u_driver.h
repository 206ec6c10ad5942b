// Driver of the 8-bit fixed-point trilinear path: Q14 tables, int16 frame and
// Q6 interior buffers, the same phases and two-slot z-plane cache as the float
// pipeline.  Src and Dst address planes (plane(i) gives the start of plane i).
#ifndef ZELT_VOLUME_RESIZE_RESIZE_8U_DRIVER_H
#define ZELT_VOLUME_RESIZE_RESIZE_8U_DRIVER_H

#include <cstddef>
#include <cstdint>
#include <utility>

#include "volume/resize/resize.h"
#include "volume/resize/resize_8u.h"

// Q14 tables of count positions d = d0 .. d0 + count - 1 on an axis of n
// source voxels, from the same source coordinate as localResizeAxisTable:
// index[k] = floor(s) and f = trunc(16384 * (s - floor(s)) + 1e-7) in double,
// stored as the pair (16384 - f, f) when pairs is set, else as f alone.
// Returns the clamp counts (s < 0, s >= n - 1).
ResizeAxisCounts localResizeAxisQ14(double invFactor, double offset, int32_t d0, int32_t count, int32_t n,
                                    int32_t* index, int16_t* weight, bool pairs);

// Work-buffer regions of the 8-bit trilinear path after the index tables.
struct Resize8uLinearLayout {
    int16_t* xWeight;     // pairs, moved forward by 0, 12 or 8 bytes for leftClamp 0, 1, 2+
    int16_t* yWeight;     // moved by 0, 14 or 12 bytes for topClamp 0, 1, 2+
    int16_t* zWeight;
    int16_t* rowCache[2];
    int16_t* interior[2];
    int16_t* frame[2];
    int32_t interiorStride;  // a64(Wi) values
};

// Starts of the three Q14 tables; the moves depend only on the clamp counts.
inline void localResizePlace8uWeights(uint8_t* afterIndex, int32_t W, int32_t H, int32_t leftClamp,
                                      int32_t topClamp, Resize8uLinearLayout* l) {
    uint8_t* x = localAlign64(afterIndex);
    uint8_t* y = localAlign64(x + 4 * static_cast<ptrdiff_t>(W) + 16);
    uint8_t* z = localAlign64(y + 2 * static_cast<ptrdiff_t>(H) + 16);
    l->xWeight = reinterpret_cast<int16_t*>(x + (leftClamp == 0 ? 0 : leftClamp == 1 ? 12 : 8));
    l->yWeight = reinterpret_cast<int16_t*>(y + (topClamp == 0 ? 0 : topClamp == 1 ? 14 : 12));
    l->zWeight = reinterpret_cast<int16_t*>(z);
}

// Row caches, interior and frame buffers, once the counts are known.
inline void localResizePlace8uBuffers(int32_t W, int32_t H, int32_t D, int32_t Wi, int32_t Hi,
                                      Resize8uLinearLayout* l) {
    uint8_t* p = reinterpret_cast<uint8_t*>(l->zWeight + D);
    l->interiorStride = localRound64(Wi);
    for (int s = 0; s < 2; ++s) {
        p = localAlign64(p);
        l->rowCache[s] = reinterpret_cast<int16_t*>(p);
        p += 2 * static_cast<ptrdiff_t>(Wi);
    }
    p = localAlign64(p);
    const ptrdiff_t interiorBytes = 2 * static_cast<ptrdiff_t>(Hi) * l->interiorStride;
    l->interior[0] = reinterpret_cast<int16_t*>(p);
    l->interior[1] = reinterpret_cast<int16_t*>(p + interiorBytes);
    l->frame[0] = reinterpret_cast<int16_t*>(p + 2 * interiorBytes);
    l->frame[1] = reinterpret_cast<int16_t*>(
        localAlign64(reinterpret_cast<uint8_t*>(l->frame[0]) + 8 * (static_cast<ptrdiff_t>(W) + H)));
}

// The 8-bit trilinear resize of one run of destination planes.
template <class Src, class Dst>
ZeltStatus localResizeLinear8uDriver(const ResizeRun& r, const Src& src, const Dst& dst, uint8_t* pBuffer) {
    const int32_t W = r.W, H = r.H, D = r.D;
    const int32_t ss = r.srcStepElems, ds = r.dstStepElems;
    ResizeIndexTables t = localResizePlaceIndexTables(pBuffer, W, H, D);

    // The clamp counts decide where the weight tables start, so count first
    // (a pass over the x and y coordinates into the final index tables).
    Resize8uLinearLayout l;
    localResizePlace8uWeights(t.end, W, H, 0, 0, &l);
    ResizeAxisCounts cx = localResizeAxisQ14(r.invFactorX, r.offsetX, r.x0, W, r.srcWidth, t.xIndex, l.xWeight, true);
    ResizeAxisCounts cy = localResizeAxisQ14(r.invFactorY, r.offsetY, r.y0, H, r.srcHeight, t.yRow, l.yWeight, false);
    localResizePlace8uWeights(t.end, W, H, cx.clampLow, cy.clampLow, &l);
    localResizeAxisQ14(r.invFactorX, r.offsetX, r.x0, W, r.srcWidth, t.xIndex, l.xWeight, true);
    localResizeAxisQ14(r.invFactorY, r.offsetY, r.y0, H, r.srcHeight, t.yRow, l.yWeight, false);
    ResizeAxisCounts cz = localResizeAxisQ14(r.invFactorZ, r.offsetZ, r.z0, D, r.srcDepth, t.zIndex, l.zWeight, false);

    const int32_t left = cx.clampLow, right = cx.clampHigh, top = cy.clampLow, bottom = cy.clampHigh;
    const int32_t front = cz.clampLow, back = cz.clampHigh;
    const int32_t Wi = W - left - right, Hi = H - top - bottom;
    const bool inner = Wi > 0 && Hi > 0;
    localResizePlace8uBuffers(W, H, D, inner ? Wi : 0, inner ? Hi : 0, &l);

    const int32_t* yRowIn = t.yRow + top;
    const int32_t* xIndexIn = t.xIndex + left;
    const int16_t* yWIn = l.yWeight + top;
    const int16_t* xWIn = l.xWeight + 2 * left;
    auto boxOf = [&](int32_t k) {
        return dst.plane(r.z0 + k) + static_cast<ptrdiff_t>(r.y0) * ds + r.x0;
    };
    auto innerOf = [&](uint8_t* box) { return box + static_cast<ptrdiff_t>(top) * ds + left; };

    // Front and back phases: one source plane straight into the destination.
    auto single = [&](int32_t k, const uint8_t* plane) {
        uint8_t* box = boxOf(k);
        localResizeLinearPlaneFrame_8u(plane, box, ss, ds, r.srcWidth, r.srcHeight, W, H, t.yRow, t.xIndex,
                                       l.yWeight, l.xWeight, top, bottom, left, right);
        if (inner)
            localResizeLinearPlaneInner_8u(plane, innerOf(box), ss, ds, Wi, Hi, yRowIn, xIndexIn, yWIn, xWIn,
                                           l.rowCache[0], l.rowCache[1]);
    };
    for (int32_t k = 0; k < front; ++k) single(k, src.plane(0));
    for (int32_t k = D - back; k < D; ++k) single(k, src.plane(r.srcDepth - 1));

    // Main phase: blend of source planes i and i + 1 from the two-slot cache.
    if (front >= D - back) return STATUS_OK;
    int32_t slot[2] = {0, 1};
    auto fill = [&](int32_t s, int32_t plane) {
        const uint8_t* p = src.plane(plane);
        localResizeLinearFrame_8u(p, l.frame[s], ss, r.srcWidth, r.srcHeight, W, H, t.yRow, t.xIndex, l.yWeight,
                                  l.xWeight, top, bottom, left, right);
        if (inner)
            localResizeLinearInner_8u(p, l.interior[s], ss, l.interiorStride, Wi, Hi, yRowIn, xIndexIn, yWIn, xWIn,
                                      l.rowCache[0], l.rowCache[1]);
    };
    int32_t last = t.zIndex[front];
    fill(slot[1], last);
    --last;
    for (int32_t k = front; k < D - back; ++k) {
        const int32_t i = t.zIndex[k];
        if (i > last) {
            std::swap(slot[0], slot[1]);
            fill(slot[1], i + 1);
            if (i > last + 1) fill(slot[0], i);
            last = i;
        }
        uint8_t* box = boxOf(k);
        const int32_t w = l.zWeight[k];
        localResizeBlendZFrame_8u(box, ds, W, H, w, l.frame[slot[0]], l.frame[slot[1]], top, bottom, left, right);
        if (inner)
            localResizeBlendZInner_8u(innerOf(box), ds, Wi, Hi, w, l.interior[slot[0]], l.interior[slot[1]],
                                      l.interiorStride);
    }
    return STATUS_OK;
}

#endif  // ZELT_VOLUME_RESIZE_RESIZE_8U_DRIVER_H
