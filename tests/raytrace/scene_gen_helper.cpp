/*
 * Builds meshes and ray blocks for the ray query tests from fixed formulas and a seeded generator.
 * Scene builders append through Mesh::addVertex and Mesh::addTriangle, which keep the flat arrays
 * in steps of three floats and four words. A finished mesh goes to makeRecords for its
 * intersection records and box, while eyeRays and randomRays fill direction planes row by row.
 * Random scenes depend on the sequence of draws, so an added or removed draw changes everything
 * generated after it.
 */
#include "raytrace/scene_gen_helper.h"

#include <cmath>

namespace zelt_test {

uint64_t SceneRng::next() {
    uint64_t z = (s_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

float SceneRng::uniform(float lo, float hi) {
    // Dropping 11 bits leaves 53, which a double holds exactly; the factor is 2^-53, so f lies in
    // [0, 1).
    const double f = static_cast<double>(next() >> 11) * (1.0 / 9007199254740992.0);
    return static_cast<float>(lo + (static_cast<double>(hi) - lo) * f);
}

// The remainder is taken unsigned, so the result is not negative. n must be positive, as zero
// would divide by zero.
int32_t SceneRng::below(int32_t n) { return static_cast<int32_t>(next() % static_cast<uint64_t>(n)); }

int32_t Mesh::addVertex(float x, float y, float z) {
    vert.push_back(x);
    vert.push_back(y);
    vert.push_back(z);
    return numVert() - 1;
}

void Mesh::addTriangle(int32_t i0, int32_t i1, int32_t i2) {
    tri.push_back(i0);
    tri.push_back(i1);
    tri.push_back(i2);
    // The size is read after three pushes, so the junk differs between neighbouring triangles:
    // 0xDEAD0003 for the first, 0xDEAD0007 for the second.
    tri.push_back(static_cast<int32_t>(0xDEAD0000u | static_cast<uint32_t>(tri.size() & 0xFFFF)));
}

Mesh randomSoup(uint64_t seed, int32_t count, float extent, float size) {
    SceneRng rng(seed);
    Mesh m;
    for (int32_t t = 0; t < count; ++t) {
        const float cx = rng.uniform(-extent, extent), cy = rng.uniform(-extent, extent),
                    cz = rng.uniform(-extent, extent);
        int32_t v[3];
        // Each triangle gets three vertices of its own, so the soup shares none and has 3 * count
        // in all.
        for (int k = 0; k < 3; ++k)
            v[k] = m.addVertex(cx + rng.uniform(-size, size), cy + rng.uniform(-size, size),
                               cz + rng.uniform(-size, size));
        m.addTriangle(v[0], v[1], v[2]);
    }
    return m;
}

Mesh sphereField(int32_t targetTriangles, uint64_t seed) {
    // Each sphere: rings x segments quads, the poles as fans.
    const int32_t rings = 16, segments = 32;
    // Two fans of 32 triangles and 14 bands of 64 make 960. A target of 3000 therefore gives 3
    // spheres and 2880 triangles, and a target below 960 still gives one sphere.
    const int32_t perSphere = 2 * segments * (rings - 1);
    int32_t spheres = targetTriangles / perSphere;
    if (spheres < 1) spheres = 1;
    const int32_t side = static_cast<int32_t>(std::ceil(std::sqrt(static_cast<double>(spheres))));
    SceneRng rng(seed);
    Mesh m;
    const double pi = 3.14159265358979323846;
    for (int32_t s = 0; s < spheres; ++s) {
        // Centres are 2.5 apart and radii stay near 1.1 at most, so neighbouring spheres do not
        // touch. With side = 2 the columns sit at -1.25 and 1.25, centred on the origin.
        const float cx = 2.5f * static_cast<float>(s % side) - 1.25f * static_cast<float>(side - 1);
        const float cy = 2.5f * static_cast<float>(s / side) - 1.25f * static_cast<float>(side - 1);
        const float cz = rng.uniform(-0.3f, 0.3f);
        const float r = rng.uniform(0.6f, 1.1f);
        const int32_t top = m.addVertex(cx, cy, cz + r);
        int32_t first = m.numVert();
        for (int32_t i = 1; i < rings; ++i) {
            const double th = pi * i / rings;
            for (int32_t j = 0; j < segments; ++j) {
                const double ph = 2.0 * pi * j / segments;
                m.addVertex(cx + static_cast<float>(r * std::sin(th) * std::cos(ph)),
                            cy + static_cast<float>(r * std::sin(th) * std::sin(ph)),
                            cz + static_cast<float>(r * std::cos(th)));
            }
        }
        const int32_t bottom = m.addVertex(cx, cy, cz - r);
        for (int32_t j = 0; j < segments; ++j) {
            // Wraps the last segment back to the first, closing the seam without duplicate
            // vertices. The fans and bands below all wind so that normals point outwards.
            const int32_t j1 = (j + 1) % segments;
            m.addTriangle(top, first + j, first + j1);
            for (int32_t i = 0; i + 1 < rings - 1; ++i) {
                const int32_t a = first + i * segments + j, b = first + i * segments + j1;
                const int32_t c = a + segments, d = b + segments;
                m.addTriangle(a, c, b);
                m.addTriangle(b, c, d);
            }
            // Start of the lowest ring: the 15 rings between the poles are numbered 0 to 14, so
            // this is first + 448.
            const int32_t last = first + (rings - 2) * segments;
            m.addTriangle(last + j1, last + j, bottom);
        }
    }
    return m;
}

Mesh axisAlignedBoxScene() {
    Mesh m;
    for (int axis = 0; axis < 3; ++axis) {
        for (float c : {-1.0f, 1.0f}) {
            int32_t v[4];
            for (int k = 0; k < 4; ++k) {
                float p[3];
                p[axis] = c;
                // Bit 0 of k picks the side on the next axis and bit 1 on the one after, so
                // corners 1 and 2 are opposite and form the diagonal both triangles share.
                p[(axis + 1) % 3] = (k & 1) ? 1.0f : -1.0f;
                p[(axis + 2) % 3] = (k & 2) ? 1.0f : -1.0f;
                v[k] = m.addVertex(p[0], p[1], p[2]);
            }
            m.addTriangle(v[0], v[1], v[2]);
            m.addTriangle(v[1], v[3], v[2]);
        }
    }
    return m;
}

Mesh staircase(int32_t side) {
    Mesh m;
    for (int32_t i = 0; i < side; ++i) {
        for (int32_t j = 0; j < side; ++j) {
            // Heights repeat 0, 1, 2 along either direction, so many squares lie in the same
            // plane.
            const float x = static_cast<float>(i), y = static_cast<float>(j), z = static_cast<float>((i + j) % 3);
            const int32_t a = m.addVertex(x, y, z), b = m.addVertex(x + 1, y, z), c = m.addVertex(x + 1, y + 1, z),
                          d = m.addVertex(x, y + 1, z);
            m.addTriangle(a, b, c);
            m.addTriangle(a, c, d);
            // Even rows also get a unit wall in the plane x = i; a side of 2 gives 8 floor and 4
            // wall triangles.
            if (j % 2 == 0) {
                const int32_t e = m.addVertex(x, y, z + 1), f = m.addVertex(x, y + 1, z + 1);
                m.addTriangle(a, d, f);
                m.addTriangle(a, f, e);
            }
        }
    }
    return m;
}

Mesh join(const Mesh& a, const Mesh& b) {
    Mesh m = a;
    // Indices of b shift by the vertex count of a: after a mesh of 24 vertices, index 0 becomes
    // 24. The fourth word is made anew, not copied.
    const int32_t base = a.numVert();
    m.vert.insert(m.vert.end(), b.vert.begin(), b.vert.end());
    for (int32_t t = 0; t < b.numTrngl(); ++t)
        m.addTriangle(b.tri[4 * t] + base, b.tri[4 * t + 1] + base, b.tri[4 * t + 2] + base);
    return m;
}

SceneRecords makeRecords(const Mesh& m) {
    SceneRecords r;
    // An empty mesh still gets one record, so accel.size() is not a triangle count.
    r.accel.resize(m.numTrngl() > 0 ? m.numTrngl() : 1);
    zeltTriangleAccelInit(r.accel.data(), m.vert.data(), m.tri.data(), m.numTrngl());
    zeltSetBoundBox_32f(m.vert.data(), m.numVert(), &r.box);
    return r;
}

RayBlock eyeRays(const float eye[3], const float target[3], int32_t width, int32_t height, float halfFov) {
    RayBlock b;
    b.width = width;
    b.height = height;
    for (int a = 0; a < 3; ++a) b.origin[a] = eye[a];
    double f[3] = {target[0] - eye[0], target[1] - eye[1], target[2] - eye[2]};
    // eye and target must differ, or the division below has a zero length.
    double fl = std::sqrt(f[0] * f[0] + f[1] * f[1] + f[2] * f[2]);
    for (double& x : f) x /= fl;
    // Right = forward x up (up = z, or y when looking along z).
    double up[3] = {0, 0, 1};
    // Near the z axis the cross product with z would shrink towards zero, so y takes over before
    // that.
    if (std::fabs(f[2]) > 0.9) up[1] = 1, up[2] = 0;
    double rt[3] = {f[1] * up[2] - f[2] * up[1], f[2] * up[0] - f[0] * up[2], f[0] * up[1] - f[1] * up[0]};
    double rl = std::sqrt(rt[0] * rt[0] + rt[1] * rt[1] + rt[2] * rt[2]);
    for (double& x : rt) x /= rl;
    // Already of unit length, being the cross product of two perpendicular unit vectors.
    const double uu[3] = {rt[1] * f[2] - rt[2] * f[1], rt[2] * f[0] - rt[0] * f[2], rt[0] * f[1] - rt[1] * f[0]};
    for (auto& p : b.dir) p.resize(b.size());
    const double aspect = static_cast<double>(height) / width;
    for (int32_t r = 0; r < height; ++r)
        for (int32_t c = 0; c < width; ++c) {
            // Rays pass through cell centres: a width of 4 gives -0.75, -0.25, 0.25 and 0.75 times
            // halfFov. Row 0 is the top, and aspect scales the vertical extent to keep cells
            // square.
            const double sx = ((c + 0.5) / width * 2.0 - 1.0) * halfFov;
            const double sy = (1.0 - (r + 0.5) / height * 2.0) * halfFov * aspect;
            for (int a = 0; a < 3; ++a)
                b.dir[a][static_cast<size_t>(r) * width + c] = static_cast<float>(f[a] + sx * rt[a] + sy * uu[a]);
        }
    return b;
}

RayBlock randomRays(uint64_t seed, const float origin[3], int32_t width, int32_t height, float extent) {
    SceneRng rng(seed);
    RayBlock b;
    b.width = width;
    b.height = height;
    for (int a = 0; a < 3; ++a) b.origin[a] = origin[a];
    // size() multiplies width and height, so both must be set before this.
    for (auto& p : b.dir) p.resize(b.size());
    // Ray i uses draws 3i to 3i + 2, so a smaller block with the same seed is a prefix of a larger
    // one.
    for (size_t i = 0; i < b.size(); ++i)
        for (int a = 0; a < 3; ++a) b.dir[a][i] = rng.uniform(-extent, extent) - origin[a];
    return b;
}

}  // namespace zelt_test
