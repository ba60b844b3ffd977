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

jobs="${CTEST_PARALLEL_LEVEL:-$(nproc)}"
status=0
ctest --preset build-asan -j "$jobs" || status=1
ctest --preset build -j "$jobs" || status=1
ctest --preset build-tsan -j "$jobs" || status=1
exit $status
