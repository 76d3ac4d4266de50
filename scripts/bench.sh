#!/usr/bin/env bash
# Builds the benchmarks in build/ (or BUILD_DIR) and runs them; each prints its own table.
# The feed benchmark replays ../shared/feeds (or TAVREL_SHARED) when it is there.
# Extra arguments go to every benchmark (bench_feed: --samples N, --idle SECONDS).
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$here/build}"
if [ ! -f "$build/build.ninja" ]; then
  "$here/scripts/setup.sh"
  mkdir -p "$build"
  tests=()
  dpkg-query -W -f='${Status}' libgtest-dev 2>/dev/null | grep -q "install ok installed" || tests=(-DTAVREL_TESTS=OFF)
  cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${tests[@]}" > "$build/configure.log" 2>&1 \
    || { cat "$build/configure.log"; exit 1; }
fi
export QT_QPA_PLATFORM=offscreen
export TAVREL_SHARED="${TAVREL_SHARED:-$here/../shared}"
benches=()
for src in "$here"/bench/*.cpp; do
  benches+=("$(basename "$src" .cpp)")
done
cmake --build "$build" -j"$(nproc)" --target "${benches[@]}"
for b in "${benches[@]}"; do
  echo "== $b"
  "$build/bench/$b" "$@"
done
