#!/usr/bin/env bash
# Builds the tool and shows it working on the built-in virtual frame: the frame's identity,
# then a firmware update through its boot loader.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
build="$root/build/release"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DOSTREL_TESTS=OFF -DOSTREL_BENCH=OFF >/dev/null
ninja -C "$build" ostrel ostrel-mkimage

# One virtual frame for both steps: served on a socket so that it keeps its state.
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
