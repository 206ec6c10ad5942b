// Ray tracing: scene records, both KD-tree builds with the bytes of their
// blocks, the four queries on the tile path (aligned 16 x 8 blocks) and on
// the per-ray path (18 x 7 blocks), and a shading pass over the hits.
#include <cfloat>

#include "raytrace/scene_gen_helper.h"
#include "workloads/workload.h"
#include "zelt.h"

using zelt_workload::Aligned;
using zelt_workload::Hash;
using zelt_workload::Rng;

namespace {

// n elements per plane.
struct P3 {
    // The planes come before v because members are initialised in declaration order and v takes
    // the planes' data pointers.
    Aligned<float> a, b, c;
    Planes3f v;
    explicit P3(size_t n) : a(n), b(n), c(n), v{{a.data(), b.data(), c.data()}} {}
    void hash(Hash& h) const { h.add(a.vec()), h.add(b.vec()), h.add(c.vec()); }
};
struct P2 {
    Aligned<float> a, b;
    Planes2f v;
    explicit P2(size_t n) : a(n), b(n), v{{a.data(), b.data()}} {}
    void hash(Hash& h) const { h.add(a.vec()), h.add(b.vec()); }
};

// ctx keeps pointers to box, to accel's storage and to the tree, and the destructor frees the
// tree. A Scene therefore has to be used where it was built and outlive the queries that take its
// ctx.
struct Scene {
    zelt_test::Mesh mesh;
    std::vector<TriangleAccel> accel;
    BoundBox box{};
    KDTreeNode* tree = nullptr;
    int32_t treeBytes = 0;
    ZeltStatus status;
    RayTraceContext ctx{};
    // mesh is declared before accel, so numTrngl() already sees the moved-in mesh when accel is
    // sized. The body reads mesh too, as m has been emptied by the move.
    Scene(zelt_test::Mesh m, uint32_t mode) : mesh(std::move(m)), accel(mesh.numTrngl()) {
        status = zeltTriangleAccelInit(accel.data(), mesh.vert.data(), mesh.tri.data(), mesh.numTrngl());
        zeltSetBoundBox_32f(mesh.vert.data(), mesh.numVert(), &box);
        const KDTreeBuildParams params{mode, 20, 0.4f, 256, nullptr};
        const ZeltStatus b = zeltKDTreeBuildAlloc(&tree, mesh.vert.data(), mesh.tri.data(), mesh.numVert(),
                                                  mesh.numTrngl(), &treeBytes, &params);
        // The first failure wins: the result of the tree build is kept just when the triangle
        // records were set up without error.
        if (status == STATUS_OK) status = b;
        // The context is filled last because tree gets its value from the build call above.
        ctx = RayTraceContext{&box, accel.data(), tree};
    }
    ~Scene() { zeltKDTreeFree(tree); }
    void hashTree(Hash& h) const {
        h.status(status);
        h.add(treeBytes);
        // The tree goes in as raw bytes, so a change in node layout or order changes the hash even
        // where the queries would still give the same hits. With no tree, status and size still
        // count.
        if (tree) h.bytes(tree, static_cast<size_t>(treeBytes));
    }
};

zelt_test::Mesh sceneMesh() { return zelt_test::sphereField(8000, 19); }

// Eye rays through a width x height grid, into aligned planes.
void eyeDirections(const float eye[3], int32_t w, int32_t hgt, P3& dir) {
    const float target[3] = {0.5f, 0.3f, 0.0f};
    const zelt_test::RayBlock r = zelt_test::eyeRays(eye, target, w, hgt, 0.3f);
    // dir must have been built with w * hgt elements, one for each ray of the grid.
    dir.a.assign(r.dir[0]), dir.b.assign(r.dir[1]), dir.c.assign(r.dir[2]);
}

// The nearest hits of eye rays (dir) from eye over a w x hgt block.
struct EyeHits {
    // The constructor runs the eye query itself, so dir has to hold its directions before an
    // EyeHits is made. The results then stay here for the passes that build on them.
    Aligned<float> dist;
    Aligned<int32_t> tri;
    P2 hit;
    int32_t hits = 0;
    EyeHits(Hash& h, const Scene& s, const float eye[3], P3& dir, int32_t w, int32_t hgt)
        : dist(size_t(w) * hgt), tri(size_t(w) * hgt), hit(size_t(w) * hgt) {
        // dist is read as well as written by the query: it goes in as the largest float, so that
        // no hit is too far, and comes back with the distance for rays that hit.
        for (size_t i = 0; i < dist.size(); ++i) dist[i] = FLT_MAX;
        h.status(zeltIntersectEyeSO_32f(eye, &dir.v, dist.data(), &hit.v, tri.data(), &s.ctx, w, hgt));
        // A triangle index of 0 or more is a hit and a negative one a miss, so the comparison adds
        // 1 or 0.
        for (size_t i = 0; i < dist.size(); ++i) hits += tri[i] >= 0;
    }
};

// The four queries on one block size: 16 x 8 takes the tile path, 18 x 7
// the per-ray path.
void queries(Hash& h, const Scene& s, int32_t w, int32_t hgt) {
    const size_t n = size_t(w) * hgt;
    const float eye[3] = {0.2f, -9.0f, 6.0f};
    P3 dir(n);
    eyeDirections(eye, w, hgt, dir);

    EyeHits e(h, s, eye, dir, w, hgt);
    Aligned<float>& dist = e.dist;
    Aligned<int32_t>& tri = e.tri;
    h.add(dist.vec()), h.add(tri.vec()), e.hit.hash(h);
    // This guards the scene rather than the query: a view with too few hits, or without a miss,
    // would leave paths untried. For 16 x 8 rays, n is 128 and the count must lie from 33 to 127.
    h.expect(e.hits > int32_t(n / 4) && e.hits < int32_t(n), "eye rays that hit and miss");

    // One origin per ray: the eye moved a little per ray.
    Rng rng(53);
    P3 org(n);
    for (size_t i = 0; i < n; ++i) {
        org.a[i] = eye[0] + rng.uniform(-0.05f, 0.05f);
        org.b[i] = eye[1] + rng.uniform(-0.05f, 0.05f);
        org.c[i] = eye[2] + rng.uniform(-0.05f, 0.05f);
    }
    Aligned<float> dist2(n);
    Aligned<int32_t> tri2(n);
    P2 hit2(n);
    // A finite limit of 30 here, where the eye query starts from FLT_MAX, so both kinds of
    // starting distance are covered.
    for (size_t i = 0; i < n; ++i) dist2[i] = 30.0f;
    h.status(zeltIntersectMO_32f(&org.v, &dir.v, dist2.data(), &hit2.v, tri2.data(), &s.ctx, w, hgt));
    h.add(dist2.vec()), h.add(tri2.vec()), hit2.hash(h);

    // Shadow rays from a light to the eye rays' hit points (or far points).
    const float light[3] = {3.0f, 2.0f, 12.0f};
    P3 sdir(n);
    Aligned<int32_t> stri(n), mask(n);
    for (size_t i = 0; i < n; ++i) {
        // A hit at distance 10 gives t = 9.99, which ends the shadow ray just short of the
        // surface, so that the surface it was aimed at does not count as the blocker. Misses get a
        // point 20 along the ray instead.
        const float t = tri[i] >= 0 ? dist[i] * 0.999f : 20.0f;
        // sdir is the whole vector from the light to the point and is not normalised, so the point
        // lies at distance 1 in units of sdir.
        sdir.a[i] = eye[0] + dir.a[i] * t - light[0];
        sdir.b[i] = eye[1] + dir.b[i] * t - light[1];
        sdir.c[i] = eye[2] + dir.c[i] * t - light[2];
        // Marks rays 3, 14, 25 and so on up to 124, which is 12 rays in either block size, so the
        // query sees both mask values.
        mask[i] = i % 11 == 3 ? -1 : 0;
    }
    h.status(zeltIntersectAnySO_32f(light, &sdir.v, stri.data(), mask.data(), w, hgt, &s.ctx));
    // mask is hashed along with the triangles because the query takes it as writable and may
    // update it.
    h.add(stri.vec()), h.add(mask.vec());
    int32_t blocked = 0;
    for (size_t i = 0; i < n; ++i) blocked += stri[i] >= 0;
    h.expect(blocked > 0 && blocked < int32_t(n), "shadow rays blocked and free");

    const int32_t layers = 3;
    // Layers follow one another, n entries each: ray i of layer 1 is at n + i, so with 16 x 8 rays
    // its first entry is 128. The count of second hits below relies on this.
    Aligned<float> mdist(n * layers);
    Aligned<int32_t> mtri(n * layers);
    P2 mhit(n * layers);
    for (size_t i = 0; i < n; ++i) mdist[i] = FLT_MAX;
    h.status(zeltIntersectMultipleSO_32f(eye, &dir.v, mdist.data(), &mhit.v, mtri.data(), w, hgt, layers, &s.ctx));
    h.add(mdist.vec()), h.add(mtri.vec()), mhit.hash(h);
    int32_t second = 0;
    for (size_t i = 0; i < n; ++i) second += mtri[n + i] >= 0;
    h.expect(second > 0, "rays with a second hit");
}

}  // namespace

ZELT_WORKLOAD(raytrace_scene_records) {
    const zelt_test::Mesh m = zelt_test::randomSoup(5, 400, 6.0f, 1.5f);
    std::vector<TriangleAccel> accel(m.numTrngl());
    BoundBox box;
    int32_t recordSize = 0;
    h.status(zeltTriangleAccelGetSize(&recordSize));
    h.add(recordSize);
    h.status(zeltTriangleAccelInit(accel.data(), m.vert.data(), m.tri.data(), m.numTrngl()));
    h.status(zeltSetBoundBox_32f(m.vert.data(), m.numVert(), &box));
    h.add(accel);
    h.add(box);
}

// The temporary Scene lives to the end of the statement, so the tree is hashed before the
// destructor frees it.
ZELT_WORKLOAD(raytrace_kdtree_simple) { Scene(sceneMesh(), KDTREE_MODE_SIMPLE).hashTree(h); }
ZELT_WORKLOAD(raytrace_kdtree_sah) { Scene(sceneMesh(), KDTREE_MODE_SAH).hashTree(h); }

ZELT_WORKLOAD(raytrace_queries_tile_path) {
    const Scene s(sceneMesh(), KDTREE_MODE_SAH);
    h.status(s.status);
    queries(h, s, 16, 8);
}
ZELT_WORKLOAD(raytrace_queries_ray_path) {
    const Scene s(sceneMesh(), KDTREE_MODE_SAH);
    h.status(s.status);
    queries(h, s, 18, 7);
}

// Ray generation, the eye query, hit points, normals (per triangle, flat
// and smooth), reflections and shadow rays, on lengths with and without a
// multiple of 4 (the kernels' paths).
ZELT_WORKLOAD(raytrace_shading) {
    const Scene s(sceneMesh(), KDTREE_MODE_SAH);
    h.status(s.status);
    const int32_t w = 12, hgt = 8;
    // The lengths are 96 and 93, and 93 = 23 * 4 + 1 leaves a tail of one. The arrays keep 96
    // elements in both passes and the ray queries cover the full grid; len shortens just the
    // per-ray shading calls.
    for (int32_t len : {w * hgt, w * hgt - 3}) {
        const size_t n = size_t(w) * hgt;
        P3 dir(n);
        const float corner[3] = {-0.4f, 1.0f, -0.3f}, stepW[3] = {0.07f, 0.0f, 0.001f},
                    stepH[3] = {0.0f, 0.002f, 0.075f};
        h.status(zeltCastEye_32f(corner, stepW, stepH, 2, 1, w, hgt, &dir.v, w, hgt));
        // Hashed at once, because eyeDirections overwrites dir below.
        dir.hash(h);
        // The rest of the pass follows eye rays at the scene.
        const float eye[3] = {0.2f, -9.0f, 6.0f};
        eyeDirections(eye, w, hgt, dir);
        EyeHits e(h, s, eye, dir, w, hgt);
        Aligned<float>& dist = e.dist;
        Aligned<int32_t>& tri = e.tri;
        P2& hit = e.hit;
        h.add(tri.vec());
        h.expect(e.hits > int32_t(n / 4), "rays that hit");

        P3 pts(n), ptsM(n), org(n);
        // Each ray gets the same eye as its origin, so the per-ray-origin call works on the same
        // rays as the single-origin one.
        for (size_t i = 0; i < n; ++i) org.a[i] = eye[0], org.b[i] = eye[1], org.c[i] = eye[2];
        h.status(zeltHitPoint3DEpsS0_32f_M(eye, &dir.v, dist.data(), tri.data(), &pts.v, len, 0.9999f));
        h.status(zeltHitPoint3DEpsM0_32f_M(&org.v, &dir.v, dist.data(), tri.data(), &ptsM.v, len, 0.9999f));
        pts.hash(h), ptsM.hash(h);

        const zelt_test::Mesh& m = s.mesh;
        std::vector<float> triNorm(3 * size_t(m.numTrngl()));
        h.status(zeltTriangleNormal_32f(m.vert.data(), m.tri.data(), triNorm.data(), m.numTrngl()));
        h.add(triNorm);
        P3 flat(n), smooth(n);
        h.status(zeltSurfFlatNormal_32f(triNorm.data(), tri.data(), &flat.v, len));
        // Vertex normals: the vertices' directions from the origin.
        std::vector<float> vertNorm(m.vert);
        // tri and hit must come from the same eye query, as hit says where in triangle tri[i] the
        // ray landed.
        h.status(zeltSurfSmoothNormal_32f(vertNorm.data(), m.tri.data(), tri.data(), &hit.v, &smooth.v, len, 4));
        flat.hash(h), smooth.hash(h);

        P3 refl(n);
        h.status(zeltCastReflectionRay_32f(&dir.v, tri.data(), &smooth.v, &refl.v, len));
        refl.hash(h);

        const float light[3] = {3.0f, 2.0f, 12.0f};
        Aligned<float> dotRay(n), dotLight(n);
        Aligned<int32_t> mask(n);
        P3 shadow(n);
        for (size_t i = 0; i < n; ++i) {
            dotRay[i] = dir.a[i] * flat.a[i] + dir.b[i] * flat.b[i] + dir.c[i] * flat.c[i];
            // mask starts as a copy of tri, negative for rays that missed. The shadow call gets
            // the copy as writable memory, so tri stays as the query left it.
            mask[i] = tri[i];
        }
        // Needs the results of earlier steps: pts from the hit-point call, and flat both directly
        // and through dotRay.
        h.status(zeltCastShadowSO_32f(light, dotRay.data(), &flat.v, &pts.v, mask.data(), dotLight.data(), &shadow.v,
                                   len));
        h.add(mask.vec()), h.add(dotLight.vec());
        shadow.hash(h);
    }
}
