#!/usr/bin/env bash
# Builds the Debian package from a release tree, build/package (kept between runs, so a second
# run rebuilds only what changed), with Debian's hardening flags, and prints its path.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build/package"
jobs=${OSTREL_JOBS:-$(nproc)}
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DOSTREL_TESTS=OFF \
  -DOSTREL_BENCH=OFF \
  -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)" \
  -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" >/dev/null
ninja -C "$build" -j"$jobs" >/dev/null
rm -f "$build"/ostrel_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
ls "$build"/ostrel_*.deb
