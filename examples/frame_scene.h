// The built-in scene and camera of the ray-traced frame: a ground plane and
// a field of tessellated spheres, seen from above and in front.  Shared by the
// example program and the benchmark that traces the same rays.
#ifndef ZELT_EXAMPLES_FRAME_SCENE_H
#define ZELT_EXAMPLES_FRAME_SCENE_H

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace frame_scene {

// ---------------------------------------------------------------------------
// Scene: a ground plane and a field of tessellated spheres.
// ---------------------------------------------------------------------------
struct Scene {
    std::vector<float> vert;      // x, y, z per vertex
    std::vector<float> vertNorm;  // unit normal per vertex, numbered like the vertices
    std::vector<int32_t> tri;     // i0, i1, i2, material per triangle
    int32_t numTri() const { return static_cast<int32_t>(tri.size() / 4); }
    int32_t numVert() const { return static_cast<int32_t>(vert.size() / 3); }
};

inline int32_t addVertex(Scene& s, float x, float y, float z, float nx, float ny, float nz) {
    s.vert.insert(s.vert.end(), {x, y, z});
    s.vertNorm.insert(s.vertNorm.end(), {nx, ny, nz});
    return s.numVert() - 1;
}

inline void addTriangle(Scene& s, int32_t a, int32_t b, int32_t c, int32_t material) {
    s.tri.insert(s.tri.end(), {a, b, c, material});
}

inline Scene makeScene(int targetTriangles) {
    Scene s;
    // Ground: a 40 x 40 grid of quads at y = 0 (material 0).
    const int g = 40;
    const float half = 30.0f;
    int32_t base = s.numVert();
    for (int j = 0; j <= g; ++j)
        for (int i = 0; i <= g; ++i)
            addVertex(s, -half + 2 * half * i / g, 0.0f, -half + 2 * half * j / g, 0, 1, 0);
    for (int j = 0; j < g; ++j)
        for (int i = 0; i < g; ++i) {
            int32_t v = base + j * (g + 1) + i;
            addTriangle(s, v, v + g + 1, v + 1, 0);
            addTriangle(s, v + 1, v + g + 1, v + g + 2, 0);
        }
    // Spheres on a 6 x 6 grid, each a cube whose faces are n x n grids pushed
    // out onto the sphere (only square roots: the scene is the same bits on
    // every target); their tessellation follows the triangle budget.
    const int grid = 6, spheres = grid * grid;
    const int perSphere = std::max(12, (targetTriangles - s.numTri()) / spheres);
    const int n = std::max(1, static_cast<int>(std::lround(std::sqrt(perSphere / 12.0))));
    // Face f: the axis it faces and the two axes of its grid.
    const int axes[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 2, 0}, {1, 0, 2}, {2, 0, 1}, {2, 1, 0}};
    for (int sj = 0; sj < grid; ++sj)
        for (int si = 0; si < grid; ++si) {
            const float r = 1.0f + 0.35f * ((si * 7 + sj * 3) % 4);
            const float centre[3] = {-15.0f + 6.0f * si, r, -15.0f + 6.0f * sj};
            const int32_t material = 1 + (si + sj * grid) % 5;
            for (int f = 0; f < 6; ++f) {
                const float side = (f & 1) ? -1.0f : 1.0f;
                base = s.numVert();
                for (int j = 0; j <= n; ++j)
                    for (int i = 0; i <= n; ++i) {
                        float q[3];
                        q[axes[f][0]] = side;
                        q[axes[f][1]] = -1.0f + 2.0f * i / n;
                        q[axes[f][2]] = -1.0f + 2.0f * j / n;
                        const float len = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2]);
                        const float nx = q[0] / len, ny = q[1] / len, nz = q[2] / len;
                        addVertex(s, centre[0] + r * nx, centre[1] + r * ny, centre[2] + r * nz, nx, ny, nz);
                    }
                for (int j = 0; j < n; ++j)
                    for (int i = 0; i < n; ++i) {
                        const int32_t v = base + j * (n + 1) + i;
                        addTriangle(s, v, v + 1, v + n + 2, material);
                        addTriangle(s, v, v + n + 2, v + n + 1, material);
                    }
            }
        }
    return s;
}

// Eye, light, and the eye rays' corner direction and per-pixel steps for an
// image of width x height pixels (looking at the origin, slightly down).
struct Camera {
    float eye[3] = {0.0f, 14.0f, -34.0f};
    float light[3] = {-18.0f, 30.0f, -12.0f};
    float corner[3], stepW[3], stepH[3];
    Camera(int width, int height) {
        const float aspect = float(width) / float(height);
        const float fwd[3] = {0.0f, -0.36f, 1.0f}, right[3] = {1.0f, 0.0f, 0.0f}, up[3] = {0.0f, 0.94f, 0.34f};
        const float fovH = 0.55f * aspect, fovV = 0.55f;
        for (int c = 0; c < 3; ++c) {
            corner[c] = fwd[c] - fovH * right[c] + fovV * up[c];
            stepW[c] = 2.0f * fovH * right[c] / width;
            stepH[c] = -2.0f * fovV * up[c] / height;
        }
    }
};

}  // namespace frame_scene

#endif
