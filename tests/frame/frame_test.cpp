// Version record, allocation wrappers and shared-library exports (the
// calling convention of every export: calling_convention_test.cpp).
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "frame/frame.h"
#include "support/export_lists.h"
#include "support/zelcore_double.h"

namespace {

namespace core = zeltcore_double;

// Pins the record's literal values, then cross-checks the fields that repeat one another, so a
// version bump has to change the numbers and the texts together.
TEST(LibVersion, ConstantRecord) {
    const LibVersion* v = zeltGetLibVersion();
    ASSERT_NE(v, nullptr);
    // The second call must give the same address, so the record is one lasting object and not
    // built per call.
    EXPECT_EQ(v, zeltGetLibVersion());
    EXPECT_EQ(v->major, 7);
    EXPECT_EQ(v->minor, 1);
    EXPECT_EQ(v->patch, 0);
    EXPECT_EQ(v->revision, 36264);
    const char code[4] = {'q', '4', '\0', '\0'};
    // Comparing all 4 bytes also proves the two zero bytes after "q4"; the %s of cpuCode below
    // relies on that terminator.
    EXPECT_EQ(std::memcmp(v->cpuCode, code, 4), 0);
    EXPECT_STREQ(v->name, "zelVR AVX (q4)");
    EXPECT_STREQ(v->versionText, "7.1.0 (r36264)");
    EXPECT_STREQ(v->buildDate, "Jul 23 2012");
    EXPECT_EQ(std::strlen(v->name), 14u);
    EXPECT_EQ(std::strlen(v->versionText), 14u);
    EXPECT_EQ(std::strlen(v->buildDate), 11u);
    // The revision in the text and the code in the name agree with the fields.
    char revText[32], codeText[16];
    std::snprintf(revText, sizeof revText, "(r%d)", v->revision);
    std::snprintf(codeText, sizeof codeText, "(%s)", v->cpuCode);
    // Skipping 6 characters passes "7.1.0 " and leaves "(r36264)"; a longer version number would
    // need a larger offset.
    EXPECT_STREQ(v->versionText + 6, revText);
    EXPECT_NE(std::strstr(v->name, codeText), nullptr);
}

TEST(RecordLayout, PointerSizedRecordsFollowTheTarget) {
    // Records that hold pointers have their own sizes on each target.
    constexpr size_t P = sizeof(void*);
    EXPECT_EQ(sizeof(RayTraceContext), 3 * P);
    EXPECT_EQ(sizeof(Planes3f), 3 * P);
    EXPECT_EQ(sizeof(Planes2f), 2 * P);
    EXPECT_EQ(sizeof(SHState), 8 + 2 * P);
    // 16 bytes besides one pointer: 16 + 4 = 20 or 16 + 8 = 24.
    EXPECT_EQ(sizeof(KDTreeBuildParams), P == 4 ? 20u : 24u);
    // 20 bytes of numbers and code plus three pointers: 20 + 12 = 32, or with 8-byte pointers 20 +
    // 4 of padding + 24 = 48.
    EXPECT_EQ(sizeof(LibVersion), P == 4 ? 32u : 48u);
    EXPECT_EQ(sizeof(TriangleAccel), 40u);
    EXPECT_EQ(sizeof(KDTreeNode), 8u);
}

struct AllocCase {
    const char* name;
    void* (*fn)(int32_t);
    int32_t count;
    // True when the count must reach the core allocator; false when the wrapper must refuse it by
    // itself.
    bool callsCore;
    // Checked only when callsCore is true.
    int32_t bytes;
};

TEST(Allocation, CountsAndByteSizes) {
    // The limits are INT32_MAX divided by the element size: 268435455 * 8 = 2147483640 still fits,
    // while one element more gives 2147483648 and must be refused.
    const AllocCase cases[] = {
        {"array8 0", ownAllocArray8, 0, false, 0},
        {"array8 -1", ownAllocArray8, -1, false, 0},
        {"array4 -1", ownAllocArray4, -1, false, 0},
        {"bytes 0", ownAllocBytes, 0, false, 0},
        {"bytes min", ownAllocBytes, INT32_MIN, false, 0},
        {"array8 1", ownAllocArray8, 1, true, 8},
        {"array4 1", ownAllocArray4, 1, true, 4},
        {"bytes 1", ownAllocBytes, 1, true, 1},
        {"array4 4Mi", ownAllocArray4, 4194304, true, 16777216},
        {"array8 limit", ownAllocArray8, 268435455, true, 2147483640},
        {"array4 limit", ownAllocArray4, 536870911, true, 2147483644},
        // Byte sizes beyond the int32 range never wrap into a smaller request.
        {"array8 over", ownAllocArray8, 268435456, false, 0},
        {"array4 over", ownAllocArray4, 536870912, false, 0},
        {"array8 max", ownAllocArray8, INT32_MAX, false, 0},
        {"array4 max", ownAllocArray4, INT32_MAX, false, 0},
    };
    for (const AllocCase& c : cases) {
        SCOPED_TRACE(c.name);
        core::Scope scope;
        // Fail every request so that huge sizes are only looked at, not served.
        core::failAllocationsFrom(1);
        void* p = c.fn(c.count);
        // Null is expected in every case, so it cannot tell a refused count from a failed request;
        // the malloc count below does.
        EXPECT_EQ(p, nullptr);
        core::Counters k = core::counters();
        EXPECT_EQ(k.mallocCalls, c.callsCore ? 1 : 0);
        if (c.callsCore) {
            EXPECT_EQ(k.lastRequest, c.bytes);
        }
    }
}

TEST(Allocation, BlocksComeFromAndReturnToTheCore) {
    core::Scope scope;
    // The outstanding count is compared with this baseline, whereas freeCalls is checked as an
    // absolute number.
    int64_t before = core::counters().outstanding;
    void* a = ownAllocArray8(3);
    void* b = ownAllocBytes(5);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(core::counters().outstanding, before + 2);
    // Writes the full 3 * 8 bytes asked for.
    std::memset(a, 1, 24);
    ownFreeBlock(a);
    ownFreeBlock(b);
    ownFreeBlock(nullptr);  // passed on; releasing null has no effect
    core::Counters k = core::counters();
    EXPECT_EQ(k.outstanding, before);
    // Two blocks and the null pointer, which the wrapper forwards instead of filtering out.
    EXPECT_EQ(k.freeCalls, 3);
}

TEST(Allocation, CoreFailureIsPassedOn) {
    core::Scope scope;
    core::failAllocationAt(1);
    EXPECT_EQ(ownAllocArray4(10), nullptr);
    // Exactly one request: a failure is not retried.
    EXPECT_EQ(core::counters().mallocCalls, 1);
}

// Compares whole sets, so both a missing export and an unintended extra symbol fail. Needs nm on
// the path.
TEST(SharedLibrary, ExportsExactlyTheBuiltFunctions) {
    std::string cmd = std::string("nm -D --defined-only ") + ZELT_SHARED_LIBRARY_PATH;
    FILE* p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::set<std::string> exported;
    char line[512];
    while (std::fgets(line, sizeof line, p)) {
        char addr[64], type[8], name[400];
        // Keeps lines of the form address, type, name; the widths leave room for each terminator.
        if (std::sscanf(line, "%63s %7s %399s", addr, type, name) != 3) continue;
        exported.insert(name);
    }
    // A non-zero status means that nm itself failed, which would otherwise look like missing
    // exports.
    ASSERT_EQ(pclose(p), 0);
    EXPECT_EQ(exported, zelt_test::listedExports());
}

TEST(SharedLibrary, SonameCarriesTheMajorVersion) {
    std::string cmd = std::string("objdump -p ") + ZELT_SHARED_LIBRARY_PATH + " | grep SONAME";
    FILE* p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    char line[256] = {0};
    // Without a SONAME entry grep prints nothing, fgets returns null and the test stops here.
    ASSERT_NE(std::fgets(line, sizeof line, p), nullptr);
    pclose(p);
    EXPECT_NE(std::string(line).find("libzelt.so.7"), std::string::npos) << line;
}

}  // namespace
