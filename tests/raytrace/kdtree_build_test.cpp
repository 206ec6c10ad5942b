// KD-tree build front end: the order of its checks and the one-leaf build.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "raytrace/kdtree.h"
#include "raytrace/kdtree_decode_helper.h"
#include "support/test_util.h"
#include "support/zelcore_double.h"

namespace {

using zelt_test::fromBits;

// Sentinels for the two outputs. A test loads them before a call that must fail and compares
// afterwards, so even a stray write of null or 0 shows up. The pointer is only compared, never
// dereferenced.
KDTreeNode* const kUntouchedTree = reinterpret_cast<KDTreeNode*>(0x5150);
constexpr int32_t kUntouchedSize = -12345;

// The defaults form a call that the simple mode accepts, so a case states only what it changes.
// Each null flag makes run() pass nullptr in place of that argument.
struct Args {
    bool nullTree = false, nullVert = false, nullIndex = false, nullSize = false, nullParams = false;
    int32_t numVert = 3, numTrngl = 1;
    KDTreeBuildParams params{KDTREE_MODE_SIMPLE, 10, 0.5f, 64, nullptr};
};

// The arrays hold three vertices and one triangle whatever counts the case gives, so a larger
// accepted count must not be used in a mode that reads them.
ZeltStatus run(const Args& a, KDTreeNode** tree, int32_t* size) {
    static const float vert[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    static const int32_t idx[4] = {0, 1, 2, 0};
    return zeltKDTreeBuildAlloc(a.nullTree ? nullptr : tree, a.nullVert ? nullptr : vert,
                                a.nullIndex ? nullptr : idx, a.numVert, a.numTrngl, a.nullSize ? nullptr : size,
                                a.nullParams ? nullptr : &a.params);
}

struct OrderCase {
    const char* name;
    Args args;
    ZeltStatus want;
};

// Takes a plain function pointer, which a lambda converts to only if it captures nothing.
Args with(void (*f)(Args&)) {
    Args a;
    f(a);
    return a;
}

// Each case is one or two mutations away from a valid call; nothing may be
// allocated or written.
TEST(KDTreeBuild, ChecksInOrder) {
    // A row with two faults of different status fixes which check runs first: numVert -1 with null
    // params wants STATUS_BAD_SIZE, so sizes are checked before params, and an unknown mode with
    // depth 1000 wants STATUS_BAD_MODE, so mode comes before depth. In SAH mode alpha is likewise
    // judged before the memory limit. Depth 0xFFFFFFFF would be -1 in a signed comparison and slip
    // under the limit. 1.0000001f rounds to the first float above 1.
    const OrderCase cases[] = {
        {"null tree", with([](Args& a) { a.nullTree = true; a.nullParams = true; }), STATUS_NULL_POINTER},
        {"null vert", with([](Args& a) { a.nullVert = true; a.numTrngl = -1; }), STATUS_NULL_POINTER},
        {"null index", with([](Args& a) { a.nullIndex = true; a.numVert = -1; }), STATUS_NULL_POINTER},
        {"null size", with([](Args& a) { a.nullSize = true; a.numVert = -1; }), STATUS_NULL_POINTER},
        {"numVert < 0", with([](Args& a) { a.numVert = -1; a.nullParams = true; }), STATUS_BAD_SIZE},
        {"numTrngl < 0", with([](Args& a) { a.numTrngl = -1; a.nullParams = true; }), STATUS_BAD_SIZE},
        {"null params", with([](Args& a) { a.nullParams = true; }), STATUS_NULL_POINTER},
        {"simple depth 51", with([](Args& a) { a.params.maxDepth = 51; }), STATUS_BAD_PARAMETER},
        {"simple depth ~0", with([](Args& a) { a.params.maxDepth = 0xFFFFFFFFu; }), STATUS_BAD_PARAMETER},
        {"bad mode, depth 1000", with([](Args& a) { a.params.mode = 0x499D3DC3u; a.params.maxDepth = 1000; }),
         STATUS_BAD_MODE},
        {"mode 0", with([](Args& a) { a.params.mode = 0; }), STATUS_BAD_MODE},
        {"sah depth 51", with([](Args& a) { a.params.mode = KDTREE_MODE_SAH; a.params.maxDepth = 51; a.params.alpha = -1; }),
         STATUS_BAD_PARAMETER},
        {"sah alpha < 0", with([](Args& a) { a.params.mode = KDTREE_MODE_SAH; a.params.alpha = -1e-30f; a.params.memLimitMB = 0; }),
         STATUS_BAD_PARAMETER},
        {"sah alpha > 1", with([](Args& a) { a.params.mode = KDTREE_MODE_SAH; a.params.alpha = 1.0000001f; a.params.memLimitMB = 0; }),
         STATUS_BAD_PARAMETER},
        {"sah memory 31", with([](Args& a) { a.params.mode = KDTREE_MODE_SAH; a.params.memLimitMB = 31; }),
         STATUS_NO_MEMORY},
        {"sah -inf alpha", with([](Args& a) { a.params.mode = KDTREE_MODE_SAH; a.params.alpha = -INFINITY; }),
         STATUS_BAD_PARAMETER},
    };
    for (const OrderCase& c : cases) {
        SCOPED_TRACE(c.name);
        zeltcore_double::Scope scope;
        KDTreeNode* tree = kUntouchedTree;
        int32_t size = kUntouchedSize;
        EXPECT_EQ(run(c.args, &tree, &size), c.want);
        EXPECT_EQ(tree, kUntouchedTree);
        EXPECT_EQ(size, kUntouchedSize);
        // Refusal has to come before any allocation; allocating and then freeing would also fail
        // here.
        EXPECT_EQ(zeltcore_double::counters().mallocCalls, 0);
    }
}

// The simple mode reads only mode and maxDepth: the other fields, the
// vertex count and the arrays' contents play no part.
TEST(KDTreeBuild, SimpleModeIgnoresOtherFields) {
    // A NaN alpha, an alpha of 7 and a zero memory limit must all be ignored here. Depth 50 is the
    // largest accepted value, as 51 is refused above, and depth 0 is valid too.
    const Args variants[] = {
        with([](Args& a) { a.params.alpha = fromBits(0x7FC00000u); a.params.memLimitMB = 0; }),
        with([](Args& a) { a.params.maxDepth = 50; a.params.alpha = 7.0f; }),
        with([](Args& a) { a.params.maxDepth = 0; a.numVert = 0; }),
    };
    for (const Args& a : variants) {
        KDTreeNode* tree = nullptr;
        int32_t size = 0;
        ASSERT_EQ(run(a, &tree, &size), STATUS_OK);
        // One triangle: 4 * 1 + 16 = 20 bytes, the same for every variant.
        EXPECT_EQ(size, 20);
        zeltKDTreeFree(tree);
    }
}

TEST(KDTreeBuild, OneLeafBlocks) {
    static const float vert[3] = {0, 0, 0};
    static const int32_t idx[4] = {0, 0, 0, 0};
    const KDTreeBuildParams params{KDTREE_MODE_SIMPLE, 0, 0, 0, nullptr};
    // Zero triangles still give a tree, a single empty leaf of 16 bytes.
    for (int32_t n : {0, 1, 3, 4, 1001}) {
        SCOPED_TRACE(n);
        zeltcore_double::Scope scope;
        KDTreeNode* tree = nullptr;
        int32_t size = 0;
        // numVert 0 with triangles: the simple mode does not read them.
        ASSERT_EQ(zeltKDTreeBuildAlloc(&tree, vert, idx, 0, n, &size, &params), STATUS_OK);
        EXPECT_EQ(size, 4 * n + 16);
        // The request is rounded up to a multiple of 8 and always exceeds the reported size: n = 3
        // gives 28 bytes and asks for 32, while n = 4 gives 32 and asks for 40.
        EXPECT_EQ(zeltcore_double::counters().lastRequest, 8 * (((4 * n + 16) >> 3) + 1));
        const uint32_t* w = reinterpret_cast<const uint32_t*>(tree);
        // Four header words fill the first 16 bytes, with the triangle count in the second. The
        // triangle numbers follow from word 4, in input order.
        EXPECT_EQ(w[0], 0xFFFFFFF0u);
        EXPECT_EQ(w[1], static_cast<uint32_t>(n));
        EXPECT_EQ(w[2], 0u);
        EXPECT_EQ(w[3], 0u);
        for (int32_t i = 0; i < n; ++i) ASSERT_EQ(w[4 + i], static_cast<uint32_t>(i));
        const zelt_test::DecodedTree d = zelt_test::decodeKDTree(tree, size, n);
        EXPECT_TRUE(d.ok()) << d.error;
        // Must stop the test on failure, since leaves[0] is read next.
        ASSERT_EQ(d.leaves.size(), 1u);
        EXPECT_FALSE(d.leaves[0].packed);  // never packed in this mode
        zeltKDTreeFree(tree);
        EXPECT_EQ(zeltcore_double::counters().outstanding, 0);
    }
}

// Triangle counts whose block 4 x numTrngl + 16 would not fit the format,
// and a failing allocation: STATUS_NO_MEMORY, outputs untouched.
TEST(KDTreeBuild, OneLeafSizeLimitAndAllocationFailure) {
    // 4 * 536870908 + 16 is 2147483648, one more than an int32_t holds. For 0x7FFFFFFF the same
    // sum wraps to 12 in 32 bits, so a check made after the arithmetic would see a small,
    // plausible size. Calling the builder directly avoids needing arrays of that length.
    for (int32_t n : {536870908, 0x7FFFFFFF}) {
        zeltcore_double::Scope scope;
        KDTreeNode* tree = kUntouchedTree;
        int32_t size = kUntouchedSize;
        EXPECT_EQ(localKDTreeBuildSimple(n, &tree, &size), STATUS_NO_MEMORY) << n;
        EXPECT_EQ(tree, kUntouchedTree);
        EXPECT_EQ(size, kUntouchedSize);
        EXPECT_EQ(zeltcore_double::counters().mallocCalls, 0);
    }
    zeltcore_double::Scope scope;
    // Five triangles need only 36 bytes, so the size limit cannot be the cause and the refusal
    // must come from the failed allocation.
    zeltcore_double::failAllocationAt(1);
    KDTreeNode* tree = kUntouchedTree;
    int32_t size = kUntouchedSize;
    EXPECT_EQ(localKDTreeBuildSimple(5, &tree, &size), STATUS_NO_MEMORY);
    EXPECT_EQ(tree, kUntouchedTree);
    EXPECT_EQ(size, kUntouchedSize);
}

#if defined(__i386__)
// On 32-bit x86 both exports must pop their own arguments: seven 4-byte slots make 28 bytes, one
// makes 4. A mismatch with the caller's convention would leave the stack pointer wrong after the
// call.
TEST(KDTreeBuild, ExportRemovesItsArguments) {
    static const float vert[3] = {0, 0, 0};
    static const int32_t idx[4] = {0, 0, 0, 0};
    KDTreeNode* tree = nullptr;
    // The null size pointer makes the build return early, so no tree has to be freed, and the
    // early return must pop all 28 bytes too.
    const uint32_t args[7] = {reinterpret_cast<uint32_t>(&tree), reinterpret_cast<uint32_t>(vert),
                              reinterpret_cast<uint32_t>(idx), 0, 0, 0, 0};  // null pSizeBytes: refused
    EXPECT_EQ(zelt_test::calleePoppedBytes(reinterpret_cast<const void*>(&zeltKDTreeBuildAlloc), args, 7), 28);
    const uint32_t freeArgs[1] = {0};
    EXPECT_EQ(zelt_test::calleePoppedBytes(reinterpret_cast<const void*>(&zeltKDTreeFree), freeArgs, 1), 4);
}
#endif

}  // namespace
