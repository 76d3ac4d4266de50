#!/usr/bin/env bash
# Builds the Debian packages of Tavrel: installs what building needs (scripts/setup.sh), builds a
# release in build-package/ (or BUILD_DIR) without the tests and benchmarks, with Debian's
# hardening flags, and makes tavrel-headless_<version>_<arch>.deb (the machine at the sign),
# tavrel_... (the console with its window) and tavrel-script_... there with cpack. Prints their
# paths; install with `sudo apt install ./build-package/tavrel-headless_...deb` (and tavrel_...).
set -euo pipefail
case "${1:-}" in
  "") ;;
  -h|--help) sed -n '2,6s/^# \{0,1\}//p' "$0"; echo "Usage: scripts/package.sh"; exit 0 ;;
  *) echo "package: unknown argument: $1 (usage: scripts/package.sh)" >&2; exit 2 ;;
esac
here="$(cd "$(dirname "$0")/.." && pwd)"
"$here/scripts/setup.sh"
build="${BUILD_DIR:-$here/build-package}"
# Stack protector, fortified C library calls, relocations read-only and bound at start. They
# reach the compiler the first time the folder is configured.
eval "$(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --export=sh)"
export CXXFLAGS="${CPPFLAGS:-} ${CXXFLAGS:-}" # CMake reads no CPPFLAGS
BUILD_DIR="$build" BUILD_TARGETS="tavrel-installable" "$here/scripts/build.sh" \
  -DCMAKE_BUILD_TYPE=Release -DTAVREL_TESTS=OFF -DTAVREL_BENCH=OFF
rm -f "$build"/tavrel_*.deb "$build"/tavrel-headless_*.deb "$build"/tavrel-script_*.deb
(cd "$build" && cpack -G DEB > cpack.log 2>&1) || { cat "$build/cpack.log"; exit 1; }
ls "$build"/tavrel-headless_*.deb "$build"/tavrel_*.deb "$build"/tavrel-script_*.deb
