// Nearest gathers: every box voxel copies one source voxel through the index
// tables.
#include <cstddef>

#include "volume/resize/resize.h"

namespace {

// The indices are used as they are, so each must lie inside the source plane. They may repeat or
// skip: xIndex = 0, 0, 1, 1 doubles two voxels. With W or H at 0 nothing is written.
template <class T>
void gather(const T* src, int32_t ss, T* dst, int32_t ds, int32_t W, int32_t H, const int32_t* yRow,
            const int32_t* xIndex) {
    for (int32_t y = 0; y < H; ++y) {
        // The row number is widened before the multiplication, so large planes do not overflow
        // int32_t and a negative step still works.
        const T* row = src + static_cast<ptrdiff_t>(yRow[y]) * ss;
        T* out = dst + static_cast<ptrdiff_t>(y) * ds;
        for (int32_t x = 0; x < W; ++x) localStoreElem(out + x, localLoadElem(row + xIndex[x]));
    }
}

}  // namespace

// Values are copied without conversion, so the element types differ only in the instance of gather
// they select.
void localResizeNearestPlane_8u(const uint8_t* srcPlane, int32_t srcStepElems, uint8_t* dst, int32_t dstStepElems,
                                int32_t W, int32_t H, const int32_t* yRow, const int32_t* xIndex) {
    gather(srcPlane, srcStepElems, dst, dstStepElems, W, H, yRow, xIndex);
}
void localResizeNearestPlane_16u(const uint16_t* srcPlane, int32_t srcStepElems, uint16_t* dst,
                                 int32_t dstStepElems, int32_t W, int32_t H, const int32_t* yRow,
                                 const int32_t* xIndex) {
    gather(srcPlane, srcStepElems, dst, dstStepElems, W, H, yRow, xIndex);
}
void localResizeNearestPlane_32f(const float* srcPlane, int32_t srcStepElems, float* dst, int32_t dstStepElems,
                                 int32_t W, int32_t H, const int32_t* yRow, const int32_t* xIndex) {
    gather(srcPlane, srcStepElems, dst, dstStepElems, W, H, yRow, xIndex);
}
