// Fuzz target: the seven masked per-ray primitives.  Lengths, masks, values
// and array offsets from a 64-byte boundary come from the input; every array
// holds exactly len elements.  A failing status must leave every array
// untouched, sources are never written, and no access leaves the arrays.
#include "fuzz/fuzz_input.h"
#include "zelt.h"

namespace {

using namespace zelt_fuzz;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Input in(data, size);
    const int op = in.range(0, 6);
    const int32_t len = in.length(80);
    const int32_t n = len > 0 && len <= 320 ? len : 0;  // elements allocated
    const int32_t callLen = len > 320 ? n : len;         // never longer than the arrays
    // Which pointer argument is null (0: none).
    const int nullArg = (in.byte() & 7) == 0 ? in.range(1, 6) : 0;

    // These functions define their paths for arrays at any byte offset.
    Arr src = makeFloats(in, n, true), mask = makeMask(in, n, 1 << 25, true, true), dst = makeFloats(in, n, true);
    P3 a = makePlanes(in, n, true), b = makePlanes(in, n, true);
    float coef[3] = {in.value(), in.value(), in.value()};
    float origin[3] = {in.value(), in.value(), in.value()};
    Planes3f pa = a.planes(), pb = b.planes();

    Watch watch;
    watch.add(src);
    watch.add(mask);
    watch.add(dst);
    watch.add(a);
    watch.add(b);

    auto nz = [&](int argNo, auto* p) -> decltype(p) { return nullArg == argNo ? nullptr : p; };
    ZeltStatus st = 0;
    // Arrays that the call may write.
    std::vector<Exact*> written;
    switch (op) {
        case 0:
            st = zeltDiv_32f_C1IM(nz(1, src.f()), nz(2, mask.i()), nz(3, dst.f()), callLen);
            written = {dst.buf.get()};
            break;
        case 1:
            st = zeltDot_32f_P3C1M(nz(1, &pa), nz(2, &pb), nz(3, mask.i()), nz(4, dst.f()), callLen);
            written = {dst.buf.get()};
            break;
        case 2:
            st = zeltMul_32f_C1P3IM(nz(1, src.f()), nz(2, mask.i()), nz(3, &pa), callLen);
            written = {a.p[0].buf.get(), a.p[1].buf.get(), a.p[2].buf.get()};
            break;
        case 3:
            st = zeltMul_32f_C1IM(nz(1, src.f()), nz(2, mask.i()), nz(3, dst.f()), callLen);
            written = {dst.buf.get()};
            break;
        case 4:
            st = zeltAddMulMul_32f_AC1P3IM(nz(1, coef), nz(2, src.f()), nz(3, &pb), nz(4, mask.i()), nz(5, &pa),
                                           callLen);
            written = {a.p[0].buf.get(), a.p[1].buf.get(), a.p[2].buf.get()};
            break;
        case 5:
            st = zeltDistAttenuationSO_32f_M(nz(1, origin), nz(2, &pa), nz(3, mask.i()), nz(4, dst.f()), callLen);
            written = {dst.buf.get()};
            break;
        default:
            st = zeltDotChangeNorm_32f_IM(nz(1, &pb), nz(2, mask.i()), nz(3, &pa), nz(4, dst.f()), callLen);
            written = {dst.buf.get(), a.p[0].buf.get(), a.p[1].buf.get(), a.p[2].buf.get()};
            break;
    }
    const int argCount[7] = {3, 4, 3, 3, 5, 4, 4};
    if (nullArg != 0 && nullArg <= argCount[op]) ZELT_FUZZ_CHECK(st == STATUS_NULL_POINTER);
    else ZELT_FUZZ_CHECK(st == STATUS_OK || (op == 0 && st == STATUS_WARN_EMPTY_OR_ZERO));
    watch.unchangedExcept(st >= 0 && callLen > 0 ? written : std::vector<Exact*>{});
    return 0;
}
