#!/bin/sh
# The installed package works for a caller of this build's target:
#  1. installed into a scratch prefix, a consumer builds and runs through
#     find_package(zelt), and another one compiled and linked with nothing
#     but `pkg-config --cflags --libs zelt`;
#  2. the same from a staged install (DESTDIR) under the prefix /usr;
#  3. a library folder of two parts, Debian's multiarch lib/<triplet>: the
#     32-bit build installs there anyway; for the x86-64 build the staged
#     files are laid out under lib/x86_64-linux-gnu with the pkg-config file
#     written for that folder by the build's own rule;
#  4. when the other target's build exists, it is installed into the same
#     prefix, and both targets' consumers still work.
#   install_test.sh <build> <source> [<C flags of the target, e.g. -m32>]
set -eu
build="$1"; src="$2"; cflags="${3:-}"
scratch="$build/install-test"
rm -rf "$scratch"
mkdir -p "$scratch"
consumer="$src/tests/install/consumer"

libdir_of() { sed -n 's/^CMAKE_INSTALL_LIBDIR:PATH=//p' "$1/CMakeCache.txt"; }

# check <installed root> <library folder> <C flags> <tag> (sh has no local
# variables: the c_ names are the function's own)
check() {
  c_root="$1"; c_ld="$2"; c_flags="$3"; c_tag="$4"
  test -f "$c_root/include/zelt.h"
  pc="$c_root/$c_ld/pkgconfig"
  pcflags=$(PKG_CONFIG_PATH="$pc" PKG_CONFIG_LIBDIR="$pc" pkg-config --cflags --libs zelt)
  # shellcheck disable=SC2086  # the flags are lists of words
  cc $c_flags -std=c99 "$consumer/main.c" $pcflags -o "$scratch/pc-$c_tag"
  LD_LIBRARY_PATH="$c_root/$c_ld" "$scratch/pc-$c_tag"
  # CMake finds a multiarch package folder through the library architecture.
  arch=""
  case "$c_ld" in lib/*) arch="-DCMAKE_LIBRARY_ARCHITECTURE=${c_ld#lib/}" ;; esac
  cmake -S "$consumer" -B "$scratch/cmake-$c_tag" -G Ninja -DCMAKE_PREFIX_PATH="$c_root" \
    -DCMAKE_C_FLAGS="$c_flags" $arch >/dev/null
  cmake --build "$scratch/cmake-$c_tag" >/dev/null
  LD_LIBRARY_PATH="$c_root/$c_ld" "$scratch/cmake-$c_tag/consumer"
  echo "consumers of $c_tag in $c_root ($c_ld): pkg-config and CMake"
}

ld=$(libdir_of "$build")

# 1. A scratch prefix.
cmake --install "$build" --prefix "$scratch/prefix" >/dev/null
check "$scratch/prefix" "$ld" "$cflags" prefix

# 2. Staged under /usr.
DESTDIR="$scratch/stage" cmake --install "$build" --prefix /usr >/dev/null
check "$scratch/stage/usr" "$ld" "$cflags" stage

# 3. A multiarch library folder.
case "$ld" in
  lib/*) ;;  # already one (the staged install above)
  *)
    multi=lib/x86_64-linux-gnu
    root="$scratch/multiarch/usr"
    mkdir -p "$root/include" "$root/$multi/pkgconfig"
    cp "$scratch/stage/usr/include/zelt.h" "$root/include/"
    cp -P "$scratch/stage/usr/$ld"/lib* "$root/$multi/"
    cmake -DTEMPLATE="$src/cmake/zelt.pc.in" -DOUT="$root/$multi/pkgconfig/zelt.pc" -DPREFIX=/usr \
      -DLIBDIR="$multi" -DINCLUDEDIR=include -DVERSION=0 -P "$src/cmake/zelt_pc.cmake"
    # The CMake package's own files hold the folder depth; the pkg-config
    # consumer alone is checked here.
    pcflags=$(PKG_CONFIG_PATH="$root/$multi/pkgconfig" PKG_CONFIG_LIBDIR="$root/$multi/pkgconfig" \
      pkg-config --cflags --libs zelt)
    # shellcheck disable=SC2086
    cc $cflags -std=c99 "$consumer/main.c" $pcflags -o "$scratch/pc-multiarch"
    LD_LIBRARY_PATH="$root/$multi" "$scratch/pc-multiarch"
    echo "pkg-config consumer in $root ($multi)"
    ;;
esac

# 4. Both targets in one prefix.
case "$build" in
  */build/x86) peer="$src/build/x64"; peerflags="" ;;
  *) peer="$src/build/x86"; peerflags="-m32" ;;
esac
if [ -f "$peer/CMakeCache.txt" ] && ls "$peer"/src/libzelt.so* >/dev/null 2>&1; then
  peerld=$(libdir_of "$peer")
  if [ "$peerld" = "$ld" ]; then
    echo "both targets install into $ld: they cannot share a prefix" >&2
    exit 1
  fi
  cmake --install "$peer" --prefix "$scratch/prefix" >/dev/null
  check "$scratch/prefix" "$peerld" "$peerflags" peer
  check "$scratch/prefix" "$ld" "$cflags" again
fi
