#!/usr/bin/env bash
# scripts/run.sh leaves a configured timing feed alone and simulates a race only when none is
# configured (or the configured one is the simulation it made itself last time).
#   feed-choice.sh BIN_DIR
set -uo pipefail
here="$(cd "$(dirname "$0")/../.." && pwd)"
export TAVREL_BIN="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0
# The folder's files with their bytes, to tell whether anything changed.
snapshot() { (cd "$1" && for f in $(ls -A); do echo "$f $(md5sum <"$f")"; done); }

# name | IPAddress | IPPort | remembered simulation | TAVREL_FEED | expected feed
cases=(
  "fresh folder|||||simulate"
  "feed on this laptop|127.0.0.1|50000|||none"
  "feed on the LAN|192.168.1.20|50000|||none"
  "address without port|192.168.1.20|0|||simulate"
  "earlier simulation|127.0.0.1|43269|127.0.0.1:43269||simulate"
  "operator moved the earlier one|127.0.0.1|50000|127.0.0.1:43269||none"
  "simulation asked for|192.168.1.20|50000||simulate|simulate"
)
for c in "${cases[@]}"; do
  IFS='|' read -r name addr port remembered feed expected <<<"$c"
  dir="$work/$name"
  mkdir -p "$dir"
  [ -n "$addr" ] && "$TAVREL_BIN/tavrel-settings" --dir "$dir" set-text IPAddress "$addr"
  [ -n "$port" ] && "$TAVREL_BIN/tavrel-settings" --dir "$dir" set IPPort "$port"
  [ -n "$remembered" ] && echo "$remembered" >"$dir/.simulated-feed"
  before="$(snapshot "$dir")"
  out="$(TAVREL_RUN_DIR="$dir" TAVREL_FEED="$feed" "$here/scripts/run.sh" --dry-run 2>&1)"
  status=$?
  if [ $status -ne 0 ] || ! grep -q "feed $expected\$" <<<"$out"; then
    echo "FAIL $name: expected feed $expected, status $status:"; echo "$out"; failures=$((failures + 1))
  fi
  # The dry run touches no feed setting.
  got="$("$TAVREL_BIN/tavrel-settings" --dir "$dir" get IPAddress):$("$TAVREL_BIN/tavrel-settings" --dir "$dir" get IPPort)"
  if [ "$got" != "$addr:${port:-0}" ]; then
    echo "FAIL $name: the feed settings changed to $got"; failures=$((failures + 1))
  fi
  # Nor any other: the folder is byte for byte as it was.
  if [ "$(snapshot "$dir")" != "$before" ]; then
    echo "FAIL $name: the dry run changed the folder:"; diff <(echo "$before") <(snapshot "$dir"); failures=$((failures + 1))
  fi
done

# A dry run for a folder that does not exist yet makes none, writes nothing, and says what a run
# would set there (the first run's display mode, the virtual sign's port).
fresh="$work/not-yet"
out="$(TAVREL_RUN_DIR="$fresh" "$here/scripts/run.sh" --dry-run 2>&1)"
status=$?
if [ $status -ne 0 ] || ! grep -q "sign virtual on COM99, feed simulate\$" <<<"$out"; then
  echo "FAIL no folder yet: status $status:"; echo "$out"; failures=$((failures + 1))
fi
[ ! -e "$fresh" ] || { echo "FAIL no folder yet: the dry run made $fresh: $(ls -A "$fresh")"; failures=$((failures + 1)); }
grep -q "would set DisplayMode=3 ComPort=99" <<<"$out" || { echo "FAIL no folder yet: not said what a run sets:"; echo "$out"; failures=$((failures + 1)); }

# The help explains the environment and how long the simulated race runs.
help="$("$here/scripts/run.sh" --help)" || { echo "FAIL run.sh --help status $?"; failures=$((failures + 1)); }
for word in TAVREL_SIGN_PORT TAVREL_FEED_SPEED TAVREL_FEED TAVREL_RUN_DIR "16 minutes" "Use Data Feed"; do
  grep -q "$word" <<<"$help" || { echo "FAIL run.sh --help does not mention $word"; failures=$((failures + 1)); }
done

[ $failures -eq 0 ] && echo "all feed choices right"
exit $((failures > 0))
