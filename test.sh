#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test (presets of
# CMakePresets.json):
#  - build/       the normal build; the widget tests (label "gui") and the
#                 tests that mean something only without the sanitizers
#                 (label "plain") run here;
#  - build-asan/  the non-widget code under AddressSanitizer and
#                 UndefinedBehaviorSanitizer; every other test runs here;
#  - build-tsan/  the tests of every part that runs threads again, under
#                 ThreadSanitizer (only their programs are built).
set -euo pipefail
cd "$(dirname "$0")"

usage() {
  cat <<'USAGE'
usage: ./test.sh
Installs the Debian packages that are missing, builds build/ (the normal
build), build-asan/ (under AddressSanitizer and UndefinedBehaviorSanitizer)
and build-tsan/ (the tests of every part that runs threads, under
ThreadSanitizer), then runs every test: the widget tests (label gui) and the
tests that mean something only without the sanitizers (label plain) in
build/, every other test in build-asan/, the tests of the parts that run
threads again in build-tsan/.
Ends with 0 only when every build succeeds and every test passes.
Environment:
  CMAKE_BUILD_PARALLEL_LEVEL  parallel build jobs (default: the processors)
  CTEST_PARALLEL_LEVEL        tests run at once (default: the processors)
USAGE
}

if [ $# -eq 1 ] && { [ "$1" = "--help" ] || [ "$1" = "-h" ]; }; then
  usage
  exit 0
fi
if [ $# -gt 0 ]; then
  echo "./test.sh: unknown argument $1 (it takes none)" >&2
  usage >&2
  exit 2
fi

scripts/install-deps.sh
scripts/build.sh build
scripts/build.sh build-asan
scripts/build.sh build-tsan

# Runs one tree's tests; a failure is remembered, not fatal, so that every
# tree runs. ctest keeps an older run's list of failures: it goes first.
failed_trees=()
run_tests() {
  rm -f "$1/Testing/Temporary/LastTestsFailed.log"
  ctest --preset "$1" -j "$jobs" || failed_trees+=("$1")
}

# What failed, again at the end where a short log still shows it: for each
# failed test the lines of its output that say why (a failed check, a
# sanitizer's report, a wait that gave up), then the list of names last.
summarize_failures() {
  local tree list name
  for tree in "${failed_trees[@]}"; do
    list="$tree/Testing/Temporary/LastTestsFailed.log"
    [ -s "$list" ] || continue
    while IFS= read -r name; do
      name="${name#*:}"
      echo "-- $tree: $name"
      awk -v name="$name" '
        /^[0-9]+\/[0-9]+ Testing: / {
          on = (substr($0, index($0, "Testing: ") + 9) == name); n = 0; next }
        on && /^<end of output>/ { on = 0; next }
        on && /[Ff]ailure|FAILED|FAIL!|ERROR: |WARNING: |SUMMARY: |[Ww]aited|[Tt]imeout|Expected|Which is|Value of|Actual|terminate|Aborted|#[0-9] 0x/ {
          if (n < 14) print "   " $0; n++ }
      ' "$tree/Testing/Temporary/LastTest.log"
    done < "$list"
  done
  for tree in "${failed_trees[@]}"; do
    list="$tree/Testing/Temporary/LastTestsFailed.log"
    if [ -s "$list" ]; then
      sed "s|^[0-9]*:|FAILED in $tree: |" "$list"
    else
      echo "FAILED in $tree: ctest ended without a list of failed tests"
    fi
  done
}

jobs="${CTEST_PARALLEL_LEVEL:-$(nproc)}"
run_tests build-asan
run_tests build
run_tests build-tsan
if [ ${#failed_trees[@]} -gt 0 ]; then
  summarize_failures
  exit 1
fi
exit 0
