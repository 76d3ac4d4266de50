#!/usr/bin/env bash
# Installs the Debian packages Tavrel needs to build and run it (Qt's HTTP server for the virtual
# sign's web page, Qt WebSockets for the test that drives a browser, dpkg-dev for the Debian
# package's dependencies, libsystemd-dev for the unattended console's word to systemd); with
# --test also those only the tests need (GoogleTest, clang and its sanitizer runtime, socat for
# the serial-bridge test, desktop-file-utils to check the desktop entry, locales for a
# decimal-comma locale, chromium to check the web page in a real browser, clang-format and
# clang-tidy for the layout and source checks, python3 for the check of the folder graph, lintian
# to check the Debian package, systemd for systemd-analyze to check the service unit, openssl to
# make the certificate of the panel's HTTPS test). Safe to run again: packages already present
# are not fetched a second time.
#
# Installing needs root. This script never calls sudo: run as an ordinary user it names the
# missing packages and the command to run as root, and fails.
set -euo pipefail
PACKAGES=(
  cmake ninja-build g++ pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-serialport-dev libgl-dev
  qt6-httpserver-dev qt6-websockets-dev dpkg-dev libsystemd-dev
  xvfb xauth xdotool fonts-dejavu-core fonts-dejavu-extra
)
TEST_PACKAGES=(
  libgtest-dev
  clang libclang-rt-dev clang-format clang-tidy
  socat desktop-file-utils locales python3
  chromium lintian systemd openssl
)
what=""
case "${1:-}" in
  "") ;;
  --test) what=" --test"; PACKAGES+=("${TEST_PACKAGES[@]}") ;;
  -h|--help)
    sed -n '2,14s/^# \{0,1\}//p' "$0"
    echo "Usage: scripts/setup.sh [--test]"
    exit 0 ;;
  *) echo "setup: unknown argument: $1 (usage: scripts/setup.sh [--test])" >&2; exit 2 ;;
esac
missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi
if [ "$(id -u)" -ne 0 ]; then
  echo "setup: these packages are missing: ${missing[*]}" >&2
  echo "setup: installing them needs root; run: sudo scripts/setup.sh$what" >&2
  exit 1
fi
echo "setup: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
log="$(mktemp)"
if ! { apt-get update -qq && apt-get install -y -qq --no-install-recommends "${missing[@]}"; } >"$log" 2>&1; then
  cat "$log" >&2
  echo "setup: apt-get failed" >&2
  exit 1
fi
rm -f "$log"
