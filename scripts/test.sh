#!/usr/bin/env bash
# Installs what is missing, builds Tavrel and runs every test twice: once in the plain build
# (build/) and once built with AddressSanitizer and UndefinedBehaviorSanitizer (build-asan/).
# Ends with the line "N passed, N failed" counting the two runs.
set -uo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
"$here/scripts/setup.sh" || exit 1
export QT_QPA_PLATFORM=offscreen
export TAVREL_SHARED="${TAVREL_SHARED:-$here/../shared}"
jobs="$(nproc)"
passed=0
failed=0

run_suite() { # name, build dir, extra cmake args...
  local name="$1" dir="$2"
  shift 2
  echo "== $name: configure and build in $dir"
  if ! cmake -S "$here" -B "$dir" -G Ninja "$@" > "$dir.configure.log" 2>&1; then
    cat "$dir.configure.log"
    failed=$((failed + 1))
    return
  fi
  if ! cmake --build "$dir" -j"$jobs"; then
    failed=$((failed + 1))
    return
  fi
  echo "== $name: tests"
  if (cd "$dir" && ctest -j"$jobs" --output-on-failure --timeout 300); then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
  fi
}

run_suite "plain build" "$here/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
# Qt and fontconfig keep a few allocations until exit on purpose; those are not ours.
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:detect_stack_use_after_return=0"
export LSAN_OPTIONS="suppressions=$here/tests/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
run_suite "sanitizer build" "$here/build-asan" -DCMAKE_BUILD_TYPE=Debug -DTAVREL_SANITIZE=ON -DTAVREL_BENCH=OFF

echo "suites: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
