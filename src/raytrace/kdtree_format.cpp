// KD-tree block format: the packing test of small leaves and the release of
// a block.
#include "raytrace/kdtree.h"

bool kdPackLeaf(const int32_t* list, int32_t count, uint32_t* pWord0, uint32_t* pWord1) {
    constexpr int32_t kMainMax = 0x1FFFFFFF;  // what fits word1 above the count bits
    if (count == 1) {
        if (list[0] < 0) return false;
        *pWord0 = kKDLeafBit | static_cast<uint32_t>(list[0]);
        *pWord1 = kKDPackedBit | 1u;
        return true;
    }
    if (count == 2) {
        const int32_t a = list[0], b = list[1];
        if (a < 0 || b < 0 || (a > kMainMax && b > kMainMax)) return false;
        // word1 holds a when it fits, otherwise b; word0 the other one.
        const int32_t held = a <= kMainMax ? a : b;
        const int32_t other = a <= kMainMax ? b : a;
        *pWord0 = kKDLeafBit | static_cast<uint32_t>(other);
        *pWord1 = kKDPackedBit | (static_cast<uint32_t>(held) << 2) | 2u;
        return true;
    }
    if (count == 3) {
        int32_t lo = list[0], mid = list[1], hi = list[2];
        if (lo < 0 || mid < 0 || hi < 0) return false;
        if (lo > mid) { const int32_t t = lo; lo = mid; mid = t; }
        if (mid > hi) { const int32_t t = mid; mid = hi; hi = t; }
        if (lo > mid) { const int32_t t = lo; lo = mid; mid = t; }
        if (mid > kMainMax || mid - lo > 0x7FFF || hi - mid > 0xFFFF) return false;
        *pWord0 = kKDLeafBit | (static_cast<uint32_t>(mid - lo) << 16) | static_cast<uint32_t>(hi - mid);
        *pWord1 = kKDPackedBit | (static_cast<uint32_t>(mid) << 2) | 3u;
        return true;
    }
    return false;
}

extern "C" ZELT_API void ZELT_CALL zeltKDTreeFree(KDTreeNode* pTree) { ownFreeBlock(pTree); }
