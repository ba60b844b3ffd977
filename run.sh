#!/usr/bin/env bash
# Installs what is missing, builds, and starts the client from build/app/.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh
scripts/build.sh build
cd build/app
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec ./WardexLite "$@"
fi
echo "No display found: starting the client under xvfb-run (a virtual display)."
exec xvfb-run -a -s "-screen 0 1600x900x24" ./WardexLite "$@"
