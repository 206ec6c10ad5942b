// Scalar models of the nearest, bilinear, Lagrange and Catmull-Rom
// edge-smoothing members (columns 0 to 3 of the second table), written from
// the band rule and the families' formulas with each member's own sum orders
// and stored-value rules.  Shared by the per-family tests and the sweep of
// the whole table.  No GoogleTest here.
#ifndef ZELT_TESTS_PLANE_SMOOTH_MODEL_HELPER_H
#define ZELT_TESTS_PLANE_SMOOTH_MODEL_HELPER_H

#include <cstdint>

#include "plane/remap_table_helper.h"

namespace smooth_model {

using remap_test::Image;
using remap_test::Map;
using remap_test::RowInfo;

// Plane and element of value v (channel, or plane) of a pixel.
inline int32_t plane(const RowInfo& ri, int32_t v) { return ri.planes > 1 ? v : 0; }
inline int32_t element(const RowInfo& ri, int32_t v) { return ri.planes > 1 ? 0 : v; }
inline bool isInteger(const RowInfo& ri) { return ri.type != kRemap32f && ri.type != kRemap64f; }
inline bool isPlanar(const RowInfo& ri) { return ri.planes > 1; }

// Column 0 or 1 over the first dw x dh pixels of dst (which holds what the
// destination held), in working precision M: the member's own (float; double
// for the 64f rows), or double for a float32-map row as the reference (the
// map values read as stored).  Integer results: band interleaved and inside
// rounded to nearest even, band planar truncated.  Instantiated for float
// and double.
template <class M>
void nearestLinearModel(int32_t column, const Image& src, const Remap2DBounds& b, const Map& mx, const Map& my,
                        Image& dst, int32_t dw, int32_t dh);

// Options of the model.  exact: the member's precision M, orders and path
// rules; otherwise the reference: every value in double, the plain
// polynomials, the Catmull-Rom border path from the same clamped taps.
struct CubicModelOptions {
    bool exact = true;
    bool swapOrders = false;  // a deliberately wrong order, to see the test fail
};

// Column 2 (Lagrange) or 3 (Catmull-Rom) over the first dw x dh pixels of
// dst, in precision M (float, or double for the 64f rows and the reference).
// Instantiated for float and double.
template <class M>
void cubicModel(int32_t column, const Image& src, const Remap2DBounds& b, const Map& mx, const Map& my, Image& dst,
                int32_t dw, int32_t dh, CubicModelOptions opt = {});

}  // namespace smooth_model

#endif
