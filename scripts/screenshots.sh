#!/bin/sh
# Takes the documentation's pictures of the console (docs/*.png) with the scenario runner on
# Qt's offscreen platform, from the scenarios in docs/shots. Run from anywhere after a build.
set -e
cd "$(dirname "$0")/.."
QT_QPA_PLATFORM=offscreen "${BUILD_DIR:-build}/tavrel-script" docs/shots/*.scn

# The virtual sign's web page on a phone-sized screen while the console follows a simulated
# race (scripts/run.sh, as a new user runs it), photographed by the browser test's driver.
# Needs chromium (scripts/setup.sh --test); skipped without it.
driver="${BUILD_DIR:-build}/tests/test_web_browser"
if [ -x "$driver" ] && command -v chromium >/dev/null; then
  work="$(mktemp -d)"
  : >"$work/out"
  env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM TAVREL_BIN="$(cd "${BUILD_DIR:-build}" && pwd)" \
    TAVREL_RUN_DIR="$work/run" TAVREL_FEED_SPEED=8 TAVREL_SIGN_HTTP=127.0.0.1:0 \
    setsid sh -c 'echo $$ >"$1"; exec scripts/run.sh' _ "$work/pgid" >"$work/out" 2>&1 </dev/null &
  url=""
  for _ in $(seq 1 300); do
    url="$(grep -oE 'http://127\.0\.0\.1:[0-9]+/' "$work/out" | head -n1)" || true
    [ -n "$url" ] && break
    sleep 0.1
  done
  status=1
  if [ -n "$url" ]; then
    # Mid-race: past the first laps, with positions filled in.
    sleep "${WEB_SHOT_AFTER:-40}"
    "$driver" --url "$url" --screenshot docs/tap-web-page.png --viewport 412x860 --wait 120 && status=0
  else
    cat "$work/out"
  fi
  kill -INT -"$(cat "$work/pgid")" 2>/dev/null || true
  wait || true
  rm -rf "$work"
  [ "$status" = 0 ]
fi

# The operator panel on a phone-sized screen: the window's panel test logs in from headless
# chromium, taps Yellow and photographs the page (docs/panel.png). Skipped without chromium.
app_tests="${BUILD_DIR:-build}/tests/test_app"
if [ -x "$app_tests" ] && command -v chromium >/dev/null; then
  QT_QPA_PLATFORM=offscreen TAVREL_PANEL_SCREENSHOT="$(pwd)/docs/panel.png" \
    "$app_tests" --gtest_filter='PanelFace.InABrowser*'
fi
