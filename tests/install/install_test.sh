#!/bin/sh
# Installs the build into a scratch prefix, then builds and runs a consumer
# through find_package(zelt) and checks the pkg-config file.
set -eu
build="$1"; src="$2"; scratch="$build/install-test"
rm -rf "$scratch"
cmake --install "$build" --prefix "$scratch/prefix" >/dev/null
cmake -S "$src/tests/install/consumer" -B "$scratch/consumer" -G Ninja \
  -DCMAKE_PREFIX_PATH="$scratch/prefix" >/dev/null
cmake --build "$scratch/consumer" >/dev/null
"$scratch/consumer/consumer"
PKG_CONFIG_PATH="$scratch/prefix/lib/pkgconfig" pkg-config --libs zelt | grep -q -- "-lzelt"
test -f "$scratch/prefix/include/zelt.h"
