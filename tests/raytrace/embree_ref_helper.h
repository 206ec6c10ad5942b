// Embree 3 as a second reference for the ray queries (x86-64 builds where
// Debian's libembree-dev is found; include only under ZELT_HAVE_EMBREE).
// Header-only: the helper library itself is built without Embree.
#ifndef ZELT_TESTS_RAYTRACE_EMBREE_REF_HELPER_H
#define ZELT_TESTS_RAYTRACE_EMBREE_REF_HELPER_H

#include <embree3/rtcore.h>

#include <cstring>

#include "raytrace/scene_gen_helper.h"

namespace zelt_test {

// A committed Embree scene of the mesh's triangles, vertex order i0, i1, i2.
inline RTCScene makeEmbreeScene(RTCDevice dev, const Mesh& m) {
    RTCScene scene = rtcNewScene(dev);
    RTCGeometry geom = rtcNewGeometry(dev, RTC_GEOMETRY_TYPE_TRIANGLE);
    float* vb = static_cast<float*>(
        rtcSetNewGeometryBuffer(geom, RTC_BUFFER_TYPE_VERTEX, 0, RTC_FORMAT_FLOAT3, 12, m.numVert()));
    std::memcpy(vb, m.vert.data(), 4 * m.vert.size());
    unsigned* ib = static_cast<unsigned*>(
        rtcSetNewGeometryBuffer(geom, RTC_BUFFER_TYPE_INDEX, 0, RTC_FORMAT_UINT3, 12, m.numTrngl()));
    for (int32_t t = 0; t < m.numTrngl(); ++t)
        for (int k = 0; k < 3; ++k) ib[3 * t + k] = static_cast<unsigned>(m.tri[4 * t + k]);
    rtcCommitGeometry(geom);
    rtcAttachGeometry(scene, geom);
    rtcReleaseGeometry(geom);
    rtcCommitScene(scene);
    return scene;
}

// Nearest hit with 0 <= t < tfar: the triangle (or -1), its t and the
// weights in this library's convention (u of i0, v of i1).
inline int32_t embreeNearest(RTCScene scene, RTCIntersectContext* ctx, const float o[3], const float d[3], float tfar,
                             float* t, float* u, float* v) {
    RTCRayHit rh;
    rh.ray.org_x = o[0], rh.ray.org_y = o[1], rh.ray.org_z = o[2];
    rh.ray.dir_x = d[0], rh.ray.dir_y = d[1], rh.ray.dir_z = d[2];
    rh.ray.tnear = 0.0f;
    rh.ray.tfar = tfar;
    rh.ray.mask = 0xFFFFFFFFu;
    rh.ray.flags = 0;
    rh.ray.time = 0;
    rh.hit.geomID = RTC_INVALID_GEOMETRY_ID;
    rh.hit.instID[0] = RTC_INVALID_GEOMETRY_ID;
    rtcIntersect1(scene, ctx, &rh);
    if (rh.hit.geomID == RTC_INVALID_GEOMETRY_ID) return -1;
    // Embree weighs i1 by its u and i2 by its v.
    *t = rh.ray.tfar;
    *u = 1.0f - rh.hit.u - rh.hit.v;
    *v = rh.hit.u;
    return static_cast<int32_t>(rh.hit.primID);
}

}  // namespace zelt_test

#endif
