#!/usr/bin/env bash
# Installs what is missing, builds the client (only what it needs: ./test.sh
# builds the rest), and starts it from build/app/. Its arguments go to the
# client; --help answers without building anything.
set -euo pipefail
cd "$(dirname "$0")"

usage() {
  cat <<'USAGE'
usage: ./run.sh [client option]...
Installs the Debian packages that are missing, builds the client (the program
and the plug-ins it loads) in build/ and starts it from build/app/ with the
given options. Without a display it starts a virtual one (Xvfb) that nothing
shows; stop the client there with Ctrl+C.
Environment:
  CMAKE_BUILD_PARALLEL_LEVEL  parallel build jobs (default: Ninja's choice)
  WDX_SIM_ALARMS              0 keeps the simulated site's alarm generator off
  WDX_DISPLAY_LINGER          seconds the virtual display outlives the client
                              (default: 10)
USAGE
}

if [ $# -eq 1 ] && { [ "$1" = "--help" ] || [ "$1" = "-h" ]; }; then
  usage
  echo
  if [ -x build/app/WardexLite ]; then
    echo "The client's options:"
    build/app/WardexLite --help
  else
    echo "The client's options: build/app/WardexLite --help, once it is built."
  fi
  exit 0
fi

scripts/install-deps.sh
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=true
if [ ! -f build/build.ninja ]; then
  cmake --preset build >build.configure.log 2>&1 || { cat build.configure.log; exit 1; }
fi
cmake --build --preset build --target client
exec scripts/run-client.sh build/app "$@"
