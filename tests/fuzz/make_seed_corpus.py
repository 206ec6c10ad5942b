#!/usr/bin/env python3
"""Writes the seed inputs of a fuzz target's stored corpus: deterministic
pseudo-random byte strings of assorted lengths (the targets read any input).
Inputs the fuzzer found worth keeping are added beside them by hand.

    python3 tests/fuzz/make_seed_corpus.py <target> [count]
"""
import os
import random
import sys

name = sys.argv[1]
count = int(sys.argv[2]) if len(sys.argv) > 2 else 32
out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus", name)
os.makedirs(out, exist_ok=True)
rng = random.Random(name)
for k in range(count):
    size = rng.choice([0, 1, 7, 16, 64, 200, 700, 1500, 4000])
    data = bytes(rng.getrandbits(8) for _ in range(size))
    with open(os.path.join(out, "seed-%02d" % k), "wb") as f:
        f.write(data)
