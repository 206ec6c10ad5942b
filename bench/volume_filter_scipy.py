"""Seconds scipy.ndimage.convolve takes (single-threaded, best of two) on the
volume filter benchmark's data: an int16 volume of the pattern
(x * 7 + y * 13 + z * 29) mod 1000 and the weights 1 + (i + j + k) mod 3
normalised by their sum.  bench/volume_filter_bench runs it for each kernel
and prints the ratios.

usage: python3 bench/volume_filter_scipy.py W H D KW KH KD
"""
import sys
import time

import numpy as np
from scipy import ndimage


def main():
    w, h, d, kw, kh, kd = (int(a) for a in sys.argv[1:7])
    z, y, x = np.meshgrid(np.arange(d), np.arange(h), np.arange(w), indexing="ij")
    v = ((x * 7 + y * 13 + z * 29) % 1000).astype(np.int16)
    k, j, i = np.meshgrid(np.arange(kd), np.arange(kh), np.arange(kw), indexing="ij")
    weights = 1.0 + (i + j + k) % 3
    weights /= weights.sum()
    best = None
    for _ in range(2):
        t = time.perf_counter()
        ndimage.convolve(v, weights, mode="nearest")
        dt = time.perf_counter() - t
        best = dt if best is None or dt < best else best
    print(best)


if __name__ == "__main__":
    main()
