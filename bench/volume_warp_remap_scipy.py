"""Runs bench/volume_warp_remap_bench (the library and, where it was built
with it, ITK's ResampleImageFilter) and scipy.ndimage (affine_transform and
map_coordinates, order 0, 1 and 3 without prefilter, single-threaded) on the
same 256^3 volume and mapping, and prints voxels per second of each and the
library's ratios.  The four cubic codes all stand beside scipy's order 3 and
ITK's B-spline (which ITK runs on all threads only).

usage: python3 bench/volume_warp_remap_scipy.py BUILD_DIR/bench/zelt_volume_warp_remap_bench [repeats]
"""
import json
import os
import subprocess
import sys
import tempfile
import time

import numpy as np
from scipy import ndimage

N = 256
NAMES = {1: "nearest", 2: "linear", 4: "lagrange", 5: "bspline", 6: "catmull-rom", 7: "bc-cubic"}


def volume(dtype):
    z, y, x = np.meshgrid(np.arange(N), np.arange(N), np.arange(N), indexing="ij")
    return ((x * 7 + y * 13 + z * 29) % 251).astype(dtype)


def inverse_mapping():
    """Destination (x, y, z) to source: the inverse of 10 degrees about z, then
    5 about x, then scale 0.9, about the centre."""
    a, b, s, c = np.radians(10), np.radians(5), 0.9, (N - 1) / 2
    rz = np.array([[np.cos(a), -np.sin(a), 0], [np.sin(a), np.cos(a), 0], [0, 0, 1]])
    rx = np.array([[1, 0, 0], [0, np.cos(b), -np.sin(b)], [0, np.sin(b), np.cos(b)]])
    lin = s * rx @ rz
    t = c - lin @ np.full(3, c)
    inv = np.linalg.inv(lin)
    return inv, -inv @ t


def library_rates(binary):
    with tempfile.TemporaryDirectory() as d:
        out = os.path.join(d, "runs.json")
        subprocess.run([binary, "--benchmark_out=" + out, "--benchmark_out_format=json"], check=True,
                       stdout=subprocess.DEVNULL)
        with open(out) as f:
            runs = json.load(f)["benchmarks"]
    rates = {}
    for b in runs:
        # Names look like BM_Warp<float>/mode:2/threads:0/min_time:0.500/real_time.
        parts = b["name"].split("/")
        what, t = parts[0][3:].split("<")
        dtype = "float32" if t.startswith("float") else "uint8"
        mode = int(parts[1].split(":")[1])
        threads = "1" if parts[2].endswith(":1") else "all"
        rates[(what, dtype, mode, threads)] = b["vox/s"]
    return rates


def best_rate(fn, repeats):
    best = None
    for _ in range(repeats):
        t = time.perf_counter()
        out = fn()
        dt = time.perf_counter() - t
        best = dt if best is None or dt < best else best
    return out.size / best


def main():
    binary = sys.argv[1]
    repeats = int(sys.argv[2]) if len(sys.argv) > 2 else 1
    lib = library_rates(binary)
    inv, off = inverse_mapping()
    # scipy's axes are z, y, x.
    matrix, offset = inv[::-1, ::-1], off[::-1]
    zz, yy, xx = np.meshgrid(*[np.arange(N, dtype=np.float64)] * 3, indexing="ij")
    pts = np.tensordot(inv, np.stack([xx, yy, zz]), axes=1) + off[:, None, None, None]
    coords = pts[::-1].astype(np.float32)
    del zz, yy, xx, pts
    print(f"{'':6} {'type':8} {'mode':11} {'threads':>7} {'zelt Mvox/s':>12} {'scipy Mvox/s':>13} {'ratio':>6}"
          f" {'ITK Mvox/s':>11} {'ratio':>6}")
    for dtype in ("uint8", "float32"):
        src = volume(dtype)
        for modes, order in (((1,), 0), ((2,), 1), ((4, 5, 6, 7), 3)):
            s_warp = best_rate(lambda: ndimage.affine_transform(src, matrix, offset=offset, order=order,
                                                                mode="constant", prefilter=False), repeats)
            s_remap = best_rate(lambda: ndimage.map_coordinates(src, coords, order=order, mode="constant",
                                                                prefilter=False), repeats)
            for mode in modes:
                for what, s in (("Warp", s_warp), ("Remap", s_remap)):
                    for threads in ("1", "all"):
                        z = lib[(what, dtype, mode, threads)]
                        itk = lib.get(("ItkResample", dtype, 5 if mode >= 4 else mode, threads))
                        name = NAMES[mode]
                        itk_text = f"{itk / 1e6:11.1f} {z / itk:6.2f}" if itk else f"{'-':>11} {'-':>6}"
                        print(f"{what:6} {dtype:8} {name:11} {threads:>7} {z / 1e6:12.1f} {s / 1e6:13.1f} "
                              f"{z / s:6.1f} {itk_text}")


if __name__ == "__main__":
    main()
