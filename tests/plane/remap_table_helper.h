// Test support for the single-plane remap engine: images and maps of any
// table row (type and layout), and the run of a table member as an entry
// would make it (checks, clipping, lowering, table by bit 31) for any row.
// No GoogleTest here: the fuzz target and the benchmark link it too.
#ifndef ZELT_TESTS_PLANE_REMAP_TABLE_HELPER_H
#define ZELT_TESTS_PLANE_REMAP_TABLE_HELPER_H

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "plane/remap/remap.h"
#include "zelt.h"

namespace remap_test {

// What a table row holds.
struct RowInfo {
    Remap2DType type;
    Remap2DLayout layout;
    int32_t elemSize;  // bytes per element
    int32_t mapSize;   // bytes per map element: 4, or 8 on the 64f rows
    int32_t elements;  // elements per pixel in one plane
    int32_t values;    // values written per pixel (channels, or planes)
    int32_t planes;    // 1 for the interleaved layouts
};
RowInfo rowInfo(int32_t row);
std::string rowName(int32_t row);  // "8u_C1", ...

// An image of a row's type and layout: one buffer per plane, rows of `step`
// bytes (padding included), the first element at a chosen byte offset.
class Image {
public:
    Image(int32_t row, int32_t width, int32_t height, int32_t padBytes = 0, int32_t offset = 0);
    int32_t row() const { return row_; }
    const RowInfo& info() const { return info_; }
    int32_t width() const { return width_; }
    int32_t height() const { return height_; }
    int32_t step() const { return step_; }
    // The argument a kernel takes: pixel (0, 0), or the plane-pointer array.
    void* arg();
    // Byte address of element e (0 .. elements - 1) of pixel (c, r) of plane p.
    uint8_t* at(int32_t p, int32_t c, int32_t r, int32_t e = 0);
    const uint8_t* at(int32_t p, int32_t c, int32_t r, int32_t e = 0) const;
    // Value v (channel, or plane) of pixel (c, r), widened to double; and set.
    double get(int32_t c, int32_t r, int32_t v) const;
    void set(int32_t c, int32_t r, int32_t v, double value);
    // Every byte of every plane, padding included.
    void fillBytes(uint8_t b);
    void fillRandom(uint32_t seed);
    std::vector<uint8_t> bytes() const;
    // The plane-pointer array as passed (to check it stays unchanged).
    const std::vector<void*>& planePointers() const { return pointers_; }

private:
    int32_t row_, width_, height_, step_;
    RowInfo info_;
    std::vector<std::vector<uint8_t>> store_;
    std::vector<void*> pointers_;
};

// A coordinate map of dstWidth x dstHeight float32 (or float64) values with
// rows of `step` bytes.
class Map {
public:
    Map(int32_t mapSize, int32_t width, int32_t height, int32_t padBytes = 0);
    void set(int32_t i, int32_t j, double v);  // stored as float32 or float64
    double get(int32_t i, int32_t j) const;
    const void* data() const { return store_.data(); }
    int32_t step() const { return step_; }
    int32_t mapSize() const { return size_; }

private:
    int32_t size_, step_;
    std::vector<uint8_t> store_;
};

// The selection an entry makes: the bounds, the lowered code's column and
// the table by bit 31.  Valid only for arguments that pass the checks.
struct Selection {
    Remap2DBounds bounds;
    int32_t column;
    bool smooth;
    Remap2DRegionKernel member;
};
Selection select(int32_t row, ImageSize srcSize, ImageRect srcRoi, int32_t interpolation);

// Runs the entry procedure over the image's row.
ZeltStatus remapThroughTable(Image& src, ImageRect srcRoi, const Map& xMap, const Map& yMap, Image& dst,
                             ImageSize dstRoiSize, int32_t interpolation);

// Where two images of one row differ: one line per differing value of the
// first dw x dh pixels, with the map point, "" when all agree.
std::string describeDifferences(const Image& got, const Image& want, const Map& xMap, const Map& yMap, int32_t dw,
                                int32_t dh);

// Fills dw x dh map points with pairs that reach every zone of both axes:
// each x of xs with a y inside the region's rows, each y of ys with an x
// inside its columns, then random pairs of the two lists (drawn from rng).
void fillPointPairs(Map& mx, Map& my, int32_t dw, int32_t dh, const std::vector<double>& xs,
                    const std::vector<double>& ys, const Remap2DBounds& b, std::mt19937& rng);

}  // namespace remap_test

#endif
