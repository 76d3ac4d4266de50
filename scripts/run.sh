#!/usr/bin/env bash
# Installs what running needs, builds Tavrel and runs the console in run/ (settings live there as
# Tavrel.VIP). With no sign port chosen, the virtual sign (tavrel-sign) stands in on COM99; with
# no timing feed configured, tavrel-feed simulates a race on loopback and the console follows
# it. Without a display the console runs on a virtual display (Xvfb) and the virtual sign draws
# its board as text in this terminal. Ctrl+C closes the console (its settings are saved), then
# everything else.
#
# Environment:
#   TAVREL_RUN_DIR     folder the console runs in (default: run/ beside the scripts)
#   TAVREL_SIGN_PORT   COM number of the virtual sign (default 99). The virtual sign starts when
#                      the console has no sign port chosen, or has this one.
#   TAVREL_SIGN_HTTP   [ADDR:]PORT of the virtual sign's live web page (default 127.0.0.1:8099;
#                      0.0.0.0:8099 for a phone or tablet on the network; off for none). A port
#                      another program holds gives way to the next free one (the script says
#                      which), or to no page at all.
#   TAVREL_FEED        simulate | none | FILE. Default: simulate when no feed is configured
#                      (IPPort 0 or no IPAddress), none when one is (it is left as it is).
#                      simulate replaces a configured feed; FILE replays a capture, looping.
#                      From a feed the sign's time shows the leader's last lap time.
#   TAVREL_FEED_SPEED  speed-up of the simulated race (default 4). A race is 10 laps of 90 to
#                      100 s: some 16 minutes at speed 1, 4 minutes at the default 4.
#   TAVREL_BIN         run the programs in this folder (an install's bin/) instead of building
#
# A simulated race ends after its last car finishes; the connection then stays quiet. Clear and
# tick "Use Data Feed" in the console for a new race, or start this script again.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"

dry_run=0
case "${1:-}" in
  "") ;;
  -h|--help) sed -n '2,/^set -euo/s/^# \{0,1\}//p' "$0"; echo; echo "Usage: scripts/run.sh [--dry-run]"
             echo "  --dry-run  say what would start and which settings a run would change; builds and changes nothing"; exit 0 ;;
  --dry-run) dry_run=1 ;;
  *) echo "run: unknown argument: $1 (see scripts/run.sh --help)" >&2; exit 2 ;;
esac

run="${TAVREL_RUN_DIR:-$here/run}"
if [ -n "${TAVREL_BIN:-}" ]; then
  bin="$TAVREL_BIN"
elif [ "$dry_run" = 1 ]; then
  # A dry run builds nothing (nor makes build/): it uses what an earlier build left, if any.
  bin="$here/build"
  [ -x "$bin/tavrel-settings" ] ||
    echo "run: Tavrel is not built yet: a run builds it first (the first time takes a few minutes); this dry run builds nothing"
else
  bin="$here/build"
  [ -x "$bin/tavrel" ] || echo "run: building Tavrel; the first time takes a few minutes."
  # Everything the install rules take (every program, the icons, the manual pages), not only the
  # four programs a run starts: `cmake --install build` installs what is built and builds
  # nothing, so after a run it must find all of it.
  BUILD_TARGETS="tavrel-installable" "$here/scripts/build.sh"
fi
# A dry run changes nothing: no folder is made and no setting written.
[ "$dry_run" = 1 ] || mkdir -p "$run"
# The settings this run starts with. A folder without a settings file is a fresh one: every
# setting at its default (the keys table's: no sign port, no feed), read without the settings
# tool, so a dry run needs neither a folder nor a build for it. Where there is a file and no
# tool yet (a dry run before the first build), nothing can be read: "?".
settings_file="$run/Tavrel.VIP"
setting() { # NAME
  if [ -e "$settings_file" ]; then
    if [ -x "$bin/tavrel-settings" ]; then "$bin/tavrel-settings" --dir "$run" get "$1"; else echo "?"; fi
  else
    case "$1" in ComPort|IPPort) echo 0 ;; *) echo "" ;; esac
  fi
}
settings() { "$bin/tavrel-settings" --dir "$run" "$@"; }
# Would write a setting; a dry run only says so.
change() { if [ "$dry_run" = 1 ]; then planned+=("$2=$3"); else settings "$@"; fi; }
planned=()
# A first run shows laps and time on the sign (display mode Both); later runs keep the
# operator's choice.
[ -e "$settings_file" ] || change set DisplayMode 3

# Sign: the virtual sign whenever no port is chosen, or the virtual one was chosen before.
port="$(setting ComPort)"
if [ "$port" = "?" ]; then
  echo "run: dry run in $run: its settings file is read once Tavrel is built; the sign and the feed follow it"
  exit 0
fi
sign_port="${TAVREL_SIGN_PORT:-99}"
sign_http="${TAVREL_SIGN_HTTP-127.0.0.1:8099}"
[ "$sign_http" = off ] && sign_http=""
virtual_sign=0
if [ "$port" = "0" ] || [ "$port" = "$sign_port" ]; then
  virtual_sign=1
  [ "$port" = "$sign_port" ] || change set ComPort "$sign_port"
fi

# Feed: a configured feed (any address with a port) is the operator's and is left alone; the
# one this script made up for an earlier simulation is remembered, so it counts as not
# configured and the next run simulates again.
ipport="$(setting IPPort)"
ipaddr="$(setting IPAddress)"
ours="$run/.simulated-feed"
feed_mode="${TAVREL_FEED:-}"
if [ -z "$feed_mode" ]; then
  if [ "$ipport" = "0" ] || [ -z "$ipaddr" ] || [ "$(cat "$ours" 2>/dev/null)" = "$ipaddr:$ipport" ]; then
    feed_mode=simulate
  else
    feed_mode=none
    echo "run: timing feed configured at $ipaddr:$ipport; the console uses it (TAVREL_FEED=simulate replaces it)."
  fi
fi
if [ "$dry_run" = 1 ]; then
  [ "${#planned[@]}" = 0 ] || echo "run: a run would set ${planned[*]}; this dry run changes nothing"
  echo "run: dry run in $run: sign $([ "$virtual_sign" = 1 ] && echo "virtual on COM$sign_port" || echo "on COM$port"), feed $feed_mode"
  if [ "$virtual_sign" = 1 ] && [ -n "$sign_http" ]; then
    echo "run: the virtual sign would serve its web page on $sign_http"
  fi
  exit 0
fi

pids=()
xvfb_pid=""
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait "${pids[@]}" 2>/dev/null || true
  # The virtual display goes last, once nothing uses it any more.
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true; fi
}
# Also on a stop signal before the console runs: the script ends at once, and this stops what
# it had started.
trap cleanup EXIT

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
  echo "127.0.0.1:$feedport" >"$ours"
  if [ "$feed_mode" = "simulate" ]; then
    echo "run: simulated timing feed on 127.0.0.1:$feedport (log: $feedlog)"
  else
    echo "run: timing feed on 127.0.0.1:$feedport replays $feed_mode in a loop (log: $feedlog)"
  fi
fi

# The web page's next port: ADDR:PORT (or PORT) one higher.
next_http() { # ADDR:PORT | PORT
  local port="${1##*:}"
  if [ "$port" = "$1" ]; then echo $((port + 1)); else echo "${1%:*}:$((port + 1))"; fi
}

# The sign's messages go to a log: in a terminal its text board would draw over them. The web
# page is a convenience: a page port that another program holds (another run, a web server)
# does not stop the run. The next ports are tried (ten in all), and the page's address is
# printed as always; failing that, or for another reason the page cannot be served, the sign
# runs without it. Either way the script says why.
start_sign() { # extra args
  local signlog="$run/tavrel-sign.log" http=() url sign tries=0 why first="$sign_http"
  while :; do
    http=()
    [ -n "$sign_http" ] && http=(--http "$sign_http")
    : >"$signlog"
    "$bin/tavrel-sign" --port "$sign_port" --dir "$run" "${http[@]}" "$@" 2>>"$signlog" &
    sign=$!
    pids+=($sign)
    for _ in $(seq 1 50); do
      if [ -e "$run/COM$sign_port" ]; then
        url="$(grep -oE 'live board page at [^ ]+' "$signlog" | sed 's/.* at //')" || true
        [ -n "$url" ] && echo "run: the sign's live web page: $url (open it in a browser; TAVREL_SIGN_HTTP changes it)"
        return 0
      fi
      kill -0 "$sign" 2>/dev/null || break
      sleep 0.1
    done
    why="$(grep -oE 'cannot serve the web page on .*' "$signlog" | head -n1 | sed 's/^cannot serve the web page on //')" || true
    why="${why#"$sign_http: "}"
    if [ -z "$sign_http" ] || [ -z "$why" ] || kill -0 "$sign" 2>/dev/null; then
      echo "run: the virtual sign did not publish COM$sign_port:"; cat "$signlog"; exit 1
    fi
    tries=$((tries + 1))
    if [[ "$why" == *"in use"* ]] && [ "$tries" -lt 10 ]; then
      echo "run: the sign's web page cannot use $sign_http: another program holds it ($why); trying $(next_http "$sign_http")"
      sign_http="$(next_http "$sign_http")"
    elif [[ "$why" == *"in use"* ]]; then
      echo "run: the sign's web page found no free port from $first to $sign_http (other programs hold them); the virtual sign runs without it"
      sign_http=""
    else
      echo "run: the sign's web page cannot be served on $sign_http ($why); the virtual sign runs without it"
      sign_http=""
    fi
  done
}

# Ctrl+C reaches the console, which closes and saves its settings; the script waits for that
# and then stops the rest. A SIGTERM or SIGINT sent to this script alone (a service manager, a
# kill) is passed on to the console, which ends the same way; a second one from the terminal's
# Ctrl+C does no harm, the console ends once.
run_console() {
  (cd "$run" && exec "$bin/tavrel") &
  console=$!
  local status=0
  trap 'kill -TERM "$console" 2>/dev/null || true' INT TERM
  if [ "${1:-}" = click ]; then
    # Nobody can click on a virtual display: press "Open Port" (8,18, 43 x 16 dialog units) here.
    wid="$(timeout 10 xdotool search --sync --name "^Tavrel$" 2>/dev/null | head -n1)" || true
    if [ -n "$wid" ]; then sleep 0.5; xdotool mousemove --window "$wid" 59 52 click 1 || true; fi
  fi
  while :; do
    status=0
    wait "$console" || status=$?
    kill -0 "$console" 2>/dev/null || break
  done
  trap - INT TERM
  return "$status"
}

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  [ "$virtual_sign" = 1 ] && start_sign && echo "run: virtual sign on COM$sign_port; click \"Open Port\" in the console to drive it."
  run_console
  exit $?
fi

echo "run: no display here (DISPLAY and WAYLAND_DISPLAY are unset)."
echo "run: the console runs on a virtual display (Xvfb); the sign's board is drawn below as text."
# Xvfb runs in a session of its own, so Ctrl+C in this terminal does not take the display away
# from under the console while it is still saving.
displayfile="$(mktemp)"
setsid Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$displayfile" >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 1 100); do [ -s "$displayfile" ] && break; sleep 0.1; done
display="$(head -n1 "$displayfile")"
rm -f "$displayfile"
if [ -z "$display" ]; then echo "run: the virtual display (Xvfb) did not start"; exit 1; fi
export DISPLAY=":$display"
[ "$virtual_sign" = 1 ] && start_sign --text
run_console "$([ "$virtual_sign" = 1 ] && echo click)"
exit $?
