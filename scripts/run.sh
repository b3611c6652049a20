#!/usr/bin/env bash
# Starts the program from a build folder: the desktop window when there is a
# display, otherwise the browser bridge (open the address it prints).
set -euo pipefail
build=${1:-build}
if [ -x "$build/brevaan" ] && { [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; }; then
  exec "$build/brevaan"
elif [ -x "$build/brevaan-devserver" ]; then
  echo "No display found: serving the program on loopback; open the address below in a browser." >&2
  exec "$build/brevaan-devserver"
elif [ -x "$build/brevaan-invoke" ]; then
  echo "Headless runner: one JSON request per line on standard input." >&2
  exec "$build/brevaan-invoke"
else
  echo "Nothing to run in $build" >&2
  exit 1
fi
