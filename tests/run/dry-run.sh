#!/usr/bin/env bash
# scripts/run.sh --dry-run says what a run would do and changes nothing: it builds nothing (no
# build/ folder, no call of the build or set-up script), makes no run folder and writes no
# setting, whether Tavrel was built before or not. The script runs from a copy of itself in a
# source tree of its own, where the build and set-up scripts only record that they were called.
#   dry-run.sh BIN_DIR
set -uo pipefail
here="$(cd "$(dirname "$0")/../.." && pwd)"
bin="$(cd "$1" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL ($case_name): $*"; failures=$((failures + 1)); }

tree="$work/tree"
mkdir -p "$tree/scripts"
cp "$here/scripts/run.sh" "$tree/scripts/run.sh"
for s in build.sh setup.sh; do
  printf '#!/bin/sh\necho "%s" >>"%s/called"\nexit 1\n' "$s" "$work" >"$tree/scripts/$s"
  chmod +x "$tree/scripts/$s"
done
snapshot() { (cd "$1" 2>/dev/null && for f in $(ls -A); do echo "$f $(md5sum <"$f")"; done); }

# dry_run NAME: runs the dry run on $tree/run (no TAVREL_BIN: the tree's own build, if any).
dry_run() {
  case_name="$1"
  before="$(snapshot "$tree/run")"
  out="$(env -u TAVREL_BIN TAVREL_RUN_DIR="$tree/run" "$tree/scripts/run.sh" --dry-run 2>&1)"
  status=$?
  [ "$status" -eq 0 ] || fail "status $status"
  [ ! -e "$work/called" ] || { fail "it called $(cat "$work/called")"; rm -f "$work/called"; }
  if [ -e "$tree/build" ] && [ ! -L "$tree/build/tavrel-settings" ]; then fail "it made build/"; fi
  ! grep -q "building Tavrel" <<<"$out" || fail "it says it builds"
  [ "$(snapshot "$tree/run")" = "$before" ] || fail "the run folder changed"
}
says() { grep -q -- "$1" <<<"$out" || fail "does not say \"$1\": $out"; }

# Never built, no run folder yet: the plan of a fresh run, and that a run builds first.
dry_run "never built, no folder"
[ ! -e "$tree/run" ] || fail "it made the run folder"
says "Tavrel is not built yet: a run builds it first"
says "a run would set DisplayMode=3 ComPort=99; this dry run changes nothing"
says "sign virtual on COM99, feed simulate"
says "would serve its web page on 127.0.0.1:8099"
# The plan comes before anything a run would start.
[ "$(grep -c '^run: ' <<<"$out")" -eq "$(wc -l <<<"$out")" ] || fail "it printed more than its plan: $out"

# A settings file and no build: nothing can read it yet, and the dry run says so.
mkdir -p "$tree/run"
"$bin/tavrel-settings" --dir "$tree/run" set-text IPAddress 192.168.1.20 >/dev/null
"$bin/tavrel-settings" --dir "$tree/run" set IPPort 50000 >/dev/null
"$bin/tavrel-settings" --dir "$tree/run" set ComPort 5 >/dev/null
dry_run "never built, settings file"
says "its settings file is read once Tavrel is built"

# Built before: its settings tool reads the file, and still nothing is built or written.
mkdir -p "$tree/build"
ln -s "$bin/tavrel-settings" "$tree/build/tavrel-settings"
dry_run "built before"
says "sign on COM5, feed none"
says "timing feed configured at 192.168.1.20:50000"

[ $failures -eq 0 ] && echo "dry runs change nothing"
exit $((failures > 0))
