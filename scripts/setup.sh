#!/bin/sh
# Installs the Debian 12 packages the build, the tests and the references
# need.  Run as root on a fresh machine; later runs install nothing new.
set -eu
PKGS="build-essential g++ g++-multilib cmake ninja-build pkg-config \
  googletest libgtest-dev libbenchmark-dev \
  libpng-dev libembree-dev python3 python3-numpy python3-scipy \
  binutils file clang libclang-rt-14-dev libomp-14-dev \
  libopencv-dev libinsighttoolkit5-dev \
  python3-pil"
missing=""
for p in $PKGS; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
if [ -n "$missing" ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends $missing
fi
