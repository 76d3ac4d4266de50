#!/usr/bin/env bash
# A web-page port that another program holds does not stop scripts/run.sh: the virtual sign
# takes the next free port and the script prints it, saying why; with none free in its range the
# sign runs without the page. The run is a real one (no display: the console on Qt's offscreen
# platform, no feed), ended with SIGTERM as a service manager would.
#   web-port.sh BIN_DIR
set -uo pipefail
here="$(cd "$(dirname "$0")/../.." && pwd)"
export TAVREL_BIN="$(cd "$1" && pwd)"
command -v python3 >/dev/null || { echo "SKIP: python3 is not installed"; exit 0; }
work="$(mktemp -d)"
squatter=""
trap '[ -n "$squatter" ] && kill "$squatter" 2>/dev/null; rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL ($case_name): $*"; failures=$((failures + 1)); }

# Holds COUNT consecutive loopback ports (listening, as a web server would) until killed, and
# writes the first to FILE.
hold_ports() { # COUNT FILE
  python3 - "$1" "$2" <<'PY' &
import random, socket, sys, time
count, out = int(sys.argv[1]), sys.argv[2]
for _ in range(200):
    base = random.randrange(20000, 60000)
    held = []
    try:
        for p in range(base, base + count):
            s = socket.socket()
            s.bind(("127.0.0.1", p))
            s.listen()
            held.append(s)
    except OSError:
        for s in held:
            s.close()
        continue
    open(out, "w").write(str(base))
    time.sleep(600)
    break
PY
  squatter=$!
  for _ in $(seq 1 50); do [ -s "$2" ] && return 0; sleep 0.1; done
  return 1
}

# run_case NAME COUNT: COUNT ports held from the one the page is asked for.
run_case() {
  case_name="$1"
  local count="$2" dir="$work/$1" base
  mkdir -p "$dir"
  hold_ports "$count" "$dir/base" || { fail "no ports to hold"; return; }
  base="$(cat "$dir/base")"
  env DISPLAY=:tavrel-no-such-display QT_QPA_PLATFORM=offscreen TAVREL_FEED=none TAVREL_RUN_DIR="$dir/run" \
    TAVREL_SIGN_HTTP="127.0.0.1:$base" "$here/scripts/run.sh" >"$dir/out" 2>&1 </dev/null &
  local script=$!
  # The console is up once the sign has published its port and the console's window runs.
  for _ in $(seq 1 300); do
    [ -e "$dir/run/COM99" ] && pgrep -f "$TAVREL_BIN/tavrel\$" >/dev/null && break
    kill -0 "$script" 2>/dev/null || break
    sleep 0.1
  done
  sleep 1
  if ! kill -0 "$script" 2>/dev/null; then
    fail "the run ended:"; cat "$dir/out"
  elif [ "$count" -lt 10 ]; then
    grep -q "cannot use 127.0.0.1:$base: another program holds it (.*in use)" "$dir/out" ||
      fail "no word on the port in use"
    local page
    page="$(grep -oE "live web page: http://127\.0\.0\.1:[0-9]+/" "$dir/out" | grep -oE '[0-9]+/$' | tr -d /)"
    if [ -z "$page" ] || [ "$page" = "$base" ]; then
      fail "no page on another port"
    else
      local board=""
      if exec 3<>"/dev/tcp/127.0.0.1/$page"; then
        printf 'GET /board.json HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n\r\n' >&3
        board="$(timeout 10 cat <&3)"
        exec 3<&-
      fi
      grep -q '"title":"Tavrel Sign' <<<"$board" || fail "port $page serves no sign page: $board"
    fi
  else
    grep -q "the virtual sign runs without it" "$dir/out" || fail "no word on going on without the page"
    ! grep -q "live web page" "$dir/out" || fail "a page was announced"
    [ -e "$dir/run/COM99" ] || fail "the virtual sign did not publish COM99"
  fi
  kill -TERM "$script" 2>/dev/null
  local status=0
  timeout 30 tail --pid="$script" -f /dev/null || fail "the run did not end on SIGTERM"
  wait "$script" || status=$?
  [ "$status" -eq 0 ] || fail "status $status after SIGTERM"
  kill "$squatter" 2>/dev/null
  wait "$squatter" 2>/dev/null
  squatter=""
  [ "$failures" -eq 0 ] && [ -z "${SHOW:-}" ] || { echo "--- output of $case_name:"; cat "$dir/out"; }
}

run_case "one port taken" 1
run_case "every port of the range taken" 10

[ $failures -eq 0 ] && echo "a busy page port never stops the run"
exit $((failures > 0))
