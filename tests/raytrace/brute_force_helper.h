// Double-precision brute-force reference for ray/triangle queries: every
// triangle is tested, no acceleration structure.  Besides the nearest hit it
// reports how close the ray passes to an edge and to a second hit, so tests
// can leave out rays whose answer is legitimately ambiguous in float32.
#ifndef ZELT_TESTS_RAYTRACE_BRUTE_FORCE_HELPER_H
#define ZELT_TESTS_RAYTRACE_BRUTE_FORCE_HELPER_H

#include <cstdint>
#include <vector>

namespace zelt_test {

struct RefHit {
    int32_t tri = -1;      // nearest triangle, or -1
    double t = 0;          // ray parameter of the hit
    double u = 0, v = 0;   // weights of vertices i0 and i1
    // Smallest distance, in barycentric weights, between the ray's crossing
    // point and a triangle's boundary, over the triangles crossed within the
    // segment (inside or outside them; 1 when none comes closer).
    double edgeMargin = 1;
    // Relative gap between the nearest and the next hit's t (1 when none).
    double secondGap = 1;
};

struct RefRay {
    double o[3];
    double d[3];
};

// Intersection of one ray with one triangle (both faces).  Returns false when
// the ray misses the triangle's plane region; otherwise t and the weights
// wa (of i0), wb (of i1), wc (of i2) that sum to 1 (they may be negative).
bool refRayTriangle(const float* vert, const int32_t* tri, int32_t index, const RefRay& ray, double* t,
                    double* wa, double* wb, double* wc);

// Nearest hit with tMin < t < tMax over all triangles.
RefHit refNearest(const float* vert, const int32_t* tri, int32_t numTrngl, const RefRay& ray, double tMin,
                  double tMax);

// All hits with tMin < t < tMax, sorted by t (triangle, t).
struct RefLayerHit {
    int32_t tri;
    double t;
};
std::vector<RefLayerHit> refAllHits(const float* vert, const int32_t* tri, int32_t numTrngl, const RefRay& ray,
                                    double tMin, double tMax);

}  // namespace zelt_test

#endif
