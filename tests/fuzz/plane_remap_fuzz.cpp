// Fuzz target: the single-plane remap entries (8u, 16u, 32f) and the entry
// procedure over every table row, so every built member runs.  Sizes,
// regions, steps (also smaller than a row), interpolation words, null
// pointers and map values near and far beyond the bounds come from the
// input.  Every plane and map is exactly as large as its rows and steps
// say.  Sources and maps are never written; a status other than STATUS_OK
// leaves the destination untouched.
#include <cmath>

#include "fuzz/fuzz_input.h"
#include "plane/remap/remap.h"
#include "plane/remap_table_helper.h"
#include "zelt.h"

namespace {
using namespace zelt_fuzz;

// Planes of w x h pixels with rows of `step` bytes: each exactly
// step * (h - 1) + w * pixelBytes bytes.
struct Planes {
    std::vector<std::unique_ptr<Exact>> blocks;
    std::vector<void*> pointers;
    Planes(Input& in, int32_t count, size_t bytes) {
        for (int32_t p = 0; p < count; ++p) {
            blocks.push_back(std::make_unique<Exact>(bytes, 8 * (in.byte() & 7)));
            uint8_t* d = blocks.back()->get<uint8_t>();
            for (size_t k = 0; k < bytes; ++k) d[k] = in.byte();
            pointers.push_back(d);
        }
    }
    void* arg(bool planar) { return planar ? static_cast<void*>(pointers.data()) : pointers[0]; }
    std::vector<std::vector<uint8_t>> snapshot() const {
        std::vector<std::vector<uint8_t>> s;
        for (auto& b : blocks) s.push_back(b->snapshot());
        return s;
    }
    bool same(const std::vector<std::vector<uint8_t>>& s) const {
        for (size_t k = 0; k < blocks.size(); ++k)
            if (!blocks[k]->same(s[k])) return false;
        return true;
    }
};

int32_t pickStep(Input& in, int32_t rowBytes) {
    switch (in.byte() & 15) {
        case 0: return in.range(-4, 0);           // refused
        case 1: return in.range(1, rowBytes);     // rows overlap
        default: return rowBytes + in.range(0, 9);
    }
}

// A coordinate around [lo, hi], or far beyond, or special.
double pickCoordinate(Input& in, int32_t lo, int32_t hi) {
    const uint8_t s = in.byte();
    if (s < 120) return lo - 2 + (hi - lo + 4) * (in.byte() / 255.0);
    if (s < 150) return in.range(lo - 1, hi + 1) + (s & 1 ? 0.5 : 0.0);
    if (s < 170) return (s & 1 ? hi : lo) + (s & 2 ? 1e-3 : -1e-3);
    if (s < 230) return static_cast<double>(in.value());
    return in.take<double>();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Input in(data, size);
    const uint8_t how = in.byte();
    // Through one of the three entries, or the entry procedure on any row.
    static const int32_t entryRows[] = {0, 12, 4};
    const int32_t entry = how < 100 ? how % 3 : -1;
    const int32_t row = entry >= 0 ? entryRows[entry] : in.range(0, kRemap2DRows - 1);
    const remap_test::RowInfo ri = remap_test::rowInfo(row);
    const int32_t pixelBytes = ri.elements * ri.elemSize;
    const bool planar = ri.planes > 1;

    const ImageSize srcSize{in.range(1, 12), in.range(1, 12)};
    ImageRect roi{in.range(0, srcSize.width), in.range(0, srcSize.height), in.range(1, 14), in.range(1, 14)};
    if ((in.byte() & 31) == 0) roi = {in.range(-2, 3), in.range(-2, 3), in.range(-2, 3), in.range(-2, 3)};
    const ImageSize dstSize{in.range(1, 20), in.range(1, 6)};
    static const int32_t codes[] = {1, 2, 1, 2, 4, 6, 16, 5, 7, 0, 3, 1 | INTERP_SMOOTH_EDGE, INTERP_SMOOTH_EDGE,
                                    2 | INTERP_SMOOTH_EDGE, 4 | INTERP_SMOOTH_EDGE, 6 | INTERP_SMOOTH_EDGE,
                                    16 | INTERP_SMOOTH_EDGE};
    const uint8_t c = in.byte();
    const int32_t code = c < 240 ? codes[c % (sizeof codes / sizeof codes[0])] : in.take<int32_t>();

    const int32_t srcStep = pickStep(in, srcSize.width * pixelBytes);
    const int32_t dstStep = pickStep(in, dstSize.width * pixelBytes);
    const int32_t xStep = pickStep(in, dstSize.width * ri.mapSize);
    const int32_t yStep = pickStep(in, dstSize.width * ri.mapSize);
    auto span = [](int32_t step, int32_t rows, int32_t rowBytes) {
        return static_cast<size_t>(step > 0 ? step : 0) * (rows - 1) + static_cast<size_t>(rowBytes);
    };
    Planes src(in, ri.planes, span(srcStep, srcSize.height, srcSize.width * pixelBytes));
    Planes dst(in, ri.planes, span(dstStep, dstSize.height, dstSize.width * pixelBytes));
    Planes xMap(in, 1, span(xStep, dstSize.height, dstSize.width * ri.mapSize));
    Planes yMap(in, 1, span(yStep, dstSize.height, dstSize.width * ri.mapSize));
    // Map values: rows written in order, so overlapping rows keep the last.
    for (int32_t j = 0; j < dstSize.height; ++j)
        for (int32_t i = 0; i < dstSize.width; ++i)
            for (int32_t axis = 0; axis < 2; ++axis) {
                const int32_t step = axis ? yStep : xStep;
                if (step < 1) continue;
                uint8_t* a = static_cast<uint8_t*>((axis ? yMap : xMap).pointers[0]) +
                             static_cast<size_t>(step) * j + static_cast<size_t>(i) * ri.mapSize;
                const double v = axis ? pickCoordinate(in, roi.y, roi.y + roi.height - 1)
                                      : pickCoordinate(in, roi.x, roi.x + roi.width - 1);
                if (ri.mapSize == 4) {
                    const float f = static_cast<float>(v);
                    std::memcpy(a, &f, 4);
                } else {
                    std::memcpy(a, &v, 8);
                }
            }

    const int nullArg = (in.byte() & 15) == 0 ? in.range(1, 4) : 0;
    const void* ps = nullArg == 1 ? nullptr : src.arg(planar);
    void* pd = nullArg == 2 ? nullptr : dst.arg(planar);
    const void* px = nullArg == 3 ? nullptr : xMap.pointers[0];
    const void* py = nullArg == 4 ? nullptr : yMap.pointers[0];
    const auto srcBefore = src.snapshot(), dstBefore = dst.snapshot();
    const auto xBefore = xMap.snapshot(), yBefore = yMap.snapshot();
    const std::vector<void*> srcPointers = src.pointers, dstPointers = dst.pointers;

    ZeltStatus st;
    const float* fx = static_cast<const float*>(px);
    const float* fy = static_cast<const float*>(py);
    switch (entry) {
        case 0:
            st = localRemap2D_8u_C1(static_cast<const uint8_t*>(ps), srcSize, srcStep, roi, fx, xStep, fy, yStep,
                                    static_cast<uint8_t*>(pd), dstStep, dstSize, code);
            break;
        case 1:
            st = localRemap2D_16u_C1(static_cast<const uint16_t*>(ps), srcSize, srcStep, roi, fx, xStep, fy, yStep,
                                     static_cast<uint16_t*>(pd), dstStep, dstSize, code);
            break;
        case 2:
            st = localRemap2D_32f_C1(static_cast<const float*>(ps), srcSize, srcStep, roi, fx, xStep, fy, yStep,
                                     static_cast<float*>(pd), dstStep, dstSize, code);
            break;
        default:
            st = localRemap2DAtRow(row, ps, srcSize, srcStep, roi, px, xStep, py, yStep, pd, dstStep, dstSize, code);
            break;
    }
    if (nullArg) ZELT_FUZZ_CHECK(st == STATUS_NULL_POINTER);
    ZELT_FUZZ_CHECK(src.same(srcBefore) && xMap.same(xBefore) && yMap.same(yBefore));
    ZELT_FUZZ_CHECK(src.pointers == srcPointers && dst.pointers == dstPointers);
    if (st != STATUS_OK) ZELT_FUZZ_CHECK(dst.same(dstBefore));
    // A pixel whose point lies outside the clipped region keeps every value
    // (rows that do not overlap only); the Catmull-Rom and Lanczos-3 members
    // and the 64f Lanczos-3 smoothing members also write points with a NaN
    // coordinate,
    // the edge-smoothing members points in the one-pixel band around the
    // region.
    if (st == STATUS_OK && dstStep >= dstSize.width * pixelBytes) {
        const Remap2DBounds b = remap2DBounds(srcSize, roi);
        const remap_test::Selection sel = remap_test::select(row, srcSize, roi, code);
        const bool nanWritten =
            (!sel.smooth && sel.column >= 3) || (sel.smooth && sel.column == 4 && ri.mapSize == 8);
        auto mapValue = [&](const Planes& m, int32_t step, int32_t i, int32_t j) {
            const uint8_t* a = m.blocks[0]->get<uint8_t>() + static_cast<size_t>(step) * j + static_cast<size_t>(i) * ri.mapSize;
            if (ri.mapSize == 8) {
                double d;
                std::memcpy(&d, a, 8);
                return d;
            }
            float f;
            std::memcpy(&f, a, 4);
            return static_cast<double>(f);
        };
        for (int32_t j = 0; j < dstSize.height; ++j)
            for (int32_t i = 0; i < dstSize.width; ++i) {
                const double x = mapValue(xMap, xStep, i, j), y = mapValue(yMap, yStep, i, j);
                const int32_t band = sel.smooth ? 1 : 0;
                const bool inside =
                    ri.mapSize == 8 ? (x >= b.xMin - band && x <= b.xMax + band && y >= b.yMin - band && y <= b.yMax + band)
                                    : (float(x) >= float(b.xMin - band) && float(x) <= float(b.xMax + band) &&
                                       float(y) >= float(b.yMin - band) && float(y) <= float(b.yMax + band));
                if (inside || (nanWritten && (std::isnan(x) || std::isnan(y)) &&
                               !(x < b.xMin || x > b.xMax || y < b.yMin || y > b.yMax)))
                    continue;
                for (int32_t p = 0; p < ri.planes; ++p) {
                    const size_t at = static_cast<size_t>(dstStep) * j + static_cast<size_t>(i) * pixelBytes;
                    ZELT_FUZZ_CHECK(std::memcmp(dst.blocks[p]->get<uint8_t>() + at, dstBefore[p].data() + at, pixelBytes) == 0);
                }
            }
    }
    // AC4: the fourth element of every destination pixel keeps its value
    // (rows that do not overlap only).
    if (st == STATUS_OK && ri.layout == kRemapAC4 && dstStep >= dstSize.width * pixelBytes)
        for (int32_t j = 0; j < dstSize.height; ++j)
            for (int32_t i = 0; i < dstSize.width; ++i) {
                const size_t at = static_cast<size_t>(dstStep) * j + static_cast<size_t>(i) * pixelBytes + 3 * ri.elemSize;
                ZELT_FUZZ_CHECK(std::memcmp(dst.blocks[0]->get<uint8_t>() + at, dstBefore[0].data() + at, ri.elemSize) == 0);
            }
    return 0;
}
