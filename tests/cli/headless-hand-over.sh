#!/usr/bin/env bash
# `tavrel --headless ...` is tavrel-headless ...: tavrel hands over to the tavrel-headless in its
# own folder with every other argument, wherever --headless stands; without one there it says
# so and ends with 127 (126 for one that cannot be run), and starts nothing.
#   headless-hand-over.sh BUILD_DIR VERSION
set -u
build="$1"
version="$2"
fails=0
fail() { echo "FAIL: $*"; fails=$((fails + 1)); }
# expect WHAT STATUS PATTERN COMMAND...: the command ends with STATUS and says (stdout and
# stderr) something matching the extended regular expression PATTERN.
expect() {
  local what="$1" status="$2" pattern="$3"
  shift 3
  local said rc
  said="$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$@" 2>&1)"
  rc=$?
  if [ "$rc" -ne "$status" ] || ! printf '%s\n' "$said" | grep -Eq "$pattern"; then
    fail "$what: status $rc (not $status), said: $said"
  else
    echo "ok: $what"
  fi
}
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT

expect "its version" 0 "^tavrel-headless $version\$" "$build/tavrel" --headless --version
expect "its help, --headless last" 0 "^Usage: tavrel-headless " "$build/tavrel" --data-dir "$tmp/x" -help -headless
expect "its refusal of a word it does not know" 2 "^tavrel-headless: unknown argument: --frobnicate\$" \
  "$build/tavrel" --headless --frobnicate
expect "its reading of --data-dir" 2 "^tavrel-headless: --data-dir needs a folder\$" "$build/tavrel" --headless --data-dir=
# With a folder that holds no settings it refuses to start, as tavrel-headless does.
expect "its start in the folder given" 1 "not starting: .*$tmp/run" "$build/tavrel" --headless --data-dir "$tmp/run"

# tavrel alone in a folder.
mkdir "$tmp/alone"
cp "$build/tavrel" "$tmp/alone/tavrel"
expect "no tavrel-headless beside it" 127 \
  "^tavrel: --headless runs tavrel-headless beside tavrel, and there is none: $tmp/alone/tavrel-headless: No such file" \
  "$tmp/alone/tavrel" --headless --data-dir "$tmp/alone-run"
[ -e "$tmp/alone-run" ] && fail "tavrel made the data folder without tavrel-headless"
: > "$tmp/alone/tavrel-headless"
chmod 644 "$tmp/alone/tavrel-headless"
expect "a tavrel-headless that cannot be run" 126 "cannot be run: $tmp/alone/tavrel-headless: Permission denied" \
  "$tmp/alone/tavrel" --headless
[ "$fails" -eq 0 ] || exit 1
