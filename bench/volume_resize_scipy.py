"""Runs bench/volume_resize_bench and scipy.ndimage.zoom (order 0 and 1,
single-threaded) on the same 256^3 volume and prints destination voxels per
second of both and their ratio.

usage: python3 bench/volume_resize_scipy.py BUILD_DIR/bench/zelt_volume_resize_bench [repeats]
"""
import json
import subprocess
import sys
import time

import numpy as np
from scipy import ndimage

N = 256


def volume(dtype):
    z, y, x = np.meshgrid(np.arange(N), np.arange(N), np.arange(N), indexing="ij")
    return ((x * 7 + y * 13 + z * 29) % 1000).astype(dtype)


def library_rates(binary):
    out = subprocess.run([binary, "--benchmark_format=json"], check=True, capture_output=True, text=True).stdout
    rates = {}
    for b in json.loads(out)["benchmarks"]:
        # Names look like BM_Resize<float>/factor10:15/mode:2/real_time.
        parts = b["name"].split("/")
        dtype = "float32" if "float" in parts[0] else "uint16"
        factor = int(parts[1].split(":")[1]) / 10.0
        mode = int(parts[2].split(":")[1])
        rates[(dtype, factor, mode)] = b["vox/s"]
    return rates


def scipy_rate(src, factor, order, repeats):
    best = None
    for _ in range(repeats):
        t = time.perf_counter()
        out = ndimage.zoom(src, factor, order=order, mode="nearest", grid_mode=True)
        dt = time.perf_counter() - t
        best = dt if best is None or dt < best else best
    return out.size / best


def main():
    binary = sys.argv[1]
    repeats = int(sys.argv[2]) if len(sys.argv) > 2 else 1
    lib = library_rates(binary)
    print(f"{'type':8} {'factor':>6} {'mode':>8} {'zelt Mvox/s':>12} {'scipy Mvox/s':>13} {'ratio':>7}")
    for dtype in ("uint16", "float32"):
        src = volume(dtype)
        for mode, order in ((1, 0), (2, 1)):
            for factor in (0.5, 1.5, 2.0):
                z = lib[(dtype, factor, mode)]
                s = scipy_rate(src, factor, order, repeats)
                name = "nearest" if mode == 1 else "linear"
                print(f"{dtype:8} {factor:6.1f} {name:>8} {z / 1e6:12.1f} {s / 1e6:13.1f} {z / s:7.1f}")


if __name__ == "__main__":
    main()
