#!/bin/sh
# Sets up, builds the x86-64 configuration and runs the library's main job:
# one ray-traced frame of the built-in scene, written to build/x64/frame.png.
# Extra arguments go to the example (--width, --height, --block, --threads,
# --triangles, --out).
set -eu
cd "$(dirname "$0")/.."
./scripts/setup.sh
cmake --preset x64 >/dev/null
cmake --build build/x64 --target zelt_raytrace_frame
./build/x64/examples/zelt_raytrace_frame --out build/x64/frame.png "$@"
