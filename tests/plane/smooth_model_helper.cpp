/*
 * Computes, pixel by pixel in scalar arithmetic, what an edge-smoothing remap writes for the
 * nearest, linear and two cubic columns. Both entry points sort each map point the same way: NaN,
 * or more than one pixel outside the region, leaves the pixel alone; a point in the one-pixel band
 * blends a sample at the region's edge with the value already in dst; a point inside is
 * interpolated. The destination must therefore hold its earlier contents before the call. The
 * cubic path derives weights, sums a 4 x 4 block in an order chosen by row type and layout, and
 * stores through one of two rounding rules.
 */
#include "plane/smooth_model_helper.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>
#include <utility>

namespace smooth_model {

namespace {

// trunc(v) for v >= 0, kept at most at limit.
template <class M>
int32_t modelTrunc(M v, int32_t limit) {
    // The limit is compared in double before the cast, so a value too large for int32_t never
    // reaches the conversion.
    const double t = std::trunc(static_cast<double>(v));
    return t > limit ? limit : static_cast<int32_t>(t);
}

// Floating-point addition is not associative, so each grouping can end in different last bits; a
// bit-for-bit comparison needs the matching one.
enum class Order { kPairs, kCrossed, kInOrder };

template <class M>
M add4(Order o, M a0, M a1, M a2, M a3) {
    switch (o) {
        case Order::kPairs: return (a0 + a1) + (a2 + a3);
        case Order::kCrossed: return (a0 + a2) + (a1 + a3);
        default: return ((a0 + a1) + a2) + a3;
    }
}

// The member tables' sum orders: (row products, weighted rows).
std::pair<Order, Order> memberOrders(const RowInfo& ri) {
    // A single-element row such as C1 is grouped with the planar rows here, although the border
    // path of cubicModel tests isPlanar alone.
    const bool one = isPlanar(ri) || ri.elements == 1;
    if (ri.type == kRemap64f) return one ? std::make_pair(Order::kCrossed, Order::kCrossed)
                                         : std::make_pair(Order::kInOrder, Order::kInOrder);
    return {Order::kPairs, one ? Order::kCrossed : Order::kPairs};
}

// Both limits mean something for integer rows only; insideStore and edgeStore return float values
// before asking for them.
double typeLo(const RowInfo& ri) { return ri.type == kRemap16s ? -32768.0 : 0.0; }
double typeHi(const RowInfo& ri) { return ri.type == kRemap8u ? 255.0 : (ri.type == kRemap16s ? 32767.0 : 65535.0); }

// Inside store of the working-precision paths: nearest even, saturated.
double insideStore(const RowInfo& ri, double v) {
    if (!isInteger(ri)) return v;
    // Rounds first, then clamps: on an 8u row 2.5 gives 2, 3.5 gives 4 and a cubic overshoot of
    // 260.2 gives 255.
    return std::min(std::max(std::nearbyint(v), typeLo(ri)), typeHi(ri));
}

// Weights of the cubic through nodes -1, 0, 1 and 2, with t measured from the second node. At t =
// 0.25 they are -0.0546875, 0.8203125, 0.2734375 and -0.0390625, which add up to 1.
template <class M>
void lagrangeWeightsModel(M t, M w[4], bool exact) {
    if (!exact) {
        w[0] = -t * (t - 1) * (t - 2) / 6;
        w[1] = (t + 1) * (t - 1) * (t - 2) / 2;
        w[2] = -(t + 1) * t * (t - 2) / 2;
        w[3] = (t + 1) * t * (t - 1) / 6;
        return;
    }
    // Algebraically the same polynomials as above, but 1/6 and 1/3 are rounded to M before they
    // multiply, so the results can differ from the divided form in the last bits.
    const M sixth = M(1) / M(6), third = M(1) / M(3);
    const M t2 = t * t, h = t * M(0.5), s6 = t * sixth, s3 = t * third;
    w[0] = t2 * (M(0.5) - s6) - s3;
    w[1] = (t2 - M(1)) * (h - M(1));
    w[2] = h * (t - t2) + t;
    w[3] = (t2 - M(1)) * s6;
}

// Same node layout as the Lagrange weights, but t is the fraction after the truncated index. At t
// = 0 the weights are 0, 1, 0, 0, so a point on a pixel returns that pixel.
template <class M>
void catmullWeightsModel(M t, M w[4], bool exact) {
    if (!exact) {
        w[0] = -t * (t - 1) * (t - 1) / 2;
        w[1] = (3 * t * t * t - 5 * t * t + 2) / 2;
        w[2] = (-3 * t * t * t + 4 * t * t + t) / 2;
        w[3] = t * t * (t - 1) / 2;
        return;
    }
    // Shares g = t(t - 1)/2 between the outer weights: w[0] is -g(t - 1) and w[3] is g * t.
    // Expanding or regrouping these changes the rounding.
    const M h = t * M(0.5), m = t + M(-1), g = m * h, q = (t * t) * M(3);
    w[0] = (g * m) * M(-1);
    w[1] = (q - t * M(5)) * h + M(1);
    w[2] = ((t * M(4) - q) + M(1)) * h;
    w[3] = g * t;
}

// The edge-pixel weights in double from a fraction of the member's map
// precision (float: u * u formed in float for w0).
template <class F>
void edgeWeightsModel(F f, double w[4]) {
    const double u = f;
    // Both branches expand to -t(t - 1)^2 / 2. The float one adds a square already rounded to
    // float, so even with double arithmetic around it w[0] carries that float rounding.
    if (std::is_same_v<F, float>) w[0] = (((-0.5 * u) * u) - 0.5) * u + static_cast<double>(static_cast<float>(f * f));
    else w[0] = ((((-0.5 * u) * u) + u) - 0.5) * u;
    w[1] = ((1.5 * u - 2.5) * u) * u + 1;
    w[2] = ((((-1.5 * u) * u) + (u + u)) + 0.5) * u;
    w[3] = ((u * u - u) * u) * 0.5;
}

double edgeStore(const RowInfo& ri, double v) {
    if (ri.type == kRemap64f) return v;
    if (ri.type == kRemap32f) return std::fabs(v) < 1.1754943508222875e-38 ? 0.0 : double(float(v));
    if (v > typeHi(ri)) return typeHi(ri);
    if (v < typeLo(ri)) return typeLo(ri);
    return std::floor(v + 0.5);
}

// The 4 x 4 block at (x0 + k, y0 + r) (columns cols[k], rows rows[r]) with
// the two weight sets, value v of the pixel.
template <class M>
M blockSum(const Image& src, const int32_t cols[4], const int32_t rows[4], const M wx[4], const M wy[4], int32_t v,
           Order ro, Order po) {
    // Each row is weighted and summed along x first, then the four row sums are weighted along y.
    // ro orders the additions inside a row and po those between rows.
    M r[4];
    for (int k = 0; k < 4; ++k) {
        M p[4];
        for (int c = 0; c < 4; ++c) p[c] = wx[c] * M(src.get(cols[c], rows[k], v));
        r[k] = add4(ro, p[0], p[1], p[2], p[3]);
    }
    return add4(po, r[0] * wy[0], r[1] * wy[1], r[2] * wy[2], r[3] * wy[3]);
}

}  // namespace

// Column 0 selects nearest; any other value takes the bilinear path. The bilinear index needs
// xLast and yLast of at least 1, since it reads the sample after ix and iy.
template <class M>
void nearestLinearModel(int32_t column, const Image& src, const Remap2DBounds& b, const Map& mx, const Map& my,
                        Image& dst, int32_t dw, int32_t dh) {
    const RowInfo ri = src.info();
    const M x0 = M(b.xMin), y0 = M(b.yMin), x1 = M(b.xMax), y1 = M(b.yMax);
    for (int32_t j = 0; j < dh; ++j)
        for (int32_t i = 0; i < dw; ++i) {
            const M x = static_cast<M>(mx.get(i, j)), y = static_cast<M>(my.get(i, j));
            if (std::isnan(x) || std::isnan(y)) continue;
            // Strict comparisons keep a point exactly one pixel out in the band, where w is 1.
            // Infinities are dropped here.
            if (x < x0 - M(1) || y < y0 - M(1) || x > x1 + M(1) || y > y1 + M(1)) continue;
            if (x < x0 || y < y0 || x > x1 || y > y1) {
                // Band.
                int32_t sx, sy;
                // An axis on which the point is inside keeps weight 1, so the product wx * wy
                // below is just the other axis's weight.
                M wx = 1, wy = 1;
                if (x < x0) sx = b.xMin, wx = x0 - x;
                else if (x > x1) sx = b.xMax, wx = x - x1;
                else sx = modelTrunc(x, b.xMax);
                if (y < y0) sy = b.yMin, wy = y0 - y;
                else if (y > y1) sy = b.yMax, wy = y - y1;
                else sy = modelTrunc(y, b.yMax);
                const bool ox = x < x0 || x > x1, oy = y < y0 || y > y1;
                // w is the share of the old destination value. With both axes out by 0.5 it is 1 -
                // 0.5 * 0.5 = 0.75, leaving a quarter for the source sample.
                const M w = ox && oy ? M(1) - (M(1) - wx) * (M(1) - wy) : wx * wy;
                for (int32_t v = 0; v < ri.values; ++v) {
                    const M s = M(src.get(sx, sy, v)), d = M(dst.get(i, j, v));
                    // At w = 1 this is s + (d - s), which need not return d: in float, s = 1e8 and
                    // d = 1 give 0. Writing it as a plain weighted sum would change such results.
                    const M r = s + (d - s) * w;
                    // With s = 11, d = 12 and w = 0.5 the blend is 11.5: planar rows store 11,
                    // interleaved ones 12. No clamp is needed, because w stays within 0 to 1 and
                    // the blend between s and d.
                    if (!isInteger(ri)) dst.set(i, j, v, r);
                    else dst.set(i, j, v, ri.planes > 1 ? std::trunc(double(r)) : std::nearbyint(double(r)));
                }
                continue;
            }
            if (column == 0) {
                const int32_t ix = modelTrunc<M>(x + M(0.5), b.xMax), iy = modelTrunc<M>(y + M(0.5), b.yMax);
                // Copies the element's bytes instead of going through get and set, so no
                // conversion or rounding touches the sample.
                for (int32_t v = 0; v < ri.values; ++v)
                    std::memcpy(dst.at(plane(ri, v), i, j, element(ri, v)), src.at(plane(ri, v), ix, iy, element(ri, v)),
                                ri.elemSize);
                continue;
            }
            // The clamp uses xLast, not xMax, so the right neighbour may lie beyond the region. At
            // x = xLast = 9 the index is 8 and fx is 1, which avoids reading column 10.
            const int32_t ix = std::min(modelTrunc(x, b.xLast), b.xLast - 1);
            const int32_t iy = std::min(modelTrunc(y, b.yLast), b.yLast - 1);
            const M fx = x - M(ix), fy = y - M(iy);
            for (int32_t v = 0; v < ri.values; ++v) {
                const M p00 = M(src.get(ix, iy, v)), p10 = M(src.get(ix + 1, iy, v));
                const M p01 = M(src.get(ix, iy + 1, v)), p11 = M(src.get(ix + 1, iy + 1, v));
                const M top = p00 + (p10 - p00) * fx;
                const M bottom = p01 + (p11 - p01) * fx;
                const M r = top + (bottom - top) * fy;
                dst.set(i, j, v, isInteger(ri) ? std::nearbyint(double(r)) : double(r));
            }
        }
}

// Column 2 selects Lagrange; any other value takes the Catmull-Rom path. The Lagrange block is
// shifted rather than clamped, so it needs xLast and yLast of at least 3.
template <class M>
void cubicModel(int32_t column, const Image& src, const Remap2DBounds& b, const Map& mx, const Map& my, Image& dst,
                int32_t dw, int32_t dh, CubicModelOptions opt) {
    const RowInfo ri = src.info();
    std::pair<Order, Order> orders = memberOrders(ri);
    // Only the order between rows is altered, so the change reaches the Lagrange and inner
    // Catmull-Rom sums but neither the band nor the border path.
    if (opt.swapOrders) orders.second = orders.second == Order::kCrossed ? Order::kPairs : Order::kCrossed;
    const M x0 = M(b.xMin), y0 = M(b.yMin), x1 = M(b.xMax), y1 = M(b.yMax);
    for (int32_t j = 0; j < dh; ++j)
        for (int32_t i = 0; i < dw; ++i) {
            // Points are read in the map's own precision.
            const M x = ri.mapSize == 4 ? M(float(mx.get(i, j))) : M(mx.get(i, j));
            const M y = ri.mapSize == 4 ? M(float(my.get(i, j))) : M(my.get(i, j));
            if (std::isnan(x) || std::isnan(y)) continue;
            if (x < x0 - M(1) || y < y0 - M(1) || x > x1 + M(1) || y > y1 + M(1)) continue;
            if (x < x0 || y < y0 || x > x1 || y > y1) {
                int32_t sx, sy;
                M wx = 1, wy = 1;
                const bool ox = x < x0 || x > x1, oy = y < y0 || y > y1;
                // No limit is needed on the truncation: it runs only when x lies between xMin and
                // xMax.
                sx = x < x0 ? b.xMin : (x > x1 ? b.xMax : int32_t(std::trunc(double(x))));
                sy = y < y0 ? b.yMin : (y > y1 ? b.yMax : int32_t(std::trunc(double(y))));
                if (x < x0) wx = x0 - x;
                else if (x > x1) wx = x - x1;
                if (y < y0) wy = y0 - y;
                else if (y > y1) wy = y - y1;
                const M w = ox && oy ? M(1) - (M(1) - wx) * (M(1) - wy) : (ox ? wx : wy);
                for (int32_t v = 0; v < ri.values; ++v) {
                    const M s = M(src.get(sx, sy, v)), d = M(dst.get(i, j, v));
                    const M r = s + (d - s) * w;
                    if (!isInteger(ri)) dst.set(i, j, v, double(r));
                    else dst.set(i, j, v, isPlanar(ri) ? std::trunc(double(r)) : std::nearbyint(double(r)));
                }
                continue;
            }
            int32_t cols[4], rows[4];
            M wx[4], wy[4];
            if (column == 2) {  // Lagrange
                auto start = [](M v, int32_t last) {
                    // Slides the block to stay in the image. With last = 9, x = 4.5 starts at 3, x
                    // = 0.25 at 0 and x = 8.5 at 6.
                    const int32_t c = std::min(int32_t(std::trunc(double(v))), last - 2);
                    return c > 0 ? c - 1 : c;
                };
                const int32_t sx = start(x, b.xLast), sy = start(y, b.yLast);
                // The fraction is taken from the block's second column, so a shifted block gives t
                // outside 0 to 1: with xLast = 9, x = 8.5 has t = 1.5 and x = 0.25 has t = -0.75.
                lagrangeWeightsModel<M>((x - M(sx)) - M(1), wx, opt.exact);
                lagrangeWeightsModel<M>((y - M(sy)) - M(1), wy, opt.exact);
                for (int k = 0; k < 4; ++k) cols[k] = sx + k, rows[k] = sy + k;
                for (int32_t v = 0; v < ri.values; ++v)
                    dst.set(i, j, v, insideStore(ri, double(blockSum(src, cols, rows, wx, wy, v, orders.first,
                                                                     orders.second))));
                continue;
            }
            // Catmull-Rom: the index and fraction in the map precision.
            const M nudge = ri.mapSize == 4 ? M(1e-7f) : M(1e-7);
            // The nudge lifts a coordinate just below an integer onto it: a double 2.99999995 gets
            // index 3 and a slightly negative tx, since tx is taken from the unnudged x. In
            // float32 the sum rounds back to x from 2 upwards, where neighbouring values are over
            // 2e-7 apart.
            const int32_t ix = int32_t(std::trunc(double(ri.mapSize == 4 ? M(float(x + nudge)) : x + nudge)));
            const int32_t iy = int32_t(std::trunc(double(ri.mapSize == 4 ? M(float(y + nudge)) : y + nudge)));
            const M tx = x - M(ix), ty = y - M(iy);
            // All 16 taps must exist without clamping. With xLast = 9 that means ix from 1 to 7;
            // failing on one axis sends both through the border path.
            if (ix >= 1 && ix <= b.xLast - 2 && iy >= 1 && iy <= b.yLast - 2) {
                catmullWeightsModel<M>(tx, wx, opt.exact);
                catmullWeightsModel<M>(ty, wy, opt.exact);
                for (int k = 0; k < 4; ++k) cols[k] = ix - 1 + k, rows[k] = iy - 1 + k;
                for (int32_t v = 0; v < ri.values; ++v)
                    dst.set(i, j, v, insideStore(ri, double(blockSum(src, cols, rows, wx, wy, v, orders.first,
                                                                     orders.second))));
                continue;
            }
            for (int k = 0; k < 4; ++k) {
                // Repeats the edge sample for missing taps: ix = 0 reads columns 0, 0, 1, 2, and
                // with xLast = 9, ix = 9 reads 8, 9, 9, 9.
                cols[k] = std::min(std::max(ix - 1 + k, 0), b.xLast);
                rows[k] = std::min(std::max(iy - 1 + k, 0), b.yLast);
            }
            double ex[4], ey[4];
            if (!opt.exact) {
                catmullWeightsModel<double>(double(tx), ex, false);
                catmullWeightsModel<double>(double(ty), ey, false);
            } else if (ri.mapSize == 4) {
                edgeWeightsModel<float>(float(tx), ex);
                edgeWeightsModel<float>(float(ty), ey);
            } else {
                edgeWeightsModel<double>(double(tx), ex);
                edgeWeightsModel<double>(double(ty), ey);
            }
            for (int32_t v = 0; v < ri.values; ++v) {
                // The border path sums in double whatever M is, and always left to right within a
                // row.
                double r[4];
                for (int k = 0; k < 4; ++k) {
                    double p[4];
                    for (int c = 0; c < 4; ++c) p[c] = ex[c] * src.get(cols[c], rows[k], v);
                    r[k] = ((p[0] + p[1]) + p[2]) + p[3];
                }
                // The interleaved sum begins with the last row and then takes rows 0, 1 and 2; C1
                // follows it too.
                const double val = isPlanar(ri) ? ((r[0] * ey[0] + r[1] * ey[1]) + r[2] * ey[2]) + r[3] * ey[3]
                                                : ((r[3] * ey[3] + r[0] * ey[0]) + r[1] * ey[1]) + r[2] * ey[2];
                dst.set(i, j, v, opt.exact ? edgeStore(ri, val) : insideStore(ri, val));
            }
        }
}

// The template bodies are visible only in this source, so callers can link against just the
// instantiations listed here; another M needs its own line.
template void nearestLinearModel<float>(int32_t, const Image&, const Remap2DBounds&, const Map&, const Map&, Image&,
                                        int32_t, int32_t);
template void nearestLinearModel<double>(int32_t, const Image&, const Remap2DBounds&, const Map&, const Map&, Image&,
                                         int32_t, int32_t);
template void cubicModel<float>(int32_t, const Image&, const Remap2DBounds&, const Map&, const Map&, Image&, int32_t,
                                int32_t, CubicModelOptions);
template void cubicModel<double>(int32_t, const Image&, const Remap2DBounds&, const Map&, const Map&, Image&, int32_t,
                                 int32_t, CubicModelOptions);

}  // namespace smooth_model
