/*
 * Solves each ray and triangle pair directly in double precision, with no culling, to give
 * expected answers to compare against. refRayTriangle finds where the ray meets the triangle's
 * plane and returns the ray parameter and three weights, without judging whether the point lies
 * inside. refNearest and refAllHits loop over all triangles with it and apply the inside and range
 * tests themselves.
 */
#include "raytrace/brute_force_helper.h"

#include <algorithm>
#include <cmath>

namespace zelt_test {

namespace {
void load(const float* vert, int32_t i, double p[3]) {
    for (int a = 0; a < 3; ++a) p[a] = vert[3 * static_cast<size_t>(i) + a];
}
void cross(const double a[3], const double b[3], double r[3]) {
    r[0] = a[1] * b[2] - a[2] * b[1];
    r[1] = a[2] * b[0] - a[0] * b[2];
    r[2] = a[0] * b[1] - a[1] * b[0];
}
double dot(const double a[3], const double b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
}  // namespace

bool refRayTriangle(const float* vert, const int32_t* tri, int32_t index, const RefRay& ray, double* t,
                    double* wa, double* wb, double* wc) {
    // Each triangle takes four ints, of which the first three are vertex indices and the fourth is
    // not read. Widening before the multiply keeps large indices from overflowing.
    const int32_t* q = tri + 4 * static_cast<size_t>(index);
    double A[3], B[3], C[3];
    load(vert, q[0], A);
    load(vert, q[1], B);
    load(vert, q[2], C);
    // Solve O + t d = C + wa (A - C) + wb (B - C) by Cramer's rule.
    double e1[3], e2[3], s[3];
    for (int a = 0; a < 3; ++a) {
        e1[a] = A[a] - C[a];
        e2[a] = B[a] - C[a];
        s[a] = ray.o[a] - C[a];
    }
    double n[3];
    cross(e1, e2, n);
    // A zero normal means the corners are collinear or coincide, so there is no plane to cross.
    if (dot(n, n) == 0.0) return false;
    const double den = -dot(ray.d, n);
    if (den == 0.0) return false;
    *t = dot(s, n) / den;
    // wa = det(s, e2, -d) / det(e1, e2, -d), wb = det(e1, s, -d) / det(...)
    double e2xd[3], dxe1[3];
    cross(e2, ray.d, e2xd);
    cross(ray.d, e1, dxe1);
    const double det = dot(e1, e2xd);
    // Mathematically det is -den, but its products are grouped differently, so it can round to
    // zero on its own.
    if (det == 0.0) return false;
    *wa = dot(s, e2xd) / det;
    *wb = dot(s, dxe1) / det;
    *wc = 1.0 - *wa - *wb;
    return true;
}

RefHit refNearest(const float* vert, const int32_t* tri, int32_t numTrngl, const RefRay& ray, double tMin,
                  double tMax) {
    RefHit h;
    double second = INFINITY;
    for (int32_t i = 0; i < numTrngl; ++i) {
        double t, wa, wb, wc;
        if (!refRayTriangle(vert, tri, i, ray, &t, &wa, &wb, &wc)) continue;
        // Distance of the crossing point from the triangle's boundary, in
        // weights: positive inside, negative outside.
        const double m = std::min({wa, wb, wc});
        const bool inside = m >= 0;
        // The range is widened by 1e-3 so that a crossing just past either end still lowers
        // edgeMargin, though it cannot become a hit.
        if (!(t > tMin - 1e-3 && t < tMax + 1e-3)) continue;
        // Runs before the inside test so that near misses count: weights (-0.01, 0.5, 0.51) give a
        // margin of 0.01 and no hit.
        if (std::fabs(m) < h.edgeMargin) h.edgeMargin = std::fabs(m);
        if (!inside || !(t > tMin && t < tMax)) continue;
        if (h.tri < 0 || t < h.t) {
            // The old nearest becomes the runner-up. Hits at t = 5, 3, 4 leave h.t = 3 and second
            // first 5, then 4, a gap of 1/3.
            if (h.tri >= 0) second = h.t;
            h.tri = i;
            h.t = t;
            h.u = wa;
            h.v = wb;
        } else if (t < second) {
            second = t;
        }
    }
    if (h.tri >= 0 && std::isfinite(second)) h.secondGap = (second - h.t) / std::max(std::fabs(h.t), 1e-30);
    return h;
}

std::vector<RefLayerHit> refAllHits(const float* vert, const int32_t* tri, int32_t numTrngl, const RefRay& ray,
                                    double tMin, double tMax) {
    std::vector<RefLayerHit> hits;
    for (int32_t i = 0; i < numTrngl; ++i) {
        double t, wa, wb, wc;
        if (!refRayTriangle(vert, tri, i, ray, &t, &wa, &wb, &wc)) continue;
        if (wa >= 0 && wb >= 0 && wc >= 0 && t > tMin && t < tMax) hits.push_back({i, t});
    }
    // The order of hits with equal t is unspecified, since std::sort is not stable.
    std::sort(hits.begin(), hits.end(), [](const RefLayerHit& a, const RefLayerHit& b) { return a.t < b.t; });
    return hits;
}

}  // namespace zelt_test
