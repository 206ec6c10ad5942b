// Spherical harmonics: the basis by both methods, single bands, and the
// forward and inverse transforms of every layout.
#include <cmath>

#include "workloads/workload.h"
#include "zelt.h"

using zelt_workload::Aligned;
using zelt_workload::Rng;

namespace {

// A state block of its queried size, initialised.
struct State {
    // block owns the memory that get() points into, so the pointer is good while the State lives
    // and block is not resized.
    std::vector<uint8_t> block;
    ZeltStatus status;
    State(uint32_t maxBand, SHMethod method) {
        int32_t size = 0;
        status = zeltSHGetSize_32f(maxBand, method, &size);
        // At least one byte is kept, so get() returns a non-null pointer even if the size query
        // failed.
        block.resize(size > 0 ? size : 1);
        // Initialisation runs just when the size query succeeded; otherwise status keeps that
        // first error.
        if (status == STATUS_OK) status = zeltSHInit_32f(get(), maxBand, method);
    }
    SHState* get() { return reinterpret_cast<SHState*>(block.data()); }
};

// len unit directions.
void directions(Rng& rng, int32_t len, std::vector<float>& x, std::vector<float>& y, std::vector<float>& z) {
    x.resize(len), y.resize(len), z.resize(len);
    for (int32_t i = 0; i < len; ++i) {
        // Separate declarators are evaluated left to right, which fixes the order of the draws; as
        // arguments of one call their order would be unspecified.
        const float a = rng.uniform(-1, 1), b = rng.uniform(-1, 1), c = rng.uniform(-1, 1);
        // The small term keeps the divisor above zero if the three draws are all 0. It also leaves
        // the vectors slightly short of unit length: for a true length of 0.5 the result is 0.5 /
        // 0.501, about 0.998.
        const float r = std::sqrt(a * a + b * b + c * c) + 1e-3f;
        x[i] = a / r, y[i] = b / r, z[i] = c / r;
    }
}

}  // namespace

ZELT_WORKLOAD(sh_basis_and_bands) {
    Rng rng(31);
    const int32_t len = 37;
    std::vector<float> x, y, z;
    directions(rng, len, x, y, z);
    // Both states are built for band 15, the highest one used below, so the same pair serves the
    // lower bands too.
    State direct(15, SH_METHOD_DIRECT), recurrence(15, SH_METHOD_RECURRENCE);
    h.status(direct.status);
    h.status(recurrence.status);
    for (uint32_t band : {0u, 3u, 8u, 15u}) {
        // Bands 0 to band hold 1 + 3 + 5 + ... = (band + 1)^2 functions: 16 for band 3 and 256 for
        // band 15, so the largest output is 37 * 256 floats.
        const int32_t k = (band + 1) * (band + 1);
        std::vector<float> a(len * k), b(len * k);
        h.status(zeltSH_32f(x.data(), y.data(), z.data(), len, a.data(), band, direct.get()));
        h.status(zeltSH_32f(x.data(), y.data(), z.data(), len, b.data(), band, recurrence.get()));
        h.add(a);
        h.add(b);
    }
    for (uint32_t band = 0; band <= 15; ++band) {
        // A single band has 2 * band + 1 functions, 31 for band 15. This call takes no state, so
        // neither method is chosen here.
        std::vector<float> v(len * (2 * band + 1));
        h.status(zeltSHBand_32f(x.data(), y.data(), z.data(), len, v.data(), band));
        h.add(v);
    }
}

ZELT_WORKLOAD(sh_transforms) {
    Rng rng(37);
    const int32_t len = 53;
    const uint32_t band = 6;
    const int32_t k = (band + 1) * (band + 1);
    std::vector<float> x, y, z;
    directions(rng, len, x, y, z);
    for (SHMethod method : {SHMethod(SH_METHOD_DIRECT), SHMethod(SH_METHOD_RECURRENCE)}) {
        State st(band, method);
        h.status(st.status);
        const std::vector<float> s1 = rng.floats(len, -1, 1), s3 = rng.floats(3 * len, -1, 1);
        // Elements of a braced list are evaluated in order, so the three planes get the same draws
        // on each run.
        std::vector<float> sp[3] = {rng.floats(len, -1, 1), rng.floats(len, -1, 1), rng.floats(len, -1, 1)};
        Planes3f src{{sp[0].data(), sp[1].data(), sp[2].data()}};
        // Coefficient planes at a 16-byte boundary and 4 bytes off it (the
        // inverse transforms' last bits depend on it).
        for (size_t offset : {0, 4}) {
            // Each plane holds the 49 coefficients of bands 0 to 6, whatever the number of
            // directions.
            Aligned<float> c1(k, offset), c3a(k, offset), c3b(k, offset), c3c(k, offset);
            Aligned<float> p3a(k, offset), p3b(k, offset), p3c(k, offset);
            // c3 receives the transform of the interleaved source s3, and p3 that of the planar
            // source src.
            Planes3f c3{{c3a.data(), c3b.data(), c3c.data()}}, p3{{p3a.data(), p3b.data(), p3c.data()}};
            h.status(zeltSHTFwd_32f_C1I(x.data(), y.data(), z.data(), s1.data(), len, c1.data(), band, st.get()));
            h.status(zeltSHTFwd_32f_C3P3I(x.data(), y.data(), z.data(), s3.data(), len, &c3, band, st.get()));
            h.status(zeltSHTFwd_32f_P3I(x.data(), y.data(), z.data(), &src, len, &p3, band, st.get()));
            h.add(c1.vec());
            h.add(c3a.vec()), h.add(c3b.vec()), h.add(c3c.vec());
            h.add(p3a.vec()), h.add(p3b.vec()), h.add(p3c.vec());
            std::vector<float> o1(len), o3(3 * len), oa(len), ob(len), oc(len);
            Planes3f op{{oa.data(), ob.data(), oc.data()}};
            // The inverses read the coefficients just computed, so the forward calls must come
            // first. The layouts cross over: c3, from interleaved samples, goes back to planes,
            // and p3, from planar samples, goes to an interleaved output.
            h.status(zeltSHTInv_32f_C1(c1.data(), band, x.data(), y.data(), z.data(), o1.data(), len, st.get()));
            h.status(zeltSHTInv_32f_P3(&c3, band, x.data(), y.data(), z.data(), &op, len, st.get()));
            h.status(zeltSHTInv_32f_P3C3(&p3, band, x.data(), y.data(), z.data(), o3.data(), len, st.get()));
            h.add(o1), h.add(o3), h.add(oa), h.add(ob), h.add(oc);
        }
    }
}
