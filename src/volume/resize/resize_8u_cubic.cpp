// 8-bit cubic kernels: the float pipeline's kernels reading uint8 samples and
// converting the final float32 values to 8 bits.
#include "volume/resize/resize_cubic_impl.h"

ZELT_RESIZE_CUBIC_DEFINE(uint8_t, 8u)
