#!/usr/bin/env bash
# scripts/build.sh <preset> [extra cmake arguments]: configures the build
# folder of a preset of CMakePresets.json (build, build-asan, build-bench; the
# folder has the preset's name), then builds it. Parallel jobs:
# CMAKE_BUILD_PARALLEL_LEVEL, else nproc.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
preset="$1"; shift
cd "$root"
# Let ccache share results between checkouts of the tree (CI builds a fresh clone).
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=true
cmake --preset "$preset" "$@" > "$preset.configure.log" 2>&1 || { cat "$preset.configure.log"; exit 1; }
cmake --build --preset "$preset" -j "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
