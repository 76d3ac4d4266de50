#!/bin/sh
# The unattended console's program links no graphics: ldd lists no Qt Gui, Widgets or OpenGL,
# no GL, X11 or xcb library. It must list Qt Core, so that an ldd that printed nothing useful
# (a program that is not there, a static one) does not pass.
#   headless-links.sh PROGRAM
set -u
program="$1"
libs="$(ldd "$program")" || { echo "FAIL: ldd $program failed"; exit 1; }
echo "$libs"
if ! printf '%s\n' "$libs" | grep -q 'libQt6Core\.so'; then
  echo "FAIL: $program does not link Qt Core: this is not the program to check"
  exit 1
fi
graphics="$(printf '%s\n' "$libs" | grep -E 'libQt6(Gui|Widgets|OpenGL)|libGL|libEGL|libOpenGL|libX11|libxcb' || true)"
if [ -n "$graphics" ]; then
  echo "FAIL: $program links graphics libraries:"
  printf '%s\n' "$graphics"
  exit 1
fi
echo "$program links no graphics library"
