/*
 * Computes volume remaps and warps one voxel at a time in scalar code, as the expected result for
 * byte-for-byte comparison. The whole-volume loops clip the source region, find a source point for
 * each destination voxel and pass it to a per-voxel function, which tests the bounds and samples
 * by nearest, trilinear or cubic. A point outside leaves the destination voxel as it was. Products
 * and sums keep a fixed order, because regrouping them could change the last float bits.
 */
#include "warp_remap_model_helper.h"

#include <cmath>
#include <cstring>
#include <algorithm>
#include <limits>
#include <type_traits>

#include "volume/warp_remap/cubic_weights.h"

namespace wr_model {

// Fills the whole block from the seed, padding included, so volumes built with the same arguments
// start out byte-identical and a stray write outside a row shows up in sameBytes.
template <class T>
Volume<T>::Volume(VolumeSize s, int32_t extraRowElems, uint32_t seed) : size(s) {
    stepBytes = static_cast<int32_t>((s.width + extraRowElems) * sizeof(T));
    const size_t planeBytes = size_t(stepBytes) * s.height + 16;
    // The block must have its final size before the plane pointers are taken, as a later
    // reallocation would leave them dangling.
    block.assign(planeBytes * s.depth + 16, 0);
    Rng r(seed);
    for (uint8_t& b : block) b = static_cast<uint8_t>(r.next());
    for (int32_t z = 0; z < s.depth; ++z) planes.push_back(reinterpret_cast<T*>(block.data() + planeBytes * z));
    if constexpr (std::is_same_v<T, float>) {
        // Finite values of a few magnitudes and both signs.
        for (int32_t z = 0; z < s.depth; ++z)
            for (int32_t y = 0; y < s.height; ++y)
                for (int32_t x = 0; x < s.width + extraRowElems; ++x)
                    reinterpret_cast<float*>(reinterpret_cast<uint8_t*>(planes[z]) + ptrdiff_t(y) * stepBytes)[x] =
                        static_cast<float>((r.unit() - 0.4) * 1000.0);
    }
}

template <class T>
void Volume<T>::fill(T v) {
    for (int32_t z = 0; z < size.depth; ++z)
        for (int32_t y = 0; y < size.height; ++y)
            for (int32_t x = 0; x < size.width; ++x) at(x, y, z) = v;
}

namespace {

// Halves round to even in the default rounding mode: 2.5 gives 2 and 3.5 gives 4. No clamp is
// needed for trilinear results, whose weights lie between 0 and 1.
template <class T>
T store(float v) {
    if constexpr (std::is_same_v<T, float>)
        return v;
    else
        return static_cast<T>(std::nearbyint(v));
}

// Trilinear from the truncated base i, the float32 point f of the fractions.
template <class T>
T linear(const Volume<T>& s, const Bounds& b, const int32_t base[3], const float p[3]) {
    const int32_t last[3] = {b.x1, b.y1, b.z1};
    int32_t lo[3], hi[3];
    float f[3], g[3];
    for (int a = 0; a < 3; ++a) {
        int32_t i = base[a];
        // On the last index the cell moves back by one so that hi stays inside: with last = 9 and
        // p = 9, i becomes 8, f is 1 and g is 0, which yields voxel 9 itself.
        if (i == last[a]) i = last[a] - 1;
        lo[a] = i < 0 ? 0 : i;  // a tap of -1 is read at index 0
        hi[a] = i + 1;
        f[a] = p[a] - static_cast<float>(i);
        g[a] = 1.0f - f[a];
    }
    float X[2][2];
    for (int c = 0; c < 2; ++c)
        for (int bb = 0; bb < 2; ++bb) {
            const int32_t y = bb ? hi[1] : lo[1], z = c ? hi[2] : lo[2];
            const float p0 = static_cast<float>(s.at(lo[0], y, z));
            const float p1 = static_cast<float>(s.at(hi[0], y, z));
            X[bb][c] = p0 * g[0] + p1 * f[0];
        }
    float Y[2];
    for (int c = 0; c < 2; ++c) Y[c] = X[0][c] * g[1] + X[1][c] * f[1];
    return store<T>(Y[0] * g[2] + Y[1] * f[2]);
}

// Cubic, steps 2 to 7, scalar: i per axis (NaN gives INT32_MIN), the float32
// point p of the fractions, the mode's table.
int32_t truncated(double s) { return std::isnan(s) ? INT32_MIN : static_cast<int32_t>(s); }

// Sums 4 x 4 x 4 taps, x first, then y, then z. A single axis near an edge sends the whole voxel
// down the border path.
template <class T>
T cubic(const Volume<T>& s, const Bounds& b, int32_t mode, const int32_t base[3], const float p[3]) {
    const float* table = warp_remap::kCubicWeightTables[mode - 4].v;
    const int32_t last[3] = {b.x1, b.y1, b.z1};
    int32_t tap[3][4];
    float w[3][4];
    bool border = false;
    for (int a = 0; a < 3; ++a) {
        const int32_t i = base[a];
        const float f = p[a] - static_cast<float>(i);
        for (int t = 0; t < 4; ++t) {
            const float d = static_cast<float>(t - 1) - f;
            float dist = std::fabs(d);
            // The cap keeps j at 200 or below, so the table must reach entry 201. A NaN point gets
            // entry 200 for all four weights.
            if (!(dist < 2.0f)) dist = 2.0f;  // NaN too
            // The table has 100 steps per unit of distance and is interpolated between entries.
            // For f = 0.25 the distances 1.25, 0.25, 0.75 and 1.75 land on entries 125, 25, 75 and
            // 175.
            const float u = dist * 100.0f;
            const int32_t j = static_cast<int32_t>(u);
            w[a][t] = table[j] + (table[j + 1] - table[j]) * (u - static_cast<float>(j));
        }
        const int32_t L = last[a];
        int32_t* t = tap[a];
        // Edge voxels repeat where a tap would leave the range: with L = 9, i = 8 gives 7, 8, 9, 9
        // and i = 9 gives 8, 9, 9, 9. The low side is tested against index 0, not the region's
        // start, so a region from 1 can read voxel 0. The INT32_MIN of a NaN lands in this first
        // case, which keeps its indices valid.
        if (i <= 0) {
            t[0] = 0, t[1] = 0, t[2] = 1, t[3] = 2, border = true;
        } else if (i == L - 1) {
            t[0] = i - 1, t[1] = i, t[2] = i + 1, t[3] = i + 1, border = true;
        } else if (i >= L) {
            t[0] = i - 1, t[1] = i, t[2] = i, t[3] = i, border = true;
        } else {
            t[0] = i - 1, t[1] = i, t[2] = i + 1, t[3] = i + 2;
        }
    }
    auto sum = [](const float* wt, const float* v) { return (wt[0] * v[0] + wt[1] * v[1]) + (wt[2] * v[2] + wt[3] * v[3]); };
    float P[4];
    for (int c = 0; c < 4; ++c) {
        float R[4];
        for (int r = 0; r < 4; ++r) {
            float v[4];
            for (int q = 0; q < 4; ++q) v[q] = static_cast<float>(s.at(tap[0][q], tap[1][r], tap[2][c]));
            R[r] = sum(w[0], v);
        }
        P[c] = sum(w[1], R);
    }
    const float* wz = w[2];
    if (!border) {
        const float v = (wz[0] * P[0] + wz[2] * P[2]) + (wz[1] * P[1] + wz[3] * P[3]);
        if constexpr (std::is_same_v<T, float>)
            return v;
        else
            return static_cast<T>(std::min(std::max(std::nearbyint(v), 0.0f), float(std::numeric_limits<T>::max())));
    }
    const float v = (wz[0] * P[0] + wz[1] * P[1]) + (wz[2] * P[2] + wz[3] * P[3]);
    if constexpr (std::is_same_v<T, float>) {
        return v;
    } else {
        // The border path rounds halves up, the inner path to even: 2.5 gives 3 here and 2 there.
        // The clamp then takes a negative sum to 0 and, for uint8_t, 300 to 255.
        const double d = std::trunc(double(v) + 0.5000001);
        return static_cast<T>(std::min(std::max(d, 0.0), double(std::numeric_limits<T>::max())));
    }
}

}  // namespace

template <class T>
bool remapVoxel(const Volume<T>& s, const Bounds& b, int32_t mode, float sx, float sy, float sz, T* out) {
    if (mode >= 4) {
        // Outside only by a comparison that holds: NaN is let through.
        if (sx < float(b.x0) || sy < float(b.y0) || sz < float(b.z0) || sx > float(b.x1) || sy > float(b.y1) ||
            sz > float(b.z1))
            return false;
        const int32_t base[3] = {truncated(sx), truncated(sy), truncated(sz)};
        const float p[3] = {sx, sy, sz};
        *out = cubic(s, b, mode, base, p);
        return true;
    }
    // The negated form makes a NaN coordinate count as outside, unlike the cubic branch. The plain
    // integer casts below depend on that, being undefined for NaN.
    if (!(sx >= float(b.x0) && sy >= float(b.y0) && sz >= float(b.z0) && sx <= float(b.x1) && sy <= float(b.y1) &&
          sz <= float(b.z1)))
        return false;
    if (mode == INTERP_NEAREST) {
        *out = s.at(int32_t(std::nearbyint(sx)), int32_t(std::nearbyint(sy)), int32_t(std::nearbyint(sz)));
        return true;
    }
    const int32_t base[3] = {int32_t(sx), int32_t(sy), int32_t(sz)};
    const float p[3] = {sx, sy, sz};
    *out = linear(s, b, base, p);
    return true;
}

template <class T>
bool warpVoxel(const Volume<T>& s, const Bounds& b, int32_t mode, double sx, double sy, double sz, T* out) {
    if (mode >= 4) {
        if (sx < b.x0 || sy < b.y0 || sz < b.z0 || sx > b.x1 || sy > b.y1 || sz > b.z1) return false;
        // The base is truncated from the double and only the fraction is float: 2.99999999 keeps
        // base 2 although it becomes 3.0f, so its fraction is 1.
        const int32_t base[3] = {truncated(sx), truncated(sy), truncated(sz)};
        const float p[3] = {static_cast<float>(sx), static_cast<float>(sy), static_cast<float>(sz)};
        *out = cubic(s, b, mode, base, p);
        return true;
    }
    if (!(sx >= b.x0 && sy >= b.y0 && sz >= b.z0 && sx <= b.x1 && sy <= b.y1 && sz <= b.z1)) return false;
    if (mode == INTERP_NEAREST) {
        *out = s.at(int32_t(std::nearbyint(sx)), int32_t(std::nearbyint(sy)), int32_t(std::nearbyint(sz)));
        return true;
    }
    const int32_t base[3] = {int32_t(sx), int32_t(sy), int32_t(sz)};
    const float p[3] = {static_cast<float>(sx), static_cast<float>(sy), static_cast<float>(sz)};
    *out = linear(s, b, base, p);
    return true;
}

template <class T>
double referenceLinear(const Volume<T>& s, const Bounds& b, double x, double y, double z) {
    const double p[3] = {x, y, z};
    const int32_t lo[3] = {b.x0, b.y0, b.z0}, hi[3] = {b.x1, b.y1, b.z1};
    int32_t t[3][2];
    double w[3][2];
    for (int a = 0; a < 3; ++a) {
        const double f = std::floor(p[a]);
        t[a][0] = std::min(std::max(int32_t(f), lo[a]), hi[a]);
        // At the upper bound both taps coincide: x = 9 with x1 = 9 reads voxel 9 twice, the second
        // time with weight 0.
        t[a][1] = std::min(int32_t(f) + 1, hi[a]);
        w[a][1] = p[a] - f;
        w[a][0] = 1 - w[a][1];
    }
    double v = 0;
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j)
            for (int k = 0; k < 2; ++k)
                v += w[0][i] * w[1][j] * w[2][k] * double(s.at(t[0][i], t[1][j], t[2][k]));
    return v;
}

namespace {
// Cuts the region at the far sides and makes the limits inclusive: in a width of 20, x = 5 with
// width 100 leaves columns 5 to 19. A negative start is not clipped.
Bounds clippedBounds(VolumeSize v, Cuboid r) {
    const int32_t w = std::min(r.width, v.width - r.x), h = std::min(r.height, v.height - r.y),
                  d = std::min(r.depth, v.depth - r.z);
    return Bounds{r.x, r.y, r.z, r.x + w - 1, r.y + h - 1, r.z + d - 1};
}
}  // namespace

template <class T>
void remapModel(const Volume<T>& src, Cuboid srcVoi, const Volume<float>& mx, const Volume<float>& my,
                const Volume<float>& mz, int32_t mode, Volume<T>& dst) {
    const Bounds b = clippedBounds(src.size, srcVoi);
    for (int32_t z = 0; z < dst.size.depth; ++z)
        for (int32_t y = 0; y < dst.size.height; ++y)
            for (int32_t x = 0; x < dst.size.width; ++x) {
                T v;
                if (remapVoxel(src, b, mode, mx.at(x, y, z), my.at(x, y, z), mz.at(x, y, z), &v)) dst.at(x, y, z) = v;
            }
}

template <class T>
void warpModel(const Volume<T>& src, Cuboid srcVoi, const double* M, Cuboid d, int32_t mode, Volume<T>& dst) {
    const Bounds b = clippedBounds(src.size, srcVoi);
    double X = (d.y * M[1] + M[3]) + d.z * M[2];
    double Y = (d.y * M[5] + M[7]) + d.z * M[6];
    double Z = (d.y * M[9] + M[11]) + d.z * M[10];
    for (int32_t z = d.z; z < d.z + d.depth; ++z) {
        // Each row starts from its own running point, not from where the previous row ended, so
        // rounding from the x steps does not carry over.
        double Xr = X, Yr = Y, Zr = Z;
        for (int32_t y = d.y; y < d.y + d.height; ++y) {
            double sx = Xr + d.x * M[0], sy = Yr + d.x * M[4], sz = Zr + d.x * M[8];
            for (int32_t x = d.x; x < d.x + d.width; ++x) {
                T v;
                if (warpVoxel(src, b, mode, sx, sy, sz, &v)) dst.at(x, y, z) = v;
                // The point advances even when the voxel was skipped. Computing it as x * M[0]
                // instead could change the low bits: ten steps of 0.1 do not add up to exactly 1.
                sx += M[0];
                sy += M[4];
                sz += M[8];
            }
            Xr += M[1];
            Yr += M[5];
            Zr += M[9];
        }
        X += M[2];
        Y += M[6];
        Z += M[10];
    }
}

// Cubic is kept only with at least four voxels on each axis, and linear with two. The second test
// overrides the first: 20 x 20 x 3 turns cubic into linear, 20 x 20 x 1 turns any mode into
// nearest.
int32_t lowered(int32_t mode, VolumeSize v) {
    if ((v.width < 4 || v.height < 4 || v.depth < 4) && mode >= 4) mode = INTERP_LINEAR;
    if (v.width < 2 || v.height < 2 || v.depth < 2) mode = INTERP_NEAREST;
    return mode;
}

// The template bodies live in this source file, so other files can link only against the types
// instantiated here. A new element type or template needs its own entry.
#define WR_INSTANTIATE(T)                                                                                     \
    template struct Volume<T>;                                                                                \
    template double referenceLinear<T>(const Volume<T>&, const Bounds&, double, double, double);            \
    template bool remapVoxel<T>(const Volume<T>&, const Bounds&, int32_t, float, float, float, T*);          \
    template bool warpVoxel<T>(const Volume<T>&, const Bounds&, int32_t, double, double, double, T*);        \
    template void remapModel<T>(const Volume<T>&, Cuboid, const Volume<float>&, const Volume<float>&,        \
                                const Volume<float>&, int32_t, Volume<T>&);                                  \
    template void warpModel<T>(const Volume<T>&, Cuboid, const double*, Cuboid, int32_t, Volume<T>&);
WR_INSTANTIATE(uint8_t)
WR_INSTANTIATE(uint16_t)
WR_INSTANTIATE(float)

}  // namespace wr_model
