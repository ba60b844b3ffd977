#!/usr/bin/env bash
# Installs what is missing, builds the client (only what it needs: ./test.sh
# builds the rest), and starts it from build/app/.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=true
if [ ! -f build/build.ninja ]; then
  cmake --preset build >build.configure.log 2>&1 || { cat build.configure.log; exit 1; }
fi
cmake --build --preset build --target client
exec scripts/run-client.sh build/app "$@"
