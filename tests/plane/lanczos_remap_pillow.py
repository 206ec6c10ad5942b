"""Lanczos-3 remap against Pillow's Lanczos resize of a float image.

Pillow upscales mode "F" images separably with the kernel sinc(x) sinc(x / 3)
over the taps within 3 pixels of the point, normalised per axis, in double
with a float32 intermediate.  Destination pixel i of an upscale by s maps to
the source coordinate (i + 0.5) / s - 0.5; where all six taps of both axes
lie inside the image (the Lanczos-3 inner path) both use the same window, so
the values agree to the inner path's table precision: within 1e-4 of the
sample range.  Runs through ctypes against the test-only library named by
ZELT_TEST_LIB; exits with 77 (skipped) when Pillow is not installed.
"""
import ctypes
import os
import sys
import unittest

import numpy as np

try:
    from PIL import Image
except ImportError:
    print("Pillow (python3-pil) is not installed: skipped")
    sys.exit(77)

LIB = ctypes.CDLL(os.environ["ZELT_TEST_LIB"])
FP = ctypes.POINTER(ctypes.c_float)
LIB.zeltTestRemapLanczos_32f_C1.argtypes = [FP, ctypes.c_int32, ctypes.c_int32, ctypes.c_int32, FP, FP, FP,
                                            ctypes.c_int32, ctypes.c_int32]
LIB.zeltTestRemapLanczos_32f_C1.restype = ctypes.c_int32


def ptr(a):
    return a.ctypes.data_as(FP)


def remap_upscale(src, scale):
    h, w = src.shape
    dh, dw = h * scale, w * scale
    xs = np.tile(((np.arange(dw) + 0.5) / scale - 0.5).astype(np.float32), (dh, 1))
    ys = np.tile(((np.arange(dh) + 0.5) / scale - 0.5).astype(np.float32)[:, None], (1, dw))
    xs, ys = np.ascontiguousarray(xs), np.ascontiguousarray(ys)
    dst = np.zeros((dh, dw), np.float32)
    src = np.ascontiguousarray(src, np.float32)
    st = LIB.zeltTestRemapLanczos_32f_C1(ptr(src), w, h, w * 4, ptr(xs), ptr(ys), ptr(dst), dw, dh)
    return st, dst, xs, ys


class PillowLanczos(unittest.TestCase):
    def test_interior_agrees(self):
        rng = np.random.default_rng(5)
        for (h, w, scale) in ((12, 16, 4), (20, 9, 3), (10, 10, 7)):
            src = rng.uniform(-1.0, 1.0, (h, w)).astype(np.float32)
            st, ours, xs, ys = remap_upscale(src, scale)
            self.assertEqual(st, 0)
            pil = np.asarray(Image.fromarray(src, mode="F").resize((w * scale, h * scale), Image.LANCZOS))
            ix = np.trunc(xs + np.float32(1e-7)).astype(np.int64)
            iy = np.trunc(ys + np.float32(1e-7)).astype(np.int64)
            inner = (ix >= 2) & (ix < w - 3) & (iy >= 2) & (iy < h - 3)
            self.assertGreater(int(inner.sum()), 0)
            err = np.abs(ours[inner].astype(np.float64) - pil[inner].astype(np.float64)).max()
            self.assertLessEqual(err, 1e-4 * 2.0, (h, w, scale, err))


if __name__ == "__main__":
    unittest.main()
