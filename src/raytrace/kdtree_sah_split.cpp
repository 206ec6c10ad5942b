// Split search of the surface-area build: per-axis position arrays, their
// sorts, the two sweeps over the sorted positions, and the decision.
#include <cfloat>
#include <cmath>
#include <cstring>

#include "raytrace/kdtree_sah.h"

namespace {

// Counts enter products as float32 (exact below 2^24), then widened.
inline double countD(int32_t c) { return static_cast<double>(static_cast<float>(c)); }

// Half-surface terms of the node box [b0, b1] on the searched axis with the
// extents a and b of the two other axes: (a + b) x L(s) is half the surface
// of the box below s, (a + b) x R(s) that of the box above.
struct SweepTerms {
    double k;
    float b0, b1;
    SweepTerms(float lo, float hi, float a, float b) : b0(lo), b1(hi) {
        const float ab = a * b;
        const float apb = a + b;
        k = static_cast<double>(ab) < 1e-9 ? 0.0 : static_cast<double>(ab) / static_cast<double>(apb);
    }
    double L(float s) const { return k + static_cast<double>(s - b0); }
    double R(float s) const { return k + static_cast<double>(b1 - s); }
};

inline void record(SplitCandidate* c, float s, int32_t nl, int32_t nr) {
    c->split = s;
    c->countLeft = nl;
    c->countRight = nr;
}

typedef uint32_t __attribute__((may_alias)) AliasU32;

inline void compareSwap(float* p, int32_t a, int32_t b) {
    if (p[a] > p[b]) {
        const float t = p[a];
        p[a] = p[b];
        p[b] = t;
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// Sorts.

ZeltStatus localRadixSort_32f(float* keysF, float* scratchF, int32_t n) {
    AliasU32* keys = reinterpret_cast<AliasU32*>(keysF);
    AliasU32* scratch = reinterpret_cast<AliasU32*>(scratchF);
    uint32_t h0[2048], h1[2048], h2[2048];
    std::memset(h0, 0, sizeof(h0));
    std::memset(h1, 0, sizeof(h1));
    std::memset(h2, 0, sizeof(h2));
    // Map the float order onto the unsigned order and count the three digits.
    for (int32_t i = 0; i < n; ++i) {
        uint32_t u = keys[i];
        u = (u & 0x80000000u) ? (u ^ 0xFFFFFFFFu) : (u ^ 0x80000000u);
        keys[i] = u;
        ++h0[u & 2047u];
        ++h1[(u >> 11) & 2047u];
        ++h2[u >> 22];
    }
    uint32_t s0 = 0, s1 = 0, s2 = 0;
    for (int32_t d = 0; d < 2048; ++d) {
        const uint32_t c0 = h0[d], c1 = h1[d], c2 = h2[d];
        h0[d] = s0;
        h1[d] = s1;
        h2[d] = s2;
        s0 += c0;
        s1 += c1;
        s2 += c2;
    }
    // Three stable counting passes: keys -> scratch -> keys -> scratch.
    for (int32_t i = 0; i < n; ++i) scratch[h0[keys[i] & 2047u]++] = keys[i];
    for (int32_t i = 0; i < n; ++i) keys[h1[(scratch[i] >> 11) & 2047u]++] = scratch[i];
    for (int32_t i = 0; i < n; ++i) scratch[h2[keys[i] >> 22]++] = keys[i];
    for (int32_t i = 0; i < n; ++i) {
        const uint32_t u = scratch[i];
        keys[i] = (u & 0x80000000u) ? (u ^ 0x80000000u) : (u ^ 0xFFFFFFFFu);
    }
    return STATUS_OK;
}

// Ranges of more than 9 elements are partitioned around the median of the
// first, middle and last elements into the elements below, equal to and
// above the pivot; the equal run is final, so every step makes progress
// however many keys are equal.  The larger part waits on the stack, the
// smaller is processed next, which bounds the stack by log2(n) < 32.
ZeltStatus localQuickSort_32f(float* p, int32_t n) {
    if (p == nullptr) return STATUS_NULL_POINTER;
    if (n < 1) return STATUS_BAD_SIZE;
    int32_t stackLo[32], stackHi[32];
    int32_t top = 0;
    int32_t lo = 0, hi = n - 1;  // inclusive
    for (;;) {
        const int32_t size = hi - lo + 1;
        if (size > 9) {
            const int32_t mid = lo + size / 2;
            compareSwap(p, lo, hi);
            compareSwap(p, mid, hi);
            compareSwap(p, lo, mid);
            const float pivot = p[mid];
            int32_t lt = lo, gt = hi, i = lo;
            while (i <= gt) {
                const float v = p[i];
                if (v < pivot) {
                    p[i] = p[lt];
                    p[lt] = v;
                    ++lt;
                    ++i;
                } else if (v > pivot) {
                    p[i] = p[gt];
                    p[gt] = v;
                    --gt;
                } else {
                    ++i;
                }
            }
            // Below: [lo, lt - 1]; above: [gt + 1, hi].
            const int32_t nBelow = lt - lo, nAbove = hi - gt;
            int32_t sLo, sHi, bLo, bHi;
            if (nBelow < nAbove) {
                sLo = lo; sHi = lt - 1; bLo = gt + 1; bHi = hi;
            } else {
                sLo = gt + 1; sHi = hi; bLo = lo; bHi = lt - 1;
            }
            if (bHi > bLo) {
                stackLo[top] = bLo;
                stackHi[top] = bHi;
                ++top;
            }
            if (sHi > sLo) {
                lo = sLo;
                hi = sHi;
                continue;
            }
        } else {
            // Move the largest (the first of equal largest) to the end, repeatedly.
            for (int32_t e = hi; e > lo; --e) {
                int32_t m = lo;
                for (int32_t i = lo + 1; i <= e; ++i)
                    if (p[i] > p[m]) m = i;
                const float t = p[m];
                p[m] = p[e];
                p[e] = t;
            }
        }
        if (top == 0) return STATUS_OK;
        --top;
        lo = stackLo[top];
        hi = stackHi[top];
    }
}

// ---------------------------------------------------------------------------
// Sweeps.

namespace {

// Cuts that separate an empty margin of more than a tenth of the box are
// taken at once, without a sweep: the lower-end cut (planar references
// upper) first, then the upper-end cut (planar references lower) when it is
// cheaper.  Returns true when one was found, with the candidate written.
bool emptyMarginCut(const SweepTerms& g, float first, float last, int32_t total, SplitCandidate* c, float a,
                    float b) {
    const float margin = (g.b1 - g.b0) * 0.1f;
    double best = DBL_MAX;
    bool cut = false;
    if (first - g.b0 > margin) {
        best = countD(total) * g.R(first);
        record(c, first, 0, total);
        c->planarSide = 1;
        cut = true;
    }
    if (g.b1 - last > margin) {
        const double v = countD(total) * g.L(last);
        if (best > v) {
            best = v;
            record(c, last, total, 0);
            c->planarSide = 0;
            cut = true;
        }
    }
    if (cut) c->cost = (static_cast<double>(a + b) * kKDEmptyCutFactor) * best;
    return cut;
}

// The sweep over non-planar positions from s on, with nl and nr the counts
// at s and minima[0..i), maxima[0..j) below s; planarBelow planar references
// lie below every position left.  Every distinct position up to the last
// maximum is a candidate, in ascending order; the first of equal costs wins.
// Returns the best cost (not yet scaled by a + b).
double plainSweep(const SweepTerms& g, const float* mn, const float* mx, int32_t n, int32_t planarBelow, float s,
                  int32_t nl, int32_t nr, int32_t i, int32_t j, double best, SplitCandidate* c) {
    for (;;) {
        const double v = countD(nl) * g.L(s) + countD(nr) * g.R(s);
        if (best > v) {
            best = v;
            record(c, s, nl, nr);
        }
        while (i < n && mn[i] <= s) ++i;
        while (j < n && mx[j] <= s) ++j;
        if (j == n) return best;
        float sn = mx[j];
        if (i < n && mn[i] < sn) sn = mn[i];
        while (j < n && mx[j] <= sn) ++j;
        nl = planarBelow + i;  // minima below sn
        nr = n - j;            // maxima above sn
        s = sn;
    }
}

}  // namespace

void localSweepSplitCandidatesNoPlanar(const float* mn, const float* mx, int32_t n, float b0, float b1, float a,
                                       float b, SplitCandidate* c) {
    const SweepTerms g(b0, b1, a, b);
    if (emptyMarginCut(g, mn[0], mx[n - 1], n, c, a, b)) return;
    const double best = plainSweep(g, mn, mx, n, 0, mn[0], 0, n, 0, 0, DBL_MAX, c);
    c->cost = best * static_cast<double>(a + b);
}

void localSweepSplitCandidates(const float* mn, const float* mx, const float* pl, int32_t n, int32_t p, float b0,
                               float b1, float a, float b, SplitCandidate* c) {
    const SweepTerms g(b0, b1, a, b);
    const int32_t total = n + p;
    float first = n > 0 ? mn[0] : b0;
    if (pl[0] < first) first = pl[0];
    float last = n > 0 ? mx[n - 1] : b1;
    if (pl[p - 1] > last) last = pl[p - 1];
    if (emptyMarginCut(g, first, last, total, c, a, b)) return;
    double best = DBL_MAX;
    c->planarSide = 1;
    // Planar references lying in a face of the box.
    if (pl[0] == b0) {
        int32_t k = 0;
        while (k < p && pl[k] == b0) ++k;
        const double v = kKDEmptyCutFactor * (g.L(pl[0]) * countD(k) + g.R(pl[0]) * countD(total - k));
        if (best > v) {
            best = v;
            record(c, pl[0], k, total - k);
            c->planarSide = 0;
        }
    }
    if (pl[p - 1] == b1) {
        int32_t k = 0;
        while (k < p && pl[p - 1 - k] == b1) ++k;
        const double v = kKDEmptyCutFactor * (countD(total - k) * g.L(pl[p - 1]) + countD(k) * g.R(pl[p - 1]));
        if (best > v) {
            best = v;
            record(c, pl[p - 1], total - k, k);
            c->planarSide = 1;
        }
    }
    // First phase, while planar positions remain: at each position the
    // planar references are tried on the upper side, then on the lower side.
    float s = (n > 0 && mn[0] <= pl[0]) ? mn[0] : pl[0];
    int32_t nl = 0, nr = total, i = 0, j = 0, q = 0;
    for (;;) {
        double v = countD(nl) * g.L(s) + countD(nr) * g.R(s);
        if (best > v) {
            best = v;
            record(c, s, nl, nr);
            c->planarSide = 1;
        }
        int32_t k = 0;
        while (q + k < p && pl[q + k] == s) ++k;
        if (k > 0) {
            v = g.L(s) * countD(nl + k) + g.R(s) * countD(nr - k);
            if (best > v) {
                best = v;
                record(c, s, nl + k, nr - k);
                c->planarSide = 0;
            }
        }
        while (i < n && mn[i] <= s) ++i;
        while (j < n && mx[j] <= s) ++j;
        while (q < p && pl[q] <= s) ++q;
        if (j == n) {
            // No maximum left: nothing further is a candidate.
            c->cost = best * static_cast<double>(a + b);
            return;
        }
        float sn = i < n ? mn[i] : mx[j];
        if (mx[j] < sn) sn = mx[j];
        if (q < p && pl[q] < sn) sn = pl[q];
        while (j < n && mx[j] <= sn) ++j;
        nl = q + i;
        nr = total - q - j;
        s = sn;
        if (q == p) break;
    }
    // Second phase: every planar reference lies below; the plain sweep goes on.
    best = plainSweep(g, mn, mx, n, p, s, nl, nr, i, j, best, c);
    c->cost = best * static_cast<double>(a + b);
}

// ---------------------------------------------------------------------------
// Per-axis search and decision.

namespace {

// The extreme of a run of positions, and whether another position equal to
// it has the other zero sign (then which zero a sort puts first depends on
// the sort, and only the sorted array can tell).
struct Extreme {
    float v;
    bool mixedZero;
};

inline void keepMin(Extreme* e, float x) {
    if (x < e->v) *e = Extreme{x, false};
    else if (x == e->v && std::signbit(x) != std::signbit(e->v)) e->mixedZero = true;
}

inline void keepMax(Extreme* e, float x) {
    if (x > e->v) *e = Extreme{x, false};
    else if (x == e->v && std::signbit(x) != std::signbit(e->v)) e->mixedZero = true;
}

// The empty-margin cut needs only the smallest and the largest position, so
// it is decided before anything is sorted.  Returns true when a cut was
// taken (the candidate written as the sweeps would write it); false when
// there is none or its position depends on the order of mixed zeros.
bool marginCutBeforeSort(const Extreme& mnLo, const Extreme& mxHi, const Extreme& plLo, const Extreme& plHi,
                         int32_t n, int32_t p, float b0, float b1, float a, float b, SplitCandidate* c) {
    Extreme first = n > 0 ? mnLo : Extreme{b0, false};
    Extreme last = n > 0 ? mxHi : Extreme{b1, false};
    if (p > 0 && plLo.v < first.v) first = plLo;
    if (p > 0 && plHi.v > last.v) last = plHi;
    const SweepTerms g(b0, b1, a, b);
    SplitCandidate t = *c;
    if (!emptyMarginCut(g, first.v, last.v, n + p, &t, a, b)) return false;
    if (t.countLeft == 0 ? first.mixedZero : last.mixedZero) return false;
    if (p == 0) t.planarSide = 1;
    *c = t;
    return true;
}

}  // namespace

void localSearchSplitAxis(int axis, const KDBuildPools& pools, const KDPrimRef* refs, int32_t count,
                          const float box[6], float* const arrays[4], SplitCandidate* c) {
    float* mn = arrays[0];
    float* mx = arrays[1];
    float* pl = arrays[2];
    int32_t n = 0, p = 0;
    Extreme mnLo{INFINITY, false}, mxHi{-INFINITY, false}, plLo{INFINITY, false}, plHi{-INFINITY, false};
    for (int32_t r = 0; r < count; ++r) {
        const float lo = pools.coord(refs[r], kdRefMinVert(refs[r], axis), axis);
        const float hi = pools.coord(refs[r], kdRefMaxVert(refs[r], axis), axis);
        if (lo == hi) {
            pl[p++] = lo;
            keepMin(&plLo, lo);
            keepMax(&plHi, lo);
        } else {
            mn[n] = lo;
            mx[n] = hi;
            ++n;
            keepMin(&mnLo, lo);
            keepMax(&mxHi, hi);
        }
    }
    const int o1 = axis == 0 ? 1 : 0, o2 = axis == 2 ? 1 : 2;
    const float ea = box[3 + o1] - box[o1], eb = box[3 + o2] - box[o2];
    if (marginCutBeforeSort(mnLo, mxHi, plLo, plHi, n, p, box[axis], box[3 + axis], ea, eb, c)) return;
    if (n >= kKDRadixMinKeys) {
        localRadixSort_32f(mn, arrays[3], n);
        localRadixSort_32f(mx, arrays[3], n);
    } else {
        localQuickSort_32f(mn, n);
        localQuickSort_32f(mx, n);
    }
    if (p > 0) localQuickSort_32f(pl, p);
    localKDSweepSorted(axis, mn, mx, pl, n, p, box, c);
}

void localKDSweepSorted(int axis, const float* mn, const float* mx, const float* pl, int32_t n, int32_t p,
                        const float box[6], SplitCandidate* c) {
    const int o1 = axis == 0 ? 1 : 0, o2 = axis == 2 ? 1 : 2;
    const float b0 = box[axis], b1 = box[3 + axis];
    const float ea = box[3 + o1] - box[o1], eb = box[3 + o2] - box[o2];
    if (p > 0) {
        localSweepSplitCandidates(mn, mx, pl, n, p, b0, b1, ea, eb, c);
    } else {
        localSweepSplitCandidatesNoPlanar(mn, mx, n, b0, b1, ea, eb, c);
        c->planarSide = 1;
    }
}

float localKDLeafCostFactor(float alpha) {
    return static_cast<float>((10.0 - 9.0 * static_cast<double>(alpha)) * 0.5057569742202759);
}

double localKDLeafCost(const float d[3], int32_t count) {
    const double dx = d[0], dy = d[1], dz = d[2];
    return (dx * (dy + dz) + dy * dz) * static_cast<double>(count);
}

void localKDDecideSplit(const SplitCandidate cand[3], double leafCost, float f, int32_t count,
                        SplitCandidate* pDecision) {
    double threshold = static_cast<double>(f) * leafCost;
    if (threshold < static_cast<double>(kKDMinExtent)) threshold = static_cast<double>(kKDMinExtent);  // NaN stays
    const double c0 = cand[0].cost, c1 = cand[1].cost, c2 = cand[2].cost;
    int best;
    if (c1 > c0) best = c2 > c0 ? 0 : 2;
    else best = c2 > c1 ? 1 : 2;
    if (static_cast<double>(count) * (leafCost - cand[best].cost) > threshold) {
        *pDecision = cand[best];
        pDecision->axis = best;
    } else {
        pDecision->axis = -1;
    }
}

int localKDSearchedAxes(const float box[6], int axes[3]) {
    bool wide[3];
    for (int a = 0; a < 3; ++a) wide[a] = box[3 + a] - box[a] > kKDMinExtent;
    int k = 0;
    for (int a = 0; a < 3; ++a) {
        const int o1 = a == 0 ? 1 : 0, o2 = a == 2 ? 1 : 2;
        if (wide[a] && (wide[o1] || wide[o2])) axes[k++] = a;
    }
    return k;
}

void localKDInitCandidates(SplitCandidate cand[3], double leafCost) {
    for (int a = 0; a < 3; ++a) {
        cand[a].cost = leafCost;
        cand[a].split = 0.0f;
        cand[a].axis = a;
        cand[a].countLeft = 0;
        cand[a].countRight = 0;
        cand[a].planarSide = 1;
    }
}

namespace {

// The search of a node.  The parallel form runs one thread per searched
// axis on that axis's arrays; each writes only its own arrays and candidate,
// so the outcome does not depend on the threads granted.  The serial form
// searches the axes in turn on the first axis's arrays.
template <bool kParallel>
void findBestSplit(SplitCandidate* pDecision, const KDBuildPools& pools, const KDPrimRef* refs, int32_t count,
                   const float box[6], float* const axisArrays[12], float f) {
    SplitCandidate cand[3];
    const double leafCost = pDecision->cost;
    localKDInitCandidates(cand, leafCost);
    int axes[3];
    const int k = localKDSearchedAxes(box, axes);
    if (kParallel && k > 0) {
#pragma omp parallel for num_threads(k) schedule(static)
        for (int t = 0; t < k; ++t)
            localSearchSplitAxis(axes[t], pools, refs, count, box, axisArrays + 4 * axes[t], &cand[axes[t]]);
    } else {
        for (int t = 0; t < k; ++t) localSearchSplitAxis(axes[t], pools, refs, count, box, axisArrays, &cand[axes[t]]);
    }
    localKDDecideSplit(cand, leafCost, f, count, pDecision);
}

}  // namespace

void localFindBestSplitSortSearch_MT(SplitCandidate* pDecision, const KDBuildPools& pools, const KDPrimRef* refs,
                                     int32_t count, const float box[6], float* const axisArrays[12], float f) {
    findBestSplit<true>(pDecision, pools, refs, count, box, axisArrays, f);
}

void localFindBestSplitSortSearch(SplitCandidate* pDecision, const KDBuildPools& pools, const KDPrimRef* refs,
                                  int32_t count, const float box[6], float* const axisArrays[12], float f) {
    findBestSplit<false>(pDecision, pools, refs, count, box, axisArrays, f);
}
