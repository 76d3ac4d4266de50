#!/usr/bin/env bash
# Ctrl+C on scripts/run.sh without a display: the console closes and saves its settings before
# the virtual display goes away, and the script ends with status 0. On the way, the virtual
# sign's web page (on a free port here) follows the console. A SIGTERM sent to the script alone
# (a service manager, a kill) ends everything the same way; that run replays a capture file,
# and the script says so.
#   ctrl-c.sh BIN_DIR
set -uo pipefail
here="$(cd "$(dirname "$0")/../.." && pwd)"
for tool in Xvfb xdotool setsid; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed (scripts/setup.sh installs it)"; exit 0; }
done
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL ($case_name): $*"; failures=$((failures + 1)); }

# Every process below one, children first or not.
descendants() {
  local child
  for child in $(pgrep -P "$1"); do echo "$child"; descendants "$child"; done
}
alive() { local state; state="$(ps -o stat= -p "$1" 2>/dev/null)" && [ -n "$state" ] && [ "${state:0:1}" != Z ]; }

# run_case NAME SIGNAL WHOM [VAR=VALUE...]: WHOM is "group" (the terminal's Ctrl+C reaches the
# script and everything it started) or "script" (the script's own process only).
run_case() {
  case_name="$1"
  local signal="$2" whom="$3"
  shift 3
  local dir="$work/$case_name"
  mkdir -p "$dir"
  local out="$dir/out"
  # A session of its own, so the interrupt reaches run.sh and its children as a terminal's would,
  # and nothing else.
  env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM TAVREL_BIN="$BIN" TAVREL_RUN_DIR="$dir/run" \
    TAVREL_SIGN_HTTP=127.0.0.1:0 "$@" \
    setsid bash -c 'echo $$ >"$1"; exec "$2"' _ "$dir/pgid" "$here/scripts/run.sh" >"$out" 2>&1 &
  local runner=$!
  # Once the virtual sign shows the console's first command, the console is up and listening
  # for the interrupt.
  for _ in $(seq 1 600); do
    grep -q "DISPLAY BOTH" "$out" 2>/dev/null && break
    kill -0 "$runner" 2>/dev/null || break
    sleep 0.1
  done
  if ! grep -q "DISPLAY BOTH" "$out"; then
    fail "the console did not come up:"; cat "$out"; kill -- -"$(cat "$dir/pgid")" 2>/dev/null; return
  fi
  local before=$failures
  # The page's board, read over HTTP as a browser would: it has the console's first command.
  local webport board=""
  webport="$(grep -oE "live web page: http://127\.0\.0\.1:[0-9]+/" "$out" | grep -oE '[0-9]+/$' | tr -d /)"
  if [ -n "$webport" ] && exec 3<>"/dev/tcp/127.0.0.1/$webport"; then
    printf 'GET /board.json HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n\r\n' >&3
    board="$(timeout 10 cat <&3)"
    exec 3<&-
  fi
  grep -q '"display":"BOTH"' <<<"$board" || fail "the sign's web page did not follow the console: ${board:-no page}"
  local started
  started="$(descendants "$runner")"
  if [ "$whom" = group ]; then kill "-$signal" -- -"$(cat "$dir/pgid")"; else kill "-$signal" "$runner"; fi
  local status=0 ended=0
  for _ in $(seq 1 300); do
    kill -0 "$runner" 2>/dev/null || { ended=1; break; }
    sleep 0.1
  done
  if [ "$ended" = 0 ]; then
    fail "run.sh still runs 30 s after SIG$signal"
    kill -KILL -- -"$(cat "$dir/pgid")" 2>/dev/null
  fi
  wait "$runner" || status=$?
  [ "$ended" = 0 ] || [ "$status" -eq 0 ] || fail "run.sh ended with status $status"
  if grep -q "X11 connection broke" "$out"; then fail "the display went first"; fi
  # Nothing it started is left: console, sign, feed, virtual display.
  local p left=""
  for p in $started; do alive "$p" && left+=" $p($(ps -o comm= -p "$p"))"; done
  [ -z "$left" ] || { fail "still running after run.sh ended:$left"; for p in $started; do kill "$p" 2>/dev/null; done; }
  # Saved at close: every key start-up reads is in the file, none reads as a default any more
  # (AutoReconnect, TimeOfDay and the panel's keys are stored only once set).
  local defaults
  defaults="$("$BIN/tavrel-settings" --dir "$dir/run" list | grep -Ev "^(AutoReconnect|TimeOfDay|Panel[A-Za-z]+) " |
    grep -c "(default)")"
  [ "$defaults" = 0 ] || fail "the console's settings were not saved"
  [ $failures -eq "$before" ] || { echo "--- run.sh said:"; tail -n 40 "$out"; }
}

BIN="$1"
run_case ctrl-c INT group

# A capture of a few records, replayed in a loop.
capture="$work/capture.txt"
printf '%s\n' '$A,"1234","7",111,"Ann","Lee","Club",1' '$F,16,"00:00:00","14:02:11","00:00:00","Green"' \
  '$G,1,"1234",1,"00:01:46.942"' '$F,15,"00:00:01","14:02:12","00:00:01","Green"' >"$capture"
run_case sigterm TERM script TAVREL_FEED="$capture"
grep -q "replays $capture" "$work/sigterm/out" || fail "the script did not say it replays $capture: $(grep 'timing feed' "$work/sigterm/out")"
! grep -q "simulated" "$work/sigterm/out" || fail "a replayed capture was called a simulated feed"

[ $failures -eq 0 ] || exit 1
echo "console closed and saved before the display went, on Ctrl+C and on SIGTERM to the script; status 0"
