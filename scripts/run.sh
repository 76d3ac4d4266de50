#!/usr/bin/env bash
# Installs what is missing, builds Tavrel and runs the console in run/ (settings live there as
# Tavrel.VIP). With no sign port configured, the virtual sign (tavrel-sign) stands in on COM99;
# with no timing feed configured, tavrel-feed simulates a race on loopback and the console
# follows it. Without a display the console runs on a virtual display (Xvfb) and the virtual
# sign draws its board as text in this terminal.
#
# Environment: TAVREL_RUN_DIR (default run/), TAVREL_FEED=simulate|none|FILE (default: simulate
# when no feed is configured; FILE replays a capture), TAVREL_FEED_SPEED (simulated race speed-up,
# default 4), TAVREL_SIGN_PORT (default 99).
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
BUILD_TARGETS="tavrel tavrel-sign tavrel-feed tavrel-settings" "$here/scripts/build.sh"
bin="$here/build"
run="${TAVREL_RUN_DIR:-$here/run}"
mkdir -p "$run"
settings() { "$bin/tavrel-settings" --dir "$run" "$@"; }
# A first run shows laps and time on the sign (display mode Both); later runs keep the
# operator's choice.
[ -e "$run/Tavrel.VIP" ] || settings set DisplayMode 3
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
}
trap cleanup EXIT INT TERM

headless=0
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  headless=1
  echo "run: no display here (DISPLAY and WAYLAND_DISPLAY are unset)."
  echo "run: the console runs on a virtual display (Xvfb); the sign's board is drawn below as text."
fi

# Sign: the virtual sign whenever no port is chosen, or the virtual one was chosen before.
port="$(settings get ComPort 2>/dev/null || echo 0)"
sign_port="${TAVREL_SIGN_PORT:-99}"
virtual_sign=0
if [ "$port" = "0" ] || [ "$port" = "$sign_port" ]; then
  virtual_sign=1
  settings set ComPort "$sign_port"
  settings get Baud >/dev/null 2>&1 || settings set Baud 9600
fi

# Feed: simulate a race unless a real server is configured.
feed_mode="${TAVREL_FEED:-}"
ipport="$(settings get IPPort 2>/dev/null || echo 0)"
ipaddr="$(settings get IPAddress 2>/dev/null || echo 0)"
if [ -z "$feed_mode" ]; then
  if [ "$ipport" = "0" ] || [ "$ipaddr" = "127.0.0.1" ] || [ "$ipaddr" = "0" ]; then feed_mode=simulate; else feed_mode=none; fi
fi
if [ "$feed_mode" != "none" ]; then
  feedlog="$run/tavrel-feed.log"
  : >"$feedlog"
  if [ "$feed_mode" = "simulate" ]; then
    "$bin/tavrel-feed" --simulate --speed "${TAVREL_FEED_SPEED:-4}" --port 0 >>"$feedlog" 2>&1 &
  else
    "$bin/tavrel-feed" --port 0 --loop "$feed_mode" >>"$feedlog" 2>&1 &
  fi
  pids+=($!)
  feedport=""
  for _ in $(seq 1 50); do
    feedport="$(grep -oE 'listening on [0-9.]+:[0-9]+' "$feedlog" 2>/dev/null | head -n1 | sed 's/.*://')" || true
    [ -n "$feedport" ] && break
    sleep 0.1
  done
  if [ -z "$feedport" ]; then echo "run: tavrel-feed did not start:"; cat "$feedlog"; exit 1; fi
  settings set-text IPAddress 127.0.0.1
  settings set IPPort "$feedport"
  settings set Automatic 1
  echo "run: simulated timing feed on 127.0.0.1:$feedport (log: $feedlog)"
fi

start_sign() { # extra args
  "$bin/tavrel-sign" --port "$sign_port" --dir "$run" "$@" &
  pids+=($!)
  for _ in $(seq 1 50); do [ -e "$run/COM$sign_port" ] && return 0; sleep 0.1; done
  echo "run: the virtual sign did not publish COM$sign_port"; exit 1
}

if [ "$headless" = 0 ]; then
  [ "$virtual_sign" = 1 ] && start_sign && echo "run: virtual sign on COM$sign_port; click \"Open Port\" in the console to drive it."
  cd "$run"
  "$bin/tavrel"
  exit 0
fi

# No display: console on Xvfb; Open Port is pressed for you, since nobody can click there.
if [ "$virtual_sign" = 1 ]; then start_sign --text; fi
xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
  cd "$1"
  "$2/tavrel" &
  console=$!
  wid="$(timeout 10 xdotool search --sync --name "^Tavrel$" | head -n1)"
  if [ -n "$wid" ] && [ "$3" = 1 ]; then
    sleep 0.5
    # "Open Port" stands at 8,18 (43 x 16 dialog units): click its middle.
    xdotool mousemove --window "$wid" 59 52 click 1
  fi
  wait "$console"
' _ "$run" "$bin" "$virtual_sign"
