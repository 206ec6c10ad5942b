// Allocation wrappers: the only way the library obtains memory of its own.
#include "frame/frame.h"

namespace {
// Size in bytes of count elements of elemSize bytes, or 0 when the count is
// below 1 or the product does not fit a positive int32 (it must never wrap
// into a smaller request).
inline int32_t checkedBytes(int32_t count, int32_t elemSize) {
    if (count < 1) return 0;
    int64_t bytes = static_cast<int64_t>(count) * elemSize;
    if (bytes > INT32_MAX) return 0;
    return static_cast<int32_t>(bytes);
}

inline void* allocChecked(int32_t count, int32_t elemSize) {
    int32_t bytes = checkedBytes(count, elemSize);
    if (bytes == 0) return nullptr;
    return zelMalloc(bytes);
}
}  // namespace

void* ownAllocArray8(int32_t count) { return allocChecked(count, 8); }
void* ownAllocArray4(int32_t count) { return allocChecked(count, 4); }
void* ownAllocBytes(int32_t count) { return allocChecked(count, 1); }
void ownFreeBlock(void* p) { zelFree(p); }
