// Layout of a spherical-harmonic state block and the fill of its recurrence
// factor tables.
#include <bit>
#include <cmath>

#include "sh/sh.h"

SHLayout ownSHLayout(uint32_t maxBand, uint32_t method) {
    SHLayout s{0, 0, 0, static_cast<int64_t>(sizeof(SHState))};
    if (method == SH_METHOD_DIRECT) return s;
    // Beyond this band the size is far above the int32 range; keep the
    // arithmetic below clear of 64-bit overflow.
    if (maxBand > 0xFFFFu) {
        s.size = INT64_MAX;
        return s;
    }
    const int64_t b = maxBand;
    s.tableCount = (b + 1) * (b + 2) / 2;
    // Both tables (8T bytes) plus 30, rounded down to 32, after the header.
    s.offsetA = kSHHeaderBytes16;
    s.offsetB = s.offsetA + ((4 * s.tableCount + 15) & ~int64_t(15));
    s.size = ((8 * s.tableCount + 30) & ~int64_t(31)) + kSHHeaderBytes16;
    return s;
}

// Every product of integers is formed in 64 bits; an int64 converts to
// float32 or double with one rounding.
void ownSHFillTables(float* pA, float* pB, uint32_t maxBand) {
    // Bands 0 and 1: the band-0 value and the band-1 factor with its sign.
    // With maxBand 0 the band-1 entries lie in the gap before table B.
    ownSHStore(pA, std::bit_cast<float>(0x3E906EBBu));
    ownSHStore(pA + 1, std::bit_cast<float>(0x3EFA2A1Du));
    ownSHStore(pA + 2, std::bit_cast<float>(0xBEFA2A1Du));
    for (int64_t l = 2; l <= static_cast<int64_t>(maxBand); ++l) {
        float* a = pA + l * (l + 1) / 2;
        float* b = pB + l * (l + 1) / 2;
        const double dl = static_cast<double>(l);
        ownSHStore(a + l, static_cast<float>(-std::sqrt(static_cast<double>(2 * l + 1) / static_cast<double>(2 * l))));
        ownSHStore(a, static_cast<float>(std::sqrt(static_cast<double>(4 * l * l) - 1.0) / dl));
        const float q = static_cast<float>(2 * l + 1) / static_cast<float>(2 * l - 3);
        ownSHStore(b, static_cast<float>((1.0 / dl - 1.0) * std::sqrt(static_cast<double>(q))));
        const float num = static_cast<float>(4 * l * l - 1);
        for (int64_t m = 1; m < l; ++m) {
            ownSHStore(a + m, std::sqrt(num / static_cast<float>(l * l - m * m)));
            const int64_t n = (2 * l + 1) * ((l - 1) * (l - 1) - m * m);
            const int64_t d = (2 * l - 3) * (l * l - m * m);
            ownSHStore(b + m, static_cast<float>(0.0 - std::sqrt(static_cast<double>(static_cast<float>(n) /
                                                                                     static_cast<float>(d)))));
        }
        // b[l] is not written and stays 0.
    }
}
