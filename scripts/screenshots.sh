#!/bin/sh
# Takes the documentation's pictures of the console (docs/*.png) with the scenario runner on
# Qt's offscreen platform, from the scenarios in docs/shots. Run from anywhere after a build.
set -e
cd "$(dirname "$0")/.."
QT_QPA_PLATFORM=offscreen "${BUILD_DIR:-build}/tavrel-script" docs/shots/*.scn
