"""Cubic B-spline volume resize against scipy.ndimage.map_coordinates.

Mode 5 (B = 1, C = 0) is the cubic B-spline kernel; map_coordinates with
order=3 and prefilter=False applies the same kernel to the samples.  Both map
destination voxel d to (d + 0.5 - shift) / factor - 0.5.  They are compared
on the voxels whose 4 x 4 x 4 taps all lie inside the volume (scipy treats
the edges its own way): there they agree up to float32 rounding (32f) or the
integer conversion (8u, 16u).  Runs through ctypes against ZELT_LIB.
"""
import ctypes
import os
import unittest

import numpy as np
from scipy import ndimage

LIB = ctypes.CDLL(os.environ["ZELT_LIB"])
BSPLINE = 5


class VolumeSize(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int32), ("height", ctypes.c_int32), ("depth", ctypes.c_int32)]


class Cuboid(ctypes.Structure):
    _fields_ = [(n, ctypes.c_int32) for n in ("x", "y", "z", "width", "height", "depth")]


FUNCS = {np.dtype(np.float32): "zeltResize_32f_C1V", np.dtype(np.uint16): "zeltResize_16u_C1V",
         np.dtype(np.uint8): "zeltResize_8u_C1V"}
for fname in FUNCS.values():
    fn = getattr(LIB, fname)
    fn.argtypes = [ctypes.c_void_p, VolumeSize, ctypes.c_int32, ctypes.c_int32, Cuboid, ctypes.c_void_p,
                   ctypes.c_int32, ctypes.c_int32, Cuboid] + [ctypes.c_double] * 6 + [ctypes.c_int32,
                                                                                        ctypes.c_void_p]
    fn.restype = ctypes.c_int32
LIB.zeltResizeGetBufSize.argtypes = [Cuboid, Cuboid, ctypes.c_int32, ctypes.c_int32, ctypes.POINTER(ctypes.c_int32)]
LIB.zeltResizeGetBufSize.restype = ctypes.c_int32
LIB.zeltGetResizeCuboid.argtypes = [Cuboid, ctypes.POINTER(Cuboid)] + [ctypes.c_double] * 6 + [ctypes.c_int32]
LIB.zeltGetResizeCuboid.restype = ctypes.c_int32


def library_resize(src, factors, shifts):
    """Resizes all of src (D, H, W) into its destination cuboid."""
    d, h, w = src.shape
    voi = Cuboid(0, 0, 0, w, h, d)
    box = Cuboid()
    assert LIB.zeltGetResizeCuboid(voi, ctypes.byref(box), *factors, *shifts, BSPLINE) == 0
    dst = np.zeros((box.z + box.depth, box.y + box.height, box.x + box.width), dtype=src.dtype)
    size = ctypes.c_int32()
    assert LIB.zeltResizeGetBufSize(voi, box, 1, BSPLINE, ctypes.byref(size)) == 0
    buf = np.zeros(size.value, dtype=np.uint8)
    st = getattr(LIB, FUNCS[src.dtype])(src.ctypes.data, VolumeSize(w, h, d), src.strides[1], src.strides[0], voi,
                                        dst.ctypes.data, dst.strides[1], dst.strides[0], box, *factors, *shifts,
                                        BSPLINE, buf.ctypes.data)
    assert st == 0, st
    return dst[box.z:, box.y:, box.x:], box


def coordinates(box, factors, shifts, shape):
    """Source coordinates per axis (z, y, x) and the mask of interior voxels."""
    axes, inside = [], []
    for start, count, f, s, n in zip((box.z, box.y, box.x), (box.depth, box.height, box.width), factors[::-1],
                                     shifts[::-1], shape):
        c = (np.arange(start, start + count) + 0.5 - s) / f - 0.5
        axes.append(c)
        inside.append((c >= 1) & (c < n - 2))
    grid = np.meshgrid(*axes, indexing="ij")
    mask = inside[0][:, None, None] & inside[1][None, :, None] & inside[2][None, None, :]
    return grid, mask


class CubicBSplineAgainstScipy(unittest.TestCase):
    CASES = [((2.0, 2.0, 2.0), (0, 0, 0)), ((1.5, 0.5, 3.0), (0.5, -0.5, 0.25)), ((0.7, 1.0, 2.5), (0, 0.25, 0)),
             ((1.0, 1.0, 1.0), (0, 0, 0))]

    def check(self, dtype, scale, tol):
        rng = np.random.default_rng(11)
        src = (rng.random((10, 14, 19)) * scale).astype(dtype)
        for factors, shifts in self.CASES:
            got, box = library_resize(src, factors, shifts)
            grid, mask = coordinates(box, factors, shifts, src.shape)
            want = ndimage.map_coordinates(src.astype(np.float64), grid, order=3, prefilter=False, mode="nearest")
            self.assertTrue(mask.any())
            err = np.abs(got.astype(np.float64) - want)[mask]
            self.assertLessEqual(err.max(), tol, (dtype, factors, shifts))

    def test_float32(self):
        # Sums of 64 float32 products of values below 1000.
        self.check(np.float32, 1000.0, 2e-3)

    def test_uint16(self):
        # The interior truncates: below the exact value by less than 1.
        self.check(np.uint16, 60000.0, 1.0 + 1e-3)

    def test_uint8(self):
        self.check(np.uint8, 255.0, 1.0 + 1e-6)


if __name__ == "__main__":
    unittest.main()
