// Vector paths of the one-channel bilinear rows (8u, 16u, 32f).
#include "plane/remap/remap_linear.h"

namespace remap2d {

int32_t linearRowC1Vector8u(const uint8_t*, int32_t, uint8_t*, const float*, const float*, int32_t, int32_t, int32_t,
                            int32_t, int32_t) {
    return 0;
}
int32_t linearRowC1Vector16u(const uint8_t*, int32_t, uint8_t*, const float*, const float*, int32_t, int32_t,
                             int32_t, int32_t, int32_t) {
    return 0;
}
int32_t linearRowC1Vector32f(const uint8_t*, int32_t, uint8_t*, const float*, const float*, int32_t, int32_t,
                             int32_t, int32_t, int32_t) {
    return 0;
}

}  // namespace remap2d
