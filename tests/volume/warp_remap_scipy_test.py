"""Volume remap and affine warp against scipy.ndimage.

The remap against map_coordinates and the warp against affine_transform,
order 0 (nearest, away from rounding ties) and order 1 (trilinear), on the
voxels whose source point lies inside the source region; the other voxels
must keep their values.  scipy maps output to input with the axes in the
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


def remap(src, maps, voi, order, dst):
    d, h, w = src.shape
    mx, my, mz = maps
    fn = getattr(LIB, "zeltRemap_%s_C1PV" % SUFFIX[src.dtype.type])
    st = fn(planes(src), VolumeSize(w, h, d), src.strides[1], voi, planes(mx), planes(my), planes(mz),
            mx.strides[1], planes(dst), dst.strides[1], VolumeSize(dst.shape[2], dst.shape[1], dst.shape[0]),
            order + 1)
    assert st == 0, st


def warp(src, coeffs, voi, order, dst):
    d, h, w = src.shape
    fn = getattr(LIB, "zeltWarpAffine_%s_C1PV" % SUFFIX[src.dtype.type])
    c = np.ascontiguousarray(coeffs, dtype=np.float64)
    dvoi = Cuboid(0, 0, 0, dst.shape[2], dst.shape[1], dst.shape[0])
    st = fn(planes(src), VolumeSize(w, h, d), src.strides[1], voi, planes(dst), dst.strides[1], dvoi,
            c.ctypes.data, order + 1, None)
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


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=1)
