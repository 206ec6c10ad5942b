// Quadrangle clipping and row spans: the listed edge cases, and coverage over
// random matrices against a long-double inside test of the quadrangle.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "frame/frame.h"
#include "plane/warp/warp.h"
#include "support/test_util.h"
#include "support/zelcore_double.h"

namespace {

struct Spans {
    int32_t made = kSpansEmpty, first = 0, last = -1;
    std::vector<int32_t> v;  // xStart, xEnd per row
    int32_t start(int32_t row) const { return v[2 * (row - first)]; }
    int32_t end(int32_t row) const { return v[2 * (row - first) + 1]; }
};

Spans rowRanges(const double quad[8], ImageBounds b, int32_t positive) {
    Spans s;
    int32_t* p = nullptr;
    s.made = localWarpAffineRowRanges(quad, b, positive, &p, &s.first, &s.last);
    if (s.made == kSpansMade) {
        s.v.assign(p, p + 2 * (s.last - s.first + 1));
        ownFreeBlock(p);
    }
    return s;
}

// An axis-aligned quadrangle, corners clockwise as drawn with y down.
void box(double x0, double y0, double x1, double y1, double q[8]) {
    const double v[8] = {x0, y0, x1, y0, x1, y1, x0, y1};
    for (int i = 0; i < 8; ++i) q[i] = v[i];
}

TEST(WarpSpans, IdentityOfASmallRegion) {
    const double identity[6] = {1, 0, 0, 0, 1, 0};
    double q[8];
    ASSERT_EQ(localWarpAffineQuad(ImageRect{0, 0, 4, 3}, q, identity), STATUS_OK);
    const Spans s = rowRanges(q, ImageBounds{0, 0, 9, 9}, 1);
    ASSERT_EQ(s.made, kSpansMade);
    EXPECT_EQ(s.first, 0);
    EXPECT_EQ(s.last, 2);
    for (int32_t r = 0; r <= 2; ++r) {
        EXPECT_EQ(s.start(r), 0);
        EXPECT_EQ(s.end(r), 3);
    }
}

TEST(WarpSpans, ClipperKeepsAnInsideQuadrangleAndEmptiesAnOutsideOne) {
    double poly[2 * kWarpPolyCapacity], scratch[2 * kWarpPolyCapacity];
    const double inside[8] = {2.5, 1.0, 7.0, 2.0, 6.0, 8.5, 1.0, 6.0};
    for (int i = 0; i < 8; ++i) poly[i] = inside[i];
    int32_t count = 4;
    localClipPolygonToRect(poly, scratch, &count, 0, 0, 9, 9);
    ASSERT_EQ(count, 4);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(poly[i], inside[i]);
    // Touching the box is not disjoint; lying beyond it is.
    box(9.0, 2.0, 12.0, 4.0, poly);
    count = 4;
    localClipPolygonToRect(poly, scratch, &count, 0, 0, 9, 9);
    EXPECT_GT(count, 0);
    box(9.5, 2.0, 12.0, 4.0, poly);
    count = 4;
    localClipPolygonToRect(poly, scratch, &count, 0, 0, 9, 9);
    EXPECT_EQ(count, 0);
}

TEST(WarpSpans, VertexOnAClipLineStaysOnce) {
    // A diamond with its left vertex on x0 = 0, clipped at y0 = 2 and x1 = 8.
    double poly[2 * kWarpPolyCapacity] = {0, 5, 5, 0, 10, 5, 5, 10}, scratch[2 * kWarpPolyCapacity];
    int32_t count = 4;
    localClipPolygonToRect(poly, scratch, &count, 0, 2, 8, 20);
    ASSERT_GT(count, 2);
    int onLine = 0;
    for (int32_t i = 0; i < count; ++i) {
        onLine += poly[2 * i] == 0.0 && poly[2 * i + 1] == 5.0;
        if (i > 0) {
            EXPECT_FALSE(poly[2 * i] == poly[2 * i - 2] && poly[2 * i + 1] == poly[2 * i - 1]) << i;
        }
        EXPECT_GE(poly[2 * i + 1], 2.0);
        EXPECT_LE(poly[2 * i], 8.0);
    }
    EXPECT_EQ(onLine, 1);
}

TEST(WarpSpans, ClipThatWouldOutgrowTheBufferLeavesNothing) {
    // A zig-zag of 16 vertices alternately above and below y = 5: every
    // edge crosses the line, so the clip would emit 24 vertices.  The output
    // buffer holds exactly the capacity and stays within it.
    double in[2 * kWarpPolyCapacity];
    for (int32_t i = 0; i < kWarpPolyCapacity; ++i) {
        in[2 * i] = i;
        in[2 * i + 1] = (i & 1) ? 7.0 : 3.0;
    }
    zelt_test::GuardedArray<double> out(2 * kWarpPolyCapacity);
    int32_t count = kWarpPolyCapacity;
    localClipPolygonEdgeYMin(in, out.data(), &count, 3.0, 5);
    EXPECT_EQ(count, 0);
    EXPECT_TRUE(out.guardsIntact());
    // Ten of them give 15 vertices (five edges in: crossing and end; five
    // out: crossing), which fit.
    count = 10;
    localClipPolygonEdgeYMin(in, out.data(), &count, 3.0, 5);
    EXPECT_EQ(count, 15);
    EXPECT_TRUE(out.guardsIntact());
}

TEST(WarpSpans, EdgeToleranceOnColumnsBelow64) {
    // A left edge just right of column n, a right edge just left of column
    // m + 1: within 1e-13 the column counts in, at 2e-13 it does not.
    for (int32_t n : {0, 1, 7, 33, 63}) {
        for (double d : {5e-14, 2e-13}) {
            double q[8];
            box(n + d, 0.5, n + 4 + 1 - d, 4.5, q);
            const Spans s = rowRanges(q, ImageBounds{0, 0, 200, 10}, 1);
            ASSERT_EQ(s.made, kSpansMade);
            ASSERT_EQ(s.first, 1);
            ASSERT_EQ(s.last, 4);
            const bool widened = d < 1e-13;
            for (int32_t r = 1; r <= 4; ++r) {
                EXPECT_EQ(s.start(r), widened ? n : n + 1) << "n " << n << " d " << d;
                EXPECT_EQ(s.end(r), widened ? n + 5 : n + 4) << "n " << n << " d " << d;
            }
        }
    }
}

TEST(WarpSpans, EmptyAndDegenerateRegions) {
    double q[8];
    // No integer row between y = 0.2 and y = 0.8.
    box(1.0, 0.2, 5.0, 0.8, q);
    EXPECT_EQ(rowRanges(q, ImageBounds{0, 0, 9, 9}, 1).made, kSpansEmpty);
    // No integer column between x = 3.1 and x = 3.9.
    box(3.1, 1.0, 3.9, 5.0, q);
    EXPECT_EQ(rowRanges(q, ImageBounds{0, 0, 9, 9}, 1).made, kSpansEmpty);
    // Touching the bounds along their bottom row only: one row, the span of
    // the first two clipped vertices.
    box(2.0, 5.0, 6.0, 9.0, q);
    const Spans s = rowRanges(q, ImageBounds{0, 0, 9, 5}, 1);
    ASSERT_EQ(s.made, kSpansMade);
    EXPECT_EQ(s.first, 5);
    EXPECT_EQ(s.last, 5);
    EXPECT_EQ(s.start(5), 2);
    EXPECT_EQ(s.end(5), 6);
    // A thin slanted sliver: rows between pixel centres stay empty.
    const double sliver[8] = {0.3, 0.0, 0.4, 0.0, 3.4, 10.0, 3.3, 10.0};
    const Spans t = rowRanges(sliver, ImageBounds{0, 0, 9, 9}, 1);
    ASSERT_EQ(t.made, kSpansMade);
    int empty = 0;
    for (int32_t r = t.first; r <= t.last; ++r) empty += t.end(r) < t.start(r);
    EXPECT_GT(empty, 0);
}

TEST(WarpSpans, NoMemoryIsToldFromEmpty) {
    zeltcore_double::Scope scope;
    zeltcore_double::failAllocationAt(1);
    double q[8];
    box(1.0, 1.0, 5.0, 5.0, q);
    int32_t* p = nullptr;
    int32_t first, last;
    EXPECT_EQ(localWarpAffineRowRanges(q, ImageBounds{0, 0, 9, 9}, 1, &p, &first, &last), kSpansNoMemory);
    EXPECT_EQ(zeltcore_double::counters().outstanding, 0);
}

// Signed distance of (x, y) inside the convex quadrangle: the smallest
// distance to an edge line, positive inside, in long double.
long double insideDistance(const double q[8], bool positive, long double x, long double y) {
    long double d = INFINITY;
    for (int i = 0; i < 4; ++i) {
        const long double ax = q[2 * i], ay = q[2 * i + 1];
        const long double bx = q[2 * ((i + 1) % 4)], by = q[2 * ((i + 1) % 4) + 1];
        const long double ex = bx - ax, ey = by - ay;
        long double c = (ex * (y - ay) - ey * (x - ax)) / std::sqrt(ex * ex + ey * ey);
        if (!positive) c = -c;
        if (c < d) d = c;
    }
    return d;
}

TEST(WarpSpans, CoverageOverRandomMatrices) {
    std::mt19937 rng(2027);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    int covered = 0;
    for (int iter = 0; iter < 3000; ++iter) {
        const int32_t sw = 2 + int32_t(rng() % 30), sh = 2 + int32_t(rng() % 30);
        const double angle = u(rng) * 2 * M_PI, sx = 0.2 + 3 * u(rng), sy = 0.2 + 3 * u(rng);
        const double shear = (iter % 3 == 0) ? 2 * u(rng) - 1 : 0.0;
        const double mirror = (iter % 4 == 1) ? -1.0 : 1.0;
        // Rotation by quarter turns now and then (exact zeros in the matrix).
        const double c = (iter % 5 == 2) ? 0.0 : std::cos(angle), s = (iter % 5 == 2) ? 1.0 : std::sin(angle);
        double a[6] = {mirror * sx * c, sy * (shear * c - s), 0, mirror * sx * s, sy * (shear * s + c), 0};
        a[2] = 40 * u(rng) - 10;
        a[5] = 40 * u(rng) - 10;
        double q[8];
        if (localWarpAffineQuad(ImageRect{0, 0, sw, sh}, q, a) != STATUS_OK) continue;
        const bool positive = localQuadConvexity(q) == 1;
        const int32_t bx0 = int32_t(rng() % 10), by0 = int32_t(rng() % 10);
        const ImageBounds b{bx0, by0, bx0 + int32_t(rng() % 40), by0 + int32_t(rng() % 40)};
        const Spans sp = rowRanges(q, b, positive);
        for (int32_t y = b.y0; y <= b.y1; ++y) {
            for (int32_t x = b.x0; x <= b.x1; ++x) {
                const bool in = sp.made == kSpansMade && y >= sp.first && y <= sp.last && x >= sp.start(y) &&
                                x <= sp.end(y);
                const long double d = insideDistance(q, positive, x, y);
                if (d > 1e-9L) {
                    ASSERT_TRUE(in) << "iter " << iter << " pixel (" << x << ", " << y << ") inside by " << double(d);
                    ++covered;
                }
                if (d < -1e-9L) {
                    ASSERT_FALSE(in) << "iter " << iter << " pixel (" << x << ", " << y << ")";
                }
            }
        }
        if (sp.made == kSpansMade) {
            ASSERT_GE(sp.first, b.y0);
            ASSERT_LE(sp.last, b.y1);
            for (int32_t y = sp.first; y <= sp.last; ++y)
                if (sp.start(y) <= sp.end(y)) {
                    ASSERT_TRUE(sp.start(y) >= b.x0 && sp.end(y) <= b.x1) << iter;
                }
        }
    }
    EXPECT_GT(covered, 100000);
}

}  // namespace
