// Fuzz target: the single-plane warp driver.  Format codes, image sizes,
// padded steps, regions (also invalid and partly outside), matrices with
// ordinary, special and raw coefficients, interpolation codes, null plane
// pointers and failing allocations come from the input.  Every plane is an
// exact block, so a read or write past it faults under the sanitizer.  A
// non-zero status leaves the destination untouched and holds no memory; a
// success writes nothing outside the destination region and equals the
// scalar model of the nearest, bilinear, Lagrange or Catmull-Rom rows, and
// of the edge smoothing when the flag is set.
#include <cmath>
#include <limits>

#include "fuzz/fuzz_input.h"
#include "plane/warp/warp.h"
#include "plane/warp_model_helper.h"
#include "support/zelcore_double.h"

namespace {
using namespace zelt_fuzz;
namespace core = zeltcore_double;

double pickCoefficient(Input& in) {
    static const double common[] = {0.0, 1.0, -1.0, 0.5, 2.0, 0.9, -0.3, 1e-11, 1e200, 1e-200};
    const uint8_t s = in.byte();
    if (s < 120) return double(in.take<int16_t>()) / 4096.0;
    if (s < 200) return common[s % 10];
    if (s < 210) return std::numeric_limits<double>::infinity() * (s & 1 ? -1.0 : 1.0);
    if (s < 220) return std::numeric_limits<double>::quiet_NaN();
    return in.take<double>();
}

ImageRect pickRect(Input& in, int32_t w, int32_t h) {
    if (in.byte() < 220) {
        const int32_t x = in.range(0, w), y = in.range(0, h);
        return ImageRect{x, y, in.range(1, w + 2), in.range(1, h + 2)};
    }
    return ImageRect{in.range(-2, 12), in.range(-2, 12), in.range(-2, 12), in.range(-2, 12)};
}

// One image: its planes as exact blocks of height x step bytes.
struct Planes {
    std::vector<std::unique_ptr<Exact>> blocks;
    std::vector<uint8_t*> ptrs;
    Planes(Input& in, int32_t planes, int32_t h, int32_t step) {
        for (int32_t p = 0; p < planes; ++p) {
            blocks.push_back(std::make_unique<Exact>(size_t(step) * size_t(h), in.byte() & 15));
            ptrs.push_back(blocks.back()->get<uint8_t>());
        }
    }
    void* arg(bool planar) { return planar ? static_cast<void*>(ptrs.data()) : static_cast<void*>(ptrs[0]); }
    std::vector<std::vector<uint8_t>> snapshot() const {
        std::vector<std::vector<uint8_t>> s;
        for (const auto& b : blocks) s.push_back(b->snapshot());
        return s;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Input in(data, size);
    core::Scope scope;
    const int32_t fc = warpFormatCode(in.range(0, 3), in.range(0, 5));
    const int32_t planar = warp_model::planeCount(fc), planes = planar ? planar : 1;
    const int32_t pix = warp_model::elementBytes(fc) * warp_model::pixelStride(fc);
    static const int32_t codes[] = {1, 1, 1, 1, 2, 4, 5, 6, 7, 0};
    int32_t interp = in.byte() < 245 ? codes[in.byte() % 10] : in.take<int32_t>();
    if (in.byte() < 64) interp |= INTERP_SMOOTH_EDGE;

    const ImageSize srcSize{in.range(-1, 12), in.range(-1, 12)};
    const int32_t sw = srcSize.width > 0 ? srcSize.width : 1, sh = srcSize.height > 0 ? srcSize.height : 1;
    const int32_t srcStep = sw * pix + in.range(0, 3) * warp_model::elementBytes(fc);
    const ImageRect srcRoi = pickRect(in, sw, sh);
    // The destination image holds the whole region (the driver is told only
    // the region).
    int32_t dw = in.range(1, 20), dh = in.range(1, 20);
    ImageRect dstRoi = pickRect(in, dw, dh);
    if (dstRoi.x >= 0 && dstRoi.width > 0 && dstRoi.x + dstRoi.width > dw) dw = dstRoi.x + dstRoi.width;
    if (dstRoi.y >= 0 && dstRoi.height > 0 && dstRoi.y + dstRoi.height > dh) dh = dstRoi.y + dstRoi.height;
    const int32_t dstStep = dw * pix + in.range(0, 3) * warp_model::elementBytes(fc);
    double a[6];
    for (double& c : a) c = pickCoefficient(in);

    Planes src(in, planes, sh, srcStep), dst(in, planes, dh, dstStep), model(in, planes, dh, dstStep);
    for (auto& b : src.blocks)
        for (size_t i = 0; i < b->bytes(); ++i) b->get<uint8_t>()[i] = in.byte();
    for (int32_t p = 0; p < planes; ++p)
        std::memcpy(model.ptrs[p], dst.ptrs[p], dst.blocks[p]->bytes());
    const auto before = dst.snapshot();
    std::vector<uint8_t*> srcArray = src.ptrs, dstArray = dst.ptrs;
    const uint8_t nulls = in.byte();
    if (planar && nulls < 16) (nulls & 1 ? dstArray : srcArray)[(nulls >> 1) % planes] = nullptr;
    const void* pSrc = planar ? static_cast<const void*>(srcArray.data()) : srcArray[0];
    void* pDst = planar ? static_cast<void*>(dstArray.data()) : dstArray[0];
    // The span array is the first block, the Lagrange coordinate buffer the
    // second.
    const int32_t failAt = in.byte() < 16 ? 1 + (in.byte() & 1) : 0;
    if (failAt) core::failAllocationAt(failAt);

    const ZeltStatus s =
        localWarpAffine2D(pSrc, srcSize, srcStep, srcRoi, pDst, dstStep, dstRoi, fc, a, interp);
    ZELT_FUZZ_CHECK(core::counters().outstanding == 0);
    ZELT_FUZZ_CHECK(s == STATUS_OK || s == STATUS_NULL_POINTER || s == STATUS_BAD_SIZE ||
                    s == STATUS_BAD_INTERPOLATION || s == STATUS_BAD_COEFFICIENTS ||
                    s == STATUS_WARN_REGION_OUTSIDE_IMAGE || s == STATUS_REGION_TOO_SMALL ||
                    s == STATUS_WARN_NO_OVERLAP || s == STATUS_NO_MEMORY);
    ZELT_FUZZ_CHECK(srcArray == src.ptrs || (planar && nulls < 16));
    if (s != STATUS_OK) {
        ZELT_FUZZ_CHECK(dst.snapshot() == before);
        return 0;
    }
    // The Lagrange cubic becomes bilinear on a source narrower or lower than
    // 4 pixels; only it takes a second block.
    int32_t mode = interp & 0x7FFFFFFF;
    if (mode == INTERP_CUBIC_LAGRANGE && (srcSize.width < 4 || srcSize.height < 4)) mode = INTERP_LINEAR;
    ZELT_FUZZ_CHECK(mode == INTERP_NEAREST || mode == INTERP_LINEAR || mode == INTERP_CUBIC_LAGRANGE ||
                    mode == INTERP_CATMULL_ROM);
    ZELT_FUZZ_CHECK(failAt == 0 || (failAt == 2 && mode != INTERP_CUBIC_LAGRANGE));
    ZELT_FUZZ_CHECK(dstArray == dst.ptrs);
    // Nothing outside the region, and the model's pixels inside it.
    core::reset();
    ZELT_FUZZ_CHECK(warp_model::warpModelRaw(fc, mode | (interp & INTERP_SMOOTH_EDGE), src.arg(planar), srcSize,
                                             srcStep, srcRoi, model.arg(planar), dstStep, dstRoi, a) == STATUS_OK);
    for (int32_t p = 0; p < planes; ++p) {
        const uint8_t* got = dst.ptrs[p];
        for (int32_t y = 0; y < dh; ++y)
            for (int32_t x = 0; x < dw * pix; ++x) {
                const size_t i = size_t(y) * dstStep + x;
                const bool inside = y >= dstRoi.y && y < dstRoi.y + dstRoi.height && x / pix >= dstRoi.x &&
                                    x / pix < dstRoi.x + dstRoi.width;
                if (!inside) ZELT_FUZZ_CHECK(got[i] == before[p][i]);
            }
        // Bit for bit, but a NaN's payload depends on the order of the
        // operands that the compiler chose (interpolated floats only).
        const bool copies = mode == INTERP_NEAREST && !(interp & INTERP_SMOOTH_EDGE);
        const int32_t type = fc >> 3;
        if (copies || type == kWarp8u || type == kWarp16u) {
            ZELT_FUZZ_CHECK(std::memcmp(got, model.ptrs[p], dst.blocks[p]->bytes()) == 0);
            continue;
        }
        const size_t eb = size_t(warp_model::elementBytes(fc));
        for (size_t i = 0; i + eb <= dst.blocks[p]->bytes(); i += eb) {
            if (std::memcmp(got + i, model.ptrs[p] + i, eb) == 0) continue;
            double g, m;
            if (type == kWarp32f) {
                float gf, mf;
                std::memcpy(&gf, got + i, 4), std::memcpy(&mf, model.ptrs[p] + i, 4);
                g = gf, m = mf;
            } else {
                std::memcpy(&g, got + i, 8), std::memcpy(&m, model.ptrs[p] + i, 8);
            }
            ZELT_FUZZ_CHECK(std::isnan(g) && std::isnan(m));
        }
    }
    return 0;
}
