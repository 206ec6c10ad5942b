"""Volume remap and affine warp against scipy.ndimage.

The remap against map_coordinates and the warp against affine_transform,
order 0 (nearest, away from rounding ties) and order 1 (trilinear), on the
voxels whose source point lies inside the source region; the other voxels
must keep their values.  The cubic codes on the points whose taps all lie
inside the region's interior (1 <= i <= last - 2 on every axis): code 5
against order 3 without prefilter, every code against a double-precision
evaluation of its kernel over the same 4x4x4 taps.  scipy maps output to input with the axes in the
order z, y, x.  Runs through ctypes against the shared library named by
ZELT_LIB.
"""
import ctypes
import os
import sys
import unittest

import numpy as np
from scipy import ndimage

LIB = ctypes.CDLL(os.environ["ZELT_LIB"])


class VolumeSize(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int32), ("height", ctypes.c_int32), ("depth", ctypes.c_int32)]


class Cuboid(ctypes.Structure):
    _fields_ = [(n, ctypes.c_int32) for n in ("x", "y", "z", "width", "height", "depth")]


P = ctypes.c_void_p
REMAP_ARGS = [P, VolumeSize, ctypes.c_int32, Cuboid, P, P, P, ctypes.c_int32, P, ctypes.c_int32, VolumeSize,
              ctypes.c_int32]
WARP_ARGS = [P, VolumeSize, ctypes.c_int32, Cuboid, P, ctypes.c_int32, Cuboid, P, ctypes.c_int32, P]
SUFFIX = {np.uint8: "8u", np.uint16: "16u", np.float32: "32f"}
for t in SUFFIX.values():
    getattr(LIB, "zeltRemap_%s_C1PV" % t).argtypes = REMAP_ARGS
    getattr(LIB, "zeltRemap_%s_C1PV" % t).restype = ctypes.c_int32
    getattr(LIB, "zeltWarpAffine_%s_C1PV" % t).argtypes = WARP_ARGS
    getattr(LIB, "zeltWarpAffine_%s_C1PV" % t).restype = ctypes.c_int32


def planes(vol):
    """Array of plane pointers of a C-contiguous (D, H, W) array."""
    ptrs = (ctypes.c_void_p * vol.shape[0])()
    for z in range(vol.shape[0]):
        ptrs[z] = vol.ctypes.data + z * vol.strides[0]
    return ptrs


def remap(src, maps, voi, order, dst, code=None):
    d, h, w = src.shape
    mx, my, mz = maps
    fn = getattr(LIB, "zeltRemap_%s_C1PV" % SUFFIX[src.dtype.type])
    st = fn(planes(src), VolumeSize(w, h, d), src.strides[1], voi, planes(mx), planes(my), planes(mz),
            mx.strides[1], planes(dst), dst.strides[1], VolumeSize(dst.shape[2], dst.shape[1], dst.shape[0]),
            order + 1 if code is None else code)
    assert st == 0, st


def warp(src, coeffs, voi, order, dst, code=None):
    d, h, w = src.shape
    fn = getattr(LIB, "zeltWarpAffine_%s_C1PV" % SUFFIX[src.dtype.type])
    c = np.ascontiguousarray(coeffs, dtype=np.float64)
    dvoi = Cuboid(0, 0, 0, dst.shape[2], dst.shape[1], dst.shape[0])
    st = fn(planes(src), VolumeSize(w, h, d), src.strides[1], voi, planes(dst), dst.strides[1], dvoi,
            c.ctypes.data, order + 1 if code is None else code, None)
    assert st == 0, st


def inside(points, voi, shape):
    """Mask of the points (x, y, z arrays) inside the clipped region."""
    d, h, w = shape
    lo = (voi.x, voi.y, voi.z)
    hi = (min(voi.x + voi.width, w) - 1, min(voi.y + voi.height, h) - 1, min(voi.z + voi.depth, d) - 1)
    m = np.ones(points[0].shape, dtype=bool)
    for p, a, b in zip(points, lo, hi):
        m &= (p >= a) & (p <= b)
    return m


def away_from_ties(points):
    m = np.ones(points[0].shape, dtype=bool)
    for p in points:
        m &= np.abs(np.abs(p - np.floor(p)) - 0.5) > 1e-3
    return m


def source(dtype, shape, rng):
    if dtype == np.float32:
        return (rng.random(shape) * 1000 - 300).astype(np.float32)
    return rng.integers(0, np.iinfo(dtype).max + 1, size=shape).astype(dtype)


TOL = {np.uint8: 1.0, np.uint16: 1.0, np.float32: 1e-3}


class RemapAgainstScipy(unittest.TestCase):
    def test_remap(self):
        rng = np.random.default_rng(11)
        for dtype in (np.uint8, np.uint16, np.float32):
            src = source(dtype, (9, 11, 13), rng)
            d, h, w = src.shape
            for voi in (Cuboid(0, 0, 0, w, h, d), Cuboid(2, 1, 3, 8, 100, 4)):
                out = (12, 10, 14)
                maps = [(rng.random(out) * (n + 2) - 1).astype(np.float32) for n in (w, h, d)]
                # Some points on the voxel grid and on halves.
                maps[0][:, :, :3] = np.round(maps[0][:, :, :3] * 2) / 2
                for order in (0, 1):
                    dst = source(dtype, out, rng)
                    before = dst.copy()
                    remap(src, maps, voi, order, dst)
                    pts = [m.astype(np.float64) for m in maps]
                    want = ndimage.map_coordinates(src.astype(np.float64), [pts[2], pts[1], pts[0]], order=order,
                                                   mode="nearest")
                    m = inside(pts, voi, src.shape)
                    self.assertTrue(m.any())
                    if order == 0:
                        m &= away_from_ties(pts)
                        np.testing.assert_array_equal(dst[m], want[m].astype(dtype))
                    else:
                        err = np.abs(dst[m].astype(np.float64) - want[m])
                        self.assertLessEqual(err.max(), TOL[dtype], dtype)
                    np.testing.assert_array_equal(dst[~inside(pts, voi, src.shape)], before[~inside(pts, voi, src.shape)])


class WarpAgainstScipy(unittest.TestCase):
    def test_warp(self):
        rng = np.random.default_rng(12)
        for dtype in (np.uint8, np.uint16, np.float32):
            src = source(dtype, (10, 12, 14), rng)
            d, h, w = src.shape
            for k in range(3):
                a, b, s = rng.random() * 0.6, rng.random() * 0.4, 0.8 + rng.random() * 0.4
                lin = s * np.array([[np.cos(a), -np.sin(a), 0], [np.sin(a), np.cos(a), 0], [0, 0, 1]]) @ \
                    np.array([[1, 0, 0], [0, np.cos(b), -np.sin(b)], [0, np.sin(b), np.cos(b)]])
                t = rng.random(3) * 4 - 2
                coeffs = np.hstack([lin, t[:, None]])
                voi = Cuboid(1, 0, 2, 12, 12, 7) if k == 2 else Cuboid(0, 0, 0, w, h, d)
                inv = np.linalg.inv(lin)
                out = (11, 13, 15)
                for order in (0, 1):
                    dst = source(dtype, out, rng)
                    before = dst.copy()
                    warp(src, coeffs, voi, order, dst)
                    # Source point of every destination voxel, axes x, y, z.
                    zz, yy, xx = np.meshgrid(*[np.arange(n, dtype=np.float64) for n in out], indexing="ij")
                    q = np.stack([xx - t[0], yy - t[1], zz - t[2]])
                    pts = np.tensordot(inv, q, axes=1)
                    # scipy: input (z, y, x) = matrix @ output (z, y, x) + offset.
                    rev = inv[::-1, ::-1]
                    want = ndimage.affine_transform(src.astype(np.float64), rev, offset=-rev @ t[::-1],
                                                    output_shape=out, order=order, mode="nearest")
                    m = inside(list(pts), voi, src.shape)
                    # Points within rounding of a bound may fall either side.
                    m_strict = inside([p + 1e-9 for p in pts], voi, src.shape) & inside([p - 1e-9 for p in pts], voi,
                                                                                         src.shape)
                    self.assertTrue(m_strict.any())
                    if order == 0:
                        sel = m_strict & away_from_ties(list(pts))
                        np.testing.assert_array_equal(dst[sel], want[sel].astype(dtype))
                    else:
                        err = np.abs(dst[m_strict].astype(np.float64) - want[m_strict])
                        self.assertLessEqual(err.max(), TOL[dtype], dtype)
                    outside = ~(inside([p - 1e-9 for p in pts], voi, src.shape) |
                                inside([p + 1e-9 for p in pts], voi, src.shape))
                    np.testing.assert_array_equal(dst[outside], before[outside])



def kernel(code, x):
    """The cubic kernel of a code at distances x >= 0, in double."""
    x = np.abs(x)
    near, far = x < 1, (x >= 1) & (x < 2)
    if code == 4:
        a, b = 0.5 * x**3 - x**2 - 0.5 * x + 1, -x**3 / 6 + x**2 - 11 * x / 6 + 1
    else:
        B, C = {5: (1.0, 0.0), 6: (0.0, 0.5), 7: (0.5, 0.3)}[code]
        a = ((12 - 9 * B - 6 * C) * x**3 + (-18 + 12 * B + 6 * C) * x**2 + (6 - 2 * B)) / 6
        b = ((-B - 6 * C) * x**3 + (6 * B + 30 * C) * x**2 + (-12 * B - 48 * C) * x + (8 * B + 24 * C)) / 6
    return np.where(near, a, np.where(far, b, 0.0))


def cubic_double(src, code, pts):
    """Separable cubic of src (D, H, W) at points (x, y, z arrays; float32
    values as the kernels see them) over the taps i - 1 .. i + 2."""
    i = [np.trunc(p).astype(np.int64) for p in pts]
    f = [p - k for p, k in zip(pts, i)]
    v = np.zeros(pts[0].shape)
    s = src.astype(np.float64)
    for a in range(-1, 3):
        for b in range(-1, 3):
            for c in range(-1, 3):
                w = kernel(code, a - f[0]) * kernel(code, b - f[1]) * kernel(code, c - f[2])
                v += w * s[i[2] + c, i[1] + b, i[0] + a]
    return v


def interior(pts, voi, shape):
    """Points whose taps make no axis a border axis: 1 <= i <= last - 2."""
    d, h, w = shape
    hi = (min(voi.x + voi.width, w) - 1, min(voi.y + voi.height, h) - 1, min(voi.z + voi.depth, d) - 1)
    m = inside(pts, voi, shape)
    for p, last in zip(pts, hi):
        i = np.trunc(p)
        m &= (i >= 1) & (i <= last - 2)
    return m


def cubic_tol(src):
    """The weights come from a table sampled every 1/100 voxel and
    interpolated linearly (an error up to h^2/8 |k''|, about 6e-5 a weight
    for Catmull-Rom), three weights a tap: 2e-4 of the largest sample, plus
    the rounding of the integer stores."""
    t = 2e-4 * float(np.abs(src.astype(np.float64)).max())
    return t if src.dtype == np.float32 else t + 0.5


class CubicAgainstScipyAndDouble(unittest.TestCase):
    def check(self, dst, before, pts, voi, src, code, dtype, scipy_want, mask=True):
        m = interior(pts, voi, src.shape) & mask
        self.assertTrue(m.any())
        want = cubic_double(src, code, [np.where(m, p, 1.0) for p in pts])
        if dtype != np.float32:
            # The integer stores saturate the negative lobes and the overshoot.
            want = np.clip(want, 0, np.iinfo(dtype).max)
            if scipy_want is not None:
                scipy_want = np.clip(scipy_want, 0, np.iinfo(dtype).max)
        err = np.abs(dst[m].astype(np.float64) - want[m])
        self.assertLessEqual(err.max(), cubic_tol(src), (dtype, code))
        if scipy_want is not None:
            err = np.abs(dst[m].astype(np.float64) - scipy_want[m])
            self.assertLessEqual(err.max(), cubic_tol(src), (dtype, code, "scipy"))
        out = ~inside(pts, voi, src.shape)
        np.testing.assert_array_equal(dst[out], before[out])

    def test_remap(self):
        rng = np.random.default_rng(21)
        for dtype in (np.uint8, np.uint16, np.float32):
            src = source(dtype, (9, 11, 13), rng)
            d, h, w = src.shape
            for voi in (Cuboid(0, 0, 0, w, h, d), Cuboid(2, 1, 3, 9, 100, 5)):
                out = (8, 10, 12)
                maps = [(rng.random(out) * (n + 2) - 1).astype(np.float32) for n in (w, h, d)]
                pts = [m.astype(np.float64) for m in maps]
                for code in (4, 5, 6, 7):
                    dst = source(dtype, out, rng)
                    before = dst.copy()
                    remap(src, maps, voi, None, dst, code)
                    sp = None
                    if code == 5:
                        sp = ndimage.map_coordinates(src.astype(np.float64), [pts[2], pts[1], pts[0]], order=3,
                                                     prefilter=False, mode="nearest")
                    self.check(dst, before, pts, voi, src, code, dtype, sp)

    def test_warp(self):
        rng = np.random.default_rng(22)
        for dtype in (np.uint8, np.uint16, np.float32):
            src = source(dtype, (10, 12, 14), rng)
            d, h, w = src.shape
            a, b, s = rng.random() * 0.6, rng.random() * 0.4, 0.8 + rng.random() * 0.4
            lin = s * np.array([[np.cos(a), -np.sin(a), 0], [np.sin(a), np.cos(a), 0], [0, 0, 1]]) @ \
                np.array([[1, 0, 0], [0, np.cos(b), -np.sin(b)], [0, np.sin(b), np.cos(b)]])
            t = rng.random(3) * 4 - 2
            coeffs = np.hstack([lin, t[:, None]])
            voi = Cuboid(0, 0, 0, w, h, d)
            inv = np.linalg.inv(lin)
            out = (11, 13, 15)
            zz, yy, xx = np.meshgrid(*[np.arange(n, dtype=np.float64) for n in out], indexing="ij")
            q = np.stack([xx - t[0], yy - t[1], zz - t[2]])
            pts = list(np.tensordot(inv, q, axes=1))
            # Away from integers by more than the rounding of the point.
            safe = np.ones(out, dtype=bool)
            for p in pts:
                safe &= np.abs(p - np.round(p)) > 1e-6
            rev = inv[::-1, ::-1]
            for code in (4, 5, 6, 7):
                dst = source(dtype, out, rng)
                before = dst.copy()
                warp(src, coeffs, voi, None, dst, code)
                sp = None
                if code == 5:
                    sp = ndimage.affine_transform(src.astype(np.float64), rev, offset=-rev @ t[::-1],
                                                  output_shape=out, order=3, prefilter=False, mode="nearest")
                self.check(dst, before, pts, voi, src, code, dtype, sp, safe)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=1)
