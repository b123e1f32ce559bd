#!/usr/bin/env bash
# Builds the Debian package from a release tree, build/package (kept between runs, so a second
# run rebuilds only what changed), with Debian's hardening flags, and prints its path.
# Extra arguments go to cmake: the test command builds its tests in the same tree, so the
# package is made of the very objects the tests ran.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build/package"
jobs=${OSTREL_JOBS:-$(nproc)}
options=("$@")
[[ ${#options[@]} -gt 0 ]] || options=(-DOSTREL_TESTS=OFF -DOSTREL_BENCH=OFF)
# Without the checkout's path in the flags (dpkg's fixfilepath) and without debug information
# (the package is stripped), so that the compiler cache serves any clone of the sources.
export DEB_BUILD_MAINT_OPTIONS="hardening=+all reproducible=-fixfilepath,-fixdebugpath"
export DEB_CXXFLAGS_MAINT_STRIP=-g
# Debian's flags carry the optimisation (-O2): CMake's -O3 for Release would come after them.
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release "${options[@]}" \
  -DCMAKE_CXX_FLAGS_RELEASE=-DNDEBUG \
  -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)" \
  -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" >/dev/null
ninja -C "$build" -j"$jobs" >&2
rm -f "$build"/ostrel_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
ls "$build"/ostrel_*.deb
