// Fuzz target: the three volume remaps, the three volume warps and the warp's
// buffer-size query.  Sizes, regions, steps (zero and negative for sources),
// map points (inside, on bounds, outside, NaN, infinities), matrices (exact,
// degenerate, random, not finite), every interpolation code, null arguments
// and thread counts come from the input.  Every plane is exactly as large as
// the call's contract says.  A failing status or a warning leaves the
// destination untouched; a remap success writes only voxels whose point lies
// inside the clipped source region (for the cubic codes: is not outside it,
// a NaN coordinate writing 0), a warp success only voxels of dstVoi (for a
// source of depth 1 its rectangle in plane 0);
// the source and the maps are never written.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "fuzz/fuzz_input.h"
#include "fuzz/fuzz_volume.h"
#include "support/zelcore_double.h"
#include "zelt.h"

namespace {
using namespace zelt_fuzz;
namespace core = zeltcore_double;

// A map coordinate for an axis of n voxels.
float pickCoordinate(Input& in, int32_t n) {
    const uint8_t s = in.byte();
    if (s < 100) return static_cast<float>(in.range(-1, n));
    if (s < 140) return static_cast<float>(in.range(-1, n)) + 0.5f;
    if (s < 150) return static_cast<float>(in.range(0, n)) - 0.001f;
    if (s < 230) return static_cast<float>(in.range(-2, n + 1)) + static_cast<float>(in.byte()) / 256.0f;
    return in.value();
}

void pickMatrix(Input& in, double c[12]) {
    static const double presets[][12] = {
        {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0},           {1, 0, 0, 0.5, 0, 1, 0, -0.5, 0, 0, 1, 1.5},
        {0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0},           {0, -1, 0, 5, 1, 0, 0, 0, 0, 0, 1, 0},
        {2, 0, 0, 0, 0, 0.5, 0, 0, 0, 0, 1.5, -1},      {0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0},
        {0, 1, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0},           {0.9, -0.1, 0.05, 1, 0.1, 0.9, -0.2, 0, 0, 0.2, 0.95, -1},
        {1e-4, 0, 0, 0, 0, 1e-4, 0, 0, 0, 0, 1e-4, 0},  {1, 0, 0, 0, 0, 1, 2, 0, 0, 2, 4, 0},
    };
    const uint8_t s = in.byte();
    for (int k = 0; k < 12; ++k) c[k] = presets[s % 10][k];
    if (s >= 200)
        for (int k = 0; k < 12; ++k)
            if (in.flag()) c[k] = in.byte() < 240 ? static_cast<double>(in.value()) : in.take<double>();
}

// Whether a remap may write the voxel of point (x, y, z): inside the clipped
// region, or for the cubic codes (which a source of 4 voxels or more on
// every axis keeps) not outside, so that a NaN coordinate passes.
bool mayWritePoint(VolumeSize v, const Cuboid& r, bool cubic, float x, float y, float z) {
    const int32_t x1 = r.x + std::min(r.width, v.width - r.x) - 1, y1 = r.y + std::min(r.height, v.height - r.y) - 1,
                  z1 = r.z + std::min(r.depth, v.depth - r.z) - 1;
    if (cubic)
        return !(x < float(r.x) || y < float(r.y) || z < float(r.z) || x > float(x1) || y > float(y1) ||
                 z > float(z1));
    return x >= float(r.x) && y >= float(r.y) && z >= float(r.z) && x <= float(x1) && y <= float(y1) &&
           z <= float(z1);
}

template <class T>
T* const* planesAs(std::vector<uint8_t*>& p, size_t first = 0) {
    return reinterpret_cast<T* const*>(p.data() + first);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Input in(data, size);
    core::Scope scope;
    const int kind = in.range(0, 2);  // remap, warp, size query
    core::setNumThreads(in.range(1, 4));
    const int type = in.range(0, 2);  // 8u, 16u, 32f
    const int32_t elem = type == 0 ? 1 : type == 1 ? 2 : 4;
    static const int32_t codes[] = {1, 2, 4, 5, 6, 7, 1, 2};
    const int32_t interp = in.byte() < 240 ? codes[in.byte() % 8] : in.take<int32_t>();

    VolumeSize sv = {in.range(1, 9), in.range(1, 9), in.range(1, 7)};
    Cuboid srcVoi = pickRegion(in, sv);
    // Now and then a destination large enough to go parallel.
    const bool big = (in.byte() & 7) == 0;
    VolumeSize dv = big ? VolumeSize{in.range(16, 18), 16, in.range(15, 18)}
                        : VolumeSize{in.range(1, 12), in.range(1, 12), in.range(1, 6)};
    Cuboid dstVoi = pickRegion(in, dv);
    if (kind == 2) {
        int32_t bytes = -5;
        const int32_t channels = in.byte() < 230 ? 1 : in.range(-1, 4);
        const ZeltStatus st = zeltWarpAffineGetBufSize(srcVoi, dstVoi, channels, interp, in.flag() ? nullptr : &bytes);
        ZELT_FUZZ_CHECK(st == STATUS_OK ? bytes == 0 : bytes == -5);
        return 0;
    }
    if (kind == 1) {
        coverRegion(dv, dstVoi);
    }
    Volume src(in, sv.width, sv.height, sv.depth, elem, true, true);
    src.fill(in);
    Volume dst(in, dv.width, dv.height, dv.depth, elem, true, false);
    dst.fill(in);
    const std::vector<uint8_t> srcBefore = src.voxels(), dstBefore = dst.voxels();
    const int nullArg = (in.byte() & 15) == 0 ? in.range(1, 6) : 0;
    const void* const* ps = nullArg == 1 ? nullptr : reinterpret_cast<const void* const*>(src.planes.data());
    void* const* pd = nullArg == 2 ? nullptr : reinterpret_cast<void* const*>(dst.planes.data());

    ZeltStatus st;
    std::vector<float> points;  // remap: (x, y, z) of every destination voxel
    if (kind == 0) {
        // The three maps in one planar volume of 3 * depth planes (one row step).
        Volume maps(in, dv.width, dv.height, 3 * dv.depth, 4, true, false);
        const int32_t n[3] = {sv.width, sv.height, sv.depth};
        for (int32_t a = 0; a < 3; ++a)
            for (int32_t z = 0; z < dv.depth; ++z)
                for (int32_t y = 0; y < dv.height; ++y)
                    for (int32_t x = 0; x < dv.width; ++x) {
                        const float v = pickCoordinate(in, n[a]);
                        std::memcpy(maps.at(x, y, a * dv.depth + z), &v, 4);
                    }
        for (int32_t z = 0; z < dv.depth; ++z)
            for (int32_t y = 0; y < dv.height; ++y)
                for (int32_t x = 0; x < dv.width; ++x)
                    for (int32_t a = 0; a < 3; ++a) {
                        float v;
                        std::memcpy(&v, maps.at(x, y, a * dv.depth + z), 4);
                        points.push_back(v);
                    }
        const std::vector<uint8_t> mapsBefore = maps.voxels();
        const float* const* pm = reinterpret_cast<const float* const*>(maps.planes.data());
        const float* const* mx = nullArg == 3 ? nullptr : pm;
        const float* const* my = nullArg == 4 ? nullptr : pm + dv.depth;
        const float* const* mz = nullArg == 5 ? nullptr : pm + 2 * dv.depth;
        if (type == 0)
            st = zeltRemap_8u_C1PV(reinterpret_cast<const uint8_t* const*>(ps), sv, src.rowStep, srcVoi, mx, my, mz,
                                   maps.rowStep, reinterpret_cast<uint8_t* const*>(pd), dst.rowStep, dv, interp);
        else if (type == 1)
            st = zeltRemap_16u_C1PV(reinterpret_cast<const uint16_t* const*>(ps), sv, src.rowStep, srcVoi, mx, my, mz,
                                    maps.rowStep, reinterpret_cast<uint16_t* const*>(pd), dst.rowStep, dv, interp);
        else
            st = zeltRemap_32f_C1PV(reinterpret_cast<const float* const*>(ps), sv, src.rowStep, srcVoi, mx, my, mz,
                                    maps.rowStep, reinterpret_cast<float* const*>(pd), dst.rowStep, dv, interp);
        ZELT_FUZZ_CHECK(maps.voxels() == mapsBefore);
        if (nullArg >= 1 && nullArg <= 5) ZELT_FUZZ_CHECK(st == STATUS_NULL_POINTER);
    } else {
        double c[12];
        pickMatrix(in, c);
        const double* pc = nullArg == 3 ? nullptr : c;
        uint8_t junk[8];
        uint8_t* buf = in.flag() ? nullptr : junk;
        if (type == 0)
            st = zeltWarpAffine_8u_C1PV(reinterpret_cast<const uint8_t* const*>(ps), sv, src.rowStep, srcVoi,
                                        reinterpret_cast<uint8_t* const*>(pd), dst.rowStep, dstVoi, pc, interp, buf);
        else if (type == 1)
            st = zeltWarpAffine_16u_C1PV(reinterpret_cast<const uint16_t* const*>(ps), sv, src.rowStep, srcVoi,
                                         reinterpret_cast<uint16_t* const*>(pd), dst.rowStep, dstVoi, pc, interp, buf);
        else
            st = zeltWarpAffine_32f_C1PV(reinterpret_cast<const float* const*>(ps), sv, src.rowStep, srcVoi,
                                         reinterpret_cast<float* const*>(pd), dst.rowStep, dstVoi, pc, interp, buf);
        if (nullArg >= 1 && nullArg <= 3) ZELT_FUZZ_CHECK(st == STATUS_NULL_POINTER);
    }
    if (std::getenv("ZELT_FUZZ_VERBOSE"))
        std::fprintf(stderr, "kind %d type %d interp %d src %dx%dx%d voi %d,%d,%d %dx%dx%d dst %dx%dx%d status %d\n",
                     kind, type, interp, sv.width, sv.height, sv.depth, srcVoi.x, srcVoi.y, srcVoi.z, srcVoi.width,
                     srcVoi.height, srcVoi.depth, dv.width, dv.height, dv.depth, st);
    ZELT_FUZZ_CHECK(src.voxels() == srcBefore);
    const std::vector<uint8_t> after = dst.voxels();
    const bool cubic = interp >= 4 && interp <= 7 && sv.width >= 4 && sv.height >= 4 && sv.depth >= 4;
    static const uint8_t zero[4] = {0, 0, 0, 0};
    size_t k = 0, v = 0;
    for (int32_t z = 0; z < dv.depth; ++z)
        for (int32_t y = 0; y < dv.height; ++y)
            for (int32_t x = 0; x < dv.width; ++x, k += elem, v += 3) {
                bool mayWrite = st == STATUS_OK;
                if (sv.depth == 1) {
                    // The single-plane engines write plane 0 only and ignore z.
                    Cuboid flat = srcVoi, flatDst = dstVoi;
                    flat.z = flatDst.z = 0;
                    flat.depth = flatDst.depth = 1;
                    if (mayWrite) mayWrite = z == 0;
                    // Single-plane Catmull-Rom also writes points with a NaN
                    // coordinate whose other coordinate passes the region test.
                    if (mayWrite && kind == 0)
                        mayWrite = mayWritePoint(sv, flat, interp == INTERP_CATMULL_ROM, points[v], points[v + 1], 0.0f);
                    if (mayWrite && kind == 1) mayWrite = inside(flatDst, x, y, 0);
                } else {
                    if (mayWrite && kind == 0) {
                        const float* p = &points[v];
                        mayWrite = mayWritePoint(sv, srcVoi, cubic, p[0], p[1], p[2]);
                        // The cubic codes write 0 for a NaN coordinate (integer types: no sample can make it NaN).
                        if (mayWrite && cubic && elem < 4 && (std::isnan(p[0]) || std::isnan(p[1]) || std::isnan(p[2])))
                            ZELT_FUZZ_CHECK(std::memcmp(&after[k], zero, elem) == 0);
                    }
                    if (mayWrite && kind == 1) mayWrite = inside(dstVoi, x, y, z);
                }
                if (!mayWrite) ZELT_FUZZ_CHECK(std::memcmp(&after[k], &dstBefore[k], elem) == 0);
            }
    return 0;
}
