// Fuzz target: spherical harmonics.  State blocks of exactly the queried size
// at any byte offset, bands, lengths, methods and directions from the input;
// every array holds exactly what the call's contract asks for.  A failing
// status leaves everything untouched; inputs are never written; no access
// leaves a block.
#include "fuzz/fuzz_input.h"
#include "zelt.h"

namespace {
using namespace zelt_fuzz;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Input in(data, size);
    const uint32_t maxBand = in.flag() ? static_cast<uint32_t>(in.range(0, 17)) : in.take<uint32_t>() % 40000;
    const uint8_t ms = in.byte();
    const SHMethod method = ms < 110 ? SHMethod(SH_METHOD_DIRECT) : ms < 220 ? SHMethod(SH_METHOD_RECURRENCE) : in.take<uint32_t>();
    int32_t stateSize = -1;
    ZeltStatus st = zeltSHGetSize_32f(maxBand, method, in.flag() ? &stateSize : nullptr);
    if (st != STATUS_OK) {
        ZELT_FUZZ_CHECK(st < 0 && stateSize == -1);
        return 0;
    }
    ZELT_FUZZ_CHECK(stateSize > 0);
    if (stateSize > (1 << 22)) return 0;  // keep runs quick
    Exact state(static_cast<size_t>(stateSize), in.byte() & 63);
    st = zeltSHInit_32f(state.get<SHState>(), maxBand, method);
    ZELT_FUZZ_CHECK(st == STATUS_OK);
    ZELT_FUZZ_CHECK(zeltSHInit_32f(nullptr, maxBand, method) == STATUS_NULL_POINTER);

    const int op = in.range(0, 7);
    const uint32_t band = in.flag() ? static_cast<uint32_t>(in.range(0, 17)) : in.take<uint32_t>();
    const int32_t len = in.length(12);
    const int32_t n = len > 0 && len <= 48 ? len : 0;
    const int32_t callLen = len > 48 ? n : len;
    // Arrays are sized for the band asked for (up to 16 bands), so a call the
    // library accepts finds exactly the room its contract names.
    const uint32_t b = band <= 16 ? band : 16;
    const int32_t K = static_cast<int32_t>((b + 1) * (b + 1));
    const int32_t W = static_cast<int32_t>(2 * b + 1);
    Arr x = makeFloats(in, n), y = makeFloats(in, n), z = makeFloats(in, n);
    Arr src = makeFloats(in, 3 * n), dst = makeFloats(in, n * (op == 1 ? W : K));
    P3 coeffs = makePlanes(in, K), planes = makePlanes(in, n);
    const int nullArg = (in.byte() & 7) == 0 ? in.range(1, 7) : 0;
    auto nz = [&](int argNo, auto* p) -> decltype(p) { return nullArg == argNo ? nullptr : p; };
    Planes3f pc = coeffs.planes(), pp = planes.planes();
    if (nullArg == 7) pc.plane[in.range(0, 2)] = nullptr;  // plane pointers are tested here
    const SHState* ps = state.get<SHState>();
    Watch watch;
    watch.add(&state);
    watch.add(x);
    watch.add(y);
    watch.add(z);
    watch.add(src);
    watch.add(dst);
    watch.add(coeffs);
    watch.add(planes);
    std::vector<Exact*> written;
    switch (op) {
        case 0:
            st = zeltSH_32f(nz(1, x.f()), nz(2, y.f()), nz(3, z.f()), callLen, nz(4, dst.f()), band, nz(5, ps));
            written = {dst.buf.get()};
            break;
        case 1:
            st = zeltSHBand_32f(nz(1, x.f()), nz(2, y.f()), nz(3, z.f()), callLen, nz(4, dst.f()), band);
            written = {dst.buf.get()};
            break;
        case 2:
            st = zeltSHTFwd_32f_C1I(nz(1, x.f()), nz(2, y.f()), nz(3, z.f()), nz(4, src.f()), callLen,
                                    nz(5, coeffs.p[0].f()), band, nz(6, ps));
            written = {coeffs.p[0].buf.get()};
            break;
        case 3:
            st = zeltSHTFwd_32f_C3P3I(nz(1, x.f()), nz(2, y.f()), nz(3, z.f()), nz(4, src.f()), callLen, nz(5, &pc),
                                      band, nz(6, ps));
            written = {coeffs.p[0].buf.get(), coeffs.p[1].buf.get(), coeffs.p[2].buf.get()};
            break;
        case 4:
            st = zeltSHTFwd_32f_P3I(nz(1, x.f()), nz(2, y.f()), nz(3, z.f()), nz(4, &pp), callLen, nz(5, &pc), band,
                                    nz(6, ps));
            written = {coeffs.p[0].buf.get(), coeffs.p[1].buf.get(), coeffs.p[2].buf.get()};
            break;
        case 5:
            st = zeltSHTInv_32f_C1(nz(5, coeffs.p[0].f()), band, nz(1, x.f()), nz(2, y.f()), nz(3, z.f()),
                                   nz(4, src.f()), callLen, nz(6, ps));
            written = {src.buf.get()};
            break;
        case 6:
            st = zeltSHTInv_32f_P3(nz(5, &pc), band, nz(1, x.f()), nz(2, y.f()), nz(3, z.f()), nz(4, &pp), callLen,
                                   nz(6, ps));
            written = {planes.p[0].buf.get(), planes.p[1].buf.get(), planes.p[2].buf.get()};
            break;
        default:
            st = zeltSHTInv_32f_P3C3(nz(5, &pc), band, nz(1, x.f()), nz(2, y.f()), nz(3, z.f()), nz(4, src.f()),
                                     callLen, nz(6, ps));
            written = {src.buf.get()};
            break;
    }
    const bool nullGiven = (nullArg >= 1 && nullArg <= 6 && !(op <= 1 && nullArg == 6) && !(op == 1 && nullArg == 5)) ||
                           (nullArg == 7 && op >= 3 && op != 5);
    if (nullGiven) ZELT_FUZZ_CHECK(st == STATUS_NULL_POINTER);
    if (st == STATUS_OK && callLen > 0) ZELT_FUZZ_CHECK(band <= 15 && (op == 1 || band <= maxBand));
    // A success with len > 0 must have had room: the band was at most 16.
    watch.unchangedExcept(st == STATUS_OK ? written : std::vector<Exact*>{});
    return 0;
}
