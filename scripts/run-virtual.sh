#!/usr/bin/env bash
# Builds the tools and starts the desktop tool on the built-in virtual frame. On a machine
# without a display it says so and shows the command-line tool on the same frame instead: the
# frame's identity, a firmware update through its boot loader, the new identity.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh" --gui
build="$root/build/release"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DOSTREL_TESTS=OFF -DOSTREL_BENCH=OFF >/dev/null
ninja -C "$build" ostrel ostrel-mkimage ostrel-test

if [[ -n "${DISPLAY:-}" || -n "${WAYLAND_DISPLAY:-}" ]]; then
  exec "$build/ostrel-test" --frame virtual "$@"
fi
echo "run-virtual: no display (DISPLAY and WAYLAND_DISPLAY are unset), so the desktop tool"
echo "run-virtual: cannot open its window; here is the command-line tool on the virtual frame."
echo

# One virtual frame for every step: served on a socket so that it keeps its state.
work=$(mktemp -d)
trap 'kill "$server" 2>/dev/null || true; rm -rf "$work"' EXIT
"$build/ostrel" virtual-frame --listen "$work/frame.sock" --profile 4401 &
server=$!
for _ in $(seq 50); do [[ -S "$work/frame.sock" ]] && break; sleep 0.1; done

export OSTREL_FRAME="socket:$work/frame.sock"
"$build/ostrel" info
echo
"$build/ostrel-mkimage" --release 0x1809 --version 4402 "$work/firmware.bin"
"$build/ostrel" firmware update "$work/firmware.bin"
# The frame boots its new firmware and comes back on the bus.
for _ in $(seq 50); do "$build/ostrel" list 2>/dev/null | grep -q ' frame$' && break; sleep 0.1; done
echo
"$build/ostrel" info
