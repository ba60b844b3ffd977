#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test (presets of
# CMakePresets.json):
#  - build/       the normal build; the widget tests (label "gui") run here;
#  - build-asan/  the non-widget code under AddressSanitizer and
#                 UndefinedBehaviorSanitizer; every other test runs here.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh
scripts/build.sh build
scripts/build.sh build-asan

jobs="${CTEST_PARALLEL_LEVEL:-$(nproc)}"
status=0
ctest --preset build-asan -j "$jobs" || status=1
ctest --preset build -j "$jobs" || status=1
exit $status
