// Fuzz target: scene records, ray generation, hit points and normals.  Every
// array holds exactly what the call's contract asks for (len rays, numTrngl
// records, ...); triangle and normal indices stay valid, as the contracts
// require.  A failing status leaves everything untouched; sources are never
// written; no access leaves the arrays.
#include "fuzz/fuzz_input.h"
#include "zelt.h"

namespace {
using namespace zelt_fuzz;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Input in(data, size);
    const int op = in.range(0, 9);
    // When the low three bits of the byte are zero, one pointer argument is replaced by null. The
    // number can exceed what the chosen operation has, and then the call stays valid: 6 with
    // operation 3, which numbers four pointers, must still return STATUS_OK.
    const int nullArg = (in.byte() & 7) == 0 ? in.range(1, 8) : 0;
    auto nz = [&](int argNo, auto* p) -> decltype(p) { return nullArg == argNo ? nullptr : p; };
    const int32_t len = in.length(70);
    const int32_t n = len > 0 && len <= 280 ? len : 0;
    // Arrays hold n elements, so a length above 280 is passed as 0 to match its empty arrays. Zero
    // and negative lengths go through unchanged: 300 becomes 0, while -5 stays -5 and must still
    // succeed without touching anything outside the written list.
    const int32_t callLen = len > 280 ? n : len;
    // A small mesh for the records and normals.
    const int32_t numVert = in.range(1, 24);
    const int32_t numTri = in.range(1, 16);
    Arr vert = makeFloats(in, 3 * numVert);
    Arr tri = makeTriangles(in, numTri, numVert);
    Watch watch;
    watch.add(vert);
    watch.add(tri);
    ZeltStatus st = 0;
    bool expectNull = false;
    std::vector<Exact*> written;

    if (op <= 2) {
        // Records, box, size query and triangle normals.
        const int32_t count = in.flag() ? numTri : -in.range(0, 3);
        // The output is sized per operation: one record per triangle, a single box, or three
        // floats per triangle, so five triangles need 60 bytes of normals. A count of zero or
        // below gives an empty block, and the call must still return STATUS_OK.
        Exact out(op == 0 ? sizeof(TriangleAccel) * (count > 0 ? count : 0)
                          : op == 1 ? sizeof(BoundBox) : 12 * static_cast<size_t>(count > 0 ? count : 0),
                  pickOffset(in));
        watch.add(&out);
        if (op == 0) {
            st = zeltTriangleAccelInit(nz(1, out.get<TriangleAccel>()), nz(2, vert.f()), nz(3, tri.i()), count);
            expectNull = nullArg >= 1 && nullArg <= 3;
        } else if (op == 1) {
            // The vertex count is drawn apart from count, which this operation does not use. Zero
            // or negative counts must also return STATUS_OK.
            const int32_t nv = in.flag() ? numVert : -in.range(0, 3);
            st = zeltSetBoundBox_32f(nz(1, vert.f()), nv, nz(2, out.get<BoundBox>()));
            expectNull = nullArg >= 1 && nullArg <= 2;
        } else {
            st = zeltTriangleNormal_32f(nz(1, vert.f()), nz(2, tri.i()), nz(3, out.get<float>()), count);
            expectNull = nullArg >= 1 && nullArg <= 3;
        }
        written = {&out};
        ZELT_FUZZ_CHECK(expectNull ? st == STATUS_NULL_POINTER : st == STATUS_OK);
        watch.unchangedExcept(st == STATUS_OK ? written : std::vector<Exact*>{});
        // Pins the record size at 40 bytes, so a change to the TriangleAccel layout has to be
        // matched here.
        if (op == 0) {
            int32_t sz = 0;
            ZELT_FUZZ_CHECK(zeltTriangleAccelGetSize(&sz) == STATUS_OK && sz == 40);
            ZELT_FUZZ_CHECK(zeltTriangleAccelGetSize(nullptr) == STATUS_NULL_POINTER);
        }
        return 0;
    }

    // Per-ray functions over len rays.
    P3 a = makePlanes(in, n), b = makePlanes(in, n), c = makePlanes(in, n);
    Arr f1 = makeFloats(in, n), f2 = makeFloats(in, n);
    Arr mask = makeMask(in, n, numTri, false);  // hit indices must name triangles
    Arr hitU = makeFloats(in, n), hitV = makeFloats(in, n);
    Arr triNorm = makeFloats(in, 3 * numTri), vertNorm = makeFloats(in, 3 * numVert);
    // These triples feed the calls that take a single point or vector rather than planes. Nothing
    // here normalises them or checks their range.
    float v3[3] = {in.value(), in.value(), in.value()}, w3[3] = {in.value(), in.value(), in.value()},
          h3[3] = {in.value(), in.value(), in.value()};
    watch.add(a);
    watch.add(b);
    watch.add(c);
    watch.add(f1);
    watch.add(f2);
    watch.add(mask);
    watch.add(hitU);
    watch.add(hitV);
    watch.add(triNorm);
    watch.add(vertNorm);
    Planes3f pa = a.planes(), pb = b.planes(), pc = c.planes();
    Planes2f hit = {{hitU.f(), hitV.f()}};
    auto planes = [](P3& p) { return std::vector<Exact*>{p.p[0].buf.get(), p.p[1].buf.get(), p.p[2].buf.get()}; };
    // Holds the highest argument number the chosen call gives to nz. Every number from 1 to args
    // must appear in that call, otherwise the null check below would expect a failure that cannot
    // occur.
    int args = 0;
    switch (op) {
        case 3: {
            // Eye rays: a block of width x height from len rays.
            const int32_t w = n > 0 ? in.range(1, n) : in.range(-2, 0);
            // Rounding down keeps w * h within the n rays allocated: n = 10 and w = 3 give h = 3,
            // so nine rays are used and one is left over. With n = 0 the width is at most 0, so
            // the block is empty whatever the height.
            const int32_t h = w > 0 ? n / w : in.range(-2, 3);
            // The four drawn integers may be zero or negative, and the call is still expected to
            // return STATUS_OK.
            st = zeltCastEye_32f(nz(1, v3), nz(2, w3), nz(3, h3), in.range(-3, 1000), in.range(-3, 1000),
                                 in.range(-5, 64), in.range(-5, 64), nz(4, &pa), w, h);
            args = 4;
            written = planes(a);
            break;
        }
        case 4:
            st = zeltCastReflectionRay_32f(nz(1, &pb), nz(2, mask.i()), nz(3, &pc), nz(4, &pa), callLen);
            args = 4;
            written = planes(a);
            break;
        case 5:
            // The nz numbers need not follow parameter order, they only have to cover 1 to args.
            // This call may also change the mask and f2, so both join the direction planes in the
            // written list.
            st = zeltCastShadowSO_32f(nz(1, v3), nz(2, f1.f()), nz(3, &pb), nz(4, &pc), nz(5, mask.i()),
                                      nz(7, f2.f()), nz(6, &pa), callLen);
            args = 7;
            written = planes(a);
            written.push_back(mask.buf.get());
            written.push_back(f2.buf.get());
            break;
        case 6:
            st = zeltHitPoint3DEpsS0_32f_M(nz(5, v3), nz(3, &pb), nz(1, f1.f()), nz(2, mask.i()), nz(4, &pa),
                                           callLen, in.value());
            args = 5;
            written = planes(a);
            break;
        case 7:
            // Differs from the previous case in argument 5, which is a set of planes with an entry
            // per ray instead of one shared triple.
            st = zeltHitPoint3DEpsM0_32f_M(nz(5, &pc), nz(3, &pb), nz(1, f1.f()), nz(2, mask.i()), nz(4, &pa),
                                           callLen, in.value());
            args = 5;
            written = planes(a);
            break;
        case 8:
            st = zeltSurfFlatNormal_32f(nz(1, triNorm.f()), nz(2, mask.i()), nz(3, &pa), callLen);
            args = 3;
            written = planes(a);
            break;
        // The entries of tri are vertex indices below numVert, which is why vertNorm holds three
        // floats per vertex and can be indexed through them.
        default:
            // The triangle index array serves as the normal numbering (stride 4).
            st = zeltSurfSmoothNormal_32f(nz(1, vertNorm.f()), nz(2, tri.i()), nz(3, mask.i()), nz(4, &hit),
                                          nz(5, &pa), callLen, 4);
            args = 5;
            written = planes(a);
            break;
    }
    // With nullArg = 5, operation 4 (args = 4) must succeed, while operation 6 (args = 5) must
    // fail.
    expectNull = nullArg >= 1 && nullArg <= args;
    // The status is checked both ways: a null must be reported even when callLen is zero or
    // negative, and without one no drawn value may cause a failure.
    ZELT_FUZZ_CHECK(expectNull ? st == STATUS_NULL_POINTER : st == STATUS_OK);
    watch.unchangedExcept(st == STATUS_OK ? written : std::vector<Exact*>{});
    return 0;
}
