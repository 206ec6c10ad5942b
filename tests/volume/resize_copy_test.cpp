// Plane copies of the nearest path: argument checks, the path decision, the
// decoding of the processor's cache descriptors, and byte-exact copies on
// every path at every alignment.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <set>
#include <string>
#include <random>
#include <vector>

#include "volume/resize/resize.h"
#include "volume/resize/resize_copy.h"

namespace {

// Stands in for the processor's cache answer and counts the questions.
struct FakeProbe {
    static inline int32_t cache = 0;
    static inline int calls = 0;
    static int32_t largestCacheBytes() {
        ++calls;
        return cache;
    }
};

TEST(ResizeCopy, PathDecision) {
    const int32_t MiB = 1048576;
    struct Case {
        const char* name;
        int32_t srcStep, dstStep;
        int64_t rowBytes;
        int32_t rows, cache;
        CopyPath want;
        int64_t mergedRow;
        bool asksCache;
    } cases[] = {
        {"63-byte rows", 100, 100, 63, 4, 0, CopyPath::kSmall, 63, false},
        {"64-byte rows", 100, 100, 64, 4, 0, CopyPath::kRegular, 64, false},
        {"contiguous rows merge", 40, 40, 40, 4, 0, CopyPath::kRegular, 160, false},
        {"one side contiguous only", 40, 48, 40, 4, 0, CopyPath::kSmall, 40, false},
        {"below 1 MiB", 4096, 4096, 4096, 255, 1 << 20, CopyPath::kRegular, 4096 * 255, false},
        {"1 MiB, 512 KiB cache", 1024, 1024, 1024, 1024, 512 << 10, CopyPath::kNonTemporal, MiB, true},
        {"2 MiB, 4 MiB cache", 2048, 2048, 2048, 1024, 4 * MiB, CopyPath::kNonTemporal, 2 * MiB, true},
        {"2 MiB - 1, 4 MiB cache", 4096, 4096, 2 * MiB - 1, 1, 4 * MiB, CopyPath::kRegular, 2 * MiB - 1, true},
        {"12 MiB - 1, 24 MiB cache", 0, 0, 12 * MiB - 1, 1, 24 * MiB, CopyPath::kRegular, 12 * MiB - 1, true},
        {"no cache found", 2048, 2048, 2048, 4096, 0, CopyPath::kRegular, 8 * MiB, true},
        {"beyond int32, unmerged", 65536, 65536, 65536, 32769, 4 * MiB, CopyPath::kNonTemporal, 65536, false},
    };
    for (const Case& c : cases) {
        FakeProbe::cache = c.cache;
        FakeProbe::calls = 0;
        int64_t n = 0;
        int32_t r = 0;
        EXPECT_EQ(localCopy2DPath<FakeProbe>(c.srcStep, c.dstStep, c.rowBytes, c.rows, &n, &r), c.want) << c.name;
        EXPECT_EQ(n, c.mergedRow) << c.name;
        EXPECT_EQ(r, n == c.rowBytes ? c.rows : 1) << c.name;
        EXPECT_EQ(FakeProbe::calls > 0, c.asksCache) << c.name;
    }
}

CpuidRegs vendor(const char* name) {
    CpuidRegs r{};
    std::memcpy(&r.ebx, name, 4);
    std::memcpy(&r.edx, name + 4, 4);
    std::memcpy(&r.ecx, name + 8, 4);
    r.eax = 2;
    return r;
}

TEST(ResizeCopy, CacheDescriptors) {
    const CpuidRegs intel = vendor("GenuineIntel"), other = vendor("AuthenticAMD");
    const int32_t MiB = 1048576;
    struct Case {
        const char* name;
        CpuidRegs leaf0, leaf2;
        int32_t want;
    } cases[] = {
        {"24 MiB in EDX", intel, {0x00000001, 0, 0, 0x00EC0000}, 24 * MiB},
        {"largest listed wins", intel, {0x43440001, 0x0000004D, 0, 0}, 16 * MiB},  // 512 KiB, 1 MiB, 16 MiB
        {"3 MiB", intel, {0x00480001, 0, 0, 0}, 3 * MiB},
        {"18 MiB", intel, {0x00000001, 0, 0x00EB0000, 0}, 18 * MiB},
        {"6 MiB", intel, {0x00000001, 0, 0x4A, 0}, 6 * MiB},
        {"512 KiB", intel, {0x00000001, 0, 0, 0x43}, 512 * 1024},
        {"count byte is no descriptor", intel, {0x000000EC, 0, 0, 0}, 0},
        {"bit 31 hides a register", intel, {0x00000001, 0x800000EC, 0, 0}, 0},
        {"bit 31 in EAX", intel, {0x80EC0001, 0, 0, 0x00000022}, 512 * 1024},
        {"two executions needed", intel, {0x00EC0002, 0, 0, 0}, 0},
        {"unlisted descriptors", intel, {0x01020301, 0x0F0E0D0C, 0, 0}, 0},
        {"another vendor", other, {0x00EC0001, 0, 0, 0}, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(localCacheSizeFromDescriptors(c.leaf0, c.leaf2), c.want) << c.name;
}

// The cache sizes the operating system reports for processor 0, and its
// vendor, read independently of the cpuid instruction.
std::string cpuVendor() {
    std::ifstream f("/proc/cpuinfo");
    std::string line;
    while (std::getline(f, line))
        if (line.rfind("vendor_id", 0) == 0) return line.substr(line.find(':') + 2);
    return "";
}
std::set<int64_t> osCacheSizes() {
    std::set<int64_t> sizes;
    for (int i = 0; i < 16; ++i) {
        std::ifstream f("/sys/devices/system/cpu/cpu0/cache/index" + std::to_string(i) + "/size");
        int64_t kib = 0;
        if (f >> kib) sizes.insert(kib * 1024);
    }
    return sizes;
}

// On the real processor: another vendor's processor gives no size; one whose
// descriptors the table knows gives a size that the operating system also
// reports for one of its caches.
TEST(ResizeCopy, CacheProbeOfThisProcessor) {
    const std::string vendor = cpuVendor();
    if (vendor.empty()) GTEST_SKIP() << "no /proc/cpuinfo";
    const int32_t real = CpuidCacheProbe::largestCacheBytes();
    RecordProperty("vendor", vendor);
    RecordProperty("cache_bytes", real);
    if (vendor != "GenuineIntel") {
        EXPECT_EQ(real, 0) << vendor;
    } else if (real != 0) {
        const std::set<int64_t> os = osCacheSizes();
        if (os.empty()) GTEST_SKIP() << "no cache sizes in sysfs";
        EXPECT_EQ(os.count(real), 1u) << real << " bytes is none of the operating system's cache sizes";
    }
}

TEST(ResizeCopy, PlaneCopyChecks) {
    float src[4] = {1, 2, 3, 4}, dst[4] = {0, 0, 0, 0};
    EXPECT_EQ(localCopyPlane_32f(nullptr, 16, dst, 16, 0, 1), STATUS_NULL_POINTER);
    EXPECT_EQ(localCopyPlane_32f(src, 16, nullptr, 16, 4, 1), STATUS_NULL_POINTER);
    EXPECT_EQ(localCopyPlane_32f(src, 16, dst, 16, 4, 0), STATUS_BAD_SIZE);
    EXPECT_EQ(localCopyPlane_16u(reinterpret_cast<uint16_t*>(src), 8, reinterpret_cast<uint16_t*>(dst), 8, 0, 1),
              STATUS_BAD_SIZE);
    EXPECT_EQ(dst[0], 0.0f);
    EXPECT_EQ(localCopyPlane_32f(src, 8, dst, 8, 2, 2), STATUS_OK);
    EXPECT_EQ(std::memcmp(src, dst, 16), 0);
    // A plane copied onto itself is unchanged.
    EXPECT_EQ(localCopyPlane_8u(reinterpret_cast<uint8_t*>(src), 4, reinterpret_cast<uint8_t*>(src), 4, 4, 4),
              STATUS_OK);
    EXPECT_EQ(src[3], 4.0f);
}

using RowsFn = void (*)(const uint8_t*, ptrdiff_t, uint8_t*, ptrdiff_t, int64_t, int32_t);

// Copies rows of rowBytes at source and destination offsets from a 64-byte
// boundary, with both step signs, and checks every destination byte; the
// source rows lie in an exactly sized block, so a read outside them is caught
// under the sanitizers.
void checkRows(RowsFn fn, int64_t rowBytes, int32_t rows, size_t srcOff, size_t dstOff, int sign, uint32_t seed) {
    const ptrdiff_t srcStride = rowBytes + 7, dstStride = rowBytes + 13;
    std::vector<uint8_t> srcBlock(size_t(srcStride * (rows - 1) + rowBytes + srcOff));
    std::mt19937 rng(seed);
    for (auto& b : srcBlock) b = uint8_t(rng());
    std::vector<uint8_t> dstRaw(size_t(dstStride * rows + dstOff + 128), 0xA5);
    uint8_t* dstBase = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(dstRaw.data()) + 63) & ~uintptr_t(63));
    // Put the source at the chosen offset within its block's alignment.
    const uint8_t* src = srcBlock.data() + srcOff;
    uint8_t* dst = dstBase + dstOff;
    const uint8_t* s0 = sign > 0 ? src : src + srcStride * (rows - 1);
    uint8_t* d0 = sign > 0 ? dst : dst + dstStride * (rows - 1);
    std::vector<uint8_t> want(dstRaw);
    for (int32_t j = 0; j < rows; ++j)
        std::memcpy(want.data() + (d0 + sign * j * dstStride - dstRaw.data()), s0 + sign * j * srcStride,
                    size_t(rowBytes));
    fn(s0, sign * srcStride, d0, sign * dstStride, rowBytes, rows);
    ASSERT_EQ(dstRaw, want) << rowBytes << " rows " << rows << " src+" << srcOff << " dst+" << dstOff << " sign "
                            << sign;
}

TEST(ResizeCopy, EveryPathIsByteExactAtEveryAlignment) {
    for (size_t so = 0; so < 16; ++so)
        for (size_t doff = 0; doff < 16; ++doff) {
            for (int64_t n : {1, 3, 17, 31, 63}) checkRows(localCopyRowsSmall, n, 3, so, doff, 1, uint32_t(n));
            for (int64_t n : {64, 65, 127, 200, 1000}) {
                checkRows(localCopyRowsRegular, n, 3, so, doff, 1, uint32_t(n));
                checkRows(localCopyRowsRegular, n, 2, so, doff, -1, uint32_t(n));
            }
            for (int64_t n : {16, 17, 100, 4099}) checkRows(localCopyRowsNonTemporal, n, 2, so, doff, -1, uint32_t(n));
        }
    // Rows past one read-ahead block of 256 KiB.
    for (size_t off : {size_t(0), size_t(5), size_t(12)})
        checkRows(localCopyRowsNonTemporal, 262144 * 2 + 77, 2, off, 16 - off, 1, 3);
}

// The regular copy runs backwards when the source lies just below the
// destination modulo 4 KiB; both directions copy the same bytes.
TEST(ResizeCopy, RegularCopyNearPageAliasing) {
    std::vector<uint8_t> block(3 * 8192 + 256);
    std::mt19937 rng(8);
    for (auto& b : block) b = uint8_t(rng());
    uint8_t* base = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(block.data()) + 4095) & ~uintptr_t(4095));
    for (ptrdiff_t below : {0, 16, 80, 160, 176}) {
        const uint8_t* src = base + 4096 - below;  // page offset of the source minus destination: -below
        uint8_t* dst = base + 8192;
        std::vector<uint8_t> want(src, src + 1000);
        localCopyRowsRegular(src, 0, dst, 0, 1000, 1);
        EXPECT_EQ(std::memcmp(dst, want.data(), 1000), 0) << below;
    }
}

// localCopy2D through the processor's own probe: merged rows, negative steps.
TEST(ResizeCopy, Copy2DWithTheProcessorProbe) {
    std::vector<uint8_t> src(64 * 40), dst(64 * 40, 0);
    for (size_t i = 0; i < src.size(); ++i) src[i] = uint8_t(i * 7);
    localCopy2D(src.data(), 64, dst.data(), 64, 64, 40);
    EXPECT_EQ(src, dst);
    std::vector<uint8_t> rev(64 * 40, 0);
    localCopy2D(src.data() + 64 * 39, -64, rev.data() + 64 * 39, -64, 50, 40);
    for (int r = 0; r < 40; ++r) EXPECT_EQ(std::memcmp(rev.data() + 64 * r, src.data() + 64 * r, 50), 0) << r;
}

}  // namespace
