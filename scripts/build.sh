#!/usr/bin/env bash
# Installs what running needs, then configures and builds Tavrel in build/ (or the directory given
# as BUILD_DIR): everything, or only the targets named in BUILD_TARGETS. Extra arguments go to
# cmake's configure step.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
"$here/scripts/setup.sh"
build="${BUILD_DIR:-$here/build}"
mkdir -p "$build"
# The tests need GoogleTest, which only scripts/test.sh installs; running needs none of it.
tests=()
dpkg-query -W -f='${Status}' libgtest-dev 2>/dev/null | grep -q "install ok installed" || tests=(-DTAVREL_TESTS=OFF)
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${tests[@]}" "$@" > "$build/configure.log" 2>&1 \
  || { cat "$build/configure.log"; exit 1; }
targets=()
for t in ${BUILD_TARGETS:-}; do targets+=(--target "$t"); done
cmake --build "$build" -j"$(nproc)" "${targets[@]}"
