#!/usr/bin/env bash
# scripts/run-client.sh APP_FOLDER [client arguments]: starts the client from
# its application folder. Without a display it starts a virtual one (Xvfb)
# that stays up as long as the client runs, also across the client's own
# restart (exit code 1: the client has started a new copy of itself).
set -euo pipefail
cd "$1"
shift
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec ./WardexLite "$@"
fi

# Seconds the virtual display outlives its last client: time enough for a
# restarted client to connect.
linger="${WDX_DISPLAY_LINGER:-10}"
number_file="$(mktemp)"
Xvfb -displayfd 3 -screen 0 1600x900x24 -nolisten tcp -terminate "$linger" 3>"$number_file" 2>/dev/null &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null || true; rm -f "$number_file"' EXIT
trap 'exit 130' INT TERM
for _ in $(seq 100); do
  if [ -s "$number_file" ] || ! kill -0 "$xvfb" 2>/dev/null; then break; fi
  sleep 0.1
done
display=":$(tr -d '\n' <"$number_file")"
if [ "$display" = ":" ]; then
  echo "No display found, and the virtual display (Xvfb) did not start."
  exit 1
fi
echo "No display found: the client runs on the virtual display $display, which nothing shows."
echo "Stop the client with Ctrl+C."

status=0
DISPLAY="$display" ./WardexLite "$@" || status=$?
# Code 1 with the display still up: the client has started a new copy of
# itself. (Ctrl+C ends the virtual display too, and the client then ends with
# code 1 as well.)
if [ "$status" -eq 1 ] && kill -0 "$xvfb" 2>/dev/null; then
  echo "The client restarts itself; the virtual display stays until the new client has ended (Ctrl+C stops it)."
  wait "$xvfb" || true
fi
exit "$status"
