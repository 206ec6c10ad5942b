// Edge smoothing of the warp: after the row kernel has filled the spans,
// every slanted edge of the warped quadrangle (clipped to the destination
// bounds) is walked once, and wherever it crosses a destination row (steep
// edges) or column (shallow ones, 45 degrees included) between two pixel
// centres, the pixel on its outer side is blended with its inner neighbour
// in proportion to where the edge passes.  Only the destination is read.
#include <immintrin.h>

#include <cmath>
#include <cstdint>
#include <cstring>

#include "plane/warp/warp.h"

namespace {

constexpr int32_t kElementBytes[4] = {1, 4, 2, 8};  // 8u, 32f, 16u, 64f
constexpr int32_t kStride[6] = {1, 3, 4, 1, 4, 1};  // elements per pixel of a row
constexpr int32_t kBlended[6] = {1, 3, 4, 3, 4, 4};  // channels (or planes) blended

// trunc(0.5 + s) of a sum that lies in [0, hi] (kept there).
int32_t roundHalfUp(double s, int32_t hi) {
    const int32_t v = _mm_cvttsd_si32(_mm_set_sd(0.5 + s));
    return v < 0 ? 0 : (v > hi ? hi : v);
}

void blendElement(int32_t type, uint8_t* a, const uint8_t* b, double w1, double w2) {
    switch (type) {
        case kWarp8u: *a = uint8_t(roundHalfUp(w1 * double(*a) + w2 * double(*b), 255)); break;
        case kWarp16u: {
            uint16_t va, vb;
            std::memcpy(&va, a, 2);
            std::memcpy(&vb, b, 2);
            const uint16_t r = uint16_t(roundHalfUp(w1 * double(va) + w2 * double(vb), 65535));
            std::memcpy(a, &r, 2);
            break;
        }
        case kWarp32f: {
            float va, vb;
            std::memcpy(&va, a, 4);
            std::memcpy(&vb, b, 4);
            const double s = w1 * double(va) + w2 * double(vb);
            const float r = _mm_cvtss_f32(_mm_cvtsd_ss(_mm_setzero_ps(), _mm_set_sd(s)));
            std::memcpy(a, &r, 4);
            break;
        }
        default: {
            double va, vb;
            std::memcpy(&va, a, 8);
            std::memcpy(&vb, b, 8);
            const double r = w1 * va + w2 * vb;
            std::memcpy(a, &r, 8);
        }
    }
}

// A pair of destination pixels and the crossing's weights.
struct Pair {
    double xA, yA, xB, yB, w1, w2;
};

}  // namespace

void localBlendWeighted(void* pDst, int32_t dstStep, int32_t formatCode, int32_t xA, int32_t yA, int32_t xB,
                        int32_t yB, double w1, double w2) {
    const int32_t type = formatCode >> 3, layout = formatCode & 7;
    const intptr_t eb = kElementBytes[type], pix = eb * kStride[layout];
    const intptr_t offA = intptr_t(yA) * dstStep + intptr_t(xA) * pix;
    const intptr_t offB = intptr_t(yB) * dstStep + intptr_t(xB) * pix;
    if (layout == kLayoutP3 || layout == kLayoutP4) {
        uint8_t* const* planes = static_cast<uint8_t* const*>(pDst);
        for (int32_t p = 0; p < kBlended[layout]; ++p) blendElement(type, planes[p] + offA, planes[p] + offB, w1, w2);
    } else {
        uint8_t* d = static_cast<uint8_t*>(pDst);
        for (int32_t c = 0; c < kBlended[layout]; ++c) blendElement(type, d + offA + c * eb, d + offB + c * eb, w1, w2);
    }
}

void localWarpAffineSmoothEdge(void* pDst, int32_t dstStep, int32_t formatCode, const double quad[8], int32_t x0,
                               int32_t y0, int32_t x1, int32_t y1, int32_t positive) {
    double poly[2 * kWarpPolyCapacity], scratch[2 * kWarpPolyCapacity];
    for (int i = 0; i < 8; ++i) poly[i] = quad[i];
    int32_t count = 4;
    localClipPolygonToRect(poly, scratch, &count, x0, y0, x1, y1);
    if (count < 3) return;

    // Blends A from B unless either lies outside the bounds: a crossing may
    // pass a bound by the rounding of the clip.
    auto blend = [&](const Pair& p) {
        if (!(p.xA >= x0 && p.xA <= x1 && p.yA >= y0 && p.yA <= y1 && p.xB >= x0 && p.xB <= x1 && p.yB >= y0 &&
              p.yB <= y1))
            return;
        localBlendWeighted(pDst, dstStep, formatCode, int32_t(p.xA), int32_t(p.yA), int32_t(p.xB), int32_t(p.yB), p.w1,
                           p.w2);
    };

    for (int32_t i = 0; i < count; ++i) {
        const int32_t k = i + 1 == count ? 0 : i + 1;
        const double xa = poly[2 * i], ya = poly[2 * i + 1], xb = poly[2 * k], yb = poly[2 * k + 1];
        const double dx = xb - xa, dy = yb - ya;
        if (dy == 0.0 || dx == 0.0) continue;
        // Steep edges cross rows, shallow ones (45 degrees included)
        // columns: u runs over the crossed rows or columns, t is the
        // crossing's other coordinate.
        const bool steep = std::fabs(dy) > std::fabs(dx);
        const double ua = steep ? ya : xa, ub = steep ? yb : xb, ta = steep ? xa : ya;
        const double ratio = steep ? dx / dy : dy / dx;
        // The interior lies right of the direction of travel (y down) when
        // positive: left of a downward edge, below a rightward one.
        const bool forward = positive ? (steep ? dy : dx) > 0.0 : (steep ? dy : dx) < 0.0;
        const bool outerHigh = steep ? forward : !forward;
        // Rows or columns outside the bounds yield no pair: the walk stays inside them.
        const double from = std::fmax(std::ceil(std::fmin(ua, ub)), double(steep ? y0 : x0));
        const double to = std::fmin(std::floor(std::fmax(ua, ub)), double(steep ? y1 : x1));
        for (double u = from; u <= to; u += 1.0) {
            const double t = (u - ua) * ratio + ta;
            const double lo = std::floor(t), hi = std::ceil(t);
            if (lo == hi) continue;
            const double tA = outerHigh ? hi : lo, tB = outerHigh ? lo : hi;
            const double w1 = std::fabs(t - tA), w2 = std::fabs(t - tB);
            blend(steep ? Pair{tA, u, tB, u, w1, w2} : Pair{u, tA, u, tB, w1, w2});
        }
    }
}
