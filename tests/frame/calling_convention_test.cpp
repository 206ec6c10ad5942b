// Calling convention of every export, driven by the header: the table of
// exports is generated from the prototypes of zelt.h at build time, and each
// export's argument words come from its own parameter types (a double is two
// words, a record passed by value its size in words), so an export added to
// the header joins these checks without edits.
//
// On 32-bit x86 every export removes exactly its argument words (standard
// call), and exports entered with the stack 4, 8 or 12 bytes off a 16-byte
// boundary give the same results as entries on one.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "support/export_lists.h"
#include "zelt.h"

namespace {

// Words a parameter list occupies on the stack of a 32-bit caller; the
// parameter types are those of the function type, already decayed.
template <class R, class... A>
constexpr int32_t argWords(R(ZELT_CALL*)(A...)) {
    return (0 + ... + static_cast<int32_t>((sizeof(A) + 3) / 4));
}

struct Export {
    const char* name;
    const void* fn;
    int32_t words;
};

const Export kExports[] = {
#define ZELT_EXPORT(name) {#name, reinterpret_cast<const void*>(&name), argWords(&name)},
#include "zelt_export_table.inc"
#undef ZELT_EXPORT
};

// The generated table holds every export once, and exactly the exports of
// the families' lists (which the shared-library test compares with the
// library's symbols).
TEST(CallingConvention, TableFromTheHeaderCoversEveryExport) {
    std::set<std::string> names;
    for (const Export& e : kExports) EXPECT_TRUE(names.insert(e.name).second) << e.name;
    EXPECT_EQ(names, zelt_test::listedExports());
    // The word count follows the parameter types.
    EXPECT_EQ(argWords(&zeltGetLibVersion), 0);
    EXPECT_EQ(argWords(&zeltResizeGetBufSize), 6 + 6 + 1 + 1 + static_cast<int32_t>(sizeof(void*) / 4));
    EXPECT_EQ(argWords(&zeltGetResizeCuboid), 6 + static_cast<int32_t>(sizeof(void*) / 4) + 6 * 2 + 1);
}

#if defined(__i386__)

// A call through explicit argument words with the stack pointer `misalign`
// bytes below a 16-byte boundary at the call instruction (0: the ABI's
// alignment).  Returns the callee's eax; popped receives the bytes the
// callee removed from the stack.
struct RawCall {
    const void* fn;
    const uint32_t* args;
    int32_t words;
    int32_t pad;  // bytes below the 16-byte boundary before the pushes
    int32_t result;
    int32_t popped;
};

int32_t callWords(const void* fn, const std::vector<uint32_t>& args, int32_t misalign, int32_t* popped) {
    const int32_t words = static_cast<int32_t>(args.size());
    RawCall c{fn, args.data(), words, (misalign - 4 * words) & 15, 0, 0};
    RawCall* p = &c;
    // Only registers address the record once the stack pointer moves.
    __asm__ __volatile__(
        "movl %%esp, %%edi\n\t"
        "andl $-16, %%esp\n\t"
        "subl 12(%%eax), %%esp\n\t"
        "movl 8(%%eax), %%ecx\n\t"
        "movl 4(%%eax), %%edx\n\t"
        "movl %%eax, %%ebx\n\t"
        "1:\n\t"
        "testl %%ecx, %%ecx\n\t"
        "jz 2f\n\t"
        "decl %%ecx\n\t"
        "pushl (%%edx,%%ecx,4)\n\t"
        "jmp 1b\n\t"
        "2:\n\t"
        "movl %%esp, %%esi\n\t"
        "call *(%%ebx)\n\t"
        "movl %%eax, 16(%%ebx)\n\t"
        "movl %%esp, %%ecx\n\t"
        "subl %%esi, %%ecx\n\t"
        "movl %%ecx, 20(%%ebx)\n\t"
        "movl %%edi, %%esp\n\t"
        : "+a"(p)
        :
        : "ebx", "ecx", "edx", "esi", "edi", "memory", "cc");
    *popped = c.popped;
    return c.result;
}

// The probe tells the conventions apart and places the stack as asked.
extern "C" int __attribute__((stdcall)) zeltTestStdcallPair(int a, int b) { return a - b; }
extern "C" int zeltTestCdeclPair(int a, int b) { return a - b; }
extern "C" int __attribute__((stdcall, noinline)) zeltTestStackResidue(int) {
    return static_cast<int>(reinterpret_cast<uintptr_t>(__builtin_frame_address(0)) & 15);
}

TEST(CallingConvention, ProbeCountsPoppedBytesAndPlacesTheStack) {
    int32_t popped = -1;
    EXPECT_EQ(callWords(reinterpret_cast<const void*>(&zeltTestStdcallPair), {7, 2}, 0, &popped), 5);
    EXPECT_EQ(popped, 8);
    EXPECT_EQ(callWords(reinterpret_cast<const void*>(&zeltTestCdeclPair), {7, 2}, 4, &popped), 5);
    EXPECT_EQ(popped, 0);
    // The frame address is the stack pointer at the call less the return
    // address and the callee's saved frame pointer.
    for (int32_t m : {0, 4, 8, 12})
        EXPECT_EQ(callWords(reinterpret_cast<const void*>(&zeltTestStackResidue), {0}, m, &popped), (8 - m) & 15) << m;
}

// Every export removes exactly its argument words.  All-zero words make
// every pointer argument null, so each call returns at its first check.
TEST(CallingConvention, EveryExportRemovesItsArgumentWords) {
    for (const Export& e : kExports) {
        const std::vector<uint32_t> zeros(e.words, 0);
        for (int32_t misalign : {0, 4, 8, 12}) {
            int32_t popped = -1;
            callWords(e.fn, zeros, misalign, &popped);
            EXPECT_EQ(popped, 4 * e.words) << e.name << " entered " << misalign << " bytes off";
        }
    }
}

// Argument words of a C call: each argument's bytes, rounded up to words.
struct Words {
    std::vector<uint32_t> w;
    template <class T>
    Words& operator<<(const T& v) {
        const size_t n = (sizeof(T) + 3) / 4;
        const size_t at = w.size();
        w.resize(at + n, 0);
        std::memcpy(w.data() + at, &v, sizeof(T));
        return *this;
    }
};

// Runs one workload with the stack at every misalignment and compares its
// outputs (bytes) and status with the aligned entry.  setup() resets the
// inputs and returns the argument words; outputs() returns the bytes to
// compare.
template <class Setup, class Outputs>
void expectSameAtEveryStackOffset(const char* name, const void* fn, Setup setup, Outputs outputs) {
    int32_t popped;
    const int32_t want = callWords(fn, setup(), 0, &popped);
    EXPECT_EQ(want, STATUS_OK) << name;
    const std::vector<uint8_t> wantBytes = outputs();
    for (int32_t misalign : {4, 8, 12}) {
        EXPECT_EQ(callWords(fn, setup(), misalign, &popped), want) << name << " " << misalign;
        EXPECT_EQ(outputs(), wantBytes) << name << " entered " << misalign << " bytes off";
    }
}

template <class T>
std::vector<uint8_t> bytesOf(const std::vector<T>& v) {
    std::vector<uint8_t> b(v.size() * sizeof(T));
    std::memcpy(b.data(), v.data(), b.size());
    return b;
}

// Exports of every family whose kernels keep vectors on the stack: the
// masked division and dot product, ray generation, a single band of
// spherical harmonics, smooth normals and the nearest-hit query on their
// 4-lane paths, and the cubic volume resize of every element type (on the
// calling thread and on several).
TEST(CallingConvention, MisalignedStackEntriesGiveTheAlignedResults) {
    const int32_t n = 45;
    std::vector<float> a(n), b(n), c(n), out(n);
    std::vector<int32_t> mask(n, 0);
    auto reset = [&] {
        for (int32_t i = 0; i < n; ++i) {
            a[i] = 0.37f * i - 3.1f;
            b[i] = 1.0f + 0.11f * i;
            c[i] = 2.5f - 0.07f * i;
            out[i] = -1.0f;
        }
    };
    expectSameAtEveryStackOffset(
        "zeltDiv_32f_C1IM", reinterpret_cast<const void*>(&zeltDiv_32f_C1IM),
        [&] { reset(); return (Words() << b.data() << mask.data() << a.data() << n).w; }, [&] { return bytesOf(a); });

    Planes3f p1{{a.data(), b.data(), c.data()}}, p2{{c.data(), a.data(), b.data()}};
    expectSameAtEveryStackOffset(
        "zeltDot_32f_P3C1M", reinterpret_cast<const void*>(&zeltDot_32f_P3C1M),
        [&] { reset(); return (Words() << &p1 << &p2 << mask.data() << out.data() << n).w; },
        [&] { return bytesOf(out); });

    std::vector<float> dx(64), dy(64), dz(64);
    Planes3f dir{{dx.data(), dy.data(), dz.data()}};
    const float corner[3] = {-0.5f, 0.4f, 1.0f}, stepW[3] = {0.03f, 0, 0.001f}, stepH[3] = {0, -0.03f, 0.002f};
    expectSameAtEveryStackOffset(
        "zeltCastEye_32f", reinterpret_cast<const void*>(&zeltCastEye_32f),
        [&] {
            return (Words() << &corner[0] << &stepW[0] << &stepH[0] << int32_t(3) << int32_t(2) << int32_t(8) << int32_t(8) << &dir
                            << int32_t(8) << int32_t(8))
                .w;
        },
        [&] {
            std::vector<float> all = dx;
            all.insert(all.end(), dy.begin(), dy.end());
            all.insert(all.end(), dz.begin(), dz.end());
            return bytesOf(all);
        });

    std::vector<float> sh(n * 25);
    expectSameAtEveryStackOffset(
        "zeltSHBand_32f", reinterpret_cast<const void*>(&zeltSHBand_32f),
        [&] {
            reset();
            return (Words() << a.data() << b.data() << c.data() << n << sh.data() << uint32_t(12)).w;
        },
        [&] { return bytesOf(sh); });

    // Smooth normals on the 4-lane path: 16-byte aligned arrays, len 44.
    const int32_t ln = 44;
    alignas(16) static float vn[3 * 8], hu[ln], hv[ln], o0[ln], o1[ln], o2[ln];
    alignas(16) static int32_t tris[4 * 2], hitTri[ln];
    for (int32_t i = 0; i < 24; ++i) vn[i] = 0.1f * (i % 7) - 0.25f;
    for (int32_t i = 0; i < 8; ++i) tris[i] = (i * 3) % 8;
    for (int32_t i = 0; i < ln; ++i) hu[i] = 0.01f * i, hv[i] = 0.5f - 0.01f * i, hitTri[i] = i % 3 - 1;
    Planes2f hitP{{hu, hv}};
    Planes3f normP{{o0, o1, o2}};
    expectSameAtEveryStackOffset(
        "zeltSurfSmoothNormal_32f", reinterpret_cast<const void*>(&zeltSurfSmoothNormal_32f),
        [&] { return (Words() << &vn[0] << &tris[0] << &hitTri[0] << &hitP << &normP << ln << int32_t(4)).w; },
        [&] {
            std::vector<float> all(o0, o0 + ln);
            all.insert(all.end(), o1, o1 + ln);
            all.insert(all.end(), o2, o2 + ln);
            return bytesOf(all);
        });

    // Nearest hits of a 16 x 8 block on the tile path (aligned arrays) over a
    // small grid of triangles.
    std::vector<float> vert;
    std::vector<int32_t> idx;
    for (int32_t j = 0; j < 5; ++j)
        for (int32_t i = 0; i < 5; ++i) vert.insert(vert.end(), {float(i) - 2, float(j) - 2, 0.1f * float((i * j) % 3)});
    for (int32_t j = 0; j < 4; ++j)
        for (int32_t i = 0; i < 4; ++i) {
            const int32_t v = 5 * j + i;
            idx.insert(idx.end(), {v, v + 1, v + 5, 0, v + 1, v + 6, v + 5, 0});
        }
    const int32_t nt = static_cast<int32_t>(idx.size() / 4), nv = static_cast<int32_t>(vert.size() / 3);
    std::vector<TriangleAccel> accel(nt);
    BoundBox box;
    ASSERT_EQ(zeltTriangleAccelInit(accel.data(), vert.data(), idx.data(), nt), STATUS_OK);
    ASSERT_EQ(zeltSetBoundBox_32f(vert.data(), nv, &box), STATUS_OK);
    KDTreeNode* tree = nullptr;
    int32_t treeBytes = 0;
    const KDTreeBuildParams params{KDTREE_MODE_SAH, 12, 0.5f, 256, nullptr};
    ASSERT_EQ(zeltKDTreeBuildAlloc(&tree, vert.data(), idx.data(), nv, nt, &treeBytes, &params), STATUS_OK);
    const RayTraceContext ctx{&box, accel.data(), tree};
    const int32_t w = 16, h = 8;
    alignas(16) static float rx[w * h], ry[w * h], rz[w * h], dist[w * h], u[w * h], v[w * h];
    alignas(16) static int32_t hitIdx[w * h];
    for (int32_t i = 0; i < w * h; ++i) rx[i] = 0.2f * (i % w) - 1.6f, ry[i] = 0.4f * (i / w) - 1.5f, rz[i] = -1.0f;
    Planes3f dirP{{rx, ry, rz}};
    Planes2f uvP{{u, v}};
    const float eye[3] = {0.05f, 0.1f, 3.0f};
    expectSameAtEveryStackOffset(
        "zeltIntersectEyeSO_32f", reinterpret_cast<const void*>(&zeltIntersectEyeSO_32f),
        [&] {
            for (float& d : dist) d = 100.0f;
            return (Words() << &eye[0] << &dirP << &dist[0] << &uvP << &hitIdx[0] << &ctx << w << h).w;
        },
        [&] {
            std::vector<float> all(dist, dist + w * h);
            all.insert(all.end(), u, u + w * h);
            all.insert(all.end(), v, v + w * h);
            for (int32_t i = 0; i < w * h; ++i) all.push_back(static_cast<float>(hitIdx[i]));
            return bytesOf(all);
        });
    zeltKDTreeFree(tree);

    // A cubic resize of a 20^3 volume into a box of at least 16 per axis, on
    // one thread and on the threads of the runtime.
    const VolumeSize vol{20, 20, 20};
    const Cuboid voi{0, 0, 0, 20, 20, 20};
    std::vector<float> src(8000), dst(24 * 24 * 24);
    for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<float>((i * 7919) % 1000) * 0.001f;
    Cuboid dvoi;
    ASSERT_EQ(zeltGetResizeCuboid(voi, &dvoi, 1.2, 1.2, 1.2, 0, 0, 0, INTERP_CUBIC_BC), STATUS_OK);
    int32_t size = 0;
    ASSERT_EQ(zeltResizeGetBufSize(voi, dvoi, 1, INTERP_CUBIC_BC, &size), STATUS_OK);
    std::vector<uint8_t> buf(size);
    expectSameAtEveryStackOffset(
        "zeltResize_32f_C1V", reinterpret_cast<const void*>(&zeltResize_32f_C1V),
        [&] {
            std::fill(dst.begin(), dst.end(), -1.0f);
            return (Words() << src.data() << vol << int32_t(80) << int32_t(1600) << voi << dst.data() << int32_t(96)
                            << int32_t(96 * 24) << dvoi << 1.2 << 1.2 << 1.2 << 0.0 << 0.0 << 0.0
                            << int32_t(INTERP_CUBIC_BC) << buf.data())
                .w;
        },
        [&] { return bytesOf(dst); });
    // The 8-bit and 16-bit cubic paths.
    std::vector<uint8_t> src8(8000), dst8(24 * 24 * 24);
    std::vector<uint16_t> src16(8000), dst16(24 * 24 * 24);
    for (size_t i = 0; i < src8.size(); ++i) src8[i] = uint8_t(i * 37), src16[i] = uint16_t(i * 7919);
    expectSameAtEveryStackOffset(
        "zeltResize_8u_C1V", reinterpret_cast<const void*>(&zeltResize_8u_C1V),
        [&] {
            std::fill(dst8.begin(), dst8.end(), 0);
            return (Words() << src8.data() << vol << int32_t(20) << int32_t(400) << voi << dst8.data() << int32_t(24)
                            << int32_t(24 * 24) << dvoi << 1.2 << 1.2 << 1.2 << 0.0 << 0.0 << 0.0
                            << int32_t(INTERP_CATMULL_ROM) << buf.data())
                .w;
        },
        [&] { return bytesOf(dst8); });
    expectSameAtEveryStackOffset(
        "zeltResize_16u_C1V", reinterpret_cast<const void*>(&zeltResize_16u_C1V),
        [&] {
            std::fill(dst16.begin(), dst16.end(), 0);
            return (Words() << src16.data() << vol << int32_t(40) << int32_t(800) << voi << dst16.data()
                            << int32_t(48) << int32_t(48 * 24) << dvoi << 1.2 << 1.2 << 1.2 << 0.0 << 0.0 << 0.0
                            << int32_t(INTERP_CUBIC_LAGRANGE) << buf.data())
                .w;
        },
        [&] { return bytesOf(dst16); });
}

#endif

}  // namespace
