#!/usr/bin/env bash
# Builds and runs every test: the unit and integration tests in the release tree the Debian
# package is made from, the same under address and undefined-behaviour sanitizers, the link,
# signal, settings, simulation, capture, records and station tests under the thread sanitizer,
# a short run of each fuzz target over its seed corpus, and the package's own checks. The records
# and station tests start a throw-away PostgreSQL server per build tree themselves (a ctest
# fixture around scripts/pg-test-server.sh) and stop it after them, also when they fail.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh" --gui
jobs=$(nproc)
fuzz_seconds=${OSTREL_FUZZ_SECONDS:-10}
export CTEST_OUTPUT_ON_FAILURE=1
# Paths relative to the checkout, so that another clone of the same sources (CI's) finds its
# objects in the compiler cache.
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=true
started=$SECONDS
phase() { echo "== $* (at $((SECONDS - started)) s)"; }

configure() {  # dir, extra cmake args...
  local dir=$1; shift
  cmake -S "$root" -B "$dir" -G Ninja "$@" >/dev/null
}

phase "tests, in the release tree the package is built from"
deb=$(OSTREL_JOBS=$jobs "$root/scripts/build-package.sh" -DOSTREL_TESTS=ON -DOSTREL_BENCH=ON \
  -DOSTREL_WERROR=ON)
ctest --test-dir "$root/build/package" -j"$jobs" --timeout 300

phase "the Debian package: checked, installed into a throw-away root, removed"
"$root/scripts/check-package.sh" "$deb"

phase "tests under address and undefined-behaviour sanitizers"
configure "$root/build/asan" -DCMAKE_BUILD_TYPE=Debug -DOSTREL_SANITIZE=address,undefined \
  -DOSTREL_BENCH=OFF
ninja -C "$root/build/asan" -j"$jobs"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir "$root/build/asan" -j"$jobs" --timeout 600

phase "link, signal, settings, simulation, capture, records and station tests under the thread sanitizer"
configure "$root/build/tsan" -DCMAKE_BUILD_TYPE=Debug -DOSTREL_SANITIZE=thread -DOSTREL_BENCH=OFF
ninja -C "$root/build/tsan" -j"$jobs" test_link test_transport test_virtualframe test_diagnostics test_config \
  test_simulation test_capture test_records test_station
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
  ctest --test-dir "$root/build/tsan" -L '^(link|transport|virtualframe|diagnostics|config|simulation|capture|records|station)$' -j"$jobs" --timeout 600

phase "fuzz targets, ${fuzz_seconds} s each"
configure "$root/build/fuzz" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
  -DOSTREL_FUZZ=ON -DOSTREL_TESTS=OFF -DOSTREL_BENCH=OFF -DOSTREL_GUI=OFF
ninja -C "$root/build/fuzz" -j"$jobs" fuzz_targets
for target in "$root"/build/fuzz/fuzz/fuzz_*; do
  name=$(basename "$target")
  corpus="$root/fuzz/corpus/${name#fuzz_}"
  scratch=$(mktemp -d)
  "$target" -max_total_time="$fuzz_seconds" -print_final_stats=0 -artifact_prefix="$scratch/" \
    "$scratch" "$corpus" \
    2>"$scratch.log" || { cat "$scratch.log"; exit 1; }
  echo "$name: no crash in ${fuzz_seconds} s"
  rm -rf "$scratch" "$scratch.log"
done

phase "all tests passed"
