#!/bin/sh
# Sets up, builds the x86-64 configuration and runs the library's main job.
set -eu
cd "$(dirname "$0")/.."
./scripts/setup.sh
cmake --preset x64 >/dev/null
cmake --build build/x64 --target zelt_version_demo
./build/x64/examples/zelt_version_demo "$@"
