// Reproducible test scenes for the ray queries: random triangle soups,
// tessellated sphere fields, axis-aligned scenes and coherent eye-ray blocks.
// Everything is driven by explicit seeds, so a scene is the same on every
// run and on both targets.
#ifndef ZELT_TESTS_RAYTRACE_SCENE_GEN_HELPER_H
#define ZELT_TESTS_RAYTRACE_SCENE_GEN_HELPER_H

#include <cstdint>
#include <vector>

#include "zelt.h"

namespace zelt_test {

// A small deterministic generator (splitmix64), independent of the standard
// library's distributions.
class SceneRng {
public:
    explicit SceneRng(uint64_t seed) : s_(seed) {}
    uint64_t next();
    // Uniform in [lo, hi).
    float uniform(float lo, float hi);
    // Uniform integer in [0, n).
    int32_t below(int32_t n);

private:
    uint64_t s_;
};

// A triangle mesh in the library's input form: three floats per vertex, four
// int32 per triangle (the fourth word filled with junk, as callers may).
struct Mesh {
    std::vector<float> vert;
    std::vector<int32_t> tri;
    int32_t numVert() const { return static_cast<int32_t>(vert.size() / 3); }
    int32_t numTrngl() const { return static_cast<int32_t>(tri.size() / 4); }
    int32_t addVertex(float x, float y, float z);
    void addTriangle(int32_t i0, int32_t i1, int32_t i2);
};

// count triangles with vertices spread around random centres inside
// [-extent, extent]^3, each vertex within size of its centre.
Mesh randomSoup(uint64_t seed, int32_t count, float extent, float size);
// A field of UV spheres on a grid in the plane z = 0, about targetTriangles
// triangles in all.
Mesh sphereField(int32_t targetTriangles, uint64_t seed);
// Axis-aligned squares: for every axis, two squares perpendicular to it
// (side 2 at coordinates -1 and +1 on that axis), each made of two triangles.
Mesh axisAlignedBoxScene();
// Axis-aligned unit squares on a staircase of side x side cells and walls
// between them: many references planar on every axis, many equal extents.
Mesh staircase(int32_t side);
// The triangles of b appended to those of a.
Mesh join(const Mesh& a, const Mesh& b);

// Intersection records and scene box of a mesh, through the library.
struct SceneRecords {
    std::vector<TriangleAccel> accel;
    BoundBox box;
};
SceneRecords makeRecords(const Mesh& m);

// A block of rays, planes in separate arrays.
struct RayBlock {
    int32_t width = 0, height = 0;
    float origin[3] = {0, 0, 0};
    std::vector<float> dir[3];
    size_t size() const { return static_cast<size_t>(width) * static_cast<size_t>(height); }
};
// Eye rays of a pinhole camera at eye looking at target: directions through
// a width x height grid on an image plane at distance 1, half-extent
// halfFov (tangent), not normalised.
RayBlock eyeRays(const float eye[3], const float target[3], int32_t width, int32_t height, float halfFov);
// Rays from one origin towards random points of the box [-extent, extent]^3.
RayBlock randomRays(uint64_t seed, const float origin[3], int32_t width, int32_t height, float extent);

}  // namespace zelt_test

#endif
