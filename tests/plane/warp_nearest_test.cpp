// Nearest and bilinear rows of the warp: every type and layout against the
// scalar model bit for bit over a set of matrices; the nearest rounding of
// halves and bit-exact copies of special floats; and images that end at an
// inaccessible page.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "plane/warp/warp.h"
#include "plane/warp_model_helper.h"
#include "support/page_guard.h"
#include "support/zelcore_double.h"

namespace {

using warp_model::Image;

// `a` holds the map row by row: source (x, y) goes to (a[0] x + a[1] y + a[2], a[3] x + a[4] y +
// a[5]). With "mirror" below, source (3, 2) lands on (30 - 3, 2 + 3) = (27, 5). The name is used
// in failure messages.
struct Matrix {
    const char* name;
    double a[6];
};

// Source to destination; the source region is (3, 2, 23, 17) of a 29 x 21
// image, the destination region (2, 1, 41, 37) of a 46 x 40 image.
std::vector<Matrix> matrices() {
    std::vector<Matrix> m = {
        {"identity", {1, 0, 0, 0, 1, 0}},
        {"shift", {1, 0, 4.25, 0, 1, -1.5}},
        {"mirror", {-1, 0, 30, 0, 1, 3}},
        {"rotate90", {0, -1, 24, 1, 0, 2}},
        {"scaleHalf", {0.5, 0, 6, 0, 0.5, 8}},
        {"scaleTwo", {2, 0, -4, 0, 2, -3}},
    };
    const double c = std::cos(M_PI / 6), s = std::sin(M_PI / 6);
    m.push_back({"rotate30", {c, -s, 16, s, c, -4}});
    // The generator is local and its seed fixed, so each call builds the same list; the row test
    // calls this once to loop and once more to count.
    std::mt19937 rng(77);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    static const char* names[] = {"random0", "random1", "random2", "random3", "random4", "random5"};
    for (const char* n : names) {
        // Braced initialisers are evaluated left to right, so the draws reach the coefficients in
        // a defined order. The linear part lies in [-1.2, 1.2].
        Matrix r{n, {1.2 * u(rng), 1.2 * u(rng), 0, 1.2 * u(rng), 1.2 * u(rng), 0}};
        // The shift is where source (0, 0) lands: x in [5, 35] and y in [3, 33], inside the
        // destination region's columns 2..42 and rows 1..37.
        r.a[2] = 20 + 15 * u(rng);
        r.a[5] = 18 + 15 * u(rng);
        m.push_back(r);
    }
    return m;
}

// Indexed by format code >> 3, so the order must follow the element type constants, not the
// element sizes. A wrong order would mislabel tests without failing them.
const char* kTypeNames[] = {"8u", "32f", "16u", "64f"};
// Indexed by format code & 7, in the order of the layout constants.
const char* kLayoutNames[] = {"C1", "C3", "AC4", "P3", "C4", "P4"};

// (format code, interpolation)
class WarpRows : public ::testing::TestWithParam<std::pair<int32_t, int32_t>> {};

// Runs the driver and the model on the same source into two equally prepared destinations, then
// compares statuses first and raw bytes second. Byte comparison matters because random source bits
// can form NaNs, which never compare equal as values.
TEST_P(WarpRows, EqualsTheScalarModel) {
    const int32_t fc = GetParam().first, mode = GetParam().second;
    const ImageRect srcRoi{3, 2, 23, 17}, dstRoi{2, 1, 41, 37};
    int ok = 0;
    for (const Matrix& m : matrices()) {
        // Unaligned planes and padded rows, different per format.
        Image src(fc, 29, 21, 3 + fc % 5, size_t(fc % 7));
        src.fillRandom(uint32_t(fc) * 31 + 1);
        Image got(fc, 46, 40, 2, size_t(fc % 3)), want(fc, 46, 40, 2, size_t(fc % 3));
        // Both images start from the same byte, so a pixel or padding byte that only one side
        // writes shows up as a difference.
        got.fillByte(0xC3);
        want.fillByte(0xC3);
        const ZeltStatus s = localWarpAffine2D(src.arg(), ImageSize{29, 21}, src.step(), srcRoi, got.arg(),
                                               got.step(), dstRoi, fc, m.a, mode);
        const ZeltStatus ms = warp_model::warpModel(mode, src, srcRoi, want, dstRoi, m.a);
        ASSERT_EQ(s, ms) << m.name;
        // Equal statuses alone would also accept a matrix that both sides turn down; the count
        // checked after the loop requires STATUS_OK for every matrix.
        ok += s == STATUS_OK;
        ASSERT_TRUE(got.guardsIntact()) << m.name;
        // Covers padding as well as pixels. The loops below run only after a mismatch, to name the
        // first differing element.
        if (got.sameBytes(want)) continue;
        for (int32_t p = 0; p < got.planes(); ++p)
            for (int32_t y = 0; y < 40; ++y)
                for (int32_t x = 0; x < 46; ++x)
                    for (int32_t e = 0; e < warp_model::pixelStride(fc); ++e)
                        ASSERT_EQ(std::memcmp(got.at(p, x, y, e), want.at(p, x, y, e), warp_model::elementBytes(fc)), 0)
                            << m.name << " plane " << p << " pixel (" << x << ", " << y << ") element " << e;
        // Reached only when the buffers differ although every element matched, which leaves the
        // padding.
        FAIL() << m.name << ": padding differs";
    }
    EXPECT_EQ(ok, int(matrices().size()));
}

std::vector<std::pair<int32_t, int32_t>> allFormatsAndModes() {
    std::vector<std::pair<int32_t, int32_t>> v;
    // 2 modes x 4 types x 6 layouts give 48 cases.
    for (int32_t mode : {INTERP_NEAREST, INTERP_LINEAR})
        for (int32_t t = 0; t < 4; ++t)
            for (int32_t l = 0; l < 6; ++l) v.push_back({warpFormatCode(t, l), mode});
    return v;
}

// The generated names, such as "8u_C1_nearest", must be unique and hold only letters, digits and
// underscores, as GoogleTest requires.
INSTANTIATE_TEST_SUITE_P(AllFormats, WarpRows, ::testing::ValuesIn(allFormatsAndModes()), [](const auto& i) {
    return std::string(kTypeNames[i.param.first >> 3]) + "_" + kLayoutNames[i.param.first & 7] +
           (i.param.second == INTERP_NEAREST ? "_nearest" : "_linear");
});

TEST(WarpNearestRounding, HalvesGoUpExceptFor64f) {
    // One pixel at destination (0, 0) whose source point is (sx, 1): columns
    // 0..5 of the source row hold their own index.
    struct Case {
        int32_t type;
        double sx;
        int32_t column;
    };
    // For 64f the two halves are needed together: 2.5 to 2 and 3.5 to 4 is rounding to even, while
    // rounding halves down would give 3 for the second. The values just beside 2.5 check that only
    // exact halves are treated specially.
    const Case cases[] = {{kWarp8u, 2.5, 3}, {kWarp16u, 2.5, 3}, {kWarp32f, 2.5, 3}, {kWarp64f, 2.5, 2},
                          {kWarp8u, 3.5, 4}, {kWarp64f, 3.5, 4}, {kWarp8u, 2.4999, 2}, {kWarp64f, 2.5001, 3}};
    for (const Case& c : cases) {
        const int32_t fc = warpFormatCode(c.type, kLayoutC1);
        Image src(fc, 6, 3), dst(fc, 1, 1);
        // Clears the upper bytes of wider elements, as the next loop sets just the first byte of
        // each.
        src.fillByte(0);
        for (int32_t y = 0; y < 3; ++y)
            for (int32_t x = 0; x < 6; ++x) *src.at(0, x, y, 0) = uint8_t(x);  // low byte: the index
        // Spans are inclusive column pairs, so {0, 0} is one pixel.
        const int32_t span[2] = {0, 0};
        const double inv[6] = {1, 0, c.sx, 0, 1, 1};
        // The table has four entries per format and six formats per type, with nearest first.
        // Calling the kernel directly passes sx exactly as written, with no matrix inversion that
        // could move it off the half. The bounds 5 and 2 are the last column and row of the 6 x 3
        // source.
        warp2DKernelTable[(c.type * 6 + kLayoutC1) * 4](src.arg(), dst.arg(), src.step(), dst.step(), 0, 0, span, inv, 5,
                                                        2, nullptr);
        EXPECT_EQ(*dst.at(0, 0, 0, 0), c.column) << kTypeNames[c.type] << " sx " << c.sx;
    }
}

TEST(WarpNearestRows, EmptySpansAndOneRow) {
    // Rows 5..8 of which 6 and 8 are empty (by one and by many columns).
    const int32_t fc = warpFormatCode(kWarp16u, kLayoutC3);
    Image src(fc, 12, 12), got(fc, 12, 12), want(fc, 12, 12);
    src.fillRandom(9);
    got.fillByte(0x11);
    want.fillByte(0x11);
    // One inclusive pair per row, starting with row 5; a row is empty when its last column is
    // below its first, as in {5, 4}.
    const int32_t spans[8] = {2, 9, 5, 4, 0, 11, 7, -100};
    // Keeps every point of the spans within the 12 x 12 source after rounding: row 7, column 11
    // gives x = 9.9 + 0.7 + 0.5 = 11.1 and y = -1.1 + 6.65 + 0.3 = 5.85, so pixel (11, 6).
    const double inv[6] = {0.9, 0.1, 0.5, -0.1, 0.95, 0.3};
    for (int32_t last : {5, 8}) {
        // The destination pointer is already advanced to row 5, while the source pointer stays at
        // pixel (0, 0).
        localWarpAffine2DRowNearest_16u_C3(src.arg(), got.at(0, 0, 5, 0), src.step(), got.step(), 5, last, spans, inv,
                                           11, 11, nullptr);
        warp_model::nearestRows(fc, src.arg(), want.at(0, 0, 5, 0), src.step(), want.step(), 5, last, spans, inv, 11,
                                11);
        EXPECT_TRUE(got.sameBytes(want)) << last;
    }
    // Row 6 is the empty span, so its pixels must still hold the fill byte; this checks the engine
    // without relying on the model.
    for (int32_t e = 0; e < 3; ++e) EXPECT_EQ(*got.at(0, 6, 6, e), 0x11);
}

TEST(WarpNearestRows, SpecialFloatsAreCopiedBitForBit) {
    // Quiet and signalling NaNs with payloads, negative zero, infinities and the smallest
    // subnormal: patterns that a copy through floating-point arithmetic could alter.
    const uint32_t f32[] = {0x7FC12345u, 0xFFA00001u, 0x80000000u, 0x7F800000u, 0x00000001u, 0xFF800000u};
    const uint64_t f64[] = {0x7FF8000000ABCDEFull, 0xFFF0000000000001ull, 0x8000000000000000ull, 0x0000000000000001ull};
    const double identity[6] = {1, 0, 0, 0, 1, 0};
    {
        const int32_t fc = warpFormatCode(kWarp32f, kLayoutC4);
        Image src(fc, 6, 2), dst(fc, 6, 2);
        // 6 x 2 pixels of 4 channels are 48 elements, filled as one run because the image has no
        // padding.
        for (int32_t i = 0; i < 48; ++i) std::memcpy(src.plane(0) + 4 * i, &f32[i % 6], 4);
        ASSERT_EQ(localWarpAffine2D(src.arg(), ImageSize{6, 2}, src.step(), ImageRect{0, 0, 6, 2}, dst.arg(), dst.step(),
                                    ImageRect{0, 0, 6, 2}, fc, identity, INTERP_NEAREST),
                  STATUS_OK);
        EXPECT_EQ(std::memcmp(src.plane(0), dst.plane(0), 48 * 4), 0);
    }
    {
        const int32_t fc = warpFormatCode(kWarp64f, kLayoutP3);
        Image src(fc, 4, 2), dst(fc, 4, 2);
        // Adding p shifts the pattern from plane to plane, so exchanged planes would not compare
        // equal.
        for (int32_t p = 0; p < 3; ++p)
            for (int32_t i = 0; i < 8; ++i) std::memcpy(src.plane(p) + 8 * i, &f64[(i + p) % 4], 8);
        ASSERT_EQ(localWarpAffine2D(src.arg(), ImageSize{4, 2}, src.step(), ImageRect{0, 0, 4, 2}, dst.arg(), dst.step(),
                                    ImageRect{0, 0, 4, 2}, fc, identity, INTERP_NEAREST),
                  STATUS_OK);
        for (int32_t p = 0; p < 3; ++p) EXPECT_EQ(std::memcmp(src.plane(p), dst.plane(p), 64), 0) << p;
    }
}

// Source and destination images with no padding, each ending where an
// inaccessible page begins (and, second, starting where one ends).  The
// matrices put the quadrangle over the whole destination, so its four corner
// pixels are written, or map the source corners exactly onto the destination
// corners (straight, mirrored and turned), so the source's corner pixels and
// its last column and row are where the taps end.  Source elements in
// [1, 112] have bilinear mixtures that are never zero.
void storeElement(int32_t fc, uint8_t* p, double v) {
    // The wider types go through memcpy because p is a plain byte pointer. The value must fit the
    // type; the default branch serves 64f.
    switch (fc >> 3) {
        case kWarp8u: *p = uint8_t(v); break;
        case kWarp16u: { const uint16_t u = uint16_t(v); std::memcpy(p, &u, 2); break; }
        case kWarp32f: { const float f = float(v); std::memcpy(p, &f, 4); break; }
        default: std::memcpy(p, &v, 8);
    }
}

constexpr int32_t kGuardSrcW = 13, kGuardSrcH = 9, kGuardDstW = 20, kGuardDstH = 15;

// Guard decides which side of the buffer meets the inaccessible page. An access across that side
// faults at once, so the call itself is the test, and the checks after it only prove that the
// corners were reached.
template <template <class> class Guard>
void warpAgainstGuardPages(int32_t fc, int32_t mode, const double* a) {
    const int32_t sw = kGuardSrcW, sh = kGuardSrcH, dw = kGuardDstW, dh = kGuardDstH;
    const int32_t eb = warp_model::elementBytes(fc), pix = eb * warp_model::pixelStride(fc);
    const int32_t planes = warp_model::planeCount(fc) ? warp_model::planeCount(fc) : 1;
    std::vector<Guard<uint8_t>*> srcBufs, dstBufs;
    std::vector<uint8_t*> sp, dp;
    for (int32_t p = 0; p < planes; ++p) {
        srcBufs.push_back(new Guard<uint8_t>(size_t(sw) * pix * sh));
        dstBufs.push_back(new Guard<uint8_t>(size_t(dw) * pix * dh));
        // Values stay in 1..112, which fits 8u, and p makes the planes differ. For p = 0, i = 1
        // gives 8 and i = 16 wraps back to 1.
        for (size_t i = 0; i < size_t(sw) * pix * sh / eb; ++i)
            storeElement(fc, srcBufs[p]->data + i * eb, double(1 + (i * 7 + p) % 0x70));
        // Starting from zero makes any nonzero byte proof of a write.
        std::memset(dstBufs[p]->data, 0, size_t(dw) * pix * dh);
        sp.push_back(srcBufs[p]->data);
        dp.push_back(dstBufs[p]->data);
    }
    // Planar formats pass the array of plane pointers, interleaved ones the pixel pointer itself.
    const void* pSrc = planes > 1 ? static_cast<const void*>(sp.data()) : sp[0];
    void* pDst = planes > 1 ? static_cast<void*>(dp.data()) : dp[0];
    // EXPECT rather than ASSERT, since an early return would skip the deletes below.
    EXPECT_EQ(localWarpAffine2D(pSrc, ImageSize{sw, sh}, sw * pix, ImageRect{0, 0, sw, sh}, pDst, dw * pix,
                                ImageRect{0, 0, dw, dh}, fc, a, mode),
              STATUS_OK);
    // Every corner pixel of every destination plane received a source pixel.
    for (int32_t p = 0; p < planes; ++p) {
        // Corners as row-major pixel indices: 0, 19, 280 and 299 for 20 x 15.
        for (int32_t corner : {0, dw - 1, (dh - 1) * dw, dh * dw - 1}) {
            bool written = false;
            // One nonzero byte is enough, as a wide element may contain zero bytes and a format
            // may leave a channel unwritten.
            for (int32_t e = 0; e < pix; ++e) written |= dp[p][size_t(corner) * pix + e] != 0;
            EXPECT_TRUE(written) << "plane " << p << " corner " << corner;
        }
        delete srcBufs[p];
        delete dstBufs[p];
    }
}

TEST(WarpRowsGuards, ImagesAgainstInaccessiblePages) {
    // Last index over last index, so the corners meet: sx = 19/12 takes column 12 to 19, and sy =
    // 14/8 takes row 8 to 14.
    const double sx = double(kGuardDstW - 1) / (kGuardSrcW - 1), sy = double(kGuardDstH - 1) / (kGuardSrcH - 1);
    // For the turned maps source rows run along destination columns, hence 19/8 and 14/12.
    const double tx = double(kGuardDstW - 1) / (kGuardSrcH - 1), ty = double(kGuardDstH - 1) / (kGuardSrcW - 1);
    // A slight rotation with scale 2, the source centre onto the destination centre.
    const double c = 2.0 * std::cos(0.05), s = 2.0 * std::sin(0.05);
    // In "rotateCover" source (6, 4) goes to (9.5, 7). Turned back, destination corners lie at
    // most about 4.9 columns and 3.7 rows from the source centre, within its 6 and 4, so the whole
    // destination is covered.
    const Matrix ms[] = {
        {"rotateCover", {c, -s, 9.5 - (c * 6 - s * 4), s, c, 7 - (s * 6 + c * 4)}},
        {"cornersOnCorners", {sx, 0, 0, 0, sy, 0}},
        {"mirrorX", {-sx, 0, kGuardDstW - 1, 0, sy, 0}},
        {"mirrorY", {sx, 0, 0, 0, -sy, kGuardDstH - 1}},
        {"rotate180", {-sx, 0, kGuardDstW - 1, 0, -sy, kGuardDstH - 1}},
        {"rotate90", {0, -tx, kGuardDstW - 1, ty, 0, 0}},
        {"transpose", {0, tx, 0, ty, 0, 0}},
    };
    for (int32_t fc : {warpFormatCode(kWarp8u, kLayoutC1), warpFormatCode(kWarp16u, kLayoutC3),
                       warpFormatCode(kWarp32f, kLayoutAC4), warpFormatCode(kWarp64f, kLayoutC4),
                       warpFormatCode(kWarp8u, kLayoutP4), warpFormatCode(kWarp64f, kLayoutP3),
                       warpFormatCode(kWarp8u, kLayoutC3), warpFormatCode(kWarp32f, kLayoutC1),
                       warpFormatCode(kWarp16u, kLayoutC1)})
        for (int32_t mode : {INTERP_NEAREST, INTERP_LINEAR})
            for (const Matrix& m : ms) {
                // The helper's own messages give only plane and corner, so the trace supplies
                // format, mode and matrix.
                SCOPED_TRACE(testing::Message() << "format " << fc << " mode " << mode << " " << m.name);
                warpAgainstGuardPages<zelt_test::PageEnd>(fc, mode, m.a);
                warpAgainstGuardPages<zelt_test::PageStart>(fc, mode, m.a);
            }
}

}  // namespace
