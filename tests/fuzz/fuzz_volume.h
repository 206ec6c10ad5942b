// Volumes for the volume fuzz targets: regions picked from the input, and
// volumes laid out with chosen steps in blocks of exactly their size.
#ifndef ZELT_TESTS_FUZZ_FUZZ_VOLUME_H
#define ZELT_TESTS_FUZZ_FUZZ_VOLUME_H

#include <cstdlib>
#include <memory>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "zelt.h"

namespace zelt_fuzz {

// Usually a region inside v (possibly reaching one voxel past a far side),
// sometimes any small region, negative origins and extents included.
inline Cuboid pickRegion(Input& in, const VolumeSize& v) {
    Cuboid c;
    if (in.byte() < 230) {
        c.x = in.range(0, v.width - 1);
        c.y = in.range(0, v.height - 1);
        c.z = in.range(0, v.depth - 1);
        c.width = in.range(1, v.width - c.x + 1);
        c.height = in.range(1, v.height - c.y + 1);
        c.depth = in.range(1, v.depth - c.z + 1);
    } else {
        c = {in.range(-3, 20), in.range(-3, 20), in.range(-3, 20), in.range(-2, 20), in.range(-2, 20), in.range(-2, 20)};
    }
    return c;
}

// A volume laid out with the given steps: voxel (x, y, z) at
// base + z * planeStep + y * rowStep + x * elem; one exact block for the
// contiguous form, one exact block per plane for the planar form.
struct Volume {
    int32_t w, h, d, elem, rowStep, planeStep;
    bool planar;
    std::vector<std::unique_ptr<Exact>> blocks;
    std::vector<uint8_t*> planes;  // plane z's voxel (0, 0, z)
    uint8_t* base = nullptr;

    Volume(Input& in, int32_t w_, int32_t h_, int32_t d_, int32_t elem_, bool planar_, bool allowZeroStep)
        : w(w_), h(h_), d(d_), elem(elem_), planar(planar_) {
        const int32_t row = w * elem;
        rowStep = (allowZeroStep && h > 1 && (in.byte() & 15) == 0) ? 0 : row + elem * in.range(0, 3);
        if (in.flag()) rowStep = -rowStep;
        const int64_t planeBytes = static_cast<int64_t>(std::abs(rowStep)) * (h - 1) + row;
        planeStep = static_cast<int32_t>(planeBytes + elem * in.range(0, 2));
        if (!planar && in.flag()) planeStep = -planeStep;
        const size_t rowLead = rowStep < 0 ? static_cast<size_t>(-rowStep) * (h - 1) : 0;
        if (planar) {
            for (int32_t z = 0; z < d; ++z) {
                blocks.push_back(std::make_unique<Exact>(static_cast<size_t>(planeBytes), 4 * (in.byte() & 7)));
                planes.push_back(blocks.back()->get<uint8_t>() + rowLead);
            }
        } else {
            const int64_t span = static_cast<int64_t>(std::abs(planeStep)) * (d - 1) + planeBytes;
            blocks.push_back(std::make_unique<Exact>(static_cast<size_t>(span), 4 * (in.byte() & 7)));
            const size_t planeLead = planeStep < 0 ? static_cast<size_t>(-planeStep) * (d - 1) : 0;
            base = blocks.back()->get<uint8_t>() + rowLead + planeLead;
            for (int32_t z = 0; z < d; ++z) planes.push_back(base + static_cast<ptrdiff_t>(planeStep) * z);
        }
    }
    uint8_t* at(int32_t x, int32_t y, int32_t z) { return planes[z] + static_cast<ptrdiff_t>(rowStep) * y + x * elem; }
    void fill(Input& in) {
        for (int32_t z = 0; z < d; ++z)
            for (int32_t y = 0; y < h; ++y)
                for (int32_t x = 0; x < w; ++x)
                    for (int32_t b = 0; b < elem; ++b) at(x, y, z)[b] = in.byte();
    }
    std::vector<uint8_t> voxels() {
        std::vector<uint8_t> v;
        for (int32_t z = 0; z < d; ++z)
            for (int32_t y = 0; y < h; ++y)
                for (int32_t x = 0; x < w; ++x) v.insert(v.end(), at(x, y, z), at(x, y, z) + elem);
        return v;
    }
};

// Grows v so that it holds every voxel of a valid region r.
inline void coverRegion(VolumeSize& v, const Cuboid& r) {
    auto cover = [](int32_t& n, int32_t o, int32_t len) {
        if (o >= 0 && len > 0 && o + len > n) n = o + len;
    };
    cover(v.width, r.x, r.width);
    cover(v.height, r.y, r.height);
    cover(v.depth, r.z, r.depth);
}

inline bool inside(const Cuboid& c, int32_t x, int32_t y, int32_t z) {
    return x >= c.x && x - c.x < c.width && y >= c.y && y - c.y < c.height && z >= c.z && z - c.z < c.depth;
}
}  // namespace zelt_fuzz

#endif
