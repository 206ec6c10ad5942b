"""Volume filter against a numpy model with int64 sums.

The model forms the convolution sum of every voxel exactly in int64 and
rounds it as the path the kernel takes does: the packed paths as 32-bit sums
(a rounding shift, or float32 times the float32 reciprocal), the float path
as float32 totals of exact row sums in kernel-step order, the 64-bit path
with an exact division.  Runs through ctypes against the shared library
named by ZELT_LIB.
"""
import ctypes
import os
import unittest

import numpy as np

LIB = ctypes.CDLL(os.environ["ZELT_LIB"])


class VolumeSize(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int32), ("height", ctypes.c_int32), ("depth", ctypes.c_int32)]


class Point3D(ctypes.Structure):
    _fields_ = [("x", ctypes.c_int32), ("y", ctypes.c_int32), ("z", ctypes.c_int32)]


LIB.zeltFilter_16s_C1PV.argtypes = [ctypes.c_void_p, ctypes.c_int32, ctypes.c_void_p, ctypes.c_int32, VolumeSize,
                                    ctypes.c_void_p, VolumeSize, Point3D, ctypes.c_int32, ctypes.c_void_p]
LIB.zeltFilter_16s_C1PV.restype = ctypes.c_int32
LIB.zeltFilterGetBufSize.argtypes = [VolumeSize, VolumeSize, ctypes.c_int32, ctypes.POINTER(ctypes.c_int32)]
LIB.zeltFilterGetBufSize.restype = ctypes.c_int32

PTR = ctypes.sizeof(ctypes.c_void_p)


def power_of_two(d):
    return d > 1 and d & (d - 1) == 0


def path(k, w):
    kd, kh, kw = k.shape
    cube = (kw, kh, kd) in ((3, 3, 3), (5, 5, 5))
    packed = k.min() >= -32767 and k.max() <= 32766 and int(k.sum()) <= 98301 and w >= 16
    if not cube:
        packed = packed and min(kw, kh, kd) >= 3
    if packed:
        return "wide" if int(np.abs(k).sum()) > 65535 else "packed"
    return "float" if cube else "wide"


def round_shift(s, shift):
    """s / 2^shift rounded half to even (int64, exact)."""
    q = s >> shift
    r2 = 2 * (s - (q << shift))
    d = 1 << shift
    return q + ((r2 > d) | ((r2 == d) & (q & 1 == 1)))


def model(padded, k, divisor):
    """Destination (D, H, W) from the margin-padded source and the kernel."""
    kd, kh, kw = k.shape
    d, h, w = (padded.shape[0] - kd + 1, padded.shape[1] - kh + 1, padded.shape[2] - kw + 1)
    p = padded.astype(np.int64)
    recip = np.float32(1) / np.float32(divisor)
    route = path(k, w)
    if route == "float":
        total = np.zeros((d, h, w), dtype=np.float32)
        for kk in range(kd):          # kernel steps from the kernel's end
            for jj in range(kh):
                t = np.zeros((d, h, w), dtype=np.int64)
                for ii in range(kw):
                    t += int(k[kd - 1 - kk, kh - 1 - jj, kw - 1 - ii]) * p[kk:kk + d, jj:jj + h, ii:ii + w]
                total = total + t.astype(np.float32)
        v = total * recip
        return np.clip(np.rint(np.clip(v, -32768, 32767)), -32768, 32767).astype(np.int16)
    s = np.zeros((d, h, w), dtype=np.int64)
    for kk in range(kd):
        for jj in range(kh):
            for ii in range(kw):
                s += int(k[kd - 1 - kk, kh - 1 - jj, kw - 1 - ii]) * p[kk:kk + d, jj:jj + h, ii:ii + w]
    if route == "packed":
        s = ((s + 2**31) % 2**32) - 2**31  # 32-bit sums
    if divisor == 1:
        out = s
    elif power_of_two(divisor):
        out = round_shift(s, divisor.bit_length() - 1)
    elif route == "packed":
        out = np.rint(np.clip(s.astype(np.float32) * recip, -32768, 32767))
    else:
        out = np.rint(s / np.float64(np.float32(divisor)))
    return np.clip(out, -32768, 32767).astype(np.int16)


def run(src, k, anchor, divisor, odd=False, flip=False):
    """Filters through the library: src is (D + kd - 1, H + kh - 1,
    W + kw - 1), its element [p, r, c] being the source voxel
    (c + ax - kw + 1, r + ay - kh + 1, p + az - kd + 1); it may be a view with
    negative row strides.  flip stores the destination rows bottom up."""
    kd, kh, kw = k.shape
    ax, ay, az = anchor
    d, h, w = (src.shape[0] - kd + 1, src.shape[1] - kh + 1, src.shape[2] - kw + 1)
    x0, y0, z0 = ax - kw + 1, ay - kh + 1, az - kd + 1
    base = src.ctypes.data  # element [0, 0, 0], also for negative strides
    s0, s1, s2 = src.strides
    # Element (0, 0) of source plane p, whatever the anchor; entry 0 of the
    # array is plane z0.
    planes = (ctypes.c_void_p * src.shape[0])(*[base + i * s0 - y0 * s1 - x0 * s2 for i in range(src.shape[0])])
    p_src = ctypes.addressof(planes) - z0 * PTR
    dst_store = np.full((d, h + 2, w + 8), 0x5A5A, dtype=np.int16)
    dst = dst_store[:, 1:h + 1, 4:w + 4]
    if flip:
        dst = dst[:, ::-1, :]
    dplanes = (ctypes.c_void_p * d)(*[dst.ctypes.data + z * dst.strides[0] for z in range(d)])
    size = ctypes.c_int32()
    assert LIB.zeltFilterGetBufSize(VolumeSize(w, h, d), VolumeSize(kw, kh, kd), 1, ctypes.byref(size)) == 0
    buf = np.zeros(size.value, dtype=np.uint8)
    kern = np.ascontiguousarray(k, dtype=np.int32)
    extra = 1 if odd else 0  # odd byte steps act as the even value below
    st = LIB.zeltFilter_16s_C1PV(p_src, s1 + extra, ctypes.addressof(dplanes), dst.strides[1] + extra,
                                 VolumeSize(w, h, d), kern.ctypes.data, VolumeSize(kw, kh, kd), Point3D(ax, ay, az),
                                 divisor, buf.ctypes.data)
    assert st == 0, st
    untouched = dst_store.copy()
    untouched[:, 1:h + 1, 4:w + 4] = 0x5A5A
    assert (untouched == 0x5A5A).all(), "written outside the destination"
    return np.array(dst)


class FilterAgainstNumpy(unittest.TestCase):
    # (kernel shape kd, kh, kw), anchor (ax, ay, az), divisor, odd steps, negative steps, w, coefficient bound
    CASES = [
        ((1, 1, 1), (0, 0, 0), 1, False, False, 23, 1),
        ((1, 1, 1), (1, 0, 0), 1, False, False, 23, 1),
        ((3, 3, 3), (1, 1, 1), 27, False, False, 40, 300),
        ((3, 3, 3), (0, 2, 1), 8, True, False, 17, 300),
        ((3, 3, 3), (-1, 3, 4), 6, False, True, 16, 300),
        ((3, 3, 3), (1, 1, 1), -7, True, True, 15, 300),     # float path
        ((3, 3, 3), (1, 1, 1), 14, False, False, 20, 40000),  # float path by range
        ((5, 5, 5), (2, 2, 2), 125, False, False, 33, 100),
        ((5, 5, 5), (4, 0, 3), 3, True, False, 15, 100),      # float path
        ((5, 5, 5), (6, -1, 2), 32, False, True, 16, 100),
        ((7, 7, 7), (3, 3, 3), 343, False, False, 24, 60),
        ((7, 7, 7), (0, 7, 1), 5, True, True, 17, 60),
        ((5, 3, 3), (1, 1, 2), 45, False, False, 19, 300),     # 3 x 3 x 5 (kd = 5)
        ((5, 3, 3), (-2, 1, 5), -4, True, True, 31, 300),
        ((3, 3, 2), (1, 1, 1), 30001, False, False, 19, 30000),  # 2 x 3 x 3: 64-bit sums
        ((3, 3, 2), (3, -1, 0), 4096, True, True, 26, 30000),
        ((3, 3, 3), (1, 1, 1), 30000, False, False, 16, 20000),   # magnitudes beyond 65535: 64-bit sums
    ]

    def test_cases(self):
        rng = np.random.default_rng(7)
        for n, (shape, anchor, divisor, odd, flip, w, bound) in enumerate(self.CASES):
            with self.subTest(shape=shape, anchor=anchor, divisor=divisor, odd=odd, flip=flip, w=w):
                kd, kh, kw = shape
                h, d = 5, 4
                k = rng.integers(-bound, bound + 1, size=shape)
                if shape == (1, 1, 1):
                    k[:] = 1
                if bound == 40000:
                    k.flat[3] = 32767
                # Mostly small sources, so that few voxels saturate; every
                # third case over the whole int16 range.
                amp = 32768 if n % 3 == 0 else 1200
                padded = rng.integers(-amp, amp, size=(d + kd - 1, h + kh - 1, w + kw - 1)).astype(np.int16)
                src = padded[:, ::-1, :] if flip else padded  # rows bottom up: negative source steps
                got = run(src, k, anchor, divisor, odd, flip)
                want = model(np.array(src), k, divisor)
                self.assertTrue((got == want).all(), np.argwhere(got != want)[:5])
                if amp < 32768:
                    self.assertLess((np.abs(got) == 32767).mean(), 0.5)

    def test_copy_and_shift(self):
        padded = np.arange(3 * 4 * 20, dtype=np.int16).reshape(3, 4, 20)
        one = np.ones((1, 1, 1), dtype=np.int64)
        self.assertTrue((run(padded, one, (0, 0, 0), 1) == padded).all())
        # Anchor (1, 0, 0): destination x receives source x + 1; the window
        # of 20 columns starts at x = 1.
        self.assertTrue((run(padded, one, (1, 0, 0), 1) == padded).all())


if __name__ == "__main__":
    unittest.main()
