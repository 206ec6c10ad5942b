// A spherical-harmonic state in its own block of the queried size, for the
// GoogleTest programs of this folder (the size query and the initialisation
// are expected to succeed), and the coefficient count of bands 0 to band.
#ifndef ZELT_TESTS_SH_STATE_FIXTURE_H
#define ZELT_TESTS_SH_STATE_FIXTURE_H

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "zelt.h"

namespace sh_test {

struct State {
    std::vector<uint8_t> block;
    SHState* get() { return reinterpret_cast<SHState*>(block.data()); }
    State(uint32_t maxBand, SHMethod method) {
        int32_t size = 0;
        EXPECT_EQ(zeltSHGetSize_32f(maxBand, method, &size), STATUS_OK);
        block.assign(size, 0);
        EXPECT_EQ(zeltSHInit_32f(get(), maxBand, method), STATUS_OK);
    }
};

inline int32_t coeffs(uint32_t band) { return static_cast<int32_t>((band + 1) * (band + 1)); }

}  // namespace sh_test

#endif
