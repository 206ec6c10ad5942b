/*
 * Provides guarded test images and a pixel-by-pixel model of the affine warp to compare results
 * with. warpModel unpacks two Images for warpModelRaw, which gets the quad, inverse matrix and row
 * spans from the engine's own functions, runs the row model of the mode and then, if asked, blends
 * the edges. The row models step the source point by repeated addition, and the order of their
 * floating-point operations is part of the result. Lagrange rows other than 64f and Catmull-Rom
 * pixels near the border call library functions, so there the model checks just the coordinates
 * and the dispatch.
 */
#include "plane/warp_model_helper.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <set>

#include "frame/frame.h"
#include "plane/remap/remap.h"
#include "plane/warp/warp.h"

namespace warp_model {

// A format code holds the type above its low three bits and the layout in them. Types are ordered
// 8u, 32f, 16u, 64f, so the sizes are not ascending: code 11 is type 1, layout 3, with 4 bytes per
// element. The type must be 0..3.
int32_t elementBytes(int32_t fc) {
    static const int32_t bytes[4] = {1, 4, 2, 8};
    return bytes[fc >> 3];
}
// Elements from one pixel to the next within a plane. AC4 counts its fourth element here; P3 and
// P4 have 1, since each plane holds one channel.
int32_t pixelStride(int32_t fc) {
    static const int32_t stride[6] = {1, 3, 4, 1, 4, 1};
    return stride[fc & 7];
}
// Elements written per pixel and plane. It differs from the stride for AC4 alone: 3 of 4.
int32_t channelsWritten(int32_t fc) {
    static const int32_t ch[6] = {1, 3, 3, 1, 4, 1};
    return ch[fc & 7];
}
// Zero means interleaved, which callers use as a test for whether an image argument is a pixel
// pointer or an array of plane pointers. Loops over planes must replace the 0 by 1.
int32_t planeCount(int32_t fc) {
    static const int32_t planes[6] = {0, 0, 0, 3, 0, 4};
    return planes[fc & 7];
}

// Yields 24 codes, type by type. They are not contiguous, because layouts 6 and 7 do not exist, so
// counting from 0 to 23 would not do.
std::vector<int32_t> allFormats() {
    std::vector<int32_t> v;
    for (int32_t t = 0; t < 4; ++t)
        for (int32_t l = 0; l < 6; ++l) v.push_back(warpFormatCode(t, l));
    return v;
}
std::string formatName(int32_t fc) {
    static const char* types[] = {"8u", "32f", "16u", "64f"};
    static const char* layouts[] = {"C1", "C3", "AC4", "P3", "C4", "P4"};
    return std::string(types[fc >> 3]) + "_" + layouts[fc & 7];
}

Image::Image(int32_t fc, int32_t w, int32_t h, int32_t padBytes, size_t byteOffset)
    : width(w), height(h), formatCode(fc), planes_(planeCount(fc)) {
    // Padding is in bytes and need not be a multiple of the element size: 8 pixels of 8u C1 with 3
    // bytes of padding give a step of 11.
    step_ = w * pixelStride(fc) * elementBytes(fc) + padBytes;
    for (int32_t p = 0; p < planes(); ++p) {
        // Each plane has its own guarded block, held by pointer, so its address survives a move of
        // the Image. The sentinel fill gives new images of equal shape equal contents.
        buf_.push_back(std::make_unique<zelt_test::GuardedArray<uint8_t>>(size_t(step_) * h, byteOffset));
        buf_.back()->fillBytes(zelt_test::GuardedArray<uint8_t>::kSentinel);
        ptrs_.push_back(plane(p));
    }
}

// The result points into this object and is valid only as long as the Image lives.
void* Image::arg() { return planes_ ? static_cast<void*>(ptrs_.data()) : static_cast<void*>(plane(0)); }

// e is an element within the pixel. For 16u AC4, x = 2 and e = 1 give byte (2 x 4 + 1) x 2 = 18 of
// the row. Widening y first keeps the row offset out of 32-bit arithmetic.
uint8_t* Image::at(int32_t p, int32_t x, int32_t y, int32_t e) {
    return plane(p) + size_t(y) * step_ + (size_t(x) * pixelStride(formatCode) + e) * elementBytes(formatCode);
}

// Fills row padding too, so equal shapes and seeds give equal buffers. In 32f and 64f images the
// random bits can be NaN or infinite, which suits copies; fillValues is the one for arithmetic.
void Image::fillRandom(uint32_t seed) {
    std::mt19937 rng(seed);
    for (int32_t p = 0; p < planes(); ++p)
        for (size_t i = 0; i < size_t(step_) * height; ++i) plane(p)[i] = uint8_t(rng());
}

void Image::fillByte(uint8_t b) {
    for (int32_t p = 0; p < planes(); ++p) std::memset(plane(p), b, size_t(step_) * height);
}

bool Image::guardsIntact() const {
    for (const auto& b : buf_)
        if (!b->guardsIntact()) return false;
    return true;
}

// Whole buffers are compared, so a write into row padding counts as a difference even if all
// pixels agree.
bool Image::sameBytes(const Image& o) const {
    if (buf_.size() != o.buf_.size()) return false;
    for (size_t p = 0; p < buf_.size(); ++p)
        if (buf_[p]->vec() != o.buf_[p]->vec()) return false;
    return true;
}

// Copies through memcpy because odd padding can leave rows unaligned for the element type. All
// four types fit a double exactly.
double getValue(Image& im, int32_t p, int32_t x, int32_t y, int32_t e) {
    const uint8_t* q = im.at(p, x, y, e);
    switch (im.formatCode >> 3) {
        case kWarp8u: return *q;
        case kWarp16u: { uint16_t v; std::memcpy(&v, q, 2); return v; }
        case kWarp32f: { float v; std::memcpy(&v, q, 4); return v; }
        default: { double v; std::memcpy(&v, q, 8); return v; }
    }
}
// Integer types are cast without rounding or clamping, so v must already lie within the range of
// the type.
void putValue(Image& im, int32_t p, int32_t x, int32_t y, int32_t e, double v) {
    uint8_t* q = im.at(p, x, y, e);
    switch (im.formatCode >> 3) {
        case kWarp8u: *q = uint8_t(v); break;
        case kWarp16u: { const uint16_t u = uint16_t(v); std::memcpy(q, &u, 2); break; }
        case kWarp32f: { const float f = float(v); std::memcpy(q, &f, 4); break; }
        default: std::memcpy(q, &v, 8);
    }
}
void fillValues(Image& im, uint32_t seed) {
    std::mt19937 rng(seed);
    const int32_t type = im.formatCode >> 3;
    for (int32_t p = 0; p < im.planes(); ++p)
        for (int32_t y = 0; y < im.height; ++y)
            for (int32_t x = 0; x < im.width; ++x)
                for (int32_t e = 0; e < pixelStride(im.formatCode); ++e) {
                    const uint32_t r = rng();
                    // Integers cover their whole range. Floats lie in -1000..1000 in steps of
                    // 0.001, always finite, so results can be compared with a tolerance tied to
                    // that range.
                    putValue(im, p, x, y, e,
                             type == kWarp8u    ? double(r % 256)
                             : type == kWarp16u ? double(r % 65536)
                                                : (double(r % 2000001) - 1000000.0) / 1000.0);
                }
}

// The plane pointers of a kernel's pSrc and pDst (one for interleaved).
static void splitPlanes(int32_t fc, const void* pSrc, void* pDst, const uint8_t** srcPlane, uint8_t** dstPlane) {
    // Planar arguments are arrays of pointers, interleaved ones the pixels themselves. Just the
    // entries in use are set, so callers must not read beyond their plane count.
    if (planeCount(fc)) {
        for (int32_t p = 0; p < planeCount(fc); ++p) {
            srcPlane[p] = static_cast<const uint8_t* const*>(pSrc)[p];
            dstPlane[p] = static_cast<uint8_t* const*>(pDst)[p];
        }
    } else {
        srcPlane[0] = static_cast<const uint8_t*>(pSrc);
        dstPlane[0] = static_cast<uint8_t*>(pDst);
    }
}

// Source index of one coordinate: the shifted point truncated (8u, 16u, 32f)
// or the point rounded half to even (64f), converted as the processor does
// (NaN and values beyond int32 give INT32_MIN), then kept inside [0, last].
static int32_t nearestIndex(double v, bool roundEven, int32_t last) {
    // nearbyint follows the current rounding mode, by default half to even: 2.5 gives 2 and 3.5
    // gives 4.
    const double t = roundEven ? std::nearbyint(v) : std::trunc(v);
    // NaN fails both comparisons. A huge positive value also becomes INT32_MIN, so 3e9 ends at
    // index 0 and not at last. Casting such a value directly would be undefined.
    const int32_t i = (t >= -2147483648.0 && t < 2147483648.0) ? int32_t(t) : INT32_MIN;
    return i < 0 ? 0 : (i > last ? last : i);
}

// Calling rules shared by the row models: pDst points at row firstRow already, spans holds an
// inclusive first and last column for each row counted from firstRow, and columns are absolute. b
// is the inverse matrix, from destination to source.
void nearestRows(int32_t fc, const void* pSrc, void* pDst, int32_t srcStep, int32_t dstStep, int32_t firstRow,
                 int32_t lastRow, const int32_t* spans, const double* b, int32_t xLast, int32_t yLast) {
    if (lastRow - firstRow < 0) return;
    const int32_t planes = planeCount(fc) ? planeCount(fc) : 1;
    const size_t eb = size_t(elementBytes(fc));
    const ptrdiff_t pix = ptrdiff_t(eb) * pixelStride(fc);
    // For AC4 this is three elements, which leaves the fourth of the destination as it was.
    const size_t copyBytes = eb * channelsWritten(fc);
    const bool even = (fc >> 3) == kWarp64f;
    const uint8_t* srcPlane[4];
    uint8_t* dstPlane[4];
    splitPlanes(fc, pSrc, pDst, srcPlane, dstPlane);
    // The row part of the coordinate is computed once and then advanced by addition. A fresh
    // product per row could round differently and pick another pixel near a tie.
    double rx = firstRow * b[1] + b[2], ry = firstRow * b[4] + b[5];
    for (int32_t k = 0; k <= lastRow - firstRow; ++k) {
        const int32_t xs = spans[2 * k], xe = spans[2 * k + 1];
        double sx = xs * b[0] + rx, sy = xs * b[3] + ry;
        // Adding 0.5 and truncating sends 2.5 to 3, while 64f rounds the same point to 2. The half
        // is added once per row, before the stepping, so its rounding is carried along.
        if (!even) {
            sx = sx + 0.5;
            sy = sy + 0.5;
        }
        for (int32_t x = xs; x <= xe; ++x) {
            const int32_t ix = nearestIndex(sx, even, xLast), iy = nearestIndex(sy, even, yLast);
            for (int32_t p = 0; p < planes; ++p)
                std::memcpy(dstPlane[p] + ptrdiff_t(k) * dstStep + x * pix,
                            srcPlane[p] + ptrdiff_t(iy) * srcStep + ix * pix, copyBytes);
            sx += b[0];
            sy += b[3];
        }
        rx += b[1];
        ry += b[4];
    }
}

// ---- Bilinear model ---------------------------------------------------------

namespace {

// The processor's conversions: truncation, and rounding half to even, to
// int32 (NaN and values beyond int32 give INT32_MIN).
int32_t cvtTrunc(double v) {
    const double t = std::trunc(v);
    return (t >= -2147483648.0 && t < 2147483648.0) ? int32_t(t) : INT32_MIN;
}
int32_t cvtEven(double v) {
    const double t = std::nearbyint(v);
    return (t >= -2147483648.0 && t < 2147483648.0) ? int32_t(t) : INT32_MIN;
}
// If hi is below lo, lo wins: with xLast = 0 the range [0, -1] still gives index 0.
int32_t clampTo(int32_t v, int32_t lo, int32_t hi) { return std::max(lo, std::min(v, hi)); }

double loadSample(int32_t type, const uint8_t* p) {
    switch (type) {
        case kWarp8u: return *p;
        case kWarp16u: { uint16_t v; std::memcpy(&v, p, 2); return v; }
        case kWarp32f: { float v; std::memcpy(&v, p, 4); return v; }
        default: { double v; std::memcpy(&v, p, 8); return v; }
    }
}

// The same four samples in the number types of the different weightings; a form that does not
// apply to the type is zero.
struct Taps {
    float f[4];   // p00, p10, p01, p11 as float (not 64f)
    double d[4];  // and as double
    int32_t u[4];  // and as integers (8u only)
};

// One pixel of one channel at source point (sx, sy).
void linearPixel(int32_t fc, const uint8_t* plane, int32_t srcStep, int32_t channel, int32_t xLast, int32_t yLast,
                 double sx, double sy, uint8_t* out) {
    const int32_t type = fc >> 3, layout = fc & 7;
    const size_t eb = size_t(elementBytes(fc));
    const ptrdiff_t pix = ptrdiff_t(eb) * pixelStride(fc);
    // Reads the pixel at (i, j), its right neighbour and the two below, so i and j may be at most
    // xLast - 1 and yLast - 1. The clamps before each call see to that.
    auto taps = [&](int32_t i, int32_t j) {
        Taps t;
        const uint8_t* p = plane + ptrdiff_t(j) * srcStep + i * pix + channel * ptrdiff_t(eb);
        const uint8_t* q[4] = {p, p + pix, p + srcStep, p + srcStep + pix};
        for (int k = 0; k < 4; ++k) {
            t.d[k] = loadSample(type, q[k]);
            t.f[k] = type == kWarp64f ? 0.0f : float(t.d[k]);
            t.u[k] = type == kWarp8u ? int32_t(t.d[k]) : 0;
        }
        return t;
    };
    if (type == kWarp8u && layout == kLayoutC1) {
        // This format rounds the point to float before taking the index. 2.99999999 becomes 3.0f,
        // index 3 with fraction 0, where the other formats get index 2 with a fraction close to 1.
        const float sxf = float(sx), syf = float(sy);
        const int32_t i = clampTo(cvtTrunc(sxf), 0, xLast - 1), j = clampTo(cvtTrunc(syf), 0, yLast - 1);
        // On the last column the index stays at xLast - 1 and the fraction is 1, which selects the
        // right tap. For points outside the source the fraction leaves [0, 1] and the result
        // extrapolates; the final clamp keeps it in 0..255.
        const float fx = sxf - float(i), fy = syf - float(j);
        const Taps t = taps(i, j);
        const float top = t.f[0] + (t.f[1] - t.f[0]) * fx;
        const float bottom = t.f[2] + (t.f[3] - t.f[2]) * fx;
        const float v = top + (bottom - top) * fy;
        *out = uint8_t(clampTo(cvtTrunc(v + 0.5f), 0, 255));
        return;
    }
    const int32_t i = clampTo(cvtTrunc(sx), 0, xLast - 1), j = clampTo(cvtTrunc(sy), 0, yLast - 1);
    const Taps t = taps(i, j);
    if (type == kWarp8u) {
        // 14-bit weights, so a fraction of 0.5 is 8192. Clamping them makes a point outside the
        // source take its edge pixel instead of extrapolating.
        const int32_t wx = clampTo(cvtEven((sx - i) * 16384.0), 0, 16384);
        const int32_t wy = clampTo(cvtEven((sy - j) * 16384.0), 0, 16384);
        // Dropping 8 bits here keeps the vertical step inside int32: 255 x 16384 >> 8 is 16320,
        // and 16320 x 16384 is 267386880. The remaining 20 bits go at the end, with 0x80000 as the
        // rounding half.
        const int32_t top = (t.u[0] * (16384 - wx) + t.u[1] * wx) >> 8;
        const int32_t bottom = (t.u[2] * (16384 - wx) + t.u[3] * wx) >> 8;
        *out = uint8_t((top * (16384 - wy) + bottom * wy + 0x80000) >> 20);
        return;
    }
    if (type == kWarp64f) {
        const double fx = sx - i, fy = sy - j;
        const double top = t.d[0] + (t.d[1] - t.d[0]) * fx;
        const double bottom = t.d[2] + (t.d[3] - t.d[2]) * fx;
        const double v = top + (bottom - top) * fy;
        std::memcpy(out, &v, 8);
        return;
    }
    // The index is subtracted in double and the difference then rounded to float, which keeps more
    // of the fraction than the 8u C1 way.
    const float fx = float(sx - i), fy = float(sy - j);
    float v;
    if (layout == kLayoutC1 && type == kWarp32f) {
        // Two products instead of p + (q - p) f: with a fraction of exactly 1 this returns the
        // right sample without rounding.
        const float top = t.f[0] * (1.0f - fx) + t.f[1] * fx;
        const float bottom = t.f[2] * (1.0f - fx) + t.f[3] * fx;
        v = top * (1.0f - fy) + bottom * fy;
    } else if (layout == kLayoutC1) {
        // 16u C1 weights vertically first. In exact arithmetic the order would not matter, but in
        // float it can move a value across a rounding boundary.
        const float left = t.f[0] * (1.0f - fy) + t.f[2] * fy;
        const float right = t.f[1] * (1.0f - fy) + t.f[3] * fy;
        v = left * (1.0f - fx) + right * fx;
    } else {
        const float top = t.f[0] + (t.f[1] - t.f[0]) * fx;
        const float bottom = t.f[2] + (t.f[3] - t.f[2]) * fx;
        v = top + (bottom - top) * fy;
    }
    if (type == kWarp32f) {
        std::memcpy(out, &v, 4);
    } else {
        // Rounds half to even, then clamps: 70000 gives 65535. NaN and values beyond int32 arrive
        // as INT32_MIN and give 0.
        const uint16_t r = uint16_t(clampTo(cvtEven(v), 0, 65535));
        std::memcpy(out, &r, 2);
    }
}

}  // namespace

void linearRows(int32_t fc, const void* pSrc, void* pDst, int32_t srcStep, int32_t dstStep, int32_t firstRow,
                int32_t lastRow, const int32_t* spans, const double* b, int32_t xLast, int32_t yLast) {
    if (lastRow - firstRow < 0) return;
    const int32_t planes = planeCount(fc) ? planeCount(fc) : 1;
    // Planar formats loop over planes with one channel, interleaved ones over channels with one
    // plane; the same point serves all of them.
    const int32_t channels = planeCount(fc) ? 1 : channelsWritten(fc);
    const ptrdiff_t eb = elementBytes(fc), pix = eb * pixelStride(fc);
    const bool pairs = fc == warpFormatCode(kWarp8u, kLayoutC1);
    const uint8_t* srcPlane[4];
    uint8_t* dstPlane[4];
    splitPlanes(fc, pSrc, pDst, srcPlane, dstPlane);
    auto put = [&](int32_t k, int32_t x, double sx, double sy) {
        for (int32_t p = 0; p < planes; ++p)
            for (int32_t c = 0; c < channels; ++c)
                linearPixel(fc, srcPlane[p], srcStep, c, xLast, yLast, sx, sy,
                            dstPlane[p] + ptrdiff_t(k) * dstStep + x * pix + c * eb);
    };
    double rx = firstRow * b[1] + b[2], ry = firstRow * b[4] + b[5];
    for (int32_t k = 0; k <= lastRow - firstRow; ++k) {
        const int32_t xs = spans[2 * k], xe = spans[2 * k + 1];
        double sx = xs * b[0] + rx, sy = xs * b[3] + ry;
        if (pairs) {
            // Even pixels from (sx, sy), odd ones from (sx + b0, sy + b3),
            // both advancing by (2 b0, 2 b3).
            double ox = sx + b[0], oy = sy + b[3];
            int32_t x = xs;
            for (; x + 1 <= xe; x += 2) {
                put(k, x, sx, sy);
                put(k, x + 1, ox, oy);
                // One addition of 2 b0 rounds once, two additions of b0 twice, so the pair walk
                // and the plain walk below can differ in the last bit.
                sx += 2 * b[0];
                sy += 2 * b[3];
                ox += 2 * b[0];
                oy += 2 * b[3];
            }
            // Reached with x == xe for spans of odd length: columns 2..4 give the pair (2, 3) and
            // then 4. An empty span has x beyond xe and writes nothing.
            if (x == xe) put(k, x, sx, sy);
        } else {
            for (int32_t x = xs; x <= xe; ++x) {
                put(k, x, sx, sy);
                sx += b[0];
                sy += b[3];
            }
        }
        rx += b[1];
        ry += b[4];
    }
}

// ---- Edge-smoothing model ----------------------------------------------------

namespace {

struct Vertex {
    double x, y;
};

// One half-plane clip on axis (0 x, 1 y), keeping c >= line (keepAbove) or
// c <= line.
std::vector<Vertex> clipHalfPlane(const std::vector<Vertex>& in, int axis, bool keepAbove, double extreme, double L) {
    // extreme is the polygon's smallest or largest coordinate on this axis; if it already
    // satisfies the limit, there is nothing to cut.
    if (keepAbove ? extreme >= L : extreme <= L) return in;
    std::vector<Vertex> out;
    if (in.empty()) return out;
    auto c = [axis](const Vertex& v) { return axis ? v.y : v.x; };
    auto o = [axis](const Vertex& v) { return axis ? v.x : v.y; };
    auto make = [axis](double cv, double ov) { return axis ? Vertex{ov, cv} : Vertex{cv, ov}; };
    // With the sense flipped for the upper clips, "below" is the side cut off.
    auto below = [&](double v) { return keepAbove ? v < L : v > L; };
    auto atOrBelow = [&](double v) { return keepAbove ? v <= L : v >= L; };
    const size_t n = in.size();
    // Walks the edges a to b, with the last one leading back to vertex 0, and emits points for the
    // end b, so each kept vertex appears once.
    for (size_t i = 1; i <= n; ++i) {
        const Vertex a = in[i - 1], b = in[i % n];
        const double ca = c(a), cb = c(b);
        // Evaluated only when a and b lie strictly on opposite sides of L, so the divisor is not
        // zero. With L = 0, a = (-1, 0) and b = (3, 4), the cut is 1 x 4 / 4 + 0 = 1, the point
        // (0, 1).
        auto cut = [&] { return ((L - ca) * (o(b) - o(a))) / (cb - ca) + o(a); };
        // If a lies on the line, it was already emitted as the end of the previous edge.
        if (atOrBelow(ca) && below(cb)) continue;
        if (cb == L) out.push_back(b);
        else if (below(ca)) out.push_back(make(L, cut())), out.push_back(b);
        else if (!below(cb)) out.push_back(b);
        else out.push_back(make(L, cut()));
    }
    return out;
}

std::vector<Vertex> clipToBounds(const double quad[8], int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    std::vector<Vertex> p;
    for (int i = 0; i < 4; ++i) p.push_back({quad[2 * i], quad[2 * i + 1]});
    double xMin = p[0].x, xMax = p[0].x, yMin = p[0].y, yMax = p[0].y;
    for (const Vertex& v : p) {
        xMin = std::min(xMin, v.x), xMax = std::max(xMax, v.x);
        yMin = std::min(yMin, v.y), yMax = std::max(yMax, v.y);
    }
    // Strict comparisons: a quad that merely touches the bounds is still clipped and not
    // dismissed.
    if (y0 > yMax || yMin > y1 || x0 > xMax || xMin > x1) return {};
    if (yMin >= y0 && yMax <= y1 && xMax <= x1 && xMin >= x0) return p;
    // The extremes belong to the unclipped quad. After an earlier cut they may be too wide, which
    // costs a needless pass but loses no clipping. The order y, then x decides how the cut points
    // are rounded.
    p = clipHalfPlane(p, 1, true, yMin, y0);
    p = clipHalfPlane(p, 1, false, yMax, y1);
    p = clipHalfPlane(p, 0, true, xMin, x0);
    p = clipHalfPlane(p, 0, false, xMax, x1);
    // Cuts through a corner can yield the same vertex twice. After an erase i stays put, so that
    // the next vertex is compared with the same predecessor.
    for (size_t i = 1; i < p.size();) {
        if (p[i].x == p[i - 1].x && p[i].y == p[i - 1].y) p.erase(p.begin() + ptrdiff_t(i));
        else ++i;
    }
    return p;
}

// Pixel A = w1 A + w2 B, every blended channel.
void blendModel(int32_t fc, void* pDst, int32_t dstStep, int32_t xA, int32_t yA, int32_t xB, int32_t yB, double w1,
                double w2) {
    const int32_t type = fc >> 3, layout = fc & 7;
    // Not the same as channelsWritten: AC4 blends all four elements, although the row models write
    // three.
    const int32_t channels = layout == kLayoutC1 ? 1 : (layout == kLayoutC3 || layout == kLayoutP3) ? 3 : 4;
    const ptrdiff_t eb = elementBytes(fc), pix = eb * pixelStride(fc);
    for (int32_t c = 0; c < channels; ++c) {
        uint8_t* base = planeCount(fc) ? static_cast<uint8_t* const*>(pDst)[c] : static_cast<uint8_t*>(pDst) + c * eb;
        uint8_t* a = base + ptrdiff_t(yA) * dstStep + xA * pix;
        const uint8_t* b = base + ptrdiff_t(yB) * dstStep + xB * pix;
        // The caller's weights add up to 1, so s stays between the two samples and the integer
        // types need no clamp. With weights 0.75 and 0.25, samples 100 and 200 give 125.
        const double s = w1 * loadSample(type, a) + w2 * loadSample(type, b);
        if (type == kWarp8u) {
            *a = uint8_t(std::trunc(0.5 + s));
        } else if (type == kWarp16u) {
            const uint16_t v = uint16_t(std::trunc(0.5 + s));
            std::memcpy(a, &v, 2);
        } else if (type == kWarp32f) {
            const float v = float(s);
            std::memcpy(a, &v, 4);
        } else {
            std::memcpy(a, &s, 8);
        }
    }
}

}  // namespace

// Blends in place and returns how often a pixel was blended again. A repeated pixel starts from
// its blended value, so the order of the edges affects the result.
int32_t smoothEdge(int32_t fc, void* pDst, int32_t dstStep, const double quad[8], int32_t x0, int32_t y0, int32_t x1,
                   int32_t y1, int32_t positive) {
    const std::vector<Vertex> p = clipToBounds(quad, x0, y0, x1, y1);
    // Fewer than three vertices enclose no area, so there is no edge to smooth.
    if (p.size() < 3) return 0;
    std::set<std::pair<int32_t, int32_t>> blended;
    int32_t repeated = 0;
    auto inside = [&](double x, double y) { return x >= x0 && x <= x1 && y >= y0 && y <= y1; };
    for (size_t i = 0; i < p.size(); ++i) {
        const Vertex a = p[i], b = p[(i + 1) % p.size()];
        const double dx = b.x - a.x, dy = b.y - a.y;
        // Horizontal and vertical edges are left as they are, and so are the sides that clipping
        // put on the bounds.
        if (dy == 0 || dx == 0) continue;
        // Steep edges are crossed row by row, the others, exact diagonals included, column by
        // column. The ratio below therefore never exceeds 1 in magnitude.
        const bool steep = std::fabs(dy) > std::fabs(dx);
        // Along the crossing axis: rows for steep edges, columns otherwise.
        // Rows (columns) outside the bounds are skipped anyway: start and stop
        // within them, so that far-off vertices cannot make the walk endless.
        const double lo = steep ? y0 : x0, hi = steep ? y1 : x1;
        // Both ends are inclusive, so a vertex on an integer row can be visited by both of its
        // steep edges. That is one way to get a repeated pixel.
        const double from = std::max(lo, std::ceil(steep ? std::min(a.y, b.y) : std::min(a.x, b.x)));
        const double to = std::min(hi, std::floor(steep ? std::max(a.y, b.y) : std::max(a.x, b.x)));
        const double ratio = steep ? dx / dy : dy / dx;
        for (double u = from; u <= to; u += 1.0) {
            const double t = steep ? (u - a.y) * ratio + a.x : (u - a.x) * ratio + a.y;
            // On an exact pixel position floor and ceil coincide. Both weights would be 0 and the
            // pixel would be wiped out, so it is skipped.
            if (t == std::floor(t)) continue;
            double tA, tB;
            if (steep) {
                // The direction of the edge and the orientation of the quad tell which side is
                // outer. With positive == 1, dy > 0 and t = 3.25, A is column 4 and B is column 3,
                // with weights 0.75 and 0.25.
                const bool ceilIsOuter = (positive == 1 && dy > 0) || (positive == 0 && dy < 0);
                tA = ceilIsOuter ? std::ceil(t) : std::floor(t);
            } else {
                const bool floorIsOuter = (positive == 1 && dx > 0) || (positive == 0 && dx < 0);
                tA = floorIsOuter ? std::floor(t) : std::ceil(t);
            }
            tB = tA == std::ceil(t) ? std::floor(t) : std::ceil(t);
            const double xA = steep ? tA : u, yA = steep ? u : tA, xB = steep ? tB : u, yB = steep ? u : tB;
            // Both pixels must lie in the bounds, since B is read and A is read and written.
            if (!inside(xA, yA) || !inside(xB, yB)) continue;
            blendModel(fc, pDst, dstStep, int32_t(xA), int32_t(yA), int32_t(xB), int32_t(yB), std::fabs(t - tA),
                       std::fabs(t - tB));
            const std::pair<int32_t, int32_t> a{int32_t(xA), int32_t(yA)};
            // insert reports false in second if the pixel was already in the set.
            repeated += !blended.insert(a).second;
        }
    }
    return repeated;
}

// ---- Cubic models -------------------------------------------------------------

namespace {

float toF(double v) { return float(v); }  // nearest, ties to even (SSE)

// Integer types are cast as they are, so callers round and clamp first.
void storeValue(int32_t type, uint8_t* q, double v) {
    switch (type) {
        case kWarp8u: *q = uint8_t(v); break;
        case kWarp16u: { const uint16_t u = uint16_t(v); std::memcpy(q, &u, 2); break; }
        case kWarp32f: { const float f = float(v); std::memcpy(q, &f, 4); break; }
        default: std::memcpy(q, &v, 8);
    }
}

// Destination row pointers of row k (one per plane).
void rowPointers(int32_t fc, void* pDst, int32_t dstStep, int32_t k, uint8_t** rows) {
    const int32_t planes = planeCount(fc) ? planeCount(fc) : 1;
    for (int32_t p = 0; p < planes; ++p) {
        uint8_t* base = planeCount(fc) ? static_cast<uint8_t* const*>(pDst)[p] : static_cast<uint8_t*>(pDst);
        rows[p] = base + ptrdiff_t(k) * dstStep;
    }
}

void lagrange64fPixel(int32_t fc, const uint8_t* const* srcPlane, int32_t srcStep, uint8_t* const* rows, int32_t x,
                      double sx, double sy, int32_t xLast, int32_t yLast) {
    // Up to one pixel beyond the source is still computed; farther points and NaN leave the
    // destination pixel untouched.
    if (sx < -1 || sy < -1 || sx > xLast + 1 || sy > yLast + 1 || std::isnan(sx) || std::isnan(sy)) return;
    auto axis = [](double s, int32_t last, double* w) {
        int32_t c = cvtTrunc(s);
        // Shifts the window so that its four taps end at last at the latest. With last = 7 and s =
        // 7, c is 5, the taps are 4..7 and t = 2, where the last weight is 1 and the others vanish
        // up to rounding. The source needs at least four pixels on the axis.
        c = std::min(c, last - 2);
        const int32_t w0 = c > 0 ? c - 1 : 0;
        // t is measured from the second tap: 0..1 in the interior, below 0 or above 1 near the
        // borders.
        const double t = (s - w0) - 1;
        const double t2 = t * t;
        w[0] = t2 * (0.5 - t * 0.16666666666666666) - t * 0.33333333333333331;
        w[1] = (t2 + (-1)) * (t * 0.5 + (-1));
        w[2] = (t * 0.5) * (t - t2) + t;
        w[3] = (t2 + (-1)) * (t * 0.16666666666666666);
        return w0;
    };
    double wx[4], wy[4];
    const int32_t x0 = axis(sx, xLast, wx), y0 = axis(sy, yLast, wy);
    const int32_t planes = planeCount(fc) ? planeCount(fc) : 1;
    const int32_t values = planeCount(fc) ? 1 : channelsWritten(fc);
    const ptrdiff_t pix = ptrdiff_t(8) * pixelStride(fc);
    // Single-element pixels add taps 0 and 2, then 1 and 3; wider pixels add them in sequence.
    // Floating-point sums depend on the grouping, so merging the two forms would change last bits.
    const bool crossed = pixelStride(fc) == 1;
    for (int32_t p = 0; p < planes; ++p)
        for (int32_t c = 0; c < values; ++c) {
            double r[4];
            for (int b = 0; b < 4; ++b) {
                double s[4];
                for (int a = 0; a < 4; ++a) s[a] = loadSample(kWarp64f, srcPlane[p] + ptrdiff_t(y0 + b) * srcStep + (x0 + a) * pix + 8 * c);
                r[b] = crossed ? (wx[0] * s[0] + wx[2] * s[2]) + (wx[1] * s[1] + wx[3] * s[3])
                               : ((wx[0] * s[0] + wx[1] * s[1]) + wx[2] * s[2]) + wx[3] * s[3];
            }
            const double v = crossed ? (wy[0] * r[0] + wy[2] * r[2]) + (wy[1] * r[1] + wy[3] * r[3])
                                     : ((wy[0] * r[0] + wy[1] * r[1]) + wy[2] * r[2]) + wy[3] * r[3];
            std::memcpy(rows[p] + x * pix + 8 * c, &v, 8);
        }
}

void remapLagrangeRow(int32_t fc, const void* pSrc, int32_t srcStep, void* dstRow, const float* xs, const float* ys,
                      int32_t n, int32_t xLast, int32_t yLast) {
    const int32_t type = fc >> 3, layout = fc & 7;
    // The limits passed on are -1 and last + 1 on both axes, the same margin of one pixel as in
    // the 64f model.
    const int32_t xMax = xLast + 1, yMax = yLast + 1;
    if (type == kWarp32f) {
        if (planeCount(fc))
            localRemapRowLagrange_32f_P(pSrc, srcStep, dstRow, xs, ys, n, -1, -1, xMax, yMax, xLast, yLast, planeCount(fc));
        else
            localRemapRowLagrange_32f(pSrc, srcStep, dstRow, xs, ys, n, -1, -1, xMax, yMax, xLast, yLast, pixelStride(fc),
                                      channelsWritten(fc));
        return;
    }
    typedef void (*Row)(ZELT_REMAP2D_ROW_ARGS);
    // Both tables are indexed by layout and must keep the order C1, C3, AC4, P3, C4, P4.
    static const Row k8u[6] = {localRemapRowLagrange_8u_C1, localRemapRowLagrange_8u_C3, localRemapRowLagrange_8u_AC4,
                               localRemapRowLagrange_8u_P3, localRemapRowLagrange_8u_C4, localRemapRowLagrange_8u_P4};
    static const Row k16u[6] = {localRemapRowLagrange_16u_C1, localRemapRowLagrange_16u_C3,
                                localRemapRowLagrange_16u_AC4, localRemapRowLagrange_16u_P3,
                                localRemapRowLagrange_16u_C4, localRemapRowLagrange_16u_P4};
    (type == kWarp8u ? k8u : k16u)[layout](pSrc, srcStep, dstRow, xs, ys, n, -1, -1, xMax, yMax, xLast, yLast);
}

// Catmull-Rom: index and fraction of one axis.
struct CrAxis {
    // f and d are not the same fraction in two precisions: f comes from the coordinate with 1e-7
    // added, d from the plain one. For s = 2.99999995 the index is 3, f is 0 and d is about -5e-8.
    int32_t i;
    float f;
    double d;
};
CrAxis crAxis(double s) {
    const double q = s + 1e-7;
    const int32_t i = cvtTrunc(q);
    return {i, toF(q) - float(i), s - double(i)};
}
template <class A>
void crWeights(A f, A* w) {
    const A h = f * A(0.5), m = f + A(-1), g = m * h;
    w[3] = g * f;
    w[0] = (g * m) * A(-1);
    const A p = (f * f) * A(3);
    w[1] = ((p - f * A(5)) * h) + A(1);
    w[2] = ((f * A(4) - p) + A(1)) * h;
}

// Reads a 4 x 4 block without any bounds check, so the index must lie at least 1 from the low
// border and 2 from the high one.
template <class A>
double crInterior(int32_t fc, const uint8_t* plane, int32_t srcStep, int32_t c, const CrAxis& x, const CrAxis& y) {
    const int32_t type = fc >> 3;
    const size_t eb = size_t(elementBytes(fc));
    const ptrdiff_t pix = ptrdiff_t(eb) * pixelStride(fc);
    A wx[4], wy[4];
    crWeights<A>(sizeof(A) == 8 ? A(x.d) : A(x.f), wx);
    crWeights<A>(sizeof(A) == 8 ? A(y.d) : A(y.f), wy);
    const bool one = pixelStride(fc) == 1;
    A r[4];
    for (int b = 0; b < 4; ++b) {
        A s[4];
        for (int a = 0; a < 4; ++a)
            s[a] = A(loadSample(type, plane + ptrdiff_t(y.i - 1 + b) * srcStep + (x.i - 1 + a) * pix + c * ptrdiff_t(eb)));
        // Three groupings: float adds neighbours, double with single-element pixels adds alternate
        // taps, and double with wider pixels adds in sequence. The vertical sums below are chosen
        // separately; float with single-element pixels changes to alternate taps there.
        if (sizeof(A) == 4) r[b] = (wx[0] * s[0] + wx[1] * s[1]) + (wx[2] * s[2] + wx[3] * s[3]);
        else if (one) r[b] = (wx[0] * s[0] + wx[2] * s[2]) + (wx[1] * s[1] + wx[3] * s[3]);
        else r[b] = ((wx[0] * s[0] + wx[1] * s[1]) + wx[2] * s[2]) + wx[3] * s[3];
    }
    if (sizeof(A) == 8 && !one) return ((wy[0] * r[0] + wy[1] * r[1]) + wy[2] * r[2]) + wy[3] * r[3];
    if (one) return (wy[0] * r[0] + wy[2] * r[2]) + (wy[1] * r[1] + wy[3] * r[3]);
    return (wy[0] * r[0] + wy[1] * r[1]) + (wy[2] * r[2] + wy[3] * r[3]);
}

void crPixel(int32_t fc, const uint8_t* const* srcPlane, int32_t srcStep, uint8_t* const* rows, int32_t x, double sx,
             double sy, int32_t xLast, int32_t yLast, int forcePath) {
    const int32_t type = fc >> 3;
    const size_t eb = size_t(elementBytes(fc));
    const ptrdiff_t pix = ptrdiff_t(eb) * pixelStride(fc);
    const int32_t planes = planeCount(fc) ? planeCount(fc) : 1;
    const int32_t values = planeCount(fc) ? 1 : channelsWritten(fc);
    const CrAxis ax = crAxis(sx), ay = crAxis(sy);
    // Taps run from i - 1 to i + 2. With xLast = 7 this allows i = 1..5, so the last tap is at
    // most 7.
    const bool inside = ax.i >= 1 && ax.i < xLast - 1 && ay.i >= 1 && ay.i < yLast - 1;
    // forcePath 0 decides from the position, 1 demands the interior path and 2 the border path,
    // even for a pixel that lies inside.
    if (forcePath == 1 || (forcePath == 0 && inside)) {
        for (int32_t p = 0; p < planes; ++p)
            for (int32_t c = 0; c < values; ++c) {
                uint8_t* q = rows[p] + x * pix + c * ptrdiff_t(eb);
                if (type == kWarp64f) {
                    storeValue(type, q, crInterior<double>(fc, srcPlane[p], srcStep, c, ax, ay));
                    continue;
                }
                const float v = float(crInterior<float>(fc, srcPlane[p], srcStep, c, ax, ay));
                // The outer weights are negative, so the sum can overshoot the samples and needs
                // the clamp after rounding.
                if (type == kWarp32f) storeValue(type, q, v);
                else storeValue(type, q, clampTo(cvtEven(v), 0, type == kWarp8u ? 255 : 65535));
            }
        return;
    }
    int32_t tx[4], ty[4];
    localCubicTaps(sx, xLast + 1, tx);
    localCubicTaps(sy, yLast + 1, ty);
    // Columns are offsets from the first tap. Rows hold the distance from first to last, then the
    // steps between neighbours: taps 4, 5, 6, 7 on both axes give 0, 1, 2, 3 and 3, 1, 1, 1.
    const int32_t xo[4] = {tx[0], tx[1] - tx[0], tx[2] - tx[0], tx[3] - tx[0]};
    const int32_t yd[4] = {ty[3] - ty[0], ty[1] - ty[0], ty[2] - ty[1], ty[3] - ty[2]};
    const ptrdiff_t off = ptrdiff_t(ty[0]) * srcStep + tx[0] * pix;
    if (planeCount(fc)) {
        const uint8_t* s[4];
        for (int32_t p = 0; p < planes; ++p) s[p] = srcPlane[p];
        // The planar functions take the byte offset as an int32, so a planar source must stay
        // within that range.
        const int32_t o = int32_t(off);
        switch (type) {
            case kWarp8u: localCubicPixel_8u_P(reinterpret_cast<const uint8_t* const*>(s), srcStep, o, reinterpret_cast<uint8_t* const*>(rows), x, planes, ax.f, ay.f, xo, yd); break;
            case kWarp16u: localCubicPixel_16u_P(reinterpret_cast<const uint16_t* const*>(s), srcStep, o, reinterpret_cast<uint16_t* const*>(rows), x, planes, ax.f, ay.f, xo, yd); break;
            case kWarp32f: localCubicPixel_32f_P(reinterpret_cast<const float* const*>(s), srcStep, o, reinterpret_cast<float* const*>(rows), x, planes, ax.f, ay.f, xo, yd); break;
            default: localCubicPixel_64f_P(reinterpret_cast<const double* const*>(s), srcStep, o, reinterpret_cast<double* const*>(rows), x, planes, ax.d, ay.d, xo, yd);
        }
        return;
    }
    const uint8_t* t = srcPlane[0] + off;
    uint8_t* d = rows[0] + x * pix;
    const int32_t ps = pixelStride(fc), ch = channelsWritten(fc);
    switch (type) {
        case kWarp8u: localCubicPixel_8u(t, srcStep, ps, d, ch, ax.f, ay.f, xo, yd); break;
        case kWarp16u: localCubicPixel_16u(reinterpret_cast<const uint16_t*>(t), srcStep, ps, reinterpret_cast<uint16_t*>(d), ch, ax.f, ay.f, xo, yd); break;
        case kWarp32f: localCubicPixel_32f(reinterpret_cast<const float*>(t), srcStep, ps, reinterpret_cast<float*>(d), ch, ax.f, ay.f, xo, yd); break;
        default: localCubicPixel_64f(reinterpret_cast<const double*>(t), srcStep, ps, reinterpret_cast<double*>(d), ch, ax.d, ay.d, xo, yd);
    }
}

}  // namespace

// coords must hold two floats per pixel of the widest span. It is not used for 64f, which computes
// each pixel directly.
void lagrangeRows(int32_t fc, const void* pSrc, void* pDst, int32_t srcStep, int32_t dstStep, int32_t firstRow,
                  int32_t lastRow, const int32_t* spans, const double* b, int32_t xLast, int32_t yLast, float* coords) {
    const uint8_t* srcPlane[4];
    uint8_t* dstPlane[4];
    splitPlanes(fc, pSrc, pDst, srcPlane, dstPlane);
    const ptrdiff_t pix = ptrdiff_t(elementBytes(fc)) * pixelStride(fc);
    double rx = firstRow * b[1] + b[2], ry = firstRow * b[4] + b[5];
    for (int32_t k = 0; k <= lastRow - firstRow; ++k) {
        const int32_t xs = spans[2 * k], xe = spans[2 * k + 1];
        double sx = xs * b[0] + rx, sy = xs * b[3] + ry;
        uint8_t* rows[4];
        rowPointers(fc, pDst, dstStep, k, rows);
        if ((fc >> 3) == kWarp64f) {
            for (int32_t x = xs; x <= xe; ++x) {
                lagrange64fPixel(fc, srcPlane, srcStep, rows, x, sx, sy, xLast, yLast);
                sx += b[0];
                sy += b[3];
            }
        } else if (xe >= xs) {
            const int32_t n = xe - xs + 1;
            for (int32_t j = 0; j < n; ++j) {
                // The point is stepped in double and rounded to float on storing, so float errors
                // do not build up along the row. All x come first, then all y starting at index n.
                coords[j] = toF(sx);
                coords[n + j] = toF(sy);
                sx += b[0];
                sy += b[3];
            }
            uint8_t* shifted[4] = {nullptr, nullptr, nullptr, nullptr};
            // The row functions count pixels from the start of the span, so the row pointers are
            // moved to column xs first.
            for (int32_t p = 0; p < (planeCount(fc) ? planeCount(fc) : 1); ++p) shifted[p] = rows[p] + xs * pix;
            remapLagrangeRow(fc, pSrc, srcStep, planeCount(fc) ? static_cast<void*>(shifted) : shifted[0], coords,
                             coords + n, n, xLast, yLast);
        }
        rx += b[1];
        ry += b[4];
    }
}

void catmullRows(int32_t fc, const void* pSrc, void* pDst, int32_t srcStep, int32_t dstStep, int32_t firstRow,
                 int32_t lastRow, const int32_t* spans, const double* b, int32_t xLast, int32_t yLast) {
    const uint8_t* srcPlane[4];
    uint8_t* dstPlane[4];
    splitPlanes(fc, pSrc, pDst, srcPlane, dstPlane);
    // Only 32f is handled in pairs; the other types decide pixel by pixel.
    const bool pairs = (fc >> 3) == kWarp32f;
    double rx = firstRow * b[1] + b[2], ry = firstRow * b[4] + b[5];
    for (int32_t k = 0; k <= lastRow - firstRow; ++k) {
        const int32_t xs = spans[2 * k], xe = spans[2 * k + 1];
        double sx = xs * b[0] + rx, sy = xs * b[3] + ry;
        uint8_t* rows[4];
        rowPointers(fc, pDst, dstStep, k, rows);
        for (int32_t x = xs; x <= xe; ++x) {
            int force = 0;
            if (pairs && x < xe && (x - xs) % 2 == 0) {
                // Both pixels of the pair take the interior path or neither.
                const double sx1 = sx + b[0], sy1 = sy + b[3];
                const CrAxis a0 = crAxis(sx), b0 = crAxis(sy), a1 = crAxis(sx1), b1 = crAxis(sy1);
                auto in = [&](const CrAxis& u, const CrAxis& v) {
                    return u.i >= 1 && u.i < xLast - 1 && v.i >= 1 && v.i < yLast - 1;
                };
                // With xLast = 7, indices 5 and 6 send both pixels down the border path, although
                // the first alone would qualify as interior.
                force = in(a0, b0) && in(a1, b1) ? 1 : 2;
                crPixel(fc, srcPlane, srcStep, rows, x, sx, sy, xLast, yLast, force);
                crPixel(fc, srcPlane, srcStep, rows, x + 1, sx1, sy1, xLast, yLast, force);
                // Two single additions of b0, unlike the bilinear pair walk, which adds 2 b0 at
                // once.
                sx = sx1 + b[0];
                sy = sy1 + b[3];
                // Together with the loop's own increment this moves on by two columns.
                ++x;
                continue;
            }
            crPixel(fc, srcPlane, srcStep, rows, x, sx, sy, xLast, yLast, 0);
            sx += b[0];
            sy += b[3];
        }
        rx += b[1];
        ry += b[4];
    }
}

ZeltStatus warpModelRaw(int32_t fc, int32_t interpolation, const void* pSrc, ImageSize srcSize, int32_t srcStep,
                        ImageRect srcRoi, void* pDst, int32_t dstStep, ImageRect dstRoi, const double* coeffs) {
    // Clips the region to the image: x = 7 and width 5 in an 8-pixel-wide source leave width 1.
    // Arguments are not validated here, so callers must pass a region that starts inside the
    // image.
    const int32_t w = std::min(srcRoi.width, srcSize.width - srcRoi.x);
    const int32_t h = std::min(srcRoi.height, srcSize.height - srcRoi.y);
    double quad[8], inv[6];
    int32_t positive;
    if (localWarpAffineQuad(ImageRect{srcRoi.x, srcRoi.y, w, h}, quad, coeffs) != STATUS_OK)
        return STATUS_BAD_COEFFICIENTS;
    if (localWarpAffineInverse(quad, srcRoi.x, srcRoi.y, w, h, inv, &positive) != STATUS_OK)
        return STATUS_BAD_COEFFICIENTS;
    int32_t* spans = nullptr;
    int32_t first, last;
    // Summed in 64 bits and capped, because origin plus width can exceed int32.
    const int64_t x1 = std::min<int64_t>(int64_t(dstRoi.x) + dstRoi.width - 1, INT32_MAX);
    const int64_t y1 = std::min<int64_t>(int64_t(dstRoi.y) + dstRoi.height - 1, INT32_MAX);
    const ImageBounds bounds{dstRoi.x, dstRoi.y, int32_t(x1), int32_t(y1)};
    // On kSpansMade the span array belongs to this function and is released after the rows are
    // done.
    const int32_t made = localWarpAffineRowRanges(quad, bounds, positive, &spans, &first, &last);
    if (made == kSpansNoMemory) return STATUS_NO_MEMORY;
    if (made != kSpansMade) return STATUS_WARN_NO_OVERLAP;
    std::vector<uint8_t*> rows;
    void* rowArg;
    if (planeCount(fc)) {
        // The row models expect pointers to row first. A separate array is used, so the caller's
        // plane pointers stay as they are for smoothEdge.
        for (int32_t p = 0; p < planeCount(fc); ++p)
            rows.push_back(static_cast<uint8_t* const*>(pDst)[p] + ptrdiff_t(first) * dstStep);
        rowArg = rows.data();
    } else {
        rowArg = static_cast<uint8_t*>(pDst) + ptrdiff_t(first) * dstStep;
    }
    // Clears the top bit so that the mode can be compared by equality; the smoothing flag is read
    // from the unmasked value further down.
    int32_t mode = interpolation & 0x7FFFFFFF;
    // Lagrange needs four taps per axis, so a source under 4 pixels wide or high falls back to
    // bilinear.
    if (mode == INTERP_CUBIC_LAGRANGE && (srcSize.width < 4 || srcSize.height < 4)) mode = INTERP_LINEAR;
    const int32_t xLast = srcSize.width - 1, yLast = srcSize.height - 1;
    if (mode == INTERP_CUBIC_LAGRANGE) {
        std::vector<float> coords(size_t(2) * dstRoi.width);
        lagrangeRows(fc, pSrc, rowArg, srcStep, dstStep, first, last, spans, inv, xLast, yLast, coords.data());
    } else if (mode == INTERP_CATMULL_ROM) {
        catmullRows(fc, pSrc, rowArg, srcStep, dstStep, first, last, spans, inv, xLast, yLast);
    } else {
        auto modelRows = mode == INTERP_NEAREST ? nearestRows : linearRows;
        modelRows(fc, pSrc, rowArg, srcStep, dstStep, first, last, spans, inv, xLast, yLast);
    }
    ownFreeBlock(spans);
    // Runs after all rows, since it blends pixels they have written. It takes pDst and not rowArg
    // because its coordinates are absolute.
    if (interpolation & INTERP_SMOOTH_EDGE)
        smoothEdge(fc, pDst, dstStep, quad, bounds.x0, bounds.y0, bounds.x1, bounds.y1, positive);
    return STATUS_OK;
}

ZeltStatus warpModel(int32_t interpolation, const Image& srcC, ImageRect srcRoi, Image& dst, ImageRect dstRoi,
                     const double* coeffs) {
    // arg() is not const, hence the cast; the source is passed on as const void* and only read.
    Image& src = const_cast<Image&>(srcC);
    return warpModelRaw(src.formatCode, interpolation, src.arg(), ImageSize{src.width, src.height}, src.step(), srcRoi,
                        dst.arg(), dst.step(), dstRoi, coeffs);
}

}  // namespace warp_model
