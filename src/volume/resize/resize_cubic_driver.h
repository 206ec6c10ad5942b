// Driver of the cubic paths (all element types): mapping tables, weights, the
// five z phases and the four-slot z-plane cache, the frame-only variant, and
// two forms the phases cannot serve directly:
//  - sources of fewer than 3 planes take one general phase in which each of
//    the four z taps is clamped into the volume (the edge phases would read
//    beyond it);
//  - frames larger than the room of their buffer are processed in bands of
//    destination rows that fit it, each band giving exactly the values of the
//    whole frame.
// Src and Dst address planes (plane(i) gives the start of plane i).
#ifndef ZELT_VOLUME_RESIZE_RESIZE_CUBIC_DRIVER_H
#define ZELT_VOLUME_RESIZE_RESIZE_CUBIC_DRIVER_H

#include <cstddef>
#include <cstdint>
#include <utility>

#include "volume/resize/resize.h"
#include "volume/resize/resize_cubic.h"
#include "volume/resize/resize_weights.h"

// The cubic kernels of one element type.
template <class T>
struct ResizeCubicKernels;

#define ZELT_RESIZE_CUBIC_KERNEL_SET(T, S)                            \
    template <>                                                       \
    struct ResizeCubicKernels<T> {                                    \
        static constexpr auto frame = localResizeCubicFrame_##S;      \
        static constexpr auto inner = localResizeCubicInner_##S;      \
        static constexpr auto zFrame = localResizeCubicZFrame_##S;    \
        static constexpr auto zInner = localResizeCubicZInner_##S;    \
    };
ZELT_RESIZE_CUBIC_KERNEL_SET(uint8_t, 8u)
ZELT_RESIZE_CUBIC_KERNEL_SET(uint16_t, 16u)
ZELT_RESIZE_CUBIC_KERNEL_SET(float, 32f)
#undef ZELT_RESIZE_CUBIC_KERNEL_SET

// Second stage of the cubic layout: four row caches of Wi values, four
// interior buffers of Hi x interiorStride values, the three weight tables, and
// four frame buffers with room for 32 * (W + H) values each.
struct ResizeCubicBuffers {
    float* rowCache[4];
    float* interior[4];
    float* xWeights;
    float* yWeights;
    float* zWeights;
    float* frame[4];
    int32_t interiorStride;  // a64(Wi) values
    ptrdiff_t frameRoom;     // values
};

inline ResizeCubicBuffers localResizePlaceCubicBuffers(uint8_t* after, int32_t W, int32_t H, int32_t D, int32_t Wi,
                                                       int32_t Hi) {
    ResizeCubicBuffers b;
    b.interiorStride = localRound64(Wi);
    uint8_t* p = after;
    for (int s = 0; s < 4; ++s) {
        p = localAlign64(p);
        b.rowCache[s] = reinterpret_cast<float*>(p);
        p += 4 * static_cast<ptrdiff_t>(Wi);
    }
    p = localAlign64(p);
    const ptrdiff_t inner = static_cast<ptrdiff_t>(Hi) * b.interiorStride;
    for (int s = 0; s < 4; ++s) b.interior[s] = reinterpret_cast<float*>(p) + s * inner;
    p += 4 * 4 * inner;
    b.xWeights = reinterpret_cast<float*>(p);
    p = localAlign64(p + 16 * static_cast<ptrdiff_t>(W));
    b.yWeights = reinterpret_cast<float*>(p);
    p = localAlign64(p + 16 * static_cast<ptrdiff_t>(H));
    b.zWeights = reinterpret_cast<float*>(p);
    p = localAlign64(p + 16 * static_cast<ptrdiff_t>(D));
    const ptrdiff_t roomBytes = 128 * (static_cast<ptrdiff_t>(W) + H);
    b.frame[0] = reinterpret_cast<float*>(p);
    uint8_t* f1 = localAlign64(p + roomBytes);
    b.frame[1] = reinterpret_cast<float*>(f1);
    b.frame[2] = reinterpret_cast<float*>(f1 + roomBytes);
    b.frame[3] = reinterpret_cast<float*>(f1 + 2 * roomBytes);
    b.frameRoom = roomBytes / 4;
    return b;
}

// The frame of a band of destination rows y0 .. y0 + rows - 1: the border and
// clamp counts of the rows it holds (the column counts are those of the plane).
struct ResizeCubicBand {
    int32_t y0, rows;
    int32_t top, bottom, topClamp, bottomClamp;
};

inline int32_t localResizeClampCount(int32_t v, int32_t rows) { return v < 0 ? 0 : v > rows ? rows : v; }

inline ResizeCubicBand localResizeCubicBandOf(int32_t y0, int32_t rows, int32_t H, int32_t top, int32_t bottom,
                                              int32_t topClamp, int32_t bottomClamp) {
    ResizeCubicBand b;
    b.y0 = y0;
    b.rows = rows;
    b.top = localResizeClampCount(top - y0, rows);
    b.topClamp = localResizeClampCount(topClamp - y0, rows);
    b.bottom = localResizeClampCount(y0 + rows - (H - bottom), rows);
    b.bottomClamp = localResizeClampCount(y0 + rows - (H - bottomClamp), rows);
    return b;
}

// Values a frame of the given counts holds.
inline ptrdiff_t localResizeCubicFrameSize(int32_t W, int32_t H, int32_t top, int32_t bottom, int32_t left,
                                           int32_t right) {
    const ptrdiff_t hi = H - top - bottom;
    return (static_cast<ptrdiff_t>(top) + bottom) * W + (hi > 0 ? (static_cast<ptrdiff_t>(left) + right) * hi : 0);
}

// The cubic resize of one run of destination planes.
template <class T, class Src, class Dst>
ZeltStatus localResizeCubicDriver(const ResizeRun& r, const Src& src, const Dst& dst, uint8_t* pBuffer) {
    using K = ResizeCubicKernels<T>;
    const int32_t W = r.W, H = r.H, D = r.D;
    const int32_t ss = r.srcStepElems, ds = r.dstStepElems, n = r.srcDepth;

    // Tables, counts, the remaining regions, the weights.
    ResizeIndexTables t = localResizePlaceIndexTables(pBuffer, W, H, D);
    ResizeFractionTables f = localResizePlaceFractionTables(t.end, W, H, D);
    ResizeAxisCounts cx = localResizeAxisTable(r.invFactorX, r.offsetX, r.x0, W, r.srcWidth, t.xIndex, f.xFraction);
    ResizeAxisCounts cy = localResizeAxisTable(r.invFactorY, r.offsetY, r.y0, H, r.srcHeight, t.yRow, f.yFraction);
    ResizeAxisCounts cz = localResizeAxisTable(r.invFactorZ, r.offsetZ, r.z0, D, n, t.zIndex, f.zFraction);
    const int32_t left = cx.cubicLow, right = cx.cubicHigh, leftClamp = cx.clampLow, rightClamp = cx.clampHigh;
    const int32_t top = cy.cubicLow, bottom = cy.cubicHigh, topClamp = cy.clampLow, bottomClamp = cy.clampHigh;
    // Narrow sources make the border groups overlap; the interior is then empty.
    const int32_t Wi = W - left - right > 0 ? W - left - right : 0;
    const int32_t Hi = H - top - bottom > 0 ? H - top - bottom : 0;
    const bool inner = Wi > 0 && Hi > 0;
    ResizeCubicBuffers b = localResizePlaceCubicBuffers(f.end, W, H, D, inner ? Wi : 0, inner ? Hi : 0);
    CubicWeightsFn weights = localCubicWeightsFor(r.interpolation);
    weights(f.xFraction, W, b.xWeights);
    weights(f.yFraction, H, b.yWeights);
    weights(f.zFraction, D, b.zWeights);

    const int32_t* yRowIn = t.yRow + top;
    const int32_t* xIndexIn = t.xIndex + left;
    const float* yWIn = b.yWeights + 4 * top;
    const float* xWIn = b.xWeights + 4 * left;
    auto boxOf = [&](int32_t k) { return dst.plane(r.z0 + k) + static_cast<ptrdiff_t>(r.y0) * ds + r.x0; };

    // The frame is banded when it does not fit its room: each band's rows
    // cost W (a top or bottom row; 2W for a row in both) or left + right.
    const bool banded = localResizeCubicFrameSize(W, H, top, bottom, left, right) > b.frameRoom;
    auto forEachBand = [&](auto body) {
        if (!banded) {
            body(ResizeCubicBand{0, H, top, bottom, topClamp, bottomClamp});
            return;
        }
        int32_t y0 = 0;
        while (y0 < H) {
            ptrdiff_t used = 0;
            int32_t rows = 0;
            while (y0 + rows < H) {
                const int32_t y = y0 + rows;
                const int32_t edges = (y < top) + (y >= H - bottom);
                const ptrdiff_t cost = edges ? static_cast<ptrdiff_t>(edges) * W : static_cast<ptrdiff_t>(left) + right;
                if (rows > 0 && used + cost > b.frameRoom) break;
                used += cost;
                ++rows;
            }
            body(localResizeCubicBandOf(y0, rows, H, top, bottom, topClamp, bottomClamp));
            y0 += rows;
        }
    };
    auto frameOf = [&](const ResizeCubicBand& band, const T* plane, float* out) {
        K::frame(plane, out, ss, r.srcWidth, r.srcHeight, W, band.rows, t.yRow + band.y0, t.xIndex,
                 b.yWeights + 4 * band.y0, b.xWeights, band.topClamp, band.bottomClamp, leftClamp, rightClamp,
                 band.top, band.bottom, left, right);
    };
    auto zFrameOf = [&](const ResizeCubicBand& band, int32_t k, const float* const fr[4]) {
        K::zFrame(boxOf(k) + static_cast<ptrdiff_t>(band.y0) * ds, ds, W, band.rows, b.zWeights + 4 * k, fr[0], fr[1],
                  fr[2], fr[3], band.topClamp, band.bottomClamp, leftClamp, rightClamp, band.top, band.bottom, left,
                  right);
    };
    auto innerOf = [&](const T* plane, float* out, float* const rc[4]) {
        K::inner(plane, out, ss, b.interiorStride, Wi, Hi, yRowIn, xIndexIn, yWIn, xWIn, rc[0], rc[1], rc[2], rc[3]);
    };
    auto zInnerOf = [&](int32_t k, const float* const in[4]) {
        K::zInner(boxOf(k) + static_cast<ptrdiff_t>(top) * ds + left, ds, Wi, Hi, b.zWeights + 4 * k, in[0], in[1],
                  in[2], in[3], b.interiorStride);
    };
    // Destination plane k from the source planes held by the slots in tap
    // order (planes[j] is the source plane of tap j, slots[j] its slot).
    // Frames are cached in their slots unless banded; then they are made
    // afresh here, band by band, into the frame buffers of the slots.
    auto writePlane = [&](int32_t k, const int32_t slots[4], const int32_t planes[4], int32_t distinct,
                          const int32_t listed[4]) {
        if (banded) {
            forEachBand([&](const ResizeCubicBand& band) {
                for (int32_t j = 0; j < distinct; ++j) frameOf(band, src.plane(planes[listed[j]]), b.frame[slots[listed[j]]]);
                const float* fr[4] = {b.frame[slots[0]], b.frame[slots[1]], b.frame[slots[2]], b.frame[slots[3]]};
                zFrameOf(band, k, fr);
            });
        } else {
            const float* fr[4] = {b.frame[slots[0]], b.frame[slots[1]], b.frame[slots[2]], b.frame[slots[3]]};
            zFrameOf(ResizeCubicBand{0, H, top, bottom, topClamp, bottomClamp}, k, fr);
        }
        if (inner) {
            const float* in[4] = {b.interior[slots[0]], b.interior[slots[1]], b.interior[slots[2]], b.interior[slots[3]]};
            zInnerOf(k, in);
        }
    };
    // Resamples source plane p into slot s: its frame (unless banded) and,
    // with rc, its interior.
    auto fill = [&](int32_t s, int32_t p, float* const rc[4], bool withFrame) {
        const T* plane = src.plane(p);
        if (withFrame && !banded) frameOf(ResizeCubicBand{0, H, top, bottom, topClamp, bottomClamp}, plane, b.frame[s]);
        if (inner) innerOf(plane, b.interior[s], rc);
    };

    if (n < 3) {
        // General phase: every tap clamped into the planes 0 .. n - 1, each
        // source plane resampled once into the slot of its number.
        for (int32_t p = 0; p < n; ++p) fill(p, p, b.rowCache, true);
        for (int32_t k = 0; k < D; ++k) {
            int32_t i = t.zIndex[k];
            i = i < -1 ? -1 : i > n - 1 ? n - 1 : i;
            int32_t planes[4], listed[4] = {0, 0, 0, 0}, distinct = 0;
            for (int32_t j = 0; j < 4; ++j) {
                const int32_t q = i - 1 + j;
                planes[j] = q < 0 ? 0 : q > n - 1 ? n - 1 : q;
                if (j == 0 || planes[j] != planes[j - 1]) listed[distinct++] = j;
            }
            writePlane(k, planes, planes, distinct, listed);
        }
        return STATUS_OK;
    }

    // Edge phases: the listed source planes are resampled afresh for every
    // destination plane, the frame buffers serving as the interior's row caches.
    const int32_t front = cz.cubicLow, frontClamp = cz.clampLow, back = cz.cubicHigh, backClamp = cz.clampHigh;
    struct EdgePhase {
        int32_t k0, k1;
        int32_t first, count;  // source planes first .. first + count - 1 into slots 0 .. count - 1
        int32_t taps[4];       // slot of each z tap
    };
    const EdgePhase edges[4] = {
        {0, frontClamp, 0, 2, {0, 0, 0, 1}},
        {frontClamp, front, 0, 3, {0, 0, 1, 2}},
        {D - back, D - backClamp, n - 3, 3, {0, 1, 2, 2}},
        {D - backClamp, D, n - 2, 2, {0, 1, 1, 1}},
    };
    for (const EdgePhase& e : edges) {
        for (int32_t k = e.k0; k < e.k1; ++k) {
            int32_t planes[4], listed[4] = {0, 0, 0, 0}, distinct = 0;
            for (int32_t j = 0; j < 4; ++j) {
                planes[j] = e.first + e.taps[j];
                if (j == 0 || e.taps[j] != e.taps[j - 1]) listed[distinct++] = j;
            }
            if (banded) {
                // Interiors first (their row caches borrow the frame buffers),
                // then the frame band by band.
                if (inner)
                    for (int32_t s = 0; s < e.count; ++s) innerOf(src.plane(e.first + s), b.interior[s], b.frame);
                writePlane(k, e.taps, planes, distinct, listed);
                continue;
            }
            const ResizeCubicBand whole{0, H, top, bottom, topClamp, bottomClamp};
            for (int32_t s = 0; s < e.count; ++s) frameOf(whole, src.plane(e.first + s), b.frame[s]);
            const float* fr[4] = {b.frame[e.taps[0]], b.frame[e.taps[1]], b.frame[e.taps[2]], b.frame[e.taps[3]]};
            zFrameOf(whole, k, fr);
            // The frames are consumed: the interior borrows their buffers as row caches.
            if (inner) {
                for (int32_t s = 0; s < e.count; ++s) innerOf(src.plane(e.first + s), b.interior[s], b.frame);
                const float* in[4] = {b.interior[e.taps[0]], b.interior[e.taps[1]], b.interior[e.taps[2]],
                                      b.interior[e.taps[3]]};
                zInnerOf(k, in);
            }
        }
    }

    // Main phase: the four-slot cache over source planes i - 1 .. i + 2.
    if (front >= D - back) return STATUS_OK;
    int32_t slot[4] = {0, 1, 2, 3};
    int32_t held[4] = {0, 0, 0, 0};  // source plane of each slot
    auto fillSlot = [&](int32_t s, int32_t p) {
        fill(s, p, b.rowCache, true);
        held[s] = p;
    };
    const int32_t i0 = t.zIndex[front];
    fillSlot(slot[1], i0 - 1);
    fillSlot(slot[2], i0);
    fillSlot(slot[3], i0 + 1);
    int32_t last = i0 - 1;
    for (int32_t k = front; k < D - back; ++k) {
        const int32_t i = t.zIndex[k];
        if (i > last) {
            // An advance by m resamples min(m, 4) planes and keeps the others.
            std::swap(slot[0], slot[1]);
            std::swap(slot[1], slot[2]);
            std::swap(slot[2], slot[3]);
            fillSlot(slot[3], i + 2);
            if (i >= last + 2) {
                std::swap(slot[0], slot[1]);
                std::swap(slot[1], slot[2]);
                fillSlot(slot[2], i + 1);
                if (i >= last + 3) {
                    std::swap(slot[0], slot[1]);
                    fillSlot(slot[1], i);
                    if (i >= last + 4) fillSlot(slot[0], i - 1);
                }
            }
            last = i;
        }
        const int32_t planes[4] = {held[slot[0]], held[slot[1]], held[slot[2]], held[slot[3]]};
        const int32_t listed[4] = {0, 1, 2, 3};
        writePlane(k, slot, planes, 4, listed);
    }
    return STATUS_OK;
}

#endif  // ZELT_VOLUME_RESIZE_RESIZE_CUBIC_DRIVER_H
