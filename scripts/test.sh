#!/usr/bin/env bash
# Installs what is missing (scripts/setup.sh --test: the test-only packages too), builds Tavrel
# and runs every test twice: once in the plain build (build/) and once built with
# AddressSanitizer and UndefinedBehaviorSanitizer (build-asan/). Both builds treat warnings as
# errors, so a new warning fails the run. Then checks the layout of the sources against
# .clang-format (scripts/check-format) and src/ against .clang-tidy (scripts/check-tidy, with
# the plain build's compile commands). Both builds come first; clang-tidy runs beside the tests
# and reports last.
# Ends with the line "N passed, N failed" counting the tests of both runs (a build or a check
# that fails counts as one failed test).
set -uo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
"$here/scripts/setup.sh" --test || exit 1
# The folders of src/ must include each other one way only; a cycle fails before anything builds.
python3 "$here/scripts/include-graph" "$here/src" || exit 1
export QT_QPA_PLATFORM=offscreen
export TAVREL_SHARED="${TAVREL_SHARED:-$here/../shared}"
jobs="$(nproc)"
passed=0
failed=0
tidy_pid=""

build_suite() { # name, build dir, extra cmake args...; fails when the build does
  local name="$1" dir="$2"
  shift 2
  echo "== $name: configure and build in $dir"
  mkdir -p "$dir"
  if ! cmake -S "$here" -B "$dir" -G Ninja "$@" > "$dir/configure.log" 2>&1; then
    cat "$dir/configure.log"
    failed=$((failed + 1))
    return 1
  fi
  if ! cmake --build "$dir" -j"$jobs"; then
    failed=$((failed + 1))
    return 1
  fi
}

test_suite() { # name, build dir
  local name="$1" dir="$2"
  echo "== $name: tests"
  local log="$dir/ctest.log"
  (cd "$dir" && ctest -j"$jobs" --output-on-failure --timeout 300) 2>&1 | tee "$log"
  local summary total bad
  summary="$(grep -E 'tests passed, [0-9]+ tests? failed out of [0-9]+' "$log" | tail -n1)"
  if [ -z "$summary" ]; then
    failed=$((failed + 1))
    return
  fi
  bad="$(echo "$summary" | sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\1/')"
  total="$(echo "$summary" | sed -E 's/.* failed out of ([0-9]+).*/\1/')"
  passed=$((passed + total - bad))
  failed=$((failed + bad))
}

# Both builds first: they keep both cores busy. The tests mostly wait on sockets, terminals and
# timers, so clang-tidy (on the plain build's compile commands) runs beside them and its time
# hides in theirs; its report comes last.
plain_built=0
asan_built=0
build_suite "plain build" "$here/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAVREL_TESTS=ON -DTAVREL_WERROR=ON &&
  plain_built=1
# Qt and fontconfig keep a few allocations until exit on purpose; those are not ours.
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:detect_stack_use_after_return=0"
export LSAN_OPTIONS="suppressions=$here/tests/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
build_suite "sanitizer build" "$here/build-asan" -DCMAKE_BUILD_TYPE=Debug -DTAVREL_SANITIZE=ON -DTAVREL_BENCH=OFF -DTAVREL_TESTS=ON -DTAVREL_WERROR=ON &&
  asan_built=1
if [ "$plain_built" -eq 1 ]; then
  echo "== clang-tidy over src/: scripts/check-tidy, beside the tests (its report follows them)"
  "$here/scripts/check-tidy" "$here/build" > "$here/build/check-tidy.log" 2>&1 &
  tidy_pid=$!
  test_suite "plain build" "$here/build"
fi
[ "$asan_built" -eq 1 ] && test_suite "sanitizer build" "$here/build-asan"

echo "== layout: scripts/check-format"
"$here/scripts/check-format" || failed=$((failed + 1))
echo "== clang-tidy over src/: scripts/check-tidy"
if [ -n "$tidy_pid" ]; then
  wait "$tidy_pid" || failed=$((failed + 1))
  cat "$here/build/check-tidy.log"
else
  # The plain build did not get as far as its tests: nothing to check against.
  echo "check-tidy: not run (the plain build failed)"
fi

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
