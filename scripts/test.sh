#!/usr/bin/env bash
# Installs what is missing, builds with the given preset (default: dev) and runs every test.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
preset=${1:-dev}
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" "$preset"

# Qt wants a private runtime folder; tests that open windows get their own X server from xvfb-run.
export XDG_RUNTIME_DIR="${XDG_RUNTIME_DIR:-$(mktemp -d /tmp/lumetra-runtime.XXXXXX)}"
chmod 700 "$XDG_RUNTIME_DIR"

# The player's tests play sound; a server started here stops with the tests.
pulse_pid=$("$root/scripts/start-pulseaudio.sh")
if [ -n "$pulse_pid" ]; then
    trap 'kill "$pulse_pid" 2>/dev/null || true' EXIT
fi

cd "$root"
ctest --preset "$preset" -j2
