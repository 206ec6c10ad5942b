#!/bin/sh
# Sets up, builds every configuration (x86-64, 32-bit x86, x86-64 under the
# sanitizers) and runs the whole test suite of each.  Fails when any test does.
set -eu
cd "$(dirname "$0")/.."
./scripts/setup.sh
for preset in x64 x86 asan; do
  echo "=== $preset ==="
  cmake --preset "$preset" >/dev/null
  cmake --build "build/$preset"
  ctest --preset "$preset"
done
echo "all configurations passed"
