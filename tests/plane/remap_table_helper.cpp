/*
 * Builds images and coordinate maps for any row of the remap table, runs the engine on them and
 * reports where two results differ. A row number is first decoded into type, layout and sizes, and
 * every address and conversion in an image follows from that. Images and maps are raw byte buffers
 * read and written through memcpy, so any offset or padding works whatever the type's alignment. A
 * run hands their pointers and steps to the engine, and the comparison then reads both images back
 * value by value together with the map point.
 */
#include "plane/remap_table_helper.h"

#include <cstring>
#include <random>

namespace remap_test {

// Inverts remap2DRow() by trying all 30 pairs of type and layout. A row that no pair yields
// returns an all-zero RowInfo, whose planes of 0 would leave an Image without a buffer, so Image
// needs a valid row.
RowInfo rowInfo(int32_t row) {
    static const Remap2DType types[] = {kRemap8u, kRemap16u, kRemap16s, kRemap32f, kRemap64f};
    static const int32_t sizes[] = {1, 2, 2, 4, 8};
    for (int32_t t = 0; t < 5; ++t)
        for (int32_t l = 0; l < 6; ++l)
            if (remap2DRow(types[t], Remap2DLayout(l)) == row) {
                const Remap2DLayoutInfo li = remap2DLayoutInfo(Remap2DLayout(l));
                RowInfo r;
                r.type = types[t];
                r.layout = Remap2DLayout(l);
                r.elemSize = sizes[t];
                r.mapSize = types[t] == kRemap64f ? 8 : 4;
                r.elements = li.elements;
                // The layout info gives 0 planes for an interleaved layout: values then counts
                // channels, and planes becomes 1 so that loops over planes still run once.
                r.values = li.planes ? li.planes : li.channels;
                r.planes = li.planes ? li.planes : 1;
                return r;
            }
    return RowInfo{};
}

std::string rowName(int32_t row) {
    // Indexed by enumerator value, so both lists must keep the order of Remap2DType and
    // Remap2DLayout.
    static const char* types[] = {"8u", "16u", "16s", "32f", "64f"};
    static const char* layouts[] = {"C1", "C3", "AC4", "P3", "C4", "P4"};
    const RowInfo r = rowInfo(row);
    return std::string(types[r.type]) + "_" + layouts[r.layout];
}

Image::Image(int32_t row, int32_t width, int32_t height, int32_t padBytes, int32_t offset)
    : row_(row), width_(width), height_(height), info_(rowInfo(row)) {
    // Set here rather than in the initialiser list because step_ is declared before info_ and
    // would be initialised before it. A 16u_C3 row of 40 pixels with 16 bytes of padding takes 40
    // * 3 * 2 + 16 = 256 bytes.
    step_ = width * info_.elements * info_.elemSize + padBytes;
    for (int32_t p = 0; p < info_.planes; ++p) {
        // Growing store_ moves the inner vectors but not their bytes, so the pointers taken for
        // earlier planes stay valid.
        store_.emplace_back(static_cast<size_t>(offset + step_ * height + 8), uint8_t(0));
        pointers_.push_back(store_.back().data() + offset);
    }
}

void* Image::arg() { return info_.planes > 1 ? static_cast<void*>(pointers_.data()) : pointers_[0]; }

uint8_t* Image::at(int32_t p, int32_t c, int32_t r, int32_t e) {
    return static_cast<uint8_t*>(pointers_[p]) + static_cast<ptrdiff_t>(r) * step_ +
           static_cast<ptrdiff_t>(c * info_.elements + e) * info_.elemSize;
}
const uint8_t* Image::at(int32_t p, int32_t c, int32_t r, int32_t e) const {
    return const_cast<Image*>(this)->at(p, c, r, e);
}

// Value v selects a plane in planar layouts and an element within the pixel otherwise. A double
// holds every value of the five types exactly.
double Image::get(int32_t c, int32_t r, int32_t v) const {
    const uint8_t* a = info_.planes > 1 ? at(v, c, r, 0) : at(0, c, r, v);
    switch (info_.type) {
        case kRemap8u: return *a;
        case kRemap16u: { uint16_t x; std::memcpy(&x, a, 2); return x; }
        case kRemap16s: { int16_t x; std::memcpy(&x, a, 2); return x; }
        case kRemap32f: { float x; std::memcpy(&x, a, 4); return x; }
        case kRemap64f: { double x; std::memcpy(&x, a, 8); return x; }
    }
    return 0;
}

// Integer types drop the fraction, and the result must fit the type, since an out-of-range
// conversion is undefined.
void Image::set(int32_t c, int32_t r, int32_t v, double value) {
    uint8_t* a = info_.planes > 1 ? at(v, c, r, 0) : at(0, c, r, v);
    switch (info_.type) {
        case kRemap8u: *a = static_cast<uint8_t>(value); break;
        case kRemap16u: { uint16_t x = static_cast<uint16_t>(value); std::memcpy(a, &x, 2); break; }
        case kRemap16s: { int16_t x = static_cast<int16_t>(value); std::memcpy(a, &x, 2); break; }
        case kRemap32f: { float x = static_cast<float>(value); std::memcpy(a, &x, 4); break; }
        case kRemap64f: std::memcpy(a, &value, 8); break;
    }
}

void Image::fillBytes(uint8_t b) {
    for (auto& s : store_) std::memset(s.data(), b, s.size());
}

// Writes elements only and leaves padding as it was. Floats are drawn from a range rather than
// from random bytes, which could form NaN or infinity.
void Image::fillRandom(uint32_t seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> fl(-1000.0, 1000.0);
    for (int32_t r = 0; r < height_; ++r)
        for (int32_t c = 0; c < width_; ++c)
            for (int32_t p = 0; p < info_.planes; ++p)
                for (int32_t e = 0; e < info_.elements; ++e) {
                    uint8_t* a = at(p, c, r, e);
                    if (info_.type == kRemap32f) {
                        float x = static_cast<float>(fl(rng));
                        std::memcpy(a, &x, 4);
                    } else if (info_.type == kRemap64f) {
                        double x = fl(rng);
                        std::memcpy(a, &x, 8);
                    } else {
                        for (int32_t k = 0; k < info_.elemSize; ++k) a[k] = static_cast<uint8_t>(rng());
                    }
                }
}

std::vector<uint8_t> Image::bytes() const {
    std::vector<uint8_t> all;
    for (auto& s : store_) all.insert(all.end(), s.begin(), s.end());
    return all;
}

Map::Map(int32_t mapSize, int32_t width, int32_t height, int32_t padBytes)
    : size_(mapSize), step_(width * mapSize + padBytes) {
    // At least one row plus 8 bytes is allocated, so a map of height 0 still has storage behind
    // data().
    store_.assign(static_cast<size_t>(step_) * (height > 0 ? height : 1) + 8, 0);
}

void Map::set(int32_t i, int32_t j, double v) {
    uint8_t* a = store_.data() + static_cast<ptrdiff_t>(j) * step_ + static_cast<ptrdiff_t>(i) * size_;
    if (size_ == 4) {
        float f = static_cast<float>(v);
        std::memcpy(a, &f, 4);
    } else {
        std::memcpy(a, &v, 8);
    }
}

double Map::get(int32_t i, int32_t j) const {
    const uint8_t* a = store_.data() + static_cast<ptrdiff_t>(j) * step_ + static_cast<ptrdiff_t>(i) * size_;
    if (size_ == 4) {
        float f;
        std::memcpy(&f, a, 4);
        return f;
    }
    double d;
    std::memcpy(&d, a, 8);
    return d;
}

Selection select(int32_t row, ImageSize srcSize, ImageRect srcRoi, int32_t interpolation) {
    Selection s;
    s.bounds = remap2DBounds(srcSize, srcRoi);
    // Bit 31 is masked off first so that lowering sees the plain code. The source size matters
    // too: INTERP_CUBIC_LAGRANGE ends in column 2 on a 12 x 9 source but in column 1 on 3 x 10.
    s.column = remap2DColumn(remap2DLowerMode(interpolation & 0x7FFFFFFF, srcSize));
    s.smooth = (interpolation & INTERP_SMOOTH_EDGE) != 0;
    s.member = s.column < 0 ? nullptr
                            : (s.smooth ? remap2DSmoothKernelTable : remap2DKernelTable)[remap2DEntry(row, s.column)];
    return s;
}

// Only the source's row is passed on, so dst must be of the same row and the maps must have that
// row's mapSize.
ZeltStatus remapThroughTable(Image& src, ImageRect srcRoi, const Map& xMap, const Map& yMap, Image& dst,
                             ImageSize dstRoiSize, int32_t interpolation) {
    return localRemap2DAtRow(src.row(), src.arg(), ImageSize{src.width(), src.height()}, src.step(), srcRoi,
                             xMap.data(), xMap.step(), yMap.data(), yMap.step(), dst.arg(), dst.step(), dstRoiSize,
                             interpolation);
}

std::string describeDifferences(const Image& got, const Image& want, const Map& xMap, const Map& yMap, int32_t dw,
                                int32_t dh) {
    const RowInfo& ri = got.info();
    std::string out;
    for (int32_t j = 0; j < dh; ++j)
        for (int32_t i = 0; i < dw; ++i)
            for (int32_t v = 0; v < ri.values; ++v) {
                const int32_t p = ri.planes > 1 ? v : 0, e = ri.planes > 1 ? 0 : v;
                // Compares bytes, so identical NaNs agree while 0.0 and -0.0 differ. The text
                // shows six decimals, so a tiny difference can print equal numbers.
                if (std::memcmp(got.at(p, i, j, e), want.at(p, i, j, e), ri.elemSize) == 0) continue;
                out += "pixel (" + std::to_string(i) + ", " + std::to_string(j) + ") value " + std::to_string(v) +
                       " point (" + std::to_string(xMap.get(i, j)) + ", " + std::to_string(yMap.get(i, j)) +
                       "): got " + std::to_string(got.get(i, j, v)) + " want " + std::to_string(want.get(i, j, v)) +
                       "\n";
            }
    return out;
}

// Points are filled row by row: with 26 xs and 26 ys, points 0 to 25 take the xs, 26 to 51 the ys,
// and the rest are random. Covering both lists needs dw * dh of at least their combined size.
// Neither list may be empty, as size() - 1 would wrap.
void fillPointPairs(Map& mx, Map& my, int32_t dw, int32_t dh, const std::vector<double>& xs,
                    const std::vector<double>& ys, const Remap2DBounds& b, std::mt19937& rng) {
    std::uniform_int_distribution<size_t> px(0, xs.size() - 1), py(0, ys.size() - 1);
    size_t n = 0;
    for (int32_t j = 0; j < dh; ++j)
        for (int32_t i = 0; i < dw; ++i, ++n) {
            double x, y;
            // The fraction is added only if the region spans more than one row; otherwise y stays
            // exactly on yMin, inside the region.
            if (n < xs.size()) x = xs[n], y = b.yMin + 0.375 * (b.yMax > b.yMin);
            else if (n < xs.size() + ys.size()) x = b.xMin + 0.625 * (b.xMax > b.xMin), y = ys[n - xs.size()];
            else x = xs[px(rng)], y = ys[py(rng)];
            mx.set(i, j, x);
            my.set(i, j, y);
        }
}

}  // namespace remap_test
