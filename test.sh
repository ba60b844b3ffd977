#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test:
#  - build/       the normal build; the widget tests (label "gui") run here;
#  - build-asan/  the non-widget code under AddressSanitizer and
#                 UndefinedBehaviorSanitizer; every other test runs here.
set -euo pipefail
cd "$(dirname "$0")"
root="$(pwd)"
scripts/install-deps.sh
scripts/build.sh build -DKB_TESTS=gui
scripts/build.sh build-asan -DKB_SANITIZE=ON -DKB_BUILD_GUI=OFF -DKB_TESTS=nongui

jobs="$(nproc)"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:halt_on_error=1"
export LSAN_OPTIONS="suppressions=$root/scripts/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
status=0
(cd build-asan && ctest --output-on-failure -j "$jobs" -LE gui) || status=1
(cd build && ctest --output-on-failure -j "$jobs" -L gui) || status=1
exit $status
