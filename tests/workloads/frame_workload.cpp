// Masked per-ray primitives: both mask kinds, each on aligned arrays (the
// vector kernels) and on arrays 4 bytes off (the general paths).
#include "workloads/workload.h"
#include "zelt.h"

using zelt_workload::Aligned;
using zelt_workload::Rng;

namespace {

// Three planes of n floats at offset bytes past a 64-byte boundary.
struct Planes {
    // The planes must be declared before view, since the constructor fills view with their data
    // pointers. view owns nothing, so it is usable just as long as the object whose planes it
    // points at.
    Aligned<float> p0, p1, p2;
    Planes3f view;
    Planes(size_t n, size_t offset, Rng& rng, float lo, float hi) : p0(n, offset), p1(n, offset), p2(n, offset) {
        p0.assign(rng.floats(n, lo, hi));
        p1.assign(rng.floats(n, lo, hi));
        p2.assign(rng.floats(n, lo, hi));
        view = Planes3f{{p0.data(), p1.data(), p2.data()}};
    }
    void hash(zelt_workload::Hash& h) const {
        h.add(p0.vec());
        h.add(p1.vec());
        h.add(p2.vec());
    }
};

// 203 = 12 * 16 + 8 + 3, so one length reaches the wide blocks, the narrower block and the scalar
// tail.
const int32_t kLen = 203;  // blocks of 16 and 8 and a tail of 3

}  // namespace

ZELT_WORKLOAD(masked_complement) {
    for (size_t offset : {0, 4}) {
        // The seed moves with the offset (11 and 15), so the aligned and unaligned passes run on
        // different data, and their results are not meant to match each other.
        Rng rng(11 + offset);
        Aligned<float> d(kLen, offset), x(kLen, offset), out(kLen, offset);
        Aligned<int32_t> m(kLen, offset);
        d.assign(rng.floats(kLen, -3, 3));
        d[17] = 0.0f;  // a zero divisor
        x.assign(rng.floats(kLen, -1e3f, 1e3f));
        m.assign(rng.masks(kLen));
        Planes a(kLen, offset, rng, -2, 2), b(kLen, offset, rng, -2, 2);
        // The extra argument names the warning that goes with the zero planted in d[17], so the
        // two lines have to change together.
        h.status(zeltDiv_32f_C1IM(d.data(), m.data(), x.data(), kLen), STATUS_WARN_EMPTY_OR_ZERO);
        h.status(zeltDot_32f_P3C1M(&a.view, &b.view, m.data(), out.data(), kLen));
        // This call works on a in place, so it must follow the dot product, which reads the
        // unscaled planes. a is hashed at the end for the same reason.
        h.status(zeltMul_32f_C1P3IM(d.data(), m.data(), &a.view, kLen));
        h.add(x.vec());
        h.add(out.vec());
        a.hash(h);
    }
}

ZELT_WORKLOAD(masked_sign) {
    for (size_t offset : {0, 4}) {
        Rng rng(23 + offset);
        Aligned<float> s(kLen, offset), x(kLen, offset), out(kLen, offset), dot(kLen, offset);
        Aligned<int32_t> m(kLen, offset);
        s.assign(rng.floats(kLen, -3, 3));
        x.assign(rng.floats(kLen, -10, 10));
        m.assign(rng.masks(kLen));
        // These planes draw from the same generator in the order they are declared. Adding,
        // removing or swapping one changes the data of those after it, and with it the hash.
        Planes src3(kLen, offset, rng, -1, 1), acc(kLen, offset, rng, -5, 5), pts(kLen, offset, rng, -20, 20);
        Planes dir(kLen, offset, rng, -1, 1), norm(kLen, offset, rng, -1, 1);
        const float coef[3] = {0.25f, -1.5f, 3.0f}, light[3] = {1.0f, 2.0f, -3.0f};
        h.status(zeltMul_32f_C1IM(s.data(), m.data(), x.data(), kLen));
        h.status(zeltAddMulMul_32f_AC1P3IM(coef, s.data(), &src3.view, m.data(), &acc.view, kLen));
        h.status(zeltDistAttenuationSO_32f_M(light, &pts.view, m.data(), out.data(), kLen));
        h.status(zeltDotChangeNorm_32f_IM(&dir.view, m.data(), &norm.view, dot.data(), kLen));
        h.add(x.vec());
        acc.hash(h);
        h.add(out.vec());
        h.add(dot.vec());
        norm.hash(h);
    }
}
