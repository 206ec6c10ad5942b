"""Trilinear volume resize against scipy.ndimage.map_coordinates(order=1).

Both map destination voxel d to the source coordinate (d + 0.5 - shift) /
factor - 0.5 and replicate the edge voxels (mode "nearest"), so they agree on
every voxel up to float32 rounding (32f) or the integer conversion (16u).
Runs through ctypes against the shared library named by ZELT_LIB.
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


ARGS = [ctypes.c_void_p, VolumeSize, ctypes.c_int32, ctypes.c_int32, Cuboid, ctypes.c_void_p, ctypes.c_int32,
        ctypes.c_int32, Cuboid] + [ctypes.c_double] * 6 + [ctypes.c_int32, ctypes.c_void_p]
for name in ("zeltResize_32f_C1V", "zeltResize_16u_C1V"):
    getattr(LIB, name).argtypes = ARGS
    getattr(LIB, name).restype = ctypes.c_int32
LIB.zeltResizeGetBufSize.argtypes = [Cuboid, Cuboid, ctypes.c_int32, ctypes.c_int32, ctypes.POINTER(ctypes.c_int32)]
LIB.zeltResizeGetBufSize.restype = ctypes.c_int32
LIB.zeltGetResizeCuboid.argtypes = [Cuboid, ctypes.POINTER(Cuboid)] + [ctypes.c_double] * 6 + [ctypes.c_int32]
LIB.zeltGetResizeCuboid.restype = ctypes.c_int32

LINEAR = 2


def resize(src, factors, shifts):
    """Resizes the whole of src (D, H, W) into its cuboid; returns it."""
    d, h, w = src.shape
    voi = Cuboid(0, 0, 0, w, h, d)
    box = Cuboid()
    fx, fy, fz = factors
    sx, sy, sz = shifts
    assert LIB.zeltGetResizeCuboid(voi, ctypes.byref(box), fx, fy, fz, sx, sy, sz, LINEAR) == 0
    dst = np.zeros((box.z + box.depth, box.y + box.height, box.x + box.width), dtype=src.dtype)
    size = ctypes.c_int32()
    assert LIB.zeltResizeGetBufSize(voi, box, 1, LINEAR, ctypes.byref(size)) == 0
    buf = np.zeros(size.value, dtype=np.uint8)
    fn = LIB.zeltResize_32f_C1V if src.dtype == np.float32 else LIB.zeltResize_16u_C1V
    st = fn(src.ctypes.data, VolumeSize(w, h, d), src.strides[1], src.strides[0], voi, dst.ctypes.data,
            dst.strides[1], dst.strides[0], box, fx, fy, fz, sx, sy, sz, LINEAR, buf.ctypes.data)
    assert st == 0, st
    return dst, box


def reference(src, box, factors, shifts):
    axes = []
    for start, count, f, s in zip((box.z, box.y, box.x), (box.depth, box.height, box.width), factors[::-1],
                                  shifts[::-1]):
        axes.append((np.arange(start, start + count) + 0.5 - s) / f - 0.5)
    grid = np.meshgrid(*axes, indexing="ij")
    return ndimage.map_coordinates(src.astype(np.float64), grid, order=1, mode="nearest")


class ResizeAgainstScipy(unittest.TestCase):
    CASES = [((2.0, 2.0, 2.0), (0, 0, 0)), ((1.5, 0.5, 3.0), (0.5, -0.5, 0.25)), ((0.3, 1.0, 2.5), (0, 0.25, 0))]

    def check(self, dtype, scale, tol):
        rng = np.random.default_rng(5)
        src = (rng.random((9, 13, 17)) * scale).astype(dtype)
        for factors, shifts in self.CASES:
            dst, box = resize(src, factors, shifts)
            got = dst[box.z:, box.y:, box.x:].astype(np.float64)
            want = reference(src, box, factors, shifts)
            self.assertEqual(got.shape, want.shape)
            err = np.abs(got - want)
            # The interior voxels (taps inside the volume on every axis) and
            # the whole box agree alike.
            self.assertLessEqual(err[1:-1, 1:-1, 1:-1].max(), tol, (factors, shifts))
            self.assertLessEqual(err.max(), tol, (factors, shifts))

    def test_float32(self):
        self.check(np.float32, 1000.0, 1e-3)

    def test_uint16(self):
        # Truncated or rounded to integers, from float32 sums of values up to 60000.
        self.check(np.uint16, 60000.0, 1.05)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=1)
