// Volumes whose element pointers are not aligned to their element size (a
// 32f volume at an address 1, 2 or 3 mod 4, a 16u one at an odd address) are
// legal input: every mode of every resize gives the same bytes as the same
// call on aligned volumes, on one thread and on several, and the sanitizer
// configuration stays clean on them.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "support/zelcore_double.h"
#include "zelt.h"

namespace {

namespace core = zeltcore_double;

const int32_t kModes[] = {INTERP_NEAREST, INTERP_LINEAR, INTERP_CUBIC_LAGRANGE, INTERP_CUBIC_BSPLINE,
                          INTERP_CATMULL_ROM, INTERP_CUBIC_BC};

// Geometries: a source 21 x 19 x 18 scaled to a box of at least 16 along
// every axis (so the contiguous float resize goes parallel) with shifts that
// put borders on every side; the identity (the nearest path's plane copies);
// factors 2 and 3 (nearest rows and planes repeated); and a source one voxel
// wide (frame-only planes).
struct Geo {
    VolumeSize src;
    double f[3], s[3];
};
const Geo kGeos[] = {
    {{21, 19, 18}, {1.3, 0.9, 1.1}, {0.4, -0.3, 0.2}},
    {{21, 19, 18}, {1, 1, 1}, {0, 0, 0}},
    {{9, 8, 7}, {2, 2, 3}, {0, 0, 0}},
    {{1, 6, 17}, {17, 3, 1}, {0.5, 0, 0}},
};

// A byte block whose usable part starts `offset` bytes past a 64-byte
// boundary.
struct Block {
    std::vector<uint8_t> raw;
    uint8_t* p;
    Block(size_t bytes, size_t offset, uint8_t fill) : raw(bytes + 128, fill) {
        const uintptr_t a = (reinterpret_cast<uintptr_t>(raw.data()) + 63) & ~uintptr_t(63);
        p = reinterpret_cast<uint8_t*>(a) + offset;
    }
};

// The destination bytes of one resize of a fixed pseudo-random source, with
// source and destination at `offset` bytes past a 64-byte boundary (the
// planar form: every plane at that offset).  status receives the result.
template <class T>
std::vector<uint8_t> resize(const Geo& geo, bool planar, size_t offset, int32_t mode, ZeltStatus* status) {
    const VolumeSize vol = geo.src;
    const Cuboid srcVoi{0, 0, 0, vol.width, vol.height, vol.depth};
    Cuboid dstVoi;
    const double *f = geo.f, *s = geo.s;
    EXPECT_EQ(zeltGetResizeCuboid(srcVoi, &dstVoi, f[0], f[1], f[2], s[0], s[1], s[2], mode), STATUS_OK);
    const int32_t dw = dstVoi.x + dstVoi.width, dh = dstVoi.y + dstVoi.height, dd = dstVoi.z + dstVoi.depth;
    const size_t srcPlane = size_t(vol.width) * vol.height * sizeof(T);
    const size_t dstPlane = size_t(dw) * dh * sizeof(T);
    const int32_t srcStep = vol.width * sizeof(T), dstStep = dw * sizeof(T);

    // Every plane in its own block in the planar form, all in one otherwise.
    std::vector<Block> src, dst;
    const int srcBlocks = planar ? vol.depth : 1, dstBlocks = planar ? dd : 1;
    for (int i = 0; i < srcBlocks; ++i) src.emplace_back(planar ? srcPlane : srcPlane * vol.depth, offset, 0);
    for (int i = 0; i < dstBlocks; ++i) dst.emplace_back(planar ? dstPlane : dstPlane * dd, offset, 0xA5);
    uint32_t state = 12345;
    for (int32_t z = 0; z < vol.depth; ++z) {
        uint8_t* plane = planar ? src[z].p : src[0].p + z * srcPlane;
        for (size_t i = 0; i < srcPlane / sizeof(T); ++i) {
            state = state * 1664525u + 1013904223u;
            const T v = sizeof(T) == 4 ? static_cast<T>((state >> 8) * (1.0f / 65536.0f))
                                       : static_cast<T>(state >> 16);
            std::memcpy(plane + i * sizeof(T), &v, sizeof(T));
        }
    }

    int32_t size = 0;
    EXPECT_EQ(zeltResizeGetBufSize(srcVoi, dstVoi, 1, mode, &size), STATUS_OK);
    Block buf(size, 0, 0);
    std::vector<const T*> srcPlanes;
    std::vector<T*> dstPlanes;
    for (int i = 0; i < srcBlocks; ++i) srcPlanes.push_back(reinterpret_cast<const T*>(src[i].p));
    for (int i = 0; i < dstBlocks; ++i) dstPlanes.push_back(reinterpret_cast<T*>(dst[i].p));
    if constexpr (sizeof(T) == 4) {
        *status = planar ? zeltResize_32f_C1PV(srcPlanes.data(), vol, srcStep, srcVoi, dstPlanes.data(), dstStep,
                                               dstVoi, f[0], f[1], f[2], s[0], s[1], s[2], mode, buf.p)
                         : zeltResize_32f_C1V(srcPlanes[0], vol, srcStep, int32_t(srcPlane), srcVoi, dstPlanes[0],
                                              dstStep, int32_t(dstPlane), dstVoi, f[0], f[1], f[2], s[0], s[1], s[2],
                                              mode, buf.p);
    } else {
        *status = planar ? zeltResize_16u_C1PV(srcPlanes.data(), vol, srcStep, srcVoi, dstPlanes.data(), dstStep,
                                               dstVoi, f[0], f[1], f[2], s[0], s[1], s[2], mode, buf.p)
                         : zeltResize_16u_C1V(srcPlanes[0], vol, srcStep, int32_t(srcPlane), srcVoi, dstPlanes[0],
                                              dstStep, int32_t(dstPlane), dstVoi, f[0], f[1], f[2], s[0], s[1], s[2],
                                              mode, buf.p);
    }
    std::vector<uint8_t> out;
    for (int i = 0; i < dstBlocks; ++i) out.insert(out.end(), dst[i].p, dst[i].p + (planar ? dstPlane : dstPlane * dd));
    return out;
}

template <class T>
void expectSameAtEveryOffset(const char* type, std::initializer_list<size_t> offsets) {
    core::Scope scope;
    for (int32_t threads : {1, 3}) {
        core::setNumThreads(threads);
        for (const Geo& geo : kGeos) {
            for (bool planar : {false, true}) {
                for (int32_t mode : kModes) {
                    SCOPED_TRACE(::testing::Message() << type << (planar ? " planar" : " contiguous") << " mode "
                                                      << mode << " source width " << geo.src.width << " factor "
                                                      << geo.f[0] << " threads " << threads);
                    ZeltStatus st;
                    const std::vector<uint8_t> want = resize<T>(geo, planar, 0, mode, &st);
                    ASSERT_EQ(st, STATUS_OK);
                    for (size_t offset : offsets) {
                        EXPECT_EQ(resize<T>(geo, planar, offset, mode, &st), want) << "offset " << offset;
                        EXPECT_EQ(st, STATUS_OK);
                    }
                }
            }
        }
    }
}

TEST(ResizeMisaligned, FloatVolumesOffTheirElementBoundary) { expectSameAtEveryOffset<float>("32f", {1, 2, 3}); }

TEST(ResizeMisaligned, SixteenBitVolumesAtOddAddresses) { expectSameAtEveryOffset<uint16_t>("16u", {1, 3}); }

}  // namespace
