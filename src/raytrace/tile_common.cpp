// Helpers shared by the tile walks: octant codes of a tile and the -1 fill.
#include "raytrace/tile.h"

// Sorts a tile into one coherent block or a list of masked row packets. Octants of inactive lanes
// are ignored.
TilePlan localTilePlan(const Planes3f* pDir, intptr_t first, int32_t width, const __m128 active[4]) {
    TilePlan plan;
    plan.count = 0;
    __m128i codes[4];
    uint32_t present = 0;
    int all = 0;
    for (int r = 0; r < 4; ++r) {
        const intptr_t i = first + static_cast<intptr_t>(r) * width;
        codes[r] = localTileOctantCodes(_mm_load_ps(pDir->plane[0] + i), _mm_load_ps(pDir->plane[1] + i),
                                        _mm_load_ps(pDir->plane[2] + i));
        alignas(16) int32_t c[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(c), codes[r]);
        const int lanes = _mm_movemask_ps(active[r]);
        for (int k = 0; k < 4; ++k)
            if (lanes & (1 << k)) present |= 1u << c[k];
        all |= lanes << (4 * r);
    }
    // Clearing the lowest set bit leaves zero when one octant is present: 0b1000 is coherent with
    // code 3, while 0b1010 leaves 0b1000 and is mixed. The full-mask test comes first and also
    // keeps zero away from __builtin_ctz.
    plan.coherent = all == 0xFFFF && (present & (present - 1)) == 0;
    plan.code = plan.coherent ? __builtin_ctz(present) : -1;
    if (plan.coherent) return plan;
    for (int32_t code = 0; code < 8; ++code) {
        if ((present & (1u << code)) == 0) continue;
        for (int32_t r = 0; r < 4; ++r) {
            const __m128 m = _mm_and_ps(active[r], _mm_castsi128_ps(_mm_cmpeq_epi32(codes[r], _mm_set1_epi32(code))));
            if (_mm_movemask_ps(m) == 0) continue;
            // Each packet holds at least one of the 16 lanes and no lane is in two, so count stays
            // at 16 or below.
            plan.rows[plan.count++] = TileRowPacket{m, code, r};
        }
    }
    return plan;
}

// Needs an aligned p and writes whole groups of four: n = 6 sets 8 entries.
void localTileFillMinusOne(int32_t* p, int64_t n) {
    const __m128i m1 = _mm_set1_epi32(-1);
    for (int64_t i = 0; i < n; i += 4) _mm_store_si128(reinterpret_cast<__m128i*>(p + i), m1);
}
