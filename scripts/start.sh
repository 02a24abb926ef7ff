#!/usr/bin/env bash
# Installs what is missing, builds, and starts Lumetra. Arguments go to the program
# (for example --data-dir DIR). Without a display it runs on a virtual one.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" dev
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display found: starting on a virtual one (xvfb-run)."
  exec xvfb-run -a "$root/build/dev/bin/lumetra" "$@"
fi
exec "$root/build/dev/bin/lumetra" "$@"
