#!/usr/bin/env bash
# Builds Caixolo and starts it on its default database (dbBank.mdb beside the program).
# Without a display (no DISPLAY, WAYLAND_DISPLAY or QT_QPA_PLATFORM) it runs on a virtual one.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh --target caixolo
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}${QT_QPA_PLATFORM:-}" ]; then
  echo "No display found: Caixolo runs on a virtual X display (xvfb-run)." >&2
  exec xvfb-run -a build/caixolo "$@"
fi
exec build/caixolo "$@"
