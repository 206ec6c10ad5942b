// Fuzz target: the six resize functions, the work-buffer size and the box
// query.  Sizes, regions, factors, shifts, steps of both signs (and zero for
// sources), every interpolation code and thread counts come from the input.
// Every plane, volume and work buffer is exactly as large as the call's
// contract says.  A failing status or a warning leaves the destination
// untouched; a success writes only inside the destination region.
#include <cmath>

#include "fuzz/fuzz_input.h"
#include "fuzz/fuzz_volume.h"
#include "support/zelcore_double.h"
#include "zelt.h"

namespace {
using namespace zelt_fuzz;
namespace core = zeltcore_double;

double pickFactor(Input& in) {
    static const double common[] = {0.3, 0.5, 1.0, 1.5, 2.0, 3.0, 5.0, 8.0, 0.25, 16.0};
    uint8_t s = in.byte();
    if (s < 200) return common[s % 10];
    if (s < 215) return static_cast<double>(in.value());
    return in.take<double>();
}

double pickShift(Input& in) {
    static const double common[] = {0.0, 0.5, -0.5, 0.25, 1.0, -2.0};
    uint8_t s = in.byte();
    if (s < 220) return common[s % 6];
    return s < 240 ? static_cast<double>(in.value()) : in.take<double>();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Input in(data, size);
    core::Scope scope;
    core::setNumThreads(in.range(1, 4));
    const int type = in.range(0, 2);  // 8u, 16u, 32f
    const int32_t elem = type == 0 ? 1 : type == 1 ? 2 : 4;
    const bool planar = in.flag();
    static const int32_t codes[] = {1, 2, 4, 5, 6, 7};
    const int32_t interp = in.byte() < 240 ? codes[in.byte() % 6] : in.take<int32_t>();

    VolumeSize sv = {in.range(1, 9), in.range(1, 9), in.range(1, 7)};
    Cuboid srcVoi = pickRegion(in, sv);
    VolumeSize dv = {in.range(1, 14), in.range(1, 14), in.range(1, 10)};
    Cuboid dstVoi = pickRegion(in, dv);
    // The destination volume holds the whole destination region (the
    // functions are not told its size; the region is where they may write).
    coverRegion(dv, dstVoi);
    const double xf = pickFactor(in), yf = pickFactor(in), zf = pickFactor(in);
    const double xs = pickShift(in), ys = pickShift(in), zs = pickShift(in);

    // The box query is checked on its own first.
    Cuboid box = {-7, -7, -7, -7, -7, -7};
    ZeltStatus qs = zeltGetResizeCuboid(srcVoi, &box, xf, yf, zf, xs, ys, zs, interp);
    if (qs != STATUS_OK) ZELT_FUZZ_CHECK(box.x == -7 && box.depth == -7);

    int32_t bufSize = -1;
    ZeltStatus bs = zeltResizeGetBufSize(srcVoi, dstVoi, 1, interp, &bufSize);
    if (bs != STATUS_OK) {
        ZELT_FUZZ_CHECK(bufSize == -1);
        bufSize = 0;
    }
    if (bufSize > (8 << 20)) return 0;
    Exact buffer(static_cast<size_t>(bufSize), in.byte() & 63);

    Volume src(in, sv.width, sv.height, sv.depth, elem, planar, true);
    src.fill(in);
    Volume dst(in, dv.width, dv.height, dv.depth, elem, planar, false);
    dst.fill(in);
    const std::vector<uint8_t> srcBefore = src.voxels(), dstBefore = dst.voxels();
    if (std::getenv("ZELT_FUZZ_VERBOSE"))
        std::fprintf(stderr,
                     "type %d planar %d interp %d src %dx%dx%d voi %d,%d,%d %dx%dx%d steps %d,%d dst %dx%dx%d voi "
                     "%d,%d,%d %dx%dx%d steps %d,%d factors %g %g %g shifts %g %g %g buffer %d\n",
                     type, planar, interp, sv.width, sv.height, sv.depth, srcVoi.x, srcVoi.y, srcVoi.z, srcVoi.width,
                     srcVoi.height, srcVoi.depth, src.rowStep, src.planeStep, dv.width, dv.height, dv.depth, dstVoi.x,
                     dstVoi.y, dstVoi.z, dstVoi.width, dstVoi.height, dstVoi.depth, dst.rowStep, dst.planeStep, xf, yf,
                     zf, xs, ys, zs, bufSize);
    const int nullArg = (in.byte() & 15) == 0 ? in.range(1, 3) : 0;
    uint8_t* pBuf = nullArg == 3 ? nullptr : buffer.get<uint8_t>();

    ZeltStatus st;
    if (planar) {
        const void* const* ps = nullArg == 1 ? nullptr : reinterpret_cast<const void* const*>(src.planes.data());
        void* const* pd = nullArg == 2 ? nullptr : reinterpret_cast<void* const*>(dst.planes.data());
        if (type == 0)
            st = zeltResize_8u_C1PV(reinterpret_cast<const uint8_t* const*>(ps), sv, src.rowStep, srcVoi,
                                    reinterpret_cast<uint8_t* const*>(pd), dst.rowStep, dstVoi, xf, yf, zf, xs, ys, zs,
                                    interp, pBuf);
        else if (type == 1)
            st = zeltResize_16u_C1PV(reinterpret_cast<const uint16_t* const*>(ps), sv, src.rowStep, srcVoi,
                                     reinterpret_cast<uint16_t* const*>(pd), dst.rowStep, dstVoi, xf, yf, zf, xs, ys,
                                     zs, interp, pBuf);
        else
            st = zeltResize_32f_C1PV(reinterpret_cast<const float* const*>(ps), sv, src.rowStep, srcVoi,
                                     reinterpret_cast<float* const*>(pd), dst.rowStep, dstVoi, xf, yf, zf, xs, ys, zs,
                                     interp, pBuf);
    } else {
        const void* ps = nullArg == 1 ? nullptr : src.base;
        void* pd = nullArg == 2 ? nullptr : dst.base;
        if (type == 0)
            st = zeltResize_8u_C1V(static_cast<const uint8_t*>(ps), sv, src.rowStep, src.planeStep, srcVoi,
                                   static_cast<uint8_t*>(pd), dst.rowStep, dst.planeStep, dstVoi, xf, yf, zf, xs, ys, zs,
                                   interp, pBuf);
        else if (type == 1)
            st = zeltResize_16u_C1V(static_cast<const uint16_t*>(ps), sv, src.rowStep, src.planeStep, srcVoi,
                                    static_cast<uint16_t*>(pd), dst.rowStep, dst.planeStep, dstVoi, xf, yf, zf, xs, ys,
                                    zs, interp, pBuf);
        else
            st = zeltResize_32f_C1V(static_cast<const float*>(ps), sv, src.rowStep, src.planeStep, srcVoi,
                                    static_cast<float*>(pd), dst.rowStep, dst.planeStep, dstVoi, xf, yf, zf, xs, ys, zs,
                                    interp, pBuf);
    }
    if (nullArg) ZELT_FUZZ_CHECK(st == STATUS_NULL_POINTER);
    // The resize accepts exactly what its buffer query accepts (same regions
    // and code), so a success always had a buffer of the queried size.
    if (st == STATUS_OK) ZELT_FUZZ_CHECK(bs == STATUS_OK);
    ZELT_FUZZ_CHECK(src.voxels() == srcBefore);
    const std::vector<uint8_t> after = dst.voxels();
    size_t k = 0;
    for (int32_t z = 0; z < dv.depth; ++z)
        for (int32_t y = 0; y < dv.height; ++y)
            for (int32_t x = 0; x < dv.width; ++x, k += elem)
                if (st != STATUS_OK || !inside(dstVoi, x, y, z))
                    ZELT_FUZZ_CHECK(std::memcmp(&after[k], &dstBefore[k], elem) == 0);
    return 0;
}
