// Sorted position lists of the surface-area build, carried from a node to
// its children: the root's lists are sorted once, a split partitions its
// node's lists in order and merges in the sorted positions of the cut
// parts, so no node sorts its references again.  The search over them gives
// the decision of the per-node sorts: positions equal but for the sign of
// zero are put in the order those sorts give (-0.0 first where the radix
// sort would run), and an axis whose comparison-sorted list holds both
// zeros is searched by the per-node sort itself.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "raytrace/kdtree_sah.h"

namespace {

typedef uint32_t __attribute__((may_alias)) AliasU32;

inline uint32_t orderedBits(float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return (u & 0x80000000u) ? (u ^ 0xFFFFFFFFu) : (u ^ 0x80000000u);
}

// Sorts m (key, idx) pairs by key: three stable counting passes over the
// ordered key bits for long runs, insertion for short ones.  Scratch of m
// entries each.
void sortPairs(float* key, int32_t* idx, int32_t m, float* keyScratch, int32_t* idxScratch) {
    if (m < 64) {
        for (int32_t i = 1; i < m; ++i) {
            const float k = key[i];
            const int32_t x = idx[i];
            int32_t j = i;
            while (j > 0 && key[j - 1] > k) {
                key[j] = key[j - 1];
                idx[j] = idx[j - 1];
                --j;
            }
            key[j] = k;
            idx[j] = x;
        }
        return;
    }
    AliasU32* ku = reinterpret_cast<AliasU32*>(key);
    AliasU32* su = reinterpret_cast<AliasU32*>(keyScratch);
    uint32_t h[3][2048];
    std::memset(h, 0, sizeof(h));
    for (int32_t i = 0; i < m; ++i) {
        const uint32_t u = orderedBits(key[i]);
        ku[i] = u;
        ++h[0][u & 2047u];
        ++h[1][(u >> 11) & 2047u];
        ++h[2][u >> 22];
    }
    for (int d = 0; d < 3; ++d) {
        uint32_t sum = 0;
        for (int b = 0; b < 2048; ++b) {
            const uint32_t c = h[d][b];
            h[d][b] = sum;
            sum += c;
        }
    }
    for (int32_t i = 0; i < m; ++i) {
        const uint32_t at = h[0][ku[i] & 2047u]++;
        su[at] = ku[i];
        idxScratch[at] = idx[i];
    }
    for (int32_t i = 0; i < m; ++i) {
        const uint32_t at = h[1][(su[i] >> 11) & 2047u]++;
        ku[at] = su[i];
        idx[at] = idxScratch[i];
    }
    for (int32_t i = 0; i < m; ++i) {
        const uint32_t at = h[2][ku[i] >> 22]++;
        su[at] = ku[i];
        idxScratch[at] = idx[i];
    }
    for (int32_t i = 0; i < m; ++i) {
        const uint32_t u = su[i];
        ku[i] = (u & 0x80000000u) ? (u ^ 0x80000000u) : (u ^ 0xFFFFFFFFu);
        idx[i] = idxScratch[i];
    }
}

inline bool entryLess(const KDListEntry& a, const KDListEntry& b) { return a.key < b.key; }

// The run of zeros of a sorted list of m keys: when it holds both signs,
// either puts the negative ones first (the radix sort's order; true) or,
// for a comparison-sorted list, gives up (false).
bool orderZeros(float* key, int32_t* idx, int32_t m, bool radix) {
    const float* z = std::lower_bound(key, key + m, 0.0f, [](float a, float b) { return a < b; });
    int32_t i = static_cast<int32_t>(z - key), e = i;
    bool neg = false, pos = false;
    while (e < m && key[e] == 0.0f) {
        (std::signbit(key[e]) ? neg : pos) = true;
        ++e;
    }
    if (!(neg && pos)) return true;
    if (!radix) return false;
    // Stable within the run: negative zeros first.
    int32_t w = i;
    for (int32_t r = i; r < e; ++r)
        if (std::signbit(key[r])) {
            const float k = key[r];
            const int32_t x = idx[r];
            for (int32_t s = r; s > w; --s) {
                key[s] = key[s - 1];
                idx[s] = idx[s - 1];
            }
            key[w] = k;
            idx[w] = x;
            ++w;
        }
    return true;
}

// One axis from its lists; an axis whose comparison-sorted lists hold both
// zeros is searched by the per-node sort.
void searchAxisLists(int axis, const KDBuildPools& pools, const KDPrimRef* refs, int32_t count, const float box[6],
                     const KDListSet& set, float* const arrays[4], SplitCandidate* c) {
    float* key = set.key(axis);
    int32_t* idx = set.idx(axis);
    const int32_t n = set.n[axis], p = count - n;
    const bool radix = n >= kKDRadixMinKeys;
    const bool ok = orderZeros(key, idx, n, radix) && orderZeros(key + n, idx + n, n, radix) &&
                    orderZeros(key + 2 * n, idx + 2 * n, p, false);
    if (!ok) {
        localSearchSplitAxis(axis, pools, refs, count, box, arrays, c);
        return;
    }
    localKDSweepSorted(axis, key, key + n, key + 2 * n, n, p, box, c);
}

// Appends the positions of reference ref (number pos) on axis to the three
// lists.
inline void addPositions(const KDBuildPools& pools, const KDPrimRef& ref, int32_t pos, int axis, KDListEntry* mn,
                         KDListEntry* mx, KDListEntry* pl, int32_t* nm, int32_t* np) {
    const float lo = pools.coord(ref, kdRefMinVert(ref, axis), axis);
    const float hi = pools.coord(ref, kdRefMaxVert(ref, axis), axis);
    if (lo == hi) {
        pl[(*np)++] = KDListEntry{lo, pos};
    } else {
        mn[*nm] = KDListEntry{lo, pos};
        mx[*nm] = KDListEntry{hi, pos};
        ++*nm;
    }
}

// The lists of cut parts of one side on one axis (sorted): minima, maxima
// at +numCuts, planar positions at +2 numCuts; at[2 k] is the position of
// the k-th cut part on this side.
void cutPositions(const KDBuildPools& pools, int axis, const int32_t* at, int32_t numCuts, const KDPrimRef* partRefs,
                  KDListEntry* pieces, int32_t* nm, int32_t* np) {
    KDListEntry* mn = pieces;
    KDListEntry* mx = pieces + numCuts;
    KDListEntry* pl = pieces + 2 * static_cast<size_t>(numCuts);
    *nm = *np = 0;
    for (int32_t k = 0; k < numCuts; ++k)
        addPositions(pools, partRefs[at[2 * k]], at[2 * k], axis, mn, mx, pl, nm, np);
    std::sort(mn, mn + *nm, entryLess);
    std::sort(mx, mx + *nm, entryLess);
    std::sort(pl, pl + *np, entryLess);
}

// Merges ext[0..ne) into the sorted run key[0..m), which has room for ne
// more, from the back.
void mergeBack(float* key, int32_t* idx, int32_t m, const KDListEntry* ext, int32_t ne) {
    int32_t i = m - 1, j = ne - 1, w = m + ne - 1;
    while (j >= 0) {
        if (i >= 0 && key[i] > ext[j].key) {
            key[w] = key[i];
            idx[w--] = idx[i--];
        } else {
            key[w] = ext[j].key;
            idx[w--] = ext[j--].idx;
        }
    }
}

// Deals one parent list to the two children in order (cls: (position << 1)
// | side, -1 for a cut reference), then merges in the cut parts' entries.
// out[s] receives side s's list; returns its length in *len.
void dealList(const float* key, const int32_t* idx, int32_t m, const int32_t* cls, float* const outKey[2],
              int32_t* const outIdx[2], const KDListEntry* const ext[2], const int32_t ne[2], int32_t len[2]) {
    float* k0 = outKey[0];
    float* k1 = outKey[1];
    int32_t* x0 = outIdx[0];
    int32_t* x1 = outIdx[1];
    for (int32_t i = 0; i < m; ++i) {
        const int32_t c = cls[idx[i]];
        if (c < 0) continue;
        if (c & 1) {
            *k1++ = key[i];
            *x1++ = c >> 1;
        } else {
            *k0++ = key[i];
            *x0++ = c >> 1;
        }
    }
    const int32_t w[2] = {static_cast<int32_t>(k0 - outKey[0]), static_cast<int32_t>(k1 - outKey[1])};
    for (int s = 0; s < 2; ++s) {
        mergeBack(outKey[s], outIdx[s], w[s], ext[s], ne[s]);
        len[s] = w[s] + ne[s];
    }
}

}  // namespace

void localKDListsInit(const KDBuildPools& pools, const KDPrimRef* refs, int32_t count, KDListSet* set,
                      float* const axisArrays[12]) {
    // Each axis has its own lists and scratch arrays.
    const bool parallel = count >= kKDParallelListRefs;
    localKDRunJobs(3, parallel, [&](int a) {
        float* key = set->key(a);
        int32_t* idx = set->idx(a);
        // Minima and planar positions in reference order; maxima after the
        // minima once their number is known.
        int32_t n = 0, p = 0;
        float* plKey = axisArrays[4 * a];
        int32_t* plIdx = reinterpret_cast<int32_t*>(axisArrays[4 * a + 1]);
        float* mxKey = axisArrays[4 * a + 2];
        int32_t* mxIdx = reinterpret_cast<int32_t*>(axisArrays[4 * a + 3]);
        for (int32_t r = 0; r < count; ++r) {
            const float lo = pools.coord(refs[r], kdRefMinVert(refs[r], a), a);
            const float hi = pools.coord(refs[r], kdRefMaxVert(refs[r], a), a);
            if (lo == hi) {
                plKey[p] = lo;
                plIdx[p++] = r;
            } else {
                key[n] = lo;
                idx[n] = r;
                mxKey[n] = hi;
                mxIdx[n++] = r;
            }
        }
        std::memcpy(key + n, mxKey, 4 * static_cast<size_t>(n));
        std::memcpy(idx + n, mxIdx, 4 * static_cast<size_t>(n));
        std::memcpy(key + 2 * n, plKey, 4 * static_cast<size_t>(p));
        std::memcpy(idx + 2 * n, plIdx, 4 * static_cast<size_t>(p));
        set->n[a] = n;
    });
    // Six sorts: the minima (then the planar positions) of an axis through
    // its first two scratch arrays, its maxima through the other two.
    localKDRunJobs(6, parallel, [&](int job) {
        const int a = job >> 1;
        float* key = set->key(a);
        int32_t* idx = set->idx(a);
        const int32_t n = set->n[a], p = count - n;
        float* ks = axisArrays[4 * a + 2 * (job & 1)];
        int32_t* is = reinterpret_cast<int32_t*>(axisArrays[4 * a + 2 * (job & 1) + 1]);
        if (job & 1) {
            sortPairs(key + n, idx + n, n, ks, is);
        } else {
            sortPairs(key, idx, n, ks, is);
            sortPairs(key + 2 * n, idx + 2 * n, p, ks, is);
        }
    });
}

void localKDSearchLists(SplitCandidate* pDecision, const KDBuildPools& pools, const KDPrimRef* refs, int32_t count,
                        const float box[6], const KDListSet& set, float* const axisArrays[12], float f,
                        bool parallel) {
    SplitCandidate cand[3];
    const double leafCost = pDecision->cost;
    localKDInitCandidates(cand, leafCost);
    int axes[3];
    const int k = localKDSearchedAxes(box, axes);
    // Each axis on its own arrays when in parallel.
    localKDRunJobs(k, parallel, [&](int t) {
        searchAxisLists(axes[t], pools, refs, count, box, set, axisArrays + (parallel ? 4 * axes[t] : 0),
                        &cand[axes[t]]);
    });
    localKDDecideSplit(cand, leafCost, f, count, pDecision);
}

namespace {

// One axis of the children's lists; pieces: 6 x numCuts entries.
void splitAxis(const KDBuildPools& pools, int a, const KDListSet& parent, const int32_t* cls, const int32_t* cutAt,
               int32_t numCuts, const KDPrimRef* const partRefs[2], KDListSet* const child[2], KDListEntry* pieces) {
    KDListEntry* part[2] = {pieces, pieces + 3 * static_cast<size_t>(numCuts)};
    int32_t nm[2], np[2];
    for (int s = 0; s < 2; ++s) cutPositions(pools, a, cutAt + s, numCuts, partRefs[s], part[s], &nm[s], &np[s]);
    const float* key = parent.key(a);
    const int32_t* idx = parent.idx(a);
    const int32_t n = parent.n[a], p = parent.count - n;
    float* outKey[2] = {child[0]->key(a), child[1]->key(a)};
    int32_t* outIdx[2] = {child[0]->idx(a), child[1]->idx(a)};
    int32_t cn[2], len[2];
    // Minima, then the maxima after the children's minima, then the planar
    // positions.
    const KDListEntry* ext[2] = {part[0], part[1]};
    dealList(key, idx, n, cls, outKey, outIdx, ext, nm, cn);
    for (int s = 0; s < 2; ++s) {
        outKey[s] += cn[s];
        outIdx[s] += cn[s];
        ext[s] = part[s] + numCuts;
    }
    dealList(key + n, idx + n, n, cls, outKey, outIdx, ext, nm, len);
    for (int s = 0; s < 2; ++s) {
        outKey[s] += cn[s];
        outIdx[s] += cn[s];
        ext[s] = part[s] + 2 * static_cast<size_t>(numCuts);
    }
    dealList(key + 2 * n, idx + 2 * n, p, cls, outKey, outIdx, ext, np, len);
    for (int s = 0; s < 2; ++s) child[s]->n[a] = cn[s];
}

}  // namespace

void localKDListsSplit(const KDBuildPools& pools, const KDListSet& parent, const int32_t* cls, const int32_t* cutAt,
                       int32_t numCuts, const KDPrimRef* lowerRefs, const KDPrimRef* upperRefs, KDListSet* lower,
                       KDListSet* upper, KDListEntry* pieces) {
    KDListSet* const child[2] = {lower, upper};
    const KDPrimRef* const partRefs[2] = {lowerRefs, upperRefs};
    // The axes are independent; in parallel when the node is large and the
    // parts of all three axes fit the piece block (6 x count entries) at
    // once.  (A parallel region, even one that does not fork, costs more
    // than a small node's lists.)
    const int32_t count = parent.count;
    const bool parallel = count >= kKDParallelListRefs && static_cast<int64_t>(numCuts) * 3 <= count;
    localKDRunJobs(3, parallel, [&](int a) {
        splitAxis(pools, a, parent, cls, cutAt, numCuts, partRefs, child,
                  pieces + (parallel ? 6 * static_cast<size_t>(numCuts) * a : 0));
    });
}
