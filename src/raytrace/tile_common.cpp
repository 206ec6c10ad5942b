// Helpers shared by the tile walks: octant codes of a tile and the -1 fill.
#include "raytrace/tile.h"

TileOctants localTileOctants(const Planes3f* pDir, intptr_t first, int32_t width) {
    TileOctants t;
    t.present = 0;
    for (int r = 0; r < 4; ++r) {
        const intptr_t i = first + static_cast<intptr_t>(r) * width;
        t.codes[r] = localTileOctantCodes(_mm_load_ps(pDir->plane[0] + i), _mm_load_ps(pDir->plane[1] + i),
                                          _mm_load_ps(pDir->plane[2] + i));
        alignas(16) int32_t c[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(c), t.codes[r]);
        t.present |= (1u << c[0]) | (1u << c[1]) | (1u << c[2]) | (1u << c[3]);
    }
    return t;
}

void localTileFillMinusOne(int32_t* p, int64_t n) {
    const __m128i m1 = _mm_set1_epi32(-1);
    for (int64_t i = 0; i < n; i += 4) _mm_store_si128(reinterpret_cast<__m128i*>(p + i), m1);
}
