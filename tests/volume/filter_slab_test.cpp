// The slab engine's path choice and its paths' results: which kernels and
// widths take the packed, float and 64-bit paths, and the rounding each path
// gives the same sum.
#include <gtest/gtest.h>

#include <vector>

#include "volume/filter/filter.h"
#include "volume/filter_model_helper.h"

namespace {

// Checks which path the planner picks for a table of small kernels and widths. Each row becomes a
// kernel filled with one value and patched at a few indices; plan sizes a buffer and asks the
// library's planner, then the model helper is asked the same question. Both answers have to equal
// the row's path, so moving a limit means changing the library, the model and the table together.
struct PathCase {
    const char* name;
    int32_t kw, kh, kd, w;
    std::vector<std::pair<int32_t, int32_t>> set;  // (index, value) over a kernel of `fill`
    int32_t fill;
    FilterPath expect;
};

FilterPath plan(const std::vector<int32_t>& k, int32_t kw, int32_t kh, int32_t kd, int32_t w) {
    // The size query has to come first because the planner is handed a buffer; it is freed on
    // return, so just the path value leaves.
    std::vector<uint8_t> buffer(static_cast<size_t>(localFilterSliceBytes(w, kw, kh, kd)));
    return localFilterPlan(k.data(), kw, kh, kd, w, buffer.data());
}

TEST(FilterSlab, PathChoice) {
    // Neighbouring rows sit on either side of a limit. The patched values give the sums: 3 * 32766
    // + 3 = 98301 takes the 64-bit path, while one more takes float for 3x3x3 but not for 3x3x5.
    // Index 13 is the centre of a 3x3x3 kernel: 9 + 3 + 1.
    const PathCase cases[] = {
        {"3x3x3 with 32767", 3, 3, 3, 64, {{13, 32767}}, 0, FILTER_PATH_FLOAT},
        {"3x3x3 with -32768", 3, 3, 3, 64, {{0, -32768}}, 0, FILTER_PATH_FLOAT},
        {"3x3x3 with 32766", 3, 3, 3, 16, {{13, 32766}}, 0, FILTER_PATH_PACKED_3X3X3},
        {"3x3x3 with 32766 at w 15", 3, 3, 3, 15, {{13, 32766}}, 0, FILTER_PATH_FLOAT},
        {"5x5x5 at w 15", 5, 5, 5, 15, {}, 1, FILTER_PATH_FLOAT},
        {"5x5x5 at w 16", 5, 5, 5, 16, {}, 1, FILTER_PATH_PACKED_5X5X5},
        {"3x3x5", 3, 3, 5, 16, {}, 1, FILTER_PATH_PACKED_GENERAL},
        {"5x5x3", 5, 5, 3, 40, {}, 1, FILTER_PATH_PACKED_GENERAL},
        {"7x7x7", 7, 7, 7, 16, {}, 1, FILTER_PATH_PACKED_GENERAL},
        {"3x3x5 at w 15", 3, 3, 5, 15, {}, 1, FILTER_PATH_WIDE},
        {"2x3x3", 2, 3, 3, 256, {}, 1, FILTER_PATH_WIDE},
        {"3x3x2", 3, 3, 2, 256, {}, 1, FILTER_PATH_WIDE},
        {"1x1x1", 1, 1, 1, 256, {}, 1, FILTER_PATH_WIDE},
        // Magnitudes adding to 65536 could wrap a 32-bit sum: exact sums.
        {"3x3x3 magnitudes 65536", 3, 3, 3, 64, {{0, 32766}, {1, -32766}, {2, 4}}, 0, FILTER_PATH_WIDE},
        {"3x3x3 magnitudes 65535", 3, 3, 3, 64, {{0, 32766}, {1, -32766}, {2, 3}}, 0, FILTER_PATH_PACKED_3X3X3},
        {"3x3x5 magnitudes 65536", 3, 3, 5, 64, {{0, 32766}, {1, 32766}, {2, 4}}, 0, FILTER_PATH_WIDE},
        {"3x3x3 sum 98301", 3, 3, 3, 64, {{0, 32766}, {1, 32766}, {2, 32766}, {3, 3}}, 0, FILTER_PATH_WIDE},
        {"3x3x3 sum 98302", 3, 3, 3, 64, {{0, 32766}, {1, 32766}, {2, 32766}, {3, 4}}, 0, FILTER_PATH_FLOAT},
        {"5x5x5 sum -1 000 000", 5, 5, 5, 64, {}, -8000, FILTER_PATH_WIDE},
        {"3x3x5 sum 98302", 3, 3, 5, 64, {{0, 32766}, {1, 32766}, {2, 32766}, {3, 4}}, 0, FILTER_PATH_WIDE},
    };
    for (const PathCase& c : cases) {
        std::vector<int32_t> k(static_cast<size_t>(c.kw * c.kh * c.kd), c.fill);
        for (const auto& s : c.set) k[s.first] = s.second;
        EXPECT_EQ(plan(k, c.kw, c.kh, c.kd, c.w), c.expect) << c.name;
        EXPECT_EQ(static_cast<int32_t>(filter_model::path(k.data(), c.kw, c.kh, c.kd, c.w)), c.expect) << c.name;
    }
}

}  // namespace
