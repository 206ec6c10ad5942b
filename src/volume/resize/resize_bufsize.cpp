// Work-buffer size query and the placement of the tables and buffers in one
// slice of the work buffer.
#include <cstdint>

#include "volume/resize/resize.h"
#include "zelcore.h"

namespace {

inline int64_t a16(int64_t v) { return (v + 15) & ~int64_t(15); }
inline int64_t a64(int64_t v) { return (v + 63) & ~int64_t(63); }

inline bool badRegion(const Cuboid& c) {
    return c.x < 0 || c.width < 1 || c.y < 0 || c.height < 1 || c.z < 0 || c.depth < 1;
}

}  // namespace

int64_t localResizeBufSizeOne(int32_t W, int32_t H, int32_t D, int32_t interpolation) {
    // W, H and D are below 2^31, so every term below but the interior
    // buffers' product stays under 2^40; that product (h * a64(w), below
    // 2^62) is tested against the limit before it is scaled.  The sum of a
    // handful of terms each within the limit cannot leave int64.
    constexpr int64_t kLimit = INT32_MAX;
    const int64_t w = W, h = H, d = D;
    // The three index tables, then the alignment of the buffer's start.
    const int64_t a = 4 * (a16(w) + a16(h) + a16(d));
    int64_t s;
    if (interpolation == INTERP_NEAREST) {
        s = a + 64;
    } else {
        const int64_t b = a + 4 * (a64(w) + a64(h) + a64(d));
        const int64_t plane = h * a64(w);  // one interior buffer, in values
        if (interpolation == INTERP_LINEAR) {
            if (plane > kLimit / 8) return -1;
            s = b + 8 * plane                                // two interior buffers
                + 4 * ((2 * w + 127) & ~int64_t(63))         // two row caches
                + 4 * ((8 * (w + h) + 127) & ~int64_t(63))   // two frame buffers
                + 64;
        } else {
            if (plane > kLimit / 16) return -1;
            s = b + 16 * plane                               // four interior buffers
                + 4 * ((4 * w + 255) & ~int64_t(63))         // four row caches
                + 4 * ((128 * (w + h) + 255) & ~int64_t(63)) // four frame buffers
                + 4 * ((4 * w + 255) & ~int64_t(63))         // x, y and z weights
                + 4 * ((4 * h + 255) & ~int64_t(63)) + 4 * ((4 * d + 255) & ~int64_t(63)) + 64;
        }
    }
    return s > kLimit ? -1 : s;
}

int64_t localResizeBufSize(int32_t W, int32_t H, int32_t D, int32_t interpolation, int32_t threads) {
    const int64_t one = localResizeBufSizeOne(W, H, D, interpolation);
    if (one < 0 || threads < 1 || one > INT32_MAX / threads) return -1;
    return one * threads;
}

extern "C" ZELT_API ZeltStatus ZELT_CALL zeltResizeGetBufSize(Cuboid srcVoi, Cuboid dstVoi, int32_t numChannels,
                                                               int32_t interpolation, int32_t* pSize) {
    if (!pSize) return STATUS_NULL_POINTER;
    if (badRegion(srcVoi) || badRegion(dstVoi)) return STATUS_BAD_SIZE;
    if (numChannels != 1) return STATUS_BAD_CHANNEL_COUNT;
    if (!localIsResizeMode(interpolation)) return STATUS_BAD_INTERPOLATION;
    // A size beyond the int32 range is reported as such, never wrapped.
    const int64_t size =
        localResizeBufSize(dstVoi.width, dstVoi.height, dstVoi.depth, interpolation, ownGetNumThreads());
    if (size < 0) return STATUS_BAD_SIZE;
    *pSize = static_cast<int32_t>(size);
    return STATUS_OK;
}

ResizeIndexTables localResizePlaceIndexTables(uint8_t* pBuffer, int32_t W, int32_t H, int32_t D) {
    ResizeIndexTables t;
    uint8_t* p = localAlign16(pBuffer);
    t.xIndex = reinterpret_cast<int32_t*>(p);
    p = localAlign16(p + 4 * static_cast<ptrdiff_t>(W));
    t.yRow = reinterpret_cast<int32_t*>(p);
    p = localAlign16(p + 4 * static_cast<ptrdiff_t>(H));
    t.zIndex = reinterpret_cast<int32_t*>(p);
    t.end = p + 4 * static_cast<ptrdiff_t>(D);
    return t;
}

ResizeFractionTables localResizePlaceFractionTables(uint8_t* after, int32_t W, int32_t H, int32_t D) {
    ResizeFractionTables f;
    uint8_t* p = localAlign64(after);
    f.xFraction = reinterpret_cast<float*>(p);
    p = localAlign64(p + 4 * static_cast<ptrdiff_t>(W));
    f.yFraction = reinterpret_cast<float*>(p);
    p = localAlign64(p + 4 * static_cast<ptrdiff_t>(H));
    f.zFraction = reinterpret_cast<float*>(p);
    f.end = p + 4 * static_cast<ptrdiff_t>(D);
    return f;
}

ResizeLinearBuffers localResizePlaceLinearBuffers(uint8_t* after, int32_t W, int32_t H, int32_t Wi, int32_t Hi) {
    ResizeLinearBuffers b;
    const ptrdiff_t wi = Wi > 0 ? Wi : 0, hi = Hi > 0 ? Hi : 0;
    b.interiorStride = localRound64(static_cast<int32_t>(wi));
    uint8_t* p = localAlign64(after);
    b.rowCache[0] = reinterpret_cast<float*>(p);
    p = localAlign64(p + 4 * wi);
    b.rowCache[1] = reinterpret_cast<float*>(p);
    p = localAlign64(p + 4 * wi);
    const ptrdiff_t inner = hi * b.interiorStride;
    b.interior[0] = reinterpret_cast<float*>(p);
    b.interior[1] = b.interior[0] + inner;
    b.frame[0] = b.interior[1] + inner;
    // Each frame buffer has room for 4 * (W + H) values.
    uint8_t* f1 = reinterpret_cast<uint8_t*>(b.frame[0]) + 16 * (static_cast<ptrdiff_t>(W) + H);
    b.frame[1] = reinterpret_cast<float*>(localAlign64(f1));
    return b;
}
