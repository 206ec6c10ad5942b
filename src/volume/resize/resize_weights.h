// Cubic weight generators of the volume resize: a table of fractional source
// positions becomes four weights per destination position, for taps i-1, i,
// i+1 and i+2 of the integer part i.  The kernels only ever read these tables.
#ifndef ZELT_VOLUME_RESIZE_RESIZE_WEIGHTS_H
#define ZELT_VOLUME_RESIZE_RESIZE_WEIGHTS_H

#include <cstdint>

// Each reads fraction[0 .. count-1] and writes weights[0 .. 4*count-1]; a
// count below 1 touches nothing.  The weights are stored as computed (their
// float32 sum may differ from 1 in the last places).
void localCubicWeightsLagrange(const float* fraction, int32_t count, float* weights);
void localCubicWeightsBSpline(const float* fraction, int32_t count, float* weights);
void localCubicWeightsCatmullRom(const float* fraction, int32_t count, float* weights);
void localCubicWeightsBC(const float* fraction, int32_t count, float* weights);

// The generator of a cubic interpolation code (4 to 7), or null for others.
using CubicWeightsFn = void (*)(const float*, int32_t, float*);
CubicWeightsFn localCubicWeightsFor(int32_t interpolation);

#endif  // ZELT_VOLUME_RESIZE_RESIZE_WEIGHTS_H
