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

cd "$root"
ctest --preset "$preset" -j2
