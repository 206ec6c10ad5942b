// Row kernels of the filter's packed paths against the scalar model with
// 32-bit wrapping sums: the 3x3x3 and 5x5x5 cube rows and the row
// accumulator, with source rows ending at an inaccessible page right after
// the last column of their window.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "support/page_guard.h"
#include "volume/filter/filter.h"
#include "volume/filter_model_helper.h"

namespace {

using zelt_test::PageEnd;

constexpr int32_t kSentinel = 0x13579BDF;

// Pair blocks of one packed row written by hand: (c0, c1) x 4, ..., (c(n-1), 0).
std::vector<int16_t> packRow(const std::vector<int32_t>& c) {
    std::vector<int16_t> out;
    for (size_t i = 0; i < c.size(); i += 2)
        for (int r = 0; r < 4; ++r) {
            out.push_back(static_cast<int16_t>(c[i]));
            out.push_back(static_cast<int16_t>(i + 1 < c.size() ? c[i + 1] : 0));
        }
    return out;
}

std::vector<int32_t> randomCoefs(std::mt19937& rng, int32_t n) {
    std::uniform_int_distribution<int32_t> u(-32767, 32766);
    std::vector<int32_t> c(n);
    for (int32_t& v : c) v = u(rng);
    return c;
}

// n source planes of n rows for a cube row kernel, each plane one block
// whose window's last element ends at a page.  With a negative step the rows
// run upwards, so row 0 is the one at the page.
struct CubeRows {
    std::vector<std::unique_ptr<PageEnd<int16_t>>> planes;
    std::vector<const int16_t*> rows;
    ptrdiff_t step;
    CubeRows(std::mt19937& rng, int32_t n, int32_t w, ptrdiff_t pad, bool negative) {
        const ptrdiff_t len = w + n - 1, a = len + pad;
        step = negative ? -a : a;
        std::uniform_int_distribution<int32_t> u(-32768, 32767);
        for (int32_t k = 0; k < n; ++k) {
            planes.emplace_back(new PageEnd<int16_t>(static_cast<size_t>((n - 1) * a + len)));
            int16_t* b = planes.back()->data;
            for (ptrdiff_t i = 0; i < (n - 1) * a + len; ++i) b[i] = static_cast<int16_t>(u(rng));
            rows.push_back(negative ? b + (n - 1) * a : b);
        }
    }
};

void runCube(int32_t n, const CubeRows& src, const std::vector<std::vector<int16_t>>& planes, int32_t w,
             int32_t* acc) {
    if (n == 3)
        localFilterRow3x3x3_16s32s(src.rows[0], src.rows[1], src.rows[2], static_cast<int32_t>(src.step), acc,
                                   planes[0].data(), planes[1].data(), planes[2].data(), w);
    else
        localFilterRow5x5x5_16s32s(src.rows[0], src.rows[1], src.rows[2], src.rows[3], src.rows[4],
                                   static_cast<int32_t>(src.step), acc, planes[0].data(), planes[1].data(),
                                   planes[2].data(), planes[3].data(), planes[4].data(), w);
}

TEST(FilterRows, CubeRowsEqualTheWrappingModel) {
    std::mt19937 rng(17);
    std::vector<int32_t> widths;
    for (int32_t w = 16; w <= 40; ++w) widths.push_back(w);
    widths.push_back(100);
    for (int32_t n : {3, 5})
        for (bool negative : {false, true})
            for (int32_t w : widths) {
                SCOPED_TRACE(testing::Message() << "n " << n << " w " << w << " negative " << negative);
                const CubeRows src(rng, n, w, w % 3, negative);
                // Plane area k: n packed rows of coefficient rows c[k][j].
                std::vector<std::vector<int16_t>> planes(n);
                std::vector<std::vector<int32_t>> coefs;
                for (int32_t k = 0; k < n; ++k)
                    for (int32_t j = 0; j < n; ++j) {
                        coefs.push_back(randomCoefs(rng, n));
                        const std::vector<int16_t> p = packRow(coefs.back());
                        planes[k].insert(planes[k].end(), p.begin(), p.end());
                    }
                std::vector<int32_t> acc(w + 8, kSentinel), expect(w, 0), part(w);
                runCube(n, src, planes, w, acc.data());
                for (int32_t k = 0; k < n; ++k)
                    for (int32_t j = 0; j < n; ++j) {
                        filter_model::row(src.rows[k] + j * src.step, coefs[k * n + j].data(), n, w, part.data());
                        for (int32_t x = 0; x < w; ++x)
                            expect[x] = static_cast<int32_t>(uint32_t(expect[x]) + uint32_t(part[x]));
                    }
                for (int32_t x = 0; x < w; ++x) ASSERT_EQ(acc[x], expect[x]) << "x " << x;
                for (int32_t x = w; x < w + 8; ++x) ASSERT_EQ(acc[x], kSentinel);
            }
}

// All 27 coefficients 32766 over sources of -32768: the exact sum
// -28 989 259 776 is stored modulo 2^32.
TEST(FilterRows, CubeSumWrapsModulo32Bits) {
    const int32_t w = 19;
    std::vector<int16_t> s(3 * (w + 2), -32768);
    const std::vector<int16_t> plane = [] {
        std::vector<int16_t> p;
        for (int j = 0; j < 3; ++j) {
            const std::vector<int16_t> r = packRow({32766, 32766, 32766});
            p.insert(p.end(), r.begin(), r.end());
        }
        return p;
    }();
    std::vector<int32_t> acc(w);
    localFilterRow3x3x3_16s32s(s.data(), s.data(), s.data(), w + 2, acc.data(), plane.data(), plane.data(),
                               plane.data(), w);
    for (int32_t v : acc) EXPECT_EQ(v, 1075511296);
}

TEST(FilterRows, AccumulatorEqualsTheWrappingModel) {
    std::mt19937 rng(5);
    std::uniform_int_distribution<int32_t> u(-32768, 32767), any(INT32_MIN, INT32_MAX);
    std::vector<int32_t> widths;
    for (int32_t w = 16; w <= 40; ++w) widths.push_back(w);
    widths.push_back(100);
    for (int32_t n = 1; n <= 9; ++n)
        for (int32_t w : widths)
            for (int32_t accumulate : {0, 1}) {
                SCOPED_TRACE(testing::Message() << "n " << n << " w " << w << " accumulate " << accumulate);
                PageEnd<int16_t> s(static_cast<size_t>(w + n - 1));
                for (int32_t i = 0; i < w + n - 1; ++i) s.data[i] = static_cast<int16_t>(u(rng));
                const std::vector<int32_t> c = randomCoefs(rng, n);
                const std::vector<int16_t> packed = packRow(c);
                std::vector<int32_t> acc(w + 16, kSentinel), before, expect(w);
                for (int32_t x = 0; x < w; ++x) acc[x] = any(rng);
                before = acc;
                localFilterRowAcc_16s32s(s.data, acc.data(), packed.data(), w, n, accumulate);
                filter_model::row(s.data, c.data(), n, w, expect.data());
                for (int32_t x = 0; x < w; ++x) {
                    const int32_t e = accumulate ? static_cast<int32_t>(uint32_t(before[x]) + uint32_t(expect[x]))
                                                 : expect[x];
                    ASSERT_EQ(acc[x], e) << "x " << x;
                }
                for (int32_t x = w; x < w + 16; ++x) ASSERT_EQ(acc[x], kSentinel);
            }
}

// The packers: blocks in kernel-step order from the kernel's last
// coefficient, odd rows closed with a zero partner; the first coefficient out
// of range stops them with the blocks before it written.
TEST(FilterRows, PackersLayOutPairBlocksAndStopAtTheFirstRefusal) {
    std::vector<int32_t> k(27);
    for (int32_t i = 0; i < 27; ++i) k[i] = i + 1;
    alignas(16) int16_t p[3][48];
    ASSERT_EQ(localPackKernel3x3x3_16s(k.data() + 26, p[0], p[1], p[2]), 1);
    // Area 0 = kernel plane 2, row 2 first: coefficients 27, 26, 25.
    const int16_t first[16] = {27, 26, 27, 26, 27, 26, 27, 26, 25, 0, 25, 0, 25, 0, 25, 0};
    EXPECT_EQ(std::memcmp(p[0], first, sizeof first), 0);
    EXPECT_EQ(p[2][32 + 8], 1);  // last block of area 2: coefficient 1 and 0
    EXPECT_EQ(p[2][32 + 9], 0);

    for (int32_t bad : {32767, -32768}) {
        std::vector<int32_t> g(3 * 3 * 4, 7);
        g[35 - 5] = bad;  // the second row's second coefficient in packing order
        std::vector<int16_t> out(3 * 3 * 4 * 4 + 32, -1);
        EXPECT_EQ(localPackKernel_16s(g.data() + 35, 4, 3, 3, out.data()), 0);
        EXPECT_EQ(out[0], 7);             // row 0 written
        EXPECT_EQ(out[16], -1);  // row 1: its first block is not written (its second tap is refused)
        g[35 - 5] = 32766;
        EXPECT_EQ(localPackKernel_16s(g.data() + 35, 4, 3, 3, out.data()), 1);
        EXPECT_EQ(out[16 + 1], 32766);
    }
}

}  // namespace
