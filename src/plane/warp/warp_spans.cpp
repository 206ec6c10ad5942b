// Destination row spans of the warp: the corner quadrangle clipped to the
// destination bounds one half-plane at a time, then scan-converted into one
// span of covered columns per row.
#include <cmath>
#include <cstdint>

#include "frame/frame.h"
#include "plane/warp/warp.h"

namespace {

// A pixel centre less than this far outside a left or right edge is counted in.
constexpr double kEdgeTolerance = 1e-13;

struct Box {
    double xMin, yMin, xMax, yMax;
};

Box boundingBox(const double* poly, int32_t count) {
    Box b{poly[0], poly[1], poly[0], poly[1]};
    for (int32_t i = 1; i < count; ++i) {
        const double x = poly[2 * i], y = poly[2 * i + 1];
        if (x < b.xMin) b.xMin = x;
        if (x > b.xMax) b.xMax = x;
        if (y < b.yMin) b.yMin = y;
        if (y > b.yMax) b.yMax = y;
    }
    return b;
}

// One half-plane clip.  kAxis is the clipped coordinate (0 x, 1 y); kMin
// keeps c >= line, otherwise c <= line.  The edges are walked from (last,
// first) on, so the result starts with the clipped image of vertex 1.
template <int kAxis, bool kMin>
void clipEdge(const double* in, double* out, int32_t* count, double extreme, int32_t line) {
    const double L = line;
    const int32_t n = *count;
    // Nothing lies beyond the line: copy unchanged.
    if (kMin ? extreme >= L : extreme <= L) {
        for (int32_t i = 0; i < 2 * n; ++i) out[i] = in[i];
        return;
    }
    if (n <= 0) {
        *count = 0;
        return;
    }
    auto inside = [L](double c) { return kMin ? c > L : c < L; };
    auto outside = [L](double c) { return kMin ? c < L : c > L; };
    int32_t m = 0;
    bool overflow = false;
    auto emit = [&](double c, double o) {
        if (m == kWarpPolyCapacity) {
            overflow = true;
            return;
        }
        out[2 * m + kAxis] = c;
        out[2 * m + (1 - kAxis)] = o;
        ++m;
    };
    for (int32_t i = 1; i <= n; ++i) {
        const double* va = in + 2 * (i - 1);
        const double* vb = in + 2 * (i == n ? 0 : i);
        const double ca = va[kAxis], oa = va[1 - kAxis];
        const double cb = vb[kAxis], ob = vb[1 - kAxis];
        if (!inside(ca) && outside(cb)) continue;
        if (cb == L) {
            emit(cb, ob);
        } else if (outside(ca)) {
            emit(L, ((L - ca) * (ob - oa)) / (cb - ca) + oa);
            emit(cb, ob);
        } else if (!outside(cb)) {
            emit(cb, ob);
        } else {
            emit(L, ((L - ca) * (ob - oa)) / (cb - ca) + oa);
        }
    }
    *count = overflow ? 0 : m;
}

// Double to int32 for values already known to lie inside int32 bounds
// after clamping to [lo, hi].
int32_t clampToInt(double v, int32_t lo, int32_t hi) {
    if (!(v >= lo)) return lo;  // also NaN
    if (v > hi) return hi;
    return int32_t(v);
}

// Stores one row's span, clamped into [xMin, xMax]; a NaN bound, an empty
// span or one wholly outside the bounds becomes the empty row (xMin, xMin - 1).
void storeSpan(int32_t* span, double xs, double xe, int32_t xMin, int32_t xMax) {
    if (!(xs <= xe) || xs > xMax || xe < xMin) {
        span[0] = xMin;
        span[1] = xMin - 1;
        return;
    }
    span[0] = clampToInt(xs, xMin, xMax);
    span[1] = clampToInt(xe, xMin, xMax);
}

// Span bounds of an edge crossing at x: the first column at or right of x
// (widened by the tolerance), the last column at or left of it.
double spanStart(double x) {
    double c = std::ceil(x);
    if ((1.0 + x) - c < kEdgeTolerance) c -= 1.0;
    return c;
}
double spanEnd(double x) {
    double f = std::floor(x);
    if ((1.0 - x) + f < kEdgeTolerance) f += 1.0;
    return f;
}

// One boundary chain of the scan conversion: its current edge.
struct Chain {
    int32_t end;          // index of the edge's end vertex
    double xs, ys, slope;  // start vertex and dx/dy of the edge
};

}  // namespace

void localClipPolygonEdgeYMin(const double* in, double* out, int32_t* count, double extreme, int32_t line) {
    clipEdge<1, true>(in, out, count, extreme, line);
}
void localClipPolygonEdgeYMax(const double* in, double* out, int32_t* count, double extreme, int32_t line) {
    clipEdge<1, false>(in, out, count, extreme, line);
}
void localClipPolygonEdgeXMin(const double* in, double* out, int32_t* count, double extreme, int32_t line) {
    clipEdge<0, true>(in, out, count, extreme, line);
}
void localClipPolygonEdgeXMax(const double* in, double* out, int32_t* count, double extreme, int32_t line) {
    clipEdge<0, false>(in, out, count, extreme, line);
}

void localClipPolygonToRect(double* poly, double* scratch, int32_t* count, int32_t x0, int32_t y0, int32_t x1,
                            int32_t y1) {
    if (*count <= 0) {
        *count = 0;
        return;
    }
    const Box b = boundingBox(poly, *count);
    // Disjoint boxes (touching is not disjoint): nothing left.
    if (y0 > b.yMax || b.yMin > y1 || x0 > b.xMax || b.xMin > x1) {
        *count = 0;
        return;
    }
    // Wholly inside: unchanged.
    if (b.yMin >= y0 && b.yMax <= y1 && b.xMax <= x1 && b.xMin >= x0) return;

    localClipPolygonEdgeYMin(poly, scratch, count, b.yMin, y0);
    localClipPolygonEdgeYMax(scratch, poly, count, b.yMax, y1);
    localClipPolygonEdgeXMin(poly, scratch, count, b.xMin, x0);
    localClipPolygonEdgeXMax(scratch, poly, count, b.xMax, x1);

    // Drop consecutive duplicates (the last is not compared with the first).
    int32_t n = *count;
    for (int32_t i = 1; i < n;) {
        if (poly[2 * i] == poly[2 * i - 2] && poly[2 * i + 1] == poly[2 * i - 1]) {
            for (int32_t j = i; j + 1 < n; ++j) {
                poly[2 * j] = poly[2 * j + 2];
                poly[2 * j + 1] = poly[2 * j + 3];
            }
            --n;
        } else {
            ++i;
        }
    }
    *count = n;
}

void localScanConvertPolygon(const double* poly, int32_t count, int32_t positive, int32_t firstRow, int32_t lastRow,
                             int32_t xMin, int32_t xMax, int32_t* spans) {
    const int64_t rows = int64_t(lastRow) - firstRow + 1;
    for (int64_t k = 0; k < rows; ++k) {
        spans[2 * k] = xMin;
        spans[2 * k + 1] = xMin - 1;
    }
    auto X = [poly](int32_t i) { return poly[2 * i]; };
    auto Y = [poly](int32_t i) { return poly[2 * i + 1]; };
    // The span of row r, or null when r lies outside firstRow..lastRow.
    auto spanOf = [&](double r) -> int32_t* {
        if (!(r >= firstRow && r <= lastRow)) return nullptr;
        return spans + 2 * (int64_t(r) - firstRow);
    };

    // Top vertex: the first with the smallest y.
    int32_t t = 0;
    for (int32_t i = 1; i < count; ++i)
        if (Y(i) < Y(t)) t = i;
    double r = std::ceil(Y(t));

    if (count == 1) {
        if (int32_t* s = spanOf(r)) storeSpan(s, std::floor(X(0)), std::floor(X(0)), xMin, xMax);
        return;
    }
    // Stands when no band below covers the first row (all edges horizontal).
    if (int32_t* s = spanOf(r)) {
        const double lo = X(0) < X(1) ? X(0) : X(1), hi = X(0) < X(1) ? X(1) : X(0);
        storeSpan(s, std::ceil(lo), std::floor(hi), xMin, xMax);
    }

    // Moves a chain one edge on (dir -1 backwards, +1 forwards), skipping
    // horizontal edges; false when a skipped edge ends at the other chain's
    // end vertex (the polygon is done) or every edge is horizontal.
    auto advance = [&](Chain& c, int32_t dir, int32_t otherEnd) {
        int32_t v = c.end;
        for (int32_t guard = 0; guard < count; ++guard) {
            const int32_t next = dir < 0 ? (v == 0 ? count - 1 : v - 1) : (v == count - 1 ? 0 : v + 1);
            const double dy = Y(next) - Y(v);
            if (dy == 0.0) {
                if (next == otherEnd) return false;
                v = next;
                continue;
            }
            c.end = next;
            c.xs = X(v);
            c.ys = Y(v);
            c.slope = (X(next) - X(v)) / dy;
            return true;
        }
        return false;
    };

    Chain A{t, X(t), Y(t), 0.0}, B{t, X(t), Y(t), 0.0};
    // Chain A runs left of B for clockwise polygons (y growing downwards).
    Chain& left = positive ? A : B;
    Chain& right = positive ? B : A;
    // Each round advances at least one chain by one edge: a convex polygon
    // is done within count rounds; the bound keeps a dented one finite.
    for (int32_t round = 0; round <= 2 * count; ++round) {
        const double aEndY = Y(A.end);
        if (Y(B.end) >= Y(A.end) && !advance(A, -1, B.end)) return;
        if (aEndY >= Y(B.end) && !advance(B, +1, A.end)) return;

        const double bottom = std::floor(Y(A.end) < Y(B.end) ? Y(A.end) : Y(B.end));
        double from = r < firstRow ? double(firstRow) : r;
        double to = bottom > lastRow ? double(lastRow) : bottom;
        for (double rr = from; rr <= to; rr += 1.0) {
            const double xl = left.xs + left.slope * (rr - left.ys);
            const double xr = right.xs + right.slope * (rr - right.ys);
            storeSpan(spans + 2 * (int64_t(rr) - firstRow), spanStart(xl), spanEnd(xr), xMin, xMax);
        }
        r = bottom + 1.0;
        if (A.end == B.end) return;
    }
}

int32_t localWarpAffineRowRanges(const double quad[8], ImageBounds bounds, int32_t positive, int32_t** pRowSpans,
                                 int32_t* pFirstRow, int32_t* pLastRow) {
    double poly[2 * kWarpPolyCapacity], scratch[2 * kWarpPolyCapacity];
    for (int i = 0; i < 8; ++i) poly[i] = quad[i];
    int32_t count = 4;
    localClipPolygonToRect(poly, scratch, &count, bounds.x0, bounds.y0, bounds.x1, bounds.y1);
    if (count <= 0) return kSpansEmpty;

    // Rows and columns of the clipped polygon's box, kept inside the bounds
    // (a clipped vertex may lie an ulp outside them).
    const Box b = boundingBox(poly, count);
    const int32_t firstRow = clampToInt(std::ceil(b.yMin), bounds.y0, bounds.y1);
    const int32_t lastRow = clampToInt(std::floor(b.yMax), bounds.y0, bounds.y1);
    *pFirstRow = firstRow;
    *pLastRow = lastRow;
    if (std::ceil(b.yMin) > std::floor(b.yMax) || std::ceil(b.yMin) > bounds.y1 || std::floor(b.yMax) < bounds.y0)
        return kSpansEmpty;
    if (std::ceil(b.xMin) > std::floor(b.xMax)) return kSpansEmpty;

    // Two int32 a row; a byte count beyond int32 is refused without a call.
    const int64_t rows = int64_t(lastRow) - firstRow + 1;
    if (rows * 8 > INT32_MAX) return kSpansNoMemory;
    int32_t* spans = static_cast<int32_t*>(ownAllocArray4(int32_t(rows * 2)));
    if (spans == nullptr) return kSpansNoMemory;
    localScanConvertPolygon(poly, count, positive, firstRow, lastRow, bounds.x0, bounds.x1, spans);
    *pRowSpans = spans;
    return kSpansMade;
}
