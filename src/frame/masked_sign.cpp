// Masked primitives over the triangle-index mask (active when the mask word
// is 0 or more): in-place product, multiply-add into three planes, distance
// attenuation from one light and turning normals against the ray direction.
//
// General path: scalar elements up to the reference array's 32-byte
// boundary, 8-lane blocks of 16 on its aligned data, scalar rest
// (ownGeneralSpan).  4-lane kernels: groups of four from element 0 on
// 16-byte-aligned arrays.  Scalar rule, block rule and 4-lane rule may round
// differently; each is applied exactly as written below.
#include <cmath>
#include <cstring>

#include "frame/masked.h"
#include "frame/simd.h"

namespace {

using zsimd::Vec4;
using zsimd::Vec8;

// Runs the scalar rule on the elements outside the span of blocks and the
// block rule on each block of 16 inside it.
template <class Scalar, class Block>
ZELT_INLINE void generalPath(const void* ref, int32_t len, Scalar scalar, Block block) {
    const localBlockSpan span = ownGeneralSpan(ref, len);
    int32_t i = 0;
    for (; i < span.begin; ++i) scalar(i);
    for (; i < span.end; i += 16) block(i);
    for (; i < len; ++i) scalar(i);
}

// True when none of the 16 mask words from p is active.
ZELT_INLINE bool noneActive16(const int32_t* p) {
    return (Vec8::signs(Vec8::loadU(p)) & Vec8::signs(Vec8::loadU(p + 8))) == Vec8::kAll;
}

// Single elements at any byte address.
ZELT_INLINE bool active(const int32_t* pMask, int32_t i) {
    int32_t m;
    std::memcpy(&m, pMask + i, 4);
    return m >= 0;
}
ZELT_INLINE float at(const float* p, int32_t i) {
    float v;
    std::memcpy(&v, p + i, 4);
    return v;
}
ZELT_INLINE void put(float* p, int32_t i, float v) { std::memcpy(p + i, &v, 4); }

}  // namespace

// ---------------------------------------------------------------------------
// In-place product: (x * s) * 1.0 for active, (x * s) * 0.0 for inactive
// elements, in the scalar rule and the block rule alike.
// ---------------------------------------------------------------------------

int32_t ownMul_32f_C1IM(const float* pSrc, const int32_t* pMask, float* pSrcDst, int32_t len) {
    generalPath(
        pSrcDst, len,
        [&](int32_t i) {
            const float factor = active(pMask, i) ? 1.0f : 0.0f;
            put(pSrcDst, i, (at(pSrcDst, i) * at(pSrc, i)) * factor);
        },
        [&](int32_t i) {
            for (int32_t j = i; j < i + 16; j += 8) {
                const __m256 factor = Vec8::bySign(Vec8::loadU(pMask + j), Vec8::set(1.0f), Vec8::zero());
                const __m256 p = Vec8::mul(Vec8::loadA(pSrcDst + j), Vec8::loadU(pSrc + j));
                Vec8::storeA(pSrcDst + j, Vec8::mul(p, factor));
            }
        });
    return 0;
}

// ---------------------------------------------------------------------------
// Multiply-add into three planes: acc += k * b * s for active elements.
// ---------------------------------------------------------------------------

int32_t ownAddMulMul_32f_AC1P3IM_General(const float* pCoef, const float* pSrc, const Planes3f* pSrc3,
                                         const int32_t* pMask, const Planes3f* pSrcDst, int32_t len) {
    // Local copies of the plane records: vector stores may alias anything,
    // so the compiler would otherwise reload the plane pointers after each.
    const Planes3f b3 = *pSrc3, acc3 = *pSrcDst;
    const __m256 k[3] = {Vec8::set(pCoef[0]), Vec8::set(pCoef[1]), Vec8::set(pCoef[2])};
    generalPath(
        pSrc, len,
        // Scalar rule: acc = ((k * b) * s) + acc; inactive elements are not written.
        [&](int32_t i) {
            if (!active(pMask, i)) return;
            for (int c = 0; c < 3; ++c)
                put(acc3.plane[c], i, ((pCoef[c] * at(b3.plane[c], i)) * at(pSrc, i)) + at(acc3.plane[c], i));
        },
        // Block rule: a block without an active element is not written;
        // otherwise acc = acc + t with t = (k * b) * s, or +0.0 for an
        // inactive element (so that an inactive -0.0 becomes +0.0).
        [&](int32_t i) {
            if (noneActive16(pMask + i)) return;
            for (int32_t j = i; j < i + 16; j += 8) {
                const __m256 m = Vec8::loadU(pMask + j);
                const __m256 s = Vec8::loadA(pSrc + j);
                for (int c = 0; c < 3; ++c) {
                    const __m256 t = Vec8::mul(Vec8::mul(k[c], Vec8::loadU(b3.plane[c] + j)), s);
                    float* acc = acc3.plane[c] + j;
                    Vec8::storeU(acc, Vec8::add(Vec8::loadU(acc), Vec8::bySign(m, t, Vec8::zero())));
                }
            }
        });
    return 0;
}

// Groups of four: acc = ((b * s) * k) + acc for active elements; inactive
// elements keep their bits; a group of four inactive elements is not written.
int32_t ownAddMulMul_32f_AC1P3IM_Aligned(const float* pCoef, const float* pSrc, const Planes3f* pSrc3,
                                         const int32_t* pMask, const Planes3f* pSrcDst, int32_t len) {
    const Planes3f b3 = *pSrc3, acc3 = *pSrcDst;  // see the general path
    const __m128 k[3] = {Vec4::set(pCoef[0]), Vec4::set(pCoef[1]), Vec4::set(pCoef[2])};
    for (int32_t i = 0; i < len; i += 4) {
        const __m128 m = Vec4::loadA(pMask + i);
        if (Vec4::signs(m) == Vec4::kAll) continue;
        const __m128 s = Vec4::loadA(pSrc + i);
        for (int c = 0; c < 3; ++c) {
            float* acc = acc3.plane[c] + i;
            const __m128 a = Vec4::loadA(acc);
            const __m128 r = Vec4::add(Vec4::mul(Vec4::mul(Vec4::loadU(b3.plane[c] + i), s), k[c]), a);
            Vec4::storeA(acc, Vec4::bySign(m, r, a));
        }
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Distance attenuation: max(1, |p - o|) for active elements, 1.0 for inactive
// ones, with q = ((px - ox)^2 + (py - oy)^2) + (pz - oz)^2.
// ---------------------------------------------------------------------------

namespace {

// ((px - ox)^2 + (py - oy)^2) + (pz - oz)^2 of the points from element i.
template <class V, bool kAligned>
ZELT_INLINE typename V::T squaredDistance(const typename V::T o[3], const Planes3f* pPoint, int32_t i) {
    typename V::T q = V::zero();
    for (int c = 0; c < 3; ++c) {
        const typename V::T d = V::sub(zsimd::load<V, kAligned>(pPoint->plane[c] + i), o[c]);
        q = c == 0 ? V::mul(d, d) : V::add(q, V::mul(d, d));
    }
    return q;
}

}  // namespace

int32_t ownDistAttenuationSO_32f_M_General(const float* pOrigin, const Planes3f* pPoint,
                                           const int32_t* pMask, float* pDst, int32_t len) {
    const Planes3f pt = *pPoint;  // see the multiply-add
    const float ox = pOrigin[0], oy = pOrigin[1], oz = pOrigin[2];
    const __m256 o[3] = {Vec8::set(ox), Vec8::set(oy), Vec8::set(oz)};
    generalPath(
        pDst, len,
        // Scalar rule: 1.0 below q = 1, else the correctly rounded root of q.
        [&](int32_t i) {
            float r = 1.0f;
            if (active(pMask, i)) {
                const float dx = at(pt.plane[0], i) - ox;
                const float dy = at(pt.plane[1], i) - oy;
                const float dz = at(pt.plane[2], i) - oz;
                const float q = ((dx * dx) + (dy * dy)) + (dz * dz);
                if (!(q < 1.0f)) r = std::sqrt(q);
            }
            put(pDst, i, r);
        },
        // Block rule: one refinement of the reciprocal-square-root estimate,
        // y = rsqrt(q), t = q y, result = (t (t y - 3)) (-0.5).
        [&](int32_t i) {
            const __m256 one = Vec8::set(1.0f);
            if (noneActive16(pMask + i)) {
                Vec8::storeA(pDst + i, one);
                Vec8::storeA(pDst + i + 8, one);
                return;
            }
            for (int32_t j = i; j < i + 16; j += 8) {
                const __m256 q = squaredDistance<Vec8, false>(o, &pt, j);
                const __m256 y = _mm256_rsqrt_ps(q);
                const __m256 t = Vec8::mul(q, y);
                const __m256 r = Vec8::mul(Vec8::mul(t, Vec8::sub(Vec8::mul(t, y), Vec8::set(3.0f))),
                                           Vec8::set(-0.5f));
                const __m256 near = _mm256_cmp_ps(q, one, _CMP_LT_OQ);
                Vec8::storeA(pDst + j, Vec8::bySign(Vec8::loadU(pMask + j), zsimd::select(near, r, one), one));
            }
        });
    return 0;
}

// Groups of four: an inactive element's q counts as 0, v = q when q > 1 and
// 1.0 otherwise (a NaN q too), result = sqrt(v).
int32_t ownDistAttenuationSO_32f_M_Aligned(const float* pOrigin, const Planes3f* pPoint,
                                           const int32_t* pMask, float* pDst, int32_t len) {
    const Planes3f pt = *pPoint;  // see the multiply-add
    const __m128 one = Vec4::set(1.0f);
    const __m128 o[3] = {Vec4::set(pOrigin[0]), Vec4::set(pOrigin[1]), Vec4::set(pOrigin[2])};
    for (int32_t i = 0; i < len; i += 4) {
        const __m128 m = Vec4::loadA(pMask + i);
        if (Vec4::signs(m) == Vec4::kAll) {
            Vec4::storeA(pDst + i, one);
            continue;
        }
        const __m128 q = Vec4::bySign(m, squaredDistance<Vec4, true>(o, &pt, i), Vec4::zero());
        // maxps gives its second operand when the first is NaN.
        Vec4::storeA(pDst + i, _mm_sqrt_ps(_mm_max_ps(q, one)));
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Turning normals: dot = (n0 d0 + n1 d1) + n2 d2; an active element with
// dot > 0 gets its normal negated and -dot stored, another active element
// keeps its normal and stores dot; an inactive element stores +0.0.  Every
// path gives the same results.
// ---------------------------------------------------------------------------

namespace {

// One vector of elements from i.  Plane 2 of pNorm is on the vector's
// alignment; the other arrays are when kAllAligned.  Normals are rewritten
// only when a lane turns.
template <class V, bool kAllAligned>
ZELT_INLINE void dotTurn(const Planes3f* pDir, const int32_t* pMask, const Planes3f* pNorm, float* pDot,
                         int32_t i) {
    typedef typename V::T T;
    const T m = zsimd::load<V, kAllAligned>(pMask + i);
    const T n[3] = {zsimd::load<V, kAllAligned>(pNorm->plane[0] + i),
                    zsimd::load<V, kAllAligned>(pNorm->plane[1] + i),
                    zsimd::load<V, true>(pNorm->plane[2] + i)};
    const T dot = V::add(V::add(V::mul(n[0], zsimd::load<V, kAllAligned>(pDir->plane[0] + i)),
                                V::mul(n[1], zsimd::load<V, kAllAligned>(pDir->plane[1] + i))),
                         V::mul(n[2], zsimd::load<V, kAllAligned>(pDir->plane[2] + i)));
    const T turn = V::bySign(m, V::greater(dot, V::zero()), V::zero());
    const T flip = V::bitAnd(turn, V::set(-0.0f));
    zsimd::store<V, kAllAligned>(pDot + i, V::bySign(m, V::bitXor(dot, flip), V::zero()));
    if (V::signs(turn) == 0) return;
    zsimd::store<V, kAllAligned>(pNorm->plane[0] + i, V::bitXor(n[0], flip));
    zsimd::store<V, kAllAligned>(pNorm->plane[1] + i, V::bitXor(n[1], flip));
    zsimd::store<V, true>(pNorm->plane[2] + i, V::bitXor(n[2], flip));
}

}  // namespace

int32_t ownDotChangeNorm_32f_IM_General(const Planes3f* pDir, const int32_t* pMask, const Planes3f* pNorm,
                                        float* pDot, int32_t len) {
    const Planes3f dir = *pDir, norm = *pNorm;  // see the multiply-add
    generalPath(
        norm.plane[2], len,
        [&](int32_t i) {
            if (!active(pMask, i)) {
                put(pDot, i, 0.0f);
                return;
            }
            const float dot = (at(norm.plane[0], i) * at(dir.plane[0], i) +
                               at(norm.plane[1], i) * at(dir.plane[1], i)) +
                              at(norm.plane[2], i) * at(dir.plane[2], i);
            if (dot > 0.0f) {
                for (int c = 0; c < 3; ++c) put(norm.plane[c], i, -at(norm.plane[c], i));
                put(pDot, i, -dot);
            } else {
                put(pDot, i, dot);
            }
        },
        [&](int32_t i) {
            if (noneActive16(pMask + i)) {
                Vec8::storeU(pDot + i, Vec8::zero());
                Vec8::storeU(pDot + i + 8, Vec8::zero());
                return;
            }
            dotTurn<Vec8, false>(&dir, pMask, &norm, pDot, i);
            dotTurn<Vec8, false>(&dir, pMask, &norm, pDot, i + 8);
        });
    return 0;
}

int32_t ownDotChangeNorm_32f_IM_Aligned(const Planes3f* pDir, const int32_t* pMask, const Planes3f* pNorm,
                                        float* pDot, int32_t len) {
    const Planes3f dir = *pDir, norm = *pNorm;  // see the multiply-add
    for (int32_t i = 0; i < len; i += 4) {
        if (Vec4::signs(Vec4::loadA(pMask + i)) == Vec4::kAll) Vec4::storeA(pDot + i, Vec4::zero());
        else dotTurn<Vec4, true>(&dir, pMask, &norm, pDot, i);
    }
    return 0;
}
