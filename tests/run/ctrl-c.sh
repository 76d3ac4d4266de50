#!/usr/bin/env bash
# Ctrl+C on scripts/run.sh without a display: the console closes and saves its settings before
# the virtual display goes away, and the script ends with status 0. On the way, the virtual
# sign's web page (on a free port here) follows the console.
#   ctrl-c.sh BIN_DIR
set -uo pipefail
here="$(cd "$(dirname "$0")/../.." && pwd)"
for tool in Xvfb xdotool setsid; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed (scripts/setup.sh installs it)"; exit 0; }
done
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
out="$work/out"
# A session of its own, so the interrupt reaches run.sh and its children as a terminal's would,
# and nothing else.
env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM TAVREL_BIN="$1" TAVREL_RUN_DIR="$work/run" TAVREL_SIGN_HTTP=127.0.0.1:0 \
  setsid bash -c 'echo $$ >"$1"; exec "$2"' _ "$work/pgid" "$here/scripts/run.sh" >"$out" 2>&1 &
runner=$!
# Once the virtual sign shows the console's first command, the console is up and listening
# for the interrupt.
for _ in $(seq 1 600); do
  grep -q "DISPLAY BOTH" "$out" 2>/dev/null && break
  kill -0 "$runner" 2>/dev/null || break
  sleep 0.1
done
if ! grep -q "DISPLAY BOTH" "$out"; then
  echo "FAIL: the console did not come up:"; cat "$out"; kill -- -"$(cat "$work/pgid")" 2>/dev/null; exit 1
fi
failures=0
# The page's board, read over HTTP as a browser would: it has the console's first command.
webport="$(grep -oE "live web page: http://127\.0\.0\.1:[0-9]+/" "$out" | grep -oE '[0-9]+/$' | tr -d /)"
board=""
if [ -n "$webport" ] && exec 3<>"/dev/tcp/127.0.0.1/$webport"; then
  printf 'GET /board.json HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n\r\n' >&3
  board="$(timeout 10 cat <&3)"
  exec 3<&-
fi
grep -q '"display":"BOTH"' <<<"$board" || { echo "FAIL: the sign's web page did not follow the console: ${board:-no page}"; failures=$((failures + 1)); }
kill -INT -- -"$(cat "$work/pgid")"
status=0
wait "$runner" || status=$?
[ "$status" -eq 0 ] || { echo "FAIL: run.sh ended with status $status"; failures=$((failures + 1)); }
if grep -q "X11 connection broke" "$out"; then echo "FAIL: the display went first"; failures=$((failures + 1)); fi
# Saved at close: every key start-up reads is in the file, none reads as a default any more
# (AutoReconnect is stored only once the operator sets it).
defaults="$("$1/tavrel-settings" --dir "$work/run" list | grep -v "^AutoReconnect " | grep -c "(default)")"
[ "$defaults" = 0 ] || { echo "FAIL: the console's settings were not saved"; failures=$((failures + 1)); }
[ $failures -eq 0 ] || { echo "--- run.sh said:"; tail -n 40 "$out"; exit 1; }
echo "console closed and saved before the display went; status 0"
