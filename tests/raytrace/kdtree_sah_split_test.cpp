// Surface-area split search: the sorts against std::sort, the sweeps against
// a brute-force evaluation of every candidate plane, the decision rules, and
// the parallel search against the serial one.
#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "raytrace/kdtree_sah.h"
#include "raytrace/sah_pool_helper.h"
#include "raytrace/scene_gen_helper.h"
#include "support/test_util.h"

namespace {

using zelt_test::bits;
using zelt_test::SceneRng;

// ---------------------------------------------------------------------------
// Sorts.

// Total order of the radix sort: -0.0 before +0.0 (no NaNs here).
bool totalLess(float a, float b) { return a < b || (a == b && std::signbit(a) && !std::signbit(b)); }

// With distinct > 0 the keys are multiples of 0.25 from -3 up, so 7 gives -3.0 to -1.5 with many
// repeats. Otherwise about one key in twenty is a special value, and a third of the rest are
// scaled down to at most 1e-24 in size, which spreads the exponents widely.
std::vector<float> randomKeys(uint64_t seed, int32_t n, int32_t distinct) {
    SceneRng rng(seed);
    const float specials[] = {0.0f, -0.0f, INFINITY, -INFINITY, 1e-40f, -1e-40f, FLT_MAX, -FLT_MAX, 1.0f, -1.0f};
    std::vector<float> k(n);
    for (auto& x : k) {
        const int32_t r = rng.below(distinct > 0 ? distinct : 1000);
        if (distinct > 0) x = static_cast<float>(r) * 0.25f - 3.0f;
        else if (r < 50) x = specials[r % 10];
        else x = rng.uniform(-1e6f, 1e6f) * (r % 3 == 0 ? 1e-30f : 1.0f);
    }
    return k;
}

TEST(SahSort, RadixMatchesStdSortBitForBit) {
    for (int32_t n : {1, 2, 3, 320, 321, 1000, 4099}) {
        for (int32_t distinct : {0, 7}) {
            std::vector<float> keys = randomKeys(n * 31 + distinct, n, distinct), scratch(n);
            std::vector<float> want = keys;
            // Without NaNs, keys that are equal under totalLess have the same bits, so the
            // expected array is unique and can be compared bit for bit.
            std::stable_sort(want.begin(), want.end(), totalLess);
            EXPECT_EQ(localRadixSort_32f(keys.data(), scratch.data(), n), STATUS_OK);
            for (int32_t i = 0; i < n; ++i)
                ASSERT_EQ(bits(keys[i]), bits(want[i])) << "n " << n << " at " << i;
        }
    }
}

TEST(SahSort, RadixPutsNegativeNaNsFirstAndPositiveLast) {
    const float qnan = std::numeric_limits<float>::quiet_NaN();
    std::vector<float> keys = {1.0f, -qnan, 0.0f, qnan, -0.0f, -INFINITY, -qnan};
    std::vector<float> scratch(keys.size());
    localRadixSort_32f(keys.data(), scratch.data(), static_cast<int32_t>(keys.size()));
    // A NaN is unequal to itself, so its place is checked by class and sign bit. The two zeros are
    // compared by their bits for a similar reason: == cannot tell them apart.
    EXPECT_TRUE(std::isnan(keys[0]) && std::signbit(keys[0]));
    EXPECT_TRUE(std::isnan(keys[1]) && std::signbit(keys[1]));
    EXPECT_EQ(keys[2], -INFINITY);
    EXPECT_EQ(bits(keys[3]), 0x80000000u);
    EXPECT_EQ(bits(keys[4]), 0u);
    EXPECT_EQ(keys[5], 1.0f);
    EXPECT_TRUE(std::isnan(keys[6]) && !std::signbit(keys[6]));
}

// Many equal keys (walls on one plane) must neither hang nor lose keys.
TEST(SahSort, QuickSortMatchesStdSort) {
    struct Shape {
        const char* name;
        // A plain function pointer, so the lambdas below cannot capture; the random shapes draw
        // from the generator passed in, which is seeded with n and so repeats from run to run.
        float (*key)(int32_t i, int32_t n, SceneRng& rng);
    };
    const Shape shapes[] = {
        {"random", [](int32_t, int32_t, SceneRng& r) { return r.uniform(-10, 10); }},
        {"all equal", [](int32_t, int32_t, SceneRng&) { return 2.5f; }},
        {"two values", [](int32_t i, int32_t, SceneRng&) { return (i * 7) % 3 == 0 ? 1.0f : -1.0f; }},
        {"few values", [](int32_t, int32_t, SceneRng& r) { return static_cast<float>(r.below(4)); }},
        {"ascending", [](int32_t i, int32_t, SceneRng&) { return static_cast<float>(i); }},
        {"descending", [](int32_t i, int32_t n, SceneRng&) { return static_cast<float>(n - i); }},
        {"organ pipe", [](int32_t i, int32_t n, SceneRng&) { return static_cast<float>(std::min(i, n - i)); }},
        {"signed zeros", [](int32_t i, int32_t, SceneRng&) { return i % 2 ? 0.0f : -0.0f; }},
    };
    for (const Shape& s : shapes) {
        // With 100000 equal keys a quadratic sort would need about 5 billion comparisons, so the
        // largest size shows a poor partition as a stall.
        for (int32_t n : {1, 2, 9, 10, 11, 37, 320, 1000, 100000}) {
            SceneRng rng(n);
            std::vector<float> a(n);
            for (int32_t i = 0; i < n; ++i) a[i] = s.key(i, n, rng);
            std::vector<float> want = a;
            std::sort(want.begin(), want.end());
            ASSERT_EQ(localQuickSort_32f(a.data(), n), STATUS_OK);
            // Compared by value and not by bits: std::sort sees -0.0 and +0.0 as equal and may
            // leave them in any order.
            for (int32_t i = 0; i < n; ++i) ASSERT_EQ(a[i], want[i]) << s.name << " n " << n << " at " << i;
        }
    }
}

TEST(SahSort, QuickSortStatuses) {
    float a[2] = {2.0f, 1.0f};
    EXPECT_EQ(localQuickSort_32f(nullptr, 2), STATUS_NULL_POINTER);
    EXPECT_EQ(localQuickSort_32f(a, 0), STATUS_BAD_SIZE);
    EXPECT_EQ(a[0], 2.0f);
    // A length of 1 covers the first key alone, so a[0] stays 2 although a[1] is smaller.
    EXPECT_EQ(localQuickSort_32f(a, 1), STATUS_OK);
    EXPECT_EQ(a[0], 2.0f);
}

// ---------------------------------------------------------------------------
// Brute-force model of one axis's search: every candidate plane in
// ascending order, each reference counted where it lies, the same cost terms
// and the strict "first of equal costs wins" rule.

struct Extent {
    // The interval of one reference on the searched axis. lo == hi makes it planar, and planar
    // references are held and counted apart from the others.
    float lo, hi;
};

struct ModelResult {
    double cost;
    float split;
    // left and right are reference counts; a reference that crosses the plane is in both, so their
    // sum can exceed the number of references. planarSide 0 puts the references lying in the split
    // plane below it, 1 puts them above.
    int32_t left, right, planarSide;
};

// b0 and b1 bound the box on the searched axis, a and b are its edge lengths on the other two. The
// empty margins are tried first and can end the search; after them come planar references in the
// box faces, then the candidate planes in ascending order. That order matters, since it settles
// equal costs.
ModelResult modelAxis(const std::vector<Extent>& refs, float b0, float b1, float a, float b) {
    const float ab = a * b, apb = a + b;
    // Half the surface of a child of length d is ab + (a + b)d, which is (a + b)(k + d). With a =
    // 1, b = 2 and d = 8.5 that is 3 x (2/3 + 8.5) = 27.5. The test against 1e-9 also avoids 0/0
    // when both edges are zero.
    const double k = static_cast<double>(ab) < 1e-9 ? 0.0 : static_cast<double>(ab) / apb;
    auto L = [&](float s) { return k + static_cast<double>(s - b0); };
    auto R = [&](float s) { return k + static_cast<double>(b1 - s); };
    // Integers up to 2^24 are exact in float, so the detour changes no count of the sizes used
    // here.
    auto cnt = [](int32_t c) { return static_cast<double>(static_cast<float>(c)); };
    // Widened from float, hence slightly below the double 0.7. The tests compare costs for exact
    // equality, so the two must not be exchanged.
    const double f07 = static_cast<double>(0.7f);
    std::vector<float> values, planar;
    float minLo = INFINITY, maxHi = -INFINITY;
    bool anyPlain = false;
    for (const Extent& e : refs) {
        if (e.lo == e.hi) {
            planar.push_back(e.lo);
        } else {
            anyPlain = true;
            minLo = std::min(minLo, e.lo);
            maxHi = std::max(maxHi, e.hi);
        }
        values.push_back(e.lo);
        values.push_back(e.hi);
    }
    std::sort(planar.begin(), planar.end());
    const int32_t n = static_cast<int32_t>(refs.size());
    // Counts at s: below / above, with the planar references at s on side ps.
    auto counts = [&](float s, int ps, int32_t* nl, int32_t* nr) {
        *nl = *nr = 0;
        for (const Extent& e : refs) {
            if (e.lo == e.hi && e.lo == s) {
                (ps == 0 ? *nl : *nr) += 1;
                continue;
            }
            // A non-planar reference is counted on each side it reaches into: [2, 5] counts on
            // both sides of 3, but only above at 2 and only below at 5, because the comparisons
            // are strict.
            if (e.lo < s) ++*nl;
            if (e.hi > s) ++*nr;
        }
    };
    ModelResult r{DBL_MAX, 0, 0, 0, 1};
    // Empty margins.
    float first = anyPlain ? minLo : b0, last = anyPlain ? maxHi : b1;
    // When all references are planar, first stays at b0 and last at b1 for positions inside the
    // box, so neither margin test can fire.
    if (!planar.empty()) {
        first = std::min(first, planar.front());
        last = std::max(last, planar.back());
    }
    const float margin = (b1 - b0) * 0.1f;
    bool cut = false;
    if (first - b0 > margin) {
        r = {cnt(n) * R(first), first, 0, n, 1};
        cut = true;
    }
    // The upper margin replaces a lower cut only if it is strictly cheaper. In a box from 0 to 10
    // with references from 2 to 5, the lower cut costs n(k + 8) and the upper one n(k + 5), so the
    // cut at 5 wins.
    if (b1 - last > margin && r.cost > cnt(n) * L(last)) {
        // All n references go below this cut, so planar ones lying in it need side 0 to match the
        // count.
        r = {cnt(n) * L(last), last, n, 0, planar.empty() ? 1 : 0};
        cut = true;
    }
    // A margin cut ends the search even where a plane between the references would cost less.
    if (cut) {
        r.cost = (static_cast<double>(a + b) * f07) * r.cost;
        return r;
    }
    auto consider = [&](double c, float s, int32_t nl, int32_t nr, int ps) {
        if (r.cost > c) r = {c, s, nl, nr, ps};
    };
    // Planar references in a face of the box.
    if (!planar.empty() && planar.front() == b0) {
        const int32_t kk = static_cast<int32_t>(std::count(planar.begin(), planar.end(), b0));
        // The planar references in the face go alone into a child of zero length, and the cost
        // gets the same 0.7 factor as a margin cut. The split is taken from planar.front() and not
        // from b0, since the two may differ in the sign of zero and the tests compare the split's
        // bits.
        consider(f07 * (L(b0) * cnt(kk) + R(b0) * cnt(n - kk)), planar.front(), kk, n - kk, 0);
    }
    if (!planar.empty() && planar.back() == b1) {
        const int32_t kk = static_cast<int32_t>(std::count(planar.begin(), planar.end(), b1));
        consider(f07 * (cnt(n - kk) * L(b1) + cnt(kk) * R(b1)), planar.back(), n - kk, kk, 1);
    }
    // Candidates: distinct positions from the lowest one up to the highest
    // maximum of a non-planar reference (only the lowest planar one when
    // every reference is planar).
    std::sort(values.begin(), values.end());
    values.erase(std::unique(values.begin(), values.end()), values.end());
    const float start = planar.empty() ? minLo : (anyPlain ? std::min(minLo, planar.front()) : planar.front());
    const float stop = anyPlain ? maxHi : planar.front();
    for (float s : values) {
        if (s < start || s > stop) continue;
        const bool planarHere = std::count(planar.begin(), planar.end(), s) > 0;
        const bool planarAbove = !planar.empty() && planar.back() >= s;
        int32_t nl, nr;
        counts(s, 1, &nl, &nr);
        // Beyond the highest planar reference the side no longer moves any reference. The value of
        // the best candidate so far is carried on, because planarSide is still compared with the
        // library's result.
        consider(cnt(nl) * L(s) + cnt(nr) * R(s), s, nl, nr, planarAbove ? 1 : r.planarSide);
        // A plane that holds planar references is priced twice, first with them above and then
        // with them below; on equal costs the upper side stays.
        if (planarHere) {
            counts(s, 0, &nl, &nr);
            consider(L(s) * cnt(nl) + R(s) * cnt(nr), s, nl, nr, 0);
        }
    }
    // The common factor a + b cannot change which candidate is cheapest, so it is applied once at
    // the end. The margin cuts return earlier and apply it themselves.
    r.cost = r.cost * static_cast<double>(a + b);
    return r;
}

// Runs the library's sweep for the same references.
SplitCandidate librarySweep(const std::vector<Extent>& refs, float b0, float b1, float a, float b) {
    std::vector<float> mn, mx, pl;
    for (const Extent& e : refs) {
        if (e.lo == e.hi) {
            pl.push_back(e.lo);
        } else {
            mn.push_back(e.lo);
            mx.push_back(e.hi);
        }
    }
    // Minima and maxima are sorted independently, so mn[i] and mx[i] need not belong to the same
    // reference; the sweep gets sorted positions, not intervals.
    std::sort(mn.begin(), mn.end());
    std::sort(mx.begin(), mx.end());
    std::sort(pl.begin(), pl.end());
    // No model cost is negative, so a sweep that left the preset cost of -1 in place would fail
    // the comparison.
    SplitCandidate c{-1, 0, 0, 0, 0, 1};
    if (pl.empty())
        localSweepSplitCandidatesNoPlanar(mn.data(), mx.data(), static_cast<int32_t>(mn.size()), b0, b1, a, b, &c);
    else
        localSweepSplitCandidates(mn.data(), mx.data(), pl.data(), static_cast<int32_t>(mn.size()),
                                  static_cast<int32_t>(pl.size()), b0, b1, a, b, &c);
    return c;
}

// Positions on a coarse grid so that equal values, planar references,
// references in the box faces and empty margins are all common.
std::vector<Extent> randomNode(SceneRng& rng, float* b0, float* b1) {
    const int32_t grid = 2 + rng.below(10);
    const int32_t n = 1 + rng.below(12);
    *b0 = 0.0f;
    *b1 = static_cast<float>(grid);
    std::vector<Extent> refs(n);
    // With grid 9 a shortened span allows steps 0 to 4, so the highest position is 3.0 in a box
    // that ends at 6.75, and the upper part stays empty.
    const int32_t lowSpan = rng.below(3) == 0 ? grid / 2 + 1 : grid + 1;  // sometimes an empty upper margin
    const int32_t lowStart = rng.below(3) == 0 ? grid / 3 : 0;           // sometimes an empty lower margin
    for (Extent& e : refs) {
        int32_t p = lowStart + rng.below(std::max(1, lowSpan - lowStart));
        int32_t q = rng.below(3) == 0 ? p : lowStart + rng.below(std::max(1, lowSpan - lowStart));
        if (p > grid) p = grid;
        if (q > grid) q = grid;
        // Multiples of 0.75 this small are exact in float, so positions meant to coincide, with
        // each other or with a box face, compare equal.
        e.lo = static_cast<float>(std::min(p, q)) * 0.75f;
        e.hi = static_cast<float>(std::max(p, q)) * 0.75f;
    }
    *b1 = static_cast<float>(grid) * 0.75f;
    return refs;
}

TEST(SahSweep, MatchesBruteForceOnRandomNodes) {
    SceneRng rng(2024);
    int32_t planarCases = 0, cutCases = 0;
    for (int32_t it = 0; it < 20000; ++it) {
        float b0, b1;
        std::vector<Extent> refs = randomNode(rng, &b0, &b1);
        // One case in four has a zero edge, which makes k zero in the cost terms.
        const float a = rng.below(4) == 0 ? 0.0f : rng.uniform(0.1f, 3.0f);
        const float b = rng.uniform(0.1f, 3.0f);
        const ModelResult want = modelAxis(refs, b0, b1, a, b);
        const SplitCandidate got = librarySweep(refs, b0, b1, a, b);
        bool planar = false;
        for (const Extent& e : refs) planar |= e.lo == e.hi;
        planarCases += planar;
        cutCases += got.countLeft == 0 || got.countRight == 0;
        // Exact equality of doubles is intended: the model has to apply the same terms with the
        // same rounding as the sweep, so rearranging its arithmetic can break this line.
        ASSERT_EQ(got.cost, want.cost) << "case " << it;
        ASSERT_EQ(bits(got.split), bits(want.split)) << "case " << it;
        ASSERT_EQ(got.countLeft, want.left) << "case " << it;
        ASSERT_EQ(got.countRight, want.right) << "case " << it;
        // Without planar references the side affects no reference, so it is not compared.
        if (planar) {
            ASSERT_EQ(got.planarSide, want.planarSide) << "case " << it;
        }
    }
    // The generator reaches the paths it is meant to.
    EXPECT_GT(planarCases, 5000);
    EXPECT_GT(cutCases, 1000);
}

TEST(SahSweep, EmptyMarginCuts) {
    // References in the lower 85 percent, the lowest at b0: cut at the
    // largest maximum at once.
    const float mn[2] = {0.0f, 2.0f}, mx[2] = {5.0f, 8.5f};
    SplitCandidate c{};
    localSweepSplitCandidatesNoPlanar(mn, mx, 2, 0.0f, 10.0f, 1.0f, 2.0f, &c);
    const double k = 2.0 / 3.0;
    // The upper margin of 1.5 exceeds 1, a tenth of the box, so both references go below 8.5. The
    // cost is 3 x 0.7 x 2 x (2/3 + 8.5), about 38.5.
    EXPECT_EQ(c.cost, (3.0 * static_cast<double>(0.7f)) * (2.0 * (k + 8.5)));
    EXPECT_EQ(c.split, 8.5f);
    EXPECT_EQ(c.countLeft, 2);
    EXPECT_EQ(c.countRight, 0);
    // A margin exactly equal to a tenth of the box does not cut.
    const float mx2[2] = {5.0f, 9.0f};
    localSweepSplitCandidatesNoPlanar(mn, mx2, 2, 0.0f, 10.0f, 1.0f, 2.0f, &c);
    // Without the cut the plane at 5 wins: two references below and one above cost 3 x (2/3 + 5) =
    // 17 before scaling, against 20 at 2 and about 19.3 at 9. One reference therefore remains on
    // the right.
    EXPECT_NE(c.countRight, 0);
}

TEST(SahSweep, AllPlanarInsideTriesUpperSideFirst) {
    // Every reference in the plane 3 of the box [0, 10]: only that position
    // is a candidate; the lower side is cheaper here, so it wins second.
    const float pl[4] = {3, 3, 3, 3};
    SplitCandidate c{};
    // Both non-planar arrays are null with a count of 0, so the sweep must not read them.
    localSweepSplitCandidates(nullptr, nullptr, pl, 0, 4, 0.0f, 10.0f, 1.0f, 1.0f, &c);
    EXPECT_EQ(c.split, 3.0f);
    // With k = 1/2, the upper side costs 4 x (0.5 + 7) = 30 and the lower one 4 x (0.5 + 3) = 14.
    // In the mirrored case below, the 14 comes first and the 30 cannot replace it.
    EXPECT_EQ(c.countLeft, 4);
    EXPECT_EQ(c.countRight, 0);
    EXPECT_EQ(c.planarSide, 0);
    // Mirrored: the upper side is cheaper and is kept (tried first, not beaten).
    const float pu[4] = {7, 7, 7, 7};
    localSweepSplitCandidates(nullptr, nullptr, pu, 0, 4, 0.0f, 10.0f, 1.0f, 1.0f, &c);
    EXPECT_EQ(c.countLeft, 0);
    EXPECT_EQ(c.countRight, 4);
    EXPECT_EQ(c.planarSide, 1);
}

// ---------------------------------------------------------------------------
// Decision.

TEST(SahDecision, BestAxisAndTieRule) {
    struct Case {
        double c0, c1, c2;
        int want;
    };
    // On equal costs the higher axis wins: {1, 1, 2} gives axis 1, and {1, 1, 1} gives axis 2.
    const Case cases[] = {
        {1, 2, 3, 0}, {3, 2, 1, 2}, {2, 1, 3, 1}, {1, 1, 2, 1}, {1, 1, 1, 2}, {2, 1, 1, 2}, {1, 2, 1, 2},
    };
    for (const Case& c : cases) {
        SplitCandidate cand[3] = {{c.c0, 1, 0, 1, 1, 1}, {c.c1, 2, 1, 1, 1, 1}, {c.c2, 3, 2, 1, 1, 1}};
        SplitCandidate d{};
        // The best cost is 1 in each case, so the gain of 10 x (100 - 1) = 990 is far above the
        // threshold of 0.1 x 100 = 10. A split is therefore always made, and the choice of axis
        // alone is tested.
        localKDDecideSplit(cand, 100.0, 0.1f, 10, &d);
        EXPECT_EQ(d.axis, c.want) << c.c0 << " " << c.c1 << " " << c.c2;
        // Each candidate's split is its axis plus one, so this shows that the position came from
        // the chosen candidate as well.
        EXPECT_EQ(d.split, static_cast<float>(c.want + 1));
    }
}

TEST(SahDecision, SplitsOnlyWhenTheGainExceedsTheThreshold) {
    SplitCandidate cand[3] = {{100, 1, 0, 1, 1, 1}, {100, 1, 1, 1, 1, 1}, {90, 1, 2, 1, 1, 1}};
    SplitCandidate d{};
    // Gain 10 x (100 - 90) = 100 against f x 100.
    localKDDecideSplit(cand, 100.0, 0.999f, 10, &d);
    EXPECT_EQ(d.axis, 2);
    localKDDecideSplit(cand, 100.0, 1.0f, 10, &d);
    EXPECT_EQ(d.axis, -1);  // not strictly above
    // A NaN factor must also end without a split.
    localKDDecideSplit(cand, 100.0, std::numeric_limits<float>::quiet_NaN(), 10, &d);
    EXPECT_EQ(d.axis, -1);
    // The floor 1e-5 of the threshold.
    const double floor = static_cast<double>(1e-5f);
    SplitCandidate tiny[3] = {{floor, 1, 0, 1, 1, 1}, {floor, 1, 1, 1, 1, 1}, {0, 1, 2, 1, 1, 1}};
    // With factor 0 the floor is the threshold. The gain 1 x (floor - 0) equals it and is refused;
    // the next double above is enough to split.
    localKDDecideSplit(tiny, floor, 0.0f, 1, &d);
    EXPECT_EQ(d.axis, -1);
    localKDDecideSplit(tiny, std::nextafter(floor, 1.0), 0.0f, 1, &d);
    EXPECT_EQ(d.axis, 2);
    EXPECT_EQ(localKDLeafCostFactor(0.0f), static_cast<float>(10 * 0.5057569742202759));
    EXPECT_EQ(localKDLeafCostFactor(1.0f), static_cast<float>(0.5057569742202759));
}

// ---------------------------------------------------------------------------
// Search over references: node level.

using zelt_test::SahPoolFixture;

// A node of count small random triangles inside [0, 4]^3 on a coarse grid
// (so that equal and planar extents are common); box[] receives the node box.
std::vector<KDPrimRef> randomRefs(SahPoolFixture& fx, SceneRng& rng, int32_t count, float box[6], bool thin) {
    std::vector<KDPrimRef> refs;
    for (int32_t t = 0; t < count; ++t) {
        uint32_t v[3];
        float base[3];
        for (int a = 0; a < 3; ++a) base[a] = static_cast<float>(rng.below(7)) * 0.5f;
        for (int k = 0; k < 3; ++k) {
            float c[3];
            // The largest coordinate is 3 + 0.5 = 3.5, so each triangle stays inside the box.
            for (int a = 0; a < 3; ++a) c[a] = base[a] + static_cast<float>(rng.below(3)) * 0.25f;
            // A thin node has all vertices at y = z = 1 and a box flattened to match, which leaves
            // x as the one axis with any extent.
            if (thin) c[1] = c[2] = 1.0f;
            v[k] = fx.addVertex(c[0], c[1], c[2]);
        }
        refs.push_back(fx.makeRef(t, v, 3));
    }
    const float b[6] = {0, 0, 0, 4, 4, 4};
    std::memcpy(box, b, sizeof(b));
    if (thin) box[1] = box[4] = box[2] = box[5] = 1.0f;
    return refs;
}

TEST(SahSearch, AxisSearchMatchesModelOfTheTriangles) {
    SceneRng rng(77);
    for (int32_t it = 0; it < 300; ++it) {
        SahPoolFixture fx(4096);
        // The first 280 nodes have at most 40 references; the last 20 may have up to 400 and so
        // can pass the 320 limit of the sorts.
        const int32_t count = 1 + rng.below(it < 280 ? 40 : 400);
        float box[6];
        std::vector<KDPrimRef> refs = randomRefs(fx, rng, count, box, false);
        fx.setArrays(count);
        for (int axis = 0; axis < 3; ++axis) {
            std::vector<Extent> ext;
            for (const KDPrimRef& r : refs) {
                // The extent is taken from the polygon's vertices and not through kdRefMinVert and
                // kdRefMaxVert, so wrong extremes stored in a reference would show up as a
                // mismatch.
                const uint32_t* poly = fx.pools.poly(r.poly);
                float lo = INFINITY, hi = -INFINITY;
                for (int k = 0; k < 3; ++k) {
                    lo = std::min(lo, fx.pools.vert(poly[k])[axis]);
                    hi = std::max(hi, fx.pools.vert(poly[k])[axis]);
                }
                ext.push_back({lo, hi});
            }
            const ModelResult want = modelAxis(ext, box[axis], box[3 + axis], 4.0f, 4.0f);
            SplitCandidate got{-1, 0, 0, 0, 0, 0};
            localSearchSplitAxis(axis, fx.pools, refs.data(), count, box, fx.pools.axisArrays + 4 * axis, &got);
            ASSERT_EQ(got.cost, want.cost) << "case " << it << " axis " << axis;
            ASSERT_EQ(got.split, want.split);
            ASSERT_EQ(got.countLeft, want.left);
            ASSERT_EQ(got.countRight, want.right);
        }
    }
}

// The same node gives the same decision through the parallel and the serial
// search, with any number of granted threads, across the 75/76 and the
// 320/321 thresholds.
TEST(SahSearch, ParallelAndSerialSearchAgree) {
    SceneRng rng(5);
    for (int32_t count : {1, 75, 76, 320, 321, 700}) {
        for (bool thin : {false, true}) {
            SahPoolFixture fx(4096);
            float box[6];
            std::vector<KDPrimRef> refs = randomRefs(fx, rng, count, box, thin);
            fx.setArrays(count);
            const float ext[3] = {box[3] - box[0], box[4] - box[1], box[5] - box[2]};
            SplitCandidate serial{}, parallel{}, single{};
            // The cost field carries the price of leaving the node whole into the search, so all
            // three results must start from the same value.
            serial.cost = parallel.cost = single.cost = localKDLeafCost(ext, count);
            localFindBestSplitSortSearch(&serial, fx.pools, refs.data(), count, box, fx.pools.axisArrays, 0.5f);
            localFindBestSplitSortSearch_MT(&parallel, fx.pools, refs.data(), count, box, fx.pools.axisArrays, 0.5f);
            const int levels = omp_get_max_active_levels();
            omp_set_max_active_levels(0);  // every region runs on the caller alone
            localFindBestSplitSortSearch_MT(&single, fx.pools, refs.data(), count, box, fx.pools.axisArrays, 0.5f);
            // The setting outlasts this call, so it is put back; otherwise the following rounds
            // would run their parallel search on one thread too.
            omp_set_max_active_levels(levels);
            for (const SplitCandidate* c : {&parallel, &single}) {
                EXPECT_EQ(c->axis, serial.axis) << count;
                // When no split is chosen, the axis of -1 is the whole answer and the other fields
                // are not compared.
                if (serial.axis < 0) continue;
                EXPECT_EQ(c->cost, serial.cost);
                EXPECT_EQ(bits(c->split), bits(serial.split));
                EXPECT_EQ(c->countLeft, serial.countLeft);
                EXPECT_EQ(c->countRight, serial.countRight);
                EXPECT_EQ(c->planarSide, serial.planarSide);
            }
            // A box thinner than 1e-5 on two axes is never split.
            if (thin) {
                EXPECT_EQ(serial.axis, -1);
            } else if (count > 1) {
                EXPECT_GE(serial.axis, 0);
            }
        }
    }
}

// ---------------------------------------------------------------------------
// Sorted lists carried from a node to its children.

// A node of triangles on a grid through the origin whose zero coordinates
// are +0 or -0 at random: many equal, planar and signed-zero positions.
std::vector<KDPrimRef> signedZeroRefs(SahPoolFixture& fx, SceneRng& rng, int32_t count, float box[6]) {
    std::vector<KDPrimRef> refs;
    auto coord = [&rng]() {
        const int32_t r = rng.below(5) - 2;
        return r == 0 ? (rng.below(2) ? -0.0f : 0.0f) : static_cast<float>(r);
    };
    for (int32_t t = 0; t < count; ++t) {
        uint32_t v[3];
        // A value of 3 leaves the triangle as drawn, though it can still turn out planar by
        // chance.
        const int flat = rng.below(4);  // 0..2: planar on that axis
        const float plane = coord();
        for (int k = 0; k < 3; ++k) {
            float c[3] = {coord(), coord(), coord()};
            // The sign of a zero plane is drawn again for each vertex, so one triangle may hold
            // both -0.0 and +0.0 on this axis. It is still planar, because lo == hi compares
            // values and not bits.
            if (flat < 3) c[flat] = plane == 0.0f && rng.below(2) ? -plane : plane;
            v[k] = fx.addVertex(c[0], c[1], c[2]);
        }
        refs.push_back(fx.makeRef(t, v, 3));
    }
    // Coordinates reach from -2 to 2. When both ends occur, each margin is 0.5, exactly a tenth of
    // the box, which is not enough for an empty-margin cut, so planes between the references are
    // searched.
    const float b[6] = {-2.5f, -2.5f, -2.5f, 2.5f, 2.5f, 2.5f};
    std::memcpy(box, b, sizeof(b));
    return refs;
}

// Every entry of the lists is its reference's position, bit for bit, and
// each list is sorted (equal keys differing only in the sign of zero).
void expectListsOf(const SahPoolFixture& fx, const KDListSet& set, const KDPrimRef* refs, const char* what) {
    for (int a = 0; a < 3; ++a) {
        const float* key = set.key(a);
        const int32_t* idx = set.idx(a);
        // A list holds n minima, then n maxima, then p planar positions. With 5 references of
        // which 3 are not planar, entries 0 to 2 are minima, 3 to 5 maxima, and 6 and 7 planar, 8
        // in all.
        const int32_t n = set.n[a], p = set.count - n;
        std::vector<int> seen(set.count, 0);
        for (int32_t i = 0; i < 2 * n + p; ++i) {
            const KDPrimRef& r = refs[idx[i]];
            const float lo = fx.pools.coord(r, kdRefMinVert(r, a), a), hi = fx.pools.coord(r, kdRefMaxVert(r, a), a);
            const bool planar = lo == hi;
            // A failed ASSERT returns from this helper only; the calling test carries on.
            ASSERT_EQ(planar, i >= 2 * n) << what << " axis " << a << " entry " << i;
            ASSERT_EQ(bits(key[i]), bits(i >= n && i < 2 * n ? hi : lo)) << what << " axis " << a << " entry " << i;
            // Order is required within each of the three sections, not across their borders, where
            // the keys may drop again.
            const bool runStart = i == 0 || i == n || i == 2 * n;
            if (!runStart) {
                ASSERT_LE(key[i - 1], key[i]) << what << " axis " << a << " entry " << i;
            }
            ++seen[idx[i]];
        }
        for (int32_t r = 0; r < set.count; ++r) {
            const float lo = fx.pools.coord(refs[r], kdRefMinVert(refs[r], a), a);
            const float hi = fx.pools.coord(refs[r], kdRefMaxVert(refs[r], a), a);
            // A planar reference has one entry, any other has a minimum and a maximum, so a lost
            // or repeated entry changes this count.
            ASSERT_EQ(seen[r], lo == hi ? 1 : 2) << what << " axis " << a << " reference " << r;
        }
    }
}

// The search over the lists decides as the per-node sorts do, zeros
// included, across the 320/321 threshold of the radix sort; the children's
// lists dealt from the parent's (with the cut parts merged in) are the
// children's positions, sorted; and a grandchild search over them decides
// as the per-node sorts of the children do.
TEST(SahLists, SearchAndChildrenMatchThePerNodeSorts) {
    SceneRng rng(404);
    for (int32_t count : {12, 75, 200, 320, 321, 330, 900}) {
        for (int rep = 0; rep < 6; ++rep) {
            SahPoolFixture fx(4096, 1u << 22);
            float box[6];
            std::vector<KDPrimRef> refs = rep % 2 ? signedZeroRefs(fx, rng, count, box)
                                                  : randomRefs(fx, rng, count, box, false);
            fx.setArrays(count);
            // Each reference needs at most two entries on each of three axes, and an entry is a
            // 4-byte key plus a 4-byte index: 3 x 2 x 8 = 48 bytes.
            std::vector<uint8_t> block(48 * static_cast<size_t>(count) + 16);
            KDListSet set{block.data(), count, {0, 0, 0}};
            localKDListsInit(fx.pools, refs.data(), count, &set, fx.pools.axisArrays);
            expectListsOf(fx, set, refs.data(), "node");
            const float ext[3] = {box[3] - box[0], box[4] - box[1], box[5] - box[2]};
            SplitCandidate want{}, got{};
            want.cost = got.cost = localKDLeafCost(ext, count);
            localFindBestSplitSortSearch(&want, fx.pools, refs.data(), count, box, fx.pools.axisArrays, 1.0f);
            // The last argument is true for repetitions 0 and 3 and must not influence the
            // decision.
            localKDSearchLists(&got, fx.pools, refs.data(), count, box, set, fx.pools.axisArrays, 1.0f, rep % 3 == 0);
            ASSERT_EQ(got.axis, want.axis) << count << " " << rep;
            // With no split, or with one side left empty, there are no two children to deal lists
            // to.
            if (want.axis < 0 || want.countLeft == 0 || want.countRight == 0) continue;
            EXPECT_EQ(got.cost, want.cost);
            EXPECT_EQ(bits(got.split), bits(want.split)) << count << " " << rep;
            EXPECT_EQ(got.countLeft, want.countLeft);
            EXPECT_EQ(got.planarSide, want.planarSide);

            // Deal the lists to the children.
            std::vector<KDPrimRef> lower(want.countLeft), upper(want.countRight);
            std::vector<int32_t> cls(3 * static_cast<size_t>(count));
            int32_t cuts = 0;
            ASSERT_EQ(localKDClassifyRefs(&fx.pools, refs.data(), count, want, lower.data(), upper.data(), cls.data(),
                                          &cuts),
                      STATUS_OK);
            std::vector<uint8_t> lowerBlock(48 * lower.size() + 16), upperBlock(48 * upper.size() + 16);
            KDListSet lo{lowerBlock.data(), want.countLeft, {0, 0, 0}}, up{upperBlock.data(), want.countRight, {0, 0, 0}};
            std::vector<KDListEntry> pieces(6 * static_cast<size_t>(count) + 1);
            // This has to follow the classification, which supplies the classes, the number of
            // cuts and the children's references. The parent's lists are the source, so set must
            // still be intact here.
            localKDListsSplit(fx.pools, set, cls.data(), cls.data() + count, cuts, lower.data(), upper.data(), &lo, &up,
                              pieces.data());
            expectListsOf(fx, lo, lower.data(), "lower");
            expectListsOf(fx, up, upper.data(), "upper");
            float childBox[6];
            std::memcpy(childBox, box, sizeof(childBox));
            // Raising the minimum on the split axis to the plane gives the upper child's box; the
            // lower child would change entry 3 + axis instead.
            childBox[want.axis] = want.split;
            const float cext[3] = {childBox[3] - childBox[0], childBox[4] - childBox[1], childBox[5] - childBox[2]};
            SplitCandidate cw{}, cg{};
            cw.cost = cg.cost = localKDLeafCost(cext, want.countRight);
            // The reference result sorts the child's positions afresh, while the call after it
            // uses the dealt lists, so an error made in dealing shows up as a different decision.
            localFindBestSplitSortSearch(&cw, fx.pools, upper.data(), want.countRight, childBox, fx.pools.axisArrays,
                                         1.0f);
            localKDSearchLists(&cg, fx.pools, upper.data(), want.countRight, childBox, up, fx.pools.axisArrays, 1.0f,
                               false);
            EXPECT_EQ(cg.axis, cw.axis);
            if (cw.axis >= 0) {
                EXPECT_EQ(bits(cg.split), bits(cw.split));
                EXPECT_EQ(cg.countLeft, cw.countLeft);
                EXPECT_EQ(cg.planarSide, cw.planarSide);
            }
        }
    }
}

}  // namespace
